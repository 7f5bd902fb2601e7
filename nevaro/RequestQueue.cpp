/*
 * Keeps each query as a list node with its own address and body, so that a retry is a fresh post
 * of the same data. Ended and Check take a finished node out and return what the owner must do
 * next; a waiting node does not start until the owner calls StartNext. The public calls hold m_mu
 * throughout and the private helpers count on that, so a helper must not call a public method: the
 * mutex is not recursive.
 */
#include "nevaro/RequestQueue.h"

#include <algorithm>

#include "platform/Clock.h"

namespace nevaro {

namespace {

uint64_t Now() { return ProgramClock().NowMs(); }

}  // namespace

void RequestQueue::Add(const std::string& url, const std::string& body, bool dropWhenBusy) {
  std::lock_guard<std::mutex> lock(m_mu);
  Node node;
  node.url = url;
  node.body = body;
  // An empty queue takes the query even with dropWhenBusy set.
  if (m_nodes.empty()) {
    m_nodes.push_back(std::move(node));
    StartNode(m_nodes.front());
    m_start = Now();
    m_timeout = kTimeoutMs;
  } else if (!dropWhenBusy) {
    m_nodes.push_back(std::move(node));
  }
}

void RequestQueue::StartNode(Node& node) {
  // A run that ends without a recorded status keeps this value and so counts as unanswered.
  node.status = kNoAnswer;
  // Null when it could not start: the node stays first without a run and
  // the check retries it.
  node.request = m_runner.Post(node.url, node.body);
}

bool RequestQueue::Record(CWininetAsynHttpClient* request, int status, bool clearStartWhenFound) {
  std::lock_guard<std::mutex> lock(m_mu);
  for (Node& node : m_nodes) {
    if (node.request && node.request == request) {
      node.status = status;
      if (clearStartWhenFound) m_start = 0;
      return true;
    }
  }
  return false;
}

void RequestQueue::ClearStart() {
  std::lock_guard<std::mutex> lock(m_mu);
  m_start = 0;
}

RequestQueue::Next RequestQueue::Ended(CWininetAsynHttpClient* request) {
  std::lock_guard<std::mutex> lock(m_mu);
  auto it = std::find_if(m_nodes.begin(), m_nodes.end(),
                         [&](const Node& n) { return n.request && n.request == request; });
  // For a request that is no longer queued this answer does no harm, as StartNext leaves a running
  // first node alone.
  if (it == m_nodes.end()) return Next::kStartNext;
  it->request = nullptr;  // ended; its owner deletes it
  return Done(it);
}

RequestQueue::Next RequestQueue::Check() {
  std::lock_guard<std::mutex> lock(m_mu);
  // A run started at 1000 ms with the long time-out is overdue from 181000 ms on.
  if (m_start != 0 && Now() - m_start < m_timeout) return Next::kWait;
  if (m_nodes.empty()) return Next::kStartNext;
  auto it = m_nodes.begin();
  if (it->request) {
    // Overdue and still running: abort it; its own end does the bookkeeping
    // and starts the next run.
    m_runner.Abort(it->request);
    return Next::kWait;
  }
  return Done(it);
}

RequestQueue::Next RequestQueue::Done(std::list<Node>::iterator it) {
  Node node = std::move(*it);
  m_nodes.erase(it);
  ++node.tries;
  if (node.status == kNoAnswer) {
    // No answer (or the gateway's time-out): sent again later.
    if (node.tries <= kRetries) m_nodes.push_back(std::move(node));
    return Next::kStartNext;
  }
  // The node is already erased, so this query is not sent again after the renewal.
  if (node.status == kNevaroSessionExpired) return Next::kSessionExpired;
  return Next::kStartNext;
}

void RequestQueue::StartNext(bool online) {
  std::lock_guard<std::mutex> lock(m_mu);
  if (!online) {
    ReleaseLocked();
    return;
  }
  if (m_nodes.empty() || m_nodes.front().request) return;  // a run is under way
  StartNode(m_nodes.front());
  m_start = Now();
  m_timeout = kTimeoutMs;
}

void RequestQueue::Renewed() {
  std::lock_guard<std::mutex> lock(m_mu);
  m_start = Now();
  // The shorter time-out lasts until the next node is started or the queue is released; both set
  // the long one again.
  m_timeout = kTimeoutAfterRenewMs;
}

void RequestQueue::Release() {
  std::lock_guard<std::mutex> lock(m_mu);
  ReleaseLocked();
}

void RequestQueue::ReleaseLocked() {
  for (Node& node : m_nodes) m_runner.Release(node.request);
  m_nodes.clear();
  m_start = 0;
  m_timeout = kTimeoutMs;
}

int RequestQueue::Length() const {
  std::lock_guard<std::mutex> lock(m_mu);
  return int(m_nodes.size());
}

uint32_t RequestQueue::Timeout() const {
  std::lock_guard<std::mutex> lock(m_mu);
  return m_timeout;
}

}  // namespace nevaro
