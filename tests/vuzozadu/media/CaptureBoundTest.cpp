// The capture's bound: what a sound source hands over is passed on only as
// far as the time since the capture started holds, the oldest excess of a
// read dropped; reads that keep to the time pass whole. Once the capture
// ended, reads that still come pass the sound up to the end, their newest
// excess dropped.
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
    for (const Read& r : c.reads) {
      const audio::CaptureBound::Part part = bound.Pass(r.bytes, 5000 + r.atMs);
      EXPECT_EQ(part.from, r.dropped) << r.atMs;
      EXPECT_EQ(part.count, r.bytes - r.dropped) << r.atMs;
    }
    EXPECT_EQ(bound.Passed(), c.passed);
  }
}

// A clock that seems to go back (the program's clock set anew) drops
// nothing it had let through, and takes reads again once time allows.
TEST(CaptureBound, AClockBehindTheStartPassesNothingYet) {
  audio::CaptureBound bound(kRate, 2, 5000);
  EXPECT_EQ(bound.Pass(800, 4000).count, 0u);
  EXPECT_EQ(bound.Pass(800, 5050).count, 800u);
  EXPECT_EQ(bound.Passed(), 800u);
}

// A source that hands its sound over in blocks of two seconds, as a sound
// server's source may: the recording of a 3.2-second hold waits for the
// block that holds its end, and keeps 3.2 seconds, the oldest of that
// block; a block's sound before the end is never cut.
TEST(CaptureBound, AfterTheEndTheSoundUpToItStillComes) {
  const struct Case {
    const char* name;
    uint64_t endMs;
    std::vector<Read> reads;  // dropped: bytes not passed (after the end)
    uint64_t passed;
  } cases[] = {
      {"blocks of two seconds", 3200, {{2000, 32000, 0}, {4000, 32000, 32000 - 19200}}, 51200},
      {"a backlog first, then blocks", 3200, {{2000, 64000, 32000}, {4000, 32000, 32000 - 19200}}, 51200},
      {"steady reads past the end", 130, {{50, 800, 0}, {100, 800, 0}, {150, 800, 800 - 480}, {200, 800, 800}}, 2080},
      {"the end on a block's edge", 2000, {{2000, 32000, 0}, {4000, 32000, 32000}}, 32000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    audio::CaptureBound bound(kRate, 2, 5000);
    bool ended = false;
    for (const Read& r : c.reads) {
      if (!ended && r.atMs > c.endMs) {
        bound.End(5000 + c.endMs);
        ended = true;
        EXPECT_EQ(bound.Drained(), bound.Passed() == c.endMs * 16) << r.atMs;
      }
      const audio::CaptureBound::Part part = bound.Pass(r.bytes, 5000 + r.atMs);
      EXPECT_EQ(part.count, r.bytes - r.dropped) << r.atMs;
      // Before the end the oldest bytes go, after it the newest.
      EXPECT_EQ(part.from, ended ? 0u : r.dropped) << r.atMs;
    }
    if (!ended) bound.End(5000 + c.endMs);
    EXPECT_EQ(bound.Passed(), c.passed);
    EXPECT_TRUE(bound.Drained());
  }
  // Not drained before the end, nor while sound up to it is still due.
  audio::CaptureBound bound(kRate, 2, 0);
  bound.Pass(32000, 2000);
  EXPECT_FALSE(bound.Drained());
  bound.End(3200);
  EXPECT_FALSE(bound.Drained());
}

}  // namespace
