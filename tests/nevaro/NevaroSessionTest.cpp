// The whole session against the fake location service: allocation, login
// with the seed puzzle, keep-alive, the request queue with its retries and
// watchdog, expiry and re-login, give-up, and Disconnect in every phase.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "core/Text.h"
#include "nevaro/NevaroClient.h"
#include "platform/Clock.h"
#include "tests/fakes/nevaro/FakeNevaroService.h"
#include "tests/nevaro/NevaroTestSupport.h"
#include "tests/support/TestSupport.h"

using fakes::NevaroStep;
using fakes::U8;
using nevarotest::Ansi;
using testsupport::WaitFor;

namespace {

const std::string kDecl = "<?xml version='1.0' encoding='utf-8'?>";

class NevaroSession : public ::testing::Test {
 protected:
  void SetUp() override { NewClient(); }

  void NewClient() {
    client.reset();
    client = std::make_unique<CNevaroClient>();
    client->SetNevaroServer("127.0.0.1", nv.port());
    client->SetListener(&listener);
  }

  void LogIn() {
    ASSERT_EQ(client->Connect("10001", "secret"), 1) << client->GetLastError();
    ASSERT_TRUE(listener.WaitFor("OnLogin")) << client->GetLastError();
    ASSERT_EQ(client->GetNevaroState(), NEVARO_ONLINE);
  }

  // One timer expiry, handled before this returns.
  bool Tick() {
    const uint64_t before = client->TimerTicks();
    clock.Advance(10000);
    return WaitFor([&] { return client->TimerTicks() > before; });
  }
  // The expiries after which the watchdog gives up an allocation or login
  // request that started before them.
  void WatchdogTicks() {
    for (uint64_t ms = 0; ms < nevaro::Session::kRequestWatchdogMs; ms += 10000)
      ASSERT_TRUE(Tick());
  }
  // The client waits for the clock alone: offline, or one request running
  // that only a watchdog or the queue's check can end, or online and idle.
  bool WaitingOnTheClock() const {
    switch (client->GetNevaroState()) {
      case NEVARO_CONNECTING: return client->GetRunningRequests() == 1;
      case NEVARO_ONLINE:
        return client->GetRunningRequests() == 1 || client->GetQueueLength() == 0;
      default: return true;
    }
  }
  // Expiries until pred holds (at most maxTicks). Before each, the requests
  // the last one started or aborted are given the time to get going, so
  // that no expiry goes by while a new request is still on its way to the
  // running state.
  bool TickUntil(const std::function<bool()>& pred, int maxTicks) {
    for (int i = 0; i < maxTicks; ++i) {
      if (WaitFor([&] { return pred() || WaitingOnTheClock(); }) && pred()) return true;
      if (!Tick()) return false;
      // An aborted request still counts as running until its end has come
      // on its own thread: give that end a moment before the next expiry.
      WaitFor(pred, 5);
    }
    return WaitFor(pred);
  }

  ScopedTestClock clock;
  fakes::FakeNevaroService nv;
  nevarotest::RecordingListener listener;
  std::unique_ptr<CNevaroClient> client;  // last: goes first
};

}  // namespace

TEST_F(NevaroSession, AllocationLoginAndState) {
  client->SetClientVersion("3.10");
  client->SetPlatForm(4);
  client->SetInvisibleState(1);
  EXPECT_EQ(client->GetNevaroState(), NEVARO_OFFLINE);
  LogIn();
  EXPECT_EQ(client->GetPhase(), 4);
  EXPECT_EQ(client->SessionID(), "S1");
  EXPECT_EQ(client->User(), "10001");
  EXPECT_EQ(client->GetKeepAliveInterval(), 240);
  EXPECT_EQ(listener.Calls(), std::vector<std::string>{"OnLogin"});

  auto allot = nv.Records("allot");
  ASSERT_EQ(allot.size(), 1u);
  EXPECT_EQ(allot[0].body,
            kDecl + "<allot jid='10001' pass='secret' platform='4' ver='3.10' net='net'/>");
  auto login = nv.Records("login");
  ASSERT_EQ(login.size(), 1u);
  EXPECT_EQ(login[0].sessionId, "S1");
  // The seed of the puzzle (333) in lower-case hex.
  EXPECT_EQ(login[0].body,
            kDecl + "<login jid='10001' pass='secret' hash='14d' invisible='1'/>");

  EXPECT_EQ(client->Connect("10001", "secret"), 0);
  EXPECT_EQ(client->GetLastError(), "连接已经建立");
  EXPECT_EQ(client->GetNevaroState(), NEVARO_ONLINE);
  EXPECT_EQ(nv.Count("allot"), 1u);

  client->Disconnect();
  EXPECT_EQ(client->GetNevaroState(), NEVARO_OFFLINE);
  listener.Clear();
  LogIn();  // a new session after Disconnect
  EXPECT_EQ(client->SessionID(), "S2");
}

