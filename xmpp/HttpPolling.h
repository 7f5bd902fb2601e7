// The HTTP polling transport of the engine (transport models 1 and 2): the
// login GET that gives a sid, the poll loop with its back-off and its
// unattended wait, the upload thread that POSTs the host's stanzas, and the
// logout. Preregistration over HTTP (Preregistration) runs its exchanges on
// this transport's requests.
//
// Threads: the engine thread runs Run (the login, the polls, the waits, the
// logout); the upload thread (CSendRequestThread, owned here) calls
// EnterRealtime and OnUploadLost; the host's thread calls QueueForUpload,
// AwakeSleepMode, Abort, StopUploads and the settings. The engine's stop is
// looked at after every blocking step (XMPPDispatcher::Stopped).
// Locks: m_lock guards the wait stage, its cap and the poll count; m_httpMu
// the request of the engine thread that an abort ends. Never both at once,
// and nothing that waits is called under either.
// Cancellation: Abort ends the request under way and every wait (any
// thread); StopUploads stops the upload thread and joins it. The engine
// thread then logs out (a goodbye bounded by a short time-out) and ends.
#pragma once

#include <iksemel.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "core/Thread.h"
#include "outside/httpora/Httpora.h"
#include "xmpp/HttpTransport.h"
#include "xmpp/SendRequestThread.h"

class XMPPDispatcher;

class HttpPolling {
 public:
  explicit HttpPolling(XMPPDispatcher& engine) : m_engine(engine) {}
  HttpPolling(const HttpPolling&) = delete;
  HttpPolling& operator=(const HttpPolling&) = delete;

  // The HTTP session on the engine thread, against the XMPP server at
  // host:port of the service domain (UTF-8).
  void Run(const std::string& domain, const char* host, int port);
  // The route of this session's requests to the server at host:port.
  HttpRoute MakeRoute(const char* host, int port) const;
  // Runs a request on a client of the engine thread that Abort can end.
  int RunRequest(CSimpleHttpClient& http, const char* body, int length);
  // Waits on ev until deadline (program clock), as a wait tests can see;
  // true when the time passed, false when the event was set.
  bool WaitOn(ClockEvent& ev, uint64_t deadline);

  // Queues a stanza for the upload thread (true when queued).
  bool QueueForUpload(iks* node);
  // Ends the request under way and every wait (any thread).
  void Abort();
  // Stops the upload thread and joins it.
  void StopUploads() { m_sendThread.Stop(); }
  // Ends an unattended wait: the next poll follows at once.
  void AwakeSleepMode() { m_hWapUnattendPollEvent.Set(); }
  // The poll spacing starts again from its first stage.
  void EnterRealtime();
  // The upload thread gave up: the connection is lost (upload thread).
  void OnUploadLost();

  void SetCap(int cap);
  int GetCap();
  int GetWaitStage();
  uint64_t GetWaitDeadline() const { return m_waitDeadline.load(); }
  unsigned GetWaitCount() const { return m_nWaitCount.load(); }
  CSendRequestThread* GetSendThread() { return &m_sendThread; }

 private:
  // The login GET: 1 when a sid came (the upload thread then runs).
  int Login(const std::string& domain, const HttpRoute& route);
  void PollLoop(const HttpRoute& route);
  void Logout(const HttpRoute& route);
  // The wait between two polls.
  void WaitForInquire();
  void BackoffWait();
  void UnattendedWait();
  bool Ending() const;

  XMPPDispatcher& m_engine;

  CriticalSection m_lock;  // guards the three wait fields below
  int m_nWaitStage = 0;
  int m_nWaitStageCap = 0;
  int m_nPollCount = 0;
  // The poll wait's stages: their length in seconds and their number of
  // waits.
  const int m_nStageSeconds[5] = {7, 14, 28, 63, 91};
  const int m_nStageRounds[5] = {3, 12, 21, 30, 4095};

  // Program-clock time of the first failed poll of a run of failures
  // (engine thread only).
  uint64_t m_tFirstPollFailure = 0;
  bool m_bPollFailing = false;
  const int m_nPollFailureLimit = 60;  // seconds

  CSendRequestThread m_sendThread;
  CSimpleHttpClient m_http;  // the poll client (engine thread)
  // The other request of the engine thread under way (login, logout,
  // registration), for an abort to end.
  std::mutex m_httpMu;
  CSimpleHttpClient* m_pRequestHttp = nullptr;
  std::atomic<bool> m_bUploadLost{false};

  ClockEvent m_hWaitEvent;
  ClockEvent m_hWapUnattendPollEvent;
  std::atomic<uint64_t> m_waitDeadline{0};
  std::atomic<unsigned> m_nWaitCount{0};
};
