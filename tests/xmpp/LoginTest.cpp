// Whole logins against the fake service (allocation and XMPP server on
// loopback), seen from the host window: the header and the digest on the
// wire, the notification sequences of a login, a refused login, failed
// connects, a lost connection and a logout in each phase of the login.

#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <thread>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/xmpp/XmppTestSupport.h"
#include "platform/Clock.h"
#include "tests/fakes/alloc/FakeAllocator.h"
#include "tests/fakes/xmpp/FakeXmppServer.h"
#include "core/ServiceConfig.h"
#include "tests/support/MissingIksemel.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ThreadState.h"
#include "tests/support/WatchedClock.h"
#include "xmpp/IksStream.h"
#include "xmpp/XMPPClient.h"

namespace {

using fakes::FakeAllocator;
using fakes::FakeXmppServer;
using xmpptest::RecordingHost;

using xmpptest::LoginListener;

using ConfigGuard = xmpptest::AllocConfigGuard;

constexpr uint32_t kSessionId = 0x1A2B3C4D;
constexpr uint32_t kSeed = 1100;

class LoginTest : public ::testing::Test {
 protected:
  LoginTest() : config(alloc.tcpPort()) {
    SetXmppAddress(xmpp.Address());
    client = std::make_unique<CXMPPClient>();
    host = std::make_unique<RecordingHost>(client.get());
    client->Startup("Alloter.cof", host->hwnd());
    client->GetRoster()->SetListener(&listener);
  }
  ~LoginTest() override {
    client.reset();  // stops and joins the engine
    host.reset();
  }

  void SetXmppAddress(const std::string& address) {
    fakes::AllocAnswer a;
    a.sessionId = kSessionId;
    a.seed = kSeed;
    a.xmppServer = address;
    alloc.SetAnswer(a);
  }
  bool Pump(const std::function<bool()>& pred, unsigned ms = 5000) { return host->PumpUntil(pred, ms); }
  bool EngineEnded() {
    return Pump([&] { return !client->GetDispatcher()->IsRunning(); });
  }
  bool LoggedIn() { return Pump([&] { return listener.logins == 1; }); }
  // A test clock that outlives the client: the engine reads the clock until
  // it is joined.
  testsupport::ScopedWatchedClock& UseTestClock() {
    testClock.emplace();
    return *testClock;
  }

  std::optional<testsupport::ScopedWatchedClock> testClock;
  FakeAllocator alloc;
  FakeXmppServer xmpp;
  ConfigGuard config;
  LoginListener listener;
  std::unique_ptr<CXMPPClient> client;
  std::unique_ptr<RecordingHost> host;
};

TEST_F(LoginTest, WholeLoginAndLogoutAsTheHostSeesThem) {
  ASSERT_EQ(client->Login("10001", "secret", "win"), 1);
  ASSERT_TRUE(LoggedIn());
  EXPECT_EQ(client->GetMurState(), eLoggedIn);
  // On the wire: the header with the allocated session id and seed, then the
  // digest over the stream id and the password.
  EXPECT_EQ(xmpp.ClientHeader(),
            "<?xml version='1.0'?><stream:stream xmlns:stream='http://etherx.jabber.org/streams' "
            "xmlns='jabber:client' to='mur' version='1.0' id='1a2b3c4d' hash='44c'>");
  EXPECT_EQ(xmpp.Verdict(), FakeXmppServer::AuthVerdict::Accepted);
  EXPECT_EQ(xmpp.AuthRequest(),
            "<iq type='set' id='auth'><query xmlns='jabber:iq:auth'><username>10001</username>"
            "<resource>win</resource><digest>" + FakeXmppServer::Digest("3f2c9a", "secret") +
                "</digest></query></iq>");
  EXPECT_EQ(host->Codes(), (std::vector<int>{NotifyConnected, NotifyStanza}));
  EXPECT_EQ(host->Notices()[1].stanza, "<iq type='result' id='auth'/>");

  // Stanzas pushed by the server reach the host in order.
  xmpp.Push("<message from='10002@mur/win' type='chat'><body>hi</body></message>"
            "<presence from='10002@mur/win'/>");
  ASSERT_TRUE(Pump([&] { return host->Count(NotifyStanza) == 3; }));
  EXPECT_EQ(host->Notices()[2].stanza, "<message from='10002@mur/win' type='chat'><body>hi</body></message>");
  EXPECT_EQ(host->Notices()[3].stanza, "<presence from='10002@mur/win'/>");

  // Requests go out once logged in.
  ASSERT_EQ(client->GetCommunity()->DownloadCommunity(), 1);
  EXPECT_TRUE(xmpp.WaitForStanza([](const std::string& s) { return s.find("jabber:iq:browse") != std::string::npos; }));

  // Logout: NotifyClosed at once and again when the engine thread ends.
  client->Logout();
  EXPECT_EQ(client->GetMurState(), eDisconnected);
  ASSERT_TRUE(EngineEnded());
  ASSERT_TRUE(Pump([&] { return host->Count(NotifyClosed) == 2; }));
  EXPECT_EQ(host->Codes(), (std::vector<int>{NotifyConnected, NotifyStanza, NotifyStanza, NotifyStanza,
                                             NotifyClosed, NotifyClosed}));
  EXPECT_TRUE(xmpp.WaitForClientClose());
  // A new login works.
  ASSERT_EQ(client->Login("10001", "secret", "win"), 1);
  EXPECT_TRUE(Pump([&] { return listener.logins == 2; }));
  EXPECT_EQ(xmpp.Connections(), 2);
}

// Without iksemel nothing of the service can be read (the allocation's
// answer is XML): the login ends as a lost connection, told to the host
// once, and no stream is opened.
TEST_F(LoginTest, WithoutIksemelTheLoginEndsAsALostConnection) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  testsupport::MissingIksemel missing;
  EXPECT_EXIT(
      {
        const bool ended = client->Login("10001", "secret", "win") == 1 && EngineEnded() &&
                           Pump([&] { return !host->Codes().empty(); }) &&
                           host->Codes() == std::vector<int>{NotifyConnectionLost} &&
                           client->GetMurState() == eDisconnected && xmpp.Connections() == 0;
        std::_Exit(ended ? 0 : 1);
      },
      testing::ExitedWithCode(0), testsupport::MissingIksemel::kMessage);
}