TEST_F(NevaroSession, ConnectRefusesEmptyUserOrPassword) {
  EXPECT_EQ(client->Connect("", "secret"), 0);
  EXPECT_EQ(client->GetLastError(), "用户名为空");
  EXPECT_EQ(client->GetNevaroState(), NEVARO_CONNECTING);  // until Disconnect
  EXPECT_EQ(client->Connect("10001", "secret"), 0);
  EXPECT_EQ(client->GetLastError(), "连接已经建立");
  client->Disconnect();
  EXPECT_EQ(client->Connect("10001", nullptr), 0);
  EXPECT_EQ(client->GetLastError(), "密码为空");
  client->Disconnect();
  EXPECT_EQ(nv.Count("allot"), 0u);
  LogIn();
}

TEST_F(NevaroSession, EachQueryAndItsAnswer) {
  EXPECT_EQ(client->QueryInitLocation(), 0);  // not online: nothing sent
  EXPECT_EQ(client->QueryTagList(), 0);
  LogIn();

  ASSERT_EQ(client->QueryInitLocation(), 1);
  ASSERT_TRUE(listener.WaitFor("OnLocationCell(116.39,39.91,460,00,4301,12345)"));
  EXPECT_TRUE(listener.Has("OnLocation(116.39,39.91)"));

  const std::string cell = "<location><cell id='7'/></location>";
  nv.Push("location", NevaroStep::Xml(kDecl + "<location/>"));
  ASSERT_EQ(client->PostCellTowerInfo(cell.c_str()), 1);
  ASSERT_TRUE(listener.WaitFor("OnLocationNoCell"));

  ASSERT_EQ(client->CityLocation(Ansi(u8"北京").c_str()), 1);
  ASSERT_TRUE(listener.WaitFor(Ansi(u8"OnCityLocation(北京,11639,3991,10)")));
  nv.Push("findcity", NevaroStep::Xml(kDecl + "<findcity/>"));
  ASSERT_EQ(client->CityLocation("Atlantis"), 1);
  ASSERT_TRUE(listener.WaitFor(Ansi(u8"OnNevaroError(城市位置未知！)")));

  ASSERT_EQ(client->QueryTagList(), 1);
  ASSERT_TRUE(listener.WaitFor("OnTagList"));
  EXPECT_EQ(client->GetTaglistSize(), 2);
  EXPECT_EQ(client->GetTaglistMember(0), Ansi(u8"音乐"));
  EXPECT_EQ(client->GetTaglistMember(1), Ansi(u8"旅行"));
  EXPECT_EQ(client->GetTaglistMember(2), "");

  ASSERT_EQ(client->QueryNewBlog("10002"), 1);
  ASSERT_TRUE(listener.WaitFor("OnNewBlogEnd"));
  EXPECT_TRUE(listener.Has("OnNewBlog(10002,3)"));
  EXPECT_TRUE(listener.Has("OnNewBlog(10003,1)"));
  // The marks are known: no query without a jid until the flag is reset.
  EXPECT_EQ(client->QueryNewBlog(), 1);
  ASSERT_TRUE(nv.WaitForCount("unreadflag", 1));
  client->ResetBlogFlag();
  ASSERT_EQ(client->QueryNewBlog(), 1);
  ASSERT_TRUE(listener.WaitFor("OnNewBlogEnd", 2));

  auto rec = nv.Records();
  std::vector<std::pair<std::string, std::string>> sent;
  for (const auto& r : rec) {
    if (r.name == "allot" || r.name == "login") continue;
    EXPECT_EQ(r.sessionId, "S1") << r.name;
    sent.emplace_back(r.name, r.body);
  }
  std::vector<std::pair<std::string, std::string>> want = {
      {"location", kDecl + "<location init='1'/>"},
      {"location", cell},
      {"findcity", kDecl + U8(u8"<findcity name='") + Ansi(u8"北京") + "'/>"},
      {"findcity", kDecl + "<findcity name='Atlantis'/>"},
      {"taglist", ""},
      {"unreadflag", kDecl + "<unreadflag><buddy jid='10002'/></unreadflag>"},
      {"unreadflag", kDecl + "<unreadflag/>"},
  };
  EXPECT_EQ(sent, want);
}

