// The connection engine's roads seen from the host window. When the
// allocation server does not simply say yes: a warning is shown and the
// login goes on; a refusal is one fatal notice with the server's text and
// no connection to the XMPP server; an answer that never comes whole is a
// lost connection with the allocation's own text. And the operator's raw
// packet goes on the stream as typed.
#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "tests/fakes/alloc/FakeAllocator.h"
#include "tests/fakes/xmpp/FakeXmppServer.h"
#include "tests/support/xmpp/XmppTestSupport.h"
#include "xmpp/XMPPClient.h"

namespace {

using fakes::FakeAllocator;
using fakes::FakeXmppServer;

struct Case {
  const char* what;
  std::string result;       // the answer's result attribute
  std::string message;      // its message, UTF-8
  FakeAllocator::TcpMode mode;
  std::vector<int> codes;   // the host's notices, in order
  std::string text;         // the first notice's text (GBK)
  bool loggedIn;
};

// The fake service and a client started with a recording host window.
class EngineFixture {
 protected:
  EngineFixture() : config(alloc.tcpPort()) {}
  ~EngineFixture() {
    client.reset();  // stops and joins the engine
    host.reset();
  }
  void Start(const std::string& result, const std::string& message, FakeAllocator::TcpMode mode) {
    fakes::AllocAnswer a;
    a.xmppServer = xmpp.Address();
    a.result = result;
    a.message = message;
    alloc.SetAnswer(a);
    alloc.SetTcpMode(mode);
    client = std::make_unique<CXMPPClient>();
    host = std::make_unique<xmpptest::RecordingHost>(client.get());
    client->Startup("Alloter.cof", host->hwnd());
    client->GetRoster()->SetListener(&listener);
  }

  FakeAllocator alloc;
  FakeXmppServer xmpp;
  xmpptest::AllocConfigGuard config;
  xmpptest::LoginListener listener;
  std::unique_ptr<CXMPPClient> client;
  std::unique_ptr<xmpptest::RecordingHost> host;
};

class AllocationOutcome : public EngineFixture, public ::testing::TestWithParam<Case> {};

TEST_P(AllocationOutcome, TheHostHearsItOnce) {
  const Case& c = GetParam();
  Start(c.result, c.message, c.mode);
  ASSERT_EQ(client->Login("10001", "secret", "win"), 1);
  if (c.loggedIn) {
    ASSERT_TRUE(host->PumpUntil([&] { return listener.logins == 1; }, testsupport::kLongWaitMs));
  } else {
    ASSERT_TRUE(host->PumpUntil([&] { return !client->GetDispatcher()->IsRunning(); }, testsupport::kLongWaitMs));
    host->PumpUntil([&] { return host->Notices().size() >= c.codes.size(); }, testsupport::kLongWaitMs);
    EXPECT_EQ(xmpp.Connections(), 0) << "no XMPP connection after a failed allocation";
  }
  EXPECT_EQ(host->Codes(), c.codes);
  ASSERT_FALSE(host->Notices().empty());
  EXPECT_EQ(host->Notices()[0].text, c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AllocationOutcome,
    ::testing::Values(
        Case{"warning", "Warn", xmpptest::U8(u8"服务器今晚维护"), FakeAllocator::TcpMode::Normal,
             {NotifyWarning, NotifyConnected, NotifyStanza}, "服务器今晚维护", true},
        Case{"refused", "Deny", xmpptest::U8(u8"帐号已被停用"), FakeAllocator::TcpMode::Normal,
             {NotifyFatalError}, "帐号已被停用", false},
        Case{"closed without an answer", "Ok", "", FakeAllocator::TcpMode::CloseOnly,
             {NotifyConnectionLost}, "分配服务器应答数据非法！", false},
        Case{"a cut answer", "Ok", "", FakeAllocator::TcpMode::Short,
             {NotifyConnectionLost}, "分配服务器应答数据非法！", false}),
    [](const ::testing::TestParamInfo<Case>& info) {
      std::string name;
      for (const char* p = info.param.what; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
      return name;
    });

class OperatorPacket : public EngineFixture, public ::testing::Test {};

TEST_F(OperatorPacket, GoesOnTheStreamAsTypedInUtf8) {
  Start("Ok", "", FakeAllocator::TcpMode::Normal);
  ASSERT_EQ(client->Login("10001", "secret", "win"), 1);
  ASSERT_TRUE(host->PumpUntil([&] { return listener.logins == 1; }, testsupport::kLongWaitMs));
  client->SendXmlPacket("<message to='10002@mur' type='chat'><body>运维通知</body></message>");
  const std::string expected =
      xmpptest::U8(u8"<message to='10002@mur' type='chat'><body>运维通知</body></message>");
  EXPECT_TRUE(xmpp.WaitForStanza([&](const std::string& s) { return s == expected; }));
}

}  // namespace
