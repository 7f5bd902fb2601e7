#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/QueueDispatcher.h"
#include "platform/Window.h"
#include "tests/support/TestSupport.h"

namespace {

// Records what it receives and on which thread; answers wParam * 2.
class Recorder : public MessageReceiver {
 public:
  LRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    {
      std::lock_guard<std::mutex> lock(mu);
      msgs.push_back(msg);
      params.push_back(wParam);
      threads.push_back(std::this_thread::get_id());
    }
    if (onMessage) onMessage(msg, wParam, lParam);
    return LRESULT(wParam * 2);
  }
  std::vector<UINT> Msgs() {
    std::lock_guard<std::mutex> lock(mu);
    return msgs;
  }
  std::mutex mu;
  std::vector<UINT> msgs;
  std::vector<WPARAM> params;
  std::vector<std::thread::id> threads;
  std::function<void(UINT, WPARAM, LPARAM)> onMessage;
};

// A pumped loop that counts what is queued on it, so a test knows when a
// message from another thread has arrived without pumping it.
class CountingDispatcher : public QueueDispatcher {
 public:
  void Enqueue(std::function<void()> task) override {
    ++queued;
    QueueDispatcher::Enqueue(std::move(task));
  }
  std::atomic<int> queued{0};
};

// A payload that counts how often it is freed.
struct Payload {
  explicit Payload(std::atomic<int>* frees) : frees(frees) {}
  ~Payload() { ++*frees; }
  std::atomic<int>* frees;
};

// Posts a Payload the way the libraries do: the receiver frees it, and so
// does onDrop when the message is not delivered.
BOOL PostPayload(HWND hwnd, std::atomic<int>* frees) {
  auto* p = new Payload(frees);
  return PostMessage(hwnd, WM_USER + 201, 0, reinterpret_cast<LPARAM>(p), [p] { delete p; });
}

class PayloadReceiver : public MessageReceiver {
 public:
  LRESULT OnWindowMessage(UINT msg, WPARAM, LPARAM lParam) override {
    if (msg == WM_USER + 201) {
      delete reinterpret_cast<Payload*>(lParam);
      ++delivered;
    }
    return 0;
  }
  std::atomic<int> delivered{0};
};

}  // namespace

TEST(WindowTest, PostsFromWorkersArriveInOrderOnTheReceiversThread) {
  QueueDispatcher loop;
  Recorder rec;
  HWND hwnd = RegisterWindow(&rec, &loop);
  ASSERT_TRUE(IsWindow(hwnd));

  std::vector<std::thread> workers;
  for (int w = 0; w < 2; ++w)
    workers.emplace_back([&, w] {
      for (UINT i = 0; i < 50; ++i) EXPECT_TRUE(PostMessage(hwnd, WM_USER + UINT(w), i, 0));
    });
  for (auto& t : workers) t.join();
  EXPECT_TRUE(rec.Msgs().empty()) << "nothing runs before the loop is pumped";

  EXPECT_EQ(loop.PumpPending(), 100);
  ASSERT_EQ(rec.msgs.size(), 100u);
  WPARAM next[2] = {0, 0};
  for (size_t i = 0; i < rec.msgs.size(); ++i) {
    UINT w = rec.msgs[i] - WM_USER;
    ASSERT_LT(w, 2u);
    EXPECT_EQ(rec.params[i], next[w]++) << "each sender's posts keep their order";
    EXPECT_EQ(rec.threads[i], std::this_thread::get_id());
  }
  UnregisterWindow(hwnd);
  EXPECT_FALSE(IsWindow(hwnd));
}

TEST(WindowTest, SendOnTheReceiversThreadIsADirectCall) {
  QueueDispatcher loop;
  Recorder rec;
  HWND hwnd = RegisterWindow(&rec, &loop);
  // No pumping: the answer comes straight back.
  EXPECT_EQ(SendMessage(hwnd, WM_USER + 203, 21, 0), 42);
  ASSERT_EQ(rec.msgs.size(), 1u);
  // A send from inside a handler is direct too, ahead of queued posts.
  rec.onMessage = [&](UINT msg, WPARAM, LPARAM) {
    if (msg == WM_USER + 1) {
      EXPECT_EQ(SendMessage(hwnd, WM_USER + 2, 5, 0), 10);
    }
  };
  PostMessage(hwnd, WM_USER + 3, 0, 0);
  EXPECT_EQ(SendMessage(hwnd, WM_USER + 1, 0, 0), 0);
  EXPECT_EQ(rec.Msgs(), (std::vector<UINT>{WM_USER + 203, WM_USER + 1, WM_USER + 2}));
  loop.PumpPending();
  EXPECT_EQ(rec.Msgs().back(), WM_USER + 3);
  UnregisterWindow(hwnd);
}

