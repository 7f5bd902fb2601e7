#include "core/Timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "platform/Clock.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ThreadState.h"
#include "tests/support/WatchedClock.h"

namespace {

using testsupport::WaitFor;

class Counter : public Timer {
 public:
  ~Counter() override { Stop(); }
  std::atomic<int> calls{0};
  std::atomic<bool> onOtherThread{true};
  std::function<void(Counter&)> hook;
  std::thread::id owner = std::this_thread::get_id();

 protected:
  void TimerProc() override {
    if (std::this_thread::get_id() == owner) onOtherThread = false;
    ++calls;
    if (hook) hook(*this);
  }
};

// Settle(): the timer thread has taken in the last move of the clock, and
// fired what it was due to fire, or nothing.
using testsupport::ScopedWatchedClock;

TEST(Timer, PeriodicOnTheProgramClock) {
  ScopedWatchedClock clock;
  Counter t;
  EXPECT_EQ(t.Start(0, 0), 0);
  ASSERT_NE(t.Start(10000, 0), 0);
  EXPECT_TRUE(t.IsStarted());
  EXPECT_EQ(t.Start(50, 0), 0);  // a running timer is not restarted

  clock.Advance(9999);
  ASSERT_TRUE(clock.Settle());
  EXPECT_EQ(t.calls.load(), 0);
  clock.Advance(1);
  ASSERT_TRUE(WaitFor([&] { return t.calls.load() == 1; }));
  clock.Advance(10000);
  ASSERT_TRUE(WaitFor([&] { return t.calls.load() == 2; }));
  // Expiries missed while the clock jumped follow at once.
  clock.Advance(30000);
  ASSERT_TRUE(WaitFor([&] { return t.calls.load() == 5; }));
  ASSERT_TRUE(clock.Settle());
  EXPECT_EQ(t.calls.load(), 5);
  EXPECT_TRUE(t.onOtherThread.load());

  t.Stop();
  EXPECT_FALSE(t.IsStarted());
  clock.Advance(50000);
  ASSERT_TRUE(clock.Settle());
  EXPECT_EQ(t.calls.load(), 5);

  // Started again, it counts from the new start.
  ASSERT_NE(t.Start(100, 0), 0);
  clock.Advance(100);
  ASSERT_TRUE(WaitFor([&] { return t.calls.load() == 6; }));

  // A clock far ahead does not flood the callback.
  clock.Advance(100 * 1000);
  ASSERT_TRUE(WaitFor([&] { return t.calls.load() >= 7; }));
  ASSERT_TRUE(clock.Settle());
  EXPECT_LE(t.calls.load(), 6 + 11);
  t.Stop();
}

TEST(Timer, OneShotFiresOnceAndBlocksStartUntilStop) {
  ScopedWatchedClock clock;
  Counter t;
  ASSERT_NE(t.Start(50, 1), 0);
  clock.Advance(50);
  ASSERT_TRUE(WaitFor([&] { return t.calls.load() == 1; }));
  clock.Advance(500);
  ASSERT_TRUE(clock.Settle());
  EXPECT_EQ(t.calls.load(), 1);
  EXPECT_TRUE(t.IsStarted());
  EXPECT_EQ(t.Start(50, 1), 0);
  t.Stop();
  ASSERT_NE(t.Start(50, 1), 0);
  clock.Advance(50);
  ASSERT_TRUE(WaitFor([&] { return t.calls.load() == 2; }));
}

TEST(Timer, StopAndStartFromInsideTimerProc) {
  ScopedWatchedClock clock;
  Counter t;
  t.hook = [](Counter& self) {
    if (self.calls == 2) self.Stop();
  };
  ASSERT_NE(t.Start(10, 0), 0);
  clock.Advance(10);
  ASSERT_TRUE(WaitFor([&] { return t.calls.load() == 1; }));
  clock.Advance(10);
  ASSERT_TRUE(WaitFor([&] { return t.calls.load() == 2; }));
  ASSERT_TRUE(WaitFor([&] { return !t.IsStarted(); }));
  clock.Advance(100);
  ASSERT_TRUE(clock.Settle());
  EXPECT_EQ(t.calls.load(), 2);

  // Stop and Start inside the callback: the timer goes on with the new
  // period, counted from the restart (the clock stands until the callback
  // has restarted it: the count goes up before the callback runs).
  std::atomic<bool> restarted{false};
  t.hook = [&restarted](Counter& self) {
    if (self.calls == 3) {
      self.Stop();
      EXPECT_NE(self.Start(1000, 0), 0);
      restarted = true;
    }
  };
  ASSERT_NE(t.Start(10, 0), 0);
  clock.Advance(10);
  ASSERT_TRUE(WaitFor([&] { return t.calls.load() == 3 && restarted.load(); }));
  clock.Advance(999);
  ASSERT_TRUE(clock.Settle());
  EXPECT_EQ(t.calls.load(), 3);
  clock.Advance(1);
  ASSERT_TRUE(WaitFor([&] { return t.calls.load() == 4; }));
  EXPECT_TRUE(t.IsStarted());
}

TEST(Timer, StopWaitsForACallbackUnderWay) {
  ScopedWatchedClock clock;
  std::atomic<bool> inside{false}, release{false};
  Counter t;
  t.hook = [&](Counter&) {
    inside = true;
    WaitFor([&] { return release.load(); });
    inside = false;
  };
  ASSERT_NE(t.Start(10, 0), 0);
  clock.Advance(10);
  ASSERT_TRUE(WaitFor([&] { return inside.load(); }));
  // The callback ends only once Stop is waiting for it.
  const pid_t stopping = testsupport::ThisThreadId();
  std::thread releaser([&] {
    testsupport::WaitBlocked(stopping);
    release = true;
  });
  t.Stop();
  EXPECT_FALSE(inside.load());
  releaser.join();
  clock.Advance(1000);
  ASSERT_TRUE(clock.Settle());
  EXPECT_EQ(t.calls.load(), 1);
}

TEST(Timer, DestroyingARunningTimerStopsTheCallbacks) {
  ScopedWatchedClock clock;
  auto calls = std::make_shared<std::atomic<int>>(0);
  {
    Counter t;
    t.hook = [calls](Counter&) { ++*calls; };
    ASSERT_NE(t.Start(10, 0), 0);
    clock.Advance(10);
    ASSERT_TRUE(WaitFor([&] { return calls->load() == 1; }));
  }
  clock.Advance(1000);
  ASSERT_TRUE(clock.Settle());
  EXPECT_EQ(calls->load(), 1);
}

TEST(Timer, RunsOnTheSystemClock) {
  Counter t;
  const auto t0 = std::chrono::steady_clock::now();
  ASSERT_NE(t.Start(20, 0), 0);
  ASSERT_TRUE(WaitFor([&] { return t.calls.load() >= 3; }));
  t.Stop();
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(55));
  EXPECT_TRUE(t.onOtherThread.load());
}

}  // namespace
