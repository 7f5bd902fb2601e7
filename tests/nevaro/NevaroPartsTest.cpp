// The parts of the location client on their own: the request queue's
// order, retries and checks, the session's decisions on login answers,
// attempts and ticks, the portrait slot, and the request set's give-up of
// a running request. Requests are counted by a runner that starts nothing,
// except for the request set, which runs real requests against the fake
// service.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "core/Crypto.h"
#include "core/ServiceConfig.h"
#include "nevaro/NevaroQueries.h"
#include "nevaro/NevaroSession.h"
#include "nevaro/RequestQueue.h"
#include "nevaro/RequestSet.h"
#include "platform/Clock.h"
#include "tests/fakes/nevaro/FakeNevaroService.h"
#include "tests/nevaro/NevaroTestSupport.h"

using nevaro::RequestQueue;
using nevaro::Session;
using Next = nevaro::RequestQueue::Next;

namespace {

// Hands out requests that never run and keeps a log of what was done with
// them ("post <url>", "release <url>", "abort <url>").
class CountingRunner : public nevaro::RequestRunner {
 public:
  ~CountingRunner() {
    for (auto& [request, url] : m_urls) delete request;
  }
  HttpGet* Post(const std::string& url, const std::string& body) override {
    log.push_back("post " + url);
    bodies.push_back(body);
    if (refuse) return nullptr;
    auto* request = new HttpGet;
    m_urls[request] = url;
    return request;
  }
  HttpGet* Upload(const std::string& url, const char*, int, const std::string& type) override {
    log.push_back("upload " + url + " " + type);
    auto* request = new HttpGet;
    m_urls[request] = url;
    return request;
  }
  void Release(HttpGet*& request) override {
    if (!request) return;
    log.push_back("release " + m_urls[request]);
    m_urls.erase(request);
    delete request;
    request = nullptr;
  }
  void Abort(HttpGet* request) override {
    if (request) log.push_back("abort " + m_urls[request]);
  }
  // The request last started for url (null when none).
  HttpGet* Running(const std::string& url) const {
    for (auto& [request, u] : m_urls)
      if (u == url) return request;
    return nullptr;
  }
  // An ended request is its owner's to delete: forget it here.
  void Forget(HttpGet* request) { m_urls.erase(request); }

  std::vector<std::string> log;
  std::vector<std::string> bodies;
  bool refuse = false;

 private:
  std::map<HttpGet*, std::string> m_urls;
};

// Ends the running request of url with a status (0: no answer at all).
Next EndRun(RequestQueue& queue, CountingRunner& runner, const std::string& url, int status) {
  HttpGet* request = runner.Running(url);
  EXPECT_NE(request, nullptr) << url;
  if (status != 0) queue.Record(request, status, true);
  runner.Forget(request);
  const Next next = queue.Ended(request);
  delete request;
  return next;
}

std::vector<std::string> Posts(const CountingRunner& runner) {
  std::vector<std::string> posts;
  for (const std::string& line : runner.log)
    if (line.rfind("post ", 0) == 0) posts.push_back(line.substr(5));
  return posts;
}

class NevaroQueue : public ::testing::Test {
 protected:
  ScopedTestClock clock;
  CountingRunner runner;
  RequestQueue queue{runner};
};

}  // namespace