TEST(WindowTest, SendFromAWorkerWaitsForTheReceiversThread) {
  QueueDispatcher loop;
  Recorder rec;
  HWND hwnd = RegisterWindow(&rec, &loop);

  std::atomic<bool> done{false};
  std::atomic<LRESULT> result{-1};
  std::thread worker([&] {
    result = SendMessage(hwnd, WM_USER + 203, 50, 0);
    done = true;
  });
  EXPECT_TRUE(loop.PumpUntil([&] { return done.load(); }, testsupport::kLongWaitMs));
  worker.join();
  EXPECT_EQ(result.load(), 100);
  ASSERT_EQ(rec.threads.size(), 1u);
  EXPECT_EQ(rec.threads[0], std::this_thread::get_id()) << "handled on the pumping thread";
  UnregisterWindow(hwnd);
}

TEST(WindowTest, ManyWorkersSendWhileTheReceiverPumps) {
  QueueDispatcher loop;
  Recorder rec;
  HWND hwnd = RegisterWindow(&rec, &loop);
  std::atomic<int> finished{0};
  std::atomic<int> wrong{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < 4; ++w)
    workers.emplace_back([&, w] {
      for (int i = 0; i < 25; ++i) {
        WPARAM v = WPARAM(w * 100 + i);
        if (SendMessage(hwnd, WM_USER, v, 0) != LRESULT(v * 2)) ++wrong;
      }
      ++finished;
    });
  EXPECT_TRUE(loop.PumpUntil([&] { return finished == 4; }, testsupport::kLongWaitMs));
  for (auto& t : workers) t.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(rec.Msgs().size(), 100u);
  UnregisterWindow(hwnd);
}

TEST(WindowTest, AWaitingSenderGetsZeroWhenTheReceiverDies) {
  CountingDispatcher loop;
  Recorder rec;
  HWND hwnd = RegisterWindow(&rec, &loop);
  std::atomic<bool> done{false};
  std::atomic<LRESULT> result{-1};
  std::thread worker([&] {
    result = SendMessage(hwnd, WM_USER + 203, 7, 0);
    done = true;
  });
  ASSERT_TRUE(testsupport::WaitFor([&] { return loop.queued == 1; }));
  EXPECT_FALSE(done);
  UnregisterWindow(hwnd);  // without ever pumping the send
  worker.join();
  EXPECT_EQ(result.load(), 0);
  loop.PumpPending();
  EXPECT_TRUE(rec.Msgs().empty()) << "a dead window is never called";
  EXPECT_EQ(SendMessage(hwnd, WM_USER, 1, 0), 0);
}

TEST(WindowTest, ASenderGetsTheAnswerOfAHandlerThatUnregistersItself) {
  QueueDispatcher loop;
  Recorder rec;
  HWND hwnd = RegisterWindow(&rec, &loop);
  rec.onMessage = [&](UINT, WPARAM, LPARAM) { UnregisterWindow(hwnd); };
  std::atomic<bool> done{false};
  std::atomic<LRESULT> result{-1};
  std::thread worker([&] {
    result = SendMessage(hwnd, WM_USER, 4, 0);
    done = true;
  });
  EXPECT_TRUE(loop.PumpUntil([&] { return done.load(); }, testsupport::kLongWaitMs));
  worker.join();
  EXPECT_EQ(result.load(), 8);
  EXPECT_FALSE(IsWindow(hwnd));
}

