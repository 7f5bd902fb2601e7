// The poll loop on the test clock: the back-off spacing and what resets it,
// the 60-second limit of failing polls, the unattended wait and the end of a
// session after LogoutNetInterrupt.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "HttpTestUtil.h"
#include "tests/support/ThreadState.h"

namespace {

using fakes::FakeXmppGateway;
using PollMode = fakes::FakeXmppGateway::PollMode;

class PollTest : public httptest::HttpSessionTest {
 protected:
  PollTest() { UseTestClock(); }

  // The spacing of the next n polls, in seconds.
  std::vector<uint64_t> Spacing(int n) {
    std::vector<uint64_t> gaps;
    uint64_t last = gateway.Calls("/cache.xml").back().clockMs;
    for (int i = 0; i < n; ++i) {
      uint64_t t = RunToNextPoll();
      if (!t) break;
      gaps.push_back((t - last) / 1000);
      EXPECT_EQ((t - last) % 1000, 0u);
      last = t;
    }
    return gaps;
  }
};

// Empty answers ("<jabber></jabber>", or "<jabber/>") space the polls by the
// back-off: with cap 0, three waits of 7 s and one of 14 s, again and again.
TEST_F(PollTest, SpacingOfEmptyPolls) {
  for (PollMode mode : {PollMode::Envelope, PollMode::SelfClosing}) {
    SCOPED_TRACE(int(mode));
    gateway.SetPollMode(mode);
    ASSERT_TRUE(LogIn());
    // The first poll follows the login at once.
    EXPECT_EQ(gateway.Calls("/cache.xml").back().clockMs, gateway.Calls("/login-sid.xml").back().clockMs);
    EXPECT_EQ(Spacing(8), (std::vector<uint64_t>{7, 7, 7, 14, 7, 7, 7, 14}));
    EXPECT_EQ(host->Count(NotifyPollTimeout), 0);
    client->Logout();
    ASSERT_TRUE(EngineEnded());
  }
}

// With cap 2 the stages run up to 28 s; one 63-s wait follows and the stage
// falls back to 28 s.
TEST_F(PollTest, HigherCapRunsThroughTheStages) {
  client->SetSpace(2);
  ASSERT_TRUE(LogIn());
  std::vector<uint64_t> expected;
  for (int i = 0; i < 3; ++i) expected.push_back(7);
  for (int i = 0; i < 12; ++i) expected.push_back(14);
  for (int i = 0; i < 21; ++i) expected.push_back(28);
  expected.push_back(63);
  expected.push_back(28);
  EXPECT_EQ(Spacing(int(expected.size())), expected);
}

// A poll that brings stanzas posts them in document order and the spacing
// starts again at 7 s; so does an upload that emptied the queue, seen at the
// next 7-second slice of a longer wait.
TEST_F(PollTest, StanzasAndUploadsResetTheSpacing) {
  client->SetSpace(4);
  ASSERT_TRUE(LogIn());
  EXPECT_EQ(Spacing(4), (std::vector<uint64_t>{7, 7, 7, 14}));
  gateway.Queue("<message from='10002@mur'><body>1</body></message><message from='10003@mur'><body>2</body></message>");
  EXPECT_EQ(Spacing(2), (std::vector<uint64_t>{14, 7}));
  ASSERT_TRUE(Pump([&] { return host->Stanzas().size() == 3; }));
  EXPECT_EQ(host->Stanzas()[1], "<message from='10002@mur'><body>1</body></message>");
  EXPECT_EQ(host->Stanzas()[2], "<message from='10003@mur'><body>2</body></message>");
  EXPECT_EQ(Spacing(3), (std::vector<uint64_t>{7, 7, 14}));

  // In a 14-s wait: an upload goes out; the poll follows after 7 s.
  const uint64_t deadline = NextWait();
  ASSERT_EQ(engine()->GetWaitStage(), 1);
  const uint64_t waitBegan = deadline - 7000;
  ASSERT_EQ(client->GetCommunity()->DownloadCommunity(), 1);
  ASSERT_TRUE(testsupport::AdvanceUntil(clock->clock(), [&] { return gateway.Count("/raw.xml") == 1; }, 100,
                                        5000, &host->loop()));
  ASSERT_TRUE(Pump([&] { return engine()->GetWaitStage() == 0; }));
  const size_t polls = gateway.Count("/cache.xml");
  clock->Advance(deadline - Now());
  ASSERT_TRUE(Pump([&] { return gateway.Count("/cache.xml") > polls; }));
  EXPECT_EQ(gateway.Calls("/cache.xml")[polls].clockMs - waitBegan, 7000u);
}

// Polls that fail are retried with the back-off until failures have lasted
// 60 s: then NotifyPollTimeout, state 0, no logout and no NotifyClosed. A
// failure 49 s after the first still waits once more. An answer that is no
// envelope (a portal's page) counts as a failure and is not polled again at
// once.
TEST_F(PollTest, FailingPollsEndAfter60Seconds) {
  for (PollMode mode : {PollMode::ServerError, PollMode::Drop, PollMode::NotEnvelope}) {
    SCOPED_TRACE(int(mode));
    host = std::make_unique<httptest::Host>(client.get());
    client->SetNotifyWnd(host->hwnd());
    gateway.SetPollMode(PollMode::Envelope);
    ASSERT_TRUE(LogIn());
    const size_t logouts = gateway.Count("/logout-sid.xml");
    gateway.SetPollMode(mode);
    // The failures: at 7, 14, 21, 35, 42, 49, 56 s; the one at 70 s ends it.
    EXPECT_EQ(Spacing(8), (std::vector<uint64_t>{7, 7, 7, 14, 7, 7, 7, 14}));
    ASSERT_TRUE(Pump([&] { return host->Count(NotifyPollTimeout) == 1; }));
    ASSERT_TRUE(EngineEnded());
    EXPECT_EQ(host->Codes(), (std::vector<int>{NotifyConnected, NotifyStanza, NotifyPollTimeout}));
    EXPECT_EQ(client->GetMurState(), eDisconnected);
    EXPECT_EQ(gateway.Count("/logout-sid.xml"), logouts);
    EXPECT_FALSE(engine()->GetSendThread()->IsRunning());
    client->Logout();
    ASSERT_TRUE(Pump([&] { return host->Count(NotifyClosed) == 1; }));
  }
}

// A good poll between failures clears the failure time: the limit counts
// from the first failure after it.
TEST_F(PollTest, AGoodPollClearsTheFailureTime) {
  ASSERT_TRUE(LogIn());
  gateway.ScriptPolls({PollMode::ServerError, PollMode::ServerError, PollMode::ServerError,
                       PollMode::ServerError, PollMode::ServerError, PollMode::ServerError,
                       PollMode::ServerError, PollMode::Envelope});
  gateway.SetPollMode(PollMode::ServerError);
  // Failures from 7 to 56 s, a good poll at 70 s, failures from 77 s: the
  // one at 126 s waits once more, the one at 140 s ends it.
  EXPECT_EQ(Spacing(15), (std::vector<uint64_t>{7, 7, 7, 14, 7, 7, 7, 14, 7, 7, 7, 14, 7, 7, 7}));
  host->loop().PumpPending();
  EXPECT_EQ(host->Count(NotifyPollTimeout), 0);
  EXPECT_EQ(Spacing(1), (std::vector<uint64_t>{14}));
  ASSERT_TRUE(Pump([&] { return host->Count(NotifyPollTimeout) == 1; }));
}

// The host answers WM_XMPP_WAITQUERY with a non-zero first int: with a cap
// the engine waits up to 10 minutes, ended early by AwakeSleepMode (the next
// poll at once, the spacing back to 7 s); a full wait changes nothing. With
// cap 0 the back-off applies all the same.
TEST_F(PollTest, UnattendedWait) {
  host->unattended = 1;
  client->SetSpace(0);
  ASSERT_TRUE(LogIn());
  EXPECT_EQ(NextWait() - Now(), 7000u);
  EXPECT_GE(host->waitQueries, 1);
  client->Logout();
  ASSERT_TRUE(EngineEnded());

  client->SetSpace(4);
  ASSERT_TRUE(LogIn());
  EXPECT_EQ(NextWait() - Now(), 600000u);
  // Woken early; the waits after it are back-off waits.
  clock->Advance(1000);
  size_t polls = gateway.Count("/cache.xml");
  host->unattended = 0;
  client->AwakeSleepMode();
  ASSERT_TRUE(Pump([&] { return gateway.Count("/cache.xml") > polls; }));
  EXPECT_EQ(gateway.Calls("/cache.xml").back().clockMs, Now());
  EXPECT_EQ(engine()->GetWaitStage(), 0);

  // The full ten minutes, from stage 1 (the host asks for it after the
  // third 7-s wait).
  EXPECT_EQ(RunToNextPoll() - gateway.Calls("/cache.xml")[polls].clockMs, 7000u);
  EXPECT_EQ(RunToNextPoll() - gateway.Calls("/cache.xml")[polls + 1].clockMs, 7000u);
  host->unattended = 1;
  EXPECT_EQ(RunToNextPoll() - gateway.Calls("/cache.xml")[polls + 2].clockMs, 7000u);
  ASSERT_EQ(engine()->GetWaitStage(), 1);
  const uint64_t deadline = NextWait();
  ASSERT_EQ(deadline - Now(), 600000u);
  polls = gateway.Count("/cache.xml");
  ASSERT_TRUE(clock->AdvanceAndSettle(599999));
  host->loop().PumpPending();
  EXPECT_EQ(gateway.Count("/cache.xml"), polls);
  clock->Advance(1);
  ASSERT_TRUE(Pump([&] { return gateway.Count("/cache.xml") > polls; }));
  EXPECT_EQ(engine()->GetWaitStage(), 1);
}

// LogoutNetInterrupt posts nothing itself and stops the uploads; the poll
// loop notices at the end of its wait, logs out and says NotifyClosed once.
TEST_F(PollTest, LogoutNetInterruptEndsAtTheEndOfTheWait) {
  ASSERT_TRUE(LogIn());
  const uint64_t deadline = NextWait();
  client->LogoutNetInterrupt();
  EXPECT_EQ(client->GetMurState(), eDisconnected);
  EXPECT_FALSE(engine()->GetSendThread()->IsRunning());
  host->loop().PumpPending();
  EXPECT_EQ(host->Codes(), (std::vector<int>{NotifyConnected, NotifyStanza}));
  EXPECT_TRUE(engine()->IsRunning());
  clock->Advance(deadline - Now());
  ASSERT_TRUE(EngineEnded());
  ASSERT_TRUE(Pump([&] { return host->Count(NotifyClosed) == 1; }));
  EXPECT_EQ(gateway.Count("/logout-sid.xml"), 1u);
  EXPECT_EQ(host->Codes(), (std::vector<int>{NotifyConnected, NotifyStanza, NotifyClosed}));
}

}  // namespace

