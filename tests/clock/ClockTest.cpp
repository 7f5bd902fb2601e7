#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/Clock.h"
#include "platform/Event.h"
#include "platform/Random.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ThreadState.h"
#include "tests/support/WatchedClock.h"

TEST(TestClockTest, SleepEndsOnlyWhenTimeIsAdvanced) {
  ScopedTestClock tc;
  std::atomic<bool> woke{false};
  std::atomic<pid_t> sleeper{0};
  std::thread t([&] {
    sleeper = testsupport::ThisThreadId();
    SleepMs(10000);
    woke = true;
  });
  ASSERT_TRUE(testsupport::WaitFor([&] { return tc.clock().Sleepers() == 1; }));
  ASSERT_TRUE(testsupport::WaitBlocked(sleeper));
  // The move wakes the sleeper, which looks at the time and sleeps on.
  const long switches = testsupport::VoluntarySwitches(sleeper);
  tc.Advance(9999);
  ASSERT_TRUE(testsupport::WaitBlockedAgain(sleeper, switches));
  EXPECT_FALSE(woke);
  tc.Advance(1);
  EXPECT_TRUE(testsupport::WaitFor([&] { return woke.load(); }));
  t.join();
}

TEST(TestClockTest, TickCountWrapsAt32Bits) {
  ScopedTestClock tc(0xFFFFFFF0ull);
  DWORD before = GetTickCount();
  tc.Advance(0x20);
  DWORD after = GetTickCount();
  EXPECT_LT(after, before);
  EXPECT_EQ(DWORD(after - before), 0x20u);
}

TEST(EventTest, TimeoutFollowsTheProgramClock) {
  testsupport::ScopedWatchedClock tc;
  Event ev;
  std::atomic<DWORD> result{12345};
  std::thread t([&] { result = ev.Wait(180000); });
  // The waiter has looked at the clock again since it began, and waits on.
  ASSERT_TRUE(testsupport::WaitFor([&] { return tc.clock().Waiters() == 1; }));
  ASSERT_TRUE(tc.AdvanceAndSettle(0));
  EXPECT_EQ(result.load(), 12345u);  // the clock stands still: no time-out
  // A wait that began only after a move counts from the moved time, so the
  // clock moves by the whole time-out until the wait ends.
  ASSERT_TRUE(testsupport::WaitFor([&] {
    tc.Advance(180000);
    return result.load() != 12345u;
  }));
  EXPECT_EQ(result.load(), WAIT_TIMEOUT);
  t.join();
}

TEST(EventTest, AutoResetWakesOneWaitAndManualStaysSet) {
  Event autoEv(false, false);
  autoEv.Set();
  EXPECT_EQ(autoEv.Wait(0), WAIT_OBJECT_0);
  EXPECT_EQ(autoEv.Wait(0), WAIT_TIMEOUT);

  Event manual(true, false);
  manual.Set();
  EXPECT_EQ(manual.Wait(0), WAIT_OBJECT_0);
  EXPECT_EQ(manual.Wait(0), WAIT_OBJECT_0);
  manual.Reset();
  EXPECT_EQ(manual.Wait(0), WAIT_TIMEOUT);
}

TEST(EventTest, SetFromAnotherThreadWakesAnInfiniteWait) {
  Event ev;
  std::thread t([&] { ev.Set(); });
  EXPECT_EQ(ev.Wait(INFINITE), WAIT_OBJECT_0);
  t.join();
}

TEST(RandomTest, BytesDifferAndBoundHolds) {
  unsigned char a[32] = {}, b[32] = {};
  ASSERT_TRUE(SecureRandom(a, sizeof a));
  ASSERT_TRUE(SecureRandom(b, sizeof b));
  EXPECT_NE(0, memcmp(a, b, sizeof a));
  for (int i = 0; i < 1000; ++i) EXPECT_LT(SecureRandomBelow(7), 7u);
  EXPECT_EQ(SecureRandomBelow(1), 0u);
}