TEST_F(LoginTest, WrongPasswordIsRefused) {
  ASSERT_EQ(client->Login("10001", "wrong", "win"), 1);
  ASSERT_TRUE(Pump([&] { return !listener.errors.empty(); }));
  EXPECT_EQ(xmpp.Verdict(), FakeXmppServer::AuthVerdict::Refused);
  EXPECT_EQ(listener.errors, std::vector<int>{401});
  EXPECT_EQ(listener.logins, 0);
  EXPECT_EQ(client->GetMurState(), eDisconnected);
}

TEST_F(LoginTest, HeaderWithoutIdGetsTheClearPassword) {
  xmpp.SetStreamId(std::nullopt);
  ASSERT_EQ(client->Login("10001", "secret", "win"), 1);
  ASSERT_TRUE(LoggedIn());
  EXPECT_EQ(xmpp.AuthRequest(),
            "<iq type='set' id='auth'><query xmlns='jabber:iq:auth'><username>10001</username>"
            "<resource>win</resource><password>secret</password></query></iq>");
}

TEST_F(LoginTest, ChineseResourceAndPasswordTravelAsUtf8) {
  xmpp.SetAccount("10001", xmpptest::U8(u8"密码"));
  ASSERT_EQ(client->Login("10001", "密码", "电脑"), 1);
  ASSERT_TRUE(LoggedIn());
  EXPECT_NE(xmpp.AuthRequest().find(xmpptest::U8(u8"<resource>电脑</resource>")), std::string::npos);
}

TEST_F(LoginTest, FailedConnectsReportTheirTexts) {
  struct Case {
    std::string address;
    const char* text;
  } cases[] = {
      {"127.0.0.1:" + std::to_string(testsupport::FreeLoopbackPort()), "连接被拒绝或者服务器应答数据非法"},
      {"255.255.255.255:5222", "服务器域名解析失败"},
  };
  for (const auto& c : cases) {
    SetXmppAddress(c.address);
    ASSERT_EQ(client->Login("10001", "secret", "win"), 1);
    ASSERT_TRUE(Pump([&] { return host->Count(NotifyConnectionLost) == 1; })) << c.address;
    EXPECT_EQ(host->Notices().back().text, c.text);
    ASSERT_TRUE(EngineEnded());
    // The state stays up until the host logs out.
    EXPECT_EQ(client->Login("10001", "secret", "win"), 0);
    EXPECT_STREQ(client->GetLastError(), "连接已经建立");
    client->Logout();
    ASSERT_TRUE(Pump([&] { return host->Count(NotifyClosed) == 1; }));
    host = std::make_unique<RecordingHost>(client.get());
    client->SetNotifyWnd(host->hwnd());
  }
}

TEST_F(LoginTest, LostConnectionEndsTheSession) {
  struct Case {
    const char* name;
    std::function<void(FakeXmppServer&)> end;
  } cases[] = {
      {"dropped", [](FakeXmppServer& s) { s.Drop(); }},
      {"stream error", [](FakeXmppServer& s) { s.SendStreamError("system-shutdown"); }},
      {"closed stream", [](FakeXmppServer& s) { s.CloseStream(); s.Drop(); }},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(client->Login("10001", "secret", "win"), 1);
    ASSERT_TRUE(Pump([&] { return host->Count(NotifyStanza) == 1; })) << c.name;
    c.end(xmpp);
    ASSERT_TRUE(Pump([&] { return host->Count(NotifyConnectionLost) == 1; })) << c.name;
    EXPECT_EQ(host->Codes(), (std::vector<int>{NotifyConnected, NotifyStanza, NotifyConnectionLost})) << c.name;
    EXPECT_EQ(host->Notices().back().text, "请确定网络是否连通") << c.name;
    ASSERT_TRUE(EngineEnded());
    // The engine closed its socket on the way out, before any logout. The
    // server watches only its newest connection: a count above the logins
    // made so far means another connection reached its port meanwhile.
    if (std::string(c.name) == "stream error") {
      EXPECT_TRUE(xmpp.WaitForClientClose()) << "connections accepted: " << xmpp.Connections();
    }
    client->Logout();
    ASSERT_TRUE(Pump([&] { return host->Count(NotifyClosed) == 1; }));
    host = std::make_unique<RecordingHost>(client.get());
    client->SetNotifyWnd(host->hwnd());
  }
}

