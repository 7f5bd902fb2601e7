// The asynchronous request: callback order, aborts and who frees the
// request.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "outside/httpora/Httpora.h"
#include "tests/fakes/FakeHttpServer.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ThreadState.h"

using fakes::FakeHttpServer;
using fakes::HttpReply;
using fakes::HttpRequest;

namespace {

// Records every callback as a short text, in order.
class Recorder : public CHttpResponse {
 public:
  // A null body is recorded as empty text, which fits only a length of 0, because exactly length
  // bytes are read. An empty 200 reply thus becomes "url 200 " with the space kept.
  void OnUrlReturn(int status, const char* body, int length, CWininetAsynHttpClient*) override {
    Add("url " + std::to_string(status) + " " + std::string(body ? body : "", size_t(length)));
  }
  void OnBeginRecvBody(int length, CWininetAsynHttpClient*) override {
    Add("begin " + std::to_string(length));
  }
  // Neighbouring pieces fold into one "data" event, so the expected lists don't depend on how the
  // network splits a body. Parts() still tells the number of calls. It wakes nobody, since
  // WaitStop looks only for "stop".
  void OnRecvData(const char* data, int length, CWininetAsynHttpClient*) override {
    std::lock_guard<std::mutex> lock(mu_);
    parts_++;
    received_.append(data, size_t(length));
    if (events_.empty() || events_.back() != "data") events_.push_back("data");
  }
  void OnEndRecvBody(CWininetAsynHttpClient*) override { Add("end"); }
  // The hook runs first and without mu_, so it may block, restart the request or free it. After it
  // rq may be gone and is not touched. "stop" therefore means that the hook has returned.
  void OnInternetStop(CWininetAsynHttpClient* rq) override {
    if (onStop) onStop(rq);
    Add("stop");
  }

  // Looks at the last event only, and gives false when ms run out. In a test that restarts a
  // request, the stop of an earlier run satisfies it too, so those tests count stops instead.
  bool WaitStop(int ms = 5000) {
    std::unique_lock<std::mutex> lock(mu_);
    return cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] {
      return !events_.empty() && events_.back() == "stop";
    });
  }
  // Compares whole texts, so a url event has to be given with its status and body.
  int Count(const std::string& e) {
    std::lock_guard<std::mutex> lock(mu_);
    return int(std::count(events_.begin(), events_.end(), e));
  }
  std::vector<std::string> Events() {
    std::lock_guard<std::mutex> lock(mu_);
    return events_;
  }
  std::string Received() {
    std::lock_guard<std::mutex> lock(mu_);
    return received_;
  }
  int Parts() {
    std::lock_guard<std::mutex> lock(mu_);
    return parts_;
  }
  // Read without the lock on the callback's thread, so set it before Start.
  std::function<void(CWininetAsynHttpClient*)> onStop;

 private:
  void Add(std::string e) {
    // Notified under the lock: a waiter that sees the event may destroy the
    // recorder as soon as the lock is free.
    std::lock_guard<std::mutex> lock(mu_);
    events_.push_back(std::move(e));
    cv_.notify_all();
  }
  std::mutex mu_;
  std::condition_variable cv_;
  // Guarded by mu_, as are received_ and parts_: callbacks write them while the test reads.
  std::vector<std::string> events_;
  std::string received_;
  int parts_ = 0;
};

// A request that tells when it is destroyed.
class TrackedGet : public HttpGet {
 public:
  // The counter belongs to the test and must outlive the request. It is atomic because the
  // destructor may run on another thread.
  explicit TrackedGet(std::atomic<int>* deleted) : deleted_(deleted) {}
  // Runs before the base class destructor, so a count of 1 seen from another thread means that
  // destruction has begun, not that it is over.
  ~TrackedGet() override { (*deleted_)++; }

 private:
  std::atomic<int>* deleted_;
};

TEST(HttporaAsync, ChunkedReplyArrivesInOrderThenStop) {
  FakeHttpServer http;
  http.On("POST", "/", [](const HttpRequest& rq) {
    HttpReply r = HttpReply::Text(200, "page:" + rq.body);
    r.chunked = true;
    r.parts = {3, 3};
    r.partDelayMs = 20;
    return r;
  });
  Recorder rec;
  auto* rq = new HttpGet;
  rq->SetResponse(&rec);
  // "host:port" alone posts to "/".
  rq->PostData(http.HostPort().c_str(), "abc", 3, "text/xml");
  ASSERT_EQ(rq->Start(), 1);
  ASSERT_TRUE(rec.WaitStop());
  // "begin 0" because a chunked reply announces no length. The url event comes after "end" and
  // carries the whole body again.
  EXPECT_EQ(rec.Events(), (std::vector<std::string>{"begin 0", "data", "end", "url 200 page:abc",
                                                    "stop"}));
  EXPECT_EQ(rec.Received(), "page:abc");
  // The event list shows one "data" however many pieces came, so only this count proves that the
  // body was handed over piece by piece.
  EXPECT_GE(rec.Parts(), 2);
  EXPECT_EQ(http.Requests().at(0).Header("Content-Type"), "text/xml");
  // WaitStop can return while OnInternetStop is still on its way out, so the request has to count
  // as stopped by the time it makes that callback.
  EXPECT_EQ(rq->IsRunning(), 0);
  delete rq;
}

