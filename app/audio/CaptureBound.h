// How much of what a sound source hands over a capture passes on: never
// more sound than the time since the capture started holds, at the
// capture's bytes a second. A source may hand over, in its first reads, sound
// it kept from before the start (the desktop's sound server gives well over
// a second of it at once): the oldest bytes beyond the bound are dropped, so
// a recording is as long as the key was held. Times are the program clock's
// milliseconds. Qt-free; the Qt input device reads through it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace audio {

class CaptureBound {
 public:
  // bytesPerSecond: the capture's rate; frameBytes: the size of one sample
  // frame (a drop never splits one).
  CaptureBound(uint32_t bytesPerSecond, uint32_t frameBytes, uint64_t startMs);
  // A read of bytes at nowMs: how many of its first (oldest) bytes to drop;
  // the rest is passed on.
  size_t Excess(size_t bytes, uint64_t nowMs);
  uint64_t Passed() const { return passed_; }

 private:
  uint32_t rate_;
  uint32_t frame_;
  uint64_t start_;
  uint64_t passed_ = 0;
};

}  // namespace audio
