/*
 * Drives a connection from allocation to login by letting the end of one request start the next.
 * An answer does not send anything itself: ApplyAllot and LoginAnswer only move the phase and the
 * state, and CurrentEnded, which has to run after them, reads both and picks the allocation, the
 * login or nothing. Allocation and login share one attempt counter and one start time, the latter
 * read by Watchdog. Listener calls are added to the caller's ListenerCalls, tagged with the
 * generation current at that moment.
 */
#include "nevaro/NevaroSession.h"

#include "core/Crypto.h"
#include "core/ServiceConfig.h"
#include "platform/Clock.h"

namespace nevaro {

namespace {

constexpr int kQueueCheckTicks = 12;

uint64_t Now() { return ProgramClock().NowMs(); }

std::string Str(const char* s) { return s ? std::string(s) : std::string(); }

}  // namespace

void Session::SetServer(const char* host, int port) {
  if (!host) return;
  std::string address = std::string(host) + ":" + std::to_string(port);
  // The limit covers host, colon and port: with port 80 a host of 124 characters makes 127 and is
  // kept, one of 125 is ignored and the old address stays.
  if (address.size() > kMaxServerAddress) return;
  m_serverAddress = address;
}

void Session::SetVersion(const char* version) {
  if (version) m_version = version;
}

std::string Session::EntryUrl(const std::string& entry) const {
  return entry + "?MURSID=" + m_sessionId;
}

bool Session::Begin(const char* user, const char* password) {
  if (m_state.load() > NEVARO_OFFLINE) {
    m_error = "连接已经建立";
    return false;
  }
  m_state = NEVARO_CONNECTING;
  m_phase = kIdle;
  m_tries = 0;
  m_renewing = false;
  m_user = Str(user);
  m_password = Str(password);
  if (m_user.empty()) {
    m_error = "用户名为空";
    return false;
  }
  if (m_password.empty()) {
    m_error = "密码为空";
    return false;
  }
  return true;
}

void Session::StartAllocation(ListenerCalls& calls) {
  BeginAllocation();
  LoadServerInfo(calls);
}

void Session::BeginAllocation() {
  m_state = NEVARO_CONNECTING;
  m_tries = 0;
}

bool Session::AllocationRefused(ListenerCalls& calls) {
  if (m_tries >= kMaxAttempts) {
    GiveUp(calls);
    return false;
  }
  ++m_tries;
  m_phase = kAllocation;
  // Gives up on the twelfth refusal itself; after the eleventh, one attempt is left for a real
  // request.
  if (m_tries < kMaxAttempts) return true;
  GiveUp(calls);
  return false;
}

// Relies on Reset having cleared the attempts while leaving the user, password and server address
// in place.
void Session::Renew(ListenerCalls& calls) {
  m_state = NEVARO_CONNECTING;
  LoadServerInfo(calls);
}

void Session::Reset() {
  m_state = NEVARO_OFFLINE;
  m_phase = kIdle;
  m_heartbeat = 0;
  m_renewing = false;
  ReleaseCurrent();
}

void Session::ReleaseCurrent() {
  m_runner.Release(m_current);
  m_tries = 0;
  m_requestStart = 0;
}

void Session::GiveUp(ListenerCalls& calls) {
  m_requestStart = 0;
  m_phase = kIdle;
  m_state = NEVARO_OFFLINE;
  m_renewing = false;
  calls.Add(m_gate.Generation(), [](NevaroListener* l) { l->OnLoginError(-1); });
}

bool Session::StartCurrent(HttpGet* request, ListenerCalls& calls) {
  m_current = request;
  // A request that cannot be started ends the whole connection attempt; it is not retried, because
  // no end would follow to trigger the next try.
  if (!request) {
    GiveUp(calls);
    return false;
  }
  m_requestStart = Now();
  return true;
}

int Session::LoadServerInfo(ListenerCalls& calls) {
  if (m_tries >= kMaxAttempts) {
    GiveUp(calls);
    return 0;
  }
  ++m_tries;
  m_phase = kAllocation;
  const std::string url = "http://" + m_serverAddress + kNevaroAllotPath;
  return StartCurrent(
      m_runner.Post(url, BuildNevaroAllot(m_user, m_password, m_platform, m_version)), calls);
}

int Session::SendLogin(ListenerCalls& calls) {
  if (m_tries >= kMaxAttempts) {
    GiveUp(calls);
    return 0;
  }
  ++m_tries;
  m_phase = kLogin;
  // The login body is enciphered here, unlike the allocation body, which is posted as built.
  const std::string body = Rc4Crypt(BuildNevaroLogin(m_user, m_password, m_seed, m_invisible != 0),
                                    GetServiceConfig().nevaroRc4Key);
  return StartCurrent(m_runner.Post(EntryUrl(m_services.login), body), calls);
}

void Session::CurrentEnded(ListenerCalls& calls) {
  delete m_current;
  m_current = nullptr;
  // After GiveUp, Reset or an accepted login the state is no longer connecting, so the chain of
  // requests stops here.
  if (m_state.load() != NEVARO_CONNECTING) return;
  const int phase = m_phase.load();
  if (phase == kAllocation)
    LoadServerInfo(calls);
  else if (phase == kLogin)
    SendLogin(calls);
}

void Session::ApplyAllot(bool accepted, const NevaroAllotAnswer& answer,
                         const std::string& error) {
  m_error = error;
  // A refused answer leaves the phase at allocation, so the end of this request asks again.
  if (!accepted) return;
  m_sessionId = answer.sessionId;
  m_keepAlive = answer.keepAliveSeconds;
  if (answer.hasSeed) m_seed = answer.seed;
  m_services = answer.services;
  m_requestStart = 0;
  // During a renewal the attempts count on, or sessions that keep expiring would loop for ever. If
  // the first login expires as attempt 1, the new allocation is 2 and its login 3; after
  // allocation 12 SendLogin gives up.
  if (!m_renewing) m_tries = 0;
  m_phase = kLogin;  // the ending request sends the login
}

Session::Login Session::LoginAnswer(const std::string& body, ListenerCalls& calls) {
  int code = 0;
  const bool accepted = ParseNevaroLogin(body, code, m_error);
  m_loginCode = code;
  const uint64_t gen = m_gate.Generation();
  m_requestStart = 0;
  if (accepted) {
    m_state = NEVARO_ONLINE;
    m_phase = kLoggedIn;
    m_tries = 0;
    m_renewing = false;
    calls.Add(gen, [](NevaroListener* l) { l->OnLogin(); });
    return Login::kAccepted;
  }
  // The phase stays at login, so the request's end sends the login again whether or not the
  // refusal is reported.
  if (code != 0 && code != kNevaroSessionExpired) {
    if (m_tries >= kReportFromAttempt)
      calls.Add(gen, [code](NevaroListener* l) { l->OnLoginError(code); });
    return Login::kRefused;
  }
  // Refused without a code, or the session expired: a short pause, and the
  // attempt counts like any other. An expired session gets a new one from
  // the allocation step.
  if (code != 0) {
    m_phase = kAllocation;
    m_renewing = true;
  }
  return Login::kPause;
}

Session::Tick Session::Heartbeat() {
  Tick tick;
  ++m_heartbeat;
  // A tick stands for ten seconds of the keep-alive time: 300 gives a keep-alive on every 30th
  // tick. The count returns to 0 there, and 0 also passes the queue test below, so the queue is
  // checked on ticks 12, 24 and 30 of each round. A keep-alive time below 20 fires on every tick.
  if (m_heartbeat >= m_keepAlive / 10) {
    tick.keepAlive = true;
    m_heartbeat = 0;
  }
  tick.queueCheck = m_heartbeat % kQueueCheckTicks == 0;
  return tick;
}

void Session::Watchdog() {
  const int phase = m_phase.load();
  if (m_requestStart != 0 && Now() - m_requestStart >= kRequestWatchdogMs &&
      (phase == kAllocation || phase == kLogin)) {
    // The request's own end then sends the next attempt.
    m_runner.Abort(m_current);
    // Cleared so that later ticks do not abort the same request again.
    m_requestStart = 0;
  }
}

void Session::Pause(uint64_t generation) {
  std::unique_lock<std::mutex> lock(m_pauseMu);
  WaitOnClock(lock, m_pauseCv, kLoginPauseMs,
              [&] { return m_closing.load() || m_gate.Generation() != generation; });
}

void Session::WakePause() {
  // Taking the mutex keeps the wake-up from falling between the waiter's test and its sleep.
  // SetClosing(true) or the new generation must come first, or the woken wait finds nothing
  // changed and sleeps on.
  std::lock_guard<std::mutex> lock(m_pauseMu);
  m_pauseCv.notify_all();
}

}  // namespace nevaro
