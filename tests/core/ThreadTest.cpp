#include "core/Thread.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "core/Socket.h"
#include "platform/Clock.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ThreadState.h"
#include "tests/support/WatchedClock.h"

namespace {

using testsupport::WaitFor;

// Run blocks until released or stopped; records what it saw of the object.
class Worker : public Thread {
 public:
  ~Worker() override { Terminate(); }

  std::atomic<bool> release{false};
  std::atomic<int> runs{0}, terminations{0}, stopRequests{0};
  std::atomic<bool> publishedInRun{false};
  std::atomic<bool> idleInOnTerminate{false};
  std::atomic<bool> stoppedRun{false};

 protected:
  DWORD Run() override {
    ++runs;
    publishedInRun = m_hThread.load() != 0 && m_dwThreadId.load() == DWORD(::gettid());
    while (!release && !StopRequested()) SleepUnlessStopped(5);
    stoppedRun = StopRequested();
    return 7;
  }
  void OnTerminate() override {
    idleInOnTerminate = !IsRunning() && ThreadId() == 0;
    ++terminations;
  }
  void OnStopRequested() override { ++stopRequests; }
};

TEST(Thread, StartRunAndIdleBeforeOnTerminate) {
  Worker w;
  EXPECT_FALSE(w.IsRunning());
  EXPECT_EQ(w.Terminate(), 0u);  // idle: nothing happens
  EXPECT_EQ(w.stopRequests.load(), 0);

  ASSERT_NE(w.Start(), 0);
  EXPECT_TRUE(w.IsRunning());
  EXPECT_NE(w.ThreadId(), 0u);
  EXPECT_NE(w.ThreadId(), DWORD(::gettid()));
  w.release = true;
  ASSERT_TRUE(WaitFor([&] { return w.terminations.load() == 1; }));
  EXPECT_TRUE(w.publishedInRun.load());
  EXPECT_TRUE(w.idleInOnTerminate.load());
  EXPECT_FALSE(w.IsRunning());
  EXPECT_EQ(w.LastError(), 0u);

  // An idle object starts again on a new thread.
  w.release = false;
  ASSERT_NE(w.Start(), 0);
  EXPECT_TRUE(w.IsRunning());
  w.release = true;
  ASSERT_TRUE(WaitFor([&] { return w.terminations.load() == 2; }));
  EXPECT_EQ(w.runs.load(), 2);
}

TEST(Thread, TerminateStopsCooperativelyAndJoins) {
  Worker w;
  ASSERT_NE(w.Start(), 0);
  ASSERT_TRUE(WaitFor([&] { return w.runs.load() == 1; }));
  EXPECT_EQ(w.Terminate(), 0u);
  // Joined: Run and OnTerminate are over when Terminate returns.
  EXPECT_FALSE(w.IsRunning());
  EXPECT_EQ(w.terminations.load(), 1);
  EXPECT_TRUE(w.stoppedRun.load());
  EXPECT_EQ(w.stopRequests.load(), 1);

  // Start on a running object stops and joins the old thread first.
  ASSERT_NE(w.Start(), 0);
  ASSERT_TRUE(WaitFor([&] { return w.runs.load() == 2; }));
  ASSERT_NE(w.Start(), 0);
  EXPECT_EQ(w.terminations.load(), 2);
  ASSERT_TRUE(WaitFor([&] { return w.runs.load() == 3; }));
  EXPECT_TRUE(w.IsRunning());
  EXPECT_FALSE(w.StopRequested());
}

// A worker blocked in a socket receive is stopped by shutting the socket.
class Reader : public Thread {
 public:
  explicit Reader(Socket& s) : sock_(s) {}
  ~Reader() override { Terminate(); }
  std::atomic<int> result{-2};
  std::atomic<pid_t> tid{0};

 protected:
  DWORD Run() override {
    char buf[8];
    tid = testsupport::ThisThreadId();
    result = sock_.Receive(buf, sizeof buf);
    return 0;
  }
  void OnStopRequested() override { sock_.Shutdown(); }