TEST(HttporaAsync, AnnouncedLengthAndEmptyAndErrorBodies) {
  FakeHttpServer http;
  http.On("POST", "/len", [](const HttpRequest&) { return HttpReply::Text(200, "12345"); });
  http.On("POST", "/empty", [](const HttpRequest&) { return HttpReply::Status(200); });
  http.On("POST", "/gone", [](const HttpRequest&) { return HttpReply::Text(404, "no"); });
  // "12345" announces 5 bytes, hence "begin 5". An empty body skips the data event but still has
  // begin and end. A 404 is delivered like any other reply, with its body.
  struct Case {
    const char* path;
    std::vector<std::string> events;
  } cases[] = {
      {"/len", {"begin 5", "data", "end", "url 200 12345", "stop"}},
      {"/empty", {"begin 0", "end", "url 200 ", "stop"}},
      {"/gone", {"begin 2", "data", "end", "url 404 no", "stop"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.path);
    // Declared before the request, so it is destroyed after it and no late callback can meet a
    // dead recorder.
    Recorder rec;
    HttpGet rq;
    rq.SetResponse(&rec);
    rq.PostData(http.Url(k.path).c_str(), "q", 1, nullptr);
    rq.Start();
    ASSERT_TRUE(rec.WaitStop());
    EXPECT_EQ(rec.Events(), k.events);
  }
}

TEST(HttporaAsync, NoReplyGivesOnlyStop) {
  FakeHttpServer http;
  http.On("POST", "/cut", [](const HttpRequest&) {
    HttpReply r = HttpReply::Text(200, std::string(5000, 'c'));
    // 5000 bytes are announced but only 100 come: the receiver sees "begin 5000" and some data,
    // then neither "end" nor a url event.
    r.cutBodyAfter = 100;
    return r;
  });
  Recorder refused, cut;
  HttpGet a, b;
  a.SetResponse(&refused);
  a.PostData(("127.0.0.1:" + std::to_string(testsupport::FreeLoopbackPort())).c_str(), "", 0,
             nullptr);
  b.SetResponse(&cut);
  b.PostData(http.Url("/cut").c_str(), "", 0, nullptr);
  a.Start();
  b.Start();
  // The two requests run at the same time and may finish in either order. Each has its own
  // recorder, so their events can't mix.
  ASSERT_TRUE(refused.WaitStop());
  ASSERT_TRUE(cut.WaitStop());
  EXPECT_EQ(refused.Events(), (std::vector<std::string>{"stop"}));
  EXPECT_EQ(cut.Events(), (std::vector<std::string>{"begin 5000", "data", "stop"}));
  EXPECT_EQ(a.GetStatusCode(), 0);
  EXPECT_NE(a.GetLastErrorText(), "");
}

// A reply past the receive limit ends the request: one that never ends is
// cut once it has grown past the limit, one announced longer is not read.
TEST(HttporaAsync, RepliesPastTheReceiveLimitEndWithStopOnly) {
  FakeHttpServer http;
  http.On("POST", "/endless", [](const HttpRequest&) {
    HttpReply r = HttpReply::Text(200, std::string(1000, 'e'));
    r.chunked = true;
    r.endless = true;
    return r;
  });
  http.On("POST", "/long", [](const HttpRequest&) {
    HttpReply r = HttpReply::Text(200, std::string(300000, 'l'));
    r.stallAfter = 10;  // the rest never comes: only the length can stop it
    return r;
  });
  for (const char* path : {"/endless", "/long"}) {
    SCOPED_TRACE(path);
    Recorder rec;
    HttpGet rq;
    rq.SetResponse(&rec);
    // 65536 bytes: the 300000 that /long announces are over it at once, while /endless is chunked
    // and can be caught only by counting what has arrived.
    rq.SetMaxReceive(64 * 1024);
    rq.PostData(http.Url(path).c_str(), "q", 1, nullptr);
    rq.Start();
    ASSERT_TRUE(rec.WaitStop(10000));
    EXPECT_EQ(rec.Count("url 200 "), 0);
    EXPECT_EQ(rec.Events().back(), "stop");
    // The limit also holds for what the receiver was given: the piece that crosses it must not be
    // passed on whole.
    EXPECT_LE(rec.Received().size(), size_t(64 * 1024));
    // The server did answer 200, but a reply that fails has no status, only an error text.
    EXPECT_EQ(rq.GetStatusCode(), 0);
    EXPECT_EQ(rq.GetLastErrorText(), kHttpReplyTooLarge);
  }
}

TEST(HttporaAsync, ResetInTheMiddleOfABodyEndsWithStopOnly) {
  FakeHttpServer http;
  http.On("POST", "/stall", [](const HttpRequest&) {
    HttpReply r = HttpReply::Text(200, std::string(1000, 's'));
    r.stallAfter = 10;
    return r;
  });
  Recorder rec;
  HttpGet rq;
  rq.SetResponse(&rec);
  rq.PostData(http.Url("/stall").c_str(), "", 0, nullptr);
  rq.Start();
  // Once these 10 bytes have arrived the server sends no more, so Reset meets a request waiting in
  // the middle of the body and the event list below is fixed.
  ASSERT_TRUE(testsupport::WaitFor([&] { return rec.Received().size() == 10; }));
  auto t0 = std::chrono::steady_clock::now();
  rq.Reset();
  ASSERT_TRUE(rec.WaitStop(3000));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
  // The flag outlasts the stop, so a receiver can tell an abort from a failure.
  EXPECT_EQ(rq.IsReset(), 1);
  EXPECT_EQ(rec.Events(), (std::vector<std::string>{"begin 1000", "data", "stop"}));
}

TEST(HttporaAsync, AbandonedRequestIsFreedByTheLibraryWithoutCallbacks) {
  FakeHttpServer http;
  http.On("POST", "/stall", [](const HttpRequest&) {
    HttpReply r = HttpReply::Text(200, std::string(1000, 's'));
    r.stallAfter = 10;
    return r;
  });
  // Order 0 gives the request up in one call, order 1 in two. Both must end the same way.
  for (int order = 0; order < 2; order++) {
    SCOPED_TRACE(order);
    Recorder rec;
    std::atomic<int> deleted{0};
    auto* rq = new TrackedGet(&deleted);
    rq->SetResponse(&rec);
    rq->PostData(http.Url("/stall").c_str(), "", 0, nullptr);
    rq->Start();
    ASSERT_TRUE(testsupport::WaitFor([&] { return rec.Received().size() == 10; }));
    if (order == 0) {
      // From here on the library owns the request and may free it at any moment, so rq is not used
      // again.
      EXPECT_TRUE(rq->Abandon());
    } else {
      // The two-step form: detach, then abort.
      EXPECT_TRUE(rq->SetResponse(nullptr));
      rq->Reset();
    }
    // The request is freed on its own time, so the count is polled. The events must stay at what
    // came before the detach, without even a "stop".
    ASSERT_TRUE(testsupport::WaitFor([&] { return deleted.load() == 1; }));
    EXPECT_EQ(rec.Events(), (std::vector<std::string>{"begin 1000", "data"}));
  }
}

TEST(HttporaAsync, ReceiverMayFreeTheRequestFromAnotherThreadDuringStop) {
  // A window that is sent the request from OnInternetStop and frees it on
  // its own thread while the callback waits for the answer.
  FakeHttpServer http;
  http.On("POST", "/", [](const HttpRequest&) { return HttpReply::Text(200, "p"); });
  std::atomic<int> deleted{0};
  auto* rq = new TrackedGet(&deleted);
  std::mutex mu;
  std::condition_variable cv;
  CWininetAsynHttpClient* handed = nullptr;
  bool answered = false;
  Recorder rec;
  // Holds the callback open until the test answers, for 5 seconds at most. The wait releases mu,
  // which lets the test thread take the pointer and delete the request while OnInternetStop is
  // still running.
  rec.onStop = [&](CWininetAsynHttpClient* r) {
    std::unique_lock<std::mutex> lock(mu);
    handed = r;
    cv.notify_all();
    cv.wait_for(lock, std::chrono::seconds(5), [&] { return answered; });
  };
  rq->SetResponse(&rec);
  rq->PostData(http.Url("/").c_str(), "", 0, nullptr);
  rq->Start();
  {
    std::unique_lock<std::mutex> lock(mu);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(5), [&] { return handed != nullptr; }));
  }
  delete handed;  // must not wait for the callback's thread
  EXPECT_EQ(deleted.load(), 1);
  {
    // Set under the lock, so the callback can't miss the change between testing it and going to
    // sleep.
    std::lock_guard<std::mutex> lock(mu);
    answered = true;
  }
  cv.notify_all();
  // "stop" is recorded after the hook has returned, so this wait also keeps mu, cv and the
  // recorder alive until the callback is done with them.
  EXPECT_TRUE(rec.WaitStop());
}

