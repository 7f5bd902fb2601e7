// The upload thread of the HTTP transport: envelopes queued by
// XMPPDispatcher::Send on the host's thread are POSTed to "/raw.xml" one by
// one, oldest first.
//
// An envelope stays at the front of the queue until the server took it. A
// failed post is tried again after 200 ms; when three posts in a row failed,
// the thread gives up and tells the transport that the connection is lost (the
// envelope is not dropped behind the back of a Send that said yes), and new
// envelopes are refused from then on. Stop ends the thread and joins it;
// envelopes not posted by then are discarded.
//
// Threads: the host's thread queues (AddRequest); the upload thread posts
// and tells the transport (HttpPolling::EnterRealtime, OnUploadLost); Start
// and Stop come from the engine thread or the host's thread.
// Locks: m_lock guards the queue; m_stopMu lets one Start or Stop run at a
// time. m_lock is never held while posting or waiting.
// Cancellation: Stop sets the stop flag, wakes a pause and aborts the post
// under way until the thread has ended, then joins it.
#pragma once

#include <atomic>
#include <deque>
#include <mutex>
#include <string>

#include "core/Thread.h"
#include "xmpp/HttpTransport.h"

class HttpPolling;

class CSendRequestThread : public Thread {
 public:
  CSendRequestThread() = default;
  ~CSendRequestThread() override;

  void SetModel(TransmitModel model);
  // Null texts are stored as empty texts.
  void SetProxy(ProxyModel kind, const char* host, int port, const char* user, const char* password);
  // Starts posting for one session: the transport to tell, the server as
  // "host:port" and the sid of the login. A running thread is stopped first;
  // the queue starts empty. Non-zero when the thread runs.
  int Start(HttpPolling* poller, const char* host, const char* sid);
  // Queues an envelope; false when no session runs or the thread gave up.
  bool AddRequest(const std::string& envelope);
  // Posts one envelope now: 1 when the server answered.
  int PostRequest(const std::string& envelope);
  // Ends the thread (any thread but its own) and waits for it.
  void Stop();

  size_t QueueLength();

 protected:
  DWORD Run() override;
  void OnStopRequested() override;

 private:
  // Pauses ms of program-clock time; false when a stop ended the pause.
  bool Pause(uint32_t ms);
  void ClearQueue();

  std::atomic<int> m_bStop{0};
  CriticalSection m_lock;  // guards m_queue
  HttpRoute m_route;       // model, proxy and server of the session
  HttpPolling* m_pPoller = nullptr;
  std::deque<std::string> m_queue;
  std::string m_strSid;
  CSimpleHttpClient m_http;

  std::atomic<bool> m_bLost{false};  // gave up after failed posts
  ClockEvent m_wake;                 // ends a pause at a stop
  std::mutex m_stopMu;               // one Start or Stop at a time
};
