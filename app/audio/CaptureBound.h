// How much of what a sound source hands over a capture passes on: the sound
// made from the capture's start to its end, at the capture's bytes a
// second. A source may hand over, in its first reads, sound it kept from
// before the start (the desktop's sound server gives well over a second of
// it at once): the oldest bytes beyond the time since the start are
// dropped. A source may also hand sound over late, in blocks (a sound
// server's source that delivers two seconds at a time): once the capture
// has ended, the reads that still come pass their oldest bytes, up to the
// time from the start to the end, and the rest (made after the end) is
// dropped. So a recording is as long as the key was held. Times are the
// program clock's milliseconds. Qt-free; the Qt input device reads through
// it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace audio {

class CaptureBound {
 public:
  // bytesPerSecond: the capture's rate; frameBytes: the size of one sample
  // frame (a drop never splits one).
  CaptureBound(uint32_t bytesPerSecond, uint32_t frameBytes, uint64_t startMs);
  // The part of a read of bytes at nowMs that is passed on:
  // [from, from + count).
  struct Part {
    size_t from = 0;
    size_t count = 0;
  };
  Part Pass(size_t bytes, uint64_t nowMs);
  // The capture ended at endMs (the first end counts).
  void End(uint64_t endMs);
  // Ended, and all the sound up to the end has been passed on.
  bool Drained() const;
  uint64_t Passed() const { return passed_; }

 private:
  uint64_t Allowed(uint64_t atMs) const;
  uint32_t rate_;
  uint32_t frame_;
  uint64_t start_;
  uint64_t passed_ = 0;
  bool ended_ = false;
  uint64_t end_ = 0;
};

}  // namespace audio
