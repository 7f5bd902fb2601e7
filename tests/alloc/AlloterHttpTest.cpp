// The HTTP road against the fake allocation server, a fake proxy and a fake
// operator's gateway.
#include <gtest/gtest.h>

#include "tests/alloc/AllocFixture.h"
#include "tests/fakes/alloc/FakeAllocator.h"
#include "tests/support/TestSupport.h"

using fakes::AllocAnswer;
using fakes::FakeAllocator;
using fakes::FakeHttpServer;
using fakes::HttpReply;
using fakes::HttpRequest;

namespace {

class AlloterHttp : public ::testing::Test {
 protected:
  // The fake has already been built as a member here, so its port is known. Tests that change the
  // settings later must call Apply again.
  void SetUp() override {
    config->allocHttpHost = "127.0.0.1";
    config->allocHttpPort = fake.httpPort();
    config.Apply();
  }
  ScopedConfig config;
  FakeAllocator fake;
};

TEST_F(AlloterHttp, AnswerFillsTheHostValues) {
  AllocAnswer ans;
  ans.resource = U8(u8"资源");
  fake.SetAnswer(ans);
  AlloterList a;
  a.SetModel(TRANSMIT_HTTP);
  ASSERT_EQ(a.QueryServerInfo(), 1) << a.GetError();
  EXPECT_EQ(a.GetResult(), 0);
  char host[128];
  int port = 0;
  a.GetXMPPServerInfo(host, port);
  EXPECT_STREQ(host, "127.0.0.1");
  EXPECT_EQ(port, 5222);
  EXPECT_STREQ(a.GetDomain(), "mur");
  EXPECT_STREQ(a.GetResource(), "资源");
  EXPECT_EQ(a.GetTimeOut(), 300);
  EXPECT_EQ(a.GetWait(), 15);
  // The answer carries this number as hexadecimal text: 5f5e100 is 100000000 in decimal. The
  // session id is read the same way.
  EXPECT_EQ(a.GetTime(), 0x5f5e100);
  EXPECT_EQ(a.GetSessionID(), 0x1A2B3C4Du);
  EXPECT_EQ(a.GetSeed(), 1100u);
  EXPECT_STREQ(a.GetContentGateway(), "10.0.1.9:8009");
  auto rq = fake.http().Requests().at(0);
  EXPECT_EQ(rq.path, "/alloter.xml");
  EXPECT_EQ(rq.Query("id"), "278869@flm");
  EXPECT_EQ(rq.Query("version"), "1");
  EXPECT_FALSE(rq.HasHeader("X-Online-Host"));
}

TEST_F(AlloterHttp, AnswerWithoutSessionIsAskedTwiceHalfASecondApart) {
  AllocAnswer ans;
  ans.withSession = false;
  fake.SetAnswer(ans);
  testsupport::ScopedWatchedClock clock;
  AlloterList a;
  a.SetModel(TRANSMIT_HTTP);
  int ok = -1;
  // The query blocks between its two tries on the watched clock, which only the test thread
  // advances, so it needs a thread of its own.
  std::thread q([&] { ok = a.QueryServerInfo(); });
  ASSERT_TRUE(fake.http().WaitForRequests(1));
  // The clock may move only once the query is asleep on it. An earlier advance would be lost, and
  // the pause would count from the later time.
  ASSERT_TRUE(testsupport::WaitFor([&] { return clock.clock().Sleepers() > 0; }));
  EXPECT_EQ(fake.HttpRequestCount(), 1);  // waits for the clock
  // 499 ms brings no second request and one more millisecond does, which pins the pause at exactly
  // 500 ms.
  ASSERT_TRUE(clock.AdvanceAndSettle(499));
  EXPECT_EQ(fake.HttpRequestCount(), 1);
  clock.Advance(1);
  ASSERT_TRUE(fake.http().WaitForRequests(2));
  // The other thread writes ok and the object's state, so both are read only after the join.
  q.join();
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(fake.HttpRequestCount(), 2);
  EXPECT_EQ(a.GetErrorCode(), AlloterList::ERR_MISSING);
  EXPECT_STREQ(a.GetError(), "服务器分配失败！");
  // The second try opened a new connection.
  EXPECT_EQ(fake.http().Connections(), 2);
}

TEST_F(AlloterHttp, StatusErrorEndsAtOnceWithTheClientsText) {
  fake.SetHttpStatus(500);
  AlloterList a;
  a.SetModel(TRANSMIT_HTTP);
  EXPECT_EQ(a.QueryServerInfo(), 0);
  EXPECT_EQ(a.GetErrorCode(), AlloterList::ERR_HTTP);
  EXPECT_EQ(a.GetResult(), 2);
  EXPECT_STREQ(a.GetError(), "HTTP 500 Internal Server Error");
  // One request only: an HTTP error status is final, unlike an answer that arrives with parts
  // missing, which is asked for again.
  EXPECT_EQ(fake.HttpRequestCount(), 1);
}

TEST_F(AlloterHttp, NoReplyKeepsTheCodeAndGarbageIsNotRetried) {
  AlloterList a;
  a.SetModel(TRANSMIT_HTTP);
  // An earlier answer without a session leaves code 1005 behind.
  AllocAnswer broken;
  // The same object is used to the end of the test. The code left here differs from a new object's
  // 0, so the later checks can tell a kept code from one that was never set.
  broken.withHost = false;
  fake.SetAnswer(broken);
  testsupport::ScopedWatchedClock clock;
  // An incomplete answer is asked for twice with a pause between, so the clock has to be moved
  // while the query runs.
  ASSERT_TRUE(RunWhileAdvancing(clock.clock(), [&] { a.QueryServerInfo(); }));
  ASSERT_EQ(a.GetErrorCode(), AlloterList::ERR_MISSING);
  int before = fake.HttpRequestCount();
  fake.http().On("GET", "/alloter.xml",
                 [](const HttpRequest&) { return HttpReply::Text(200, "<html"); });
  EXPECT_EQ(a.QueryServerInfo(), 0);
  EXPECT_EQ(fake.HttpRequestCount(), before + 1);  // a page that is not XML: once
  EXPECT_EQ(a.GetErrorCode(), AlloterList::ERR_MISSING);

  // With no server behind the port there is no HTTP status to report. The result and the text
  // change, while the error code stays from the first query.
  config->allocHttpPort = testsupport::FreeLoopbackPort();
  config.Apply();
  EXPECT_EQ(a.QueryServerInfo(), 0);
  EXPECT_EQ(a.GetResult(), 2);
  EXPECT_EQ(a.GetErrorCode(), AlloterList::ERR_MISSING);  // no status: code kept
  EXPECT_STRNE(a.GetError(), "服务器分配失败！");           // the client's text
}

TEST_F(AlloterHttp, ProxyCarriesCredentialsAndTheRealAddress) {
  FakeHttpServer proxy;
  // The password holds an ampersand and a space, which URL escaping would change, so the proxy
  // accepts it only if it arrives unaltered.
  proxy.RequireProxyAuth("ann", "p&ss word");
  AllocAnswer ans;
  proxy.On("GET", "/alloter.xml",
           [&](const HttpRequest&) { return HttpReply::Text(200, ans.HttpXml()); });
  // This address belongs to no fake. The answer can come only through the proxy, which must be
  // given the full target to know where the request was meant to go.
  config->allocHttpHost = "10.200.0.1";
  config->allocHttpPort = 7380;
  config.Apply();
  AlloterList a;
  a.SetModel(TRANSMIT_HTTP);
  a.SetProxy(PROXY_HTTP, "127.0.0.1", proxy.port(), "ann", "p&ss word");
  ASSERT_EQ(a.QueryServerInfo(), 1) << a.GetError();
  // The last request is the one examined, so an earlier try without credentials would not disturb
  // the checks.
  auto rq = proxy.Requests().back();
  EXPECT_TRUE(rq.absoluteTarget);
  EXPECT_EQ(rq.TargetHostPort(), "10.200.0.1:7380");
  // Without proxy model 1 the proxy settings are not used.
  AlloterList direct;
  direct.SetModel(TRANSMIT_HTTP);
  direct.SetProxy(0, "127.0.0.1", proxy.port(), "ann", "p&ss word");
  // The direct query must leave this count as it is and must be answered by the allocation fake.
  size_t seen = proxy.RequestCount();
  config->allocHttpHost = "127.0.0.1";
  config->allocHttpPort = fake.httpPort();
  config.Apply();
  EXPECT_EQ(direct.QueryServerInfo(), 1);
  EXPECT_EQ(proxy.RequestCount(), seen);
}

TEST_F(AlloterHttp, GatewayModeSendsToTheGatewayWithTheRealHost) {
  // Names under .invalid never resolve, so the query can succeed only by connecting to the
  // gateway. The real host and port then travel in the X-Online-Host header alone.
  config->allocHttpHost = "alloc.example.invalid";
  config->allocHttpPort = 7380;
  config->wapGatewayHost = "127.0.0.1";
  config->wapGatewayPort = fake.httpPort();
  config.Apply();
  AlloterList a;
  a.SetModel(TRANSMIT_WAP);
  ASSERT_EQ(a.QueryServerInfo(), 1) << a.GetError();
  auto rq = fake.http().Requests().at(0);
  EXPECT_EQ(rq.Header("X-Online-Host"), "alloc.example.invalid:7380");
  EXPECT_EQ(rq.path, "/alloter.xml");
}

}  // namespace
