#include "nevaro/RequestSet.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>

namespace nevaro {

namespace {

// The HTTP layer's own no-progress limit for requests the client watches
// itself (allocation and login: 120 s; the queue: 180 s), so that the
// client's watchdogs decide when such a request is given up.
constexpr uint32_t kWatchedRequestTimeoutMs = 600000;

}  // namespace

bool RequestSet::ConnectRefused(const std::string& address, const std::function<bool()>& stop) const {
  // The operator's gateway carries the requests: the service's address is
  // not connected to directly.
  if (m_wap.load() == 2) return false;
  const size_t colon = address.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == address.size()) return false;
  const std::string host = address.substr(0, colon), port = address.substr(colon + 1);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // A name is left to the request: its look-up could hold this thread (and
  // whoever joins it) for as long as the resolver takes.
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
  addrinfo* list = nullptr;
  if (getaddrinfo(host.c_str(), port.c_str(), &hints, &list) != 0 || !list) return false;
  // Refused only when every address of the name refuses.
  bool refused = true;
  for (addrinfo* ai = list; ai && refused; ai = ai->ai_next) {
    const int fd = socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
    if (fd < 0) {
      refused = false;
      break;
    }
    int error = connect(fd, ai->ai_addr, ai->ai_addrlen) == 0 ? 0 : errno;
    for (int waited = 0; error == EINPROGRESS && waited < kProbeMs && !(stop && stop()); waited += 100) {
      pollfd p{fd, POLLOUT, 0};
      if (poll(&p, 1, 100) > 0) {
        socklen_t length = sizeof error;
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
      }
    }
    close(fd);
    refused = error == ECONNREFUSED || error == ENETUNREACH || error == EHOSTUNREACH;
  }
  freeaddrinfo(list);
  return refused;
}

HttpGet* RequestSet::Post(const std::string& url, const std::string& body) {
  auto* request = new HttpGet;
  request->PostData(url.c_str(), body.data(), int(body.size()), nullptr);
  request->SetTimeout(kWatchedRequestTimeoutMs);
  if (Start(request)) return request;
  delete request;
  return nullptr;
}

HttpGet* RequestSet::Upload(const std::string& url, const char* data, int length,
                            const std::string& contentType) {
  auto* request = new HttpGet;
  request->PostData(url.c_str(), data, data ? std::max(length, 0) : 0, contentType.c_str());
  if (Start(request)) return request;
  delete request;
  return nullptr;
}

bool RequestSet::Start(HttpGet* request) {
  request->SetResponse(m_response);
  request->SetWap(m_wap.load());
  {
    std::lock_guard<std::mutex> lock(m_mu);
    ++m_liveRequests;
    m_running.insert(request);
  }
  if (request->Start()) return true;
  std::lock_guard<std::mutex> lock(m_mu);
  m_running.erase(request);
  --m_liveRequests;
  return false;
}

void RequestSet::Release(HttpGet*& request) {
  if (!request) return;
  {
    std::lock_guard<std::mutex> lock(m_mu);
    if (m_running.count(request)) {
      // Its thread still runs: abort it; it is deleted when it ends.
      m_released.insert(request);
      request->Reset();
      request = nullptr;
      return;
    }
  }
  delete request;
  request = nullptr;
}

void RequestSet::Abort(HttpGet* request) {
  if (request) request->Reset();
}

bool RequestSet::IsLive(CWininetAsynHttpClient* request) const {
  std::lock_guard<std::mutex> lock(m_mu);
  return request && m_running.count(request) && !m_released.count(request);
}

bool RequestSet::IsReleased(CWininetAsynHttpClient* request) const {
  std::lock_guard<std::mutex> lock(m_mu);
  return m_released.count(request) > 0;
}

RequestSet::End RequestSet::Ended(CWininetAsynHttpClient* request) {
  std::lock_guard<std::mutex> lock(m_mu);
  const bool known = m_running.erase(request) > 0;
  if (m_released.erase(request)) {
    delete request;
    m_cv.notify_all();
    return End::kReleased;
  }
  return known ? End::kOwned : End::kUnknown;
}

void RequestSet::WaitForReleased() {
  // A request given up may still be connecting or sending on its own thread
  // (one started just before, by the end of the previous request or by the
  // timer): nothing of the session may go out once Disconnect has returned,
  // so wait for the end of each. A request whose own thread is the caller (a
  // listener call from its answer) cannot be waited for; its answer is in
  // already.
  const DWORD self = DWORD(::gettid());
  std::unique_lock<std::mutex> lock(m_mu);
  m_cv.wait(lock, [&] {
    return std::all_of(m_released.begin(), m_released.end(),
                       [&](CWininetAsynHttpClient* r) { return r->ThreadId() == self; });
  });
}

void RequestSet::WaitIdle() {
  std::unique_lock<std::mutex> lock(m_mu);
  m_cv.wait(lock, [this] { return m_active == 0 && m_liveRequests == 0; });
}

int RequestSet::Running() const {
  std::lock_guard<std::mutex> lock(m_mu);
  return int(m_running.size());
}

RequestSet::Activity::Activity(RequestSet& set) : m_set(set) {
  std::lock_guard<std::mutex> lock(m_set.m_mu);
  ++m_set.m_active;
}

RequestSet::Activity::~Activity() {
  std::lock_guard<std::mutex> lock(m_set.m_mu);
  --m_set.m_active;
  if (m_requestEnded) --m_set.m_liveRequests;
  m_set.m_cv.notify_all();
}

}  // namespace nevaro