TEST_F(NevaroSession, QueriesGoOneAtATime) {
  LogIn();
  nv.Push("location", NevaroStep::Silence());
  EXPECT_EQ(client->QueryInitLocation(), 1);
  ASSERT_TRUE(nv.WaitForCount("location", 1));
  EXPECT_EQ(client->CityLocation("x"), 1);
  EXPECT_EQ(client->QueryTagList(), 1);
  EXPECT_EQ(client->GetQueueLength(), 3);
  EXPECT_EQ(nv.Count("findcity"), 0u);
  // The queue's check (every 12 ticks; 180 s without an answer) aborts the
  // silent run; it is retried at the end, after the others. The clock
  // moves only until the next query has started: the rest are answered at
  // once, so no further check may abort them however slowly they run.
  ASSERT_TRUE(TickUntil([&] { return nv.Count("findcity") == 1; }, 40));
  ASSERT_TRUE(listener.WaitFor("OnTagList"));
  ASSERT_TRUE(listener.WaitFor(Ansi(u8"OnLocationCell(116.39,39.91,460,00,4301,12345)")));
  std::vector<std::string> order;
  for (const auto& r : nv.Records())
    if (r.name != "allot" && r.name != "login") order.push_back(r.name);
  EXPECT_EQ(order, (std::vector<std::string>{"location", "findcity", "taglist", "location"}));
}

TEST_F(NevaroSession, QueuedRetriesAndGiveUp) {
  LogIn();
  // 504 every time: four runs, then dropped.
  nv.SetAnswer("unreadflag", NevaroStep::Status(504));
  ASSERT_EQ(client->QueryNewBlog(), 1);
  ASSERT_TRUE(WaitFor([&] { return client->GetQueueLength() == 0; }));
  EXPECT_EQ(nv.Count("unreadflag"), 4u);

  // Any other failure status: one run only.
  nv.Push("findcity", NevaroStep::Status(500));
  ASSERT_EQ(client->CityLocation("x"), 1);
  ASSERT_TRUE(WaitFor([&] { return client->GetQueueLength() == 0; }));
  EXPECT_EQ(nv.Count("findcity"), 1u);

  // No answer at all (a dropped connection) counts like 504.
  for (int i = 0; i < 4; ++i) {
    NevaroStep drop;
    drop.drop = true;
    nv.Push("taglist", drop);
  }
  ASSERT_EQ(client->QueryTagList(), 1);
  ASSERT_TRUE(WaitFor([&] { return client->GetQueueLength() == 0; }));
  EXPECT_EQ(nv.Count("taglist"), 4u);

  // Silence: the check aborts each run after 180 s; four runs, then dropped.
  nv.SetAnswer("location", NevaroStep::Silence());
  ASSERT_EQ(client->QueryInitLocation(), 1);
  ASSERT_TRUE(TickUntil([&] { return client->GetQueueLength() == 0; }, 150));
  EXPECT_EQ(nv.Count("location"), 4u);
  auto runs = nv.Records("location");
  for (size_t i = 1; i < runs.size(); ++i)
    EXPECT_GE(runs[i].clockMs - runs[i - 1].clockMs, 170000u) << i;

  // The queue goes on afterwards, and nothing reached the listener.
  nv.SetAnswer("location", NevaroStep::Xml(fakes::FakeNevaroService::DefaultAnswer("location")));
  ASSERT_EQ(client->QueryInitLocation(), 1);
  ASSERT_TRUE(listener.WaitFor("OnLocationCell(116.39,39.91,460,00,4301,12345)"));
  EXPECT_FALSE(listener.Has("OnNewBlogEnd"));
  EXPECT_EQ(client->GetNevaroState(), NEVARO_ONLINE);
}

