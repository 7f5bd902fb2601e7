// Logins over HTTP against the fake gateway, as the host window sees them:
// the answers a login can get, the values on the wire, the gateway and the
// proxy roads, a whole session with stanzas both ways, and a logout in each
// phase of a session.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HttpTestUtil.h"

namespace {

using fakes::FakeXmppGateway;
using httptest::HttpSessionTest;
using httptest::U8;

using HttpLoginTest = HttpSessionTest;

// Each answer a login GET can get: what the host hears and whether a
// session (polls) follows.
TEST_F(HttpLoginTest, LoginAnswers) {
  struct Case {
    const char* name;
    std::function<void(FakeXmppGateway&)> script;
    const char* password;
    std::vector<int> codes;
    std::string stanza;     // the auth answer the host got ("" : none)
    std::string lostText;   // NotifyConnectionLost's text ("" : none)
    bool session;           // logged in, polling
    std::vector<int> errors;  // the roster listener's login errors
  } cases[] = {
      {"sid with the auth answer", [](FakeXmppGateway& g) { g.SetLoginMode(FakeXmppGateway::LoginMode::SidWithIq); },
       "secret", {NotifyConnected, NotifyStanza}, "<iq type='result' id='auth'/>", "", true, {}},
      {"sid alone", [](FakeXmppGateway& g) { g.SetLoginMode(FakeXmppGateway::LoginMode::SidOnly); },
       "secret", {NotifyConnected, NotifyStanza}, "<iq type='result' id='auth'/>", "", true, {}},
      {"refused with an auth error", [](FakeXmppGateway& g) { g.SetLoginMode(FakeXmppGateway::LoginMode::SidWithIq); },
       "wrong", {NotifyConnected, NotifyStanza},
       "<iq type='error' id='auth'><error code='401'>Unauthorized</error></iq>", "", false, {401}},
      {"refused without an iq",
       [](FakeXmppGateway& g) { g.SetLoginRaw("<jabber><error code='403'>Forbidden</error></jabber>"); },
       "secret", {NotifyConnected, NotifyStanza},
       "<iq type='error' id='auth'><error code='403'>Forbidden</error></iq>", "", false, {403}},
      {"garbage", [](FakeXmppGateway& g) { g.SetLoginRaw("Service temporarily unavailable"); },
       "secret", {NotifyConnected, NotifyConnectionLost}, "", "登录服务器应答数据非法！", false, {}},
      {"a refusal whose inner text is no element",
       [](FakeXmppGateway& g) { g.SetLoginRaw("<jabber><![CDATA[<iq]]></jabber>"); },
       "secret", {NotifyConnected, NotifyConnectionLost}, "", "登录服务器应答数据非法！", false, {}},
      {"server error", [](FakeXmppGateway& g) { g.SetLoginMode(FakeXmppGateway::LoginMode::ServerError); },
       "secret", {NotifyConnected, NotifyConnectionLost}, "", "登录服务器连接失败", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host = std::make_unique<httptest::Host>(client.get());
    client->SetNotifyWnd(host->hwnd());
    listener.logins = 0;
    listener.errors.clear();
    c.script(gateway);
    const size_t pollsBefore = gateway.Count("/cache.xml");
    ASSERT_EQ(client->Login("10001", c.password, "win"), 1);
    if (c.session) {
      ASSERT_TRUE(Pump([&] { return listener.logins == 1 && gateway.Count("/cache.xml") > pollsBefore; }));
      EXPECT_EQ(client->GetMurState(), eLoggedIn);
    } else {
      ASSERT_TRUE(EngineEnded());
      host->loop().PumpPending();
      EXPECT_EQ(gateway.Count("/cache.xml"), pollsBefore);
    }
    EXPECT_EQ(host->Codes(), c.codes);
    if (!c.stanza.empty()) {
      EXPECT_EQ(host->Stanzas().at(0), c.stanza);
    }
    EXPECT_EQ(host->LastText(NotifyConnectionLost), c.lostText);
    EXPECT_EQ(listener.errors, c.errors);
    client->Logout();
    ASSERT_TRUE(EngineEnded());
  }
}

TEST_F(HttpLoginTest, ValuesArePercentEncodedAndTheServerGetsThemBack) {
  const std::string password = "p&ss wo+rd%#=";
  gateway.SetAccount("10001", password);
  ASSERT_EQ(client->Login("10001", password.c_str(), "电脑"), 1);
  ASSERT_TRUE(Pump([&] { return listener.logins == 1; }));
  const fakes::HttpRequest login = gateway.Calls("/login-sid.xml").at(0).request;
  EXPECT_EQ(login.Query("pass"), password);
  EXPECT_EQ(login.Query("jid"), U8(u8"10001@mur/电脑"));
  EXPECT_EQ(login.query, "jid=10001@mur/%E7%94%B5%E8%84%91&pass=p%26ss%20wo%2Brd%25%23%3D");
  client->Logout();
  ASSERT_TRUE(EngineEnded());
  // A plain account keeps the URL the service has always seen.
  gateway.SetAccount("10001", "secret");
  ASSERT_TRUE(LogIn());
  EXPECT_EQ(gateway.Calls("/login-sid.xml").back().request.target,
            "/login-sid.xml?jid=10001@mur/win&pass=secret");
}

// A whole session: a poll brings stanzas in document order, a request goes
// out as one envelope, the logout GET names the sid and the server, and the
// host hears NotifyClosed twice.
TEST_F(HttpLoginTest, WholeSession) {
  TestClock& testClock = UseTestClock();
  ASSERT_TRUE(LogIn());
  gateway.Queue("<message from='10002@mur/win' type='chat'><body>hi</body></message>"
                "<presence from='10002@mur/win'/>");
  ASSERT_NE(RunToNextPoll(), 0u);
  ASSERT_TRUE(Pump([&] { return host->Stanzas().size() == 3; }));
  EXPECT_EQ(host->Stanzas()[1], "<message from='10002@mur/win' type='chat'><body>hi</body></message>");
  EXPECT_EQ(host->Stanzas()[2], "<presence from='10002@mur/win'/>");

  ASSERT_EQ(client->GetCommunity()->DownloadCommunity(), 1);
  ASSERT_TRUE(testsupport::AdvanceUntil(testClock, [&] { return gateway.Count("/raw.xml") == 1; }, 100, 5000,
                                        &host->loop()));
  const fakes::HttpRequest upload = gateway.Calls("/raw.xml")[0].request;
  EXPECT_EQ(upload.method, "POST");
  EXPECT_EQ(upload.target, "/raw.xml?sid=5e55a7");
  EXPECT_EQ(upload.Header("Content-Type"), "text/xml");
  EXPECT_TRUE(upload.body.starts_with("<jabber><iq type='get' to='mur' id='Murmora")) << upload.body;
  EXPECT_TRUE(upload.body.ends_with("'><query xmlns='jabber:iq:browse'/></iq></jabber>")) << upload.body;

  client->Logout();
  EXPECT_EQ(client->GetMurState(), eDisconnected);
  ASSERT_TRUE(EngineEnded());
  ASSERT_TRUE(Pump([&] { return host->Count(NotifyClosed) == 2; }));
  EXPECT_EQ(host->Codes(), (std::vector<int>{NotifyConnected, NotifyStanza, NotifyStanza, NotifyStanza,
                                             NotifyClosed, NotifyClosed}));
  ASSERT_EQ(gateway.Count("/logout-sid.xml"), 1u);
  const fakes::HttpRequest logout = gateway.Calls("/logout-sid.xml")[0].request;
  EXPECT_EQ(logout.target, "/logout-sid.xml?sid=5e55a7&version=null");
  EXPECT_EQ(logout.Header("X-Online-Host"), gateway.Address());
  EXPECT_FALSE(engine()->GetSendThread()->IsRunning());
  // A request after the logout is refused.
  EXPECT_EQ(client->GetCommunity()->DownloadCommunity(), 0);
}

// Model 2: every request goes to the operator's gateway, which learns the
// real server from X-Online-Host.
TEST_F(HttpLoginTest, ThroughTheOperatorsGateway) {
  TestClock& testClock = UseTestClock();
  const std::string server = "127.0.0.1:" + std::to_string(testsupport::FreeLoopbackPort());
  SetServerAddress(server);
  client->SetModel(TRANSMIT_WAP, 0);
  ASSERT_TRUE(LogIn());
  ASSERT_EQ(client->GetCommunity()->DownloadCommunity(), 1);
  ASSERT_TRUE(testsupport::AdvanceUntil(testClock, [&] { return gateway.Count("/raw.xml") == 1; }, 100, 5000,
                                        &host->loop()));
  client->Logout();
  ASSERT_TRUE(EngineEnded());
  for (const char* path : {"/login-sid.xml", "/cache.xml", "/raw.xml", "/logout-sid.xml"}) {
    SCOPED_TRACE(path);
    ASSERT_FALSE(gateway.Calls(path).empty());
    for (const auto& call : gateway.Calls(path)) {
      EXPECT_FALSE(call.request.absoluteTarget);
      EXPECT_EQ(call.request.Header("X-Online-Host"), server);
    }
  }
}

// An HTTP proxy with credentials carries every request to the server.
TEST_F(HttpLoginTest, ThroughAProxyWithCredentials) {
  TestClock& testClock = UseTestClock();
  const std::string server = "127.0.0.1:" + std::to_string(testsupport::FreeLoopbackPort());
  SetServerAddress(server);
  gateway.http().RequireProxyAuth("puser", "p:ss w");
  client->SetProxy(PROXY_HTTP, "127.0.0.1", gateway.Port(), "puser", "p:ss w");
  ASSERT_TRUE(LogIn());
  ASSERT_EQ(client->GetCommunity()->DownloadCommunity(), 1);
  ASSERT_TRUE(testsupport::AdvanceUntil(testClock, [&] { return gateway.Count("/raw.xml") == 1; }, 100, 5000,
                                        &host->loop()));
  client->Logout();
  ASSERT_TRUE(EngineEnded());
  const std::string credentials = "Basic " + fakes::Base64Encode("puser:p:ss w");
  for (const char* path : {"/login-sid.xml", "/cache.xml", "/raw.xml", "/logout-sid.xml"}) {
    SCOPED_TRACE(path);
    ASSERT_FALSE(gateway.Calls(path).empty());
    for (const auto& call : gateway.Calls(path)) {
      EXPECT_TRUE(call.request.absoluteTarget);
      EXPECT_EQ(call.request.TargetHostPort(), server);
      EXPECT_EQ(call.request.Header("Proxy-Authorization"), credentials);
    }
  }
  EXPECT_EQ(gateway.Calls("/logout-sid.xml")[0].request.Header("X-Online-Host"), server);
  EXPECT_EQ(gateway.Calls("/cache.xml")[0].request.Header("X-Online-Host"), "");
}

// A logout in any phase of a session ends it there: the host hears
// NotifyClosed twice (the logout's and the ending engine's) and no failure,
// a session the server opened is logged out, and a new login works.
TEST_F(HttpLoginTest, LogoutInEveryPhase) {
  enum Phase { kAllocation, kLogin, kPoll, kPollWait, kUnattendedWait };
  for (Phase phase : {kAllocation, kLogin, kPoll, kPollWait, kUnattendedWait}) {
    SCOPED_TRACE(phase);
    host = std::make_unique<httptest::Host>(client.get());
    client->SetNotifyWnd(host->hwnd());
    gateway.SetAllocHang(phase == kAllocation);
    gateway.SetLoginMode(phase == kLogin ? FakeXmppGateway::LoginMode::Hang : FakeXmppGateway::LoginMode::SidWithIq);
    gateway.SetPollMode(phase == kPoll ? FakeXmppGateway::PollMode::Hang : FakeXmppGateway::PollMode::Envelope);
    client->SetSpace(phase == kUnattendedWait ? 4 : 0);
    host->unattended = phase == kUnattendedWait;
    const size_t allocs = gateway.Count("/alloter.xml"), logins = gateway.Count("/login-sid.xml"),
                 polls = gateway.Count("/cache.xml"), logouts = gateway.Count("/logout-sid.xml");

    ASSERT_EQ(client->Login("10001", "secret", "win"), 1);
    switch (phase) {
      case kAllocation: ASSERT_TRUE(gateway.WaitFor("/alloter.xml", allocs + 1)); break;
      case kLogin: ASSERT_TRUE(gateway.WaitFor("/login-sid.xml", logins + 1)); break;
      case kPoll: ASSERT_TRUE(Pump([&] { return gateway.Count("/cache.xml") > polls; })); break;
      // (real time: the wait began a moment ago)
      case kPollWait: ASSERT_NEAR(double(NextWait() - Now()), 7000, 1000); break;
      case kUnattendedWait: ASSERT_NEAR(double(NextWait() - Now()), 600000, 1000); break;
    }
    client->Logout();
    EXPECT_EQ(client->GetMurState(), eDisconnected);
    ASSERT_TRUE(EngineEnded());
    ASSERT_TRUE(Pump([&] { return host->Count(NotifyClosed) == 2; }));
    host->loop().PumpPending();
    EXPECT_EQ(host->Count(NotifyClosed), 2);
    EXPECT_EQ(host->Count(NotifyConnectionLost), 0);
    EXPECT_EQ(host->Count(NotifyPollTimeout), 0);
    EXPECT_EQ(host->Count(NotifyFatalError), 0);
    EXPECT_EQ(gateway.Count("/logout-sid.xml"), logouts + (phase >= kPoll ? 1 : 0));
    EXPECT_FALSE(engine()->GetSendThread()->IsRunning());
  }
  gateway.SetAllocHang(false);
  gateway.SetLoginMode(FakeXmppGateway::LoginMode::SidWithIq);
  gateway.SetPollMode(FakeXmppGateway::PollMode::Envelope);
  ASSERT_TRUE(LogIn());
}

}  // namespace