TEST(HttporaAsync, ReceiverMayFreeOrRestartTheRequestInsideStop) {
  FakeHttpServer http;
  http.On("POST", "/", [](const HttpRequest&) { return HttpReply::Text(200, "p"); });
  std::atomic<int> deleted{0};
  std::atomic<int> runs{0};
  auto* rq = new TrackedGet(&deleted);
  Recorder rec;
  // Runs 1 and 2 start the request again and run 3 deletes it, which makes three stops, three
  // requests at the server and one deletion. After the first Start only the hook uses the pointer.
  rec.onStop = [&](CWininetAsynHttpClient* r) {
    if (++runs < 3)
      r->Start();  // reuse
    else
      delete r;
  };
  rq->SetResponse(&rec);
  rq->PostData(http.Url("/").c_str(), "", 0, nullptr);
  rq->Start();
  // Start is called before the recorder adds "stop", so events of the next run may come ahead of
  // it. Only the number of stops is reliable here.
  ASSERT_TRUE(testsupport::WaitFor([&] { return rec.Count("stop") == 3; }));
  EXPECT_EQ(deleted.load(), 1);
  EXPECT_EQ(runs.load(), 3);
  EXPECT_EQ(http.RequestCount(), 3u);
}

TEST(HttporaAsync, DeletingARunningRequestStopsItWithoutCallbacks) {
  FakeHttpServer http;
  http.On("POST", "/hang", [](const HttpRequest&) {
    HttpReply r;
    r.hang = true;
    return r;
  });
  Recorder rec;
  // Taken with the server already up but before Start, so the request's own thread is not in the
  // number.
  const int threads = testsupport::ThreadCount();
  auto* rq = new HttpGet;
  rq->SetResponse(&rec);
  rq->PostData(http.Url("/hang").c_str(), "", 0, nullptr);
  rq->Start();
  // Without this wait the delete could come before the request was really under way.
  ASSERT_TRUE(http.WaitForRequests(1));
  auto t0 = std::chrono::steady_clock::now();
  delete rq;
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
  // The request's thread has ended, and the server has seen it go.
  ASSERT_TRUE(testsupport::WaitFor([&] { return testsupport::ThreadCount() <= threads; }));
  // Unlike Reset, which still reports a stop, deleting from outside gives the receiver nothing at
  // all.
  EXPECT_TRUE(rec.Events().empty());
}