// The host's thread may destroy the client while the engine waits for it to
// answer a synchronous question: the question is withdrawn, the engine ends
// and the destruction returns, although the host never pumps again.
TEST_F(PollTest, DestroyingTheClientWhileTheEngineWaitsForTheHostReturns) {
  ASSERT_TRUE(LogIn());
  // After each poll the engine asks the host how to wait; from here on the
  // host does not pump, so the engine stays in that question.
  ASSERT_NE(RunToNextPoll(), 0u);
  const uint64_t deadline = engine()->GetWaitDeadline();
  ASSERT_NE(deadline, 0u);
  const int queries = host->waitQueries;
  const size_t polls = gateway.Count("/cache.xml");
  clock->Advance(deadline - Now());
  ASSERT_TRUE(testsupport::WaitFor([&] { return gateway.Count("/cache.xml") > polls; }));
  ASSERT_TRUE(testsupport::WaitIdle());  // the engine has asked, and waits
  ASSERT_TRUE(engine()->IsRunning());
  EXPECT_EQ(engine()->GetWaitDeadline(), 0u) << "the engine is in the question, not in a wait";
  client.reset();  // must not wait for the host
  host->loop().PumpPending();
  EXPECT_EQ(host->waitQueries, queries) << "a withdrawn question is never handled";
}