TEST(WindowTest, APayloadIsFreedExactlyOnceWhetherDeliveredOrDropped) {
  std::atomic<int> frees{0};
  QueueDispatcher loop;
  PayloadReceiver rec;
  HWND hwnd = RegisterWindow(&rec, &loop);

  EXPECT_TRUE(PostPayload(hwnd, &frees));
  loop.PumpPending();
  EXPECT_EQ(rec.delivered, 1);
  EXPECT_EQ(frees, 1);

  // Queued, then the window dies before its loop runs them: dropped at once.
  EXPECT_TRUE(PostPayload(hwnd, &frees));
  EXPECT_TRUE(PostPayload(hwnd, &frees));
  EXPECT_EQ(frees, 1);
  UnregisterWindow(hwnd);
  EXPECT_EQ(frees, 3);
  EXPECT_EQ(loop.PumpPending(), 2) << "the queued tasks still run, and do nothing";
  EXPECT_EQ(frees, 3);
  EXPECT_EQ(rec.delivered, 1);

  // Posted to a dead handle: refused, freed on the caller's thread.
  EXPECT_FALSE(PostPayload(hwnd, &frees));
  EXPECT_EQ(frees, 4);
  // An unknown or null handle is simply dead.
  EXPECT_FALSE(PostPayload(nullptr, &frees));
  EXPECT_FALSE(PostPayload(reinterpret_cast<HWND>(uintptr_t(12345)), &frees));
  EXPECT_EQ(frees, 6);
  loop.PumpPending();
  EXPECT_EQ(frees, 6);
}

// Posted work runs once on the receiver's thread, or is freed unrun when
// its handle is dead or dies first.
TEST(WindowTest, PostedTasksRunOnceOrAreFreedUnrun) {
  class TaskRunner : public MessageReceiver {
   public:
    LRESULT OnWindowMessage(UINT msg, WPARAM, LPARAM lParam) override {
      if (msg == WM_APP) RunPostedTask(lParam);
      return 0;
    }
  } runner;
  QueueDispatcher loop;
  HWND hwnd = RegisterWindow(&runner, &loop);
  auto held = std::make_shared<int>(0);
  int runs = 0;
  EXPECT_TRUE(PostTask(hwnd, WM_APP, [held, &runs] { ++runs; }));
  EXPECT_EQ(held.use_count(), 2);
  loop.PumpPending();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(held.use_count(), 1);
  EXPECT_TRUE(PostTask(hwnd, WM_APP, [held, &runs] { ++runs; }));
  UnregisterWindow(hwnd);
  EXPECT_FALSE(PostTask(hwnd, WM_APP, [held, &runs] { ++runs; }));
  loop.PumpPending();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(held.use_count(), 1);
}

TEST(WindowTest, PayloadsAreFreedOnceWhenTheReceiverDiesDuringAFlood) {
  std::atomic<int> frees{0};
  std::atomic<int> posted{0};
  QueueDispatcher loop;
  PayloadReceiver rec;
  HWND hwnd = RegisterWindow(&rec, &loop);
  std::atomic<bool> stop{false};
  std::vector<std::thread> workers;
  for (int w = 0; w < 3; ++w)
    workers.emplace_back([&] {
      for (int i = 0; i < 2000 && !stop; ++i) {
        PostPayload(hwnd, &frees);
        ++posted;
      }
    });
  // Deliver some, then die while the workers still post.
  loop.PumpUntil([&] { return rec.delivered >= 200; }, testsupport::kLongWaitMs);
  UnregisterWindow(hwnd);
  for (auto& t : workers) t.join();
  loop.PumpPending();
  EXPECT_EQ(frees.load(), posted.load());
  EXPECT_GE(rec.delivered, 200);
}

TEST(WindowTest, ALoopsShutdownTakesItsWindowsWithIt) {
  std::atomic<int> frees{0};
  PayloadReceiver rec;
  std::atomic<LRESULT> result{-1};
  CountingDispatcher loop;
  HWND hwnd = RegisterWindow(&rec, &loop);
  PostPayload(hwnd, &frees);
  std::thread worker([&] { result = SendMessage(hwnd, WM_USER, 3, 0); });
  ASSERT_TRUE(testsupport::WaitFor([&] { return loop.queued == 2; }));
  UnregisterDispatcher(&loop);
  worker.join();
  EXPECT_EQ(result.load(), 0);
  EXPECT_EQ(frees, 1);
  EXPECT_FALSE(IsWindow(hwnd));
  loop.PumpPending();
  EXPECT_EQ(rec.delivered, 0);

  // The destructor does the same for what is still bound to the loop.
  {
    QueueDispatcher scoped;
    hwnd = RegisterWindow(&rec, &scoped);
    PostPayload(hwnd, &frees);
  }
  EXPECT_EQ(frees, 2);
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(rec.delivered, 0);
}

