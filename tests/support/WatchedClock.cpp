/*
 * Tracks which move of the clock each thread has seen. Advance numbers the moves in epoch_,
 * threads stamp their entry in threads_ with that number when they read the time, and Settle polls
 * until the stamps of the waiting threads have caught up. All of this state is guarded by mu_.
 */
#include "tests/support/WatchedClock.h"

#include <unistd.h>

#include <algorithm>
#include <thread>

#include "tests/support/TestSupport.h"

namespace testsupport {

WatchedClock::Thread& WatchedClock::Self() { return threads_[::gettid()]; }

bool WatchedClock::Slicing(const Thread& t) {
  return t.sliceEpoch != 0 &&
         std::chrono::steady_clock::now() - t.sliced < std::chrono::milliseconds(100);
}

uint64_t WatchedClock::NowMs() {
  std::lock_guard<std::mutex> lock(mu_);
  Self().readEpoch = epoch_;
  return TestClock::NowMs();
}

void WatchedClock::SleepMs(uint32_t ms) {
  if (ms == 0) {
    std::this_thread::yield();
    return;
  }
  std::unique_lock<std::mutex> lock(mu_);
  // The reference stays valid during the wait, as inserting other threads into a std::map does not
  // move its entries.
  Thread& self = Self();
  // The base class is asked directly because NowMs() here would lock mu_ a second time. From 1000,
  // a sleep of 50 ends at 1050: a move by 30 wakes it only to stamp and wait again.
  const uint64_t deadline = TestClock::NowMs() + ms;
  self.sleeping = true;
  for (;;) {
    self.readEpoch = epoch_;
    if (TestClock::NowMs() >= deadline) break;
    moved_.wait(lock);
  }
  self.sleeping = false;
}

uint32_t WatchedClock::RealSliceMs(uint32_t ms) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    Thread& self = Self();
    // The slice takes the epoch of the last reading, not the current one. If a thread read at
    // epoch 4 and the clock then moved to 5, the slice is stamped 4 and Settle keeps waiting for
    // it.
    self.sliceEpoch = self.readEpoch;
    self.sliced = std::chrono::steady_clock::now();
  }
  return TestClock::RealSliceMs(ms);
}

void WatchedClock::Advance(uint64_t ms) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Time and epoch change under one lock, so no reader can pair the new time with the old
    // number.
    TestClock::Advance(ms);
    ++epoch_;
  }
  moved_.notify_all();
}

bool WatchedClock::Settle(unsigned timeoutMs) {
  uint64_t moved;
  {
    std::lock_guard<std::mutex> lock(mu_);
    moved = epoch_;
  }
  return WaitFor(
      [&] {
        std::lock_guard<std::mutex> lock(mu_);
        return std::all_of(threads_.begin(), threads_.end(), [&](const auto& entry) {
          const Thread& t = entry.second;
          if (t.sleeping) return t.readEpoch >= moved;
          // A thread that was slicing a wait when the clock moved has read
          // the new time and gone back to its wait, or has left it.
          return !Slicing(t) || t.sliceEpoch >= moved;
        });
      },
      timeoutMs);
}

bool WatchedClock::AdvanceAndSettle(uint64_t ms, unsigned timeoutMs) {
  Advance(ms);
  return Settle(timeoutMs);
}

bool WatchedClock::AdvanceWhileWaited(const std::function<bool()>& done, uint64_t stepMs,
                                      uint64_t maxMs) {
  // The steps are not cut to fit: with stepMs 40 and maxMs 100 the clock moves three times, by 120
  // in all.
  for (uint64_t moved = 0; moved < maxMs; moved += stepMs) {
    WaitFor([&] { return done() || Waiters() > 0; });
    if (done()) return true;
    AdvanceAndSettle(stepMs);
  }
  return WaitFor(done);
}

int WatchedClock::Waiters() {
  std::lock_guard<std::mutex> lock(mu_);
  return int(std::count_if(threads_.begin(), threads_.end(), [](const auto& entry) {
    return entry.second.sleeping || Slicing(entry.second);
  }));
}

int WatchedClock::Sleepers() {
  std::lock_guard<std::mutex> lock(mu_);
  return int(std::count_if(threads_.begin(), threads_.end(),
                           [](const auto& entry) { return entry.second.sleeping; }));
}

}  // namespace testsupport
