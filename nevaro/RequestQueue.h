// The location client's request queue: queries go to the service one at a
// time, in the order they were queued, and a query that gets no answer is
// sent again later.
//
// Only the first node runs. A run that ends without an answer, or with 504
// (the gateway's time-out), puts its node back at the end of the queue, so
// that the others go first; a node runs at most 1 + kRetries times. Any
// other status ends the node; 412 (the session expired) is handed back to
// the owner, which renews the session. The owner's timer check (every 120 s)
// aborts a run that got no answer within the queue time-out (180 s; 90 s
// after a renewal) and treats it as a run without an answer.
//
// Threads: the owner calls it from the caller's thread (Add), the request
// threads (Record, Ended, StartNext) and the timer thread (Check); the
// owner holds its own lock around the calls that must agree with the
// session's state. Requests are started and given up through a
// RequestRunner, under m_mu.
// Lock: m_mu guards the nodes, the queue start and the queue time-out.
// Cancellation: Release gives every node's request up (a running one is
// aborted and ends on its own thread) and empties the queue.
#pragma once

#include <cstdint>
#include <list>
#include <mutex>
#include <string>

#include "nevaro/NevaroProtocol.h"
#include "nevaro/RequestSet.h"

namespace nevaro {

class RequestQueue {
 public:
  static constexpr uint32_t kTimeoutMs = 180000;
  static constexpr uint32_t kTimeoutAfterRenewMs = 90000;
  static constexpr int kRetries = 3;  // a node runs at most 4 times
  static constexpr int kNoAnswer = 504;

  explicit RequestQueue(RequestRunner& runner) : m_runner(runner) {}
  RequestQueue(const RequestQueue&) = delete;
  RequestQueue& operator=(const RequestQueue&) = delete;

  // Queues a request (body as it goes out). An empty queue starts it at
  // once; a busy one keeps it waiting, or drops it when dropWhenBusy.
  void Add(const std::string& url, const std::string& body, bool dropWhenBusy);

  // An answer came for request: its status is recorded. False when the
  // request is not one of the queue's. With clearStartWhenFound the queue
  // start is cleared when it is (an answer to read); a run without a body
  // clears it in any case (ClearStart).
  bool Record(CWininetAsynHttpClient* request, int status, bool clearStartWhenFound);
  void ClearStart();

  // What the owner does after an end or a check.
  enum class Next {
    kWait,        // nothing: a run is under way or not yet overdue
    kStartNext,   // start the first node (StartNext)
    kSessionExpired,  // the node met an expired session: renew it
  };
  // The end of request (deleted by the owner afterwards).
  Next Ended(CWininetAsynHttpClient* request);
  // The timer's check: an overdue run is aborted (its end does the rest); an
  // overdue node without a run counts as a run without an answer.
  Next Check();
  // Starts the first node when none runs; with online false the whole queue
  // is released instead.
  void StartNext(bool online);
  // After a renewal: the queue start is now and the time-out the shorter one.
  void Renewed();
  void Release();

  int Length() const;
  uint32_t Timeout() const;

 private:
  // A queued query. Each run is a fresh request made from the node's
  // address and body; request is the running one, or null.
  struct Node {
    int tries = 0;
    int status = kNoAnswer;  // HTTP status of the last run; 504 until an answer
    std::string url;
    std::string body;
    HttpGet* request = nullptr;
  };
  void StartNode(Node& node);           // under m_mu
  Next Done(std::list<Node>::iterator it);  // under m_mu
  void ReleaseLocked();                  // under m_mu

  RequestRunner& m_runner;
  mutable std::mutex m_mu;
  std::list<Node> m_nodes;
  uint64_t m_start = 0;  // program-clock time the first node started (0: none)
  uint32_t m_timeout = kTimeoutMs;
};

}  // namespace nevaro