// A stream error <conflict/> says the number logged in elsewhere, during
// the login or in a session: the listener is told so once, as for the
// service's notice of it, and never a lost connection; the session ends,
// the socket is closed, and the next login starts at once.
TEST_F(LoginTest, AConflictIsALoginElsewhere) {
  for (const bool loggedIn : {false, true}) {
    SCOPED_TRACE(loggedIn ? "in a session" : "during the login");
    xmpp.SetAnswerAuth(loggedIn);
    const int logins = listener.logins;
    ASSERT_EQ(client->Login("10001", "secret", "win"), 1);
    if (loggedIn) ASSERT_TRUE(Pump([&] { return listener.logins == logins + 1; }));
    else ASSERT_TRUE(xmpp.WaitForAuth());
    ASSERT_TRUE(xmpp.SendStreamError("conflict"));
    ASSERT_TRUE(Pump([&] { return !listener.elsewhere.empty(); }));
    ASSERT_TRUE(EngineEnded());
    EXPECT_TRUE(xmpp.WaitForClientClose());
    host->loop().PumpPending();
    EXPECT_EQ(listener.elsewhere, std::vector<std::string>{""});
    EXPECT_EQ(host->Count(NotifyConnectionLost), 0);
    EXPECT_EQ(host->Count(NotifyClosed), 1);
    EXPECT_EQ(host->Stanzas().back(), "<presence type='unavailable' from='10001@mur'/>");
    EXPECT_EQ(client->GetMurState(), eDisconnected);
    listener.elsewhere.clear();
    host = std::make_unique<RecordingHost>(client.get());
    client->SetNotifyWnd(host->hwnd());
  }
  ASSERT_EQ(client->Login("10001", "secret", "win"), 1);
  EXPECT_TRUE(Pump([&] { return listener.logins == 2; }));
}

// A logged-in session asks a silent server for an answer after each
// keep-alive period; an answer (an error will do) keeps the session and
// never reaches the host; a server that says nothing is taken as gone one
// period later, long before the stream's own 480 s time-out.
TEST_F(LoginTest, ASilentServerIsAskedAndTakenAsGoneWhenItDoesNotAnswer) {
  testsupport::ScopedWatchedClock& clock = UseTestClock();
  constexpr int kPeriod = XMPPDispatcher::kKeepAliveIdleMs;
  ASSERT_EQ(client->Login("10001", "secret", "win"), 1);
  ASSERT_TRUE(LoggedIn());
  auto pings = [&] {
    size_t n = 0;
    for (const std::string& s : xmpp.Stanzas()) n += s.find("urn:xmpp:ping") != std::string::npos;
    return n;
  };
  const size_t stanzas = host->Count(NotifyStanza);
  const char* const answers[] = {"<iq type='error' id='keepalive'><error code='503'/></iq>",
                                 "<iq type='result' id='keepalive'/>"};
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(testsupport::WaitIdle());  // the engine is reading
    ASSERT_TRUE(clock.AdvanceAndSettle(kPeriod - 1));
    EXPECT_EQ(pings(), size_t(round - 1));
    clock.Advance(1);
    ASSERT_TRUE(testsupport::WaitFor([&] { return pings() == size_t(round); }));
    // The server answers; the session goes on.
    ASSERT_TRUE(xmpp.Push(answers[round - 1]));
  }
  // Past the stream's own time-out, the session is still up.
  ASSERT_TRUE(testsupport::WaitIdle());
  ASSERT_TRUE(clock.AdvanceAndSettle(kPeriod));
  ASSERT_TRUE(testsupport::WaitFor([&] { return pings() == 3; }));
  host->loop().PumpPending();
  EXPECT_EQ(host->Count(NotifyConnectionLost), 0);
  EXPECT_EQ(host->Count(NotifyStanza), stanzas) << "the answers are the engine's own";
  // No answer to the third: one period later the connection is lost.
  ASSERT_TRUE(testsupport::WaitIdle());
  ASSERT_TRUE(clock.AdvanceAndSettle(kPeriod - 1));
  host->loop().PumpPending();
  EXPECT_EQ(host->Count(NotifyConnectionLost), 0);
  clock.Advance(1);
  ASSERT_TRUE(Pump([&] { return host->Count(NotifyConnectionLost) == 1; }));
  EXPECT_EQ(host->Notices().back().text, "请确定网络是否连通");
}

