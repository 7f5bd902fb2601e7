// The session with the location service: the allocation step, the login
// with the seed puzzle's answer and the keep-alive count, as a state
// machine the client drives.
//
// State / phase: offline / idle until Begin; connecting / allocation while
// the allocation request runs; connecting / login while the login request
// runs; online / logged in. Allocation and login are retried, each try a new
// request, until kMaxAttempts; a refused login reports the service's code
// from the kReportFromAttempt-th attempt on; a login refused without a code
// or with an expired session (412) pauses kLoginPauseMs first, the latter
// after a new allocation. A request that does not end within
// kRequestWatchdogMs is aborted by the timer's Watchdog; its end brings the
// next attempt.
//
// Threads: the caller's (settings, Begin, Reset, the getters), the worker
// (StartAllocation), the request threads (the answers and the ends of the
// requests) and the timer (Heartbeat, Watchdog).
// Locks: the session's state has no lock of its own: every call except
// State, Phase, Pause, WakePause, SetClosing and Closing is made under the
// client's lock (CNevaroClient's m_cs), which guards it; State and Phase are
// atomic so that they may be read anywhere. m_pauseMu guards nothing but
// the wait between login attempts (Pause), which runs without the client's
// lock.
// Cancellation: SetClosing(true) stops the seed puzzle and the pause at once
// (WakePause wakes the pause); a new listener generation ends the pause too.
// Release of the current request goes through the RequestRunner.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "nevaro/ListenerGate.h"
#include "nevaro/NevaroListener.h"
#include "nevaro/NevaroProtocol.h"
#include "nevaro/RequestSet.h"

namespace nevaro {

class Session {
 public:
  static constexpr int kMaxAttempts = 12;           // allocation and login
  static constexpr int kReportFromAttempt = 5;      // refused logins reported from here
  static constexpr uint64_t kRequestWatchdogMs = 120000;
  static constexpr uint32_t kLoginPauseMs = 200;
  static constexpr size_t kMaxServerAddress = 127;

  // Connection phases.
  enum Phase : int { kIdle = 1, kAllocation = 2, kLogin = 3, kLoggedIn = 4 };

  Session(RequestRunner& runner, ListenerGate& gate) : m_runner(runner), m_gate(gate) {}
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Settings.
  void SetServer(const char* host, int port);  // null host or too long: no change
  void SetVersion(const char* version);        // null: no change
  void SetInvisible(int invisible) { m_invisible = invisible; }
  void SetPlatform(int platform) { m_platform = platform; }
  void SetError(std::string error) { m_error = std::move(error); }

  int State() const { return m_state.load(); }
  int GetPhase() const { return m_phase.load(); }
  const std::string& User() const { return m_user; }
  const std::string& Password() const { return m_password; }
  const std::string& Error() const { return m_error; }
  const std::string& SessionId() const { return m_sessionId; }
  const std::string& ServerAddress() const { return m_serverAddress; }
  const NevaroServices& Services() const { return m_services; }
  int KeepAlive() const { return m_keepAlive; }
  // An address of the table with the session key.
  std::string EntryUrl(const std::string& entry) const;

  // Connect's first steps: the session becomes connecting with the user and
  // the password. False with the error text when it is refused (already
  // connected: nothing changes; an empty user or password: the state stays
  // connecting until Reset).
  bool Begin(const char* user, const char* password);
  // The worker's first step: the first allocation request.
  void StartAllocation(ListenerCalls& calls);
  // The same in two steps, for a worker that first tries the connection
  // itself: connecting, no attempt made yet...
  void BeginAllocation();
  // ...then, while the service's address refuses the connection, each
  // refusal counts as an allocation attempt that ended without an answer
  // (false once the attempts are spent: the session has given up), and
  // once it does not, SendAllocation starts the next attempt's request.
  bool AllocationRefused(ListenerCalls& calls);
  void SendAllocation(ListenerCalls& calls) { LoadServerInfo(calls); }
  // The session expired: a new allocation (after Reset).
  void Renew(ListenerCalls& calls);
  // Offline and idle; the current request is given up.
  void Reset();
  // Gives the current request up (tries and request start back to 0).
  void ReleaseCurrent();
  void ResetHeartbeat() { m_heartbeat = 0; }

  // The running allocation or login request.
  bool IsCurrent(CWininetAsynHttpClient* request) const {
    return request && request == m_current;
  }
  // The current request ended (it is deleted here): the login after an
  // accepted allocation, another attempt otherwise.
  void CurrentEnded(ListenerCalls& calls);

  // Applies an allocation answer read without the lock (ParseNevaroAllot).
  void ApplyAllot(bool accepted, const NevaroAllotAnswer& answer, const std::string& error);

  // What a login answer decides.
  enum class Login {
    kAccepted,  // online: the owner releases its queue
    kRefused,   // reported (from the fifth attempt); the request's end tries again
    kPause,     // refused without a code or expired: pause, then the next attempt
  };
  Login LoginAnswer(const std::string& body, ListenerCalls& calls);

  // One timer tick while online.
  struct Tick {
    bool keepAlive = false;   // send the keep-alive now
    bool queueCheck = false;  // run the queue's check now
  };
  Tick Heartbeat();
  // One timer tick while connecting: aborts an allocation or login request
  // that has run too long.
  void Watchdog();

  // The pause between login attempts (without the client's lock); it ends
  // early when the session closes or the generation moves on.
  void Pause(uint64_t generation);
  void SetClosing(bool closing) { m_closing = closing; }
  void WakePause();
  const std::atomic<bool>* Closing() const { return &m_closing; }

 private:
  int LoadServerInfo(ListenerCalls& calls);
  int SendLogin(ListenerCalls& calls);
  // Starts the current request; false (and the listener told) when it could
  // not be started.
  bool StartCurrent(HttpGet* request, ListenerCalls& calls);
  void GiveUp(ListenerCalls& calls);

  RequestRunner& m_runner;
  ListenerGate& m_gate;

  std::string m_user;
  std::string m_password;
  std::string m_error;
  std::atomic<int> m_state{NEVARO_OFFLINE};
  std::atomic<int> m_phase{kIdle};
  HttpGet* m_current = nullptr;  // the running allocation or login request
  int m_tries = 0;
  uint64_t m_requestStart = 0;
  std::string m_serverAddress;
  uint32_t m_seed = 0;
  std::string m_sessionId;
  int m_keepAlive = 300;
  int m_loginCode = 0;
  NevaroServices m_services;
  std::string m_version = "3.01";
  int m_platform = 0;
  int m_heartbeat = 0;
  int m_invisible = 0;
  // A refused login sent the session back to the allocation step: the
  // attempts count on until a login is accepted.
  bool m_renewing = false;

  std::mutex m_pauseMu;
  std::condition_variable m_pauseCv;
  // The session's requests are being given up: the seed puzzle and the
  // pause stop.
  std::atomic<bool> m_closing{false};
};

}  // namespace nevaro