// Over HTTP too, a stream error <conflict/> in a poll's answer says the
// number logged in elsewhere: the listener is told once, the session ends
// with its logout, and no failure of the connection is reported. It may
// come in the first poll after the login, before the engine ever waited,
// or in a later one.
TEST_F(PollTest, AConflictInAPollIsALoginElsewhere) {
  const std::string conflict =
      "<stream:error><conflict xmlns='urn:ietf:params:xml:ns:xmpp-streams'/></stream:error>";
  for (bool firstPoll : {true, false}) {
    SCOPED_TRACE(firstPoll ? "in the first poll" : "in a later poll");
    host = std::make_unique<httptest::Host>(client.get());
    client->SetNotifyWnd(host->hwnd());
    listener.elsewhere.clear();
    const size_t logouts = gateway.Count("/logout-sid.xml");
    if (firstPoll) gateway.Queue(conflict);
    ASSERT_TRUE(LogIn());
    if (!firstPoll) {
      gateway.Queue(conflict);
      ASSERT_NE(RunToNextPoll(), 0u);
    }
    ASSERT_TRUE(Pump([&] { return !listener.elsewhere.empty(); }));
    ASSERT_TRUE(EngineEnded());
    host->loop().PumpPending();
    EXPECT_EQ(listener.elsewhere, std::vector<std::string>{""});
    EXPECT_EQ(host->Count(NotifyPollTimeout), 0);
    EXPECT_EQ(host->Count(NotifyConnectionLost), 0);
    EXPECT_EQ(client->GetMurState(), eDisconnected);
    EXPECT_EQ(gateway.Count("/logout-sid.xml"), logouts + 1);
  }
}