TEST_F(NevaroSession, KeepAliveEvery24TicksUnlessBusy) {
  LogIn();
  // A keep-alive is queued by the tick itself: after each handled tick the
  // queue shows whether one went out.
  for (int i = 0; i < 23; ++i) {
    ASSERT_TRUE(Tick());
    ASSERT_EQ(client->GetQueueLength(), 0) << i;
  }
  EXPECT_EQ(nv.Count("keepalive"), 0u);
  ASSERT_TRUE(Tick());
  ASSERT_TRUE(nv.WaitForCount("keepalive", 1));
  auto ka = nv.Records("keepalive");
  EXPECT_EQ(ka[0].sessionId, "S1");
  EXPECT_EQ(ka[0].body, "");
  // Its answer ends it: the queue is empty again (the answer is read on the
  // library's own thread, which a busy machine may run late).
  ASSERT_TRUE(WaitFor([&] { return client->GetQueueLength() == 0; }));

  // A queued request still running: the next keep-alive is not sent.
  nv.Push("location", NevaroStep::Silence());
  ASSERT_EQ(client->QueryInitLocation(), 1);
  ASSERT_TRUE(nv.WaitForCount("location", 1));
  for (int i = 0; i < 23; ++i) {
    ASSERT_TRUE(Tick());
    ASSERT_EQ(client->GetQueueLength(), 1) << i;  // the silent query alone
  }
  // The 24th: the keep-alive falls due while the query still runs and is not
  // sent. The same tick finds the query overdue and sends it again, and its
  // answer may already be in, so the queue is not counted here.
  ASSERT_TRUE(Tick());
  EXPECT_EQ(nv.Count("keepalive"), 1u);
  // Idle again: the one after goes out.
  ASSERT_TRUE(TickUntil([&] { return nv.Count("keepalive") == 2; }, 30));
}

TEST_F(NevaroSession, ExpiredSessionLogsInAgain) {
  LogIn();
  nv.ExpireSessions();
  ASSERT_EQ(client->QueryInitLocation(), 1);
  ASSERT_TRUE(listener.WaitFor("OnLogin", 2));
  EXPECT_EQ(client->SessionID(), "S2");
  auto allot = nv.Records("allot");
  ASSERT_EQ(allot.size(), 2u);
  EXPECT_EQ(allot[1].body, allot[0].body);  // the same user and password
  EXPECT_EQ(nv.Records("login").back().sessionId, "S2");
  EXPECT_EQ(client->GetNevaroState(), NEVARO_ONLINE);
  // The query that met the expired session is not sent again.
  EXPECT_EQ(nv.Count("location"), 1u);
  ASSERT_EQ(client->QueryInitLocation(), 1);
  ASSERT_TRUE(nv.WaitForCount("location", 2));
  EXPECT_EQ(nv.Records("location").back().sessionId, "S2");
}

TEST_F(NevaroSession, AnAddressWhereNothingListensSpendsTheAttemptsWithoutARequest) {
  // Whether the HTTP library is in the process before (other cases of this
  // run may have brought it).
  void* curl = dlopen("libcurl.so.4", RTLD_NOW | RTLD_NOLOAD);
  const bool curlBefore = curl != nullptr;
  if (curl) dlclose(curl);
  client->SetNevaroServer("127.0.0.1", testsupport::FreeLoopbackPort());
  ASSERT_EQ(client->Connect("10001", "secret"), 1);
  ASSERT_TRUE(listener.WaitFor("OnLoginError(-1)"));
  EXPECT_EQ(listener.Calls(), std::vector<std::string>{"OnLoginError(-1)"});
  EXPECT_EQ(client->GetNevaroState(), NEVARO_OFFLINE);
  EXPECT_EQ(client->GetRunningRequests(), 0);
  if (!curlBefore) {
    curl = dlopen("libcurl.so.4", RTLD_NOW | RTLD_NOLOAD);
    EXPECT_EQ(curl, nullptr) << "a refused connection loaded the HTTP library";
    if (curl) dlclose(curl);
  }
  // The service comes: the next connect logs in, with its requests.
  client->Disconnect();
  client->SetNevaroServer("127.0.0.1", nv.port());
  listener.Clear();
  LogIn();
  EXPECT_EQ(nv.Count("allot"), 1u);
}

TEST_F(NevaroSession, RefusedLoginReportsFromTheFifthAttemptThenGivesUp) {
  nv.SetLogin({"Error", "1", U8(u8"密码错误")});
  ASSERT_EQ(client->Connect("10001", "wrong"), 1);
  ASSERT_TRUE(listener.WaitFor("OnLoginError(-1)"));
  std::vector<std::string> want(8, "OnLoginError(1)");
  want.push_back("OnLoginError(-1)");
  EXPECT_EQ(listener.Calls(), want);
  EXPECT_EQ(nv.Count("allot"), 1u);
  EXPECT_EQ(nv.Count("login"), 12u);
  EXPECT_EQ(client->GetNevaroState(), NEVARO_OFFLINE);
  EXPECT_EQ(client->GetLastError(), Ansi(u8"密码错误"));
  // A new Connect works once the service accepts again.
  nv.SetLogin({});
  listener.Clear();
  LogIn();
}

