// The hand-over of received stanzas on the test clock, driven directly: a
// full batch ends a hold-back at once, the hold-back after a full batch
// ends with the burst (10 ms after its last stanza), and a hold-back that
// follows a small post is the whole 150 ms again. A flood larger than the
// backlog waits for the host instead of piling up.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/xmpp/XmppTestSupport.h"
#include "platform/Clock.h"
#include "tests/support/TestSupport.h"
#include "xmpp/StanzaPoster.h"

namespace {

using xmpptest::RecordingHost;

class StanzaPosterTest : public ::testing::Test {
 protected:
  StanzaPosterTest() {
    notifier.SetWindow(host.hwnd());
    poster.Begin();
  }
  ~StanzaPosterTest() override { poster.Cancel(); }

  void Push(int n) {
    for (int i = 0; i < n; ++i) {
      std::string text = "<message><body>" + std::to_string(next++) + "</body></message>";
      poster.Push(iks_tree(text.c_str(), text.size(), nullptr));
    }
  }
  bool Posted(int n) {
    return host.PumpUntil([&] { return host.Count(NotifyStanza) == n; });
  }
  bool Deadline(uint64_t at) {
    return testsupport::WaitFor([&] { return poster.HoldDeadline() == at; });
  }
  // The bodies the host received are 0, 1, 2 ... in order.
  void ExpectInOrder() {
    int expected = 0;
    for (const auto& n : host.Notices()) {
      ASSERT_NE(n.stanza.find("<body>" + std::to_string(expected) + "</body>"), std::string::npos)
          << n.stanza;
      ++expected;
    }
  }

  ScopedTestClock clock;  // starts at 1000
  RecordingHost host;
  XMPPNotifier notifier;
  StanzaPoster poster{notifier};
  int next = 0;
};

TEST_F(StanzaPosterTest, AFullBatchEndsTheHoldBackAndTheBurstsRestGoesWhenItPauses) {
  const int full = int(StanzaPoster::kFullBatch);
  Push(1);  // nothing posted before: it goes at once
  ASSERT_TRUE(Posted(1));
  // A burst close behind it: held back, until the batch is full; the clock
  // stands still throughout.
  Push(full - 1);
  ASSERT_TRUE(Deadline(1150));
  Push(1);
  ASSERT_TRUE(Posted(1 + full));
  // The burst goes on: the hold-back after a full batch ends 10 ms after the
  // burst's last stanza, and moves with each new one.
  Push(3);
  ASSERT_TRUE(Deadline(1010));
  clock.Advance(6);
  Push(1);  // at 1006
  clock.Advance(4);
  ASSERT_TRUE(Deadline(1016));
  host.loop().PumpPending();
  EXPECT_EQ(host.Count(NotifyStanza), 1 + full);
  clock.Advance(6);
  ASSERT_TRUE(Posted(1 + full + 4));
  // That post was small: the burst is over, and a stanza close behind it is
  // held the whole 150 ms again.
  Push(2);
  ASSERT_TRUE(Deadline(1016 + 150));
  clock.Advance(149);
  ASSERT_TRUE(Deadline(1016 + 150));
  host.loop().PumpPending();
  EXPECT_EQ(host.Count(NotifyStanza), 1 + full + 4);
  clock.Advance(1);
  ASSERT_TRUE(Posted(1 + full + 6));
  ExpectInOrder();
}

// A burst far longer than a batch, with the clock standing still: it goes
// out in batches of at least a full one without waiting for time, in
// order; only a tail smaller than a batch waits, for the burst's end.
TEST_F(StanzaPosterTest, ALongBurstIsNotHeldByTime) {
  const int full = int(StanzaPoster::kFullBatch);
  const int total = 5 * full + 17;
  Push(1);
  ASSERT_TRUE(Posted(1));
  Push(total);
  // Batches can be larger than a full one, so the tail has any size below it.
  ASSERT_TRUE(host.PumpUntil([&] {
    const int posted = host.Count(NotifyStanza);
    return posted == total + 1 || (posted > total + 1 - full && poster.HoldDeadline() == 1010);
  }));
  clock.Advance(10);
  ASSERT_TRUE(Posted(total + 1));
  ExpectInOrder();
}

// A flood larger than the backlog, pushed by the engine's thread while the
// host is busy: the pushes wait at the bound until the host handles what it
// was given; nothing is lost and the order holds.
TEST_F(StanzaPosterTest, AFloodWaitsForTheHostAndLosesNothing) {
  const int bound = int(StanzaPoster::kMaxBacklog);
  const int total = bound + 2 * int(StanzaPoster::kFullBatch) + 5;
  std::atomic<int> pushed{0};
  // A failed wait ends the session, which releases a push waiting for room.
  testsupport::JoinedThread engine([&] {
    for (int i = 0; i < total; ++i) {
      Push(1);
      ++pushed;
    }
  }, [&] { poster.Cancel(); });
  ASSERT_TRUE(testsupport::WaitFor([&] { return pushed.load() == bound; }));
  EXPECT_EQ(poster.Backlog(), size_t(bound));

  size_t most = 0;
  ASSERT_TRUE(host.PumpUntil([&] {
    most = std::max(most, poster.Backlog());
    return pushed.load() == total && (host.Count(NotifyStanza) == total || poster.HoldDeadline() != 0);
  }));
  engine.Wait();
  clock.Advance(StanzaPoster::kHoldBackMs);  // the tail of the flood is held back
  ASSERT_TRUE(Posted(total));
  host.loop().PumpPending();
  EXPECT_LE(most, size_t(bound));
  EXPECT_EQ(poster.Backlog(), 0u);
  ExpectInOrder();
}

// Ending the session releases a push waiting for room; that stanza goes with
// the session, and what the host still had is counted out as it is handled.
TEST_F(StanzaPosterTest, ACancelEndsTheWaitForRoom) {
  const int bound = int(StanzaPoster::kMaxBacklog);
  std::atomic<int> pushed{0};
  testsupport::JoinedThread engine([&] {
    for (int i = 0; i <= bound; ++i) {
      Push(1);
      ++pushed;
    }
  }, [&] { poster.Cancel(); });
  ASSERT_TRUE(testsupport::WaitFor([&] { return pushed.load() == bound; }));
  poster.Cancel();
  engine.Wait();
  EXPECT_EQ(pushed.load(), bound + 1);
  host.loop().PumpPending();
  EXPECT_LT(host.Count(NotifyStanza), bound + 1);
  EXPECT_EQ(poster.Backlog(), 0u);
}

}  // namespace