 private:
  Socket& sock_;
};

TEST(Thread, TerminateWakesAWorkerBlockedInAReceive) {
  Socket server, client, peer;
  ASSERT_TRUE(server.Create(SOCK_STREAM_TYPE));
  ASSERT_TRUE(server.Bind("127.0.0.1", 0));
  ASSERT_TRUE(server.Listen());
  ASSERT_TRUE(client.Create(SOCK_STREAM_TYPE));
  ASSERT_TRUE(client.Connect("127.0.0.1", server.LocalPort()));
  ASSERT_TRUE(server.Accept(peer, nullptr, nullptr));
  Reader r(client);
  ASSERT_NE(r.Start(), 0);
  ASSERT_TRUE(WaitFor([&] { return r.tid.load() != 0; }));
  ASSERT_TRUE(testsupport::WaitBlocked(r.tid));  // in the receive
  auto done = std::async(std::launch::async, [&] { return r.Terminate(); });
  ASSERT_EQ(done.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(r.result.load(), 0);
}

std::atomic<int> g_deletedInOnTerminate{0};
std::atomic<int> g_deletedInRun{0};
std::atomic<int> g_onTerminateAfterDeleteInRun{0};

class SelfDeleting : public Thread {
 public:
  explicit SelfDeleting(bool inRun) : inRun_(inRun) {}

 protected:
  DWORD Run() override {
    if (inRun_) {
      delete this;
      ++g_deletedInRun;
    }
    return 3;
  }
  void OnTerminate() override {
    if (inRun_) {
      ++g_onTerminateAfterDeleteInRun;
      return;
    }
    delete this;
    ++g_deletedInOnTerminate;
  }

 private:
  bool inRun_;
  char payload_[256] = {};
};

TEST(Thread, DeletingItselfInsideRunOrOnTerminate) {
  // The count is taken once the process has made a thread: a sanitizer's
  // runtime starts a helper thread of its own at the first one, and keeps it.
  std::thread([] {}).join();
  const int threads = testsupport::ThreadCount();
  // The counts are this run's, when the case is repeated in one process.
  g_deletedInOnTerminate = 0;
  g_deletedInRun = 0;
  g_onTerminateAfterDeleteInRun = 0;
  for (int i = 0; i < 20; ++i) ASSERT_NE((new SelfDeleting(false))->Start(), 0);
  for (int i = 0; i < 20; ++i) ASSERT_NE((new SelfDeleting(true))->Start(), 0);
  ASSERT_TRUE(WaitFor([] { return g_deletedInOnTerminate.load() == 20; }));
  ASSERT_TRUE(WaitFor([] { return g_deletedInRun.load() == 20; }));
  // Every worker has ended, its OnTerminate (if any) with it.
  ASSERT_TRUE(WaitFor([&] { return testsupport::ThreadCount() <= threads; }));
  EXPECT_EQ(g_onTerminateAfterDeleteInRun.load(), 0);
}

class Restarting : public Thread {
 public:
  ~Restarting() override { Terminate(); }
  std::atomic<int> runs{0};

 protected:
  DWORD Run() override {
    ++runs;
    return 0;
  }
  void OnTerminate() override {
    if (runs < 3) Start();
  }
};

TEST(Thread, RestartFromOnTerminate) {
  Restarting r;
  ASSERT_NE(r.Start(), 0);
  ASSERT_TRUE(WaitFor([&] { return r.runs.load() == 3 && !r.IsRunning(); }));
}

// Its Run uses nothing of the subclass, so it may leave the stop to ~Thread.
class Looper : public Thread {
 public:
  std::atomic<bool>* entered = nullptr;

 protected:
  DWORD Run() override {
    *entered = true;
    while (!StopRequested()) SleepUnlessStopped(1000000);
    return 0;
  }
};

TEST(Thread, DestructorStopsAndJoinsALooper) {
  auto t0 = std::chrono::steady_clock::now();
  std::atomic<bool> entered{false};
  {
    Looper l;
    l.entered = &entered;
    ASSERT_NE(l.Start(), 0);
    ASSERT_TRUE(WaitFor([&] { return entered.load(); }));
  }
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
}

TEST(Thread, SleepsReadTheProgramClock) {
  testsupport::ScopedWatchedClock clock;
  auto slept = std::async(std::launch::async, [] { Thread::Sleep(60000); });
  ASSERT_TRUE(WaitFor([&] { return clock.clock().Sleepers() == 1; }));
  EXPECT_EQ(slept.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
  clock.Advance(60000);
  EXPECT_EQ(slept.wait_for(std::chrono::seconds(5)), std::future_status::ready);

  class Napper : public Thread {
   public:
    ~Napper() override { Terminate(); }
    std::atomic<int> result{-1};

   protected:
    DWORD Run() override {
      result = SleepUnlessStopped(10000) ? 1 : 0;
      return 0;
    }
  } nap;
  ASSERT_NE(nap.Start(), 0);
  // The napper waits on the clock, and after another look at it waits on.
  ASSERT_TRUE(WaitFor([&] { return clock.clock().Waiters() == 1; }));
  ASSERT_TRUE(clock.AdvanceAndSettle(0));
  EXPECT_EQ(nap.result.load(), -1);
  // The napper may not have begun its wait yet on a loaded machine: keep
  // moving the clock until its ten seconds have passed from wherever it began.
  ASSERT_TRUE(WaitFor([&] {
    clock.Advance(10000);
    return nap.result.load() != -1;
  }));
  EXPECT_EQ(nap.result.load(), 1);  // slept the whole time
  nap.result = -1;
  ASSERT_NE(nap.Start(), 0);
  nap.Terminate();
  EXPECT_EQ(nap.result.load(), 0);  // cut short by the stop
}

TEST(CriticalSection, ReentrantForItsOwner) {
  CriticalSection cs;
  cs.Lock();
  cs.Lock();  // the owner does not block on itself
  std::atomic<bool> entered{false};
  std::atomic<pid_t> tid{0};
  std::thread other([&] {
    tid = testsupport::ThisThreadId();
    cs.Lock();
    entered = true;
    cs.Unlock();
  });
  cs.Unlock();
  ASSERT_TRUE(WaitFor([&] { return tid.load() != 0; }));
  ASSERT_TRUE(testsupport::WaitBlocked(tid));  // on the lock
  EXPECT_FALSE(entered.load());  // still held once
  cs.Unlock();
  other.join();
  EXPECT_TRUE(entered.load());
}

}  // namespace
