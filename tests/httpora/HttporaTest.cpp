// The synchronous client against the fake HTTP server.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "outside/httpora/Httpora.h"
#include "platform/Clock.h"
#include "tests/fakes/FakeHttpServer.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WatchedClock.h"

using fakes::FakeHttpServer;
using fakes::HttpReply;
using fakes::HttpRequest;

namespace {

// Measures real time on the steady clock, which neither a wall clock change nor a test that moves
// the program clock affects.
int64_t ElapsedMs(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               since)
      .count();
}

TEST(HttporaSync, GetReturnsBodyAndStatus) {
  FakeHttpServer http;
  http.On("GET", "/a", [](const HttpRequest& rq) {
    return HttpReply::Text(200, "hello " + rq.Query("who"));
  });
  CSimpleHttpClient c;
  c.SetURL(http.Url("/a?who=you").c_str());
  c.SetType(HTTP_TYPE_GET);
  ASSERT_EQ(c.Process(nullptr, 0), 1) << c.GetLastError();
  EXPECT_STREQ(c.GetRecv(), "hello you");
  EXPECT_EQ(c.GetStatusCode(), 200);
  EXPECT_STREQ(c.GetLastError(), "");
  // A retry on the same client reuses the kept connection.
  ASSERT_EQ(c.Process(nullptr, 0), 1);
  EXPECT_EQ(http.Connections(), 1);
  // Drops the kept connection but leaves the client usable: the next Process opens a second one.
  c.ResetConnect();
  ASSERT_EQ(c.Process(nullptr, 0), 1);
  EXPECT_EQ(http.Connections(), 2);
}

TEST(HttporaSync, RawPostSendsBodyAndOnlyTheNamedContentType) {
  FakeHttpServer http;
  http.On("POST", "/raw.xml", [](const HttpRequest& rq) { return HttpReply::Text(200, rq.body); });
  CSimpleHttpClient c;
  c.SetURL(http.Url("/raw.xml?sid=1").c_str());
  c.SetType(HTTP_TYPE_POST);
  c.AddHeader("Content-Type", "text/xml");
  // The length is given because the text holds a zero byte: 8 + 4 + 1 + 1 + 9 = 23. Without it the
  // string would end after 12 bytes.
  std::string body("<jabber><a/>\0x</jabber>", 23);
  ASSERT_EQ(c.Process(body.data(), int(body.size())), 1);
  // Compared by length, since a C string comparison would stop at the zero byte.
  EXPECT_EQ(std::string(c.GetRecv(), size_t(c.GetRecvLength())), body);
  // No header is named here, and the client must not add a content type of its own.
  CSimpleHttpClient plain;
  plain.SetURL(http.Url("/raw.xml").c_str());
  plain.SetType(HTTP_TYPE_POST);
  ASSERT_EQ(plain.Process("x", 1), 1);
  auto rqs = http.Requests();
  ASSERT_EQ(rqs.size(), 2u);
  EXPECT_EQ(rqs[0].Header("Content-Type"), "text/xml");
  EXPECT_EQ(rqs[0].Query("sid"), "1");
  EXPECT_FALSE(rqs[1].HasHeader("Content-Type"));
  EXPECT_EQ(rqs[1].body, "x");
}

TEST(HttporaSync, FormPostEncodesEveryField) {
  FakeHttpServer http;
  http.On("POST", "/log", [](const HttpRequest&) { return HttpReply::Text(200, "ok"); });
  CSimpleHttpClient c;
  c.SetURL(http.Url("/log").c_str());
  c.SetType(HTTP_TYPE_FORM);
  // An unencoded & would start a new field, and a bare % or = could be misread. The two bytes
  // beyond ASCII must come back as they were, without a character set conversion.
  c.AddPostArguments("text", "a b&c=d%\xd6\xd0", 0);
  // Larger than 32 bits can hold, so it must not pass through an int on its way into the form.
  c.AddPostArguments("mobileId", 13800138000L);
  ASSERT_EQ(c.Process(nullptr, 0), 1);
  auto rq = http.Requests().at(0);
  // The test sets no header: the form type brings this one itself.
  EXPECT_EQ(rq.Header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(rq.Form("text"), "a b&c=d%\xd6\xd0");
  EXPECT_EQ(rq.Form("mobileId"), "13800138000");
}

TEST(HttporaSync, StatusCodesAndFailures) {
  FakeHttpServer http;
  http.On("GET", "/s", [](const HttpRequest& rq) {
    return HttpReply::Text(atoi(rq.Query("code").c_str()), "body " + rq.Query("code"));
  });
  http.On("GET", "/moved", [&](const HttpRequest&) {
    return HttpReply::Redirect(302, http.Url("/s?code=200"));
  });
  // Only a final 2xx makes Process return 1. A redirect is followed, so /moved shows the 200 of
  // its target. A 404 or 500 returns 0 yet keeps status and body. HTTP allows no body with 204, so
  // recv is empty there. /nothing has no handler, and the fake server answers it.
  struct Case {
    std::string path;
    int process, status;
    std::string error, recv;
  } cases[] = {
      {"/s?code=200", 1, 200, "", "body 200"},
      {"/s?code=204", 1, 204, "", ""},
      {"/moved", 1, 200, "", "body 200"},
      {"/s?code=404", 0, 404, "HTTP 404 Not Found", "body 404"},
      {"/s?code=500", 0, 500, "HTTP 500 Internal Server Error", "body 500"},
      {"/nothing", 0, 404, "HTTP 404 Not Found", "not found"},
  };
  // One client serves all the rows, so each also checks that status, error and body of the row
  // before are gone.
  CSimpleHttpClient c;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.path);
    // SetType is not called: the client sends GET by default, the method these handlers are
    // registered for.
    c.SetURL(http.Url(k.path).c_str());
    EXPECT_EQ(c.Process(nullptr, 0), k.process);
    EXPECT_EQ(c.GetStatusCode(), k.status);
    EXPECT_EQ(std::string(c.GetLastError()), k.error);
    EXPECT_EQ(std::string(c.GetRecv()), k.recv);
  }
  // Nobody listening: no status, a text.
  c.SetURL(("http://127.0.0.1:" + std::to_string(testsupport::FreeLoopbackPort()) + "/").c_str());
  EXPECT_EQ(c.Process(nullptr, 0), 0);
  // The last row left 404 here, so a request that gets no reply has to set it back to 0.
  EXPECT_EQ(c.GetStatusCode(), 0);
  EXPECT_STRNE(c.GetLastError(), "");
}