TEST_F(NevaroSession, LoginRefusedWithoutCodeCountsTowardTheLimit) {
  nv.SetLogin({"Error", "", ""});
  ASSERT_EQ(client->Connect("10001", "secret"), 1);
  // 200 ms between attempts, on the program clock.
  ASSERT_TRUE(testsupport::AdvanceUntil(
      clock.clock(), [&] { return listener.Has("OnLoginError(-1)"); }, 50, 60000));
  EXPECT_EQ(nv.Count("login"), 12u);
  EXPECT_EQ(listener.Calls(), std::vector<std::string>{"OnLoginError(-1)"});
  auto logins = nv.Records("login");
  for (size_t i = 1; i < logins.size(); ++i)
    EXPECT_GE(logins[i].clockMs - logins[i - 1].clockMs, 200u);
}

TEST_F(NevaroSession, LoginWithExpiredSessionGetsANewSession) {
  nv.SetLogin({"Error", "412", ""});
  ASSERT_EQ(client->Connect("10001", "secret"), 1);
  ASSERT_TRUE(testsupport::AdvanceUntil(
      clock.clock(), [&] { return listener.Has("OnLoginError(-1)"); }, 50, 60000));
  std::set<std::string> sessions;
  for (const auto& r : nv.Records("login")) sessions.insert(r.sessionId);
  EXPECT_EQ(sessions.size(), nv.Count("login"));  // never the same session twice
  EXPECT_GE(nv.Count("allot"), 2u);
  EXPECT_LE(nv.Count("allot") + nv.Count("login"), 13u);
  EXPECT_EQ(client->GetNevaroState(), NEVARO_OFFLINE);
}

TEST_F(NevaroSession, SilentAllocationIsAbortedEvery120Seconds) {
  nv.SetAnswer("allot", NevaroStep::Silence());
  ASSERT_EQ(client->Connect("10001", "secret"), 1);
  // Each attempt reaches the service before the clock moves on; 120 s
  // later the watchdog gives it up and the next one goes out.
  for (size_t attempt = 1; attempt <= 12; ++attempt) {
    ASSERT_TRUE(nv.WaitForCount("allot", attempt)) << attempt;
    WatchdogTicks();
  }
  ASSERT_TRUE(listener.WaitFor("OnLoginError(-1)"));
  EXPECT_EQ(nv.Count("allot"), 12u);
  // The fake stamps a request when it gets to it, which on a busy machine
  // can be a tick or more after the client sent it; over the eleven waits
  // that lateness cannot hide a missing 120-second wait.
  auto runs = nv.Records("allot");
  ASSERT_EQ(runs.size(), 12u);
  EXPECT_GE(runs.back().clockMs - runs.front().clockMs, 11 * 110000u);
  EXPECT_EQ(listener.Calls(), std::vector<std::string>{"OnLoginError(-1)"});
  EXPECT_EQ(client->GetNevaroState(), NEVARO_OFFLINE);
}

TEST_F(NevaroSession, SilentLoginIsAbortedToo) {
  nv.SetAnswer("login", NevaroStep::Silence());
  ASSERT_EQ(client->Connect("10001", "secret"), 1);
  for (size_t attempt = 1; attempt <= 2; ++attempt) {
    ASSERT_TRUE(nv.WaitForCount("login", attempt)) << attempt;
    WatchdogTicks();
  }
  ASSERT_TRUE(nv.WaitForCount("login", 3));
  nv.SetAnswer("login", NevaroStep::Xml(kDecl + "<login result='Ok'/>"));
  // The service answers again (its answer is written by hand here, so the
  // hash is not checked).
  WatchdogTicks();
  ASSERT_TRUE(listener.WaitFor("OnLogin"));
}

