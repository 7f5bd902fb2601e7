#include "core/Timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "platform/Clock.h"
#include "tests/support/TestSupport.h"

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

// The timer thread notices clock moves within milliseconds; give it a moment
// to (not) react.
void Settle() { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }

TEST(Timer, PeriodicOnTheProgramClock) {
  ScopedTestClock clock;
  Counter t;
  EXPECT_EQ(t.Start(0, 0), 0);
  ASSERT_NE(t.Start(10000, 0), 0);
  EXPECT_TRUE(t.IsStarted());
  EXPECT_EQ(t.Start(50, 0), 0);  // a running timer is not restarted

  clock.Advance(9999);
  Settle();
  EXPECT_EQ(t.calls.load(), 0);
  clock.Advance(1);
  ASSERT_TRUE(WaitFor([&] { return t.calls.load() == 1; }));
  clock.Advance(10000);
  ASSERT_TRUE(WaitFor([&] { return t.calls.load() == 2; }));
  // Expiries missed while the clock jumped follow at once.
  clock.Advance(30000);
  ASSERT_TRUE(WaitFor([&] { return t.calls.load() == 5; }));
  Settle();
  EXPECT_EQ(t.calls.load(), 5);
  EXPECT_TRUE(t.onOtherThread.load());

  t.Stop();
  EXPECT_FALSE(t.IsStarted());
  clock.Advance(50000);
  Settle();
  EXPECT_EQ(t.calls.load(), 5);

  // Started again, it counts from the new start.
  ASSERT_NE(t.Start(100, 0), 0);
  clock.Advance(100);
  ASSERT_TRUE(WaitFor([&] { return t.calls.load() == 6; }));

  // A clock far ahead does not flood the callback.
  clock.Advance(100 * 1000);
  ASSERT_TRUE(WaitFor([&] { return t.calls.load() >= 7; }));
  Settle();
  EXPECT_LE(t.calls.load(), 6 + 11);
  t.Stop();
}

TEST(Timer, OneShotFiresOnceAndBlocksStartUntilStop) {
  ScopedTestClock clock;
  Counter t;
  ASSERT_NE(t.Start(50, 1), 0);
  clock.Advance(50);
  ASSERT_TRUE(WaitFor([&] { return t.calls.load() == 1; }));
  clock.Advance(500);
  Settle();
  EXPECT_EQ(t.calls.load(), 1);
  EXPECT_TRUE(t.IsStarted());
  EXPECT_EQ(t.Start(50, 1), 0);
  t.Stop();
  ASSERT_NE(t.Start(50, 1), 0);
  clock.Advance(50);
  ASSERT_TRUE(WaitFor([&] { return t.calls.load() == 2; }));
}

TEST(Timer, StopAndStartFromInsideTimerProc) {
  ScopedTestClock clock;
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
  Settle();
  EXPECT_EQ(t.calls.load(), 2);

  // Stop and Start inside the callback: the timer goes on with the new
  // period, counted from the restart.
  t.hook = [](Counter& self) {
    if (self.calls == 3) {
      self.Stop();
      EXPECT_NE(self.Start(1000, 0), 0);
    }
  };
  ASSERT_NE(t.Start(10, 0), 0);
  clock.Advance(10);
  ASSERT_TRUE(WaitFor([&] { return t.calls.load() == 3; }));
  clock.Advance(999);
  Settle();
  EXPECT_EQ(t.calls.load(), 3);
  clock.Advance(1);
  ASSERT_TRUE(WaitFor([&] { return t.calls.load() == 4; }));
  EXPECT_TRUE(t.IsStarted());
}

TEST(Timer, StopWaitsForACallbackUnderWay) {
  ScopedTestClock clock;
  std::atomic<bool> inside{false};
  Counter t;
  t.hook = [&](Counter&) {
    inside = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    inside = false;
  };
  ASSERT_NE(t.Start(10, 0), 0);
  clock.Advance(10);
  ASSERT_TRUE(WaitFor([&] { return inside.load(); }));
  t.Stop();
  EXPECT_FALSE(inside.load());
  clock.Advance(1000);
  Settle();
  EXPECT_EQ(t.calls.load(), 1);
}

TEST(Timer, DestroyingARunningTimerStopsTheCallbacks) {
  ScopedTestClock clock;
  auto calls = std::make_shared<std::atomic<int>>(0);
  {
    Counter t;
    t.hook = [calls](Counter&) { ++*calls; };
    ASSERT_NE(t.Start(10, 0), 0);
    clock.Advance(10);
    ASSERT_TRUE(WaitFor([&] { return calls->load() == 1; }));
  }
  clock.Advance(1000);
  Settle();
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
