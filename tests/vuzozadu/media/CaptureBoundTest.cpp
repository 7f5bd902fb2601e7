// The capture's bound: what a sound source hands over is passed on only as
// far as the time since the capture started holds, the oldest excess of a
// read dropped; reads that keep to the time pass whole.
#include <gtest/gtest.h>

#include <vector>

#include "app/audio/CaptureBound.h"

namespace {

// 8 kHz, 16-bit mono: 16 bytes a millisecond.
constexpr uint32_t kRate = 16000;

struct Read {
  uint64_t atMs;  // since the start
  size_t bytes;
  size_t dropped;
};

TEST(CaptureBound, PassesNoMoreThanTheTimeSinceTheStart) {
  const struct Case {
    const char* name;
    std::vector<Read> reads;
    uint64_t passed;
  } cases[] = {
      // The sound server's backlog: 1.48 s at 52 ms, then 50 ms a read.
      {"a backlog on the first read",
       {{52, 23740, 23740 - 832}, {102, 800, 0}, {152, 800, 0}, {202, 800, 0}},
       832 + 3 * 800},
      {"steady reads", {{50, 800, 0}, {100, 800, 0}, {150, 800, 0}}, 2400},
      {"a late read keeps what was captured meanwhile", {{50, 800, 0}, {400, 5600, 0}, {450, 800, 0}}, 7200},
      {"a read at the start", {{0, 800, 800}, {50, 800, 0}}, 800},
      {"an odd excess keeps whole samples", {{10, 171, 11}}, 160},
      {"backlog over two reads", {{20, 4000, 4000 - 320}, {30, 4000, 4000 - 160}, {80, 800, 0}}, 1280},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    audio::CaptureBound bound(kRate, 2, 5000);
    for (const Read& r : c.reads) EXPECT_EQ(bound.Excess(r.bytes, 5000 + r.atMs), r.dropped) << r.atMs;
    EXPECT_EQ(bound.Passed(), c.passed);
  }
}

// A clock that seems to go back (the program's clock set anew) drops
// nothing it had let through, and takes reads again once time allows.
TEST(CaptureBound, AClockBehindTheStartPassesNothingYet) {
  audio::CaptureBound bound(kRate, 2, 5000);
  EXPECT_EQ(bound.Excess(800, 4000), 800u);
  EXPECT_EQ(bound.Excess(800, 5050), 0u);
  EXPECT_EQ(bound.Passed(), 800u);
}

}  // namespace
