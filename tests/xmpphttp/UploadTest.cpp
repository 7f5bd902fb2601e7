// The upload thread on the test clock: envelopes go out one by one in the
// order they were sent, failed posts are tried again every 200 ms, and a
// post that keeps failing reports a lost connection instead of dropping the
// stanza.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HttpTestUtil.h"

namespace {

class UploadTest : public httptest::HttpSessionTest {
 protected:
  UploadTest() { UseTestClock(); }

  // Sends a presence with a distinct status text; returns its envelope.
  std::string SendNumbered(int n) {
    const std::string status = "s" + std::to_string(n);
    iks* presence = iks_new("presence");
    iks_insert_cdata(iks_insert(presence, "status"), status.c_str(), status.size());
    const std::string envelope = "<jabber>" + NodeToString(presence) + "</jabber>";
    EXPECT_EQ(engine()->Send(presence), 1);
    return envelope;
  }
  // Moves the clock in small steps until pred holds. The bound is generous:
  // the posts take real time, which the steps do not wait for (a slow,
  // loaded machine needs more steps), and it stays below the HTTP client's
  // 60 s time-out on the same clock.
  bool AdvanceUntil(const std::function<bool()>& pred, uint64_t maxMs = 30000) {
    return testsupport::AdvanceUntil(clock->clock(), pred, 50, maxMs, &host->loop());
  }
};

TEST_F(UploadTest, EnvelopesGoOutInOrder) {
  ASSERT_TRUE(LogIn());
  std::vector<std::string> sent;
  for (int i = 0; i < 5; ++i) sent.push_back(SendNumbered(i));
  ASSERT_TRUE(AdvanceUntil([&] { return gateway.Uploads().size() == 5; }));
  EXPECT_EQ(gateway.Uploads(), sent);
  for (const auto& call : gateway.Calls("/raw.xml")) {
    EXPECT_EQ(call.request.target, "/raw.xml?sid=5e55a7");
    EXPECT_EQ(call.request.Header("Content-Type"), "text/xml");
  }
  EXPECT_TRUE(testsupport::WaitFor([&] { return engine()->GetSendThread()->QueueLength() == 0; }));
}

// Failed posts are tried again 200 ms apart; a success in between starts the
// count again, so two failures before each of several envelopes lose
// nothing and report nothing.
TEST_F(UploadTest, FailingPostsAreTriedAgain) {
  ASSERT_TRUE(LogIn());
  gateway.FailUploads(2);
  const std::string first = SendNumbered(1);
  ASSERT_TRUE(AdvanceUntil([&] { return gateway.Uploads().size() == 1; }));
  const auto tries = gateway.Calls("/raw.xml");
  ASSERT_EQ(tries.size(), 3u);
  // (the clock moves in steps here: a pause of 200 ms at least)
  EXPECT_GE(tries[1].clockMs - tries[0].clockMs, 200u);
  EXPECT_GE(tries[2].clockMs - tries[1].clockMs, 200u);
  for (const auto& t : tries) EXPECT_EQ(t.request.body, first);

  gateway.FailUploads(2);
  const std::string second = SendNumbered(2);
  ASSERT_TRUE(AdvanceUntil([&] { return gateway.Uploads().size() == 2; }));
  EXPECT_EQ(gateway.Uploads(), (std::vector<std::string>{first, second}));
  host->loop().PumpPending();
  EXPECT_EQ(host->Count(NotifyConnectionLost), 0);
  EXPECT_EQ(client->GetMurState(), eLoggedIn);
}

// Three failed posts in a row: the host hears that the connection is lost
// (the stanza it was told went out did not), the session stops polling,
// later sends fail, and the logout still works.
TEST_F(UploadTest, PostsThatKeepFailingReportALostConnection) {
  ASSERT_TRUE(LogIn());
  gateway.FailUploads(3);
  SendNumbered(1);
  ASSERT_TRUE(AdvanceUntil([&] { return host->Count(NotifyConnectionLost) == 1; }));
  EXPECT_EQ(host->LastText(NotifyConnectionLost), "和服务器的连接断开");
  EXPECT_EQ(gateway.Count("/raw.xml"), 3u);
  EXPECT_TRUE(gateway.Uploads().empty());
  ASSERT_TRUE(EngineEnded());
  const size_t polls = gateway.Count("/cache.xml");
  EXPECT_EQ(engine()->Send(iks_new("presence")), 0);
  EXPECT_EQ(engine()->GetLastError(), "和服务器的连接断开");
  clock->Advance(60000);
  EXPECT_EQ(gateway.Count("/cache.xml"), polls);

  client->Logout();
  ASSERT_TRUE(Pump([&] { return host->Count(NotifyClosed) == 1; }));
  EXPECT_EQ(host->Codes(), (std::vector<int>{NotifyConnected, NotifyStanza, NotifyConnectionLost, NotifyClosed}));
  ASSERT_TRUE(LogIn());
  SendNumbered(2);
  ASSERT_TRUE(AdvanceUntil([&] { return gateway.Uploads().size() == 1; }));
}

// A logout while a post is under way ends the upload thread at once; what
// was still queued is dropped with the session.
TEST_F(UploadTest, LogoutDuringAPost) {
  ASSERT_TRUE(LogIn());
  gateway.http().On("POST", "/raw.xml", [](const fakes::HttpRequest&) {
    fakes::HttpReply r;
    r.hang = true;
    return r;
  });
  SendNumbered(1);
  SendNumbered(2);
  ASSERT_TRUE(AdvanceUntil([&] { return gateway.http().RequestCount() > 0 && !gateway.http().Requests().empty() &&
                                        gateway.http().Requests().back().path == "/raw.xml"; }));
  client->Logout();
  EXPECT_FALSE(engine()->GetSendThread()->IsRunning());
  EXPECT_EQ(engine()->GetSendThread()->QueueLength(), 0u);
  ASSERT_TRUE(EngineEnded());
  host->loop().PumpPending();
  EXPECT_EQ(host->Count(NotifyConnectionLost), 0);
}

}  // namespace