TEST(HttporaSync, BodiesChunkedCutAndTooLarge) {
  FakeHttpServer http;
  std::string big(20000, 'z');
  http.On("GET", "/chunked", [&](const HttpRequest&) {
    HttpReply r = HttpReply::Text(200, big);
    r.chunked = true;
    r.parts = {1, 100, 5000};
    return r;
  });
  http.On("GET", "/cut", [&](const HttpRequest&) {
    HttpReply r = HttpReply::Text(200, big);
    r.cutBodyAfter = 1000;
    return r;
  });
  // Without a length the closing connection marks the end of the body, so this counts as complete.
  // /cut closes too, but after 1000 of 20000 announced bytes, and must fail.
  http.On("GET", "/eof", [&](const HttpRequest&) {
    HttpReply r = HttpReply::Text(200, big);
    r.noContentLength = true;
    return r;
  });
  http.On("GET", "/drop", [&](const HttpRequest&) {
    HttpReply r;
    r.drop = true;
    return r;
  });
  CSimpleHttpClient c;
  c.SetURL(http.Url("/chunked").c_str());
  ASSERT_EQ(c.Process(nullptr, 0), 1);
  EXPECT_EQ(std::string(c.GetRecv()), big);
  c.SetURL(http.Url("/eof").c_str());
  ASSERT_EQ(c.Process(nullptr, 0), 1);
  EXPECT_EQ(std::string(c.GetRecv()), big);
  for (const char* path : {"/cut", "/drop"}) {
    SCOPED_TRACE(path);
    c.SetURL(http.Url(path).c_str());
    EXPECT_EQ(c.Process(nullptr, 0), 0);
    // /cut did send a 200 status line, but a body that is not complete leaves no status behind.
    EXPECT_EQ(c.GetStatusCode(), 0);
    EXPECT_STRNE(c.GetLastError(), "");
  }
  c.SetURL(http.Url("/chunked").c_str());
  // The same 20000 bytes passed above without this call. Being chunked, the reply announces no
  // length, so the limit is noticed while receiving.
  c.SetMaxReceive(4096);
  EXPECT_EQ(c.Process(nullptr, 0), 0);
  EXPECT_STREQ(c.GetLastError(), "reply too large");
}

TEST(HttporaSync, ProxyGetsAbsoluteTargetAndCredentials) {
  FakeHttpServer proxy;
  // The space, @ and colon have a meaning in a proxy URL, so they show that user and password
  // reach the proxy unchanged.
  proxy.RequireProxyAuth("us er", "p@ss:w");
  proxy.On("GET", "/alloter.xml", [](const HttpRequest& rq) {
    return HttpReply::Text(200, "via " + rq.TargetHostPort());
  });
  CSimpleHttpClient c;
  c.SetURL("http://10.255.0.1:7380/alloter.xml?id=1");
  c.SetProxy("127.0.0.1", proxy.port(), "us er", "p@ss:w");
  ASSERT_EQ(c.Process(nullptr, 0), 1) << c.GetLastError();
  EXPECT_STREQ(c.GetRecv(), "via 10.255.0.1:7380");
  // The last request is taken, which holds even if the client first sends one without credentials
  // and is asked for them.
  auto last = proxy.Requests().back();
  EXPECT_TRUE(last.absoluteTarget);
  EXPECT_EQ(last.target, "http://10.255.0.1:7380/alloter.xml?id=1");

  CSimpleHttpClient wrong;
  wrong.SetURL("http://10.255.0.1:7380/alloter.xml");
  wrong.SetProxy("127.0.0.1", proxy.port(), "us er", "bad");
  EXPECT_EQ(wrong.Process(nullptr, 0), 0);
  // The proxy's refusal comes out like any other HTTP error: Process gives 0 and the status is
  // kept.
  EXPECT_EQ(wrong.GetStatusCode(), 407);
}