// Whitespace is no sign of life: a server (or a peer in between) that
// keeps the connection busy with whitespace and says nothing else is asked
// after one period and taken as gone one period later, as a silent one.
// What was written meanwhile stays unanswered (the read mark stands), so
// the host tells it as not confirmed.
TEST_F(LoginTest, AServerThatOnlySendsWhitespaceIsTakenAsGone) {
  testsupport::ScopedWatchedClock& clock = UseTestClock();
  constexpr int kPeriod = XMPPDispatcher::kKeepAliveIdleMs;
  constexpr int kSpace = 10000;  // a whitespace keep-alive every 10 s
  static_assert(kPeriod % kSpace != 0 && kPeriod % 5000 == 0);
  ASSERT_EQ(client->Login("10001", "secret", "win"), 1);
  ASSERT_TRUE(LoggedIn());
  const uint64_t mark = client->GetDispatcher()->ReadMark();
  ASSERT_EQ(client->SendMessageA("10001@mur/win", "10002@mur", "", 2, "swallowed", ""), 1);
  ASSERT_TRUE(xmpp.WaitForStanza([](const std::string& s) { return s.find("swallowed") != std::string::npos; }));
  auto pings = [&] {
    size_t n = 0;
    for (const std::string& s : xmpp.Stanzas()) n += s.find("urn:xmpp:ping") != std::string::npos;
    return n;
  };
  // Whitespace every kSpace ms for a period; at its end the clock stands
  // one millisecond short of it.
  auto whitespaceForAPeriod = [&] {
    int moved = 0;
    for (; moved + kSpace < kPeriod; moved += kSpace) {
      ASSERT_TRUE(testsupport::WaitIdle());
      ASSERT_TRUE(clock.AdvanceAndSettle(kSpace));
      ASSERT_TRUE(xmpp.Push(" \n "));
    }
    ASSERT_TRUE(testsupport::WaitIdle());
    ASSERT_TRUE(clock.AdvanceAndSettle(kPeriod - moved - 1));
  };
  whitespaceForAPeriod();
  EXPECT_EQ(pings(), 0u);
  clock.Advance(1);
  ASSERT_TRUE(testsupport::WaitFor([&] { return pings() == 1; }));
  // More whitespace answers nothing: one period later the connection is lost.
  whitespaceForAPeriod();
  host->loop().PumpPending();
  EXPECT_EQ(host->Count(NotifyConnectionLost), 0);
  clock.Advance(1);
  ASSERT_TRUE(Pump([&] { return host->Count(NotifyConnectionLost) == 1; }));
  EXPECT_EQ(host->Notices().back().text, "请确定网络是否连通");
  EXPECT_EQ(client->GetDispatcher()->ReadMark(), mark) << "whitespace read as an answer";
  EXPECT_EQ(pings(), 1u);
}

// While the login is under way, the stream's own time-out holds.
TEST_F(LoginTest, ASilentServerDuringTheLoginTimesOutAfter480Seconds) {
  testsupport::ScopedWatchedClock& clock = UseTestClock();
  xmpp.SetAnswerAuth(false);
  ASSERT_EQ(client->Login("10001", "secret", "win"), 1);
  ASSERT_TRUE(xmpp.WaitForAuth());
  // The engine reads one keep-alive period at a time and counts the silence.
  constexpr int kPeriod = XMPPDispatcher::kKeepAliveIdleMs;
  int moved = 0;
  for (; moved + kPeriod < 480000; moved += kPeriod) {
    ASSERT_TRUE(testsupport::WaitIdle());
    ASSERT_TRUE(clock.AdvanceAndSettle(kPeriod));
  }
  ASSERT_TRUE(testsupport::WaitIdle());
  ASSERT_TRUE(clock.AdvanceAndSettle(480000 - moved - 1));
  host->loop().PumpPending();
  EXPECT_EQ(host->Count(NotifyConnectionLost), 0);
  clock.Advance(1);
  ASSERT_TRUE(Pump([&] { return host->Count(NotifyConnectionLost) == 1; }));
  EXPECT_EQ(host->Notices().back().text, "请确定网络是否连通");
}

TEST_F(LoginTest, StanzaCloseBehindAnotherIsHeldBack150ms) {
  testsupport::ScopedWatchedClock& clock = UseTestClock();
  ASSERT_EQ(client->Login("10001", "secret", "win"), 1);
  ASSERT_TRUE(LoggedIn());
  // The auth answer was posted at this clock time: the next stanza waits.
  xmpp.Push("<message from='10002@mur'><body>1</body></message>");
  ASSERT_TRUE(testsupport::WaitFor([&] { return client->GetDispatcher()->GetHoldDeadline() != 0; }));
  host->loop().PumpPending();
  EXPECT_EQ(host->Count(NotifyStanza), 1);
  ASSERT_TRUE(clock.AdvanceAndSettle(149));
  host->loop().PumpPending();
  EXPECT_EQ(host->Count(NotifyStanza), 1);
  clock.Advance(1);
  EXPECT_TRUE(Pump([&] { return host->Count(NotifyStanza) == 2; }));
}