TEST_F(NevaroQueue, OneAtATimeInOrderAndBusyDrops) {
  queue.Add("a", "A", false);
  queue.Add("keepalive", "", true);  // busy: dropped, never sent
  queue.Add("b", "B", false);
  queue.Add("c", "C", false);
  EXPECT_EQ(queue.Length(), 3);
  EXPECT_EQ(Posts(runner), std::vector<std::string>{"a"});
  for (const char* url : {"a", "b", "c"}) {
    ASSERT_EQ(EndRun(queue, runner, url, 200), Next::kStartNext) << url;
    queue.StartNext(true);
  }
  EXPECT_EQ(Posts(runner), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(runner.bodies, (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(queue.Length(), 0);
  queue.Add("keepalive", "", true);  // idle: sent
  EXPECT_EQ(Posts(runner).back(), "keepalive");
}

TEST_F(NevaroQueue, RetriesByStatus) {
  struct Case {
    const char* name;
    std::vector<int> statuses;  // one per run; 0: no answer at all
    int runs;                   // runs made before the node left the queue
    Next last;                  // the decision after the last run
  } cases[] = {
      {"answered", {200}, 1, Next::kStartNext},
      {"failed otherwise", {500}, 1, Next::kStartNext},
      {"not found", {404}, 1, Next::kStartNext},
      {"gateway time-out, then answered", {504, 200}, 2, Next::kStartNext},
      {"no answer, then answered", {0, 0, 200}, 3, Next::kStartNext},
      {"never an answer", {504, 0, 504, 0}, 4, Next::kStartNext},
      {"expired session", {412}, 1, Next::kSessionExpired},
      {"expired on the second run", {0, 412}, 2, Next::kSessionExpired},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CountingRunner runner;
    RequestQueue queue(runner);
    queue.Add("q", "", false);
    Next next = Next::kWait;
    for (int status : c.statuses) {
      next = EndRun(queue, runner, "q", status);
      if (next == Next::kStartNext) queue.StartNext(true);
    }
    EXPECT_EQ(next, c.last);
    EXPECT_EQ(int(Posts(runner).size()), c.runs);
    EXPECT_EQ(queue.Length(), 0);  // answered, failed, expired or given up
  }
}

TEST_F(NevaroQueue, ARetryGoesBehindTheWaitingOnes) {
  queue.Add("a", "", false);
  queue.Add("b", "", false);
  ASSERT_EQ(EndRun(queue, runner, "a", 504), Next::kStartNext);
  queue.StartNext(true);
  ASSERT_EQ(EndRun(queue, runner, "b", 200), Next::kStartNext);
  queue.StartNext(true);
  ASSERT_EQ(EndRun(queue, runner, "a", 200), Next::kStartNext);
  EXPECT_EQ(Posts(runner), (std::vector<std::string>{"a", "b", "a"}));
}

TEST_F(NevaroQueue, TheTimersCheck) {
  EXPECT_EQ(queue.Check(), Next::kStartNext);  // empty: nothing overdue

  queue.Add("a", "", false);
  clock.Advance(RequestQueue::kTimeoutMs - 1);
  EXPECT_EQ(queue.Check(), Next::kWait);
  EXPECT_EQ(runner.log, std::vector<std::string>{"post a"});
  clock.Advance(1);
  // Overdue and running: aborted; its end counts as a run without answer.
  EXPECT_EQ(queue.Check(), Next::kWait);
  EXPECT_EQ(runner.log.back(), "abort a");
  ASSERT_EQ(EndRun(queue, runner, "a", 0), Next::kStartNext);
  EXPECT_EQ(queue.Length(), 1);

  // A run that could not start stays first; the check counts it as a run.
  runner.refuse = true;
  queue.StartNext(true);
  clock.Advance(RequestQueue::kTimeoutMs);
  EXPECT_EQ(queue.Check(), Next::kStartNext);
  EXPECT_EQ(queue.Length(), 1);  // two runs of four
  for (int run = 3; run <= 4; ++run) {
    queue.StartNext(true);
    clock.Advance(RequestQueue::kTimeoutMs);
    EXPECT_EQ(queue.Check(), Next::kStartNext) << run;
  }
  EXPECT_EQ(queue.Length(), 0);

  // After a renewal the check waits the shorter time.
  runner.refuse = false;
  queue.Renewed();
  EXPECT_EQ(queue.Timeout(), RequestQueue::kTimeoutAfterRenewMs);
  clock.Advance(RequestQueue::kTimeoutAfterRenewMs - 1);
  EXPECT_EQ(queue.Check(), Next::kWait);
  clock.Advance(1);
  EXPECT_EQ(queue.Check(), Next::kStartNext);
}

TEST_F(NevaroQueue, ReleaseGivesEveryRequestUp) {
  queue.Add("a", "", false);
  queue.Add("b", "", false);
  queue.Renewed();
  queue.Release();
  EXPECT_EQ(queue.Length(), 0);
  EXPECT_EQ(queue.Timeout(), RequestQueue::kTimeoutMs);
  EXPECT_EQ(runner.log, (std::vector<std::string>{"post a", "release a"}));
  // Offline, the next start releases the queue instead.
  queue.Add("c", "", false);
  HttpGet* c = runner.Running("c");
  queue.Record(c, 504, true);
  runner.Forget(c);
  ASSERT_EQ(queue.Ended(c), Next::kStartNext);
  delete c;
  queue.StartNext(false);
  EXPECT_EQ(queue.Length(), 0);
  EXPECT_EQ(Posts(runner), (std::vector<std::string>{"a", "c"}));
}

namespace {

// A session driven by hand: requests are counted, listener calls recorded.
struct SessionRig {
  SessionRig() {
    gate.SetListener(&listener);
    session.SetServer("127.0.0.1", 1);
  }
  void Fire() { gate.Fire(calls); }
  // Allocation accepted; the login request is the current one.
  void ToLogin(int keepAliveSeconds = 300) {
    ASSERT_TRUE(session.Begin("10001", "secret"));
    session.StartAllocation(calls);
    NevaroAllotAnswer answer;
    answer.sessionId = "S1";
    answer.keepAliveSeconds = keepAliveSeconds;
    answer.services.login = "http://127.0.0.1:1/login";
    session.ApplyAllot(true, answer, "");
    EndCurrent();
    ASSERT_EQ(session.GetPhase(), Session::kLogin);
  }
  // The current request ends (the next attempt follows).
  void EndCurrent() {
    HttpGet* current = runner.Running(runner.log.empty() ? "" : LastPost());
    runner.Forget(current);
    session.CurrentEnded(calls);
  }
  std::string LastPost() const { return Posts(runner).back(); }

  ScopedTestClock clock;
  nevarotest::RecordingListener listener;
  nevaro::ListenerGate gate;
  CountingRunner runner;
  Session session{runner, gate};
  nevaro::ListenerCalls calls;
  std::atomic<bool> ended{false};  // a pause under test has ended
};

std::string LoginXml(const std::string& attributes) {
  return std::string(kNevaroXmlDeclaration) + "<login " + attributes + "/>";
}

}  // namespace

TEST(NevaroSessionSteps, LoginAnswers) {
  struct Case {
    const char* name;
    std::string body;
    int attempt;  // the login attempt the answer comes to
    Session::Login decision;
    std::vector<std::string> calls;
    int phase;
    int state;
  } cases[] = {
      {"accepted", LoginXml("result='Ok'"), 1, Session::Login::kAccepted, {"OnLogin"},
       Session::kLoggedIn, NEVARO_ONLINE},
      {"accepted with a warning", LoginXml("result='warn'"), 3, Session::Login::kAccepted,
       {"OnLogin"}, Session::kLoggedIn, NEVARO_ONLINE},
      {"refused, fourth attempt", LoginXml("result='Error' code='1'"), 4,
       Session::Login::kRefused, {}, Session::kLogin, NEVARO_CONNECTING},
      {"refused, fifth attempt", LoginXml("result='Error' code='1'"), 5,
       Session::Login::kRefused, {"OnLoginError(1)"}, Session::kLogin, NEVARO_CONNECTING},
      {"refused without a code", LoginXml("result='Error'"), 6, Session::Login::kPause, {},
       Session::kLogin, NEVARO_CONNECTING},
      {"an unknown result", LoginXml("result='Maybe'"), 6, Session::Login::kPause, {},
       Session::kLogin, NEVARO_CONNECTING},
      {"expired session", LoginXml("result='Error' code='412'"), 2, Session::Login::kPause, {},
       Session::kAllocation, NEVARO_CONNECTING},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SessionRig rig;
    rig.ToLogin();
    for (int attempt = 1; attempt < c.attempt; ++attempt) rig.EndCurrent();
    ASSERT_EQ(Posts(rig.runner).size(), size_t(1 + c.attempt));  // the allocation and the logins
    rig.Fire();
    rig.listener.Clear();
    EXPECT_EQ(rig.session.LoginAnswer(c.body, rig.calls), c.decision);
    rig.Fire();
    EXPECT_EQ(rig.listener.Calls(), c.calls);
    EXPECT_EQ(rig.session.GetPhase(), c.phase);
    EXPECT_EQ(rig.session.State(), c.state);
  }
}

TEST(NevaroSessionSteps, AttemptsEndAfterTwelve) {
  struct Case {
    const char* name;
    bool toLogin;       // the attempts are logins (else allocations)
    bool refuseStart;   // no request can be started
    size_t posts;
  } cases[] = {
      {"allocation", false, false, 12},
      {"login", true, false, 13},  // one allocation, twelve logins
      {"no request starts", false, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SessionRig rig;
    rig.runner.refuse = c.refuseStart;
    if (c.toLogin) {
      rig.ToLogin();
    } else {
      ASSERT_TRUE(rig.session.Begin("10001", "secret"));
      rig.session.StartAllocation(rig.calls);
    }
    for (int i = 0; i < 20 && rig.session.State() == NEVARO_CONNECTING; ++i) rig.EndCurrent();
    rig.Fire();
    EXPECT_EQ(rig.listener.Calls(), std::vector<std::string>{"OnLoginError(-1)"});
    EXPECT_EQ(rig.session.State(), NEVARO_OFFLINE);
    EXPECT_EQ(rig.session.GetPhase(), Session::kIdle);
    EXPECT_EQ(Posts(rig.runner).size(), c.posts);
  }
}

TEST(NevaroSessionSteps, LoginRequestGoesToTheTablesLoginEnciphered) {
  SessionRig rig;
  rig.session.SetInvisible(1);
  rig.ToLogin();
  EXPECT_EQ(rig.LastPost(), "http://127.0.0.1:1/login?MURSID=S1");
  const std::string plain = Rc4Crypt(rig.runner.bodies.back(), GetServiceConfig().nevaroRc4Key);
  EXPECT_EQ(plain, BuildNevaroLogin("10001", "secret", 0, true));
}

TEST(NevaroSessionSteps, HeartbeatTicks) {
  struct Case {
    int keepAliveSeconds;
    std::vector<int> keepAliveTicks;  // within the first 60 ticks
    std::vector<int> checkTicks;      // within the first 30 ticks
  } cases[] = {
      {240, {24, 48}, {12, 24}},
      {300, {30, 60}, {12, 24, 30}},
      {200, {20, 40, 60}, {12, 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keepAliveSeconds);
    SessionRig rig;
    rig.ToLogin(c.keepAliveSeconds);
    std::vector<int> keepAlive, checks;
    for (int tick = 1; tick <= 60; ++tick) {
      const Session::Tick t = rig.session.Heartbeat();
      if (t.keepAlive) keepAlive.push_back(tick);
      if (t.queueCheck && tick <= 30) checks.push_back(tick);
    }
    EXPECT_EQ(keepAlive, c.keepAliveTicks);
    EXPECT_EQ(checks, c.checkTicks);
  }
}

TEST(NevaroSessionSteps, WatchdogAbortsAfter120Seconds) {
  SessionRig rig;
  ASSERT_TRUE(rig.session.Begin("10001", "secret"));
  rig.session.StartAllocation(rig.calls);
  const std::string allot = rig.LastPost();
  rig.clock.Advance(Session::kRequestWatchdogMs - 1);
  rig.session.Watchdog();
  EXPECT_EQ(rig.runner.log.back(), "post " + allot);
  rig.clock.Advance(1);
  rig.session.Watchdog();
  EXPECT_EQ(rig.runner.log.back(), "abort " + allot);
  rig.clock.Advance(Session::kRequestWatchdogMs);
  rig.session.Watchdog();  // once: the abort's end brings the next attempt
  EXPECT_EQ(std::count(rig.runner.log.begin(), rig.runner.log.end(), "abort " + allot), 1);
}

TEST(NevaroSessionSteps, ThePauseEndsWithTheSession) {
  struct Case {
    const char* name;
    std::function<void(SessionRig&)> end;
  } cases[] = {
      {"the clock", [](SessionRig& r) {
         // The pause reads the clock when it begins: move it until it ends.
         testsupport::AdvanceUntil(r.clock.clock(), [&] { return r.ended.load(); }, 50, 1000);
       }},
      {"closing", [](SessionRig& r) {
         r.session.SetClosing(true);
         r.session.WakePause();
       }},
      {"a new generation", [](SessionRig& r) {
         r.gate.Advance();
         r.session.WakePause();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SessionRig rig;
    const uint64_t generation = rig.gate.Generation();
    std::thread pause([&] {
      rig.session.Pause(generation);
      rig.ended = true;
    });
    c.end(rig);
    EXPECT_TRUE(testsupport::WaitFor([&] { return rig.ended.load(); }));
    // A pause that never ended would hang the test here: the clock ends it.
    while (!rig.ended.load()) rig.clock.Advance(Session::kLoginPauseMs);
    pause.join();
  }
}

TEST(NevaroPortraits, AnUploadIsAnsweredOrReportedFailed) {
  struct Case {
    const char* name;
    const char* answer;  // null: the upload ends without a body
    std::vector<std::string> calls;
  } cases[] = {
      {"answered", "<portrait result='ok'/>", {"OnPortrait(ok)"}},
      {"another answer", "<photo/>", {std::string("OnPortrait(") + NEVARO_PORTRAIT_FAILED + ")"}},
      {"no answer", nullptr, {std::string("OnPortrait(") + NEVARO_PORTRAIT_FAILED + ")"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    nevarotest::RecordingListener listener;
    nevaro::ListenerGate gate;
    gate.SetListener(&listener);
    CountingRunner runner;
    nevaro::Portraits portraits(runner);
    nevaro::ListenerCalls calls;
    ASSERT_EQ(portraits.Post("p", "x", 1, "png"), 1);
    HttpGet* upload = runner.Running("p");
    EXPECT_TRUE(portraits.Owns(upload));
    if (c.answer) portraits.Answer(c.answer, gate.Generation(), calls);
    runner.Forget(upload);
    portraits.Ended(gate.Generation(), calls);
    EXPECT_FALSE(portraits.Owns(upload));
    gate.Fire(calls);
    EXPECT_EQ(listener.Calls(), c.calls);
    EXPECT_EQ(runner.log, std::vector<std::string>{"upload p octet-stream;filename=1.png"});
  }
}

TEST(NevaroPortraits, ANewUploadReplacesTheRunningOne) {
  CountingRunner runner;
  nevaro::Portraits portraits(runner);
  ASSERT_EQ(portraits.Post("p1", "x", 1, "png"), 1);
  ASSERT_EQ(portraits.Post("p2", "y", 1, "jpg"), 1);
  portraits.Release();
  EXPECT_EQ(runner.log, (std::vector<std::string>{"upload p1 octet-stream;filename=1.png",
                                                  "release p1",
                                                  "upload p2 octet-stream;filename=1.jpg",
                                                  "release p2"}));
}

namespace {

// Hands each end of a request to the set, as the client does.
class SetOwner : public CHttpResponse {
 public:
  void OnUrlReturn(int, const char*, int, CWininetAsynHttpClient* request) override {
    nevaro::RequestSet::Activity activity(set);
    answered += set.IsLive(request) ? 1 : 0;
  }
  void OnInternetStop(CWininetAsynHttpClient* request) override {
    nevaro::RequestSet::Activity activity(set);
    activity.RequestEnded();
    if (set.Ended(request) == nevaro::RequestSet::End::kOwned) {
      ++ownedEnds;
      delete request;
    }
  }
  nevaro::RequestSet set{this};
  std::atomic<int> answered{0};
  std::atomic<int> ownedEnds{0};
};

}  // namespace

TEST(NevaroRequestSet, AGivenUpRequestEndsOnItsOwnAndIsNotHandedBack) {
  fakes::FakeNevaroService nv;
  nv.SetAnswer("allot", fakes::NevaroStep::Silence());
  SetOwner owner;
  const std::string url = "http://127.0.0.1:" + std::to_string(nv.port()) + kNevaroAllotPath;
  HttpGet* silent = owner.set.Post(url, "<allot/>");
  ASSERT_NE(silent, nullptr);
  ASSERT_TRUE(nv.WaitForCount("allot", 1));
  EXPECT_TRUE(owner.set.IsLive(silent));
  EXPECT_EQ(owner.set.Running(), 1);
  owner.set.Release(silent);
  EXPECT_EQ(silent, nullptr);
  owner.set.WaitForReleased();  // aborted: its end comes on its own thread
  EXPECT_EQ(owner.set.Running(), 0);

  // An answered one is handed back to its owner at its end.
  nv.SetAnswer("allot", fakes::NevaroStep::Xml(nv.AllotXml(nv.Allot(), "S1")));
  ASSERT_NE(owner.set.Post(url, "<allot/>"), nullptr);
  ASSERT_TRUE(testsupport::WaitFor([&] { return owner.ownedEnds.load() == 1; }));
  owner.set.WaitIdle();
  EXPECT_EQ(owner.answered.load(), 1);
  EXPECT_EQ(owner.ownedEnds.load(), 1);  // the given-up one never came back
  EXPECT_EQ(owner.set.Running(), 0);

  // A request that never started is deleted at once.
  HttpGet* idle = new HttpGet;
  owner.set.Release(idle);
  EXPECT_EQ(idle, nullptr);
}