TEST(HttporaSync, EnvironmentProxyIsNeverUsed) {
  FakeHttpServer envProxy, target;
  target.On("GET", "/x", [](const HttpRequest&) { return HttpReply::Text(200, "direct"); });
  std::string proxyUrl = envProxy.Url("");
  // Environment names are case-sensitive, so both spellings are set. The variables apply to the
  // whole process and are removed before the results are checked.
  setenv("http_proxy", proxyUrl.c_str(), 1);
  setenv("HTTP_PROXY", proxyUrl.c_str(), 1);
  setenv("ALL_PROXY", proxyUrl.c_str(), 1);
  CSimpleHttpClient c;
  c.SetURL(target.Url("/x").c_str());
  int ok = c.Process(nullptr, 0);
  unsetenv("http_proxy");
  unsetenv("HTTP_PROXY");
  unsetenv("ALL_PROXY");
  EXPECT_EQ(ok, 1);
  EXPECT_STREQ(c.GetRecv(), "direct");
  // The proxy must not even have been contacted.
  EXPECT_EQ(envProxy.RequestCount(), 0u);
}

TEST(HttporaSync, GatewayModeNamesTheRealHost) {
  FakeHttpServer gateway;
  gateway.On("GET", "/alloter.xml", [](const HttpRequest& rq) {
    return HttpReply::Text(200, rq.Header("X-Online-Host"));
  });
  // Applies to the process, not to one client; SetWap makes this client use it.
  HttpSetGateway("127.0.0.1", gateway.port());
  CSimpleHttpClient c;
  c.SetURL("http://alloc.example.invalid:7380/alloter.xml?id=1");
  c.SetWap(2);
  int ok = c.Process(nullptr, 0);
  // Comes before the ASSERT, which would leave the test on failure and skip this call.
  HttpSetGateway("", 0);
  ASSERT_EQ(ok, 1) << c.GetLastError();
  EXPECT_STREQ(c.GetRecv(), "alloc.example.invalid:7380");
  // The gateway gets a plain path, where a proxy gets the whole URL; the real host travels only in
  // the header.
  EXPECT_EQ(gateway.Requests().at(0).target, "/alloter.xml?id=1");
}

TEST(HttporaSync, ResetAndResetConnectFromAnotherThreadEndARequestAtOnce) {
  FakeHttpServer http;
  http.On("GET", "/hang", [](const HttpRequest&) {
    HttpReply r;
    r.hang = true;
    return r;
  });
  for (int which = 0; which < 2; which++) {
    CSimpleHttpClient c;
    c.SetURL(http.Url("/hang").c_str());
    // The server serves both rounds, so its count goes on: the aborter waits for request 1 in the
    // first round and for request 2 in the second.
    size_t before = http.RequestCount();
    // Aborts only once the server has the request, so the call meets a Process that is already
    // waiting for its reply.
    std::thread aborter([&] {
      http.WaitForRequests(before + 1);
      if (which == 0)
        c.Reset();
      else
        c.ResetConnect();
    });
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(c.Process(nullptr, 0), 0);
    EXPECT_LT(ElapsedMs(t0), 3000);
    EXPECT_STREQ(c.GetLastError(), "aborted");
    // The thread uses the client of this round, so it has to end before the client is destroyed.
    aborter.join();
  }
}

TEST(HttporaSync, NoProgressTimeOutReadsTheProgramClock) {
  FakeHttpServer http;
  http.On("GET", "/hang", [](const HttpRequest&) {
    HttpReply r;
    r.hang = true;
    return r;
  });
  testsupport::ScopedWatchedClock clock;
  CSimpleHttpClient c;
  c.SetURL(http.Url("/hang").c_str());
  c.SetTimeout(30000);
  std::atomic<bool> done{false};
  // Starts moving the clock only when the request has arrived, and goes on until done is set. The
  // 30000 ms limit thus runs out in far less real time.
  std::thread mover([&] {
    http.WaitForRequests(1);
    clock.clock().AdvanceWhileWaited([&] { return done.load(); }, 1000, 120000);
  });
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(c.Process(nullptr, 0), 0);
  // Has to be set before the join, because the mover watches it to know when to stop.
  done = true;
  mover.join();
  EXPECT_STREQ(c.GetLastError(), "timed out");
  EXPECT_LT(ElapsedMs(t0), 5000);
}

}  // namespace