TEST_F(NevaroSession, MalformedAllocationAnswersAreRetriedThenGivenUp) {
  struct Case {
    const char* name;
    NevaroStep step;
    std::string error;
  };
  NevaroStep cut = NevaroStep::Xml(nv.AllotXml(nv.Allot(), "S9"));
  cut.cutBodyAfter = 40;
  NevaroStep drop;
  drop.drop = true;
  fakes::NevaroAllotSettings noDict;
  noDict.omit = "dict";
  fakes::NevaroAllotSettings refused;
  refused.result = "Error";
  refused.message = U8(u8"服务暂停");
  std::vector<Case> cases = {
      {"status 500", NevaroStep::Status(500), ""},
      {"not XML", NevaroStep::Raw("\x7f\x01 no xml"), ""},
      {"truncated", cut, ""},
      {"connection dropped", drop, ""},
      {"missing table entry", NevaroStep::Xml(nv.AllotXml(noDict, "S9")), kNevaroFormatError},
      {"refused", NevaroStep::Xml(nv.AllotXml(refused, "S9")), Ansi(u8"服务暂停")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewClient();
    listener.Clear();
    const size_t before = nv.Count("allot");
    nv.SetAnswer("allot", c.step);
    ASSERT_EQ(client->Connect("10001", "secret"), 1);
    ASSERT_TRUE(listener.WaitFor("OnLoginError(-1)"));
    EXPECT_EQ(nv.Count("allot") - before, 12u);
    EXPECT_EQ(client->GetLastError(), c.error);
    EXPECT_EQ(client->GetNevaroState(), NEVARO_OFFLINE);
    EXPECT_EQ(nv.Count("login"), 0u);
  }
}

TEST_F(NevaroSession, MalformedQueuedAnswersGiveNoCall) {
  LogIn();
  NevaroStep cut = NevaroStep::Xml(fakes::FakeNevaroService::DefaultAnswer("location"));
  cut.cutBodyAfter = 30;
  const NevaroStep steps[] = {
      NevaroStep::Xml(kDecl + "<location x='1' y='2'><newcell"),  // truncated XML
      NevaroStep::Raw("plain text, not enciphered"),
      NevaroStep::Xml(kDecl + "<findcity><city name='x'/></findcity>"),  // another root
      NevaroStep::Xml(""),
      cut,  // the connection ends inside the body
  };
  for (const NevaroStep& s : steps) nv.Push("location", s);
  for (size_t i = 0; i < std::size(steps); ++i) ASSERT_EQ(client->QueryInitLocation(), 1);
  // A truncated transfer gets no answer: it runs again and gets the default.
  ASSERT_TRUE(WaitFor([&] { return client->GetQueueLength() == 0; }));
  std::vector<std::string> calls = listener.Calls();
  calls.erase(calls.begin());  // OnLogin
  EXPECT_EQ(calls, (std::vector<std::string>{"OnCityLocation(x,0,0,0)",
                                             "OnLocation(116.39,39.91)",
                                             "OnLocationCell(116.39,39.91,460,00,4301,12345)"}));
  EXPECT_EQ(nv.Count("location"), 6u);
  EXPECT_EQ(client->GetNevaroState(), NEVARO_ONLINE);
}

TEST_F(NevaroSession, PortraitUpload) {
  LogIn();
  const std::string image("\x89PNG\r\n\x1a\n\0\x01\x02", 11);
  ASSERT_EQ(client->PostPortrait(image.data(), int(image.size()), "png"), 1);
  ASSERT_TRUE(listener.WaitFor("OnPortrait(ok)"));
  auto rec = nv.Records("portrait");
  ASSERT_EQ(rec.size(), 1u);
  EXPECT_EQ(rec[0].body, image);  // not enciphered
  EXPECT_EQ(rec[0].contentType, "octet-stream;filename=1.png");
  EXPECT_EQ(rec[0].sessionId, "S1");

  // A failed upload is reported as a failure.
  nv.Push("portrait", NevaroStep::Status(500));
  ASSERT_EQ(client->PostPortrait(image.data(), int(image.size()), "jpg"), 1);
  ASSERT_TRUE(listener.WaitFor(std::string("OnPortrait(") + NEVARO_PORTRAIT_FAILED + ")"));
  NevaroStep drop;
  drop.drop = true;
  nv.Push("portrait", drop);
  ASSERT_EQ(client->PostPortrait(image.data(), int(image.size()), "jpg"), 1);
  ASSERT_TRUE(listener.WaitFor(std::string("OnPortrait(") + NEVARO_PORTRAIT_FAILED + ")", 2));
  EXPECT_EQ(listener.Count("OnPortrait(ok)"), 1u);
}

TEST_F(NevaroSession, DisconnectInEveryPhaseEndsAllCalls) {
  struct Phase {
    const char* name;
    std::function<void()> reach;
    // The road of a request that may have gone out just before Disconnect:
    // the fake may take it in a moment after Disconnect returned.
    const char* mayArriveLate = nullptr;
  };
  std::vector<Phase> phases = {
      {"allocation", [&] {
         nv.Push("allot", NevaroStep::Silence());
         const size_t before = nv.Count("allot");
         ASSERT_EQ(client->Connect("10001", "secret"), 1);
         ASSERT_TRUE(nv.WaitForCount("allot", before + 1));
       }},
      {"allocation answered, login about to start", [&] {
         // The end of the allocation request starts the login on another
         // thread: Disconnect meets it before, during or just after its start.
         ASSERT_EQ(client->Connect("10001", "secret"), 1);
         ASSERT_TRUE(WaitFor([&] { return client->GetPhase() >= 3; }));
       },
       "login"},
      {"login", [&] {
         nv.Push("login", NevaroStep::Silence());
         const size_t before = nv.Count("login");
         ASSERT_EQ(client->Connect("10001", "secret"), 1);
         ASSERT_TRUE(nv.WaitForCount("login", before + 1));
       }},
      {"pause between logins", [&] {
         // The refusal's text is the client's error text once its answer is
         // read; the pause then waits for the clock, which stands still.
         nv.SetLogin({"Error", "", U8(u8"稍后再试")});
         const size_t before = nv.Count("login");
         ASSERT_EQ(client->Connect("10001", "secret"), 1);
         ASSERT_TRUE(nv.WaitForCount("login", before + 1));
         ASSERT_TRUE(WaitFor([&] { return client->GetLastError() == Ansi(u8"稍后再试"); }));
         nv.SetLogin({});
       }},
      {"queued request", [&] {
         LogIn();
         nv.Push("location", NevaroStep::Silence());
         ASSERT_EQ(client->QueryInitLocation(), 1);
         ASSERT_EQ(client->QueryTagList(), 1);
         ASSERT_TRUE(nv.WaitForCount("location", 1));
       }},
      {"answer on its way", [&] {
         LogIn();
         NevaroStep slow = NevaroStep::Xml(fakes::FakeNevaroService::DefaultAnswer("unreadflag"));
         slow.delayMs = 30;
         nv.Push("unreadflag", slow);
         ASSERT_EQ(client->QueryNewBlog(), 1);
         NevaroStep slowPortrait =
             NevaroStep::Xml(fakes::FakeNevaroService::DefaultAnswer("portrait"));
         slowPortrait.delayMs = 30;
         nv.Push("portrait", slowPortrait);
         ASSERT_EQ(client->PostPortrait("x", 1, "png"), 1);
         ASSERT_TRUE(nv.WaitForCount("unreadflag", 1));
         // The fake holds both answers back a while after it took the
         // requests: Disconnect comes while they are on their way.
         ASSERT_TRUE(nv.WaitForCount("portrait", 1));
       }},
  };
  for (const Phase& p : phases) {
    SCOPED_TRACE(p.name);
    NewClient();
    listener.Clear();
    const size_t start = nv.Records().size();
    p.reach();
    client->Disconnect();
    listener.Seal();
    EXPECT_EQ(client->GetNevaroState(), NEVARO_OFFLINE);
    // Every request of the session has ended: nothing of it can go out later.
    EXPECT_EQ(client->GetRunningRequests(), 0);
    EXPECT_FALSE(client->IsStarted());  // the timer is stopped
    const size_t requests = nv.Records().size();
    // Time goes on; nothing of the old session moves. Once the worker has
    // ended, no thread of the client is left to move it.
    for (int i = 0; i < 30; ++i) clock.Advance(10000);
    EXPECT_TRUE(WaitFor([&] { return !client->IsRunning(); }));  // the worker ended
    EXPECT_EQ(client->GetRunningRequests(), 0);
    EXPECT_TRUE(listener.AfterSeal().empty()) << listener.AfterSeal()[0];
    const std::vector<fakes::NevaroRecord> records = nv.Records();
    if (!p.mayArriveLate) {
      EXPECT_EQ(records.size(), requests);
    } else {
      // At most the one request sent before Disconnect returned, and no
      // other after it.
      size_t sent = 0;
      for (size_t i = start; i < records.size(); ++i) sent += records[i].name == p.mayArriveLate;
      EXPECT_LE(sent, 1u);
      for (size_t i = requests; i < records.size(); ++i)
        EXPECT_EQ(records[i].name, p.mayArriveLate);
    }
  }
}

TEST_F(NevaroSession, DisconnectWaitsForACallUnderWay) {
  // A listener that stays inside its call until the session has ended:
  // Disconnect has begun by then and must wait for the call's end.
  struct Slow : nevarotest::RecordingListener {
    CNevaroClient* client = nullptr;
    std::atomic<bool> inside{false};
    std::atomic<bool> done{false};
    void OnNewBlog(const char* jid, const char* unread) override {
      inside = true;
      testsupport::WaitFor([&] { return client->GetNevaroState() == NEVARO_OFFLINE; });
      done = true;
      RecordingListener::OnNewBlog(jid, unread);
    }
  } slow;
  struct Gone {
    std::unique_ptr<CNevaroClient>& c;
    ~Gone() { c.reset(); }  // before the listener goes
  } gone{client};
  slow.client = client.get();
  client->SetListener(&slow);
  ASSERT_EQ(client->Connect("10001", "secret"), 1);
  ASSERT_TRUE(slow.WaitFor("OnLogin"));
  ASSERT_EQ(client->QueryNewBlog(), 1);
  ASSERT_TRUE(WaitFor([&] { return slow.inside.load(); }));
  client->Disconnect();
  EXPECT_TRUE(slow.done.load());
  slow.Seal();
  // The rest of the answer belongs to the ended session: once the request
  // whose answer it was has ended, none of it can come.
  EXPECT_TRUE(WaitFor([&] { return client->GetRunningRequests() == 0; }));
  EXPECT_TRUE(slow.AfterSeal().empty());  // neither the second buddy nor the end
  client.reset();
}

TEST_F(NevaroSession, DisconnectFromInsideAListenerCall) {
  // A listener that ends the session from inside a call, on the thread of
  // the request whose answer it is.
  struct Ending : nevarotest::RecordingListener {
    CNevaroClient* client = nullptr;
    std::atomic<int> runningAfter{-1};
    void OnNewBlog(const char* jid, const char* unread) override {
      RecordingListener::OnNewBlog(jid, unread);
      client->Disconnect();
      runningAfter = client->GetRunningRequests();
    }
  } ending;
  struct Gone {
    std::unique_ptr<CNevaroClient>& c;
    ~Gone() { c.reset(); }  // before the listener goes
  } gone{client};
  LogIn();
  ending.client = client.get();
  client->SetListener(&ending);
  nv.Push("portrait", NevaroStep::Silence());
  ASSERT_EQ(client->PostPortrait("x", 1, "png"), 1);
  ASSERT_TRUE(nv.WaitForCount("portrait", 1));
  ASSERT_EQ(client->QueryNewBlog(), 1);
  ASSERT_TRUE(WaitFor([&] { return ending.runningAfter.load() >= 0; }));
  // The silent upload had ended when Disconnect returned; only the request
  // whose answer was being handed out was still on its way.
  EXPECT_EQ(ending.runningAfter.load(), 1);
  EXPECT_EQ(client->GetNevaroState(), NEVARO_OFFLINE);
  EXPECT_TRUE(WaitFor([&] { return client->GetRunningRequests() == 0; }));
  EXPECT_TRUE(WaitFor([&] { return !client->IsRunning(); }));  // the worker ended
  EXPECT_EQ(ending.Calls(), std::vector<std::string>{"OnNewBlog(10002,3)"});
  // A new session afterwards.
  client->SetListener(&listener);
  listener.Clear();
  LogIn();
}

TEST_F(NevaroSession, DestroyingWhileRequestsRun) {
  nv.SetAnswer("location", NevaroStep::Silence());
  LogIn();
  ASSERT_EQ(client->QueryInitLocation(), 1);
  nv.Push("portrait", NevaroStep::Silence());
  ASSERT_EQ(client->PostPortrait("x", 1, "png"), 1);
  ASSERT_TRUE(nv.WaitForCount("location", 1));
  ASSERT_TRUE(nv.WaitForCount("portrait", 1));
  listener.Seal();
  client.reset();  // aborts both and waits for their threads
  EXPECT_TRUE(listener.AfterSeal().empty());
}

// A GPS device that would not open is the caller's own report: the listener
// hears it at once, on the caller's thread, offline and online alike;
// nothing goes to the service and the session stays as it was. Only the
// listener set now hears it.
TEST_F(NevaroSession, AGpsFailureIsToldToTheListenerAlone) {
  const std::string gps = Ansi(u8"OnNevaroError(GPS设备打开失败！)");
  for (const bool online : {false, true}) {
    SCOPED_TRACE(online ? "online" : "offline");
    if (online) LogIn();
    listener.Clear();
    const size_t requests = nv.Records().size();
    const int state = client->GetNevaroState();
    client->OpenGpsError();
    EXPECT_EQ(listener.Calls(), std::vector<std::string>{gps});
    EXPECT_EQ(nv.Records().size(), requests);
    EXPECT_EQ(client->GetNevaroState(), state);
  }
  nevarotest::RecordingListener other;
  client->SetListener(&other);
  listener.Clear();
  client->OpenGpsError();
  EXPECT_EQ(other.Calls(), std::vector<std::string>{gps});
  EXPECT_TRUE(listener.Calls().empty());
  client->SetListener(nullptr);
  client->OpenGpsError();  // nobody to tell
  EXPECT_EQ(other.Count(gps), 1u);
  EXPECT_EQ(client->GetNevaroState(), NEVARO_ONLINE);
}
