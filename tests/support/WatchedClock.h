// A test clock that knows who waits on it, so that a test can tell when the
// program has taken in a move of time: after Settle() every thread that was
// waiting on the clock (in SleepMs, or in a wait that looks at the clock
// between real-time slices: WaitOnClock, the socket waits) has read the new
// time and is waiting again, or has left its wait. What a thread does once
// its wait is over is not waited for: wait on its result for that.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

#include "platform/Clock.h"
#include "tests/support/TestSupport.h"

namespace testsupport {

class WatchedClock : public TestClock {
 public:
  explicit WatchedClock(uint64_t startMs = 1000) : TestClock(startMs) {}
  uint64_t NowMs() override;
  void SleepMs(uint32_t ms) override;
  uint32_t RealSliceMs(uint32_t ms) override;

  void Advance(uint64_t ms);
  // Waits until every thread that waited on the clock when the clock last
  // moved has seen the move (true), or timeoutMs of real time ran out.
  bool Settle(unsigned timeoutMs = kLongWaitMs);
  // Moves the clock, then settles.
  bool AdvanceAndSettle(uint64_t ms, unsigned timeoutMs = kLongWaitMs);
  // Moves the clock by stepMs each time a thread waits on it and the last
  // move has been taken in, until done() holds (true) or the clock has
  // moved by maxMs. What the threads do between their waits (a connect, a
  // read from a fake) is never cut short by time they did not wait for.
  bool AdvanceWhileWaited(const std::function<bool()>& done, uint64_t stepMs, uint64_t maxMs);
  // Threads now waiting on the clock: asleep in SleepMs, or slicing a wait.
  int Waiters();
  // Threads asleep in SleepMs.
  int Sleepers();

 private:
  struct Thread {
    uint64_t readEpoch = 0;   // the move the thread's last reading saw
    uint64_t sliceEpoch = 0;  // the move its last slice followed
    std::chrono::steady_clock::time_point sliced;  // when (real time)
    bool sleeping = false;
  };
  Thread& Self();  // under mu_
  // A thread slicing a wait takes a slice every few milliseconds; one that
  // has taken none for a while has left its wait (under mu_).
  static bool Slicing(const Thread& t);

  std::mutex mu_;
  std::condition_variable moved_;
  uint64_t epoch_ = 1;
  std::map<pid_t, Thread> threads_;
};

// Installs a WatchedClock for the life of the object.
class ScopedWatchedClock {
 public:
  explicit ScopedWatchedClock(uint64_t startMs = 1000) : clock_(startMs) { SetProgramClock(&clock_); }
  ~ScopedWatchedClock() { SetProgramClock(nullptr); }
  ScopedWatchedClock(const ScopedWatchedClock&) = delete;
  ScopedWatchedClock& operator=(const ScopedWatchedClock&) = delete;
  WatchedClock& clock() { return clock_; }
  void Advance(uint64_t ms) { clock_.Advance(ms); }
  bool Settle() { return clock_.Settle(); }
  bool AdvanceAndSettle(uint64_t ms) { return clock_.AdvanceAndSettle(ms); }

 private:
  WatchedClock clock_;
};

}  // namespace testsupport