TEST(HttporaAsync, GatewayModeAndBodyAccess) {
  FakeHttpServer gateway;
  gateway.On("POST", "/nevaro", [](const HttpRequest& rq) {
    return HttpReply::Text(200, rq.Header("X-Online-Host") + "|" + rq.body);
  });
  // The resolver holds the local server by reference, so it must not be called once this test has
  // ended.
  HttpSetGatewayResolver([&] { return HttpGatewayAddress{"127.0.0.1", gateway.port()}; });
  Recorder rec;
  HttpGet rq;
  rq.SetResponse(&rec);
  rq.SetWap(2);
  // Names under .invalid never resolve, so an answer can only have come through the gateway. The
  // URL names no port, and the header shows the default 80.
  rq.PostData("http://loc.example.invalid/nevaro?MURSID=1", "plain", 5, "text/xml");
  int len = 0;
  // The body can be read back after PostData and replaced until Start. The server then sees only
  // the replacement.
  const char* body = rq.GetSendBody(&len);
  EXPECT_EQ(std::string(body, size_t(len)), "plain");
  rq.SetSendBody("CIPHER", 6, 1);
  rq.Start();
  ASSERT_TRUE(rec.WaitStop());
  HttpSetGateway("", 0);
  // Index 3 follows begin, data and end.
  EXPECT_EQ(rec.Events().at(3), "url 200 loc.example.invalid:80|CIPHER");
}

}  // namespace

namespace {

TEST(HttporaAsync, StartingARunningRequestAgainRunsItAnew) {
  FakeHttpServer http;
  std::atomic<int> calls{0};
  // Only the first request hangs; the next gets an answer. The counter is atomic because handlers
  // run outside the test's thread.
  http.On("POST", "/", [&](const HttpRequest&) {
    if (++calls == 1) {
      HttpReply r;
      r.hang = true;
      return r;
    }
    return HttpReply::Text(200, "second");
  });
  Recorder rec;
  HttpGet rq;
  rq.SetResponse(&rec);
  rq.PostData(http.Url("/").c_str(), "", 0, nullptr);
  rq.Start();
  // The first request has to reach the server before the second Start, or the server might not
  // count two.
  ASSERT_TRUE(http.WaitForRequests(1));
  ASSERT_EQ(rq.Start(), 1);  // stops the first run, then starts again
  // The run that was cut short reports its own stop, so two are due. WaitStop could be content
  // with the first.
  ASSERT_TRUE(testsupport::WaitFor([&] { return rec.Count("stop") == 2; }));
  EXPECT_EQ(rec.Count("url 200 second"), 1);
  EXPECT_EQ(http.RequestCount(), 2u);
}

}  // namespace
