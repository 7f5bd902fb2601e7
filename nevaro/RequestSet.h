// The HTTP requests of the location client: how they are started, given up
// and waited for.
//
// Every request the client starts (allocation, login, queued queries,
// portrait uploads) is started here and stays counted until its last
// callback (OnInternetStop) has come. A request given up while its thread
// runs (Release) is aborted and left to end on its own thread; it is
// deleted when it ends. The client's destructor waits until every request
// has ended and no call of the client's threads is under way.
//
// Threads: the client's lock holders start and give up requests (any
// thread); the request threads report their ends (Ended) and count their
// calls (Activity); Disconnect waits for the requests given up, the
// destructor for everything.
// Lock: m_mu guards the running and given-up sets and the counts of calls
// under way and requests alive. It is taken under the client's lock, never
// the other way round, and it is never held while a request starts or while
// the caller waits for anything but this set.
// Cancellation: Release aborts a running request (HttpGet::Reset); its end
// comes on its own thread and deletes it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>

#include "outside/httpora/Httpora.h"

namespace nevaro {

// What the session and the queue need to run their requests; tests give
// their own.
class RequestRunner {
 public:
  // Starts a POST whose end the client watches itself (its own watchdogs
  // give it up): the running request, or null when it could not be started.
  virtual HttpGet* Post(const std::string& url, const std::string& body) = 0;
  // Starts an upload with its content type under the HTTP layer's own
  // time-out: the running request, or null.
  virtual HttpGet* Upload(const std::string& url, const char* data, int length,
                          const std::string& contentType) = 0;
  // Gives a request up and clears the pointer: a running one is aborted
  // and deleted when it ends, an ended one deleted now. Null: nothing.
  virtual void Release(HttpGet*& request) = 0;
  // Aborts a running request without giving it up: its end still comes,
  // to whoever owns it.
  virtual void Abort(HttpGet* request) = 0;

 protected:
  ~RequestRunner() = default;
};

class RequestSet : public RequestRunner {
 public:
  explicit RequestSet(CHttpResponse* response) : m_response(response) {}
  RequestSet(const RequestSet&) = delete;
  RequestSet& operator=(const RequestSet&) = delete;

  // Transmit mode handed to every request from now on.
  void SetWap(int wap) { m_wap = wap; }

  // Whether a direct connection to address ("host:port") is refused
  // outright (nothing listens there, or there is no route), tried with a
  // plain socket so that a connection that fails needs nothing of the HTTP
  // library. False when it connects, when no refusal comes within
  // kProbeMs, when the host is a name rather than a numeric address (its
  // look-up could not be given up), when the requests go through
  // the operator's gateway, or once stop answers true (asked every 100 ms):
  // the request itself then tries and tells. Blocks the caller: never under
  // the client's lock.
  static constexpr int kProbeMs = 3000;
  bool ConnectRefused(const std::string& address, const std::function<bool()>& stop) const;

  HttpGet* Post(const std::string& url, const std::string& body) override;
  HttpGet* Upload(const std::string& url, const char* data, int length,
                  const std::string& contentType) override;
  void Release(HttpGet*& request) override;
  void Abort(HttpGet* request) override;

  // A request whose answers still count: started, not ended, not given up.
  bool IsLive(CWininetAsynHttpClient* request) const;
  // A request given up while it ran (its answers no longer count).
  bool IsReleased(CWininetAsynHttpClient* request) const;

  // The end of a request (its OnInternetStop).
  enum class End {
    kUnknown,   // not one of ours (or reported twice): nothing to do
    kReleased,  // given up earlier: it has been deleted here
    kOwned,     // ours: its owner handles the end and deletes it
  };
  End Ended(CWininetAsynHttpClient* request);

  // Waits until every request given up has ended, except those whose own
  // thread is the caller (their answer is in already).
  void WaitForReleased();
  // Waits until no call of the client's threads is under way and every
  // request has ended (the destructor).
  void WaitIdle();
  // Requests started and not yet ended.
  int Running() const;

  // Counts a call of one of the client's threads (request, timer, worker)
  // for WaitIdle; a request's last call also counts the request out.
  class Activity {
   public:
    explicit Activity(RequestSet& set);
    ~Activity();
    Activity(const Activity&) = delete;
    Activity& operator=(const Activity&) = delete;
    void RequestEnded() { m_requestEnded = true; }

   private:
    RequestSet& m_set;
    bool m_requestEnded = false;
  };

 private:
  bool Start(HttpGet* request);

  CHttpResponse* const m_response;
  std::atomic<int> m_wap{0};

  mutable std::mutex m_mu;
  std::condition_variable m_cv;  // a given-up request ended, or a call did
  std::set<CWininetAsynHttpClient*> m_running;
  std::set<CWininetAsynHttpClient*> m_released;
  int m_active = 0;         // calls under way
  int m_liveRequests = 0;   // started, last callback not yet returned
};

}  // namespace nevaro
