// Preregistration: a login without a user name gets a new account from the
// registration component, over HTTP (the engine runs the exchange) and over
// the stream; and the mobile look-up of the preset account.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "HttpTestUtil.h"
#include "tests/fakes/alloc/FakeAllocator.h"
#include "tests/fakes/xmpp/FakeXmppServer.h"

namespace {

using fakes::FakeXmppGateway;
using fakes::HttpReply;
using httptest::U8;

// Compared byte for byte, both with a posted body and with a stanza received over the stream, so
// attribute order and the single quotes count.
const char* const kPreregisterRequest = "<iq type='set' to='rub.mur'><query xmlns='jabber:iq:preregister'/></iq>";
// The same query as a 'get' carrying the id from the component's first answer. The id goes in
// unescaped, so the tests use plain ones such as "r123".
std::string ConfirmRequest(const std::string& randid) {
  return "<iq type='get' to='rub.mur'><query xmlns='jabber:iq:preregister'><randid>" + randid +
         "</randid></query></iq>";
}
// Expected for error 603 on both transports. The account number in it is the part before the '@'
// of the "30001@mur" that the scripted errors carry, so the two must change together; the error's
// own text ("x", "taken") does not appear, and the place for the password stays empty.
const char* const kTakenText =
    "此手机号已注册过Zavi,Zavi号:30001,密码:.请点击登录界面的'找回密码'取回.一个手机号只能注册一个免费Zavi号."
    "想要新的Zavi号,请您登录Zavi后到『社区－安全中心－新号』购买.";

class PreregisterHttpTest : public httptest::HttpSessionTest {
 protected:
  // The handler belongs to this one host object. A test that replaces the host must set it again,
  // and a test that wants no confirmation clears it.
  PreregisterHttpTest() {
    // The host confirms as soon as it knows the number.
    host->onRegisterInfo = [this] { engine()->SendRandID(); };
  }
  // Bodies in the order the gateway recorded them, so comparing the whole vector checks the number
  // and the order of the posts as well as their content.
  std::vector<std::string> Bodies() {
    std::vector<std::string> b;
    for (const auto& c : gateway.Calls("/pub/preregister.xml")) b.push_back(c.request.body);
    return b;
  }
};

TEST_F(PreregisterHttpTest, IssuedAccount) {
  // One answer for each post: the first meets the preregister request and gives the id, the second
  // meets the confirmation that the host's handler sends.
  gateway.ScriptRegistration({FakeXmppGateway::RegAnswer(FakeXmppGateway::RegStartedIq("r123", "13912345678", "30")),
                              FakeXmppGateway::RegAnswer(FakeXmppGateway::RegAccountIq("20001@mur", "pw1"))});
  ASSERT_EQ(client->Login("win"), 1);
  // Waiting here also pumps the host, and that is what lets the handler run and send the
  // confirmation the engine needs before it can end.
  ASSERT_TRUE(EngineEnded());
  host->loop().PumpPending();
  // No NotifyStanza among them: over HTTP the engine reads the component's answers itself, while
  // over the stream each one also reaches the host as a stanza.
  EXPECT_EQ(host->Codes(), (std::vector<int>{NotifyConnected, NotifyRegisterInfo, NotifyRegistered}));
  ASSERT_EQ(host->registerInfos.size(), 1u);
  EXPECT_EQ(host->registerInfos[0].mobile, "13912345678");
  EXPECT_EQ(host->registerInfos[0].randid, "r123");
  EXPECT_EQ(host->registerInfos[0].wait, 30);
  // The account is stored before the host hears of it.
  EXPECT_EQ(host->registeredUser, "20001");
  EXPECT_EQ(host->registeredPassword, "pw1");

  const auto calls = gateway.Calls("/pub/preregister.xml");
  ASSERT_EQ(calls.size(), 2u);
  for (const auto& c : calls) {
    EXPECT_EQ(c.request.method, "POST");
    // Both posts go to the same target, under the preset account with an empty password; only the
    // bodies tell request and confirmation apart.
    EXPECT_EQ(c.request.target, "/pub/preregister.xml?jid=murpreset@mur&pass=");
    EXPECT_EQ(c.request.Header("Content-Type"), "text/xml");
  }
  EXPECT_EQ(Bodies(), (std::vector<std::string>{kPreregisterRequest, ConfirmRequest("r123")}));
  // No login, no polls; the state stays up until the host logs out.
  EXPECT_EQ(gateway.Count("/login-sid.xml"), 0u);
  EXPECT_EQ(gateway.Count("/cache.xml"), 0u);
  EXPECT_EQ(client->GetMurState(), eConnecting);
  client->Logout();
  // The host logs in with the new account.
  gateway.SetAccount("20001", "pw1");
  // Uses what the client itself stored, not literals, so the login succeeds only if the issued
  // pair was kept in a usable form.
  ASSERT_EQ(client->Login(client->GetUser(), client->GetPassword(), "win"), 1);
  EXPECT_TRUE(Pump([&] { return listener.logins == 1; }));
}

// Error 602 (not confirmed yet) twice: two NotifyRegisterError with the
// server's wait, the host confirms again each time, then the account.
TEST_F(PreregisterHttpTest, NotYetConfirmedIsRetried) {
  // Four answers, so four posts: the request, the confirmation from the host's handler, and one
  // more confirmation from the loop below after each 602.
  gateway.ScriptRegistration({FakeXmppGateway::RegAnswer(FakeXmppGateway::RegStartedIq("r9", "139", "30")),
                              FakeXmppGateway::RegAnswer(FakeXmppGateway::RegErrorIq("602", "wait", "", "60")),
                              FakeXmppGateway::RegAnswer(FakeXmppGateway::RegErrorIq("602", "wait", "", "45")),
                              FakeXmppGateway::RegAnswer(FakeXmppGateway::RegAccountIq("20002", "pw2"))});
  ASSERT_EQ(client->Login("win"), 1);
  for (int i = 1; i <= 2; ++i) {
    // Waits for the i-th error, not just for one, so that the second confirmation of the loop
    // cannot go out before the second refusal has come.
    ASSERT_TRUE(Pump([&] { return host->Count(NotifyRegisterError) == i; }));
    engine()->SendRandID();
  }
  ASSERT_TRUE(EngineEnded());
  host->loop().PumpPending();
  EXPECT_EQ(host->Codes(), (std::vector<int>{NotifyConnected, NotifyRegisterInfo, NotifyRegisterError,
                                             NotifyRegisterError, NotifyRegistered}));
  // Entries 0 and 1 are NotifyConnected and NotifyRegisterInfo; the two errors follow, each with
  // the server's wait as its text.
  EXPECT_EQ(host->Notices()[2].text, "60");
  EXPECT_EQ(host->Notices()[3].text, "45");
  EXPECT_EQ(Bodies(), (std::vector<std::string>{kPreregisterRequest, ConfirmRequest("r9"), ConfirmRequest("r9"),
                                                ConfirmRequest("r9")}));
  EXPECT_STREQ(client->GetUser(), "20002");
  EXPECT_STREQ(client->GetPassword(), "pw2");
}

// Every other ending: a lost connection with its text, or silence.
TEST_F(PreregisterHttpTest, Failures) {
  const HttpReply started = FakeXmppGateway::RegAnswer(FakeXmppGateway::RegStartedIq("r1", "139", "30"));
  // A script with one answer ends the exchange at the request, one that begins with "started" ends
  // it at the confirmation. Where lost is false the engine ends without a notice, and the empty
  // text matches a notice that never came.
  struct Case {
    const char* name;
    std::vector<HttpReply> script;
    bool lost;
    std::string text;
  } cases[] = {
      {"refused at once", {FakeXmppGateway::RegAnswer(FakeXmppGateway::RegErrorIq("500", U8(u8"服务忙")))}, true,
       "服务忙"},
      {"refused at once without a text", {FakeXmppGateway::RegAnswer(FakeXmppGateway::RegErrorIq("500", ""))}, true,
       "注册新用户失败"},
      {"the number owns an account", {started, FakeXmppGateway::RegAnswer(FakeXmppGateway::RegErrorIq("603", "x", "30001@mur"))},
       true, kTakenText},
      {"another error at the confirmation", {started, FakeXmppGateway::RegAnswer(FakeXmppGateway::RegErrorIq("500", "busy"))},
       true, "busy"},
      {"garbage", {HttpReply::Text(200, "<html>")}, true, "注册服务器应答数据非法！"},
      {"garbage at the confirmation", {started, HttpReply::Text(200, "not xml")}, true, "注册服务器应答数据非法！"},
      {"no answer", {HttpReply::Status(500)}, true, "注册服务器连接失败"},
      {"no iq in the answer", {HttpReply::Text(200, "<answer/>")}, false, ""},
      {"a result without a random id",
       {FakeXmppGateway::RegAnswer("<iq type='result'><query xmlns='jabber:iq:preregister'/></iq>")}, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new host for each case starts the notice counts at zero. The handler and the client's
    // window must then be set anew; without the handler the cases that begin with "started" would
    // never confirm.
    host = std::make_unique<httptest::Host>(client.get());
    host->onRegisterInfo = [this] { engine()->SendRandID(); };
    client->SetNotifyWnd(host->hwnd());
    gateway.ScriptRegistration(c.script);
    ASSERT_EQ(client->Login("win"), 1);
    ASSERT_TRUE(EngineEnded());
    host->loop().PumpPending();
    EXPECT_EQ(host->Count(NotifyConnectionLost), c.lost ? 1 : 0);
    EXPECT_EQ(host->LastText(NotifyConnectionLost), c.text);
    EXPECT_EQ(host->Count(NotifyRegistered), 0);
    // Holds for the silent endings too: no failed exchange may leave a user name behind, since a
    // stored name is the sign of an issued account.
    EXPECT_STREQ(client->GetUser(), "");
    client->Logout();
  }
}

// No confirmation within 60 s ends the road; the exchange is not repeated.
TEST_F(PreregisterHttpTest, NoConfirmationWithin60Seconds) {
  // Set before the login, so that the engine's wait for the confirmation is measured on the test
  // clock from its start.
  UseTestClock();
  host->onRegisterInfo = nullptr;
  gateway.ScriptRegistration({FakeXmppGateway::RegAnswer(FakeXmppGateway::RegStartedIq("r1", "139", "30"))});
  ASSERT_EQ(client->Login("win"), 1);
  ASSERT_EQ(NextWait() - Now(), 60000u);
  // Brackets the limit: nothing is reported at 59,999 ms, and the one millisecond added below
  // brings the lost connection at 60,000.
  ASSERT_TRUE(clock->AdvanceAndSettle(59999));
  host->loop().PumpPending();
  EXPECT_EQ(host->Count(NotifyConnectionLost), 0);
  clock->Advance(1);
  ASSERT_TRUE(Pump([&] { return host->Count(NotifyConnectionLost) == 1; }));
  EXPECT_EQ(host->LastText(NotifyConnectionLost), "注册出错，请重新注册。");
  EXPECT_EQ(gateway.Count("/pub/preregister.xml"), 1u);
  ASSERT_TRUE(EngineEnded());
}

// The mobile look-up instead of the login: its answer reaches the host as a
// stanza; nothing else happens.
TEST_F(PreregisterHttpTest, MobileLookUp) {
  gateway.SetMobileAnswer("<jabber><iq type='result' id='mobile'><query><mobile>13912345678</mobile></query></iq></jabber>");
  // With this set, Login asks for the mobile number although it is given a user and a password;
  // the counts below show that no login request goes out.
  client->SetBFindPwd(1);
  ASSERT_EQ(client->Login("10001", "secret", "win"), 1);
  ASSERT_TRUE(EngineEnded());
  host->loop().PumpPending();
  EXPECT_EQ(host->Codes(), (std::vector<int>{NotifyStanza}));
  // The host gets the bare iq; the surrounding jabber envelope of the gateway's answer is taken
  // off first.
  EXPECT_EQ(host->Stanzas()[0], "<iq type='result' id='mobile'><query><mobile>13912345678</mobile></query></iq>");
  ASSERT_EQ(gateway.Count("/pub/getmobile.xml"), 1u);
  const auto lookup = gateway.Calls("/pub/getmobile.xml")[0].request;
  EXPECT_EQ(lookup.method, "GET");
  EXPECT_EQ(lookup.target, "/pub/getmobile.xml?jid=murpreset@mur");
  EXPECT_EQ(gateway.Count("/login-sid.xml"), 0u);
  EXPECT_EQ(client->GetMurState(), eConnecting);
}

// ---- over the stream ----

using TcpConfigGuard = xmpptest::AllocConfigGuard;

// The stream counterpart of the HTTP fixture: the allocator names the fake XMPP server, and
// SetModel is not called, so the client keeps its default transport. Nothing here moves a clock;
// the tests run in real time.
class PreregisterStreamTest : public ::testing::Test {
 protected:
  PreregisterStreamTest() : config(alloc.tcpPort()) {
    fakes::AllocAnswer a;
    a.xmppServer = xmpp.Address();
    alloc.SetAnswer(a);
    client = std::make_unique<CXMPPClient>();
    host = std::make_unique<httptest::Host>(client.get());
    client->Startup("Alloter.cof", host->hwnd());
    host->onRegisterInfo = [this] { client->GetDispatcher()->SendRandID(); };
  }
  // The host is closed before the client goes, as in the HTTP fixture, so that an engine waiting
  // for the host's answer cannot hold up the client's destruction.
  ~PreregisterStreamTest() override {
    host->Close();
    client.reset();
  }
  bool Pump(const std::function<bool()>& pred) { return host->PumpUntil(pred); }
  bool Received(const std::string& stanza) {
    return xmpp.WaitForStanza([&](const std::string& s) { return s == stanza; });
  }

  // The order of the members matters: config is built from the allocator's port, and because
  // members are destroyed in reverse, both servers outlive the client and the host.
  fakes::FakeAllocator alloc;
  fakes::FakeXmppServer xmpp;
  TcpConfigGuard config;
  std::unique_ptr<CXMPPClient> client;
  std::unique_ptr<httptest::Host> host;
};

// The preregister request instead of the auth request; the component's
// answers reach the host as stanzas, and the roster turns them into the
// registration notices while the host hands them on.
TEST_F(PreregisterStreamTest, IssuedAccountAfterAWait) {
  ASSERT_EQ(client->Login("win"), 1);
  ASSERT_TRUE(Received(kPreregisterRequest));
  xmpp.Push(FakeXmppGateway::RegStartedIq("r77", "13900000000", "30"));
  ASSERT_TRUE(Pump([&] { return host->Count(NotifyRegisterInfo) == 1; }));
  ASSERT_TRUE(Received(ConfirmRequest("r77")));
  // Unlike over HTTP, no second confirmation follows this 602: the component pushes the account on
  // the open stream when it is ready.
  xmpp.Push(FakeXmppGateway::RegErrorIq("602", "wait", "", "60"));
  ASSERT_TRUE(Pump([&] { return host->Count(NotifyRegisterError) == 1; }));
  EXPECT_EQ(host->LastText(NotifyRegisterError), "60");
  xmpp.Push(FakeXmppGateway::RegAccountIq("20003@mur", "pw3"));
  ASSERT_TRUE(Pump([&] { return host->Count(NotifyRegistered) == 1; }));
  EXPECT_EQ(host->registeredUser, "20003");
  EXPECT_EQ(host->registeredPassword, "pw3");
  EXPECT_EQ(host->registerInfos.at(0).mobile, "13900000000");
  EXPECT_EQ(host->registerInfos.at(0).wait, 30);
  // Each registration notice comes right after the NotifyStanza of the answer it was made from,
  // three pairs after NotifyConnected.
  EXPECT_EQ(host->Codes(), (std::vector<int>{NotifyConnected, NotifyStanza, NotifyRegisterInfo, NotifyStanza,
                                             NotifyRegisterError, NotifyStanza, NotifyRegistered}));
  // No verdict was reached because no auth request was sent; the preregister request took its
  // place.
  EXPECT_EQ(xmpp.Verdict(), fakes::FakeXmppServer::AuthVerdict::None);
  client->Logout();
}

TEST_F(PreregisterStreamTest, RefusalsEndAsALostConnection) {
  // The last case is an error without a code or a text, which ends in the general registration
  // failure message.
  struct Case {
    std::string answer;
    std::string text;
  } cases[] = {
      {FakeXmppGateway::RegErrorIq("603", "taken", "30001@mur"), kTakenText},
      {FakeXmppGateway::RegErrorIq("500", U8(u8"服务忙")), "服务忙"},
      {"<iq type='error' from='rub.mur'><query xmlns='jabber:iq:preregister'/></iq>", "注册出错，请重新注册。"},
  };
  // Runs on across the cases because the fake server does too: the second case waits for
  // connection 2, so the first one's cannot satisfy it.
  int connections = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    host = std::make_unique<httptest::Host>(client.get());
    client->SetNotifyWnd(host->hwnd());
    ASSERT_EQ(client->Login("win"), 1);
    ASSERT_TRUE(xmpp.WaitForConnections(++connections));
    ASSERT_TRUE(xmpp.WaitForHeader());
    ASSERT_TRUE(Received(kPreregisterRequest));
    xmpp.Push(c.answer);
    ASSERT_TRUE(Pump([&] { return host->Count(NotifyConnectionLost) == 1; }));
    EXPECT_EQ(host->LastText(NotifyConnectionLost), c.text);
    client->Logout();
    // The old stream must be seen closed before the next case logs in, or its end could be mixed
    // up with the new connection.
    ASSERT_TRUE(xmpp.WaitForClientClose());
  }
}

}  // namespace
