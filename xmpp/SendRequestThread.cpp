/*
 * Posts queued envelopes to the server from a thread of its own, one at a time. AddRequest appends
 * to the queue; Run copies the front, posts it and removes it only after an answer. Repeated
 * failure sets the lost flag, tells the poller and ends the thread. Start resets the flags and the
 * queue for a session, and Stop ends it.
 */
#include "xmpp/SendRequestThread.h"

#include <chrono>
#include <thread>

#include "core/Text.h"
#include "platform/Clock.h"
#include "xmpp/HttpPolling.h"

namespace {

constexpr uint32_t kIdlePauseMs = 500;
constexpr uint32_t kRetryPauseMs = 200;
constexpr int kFailuresBeforeLost = 3;

}  // namespace

// Run uses this class's members, so the thread must end before they are destroyed.
CSendRequestThread::~CSendRequestThread() { Stop(); }

void CSendRequestThread::SetModel(TransmitModel model) { m_route.model = model; }

void CSendRequestThread::SetProxy(ProxyModel kind, const char* host, int port, const char* user,
                                  const char* password) {
  m_route.proxyKind = kind;
  m_route.proxyHost = host ? host : "";
  m_route.proxyPort = port;
  m_route.proxyUser = user ? user : "";
  m_route.proxyPassword = password ? password : "";
}

int CSendRequestThread::Start(HttpPolling* poller, const char* host, const char* sid) {
  // Stop takes m_stopMu itself, so it has to run before the lock below; the mutex is not
  // recursive.
  Stop();
  std::lock_guard<std::mutex> stopLock(m_stopMu);
  m_pPoller = poller;
  m_route.server = host ? host : "";
  m_strSid = sid ? sid : "";
  // Flags left from an earlier session would make the new thread quit or AddRequest refuse, so
  // they are reset before the thread starts.
  m_bStop.store(0);
  m_bLost.store(false);
  m_wake.Reset();
  ClearQueue();
  return Thread::Start();
}

bool CSendRequestThread::AddRequest(const std::string& envelope) {
  std::lock_guard<CriticalSection> lock(m_lock);
  if (!IsRunning() || m_bStop.load() || m_bLost.load()) return false;
  m_queue.push_back(envelope);
  return true;
}

size_t CSendRequestThread::QueueLength() {
  std::lock_guard<CriticalSection> lock(m_lock);
  return m_queue.size();
}

void CSendRequestThread::ClearQueue() {
  std::lock_guard<CriticalSection> lock(m_lock);
  m_queue.clear();
}

void CSendRequestThread::Stop() {
  std::lock_guard<std::mutex> stopLock(m_stopMu);
  m_bStop.store(1);
  m_wake.Set();
  // An abort that reaches the client just before its request begins is
  // forgotten by it, so the abort is repeated until the thread has ended.
  while (IsRunning()) {
    m_http.Reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  Terminate();  // joins
  ClearQueue();
}

void CSendRequestThread::OnStopRequested() {
  m_bStop.store(1);
  m_wake.Set();
  m_http.Reset();
}

bool CSendRequestThread::Pause(uint32_t ms) {
  if (m_bStop.load()) return false;
  return !m_wake.WaitUntil(ProgramClock().NowMs() + ms) && !m_bStop.load();
}

int CSendRequestThread::PostRequest(const std::string& envelope) {
  m_route.Prepare(m_http, "/raw.xml?sid=" + UrlEncode(m_strSid), HTTP_TYPE_POST);
  int answered = m_http.Process(envelope.data(), int(envelope.size()));
  m_http.ResetConnect();
  return answered ? 1 : 0;
}

DWORD CSendRequestThread::Run() {
  int failures = 0;
  for (;;) {
    if (m_bStop.load()) {
      ClearQueue();
      return 0;
    }
    size_t count;
    std::string front;
    {
      std::lock_guard<CriticalSection> lock(m_lock);
      count = m_queue.size();
      // A copy lets the post run without the lock, and the original stays queued for a retry.
      if (count) front = m_queue.front();
    }
    if (count == 0) {
      // AddRequest does not set m_wake, so a new envelope can wait up to 500 ms here.
      Pause(kIdlePauseMs);
      continue;
    }
    if (PostRequest(front)) {
      {
        std::lock_guard<CriticalSection> lock(m_lock);
        // New envelopes join at the back, so the front is still the one just posted.
        if (!m_queue.empty()) m_queue.pop_front();
      }
      failures = 0;
      // The only stanza waiting went out: an answer may come soon, so the
      // poll spacing starts again from its first stage.
      if (count == 1 && m_pPoller) m_pPoller->EnterRealtime();
      continue;
    }
    // A pause cut short by a stop is not counted as a failure; the loop's top then clears the
    // queue and returns.
    if (!Pause(kRetryPauseMs)) continue;
    // Failures 1 and 2 lead to another post and the third gives up; any success in between starts
    // the count again.
    if (++failures >= kFailuresBeforeLost) {
      // Set before the poller is told, so AddRequest already refuses by then.
      m_bLost.store(true);
      if (m_pPoller) m_pPoller->OnUploadLost();
      return 0;
    }
  }
}