TEST(WindowTest, HandlesAreNeverReused) {
  QueueDispatcher loop;
  Recorder rec;
  std::set<HWND> seen;
  HWND first = RegisterWindow(&rec, &loop);
  seen.insert(first);
  UnregisterWindow(first);
  for (int i = 0; i < 1000; ++i) {
    HWND h = RegisterWindow(&rec, &loop);
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(seen.insert(h).second) << "handle handed out twice";
    if (i % 2) UnregisterWindow(h);
  }
  EXPECT_FALSE(IsWindow(first));
  EXPECT_FALSE(PostMessage(first, WM_USER, 0, 0));
  EXPECT_EQ(SendMessage(first, WM_USER, 1, 0), 0);
  loop.PumpPending();
  EXPECT_TRUE(rec.Msgs().empty());
  for (HWND h : seen) UnregisterWindow(h);
  EXPECT_EQ(RegisterWindow(nullptr, &loop), nullptr);
  EXPECT_EQ(RegisterWindow(&rec, nullptr), nullptr);
}

TEST(WindowTest, AReboundLoopServesItsNewThread) {
  QueueDispatcher loop;
  Recorder rec;
  HWND hwnd = RegisterWindow(&rec, &loop);
  std::atomic<bool> done{false};
  std::thread::id pumpThread;
  std::thread pump([&] {
    pumpThread = std::this_thread::get_id();
    loop.BindToCurrentThread();
    EXPECT_EQ(SendMessage(hwnd, WM_USER, 1, 0), 2) << "direct on the bound thread";
    loop.PumpUntil([&] { return done.load(); }, testsupport::kLongWaitMs);
  });
  ASSERT_TRUE(testsupport::WaitFor([&] { return rec.Msgs().size() == 1; }));
  EXPECT_FALSE(loop.IsDispatcherThread());
  EXPECT_EQ(SendMessage(hwnd, WM_USER, 2, 0), 4) << "this thread now waits for the loop";
  done = true;
  pump.join();
  EXPECT_EQ(rec.threads[1], pumpThread);
  loop.BindToCurrentThread();
  UnregisterWindow(hwnd);
}

TEST(WindowTest, PostsRacingTheLoopsShutdownAreFreedOnce) {
  std::atomic<int> frees{0};
  std::atomic<int> posted{0};
  PayloadReceiver rec;
  auto* loop = new QueueDispatcher;
  HWND hwnd = RegisterWindow(&rec, loop);
  std::vector<std::thread> workers;
  for (int w = 0; w < 3; ++w)
    workers.emplace_back([&] {
      for (int i = 0; i < 3000; ++i) {
        PostPayload(hwnd, &frees);
        ++posted;
      }
    });
  ASSERT_TRUE(testsupport::WaitFor([&] { return posted >= 300; }));
  // The owner's shutdown order: unregister, then destroy, while the workers
  // still post.
  UnregisterDispatcher(loop);
  delete loop;
  for (auto& t : workers) t.join();
  EXPECT_EQ(frees.load(), posted.load());
  EXPECT_EQ(rec.delivered, 0);
}

TEST(WindowTest, TwoThreadsSendingToEachOthersWindowsDoNotDeadlock) {
  // Thread A sends to B's window; B's handler sends back to A's window while
  // A waits. A handles it inside its wait, as a Windows thread does.
  Recorder recA, recB;
  std::atomic<HWND> hwndA{nullptr};
  std::atomic<bool> stop{false};
  std::atomic<LRESULT> answer{-1};
  QueueDispatcher loopB;  // pumped by this thread
  HWND hwndB = RegisterWindow(&recB, &loopB);
  recB.onMessage = [&](UINT msg, WPARAM, LPARAM) {
    if (msg == WM_USER) {
      EXPECT_EQ(SendMessage(hwndA, WM_USER + 1, 10, 0), 20);
    }
  };
  std::thread a([&] {
    QueueDispatcher loopA;
    hwndA = RegisterWindow(&recA, &loopA);
    answer = SendMessage(hwndB, WM_USER, 3, 0);
    stop = true;
  });
  EXPECT_TRUE(loopB.PumpUntil([&] { return stop.load(); }, testsupport::kLongWaitMs));
  a.join();
  EXPECT_EQ(answer.load(), 6);
  ASSERT_EQ(recA.Msgs(), std::vector<UINT>{WM_USER + 1});
  EXPECT_NE(recA.threads[0], std::this_thread::get_id());
  UnregisterWindow(hwndB);
}