// A burst costs one hold-back, not one per stanza: what arrives while a
// stanza is held back is posted with it, in arrival order.
TEST_F(LoginTest, ABurstIsPostedTogetherAfterOneHoldBack) {
  testsupport::ScopedWatchedClock& clock = UseTestClock();
  ASSERT_EQ(client->Login("10001", "secret", "win"), 1);
  ASSERT_TRUE(LoggedIn());
  std::string burst;
  for (int i = 0; i < 1000; ++i)
    burst += "<message from='10002@mur'><body>" + std::to_string(i) + "</body></message>";
  ASSERT_TRUE(xmpp.Push(burst));
  ASSERT_TRUE(testsupport::WaitFor([&] { return client->GetDispatcher()->GetHoldDeadline() != 0; }));
  // Let the engine read the whole burst while the clock stands still.
  ASSERT_TRUE(testsupport::WaitIdle());
  host->loop().PumpPending();
  EXPECT_EQ(host->Count(NotifyStanza), 1);  // the auth answer
  // Whatever the engine had not read yet by the end of the first hold-back
  // is held back in a few more batches (on a loaded machine the engine reads
  // the burst in more pieces); one hold-back per stanza would take 999.
  XMPPDispatcher* engine = client->GetDispatcher();
  for (int holds = 0; holds < 50 && host->Count(NotifyStanza) < 1001; ++holds) {
    uint64_t deadline = 0;
    Pump([&] {
      deadline = engine->GetHoldDeadline();
      return host->Count(NotifyStanza) == 1001 || deadline != 0;
    });
    if (deadline == 0) break;
    clock.Advance(150);
    Pump([&] {
      const uint64_t next = engine->GetHoldDeadline();
      return host->Count(NotifyStanza) == 1001 || next != deadline;
    });
  }
  ASSERT_EQ(host->Count(NotifyStanza), 1001);
  std::vector<std::string> bodies;
  for (const auto& n : host->Notices())
    if (n.code == NotifyStanza && n.stanza.find("<body>") != std::string::npos) bodies.push_back(n.stanza);
  ASSERT_EQ(bodies.size(), 1000u);
  for (int i = 0; i < 1000; ++i)
    ASSERT_NE(bodies[i].find("<body>" + std::to_string(i) + "</body>"), std::string::npos) << i;
}

// A logout while stanzas are held back: they are dropped (and freed), and
// nothing of the session reaches the host after the logout.
TEST_F(LoginTest, StopDuringAHoldBackPostsNothingMore) {
  testsupport::ScopedWatchedClock& clock = UseTestClock();
  ASSERT_EQ(client->Login("10001", "secret", "win"), 1);
  ASSERT_TRUE(LoggedIn());
  ASSERT_TRUE(xmpp.Push("<message from='10002@mur'><body>1</body></message>"
                        "<message from='10002@mur'><body>2</body></message>"));
  ASSERT_TRUE(testsupport::WaitFor([&] { return client->GetDispatcher()->GetHoldDeadline() != 0; }));
  ASSERT_TRUE(testsupport::WaitIdle());  // both taken in and held back
  client->Logout();
  clock.Advance(1000);
  ASSERT_TRUE(EngineEnded());
  host->loop().PumpPending();
  EXPECT_EQ(host->Count(NotifyStanza), 1);  // the auth answer only
  EXPECT_TRUE(testsupport::WaitFor([&] { return client->GetDispatcher()->GetHoldDeadline() == 0; }));
}

// A <failure/> on the stream is a refused login: the host hears it as the
// refusal of its auth request (the listener's login error 401, as for a
// wrong password), the socket is closed, and nothing that follows is read.
TEST_F(LoginTest, FailureElementIsARefusedLogin) {
  xmpp.SetAnswerAuth(false);
  ASSERT_EQ(client->Login("10001", "secret", "win"), 1);
  ASSERT_TRUE(xmpp.WaitForAuth());
  ASSERT_TRUE(xmpp.Push("<failure xmlns='urn:ietf:params:xml:ns:xmpp-sasl'/>"
                        "<message from='10002@mur'><body>late</body></message>"));
  ASSERT_TRUE(Pump([&] { return !listener.errors.empty(); }));
  EXPECT_TRUE(xmpp.WaitForClientClose());
  ASSERT_TRUE(EngineEnded());
  host->loop().PumpPending();
  EXPECT_EQ(listener.errors, std::vector<int>{401});
  EXPECT_EQ(listener.logins, 0);
  EXPECT_EQ(host->Codes(), (std::vector<int>{NotifyConnected, NotifyStanza}));
  EXPECT_EQ(host->Notices().back().stanza, "<iq type='error' id='auth'><error code='401'/></iq>");
  EXPECT_EQ(client->GetMurState(), eDisconnected);
  // Nothing holds the engine: a new login starts at once.
  xmpp.SetAnswerAuth(true);
  ASSERT_EQ(client->Login("10001", "secret", "win"), 1);
  EXPECT_TRUE(LoggedIn());
}

// The server's closing tag ends the session: a stanza after it, even in the
// same packet, never reaches the host; what came before it does.
TEST_F(LoginTest, NothingAfterTheEndOfTheStreamIsRead) {
  ASSERT_EQ(client->Login("10001", "secret", "win"), 1);
  ASSERT_TRUE(LoggedIn());
  ASSERT_TRUE(xmpp.Push("<message from='10002@mur'><body>before</body></message></stream:stream>"
                        "<message from='10002@mur'><body>after</body></message>"
                        "<iq type='error' id='auth'><error code='401'/></iq>"));
  ASSERT_TRUE(Pump([&] { return host->Count(NotifyConnectionLost) == 1; }));
  ASSERT_TRUE(EngineEnded());
  host->loop().PumpPending();
  EXPECT_EQ(host->Codes(), (std::vector<int>{NotifyConnected, NotifyStanza, NotifyStanza, NotifyConnectionLost}));
  EXPECT_EQ(host->Stanzas().back(), "<message from='10002@mur'><body>before</body></message>");
  EXPECT_EQ(host->LastText(NotifyConnectionLost), "请确定网络是否连通");
  EXPECT_TRUE(listener.errors.empty());
  EXPECT_TRUE(xmpp.WaitForClientClose());
}

