#include "app/audio/CaptureBound.h"

namespace audio {

CaptureBound::CaptureBound(uint32_t bytesPerSecond, uint32_t frameBytes, uint64_t startMs)
    : rate_(bytesPerSecond), frame_(frameBytes ? frameBytes : 1), start_(startMs) {}

size_t CaptureBound::Excess(size_t bytes, uint64_t nowMs) {
  const uint64_t elapsed = nowMs > start_ ? nowMs - start_ : 0;
  uint64_t allowed = elapsed * rate_ / 1000;
  allowed -= allowed % frame_;
  const uint64_t room = allowed > passed_ ? allowed - passed_ : 0;
  uint64_t keep = bytes < room ? bytes : room;
  keep -= keep % frame_;
  passed_ += keep;
  return bytes - static_cast<size_t>(keep);
}

}  // namespace audio
