#include "app/audio/CaptureBound.h"

namespace audio {

CaptureBound::CaptureBound(uint32_t bytesPerSecond, uint32_t frameBytes, uint64_t startMs)
    : rate_(bytesPerSecond), frame_(frameBytes ? frameBytes : 1), start_(startMs) {}

uint64_t CaptureBound::Allowed(uint64_t atMs) const {
  const uint64_t elapsed = atMs > start_ ? atMs - start_ : 0;
  const uint64_t allowed = elapsed * rate_ / 1000;
  return allowed - allowed % frame_;
}

CaptureBound::Part CaptureBound::Pass(size_t bytes, uint64_t nowMs) {
  const uint64_t allowed = Allowed(ended_ && end_ < nowMs ? end_ : nowMs);
  const uint64_t room = allowed > passed_ ? allowed - passed_ : 0;
  uint64_t keep = bytes < room ? bytes : room;
  keep -= keep % frame_;
  passed_ += keep;
  Part part;
  part.count = static_cast<size_t>(keep);
  // Before the end the excess is the oldest (kept from before the start);
  // after it, the newest (made after the end).
  part.from = ended_ ? 0 : bytes - part.count;
  return part;
}

void CaptureBound::End(uint64_t endMs) {
  if (ended_) return;
  ended_ = true;
  end_ = endMs;
}

bool CaptureBound::Drained() const { return ended_ && passed_ + frame_ > Allowed(end_); }

}  // namespace audio