// One element the stream cannot take ends the session (the XML stream
// allows no repair), and the host hears that the server's data ended it,
// not the network.
TEST_F(LoginTest, AnElementTheStreamCannotTakeEndsTheSessionWithItsReason) {
  std::string deep;
  for (int i = 0; i < 200; ++i) deep += "<x>";
  for (int i = 0; i < 200; ++i) deep += "</x>";
  const std::string bigVcard = "<iq from='10002@mur' type='result'><vCard xmlns='vcard-temp'><SIGN>" +
                               std::string(10u << 20, 'a') + "</SIGN></vCard></iq>";
  struct Case {
    const char* name;
    std::string bytes;
    const char* text;
  } cases[] = {
      {"invalid UTF-8", "<message from='10002@mur'><body>\xff\xfe\xc0</body></message>",
       "服务器发来的数据不合法，连接已断开"},
      {"malformed XML", "<message from=10002@mur><body>x</body></message>", "服务器发来的数据不合法，连接已断开"},
      {"nesting of 200", "<message from='10002@mur'>" + deep + "</message>", "服务器发来的数据过大，连接已断开"},
      {"10 MB vCard", bigVcard, "服务器发来的数据过大，连接已断开"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(client->Login("10001", "secret", "win"), 1);
    ASSERT_TRUE(Pump([&] { return host->Count(NotifyStanza) == 1; }));
    xmpp.Push(c.bytes);  // the client may close before it took everything
    ASSERT_TRUE(Pump([&] { return host->Count(NotifyConnectionLost) == 1; }));
    ASSERT_TRUE(EngineEnded());
    host->loop().PumpPending();
    EXPECT_EQ(host->Codes(), (std::vector<int>{NotifyConnected, NotifyStanza, NotifyConnectionLost}));
    EXPECT_EQ(host->LastText(NotifyConnectionLost), c.text);
    client->Logout();
    ASSERT_TRUE(Pump([&] { return host->Count(NotifyClosed) == 1; }));
    host = std::make_unique<RecordingHost>(client.get());
    client->SetNotifyWnd(host->hwnd());
  }
}

// Writes never wait on the host's thread: with a server that stopped
// reading, Send still answers at once (the stanza is queued to the stream's
// writer); the writer waits a minute of program-clock time for the server,
// then the connection ends as a lost one and later sends fail.
TEST_F(LoginTest, AServerThatStopsReadingNeverHoldsTheHostsThread) {
  testsupport::ScopedWatchedClock& clock = UseTestClock();
  ASSERT_EQ(client->Login("10001", "secret", "win"), 1);
  ASSERT_TRUE(LoggedIn());
  xmpp.SetReading(false);
  XMPPDispatcher* engine = client->GetDispatcher();
  StreamWriter* writer = engine->GetWriter();
  const std::string message =
      "<message to='10002@mur' type='chat'><body>" + std::string(64 * 1024, 'x') + "</body></message>";
  // Fill the socket buffers until the writer waits for the server: only
  // then can stanzas pile up in its queue.
  bool waiting = false;
  for (int i = 0; i < 2000 && !waiting; ++i) {
    ASSERT_EQ(engine->Send(xmpptest::Xml(message)), 1) << i;
    waiting = writer->PendingBytes() > (2u << 20);
  }
  ASSERT_TRUE(waiting);
  // The host's sends still go through at once, queued behind.
  for (int i = 0; i < 20; ++i) ASSERT_EQ(engine->Send(xmpptest::Xml(message)), 1);
  EXPECT_GT(writer->PendingBytes(), 2u << 20);

  ASSERT_TRUE(clock.AdvanceAndSettle(parvel::kSendTimeoutMs - 1));
  host->loop().PumpPending();
  EXPECT_EQ(host->Count(NotifyConnectionLost), 0);
  // The write under way began at the latest when the clock last moved.
  ASSERT_TRUE(testsupport::AdvanceUntil(clock.clock(), [&] { return host->Count(NotifyConnectionLost) == 1; }, 1000,
                                        2 * parvel::kSendTimeoutMs, &host->loop()));
  EXPECT_EQ(host->LastText(NotifyConnectionLost), "请确定网络是否连通");
  ASSERT_TRUE(EngineEnded());
  EXPECT_EQ(writer->PendingBytes(), 0u);
  EXPECT_EQ(engine->Send(xmpptest::Xml(message)), 0);
  EXPECT_EQ(engine->GetLastError(), "和服务器的连接断开");
  client->Logout();
  ASSERT_TRUE(Pump([&] { return host->Count(NotifyClosed) == 1; }));
}

// Preregistration over the stream: a login without a user name asks the
// registration component for an account in place of the auth request; the
// host hears the number to confirm, its confirmation goes out on the
// stream, and the account's answer stores the new user and password.
TEST_F(LoginTest, PreregistrationOverTheStream) {
  ASSERT_EQ(client->Login("win"), 1);
  auto sent = [&](const std::string& text) {
    return xmpp.WaitForStanza([&](const std::string& s) { return s == text; });
  };
  ASSERT_TRUE(sent("<iq type='set' to='rub.mur'><query xmlns='jabber:iq:preregister'/></iq>"));
  EXPECT_EQ(xmpp.Verdict(), FakeXmppServer::AuthVerdict::None);
  EXPECT_EQ(xmpp.AuthRequest(), "");

  ASSERT_TRUE(xmpp.Push("<iq type='result' from='rub.mur'><query xmlns='jabber:iq:preregister'>"
                        "<randid>r42</randid><validate mobile='13800000000' wait='30'/></query></iq>"));
  ASSERT_TRUE(Pump([&] { return host->Count(NotifyRegisterInfo) == 1; }));
  ASSERT_EQ(host->registerInfos.size(), 1u);
  EXPECT_EQ(host->registerInfos[0].mobile, "13800000000");
  EXPECT_EQ(host->registerInfos[0].randid, "r42");
  EXPECT_EQ(host->registerInfos[0].wait, 30);

  client->GetRoster()->SendRandID();
  ASSERT_TRUE(sent("<iq type='get' to='rub.mur'><query xmlns='jabber:iq:preregister'><randid>r42</randid>"
                   "</query></iq>"));
  ASSERT_TRUE(xmpp.Push("<iq type='result' from='rub.mur'><query xmlns='jabber:iq:preregister'>"
                        "<username>20001@mur</username><password>pw7</password></query></iq>"));
  ASSERT_TRUE(Pump([&] { return host->Count(NotifyRegistered) == 1; }));
  EXPECT_EQ(host->registeredUser, "20001");
  EXPECT_EQ(host->registeredPassword, "pw7");
  EXPECT_EQ(xmpp.AuthRequest(), "");
  client->Logout();
}

// The preset auth query of the preregistration road goes out on the stream
// as it stands, before any login (the state is still 1), and the server's
// answer reaches the host as any stanza does.
TEST_F(LoginTest, PresetAuthQueryOnTheStream) {
  xmpp.SetAnswerAuth(false);
  ASSERT_EQ(client->Login("win"), 1);
  ASSERT_TRUE(xmpp.WaitForStanza([](const std::string& s) { return s.find("preregister") != std::string::npos; }));
  EXPECT_EQ(client->GetMurState(), eConnecting);
  client->GetDispatcher()->QueryPresetAuth();
  ASSERT_TRUE(xmpp.WaitForAuth());
  EXPECT_EQ(xmpp.AuthRequest(),
            "<iq type='get' id='auth' to='mur'><query xmlns='jabber:iq:auth'>"
            "<username>murpreset</username></query></iq>");
  const std::string answer =
      "<iq type='result' id='auth' from='mur'><query xmlns='jabber:iq:auth'><username>murpreset</username>"
      "<digest/><resource/></query></iq>";
  ASSERT_TRUE(xmpp.Push(answer));
  ASSERT_TRUE(Pump([&] {
    const std::vector<std::string> got = host->Stanzas();
    return !got.empty() && got.back() == answer;
  }));
  client->Logout();
  ASSERT_TRUE(EngineEnded());
}

TEST_F(LoginTest, SendBeforeTheAuthAnswerFails) {
  xmpp.SetAnswerAuth(false);
  ASSERT_EQ(client->Login("10001", "secret", "win"), 1);
  ASSERT_TRUE(xmpp.WaitForAuth());
  EXPECT_EQ(client->GetMurState(), eConnecting);
  EXPECT_EQ(client->GetCommunity()->DownloadCommunity(), 0);
  EXPECT_STREQ(client->GetCommunity()->GetLastError(), "请确定已经连接到服务器");
}

// A logout in any phase of the login ends it there: the host hears
// NotifyClosed twice (the logout's and the ending engine's) and nothing
// else of that login, the state is 0, and a new login can start.
TEST_F(LoginTest, LogoutInEveryPhaseOfTheLogin) {
  enum Phase { kAllocation, kConnect, kServerHeader, kAuthAnswer, kLoggedIn };
  for (Phase phase : {kAllocation, kConnect, kServerHeader, kAuthAnswer, kLoggedIn}) {
    SCOPED_TRACE(phase);
    FakeXmppServer server;
    server.SetAnswerHeader(phase != kServerHeader);
    server.SetAnswerAuth(phase != kAuthAnswer);
    alloc.SetTcpMode(phase == kAllocation ? FakeAllocator::TcpMode::Silent : FakeAllocator::TcpMode::Normal);
    // A connect that hangs: a listener whose queue is full drops the SYN.
    int jammed = -1;
    std::vector<int> fillers;
    if (phase == kConnect) {
      jammed = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in sa{};
      sa.sin_family = AF_INET;
      sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      ::bind(jammed, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
      ::listen(jammed, 0);
      socklen_t len = sizeof sa;
      getsockname(jammed, reinterpret_cast<sockaddr*>(&sa), &len);
      for (int i = 0; i < 4; ++i) {
        int f = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::connect(f, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        fillers.push_back(f);
      }
      SetXmppAddress("127.0.0.1:" + std::to_string(ntohs(sa.sin_port)));
    } else {
      SetXmppAddress(server.Address());
    }
    host = std::make_unique<RecordingHost>(client.get());
    client->SetNotifyWnd(host->hwnd());
    int loginsBefore = listener.logins;
    int allocsBefore = alloc.tcp().Accepted();

    ASSERT_EQ(client->Login("10001", "secret", "win"), 1);
    switch (phase) {
      case kAllocation: ASSERT_TRUE(alloc.tcp().WaitAccepted(allocsBefore + 1)); break;
      case kConnect:
        ASSERT_TRUE(testsupport::WaitFor(
            [&] { return parvel::iks_connecting(client->GetDispatcher()->GetParser()); }));
        break;
      case kServerHeader: ASSERT_TRUE(server.WaitForHeader()); break;
      case kAuthAnswer: ASSERT_TRUE(server.WaitForAuth()); break;
      case kLoggedIn: ASSERT_TRUE(Pump([&] { return listener.logins == loginsBefore + 1; })); break;
    }
    client->Logout();
    EXPECT_EQ(client->GetMurState(), eDisconnected);
    ASSERT_TRUE(EngineEnded());
    ASSERT_TRUE(Pump([&] { return host->Count(NotifyClosed) == 2; }));
    host->loop().PumpPending();
    for (int code : host->Codes()) {
      EXPECT_NE(code, NotifyConnectionLost);
      EXPECT_NE(code, NotifyFatalError);
    }
    EXPECT_EQ(host->Count(NotifyClosed), 2);
    EXPECT_EQ(client->GetMurState(), eDisconnected);
    if (phase == kAllocation || phase == kConnect) {
      EXPECT_EQ(server.Connections(), 0);
    }
    if (phase >= kServerHeader) {
      EXPECT_TRUE(server.WaitForClientClose());
    }
    for (int f : fillers) ::close(f);
    if (jammed >= 0) ::close(jammed);
  }
  // After all that, a normal login still works.
  alloc.SetTcpMode(FakeAllocator::TcpMode::Normal);
  SetXmppAddress(xmpp.Address());
  int before = listener.logins;
  ASSERT_EQ(client->Login("10001", "secret", "win"), 1);
  EXPECT_TRUE(Pump([&] { return listener.logins == before + 1; }));
}

// A new login right after a logout that came during the allocation: the
// ending engine thread is joined, never killed, and the new login succeeds.
TEST_F(LoginTest, LoginRightAfterALogoutDuringTheAllocation) {
  alloc.SetTcpMode(FakeAllocator::TcpMode::Silent);
  ASSERT_EQ(client->Login("10001", "secret", "win"), 1);
  ASSERT_TRUE(alloc.tcp().WaitAccepted(1));
  client->Logout();
  alloc.SetTcpMode(FakeAllocator::TcpMode::Normal);
  ASSERT_EQ(client->Login("10001", "secret", "win"), 1);
  ASSERT_TRUE(LoggedIn());
  EXPECT_EQ(xmpp.Connections(), 1);
}

TEST_F(LoginTest, StartRefusals) {
  CXMPPClient other;
  EXPECT_EQ(other.Login("10001", "secret", "win"), 1);  // the default path "Alloter.cof"
  other.Startup(nullptr, nullptr);
  other.Logout();
  EXPECT_EQ(other.Login("10001", nullptr, "win"), 0);
  EXPECT_STREQ(other.GetLastError(), "没有指定的配置文件");
  EXPECT_STREQ(other.GetPassword(), "");
}

TEST_F(LoginTest, DestroyingTheClientDuringALoginJoinsQuietly) {
  alloc.SetTcpMode(FakeAllocator::TcpMode::Silent);
  ASSERT_EQ(client->Login("10001", "secret", "win"), 1);
  ASSERT_TRUE(alloc.tcp().WaitAccepted(1));
  client.reset();
  host->loop().PumpPending();
  EXPECT_TRUE(host->Codes().empty());
}

TEST(RequestIds, OneCounterForTheWholeProcess) {
  XMPPDispatcher a, b;
  int first = a.NextId();
  EXPECT_EQ(b.NextId(), first + 1);
  EXPECT_EQ(a.NextId(), first + 2);
  EXPECT_EQ(MakeRequestId(&b), "Murmora" + std::to_string(first + 3));
  EXPECT_GE(first, 2);
}

TEST(Gateways, OnlyTheFourGatewayNamesHaveAState) {
  XMPPDispatcher d;
  d.SetOtherIMState(g_gateway_msn, eLoggedIn);
  d.SetOtherIMState("aim.mur", eLoggedIn);
  EXPECT_EQ(d.GetOtherIMState(g_gateway_msn), eLoggedIn);
  EXPECT_EQ(d.GetOtherIMState("aim.mur"), eDisconnected);
  EXPECT_EQ(d.GetOtherIMState("msn.mur/x"), eDisconnected);
  d.SetOtherIMState(g_gateway_qq, eConnecting);
  EXPECT_EQ(d.GetOtherIMState(g_gateway_qq), eConnecting);
  EXPECT_EQ(d.GetOtherIMState(g_gateway_icq), eDisconnected);
}

}  // namespace