TEST(WindowTest, ACancelledSendIsWithdrawnUnlessAlreadyHandled) {
  CountingDispatcher loop;
  Recorder rec;
  HWND hwnd = RegisterWindow(&rec, &loop);
  std::atomic<bool> cancel{false};
  std::atomic<LRESULT> result{-1};
  std::thread worker([&] { result = SendMessageUnlessCancelled(hwnd, WM_USER, 5, 0, &cancel); });
  ASSERT_TRUE(testsupport::WaitFor([&] { return loop.queued == 1; }));
  cancel = true;  // the receiver's thread never pumps before the send gives up
  worker.join();
  EXPECT_EQ(result.load(), 0);
  loop.PumpPending();
  EXPECT_TRUE(rec.Msgs().empty()) << "a withdrawn message is never delivered";

  // Not cancelled: the answer comes as from SendMessage.
  cancel = false;
  std::thread worker2([&] { result = SendMessageUnlessCancelled(hwnd, WM_USER, 5, 0, &cancel); });
  EXPECT_TRUE(loop.PumpUntil([&] { return result.load() == 10; }, testsupport::kLongWaitMs));
  worker2.join();
  UnregisterWindow(hwnd);
}

// A window that goes with messages still queued for it (a chat closed while
// the voice library's notices wait): those posted to be forwarded reach the
// window named at their turn, at that turn, ahead of what was posted to it
// later; those it cannot take (no window, one gone too, the loop stopped)
// are dropped once.
TEST(WindowTest, AForwardedPostWhoseWindowWentReachesTheNamedWindowInItsTurn) {
  QueueDispatcher loop;
  Recorder gone, heir;
  HWND first = RegisterWindow(&gone, &loop);
  HWND next = RegisterWindow(&heir, &loop);
  std::atomic<HWND> named{next};
  const auto forward = [&] { return named.load(); };
  int drops = 0;
  const auto drop = [&] { ++drops; };
  EXPECT_TRUE(PostMessageForwarded(first, WM_USER, 1, 0, forward, drop));
  EXPECT_TRUE(PostMessageForwarded(first, WM_USER, 2, 0, forward, drop));
  EXPECT_TRUE(PostMessage(next, WM_USER, 3, 0));
  UnregisterWindow(first);
  EXPECT_EQ(drops, 0);
  // Posted after it went: straight to the window named now, behind the rest.
  EXPECT_TRUE(PostMessageForwarded(first, WM_USER, 4, 0, forward, drop));
  loop.PumpPending();
  EXPECT_TRUE(gone.Msgs().empty());
  EXPECT_EQ(heir.params, (std::vector<WPARAM>{1, 2, 3, 4}));
  EXPECT_EQ(drops, 0);

  // Nothing named, or a window gone too: dropped, once each.
  HWND third = RegisterWindow(&gone, &loop);
  EXPECT_TRUE(PostMessageForwarded(third, WM_USER, 5, 0, forward, drop));
  EXPECT_TRUE(PostMessageForwarded(third, WM_USER, 6, 0, [] { return HWND(nullptr); }, drop));
  UnregisterWindow(next);
  UnregisterWindow(third);
  loop.PumpPending();
  EXPECT_EQ(drops, 2);
  EXPECT_FALSE(PostMessageForwarded(third, WM_USER, 7, 0, forward, drop));
  EXPECT_EQ(drops, 3);

  // Its window gone, then its loop stopped before its turn: dropped.
  {
    QueueDispatcher scoped;
    HWND last = RegisterWindow(&gone, &scoped);
    named = RegisterWindow(&heir, &scoped);
    EXPECT_TRUE(PostMessageForwarded(last, WM_USER, 8, 0, forward, drop));
    UnregisterWindow(last);
    EXPECT_EQ(drops, 3);
  }
  EXPECT_EQ(drops, 4);
  EXPECT_EQ(heir.params.size(), 4u);
  // A plain post is dropped when its window goes, as ever.
  HWND plain = RegisterWindow(&gone, &loop);
  EXPECT_TRUE(PostMessage(plain, WM_USER, 9, 0, drop));
  UnregisterWindow(plain);
  EXPECT_EQ(drops, 5);
  loop.PumpPending();
  EXPECT_TRUE(gone.Msgs().empty());
}
