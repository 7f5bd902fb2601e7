#include "nevaro/NevaroClient.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "core/Crypto.h"
#include "core/ServiceConfig.h"
#include "nevaro/NevaroXml.h"
#include "platform/Clock.h"
#include "platform/Path.h"

using nevaro::ListenerGate;
using Lock = std::lock_guard<CriticalSection>;

namespace {

constexpr int kTimerPeriodMs = 10000;
constexpr int kMaxAttempts = 12;                // allocation and login
constexpr int kReportFromAttempt = 5;           // refused logins reported from here
constexpr uint64_t kRequestWatchdogMs = 120000;  // allocation or login without an end
constexpr uint32_t kQueueTimeoutMs = 180000;
constexpr uint32_t kQueueTimeoutAfterRenewMs = 90000;
constexpr int kQueueRetries = 3;                // a queued request runs at most 4 times
constexpr int kQueueCheckTicks = 12;
constexpr uint32_t kLoginPauseMs = 200;
constexpr int kNoAnswer = 504;
constexpr int kSessionExpired = 412;
constexpr size_t kMaxServerAddress = 127;
// The HTTP layer's own no-progress limit for requests the client watches
// itself (allocation and login: 120 s; the queue: 180 s), so that the
// client's watchdogs decide when such a request is given up.
constexpr uint32_t kWatchedRequestTimeoutMs = 600000;

std::string Rc4(std::string_view text) {
  return Rc4Crypt(text, GetServiceConfig().nevaroRc4Key);
}

std::string Str(const char* s) { return s ? std::string(s) : std::string(); }

// The host of an address-table entry; entries without a scheme are plain
// http addresses.
std::string EntryHost(const std::string& entry) {
  if (entry.find("://") == std::string::npos) return NevaroLinkHost("http://" + entry);
  return NevaroLinkHost(entry);
}

}  // namespace

// Every call from one of the client's threads (request, timer, worker) is
// counted, so that the destructor can wait until none is under way; an
// ending request also counts down the requests still alive.
class CNevaroClient::Activity {
 public:
  explicit Activity(CNevaroClient* c) : c_(c) {
    std::lock_guard<std::mutex> lock(c_->m_activeMu);
    ++c_->m_active;
  }
  ~Activity() {
    std::lock_guard<std::mutex> lock(c_->m_activeMu);
    --c_->m_active;
    if (requestEnded_) --c_->m_liveRequests;
    c_->m_activeCv.notify_all();
  }
  void RequestEnded() { requestEnded_ = true; }

 private:
  CNevaroClient* c_;
  bool requestEnded_ = false;
};

CNevaroClient::CNevaroClient() = default;

CNevaroClient::~CNevaroClient() {
  m_closing = true;
  m_gate.SetListener(nullptr);
  m_gate.Advance();
  {
    std::lock_guard<std::mutex> lock(m_pauseMu);
    m_pauseCv.notify_all();
  }
  Timer::Stop();
  {
    Lock lock(m_cs);
    ResetSession();  // every running request is aborted
  }
  Thread::Terminate();  // wakes and joins the worker
  // The aborted requests end on their own threads and free themselves.
  std::unique_lock<std::mutex> lock(m_activeMu);
  m_activeCv.wait(lock, [this] { return m_active == 0 && m_liveRequests == 0; });
}

// ---------------------------------------------------------------------------
// Settings and getters.

void CNevaroClient::SetNevaroServer(const char* host, int port) {
  if (!host) return;
  std::string address = std::string(host) + ":" + std::to_string(port);
  if (address.size() > kMaxServerAddress) return;
  Lock lock(m_cs);
  m_serverAddress = address;
}

void CNevaroClient::SetClientVersion(const char* version) {
  if (!version) return;
  Lock lock(m_cs);
  m_version = version;
}

void CNevaroClient::SetInvisibleState(int invisible) {
  Lock lock(m_cs);
  m_invisible = invisible;
}

void CNevaroClient::SetListener(NevaroListener* listener) { m_gate.SetListener(listener); }

void CNevaroClient::SetModel(int model) {
  Lock lock(m_cs);
  m_model = model;
}

void CNevaroClient::SetPlatForm(int platform) {
  Lock lock(m_cs);
  m_platform = platform;
}

std::string CNevaroClient::User() const {
  Lock lock(m_cs);
  return m_user;
}

std::string CNevaroClient::Password() const {
  Lock lock(m_cs);
  return m_password;
}

std::string CNevaroClient::SessionID() const {
  Lock lock(m_cs);
  return m_sessionId;
}

std::string CNevaroClient::GetLastError() const {
  Lock lock(m_cs);
  return m_error;
}

std::string CNevaroClient::FileName() const {
  Lock lock(m_cs);
  return m_fileName;
}

int CNevaroClient::GetKeepAliveInterval() const {
  Lock lock(m_cs);
  return m_keepAlive;
}

uint32_t CNevaroClient::GetQueueTimeout() const {
  Lock lock(m_cs);
  return m_queueTimeout;
}

int CNevaroClient::GetQueueLength() const {
  Lock lock(m_cs);
  return int(m_queue.size());
}

int CNevaroClient::GetRunningRequests() const {
  Lock lock(m_cs);
  return int(m_running.size());
}

uint64_t CNevaroClient::Now() const { return ProgramClock().NowMs(); }

// ---------------------------------------------------------------------------
// Session.

int CNevaroClient::Connect(const char* user, const char* password) {
  {
    Lock lock(m_cs);
    if (m_state.load() > NEVARO_OFFLINE) {
      m_error = "连接已经建立";
      return 0;
    }
    m_state = NEVARO_CONNECTING;
    m_phase = 1;
    m_tries = 0;
    m_renewing = false;
    m_user = Str(user);
    m_password = Str(password);
    if (m_user.empty()) {
      m_error = "用户名为空";
      return 0;
    }
    if (m_password.empty()) {
      m_error = "密码为空";
      return 0;
    }
    InitSocialInfo();
    FreeResource();
    m_workerGeneration = m_gate.Generation();
  }
  // The previous session's worker was woken when it ended; collect it, then
  // arm the wake flag before the new worker can wait on it.
  Thread::Terminate();
  m_wake.Reset();
  if (!Thread::Start()) {
    Lock lock(m_cs);
    m_error = "开启接收线程出错";
    return 0;
  }
  if (!Timer::IsStarted() && !Timer::Start(kTimerPeriodMs, 0)) {
    Lock lock(m_cs);
    m_error = "启动定时器出错";
    return 0;
  }
  Lock lock(m_cs);
  m_heartbeat = 0;
  return 1;
}

void CNevaroClient::Disconnect() {
  {
    Lock lock(m_cs);
    // A new generation together with the end of the session: a callback
    // either ran wholly before (its listener calls are dropped) or finds its
    // request given up.
    m_gate.Advance();
    ResetSession();
    // The seed puzzle and the pause between logins give up at once.
    m_closing = true;
  }
  {
    std::lock_guard<std::mutex> lock(m_pauseMu);
    m_pauseCv.notify_all();
  }
  Timer::Stop();
  m_wake.Set();
  WaitForReleasedRequests();
  m_closing = false;
  m_gate.Close();  // waits for listener calls under way on other threads
}

void CNevaroClient::WaitForReleasedRequests() {
  // A request given up above may still be connecting or sending on its own
  // thread (one started just before, by the end of the previous request or
  // by the timer): nothing of the session may go out once Disconnect has
  // returned, so wait for the end of each. A request whose own thread is
  // the caller (a listener call from its answer) cannot be waited for; its
  // answer is in already.
  const DWORD self = DWORD(::gettid());
  std::unique_lock<CriticalSection> lock(m_cs);
  m_releasedCv.wait(lock, [&] {
    return std::all_of(m_released.begin(), m_released.end(),
                       [&](CWininetAsynHttpClient* r) { return r->ThreadId() == self; });
  });
}

void CNevaroClient::ResetSession() {
  m_state = NEVARO_OFFLINE;
  m_phase = 1;
  m_tries = 0;
  m_blogFlag = false;
  m_heartbeat = 0;
  m_renewing = false;
  FreeResource();
}

void CNevaroClient::FreeResource() {
  m_tags.clear();
  m_channels.clear();
  ReleaseRequest(m_current);
  ReleaseRequest(m_portrait);
  m_tries = 0;
  m_requestStart = 0;
  FreeHttpGetManageQueue();
}

DWORD CNevaroClient::Run() {
  Calls calls;
  {
    Activity activity(this);
    {
      Lock lock(m_cs);
      // A Disconnect that came before this thread got going ends it at once.
      if (m_gate.Generation() == m_workerGeneration && m_state.load() != NEVARO_OFFLINE) {
        m_state = NEVARO_CONNECTING;
        m_tries = 0;
        LoadServerInfo(calls);
      }
    }
    Fire(calls);
  }
  m_wake.Wait(INFINITE);
  return 0;
}

void CNevaroClient::OnStopRequested() { m_wake.Set(); }

void CNevaroClient::GiveUp(Calls& calls) {
  m_requestStart = 0;
  m_phase = 1;
  m_state = NEVARO_OFFLINE;
  m_renewing = false;
  calls.Add(m_gate.Generation(), [](NevaroListener* l) { l->OnLoginError(-1); });
}

HttpGet* CNevaroClient::NewPost(const std::string& url, const std::string& body) {
  auto* request = new HttpGet;
  request->PostData(url.c_str(), body.data(), int(body.size()), nullptr);
  request->SetTimeout(kWatchedRequestTimeoutMs);
  return request;
}

bool CNevaroClient::StartRequest(HttpGet* request) {
  request->SetResponse(this);
  request->SetWap(m_model);
  {
    std::lock_guard<std::mutex> lock(m_activeMu);
    ++m_liveRequests;
  }
  m_running.insert(request);
  if (request->Start()) return true;
  m_running.erase(request);
  std::lock_guard<std::mutex> lock(m_activeMu);
  --m_liveRequests;
  return false;
}

void CNevaroClient::ReleaseRequest(HttpGet*& request) {
  if (!request) return;
  if (m_running.count(request)) {
    // Its thread still runs: abort it; it frees itself when it ends.
    m_released.insert(request);
    request->Reset();
  } else {
    delete request;
  }
  request = nullptr;
}

int CNevaroClient::LoadServerInfo(Calls& calls) {
  if (m_tries >= kMaxAttempts) {
    GiveUp(calls);
    return 0;
  }
  std::string url = "http://" + m_serverAddress + kNevaroAllotPath;
  HttpGet* request = NewPost(url, BuildNevaroAllot(m_user, m_password, m_platform, m_version));
  m_current = request;
  ++m_tries;
  m_phase = 2;
  if (!StartRequest(request)) {
    m_current = nullptr;
    delete request;
    GiveUp(calls);
    return 0;
  }
  m_requestStart = Now();
  return 1;
}

int CNevaroClient::Login(Calls& calls) {
  if (m_tries >= kMaxAttempts) {
    GiveUp(calls);
    return 0;
  }
  std::string body = Rc4(BuildNevaroLogin(m_user, m_password, m_seed, m_invisible != 0));
  HttpGet* request = NewPost(EntryUrl(m_services.login), body);
  m_current = request;
  ++m_tries;
  m_phase = 3;
  if (!StartRequest(request)) {
    m_current = nullptr;
    delete request;
    GiveUp(calls);
    return 0;
  }
  m_requestStart = Now();
  return 1;
}

void CNevaroClient::LoginResponse(const std::string& body, Calls& calls, bool& pause) {
  int code = 0;
  bool accepted = ParseNevaroLogin(body, code, m_error);
  m_loginCode = code;
  const uint64_t gen = m_gate.Generation();
  if (accepted) {
    FreeHttpGetManageQueue();
    m_state = NEVARO_ONLINE;
    m_phase = 4;
    m_tries = 0;
    m_requestStart = 0;
    m_renewing = false;
    calls.Add(gen, [](NevaroListener* l) { l->OnLogin(); });
    return;
  }
  m_requestStart = 0;
  if (code != 0 && code != kSessionExpired) {
    if (m_tries >= kReportFromAttempt)
      calls.Add(gen, [code](NevaroListener* l) { l->OnLoginError(code); });
    return;
  }
  // Refused without a code, or the session expired: a short pause, and the
  // attempt counts like any other. An expired session gets a new one from
  // the allocation step.
  pause = true;
  if (code == kSessionExpired) {
    m_phase = 2;
    m_renewing = true;
  }
}

void CNevaroClient::PauseBeforeNextAttempt(uint64_t generation) {
  std::unique_lock<std::mutex> lock(m_pauseMu);
  WaitOnClock(lock, m_pauseCv, kLoginPauseMs,
              [&] { return m_closing.load() || m_gate.Generation() != generation; });
}

void CNevaroClient::Reconnect(Calls& calls) {
  m_gate.Advance();
  ResetSession();
  m_state = NEVARO_CONNECTING;
  InitSocialInfo();
  LoadServerInfo(calls);
  m_queueStart = Now();
  m_queueTimeout = kQueueTimeoutAfterRenewMs;
}

void CNevaroClient::Fire(Calls& calls) {
  for (auto& [gen, fn] : calls.list) m_gate.Call(gen, fn);
  calls.list.clear();
}

// ---------------------------------------------------------------------------
// HTTP callbacks.

void CNevaroClient::OnUrlReturn(int status, const char* body, int length,
                                CWininetAsynHttpClient* request) {
  Activity activity(this);
  Calls calls;
  bool pause = false;
  uint64_t gen = 0;
  std::string allot;  // an allocation answer, read outside the lock
  std::string error;  // the error text it starts from
  {
    Lock lock(m_cs);
    if (!request || !m_running.count(request) || m_released.count(request)) return;
    gen = m_gate.Generation();
    if (!body || length <= 0) {
      m_queueStart = 0;
      SetHttpGetManageQueueResult(request, status);
      return;
    }
    const std::string_view raw(body, size_t(length));
    const int phase = m_phase.load();
    if (phase == 2) {
      // Only the running allocation request's answer counts.
      if (request != m_current || status != 200) return;
      allot.assign(raw);
      error = m_error;
    } else if (request == m_portrait) {
      std::string result;
      if (ParseNevaroPortrait(raw, result)) {
        m_portraitAnswered = true;
        calls.Add(gen, [result](NevaroListener* l) { l->OnPortrait(result.c_str()); });
      }
    } else {
      const std::string plain = Rc4(raw);
      if (phase == 3) {
        if (request == m_current && status == 200) {
          nevaro::IksPtr tree = nevaro::ParseXml(plain);
          if (tree && std::strcmp(iks_name(tree.get()), "login") == 0)
            LoginResponse(plain, calls, pause);
        }
      } else if (phase == 4) {
        if (SetHttpGetManageQueueResult(request, status)) {
          m_queueStart = 0;
          if (status == 200 && m_state.load() != NEVARO_OFFLINE && !plain.empty())
            Dispatch(plain, calls);
        }
      }
    }
  }
  if (!allot.empty()) {
    // The seed puzzle may take a while: it runs without the lock, and the
    // answer counts only when its request is still the running one.
    NevaroAllotAnswer answer;
    const bool accepted = ParseNevaroAllot(allot, answer, error, &m_closing);
    Lock lock(m_cs);
    if (request != m_current || m_phase.load() != 2 || m_released.count(request)) return;
    m_error = error;
    if (accepted) {
      m_sessionId = answer.sessionId;
      m_keepAlive = answer.keepAliveSeconds;
      if (answer.hasSeed) m_seed = answer.seed;
      m_services = answer.services;
      m_requestStart = 0;
      if (!m_renewing) m_tries = 0;
      m_phase = 3;  // the ending request sends the login
    }
  }
  Fire(calls);
  if (pause) PauseBeforeNextAttempt(gen);
}

void CNevaroClient::OnInternetStop(CWininetAsynHttpClient* request) {
  Activity activity(this);
  activity.RequestEnded();
  Calls calls;
  {
    Lock lock(m_cs);
    const bool known = m_running.erase(request) > 0;
    if (m_released.erase(request)) {
      delete request;
      m_releasedCv.notify_all();
      return;
    }
    if (!known) return;
    if (request == m_current) {
      delete m_current;
      m_current = nullptr;
      // The end of the allocation or login request brings the next step:
      // the login after an accepted allocation, another attempt otherwise.
      const int phase = m_phase.load();
      if (m_state.load() == NEVARO_CONNECTING) {
        if (phase == 2)
          LoadServerInfo(calls);
        else if (phase == 3)
          Login(calls);
      }
    } else if (request == m_portrait) {
      if (!m_portraitAnswered) {
        calls.Add(m_gate.Generation(),
                  [](NevaroListener* l) { l->OnPortrait(NEVARO_PORTRAIT_FAILED); });
      }
      delete m_portrait;
      m_portrait = nullptr;
    } else {
      const int next = OnHttpGetManageQueueResponse(request, calls);
      delete request;
      if (next) SendHttpGetManageQueue();
    }
  }
  Fire(calls);
}

void CNevaroClient::Dispatch(const std::string& body, Calls& calls) {
  NevaroReply reply = ParseNevaroReply(body);
  if (reply.setsBlogFlag) m_blogFlag = true;
  if (reply.replacesTags) m_tags.insert(m_tags.end(), reply.tags.begin(), reply.tags.end());
  const uint64_t gen = m_gate.Generation();
  for (NevaroEvent& e : reply.events) {
    calls.Add(gen, [e = std::move(e)](NevaroListener* l) {
      auto t = [&](size_t i) { return i < e.texts.size() ? e.texts[i].c_str() : ""; };
      switch (e.kind) {
        case NevaroEvent::kLocation: l->OnLocation(t(0), t(1)); break;
        case NevaroEvent::kLocationCell:
          l->OnLocationCell(t(0), t(1), t(2), t(3), t(4), t(5));
          break;
        case NevaroEvent::kLocationNoCell: l->OnLocationNoCell(); break;
        case NevaroEvent::kNewBlog: l->OnNewBlog(t(0), t(1)); break;
        case NevaroEvent::kNewBlogEnd: l->OnNewBlogEnd(); break;
        case NevaroEvent::kCityLocation:
          l->OnCityLocation(t(0), e.numbers[0], e.numbers[1], e.numbers[2]);
          break;
        case NevaroEvent::kNevaroError: l->OnNevaroError(t(0)); break;
        case NevaroEvent::kTagList: l->OnTagList(); break;
        case NevaroEvent::kPortrait: l->OnPortrait(t(0)); break;
      }
    });
  }
}

// ---------------------------------------------------------------------------
// Timer.

void CNevaroClient::TimerProc() {
  Activity activity(this);
  Calls calls;
  {
    Lock lock(m_cs);
    const int state = m_state.load();
    if (state == NEVARO_ONLINE) {
      ++m_heartbeat;
      if (m_heartbeat >= m_keepAlive / 10) {
        SendQueryAlive();
        m_heartbeat = 0;
      }
      if (m_heartbeat % kQueueCheckTicks == 0 && OnHttpGetManageQueueResponse(nullptr, calls))
        SendHttpGetManageQueue();
    } else if (state == NEVARO_CONNECTING) {
      const int phase = m_phase.load();
      if (m_requestStart != 0 && Now() - m_requestStart >= kRequestWatchdogMs &&
          (phase == 2 || phase == 3)) {
        // The request's own end then sends the next attempt.
        if (m_current) m_current->Reset();
        m_requestStart = 0;
      }
    }
  }
  Fire(calls);
  ++m_ticks;
}

// ---------------------------------------------------------------------------
// Request queue.

int CNevaroClient::AddHttpGetManageQueue(const std::string& url, const std::string& body,
                                         bool dropWhenBusy, bool encipher) {
  if (m_state.load() != NEVARO_ONLINE) return 0;
  QueueNode node;
  node.url = url;
  node.body = encipher ? Rc4(body) : body;
  if (m_queue.empty()) {
    m_queue.push_back(std::move(node));
    StartNode(m_queue.front());
    m_queueStart = Now();
    m_queueTimeout = kQueueTimeoutMs;
  } else if (!dropWhenBusy) {
    m_queue.push_back(std::move(node));
  }
  return 1;
}

void CNevaroClient::StartNode(QueueNode& node) {
  node.status = kNoAnswer;
  HttpGet* request = NewPost(node.url, node.body);
  if (StartRequest(request)) {
    node.request = request;
  } else {
    // Stays first without a run; the queue check retries it.
    delete request;
    node.request = nullptr;
  }
}

int CNevaroClient::SetHttpGetManageQueueResult(CWininetAsynHttpClient* request, int status) {
  for (QueueNode& node : m_queue) {
    if (node.request == request) {
      node.status = status;
      return 1;
    }
  }
  return 0;
}

void CNevaroClient::SendHttpGetManageQueue() {
  if (m_state.load() == NEVARO_OFFLINE) {
    FreeHttpGetManageQueue();
    return;
  }
  if (m_queue.empty() || m_queue.front().request) return;  // a run is under way
  StartNode(m_queue.front());
  m_queueStart = Now();
  m_queueTimeout = kQueueTimeoutMs;
}

int CNevaroClient::OnHttpGetManageQueueResponse(CWininetAsynHttpClient* request, Calls& calls) {
  std::list<QueueNode>::iterator it;
  if (!request) {
    // The timer's check.
    if (m_queueStart != 0 && Now() - m_queueStart < m_queueTimeout) return 0;
    if (m_queue.empty()) return 1;
    it = m_queue.begin();
    if (it->request) {
      // Overdue and still running: abort it; its own end does the
      // bookkeeping and starts the next run.
      it->request->Reset();
      return 0;
    }
  } else {
    it = std::find_if(m_queue.begin(), m_queue.end(),
                      [&](const QueueNode& n) { return n.request == request; });
    if (it == m_queue.end()) return 1;
    it->request = nullptr;  // ended; its caller frees it
  }
  QueueNode node = std::move(*it);
  m_queue.erase(it);
  ++node.tries;
  if (node.status == kNoAnswer) {
    // No answer (or the gateway's time-out): sent again later.
    if (node.tries <= kQueueRetries) m_queue.push_back(std::move(node));
    return 1;
  }
  if (node.status == kSessionExpired) {
    Reconnect(calls);
    return 0;
  }
  return 1;
}

void CNevaroClient::FreeHttpGetManageQueue() {
  for (QueueNode& node : m_queue) ReleaseRequest(node.request);
  m_queue.clear();
  m_queueStart = 0;
  m_queueTimeout = kQueueTimeoutMs;
}

void CNevaroClient::RC4Encode(const void* in, int length, void* out, int& outLength) {
  outLength = length > 0 ? length : 0;
  if (outLength > 0) Rc4Crypt(in, size_t(outLength), out, GetServiceConfig().nevaroRc4Key);
}

std::string CNevaroClient::EntryUrl(const std::string& entry) const {
  return entry + "?MURSID=" + m_sessionId;
}

int CNevaroClient::Queue(const std::string NevaroServices::*entry, const std::string& body,
                         bool dropWhenBusy) {
  Lock lock(m_cs);
  if (m_state.load() != NEVARO_ONLINE) return 0;
  return AddHttpGetManageQueue(EntryUrl(m_services.*entry), body, dropWhenBusy, true);
}

// ---------------------------------------------------------------------------
// Queries.

int CNevaroClient::SendQueryAlive() { return Queue(&NevaroServices::keepalive, "", true); }

int CNevaroClient::QueryNewBlog(const char* jid) {
  Lock lock(m_cs);
  if (m_state.load() != NEVARO_ONLINE) return 0;
  if (!jid && m_blogFlag) return 1;  // the marks are known already
  return Queue(&NevaroServices::unreadflag, BuildNevaroUnreadFlag(jid), false);
}

void CNevaroClient::ResetBlogFlag() {
  Lock lock(m_cs);
  m_blogFlag = false;
}

int CNevaroClient::QueryInitLocation() {
  return Queue(&NevaroServices::location, BuildNevaroInitLocation(), false);
}

int CNevaroClient::PostCellTowerInfo(const char* text) {
  return Queue(&NevaroServices::location, Str(text), false);
}

int CNevaroClient::CityLocation(const char* name) {
  return Queue(&NevaroServices::findcity, BuildNevaroFindCity(Str(name)), false);
}

int CNevaroClient::QueryTagList() {
  Lock lock(m_cs);
  if (m_state.load() != NEVARO_ONLINE) return 0;
  m_tags.clear();
  return Queue(&NevaroServices::taglist, "", false);
}

int CNevaroClient::PostPortrait(const void* data, int length, const char* extension) {
  Lock lock(m_cs);
  // One upload at a time: a newer one replaces one still running.
  ReleaseRequest(m_portrait);
  std::string url = EntryUrl(m_services.portrait);
  std::string contentType = "octet-stream;filename=1." + Str(extension);
  auto* request = new HttpGet;
  request->PostData(url.c_str(), static_cast<const char*>(data), data ? std::max(length, 0) : 0,
                    contentType.c_str());
  m_portrait = request;
  m_portraitAnswered = false;
  if (!StartRequest(request)) {
    m_portrait = nullptr;
    delete request;
    return 0;
  }
  return 1;
}

void CNevaroClient::OpenGpsError() {
  Calls calls;
  calls.Add(m_gate.Generation(), [](NevaroListener* l) { l->OnNevaroError("GPS设备打开失败！"); });
  Fire(calls);
}

int CNevaroClient::GetTaglistSize() const {
  Lock lock(m_cs);
  return int(m_tags.size());
}

std::string CNevaroClient::GetTaglistMember(int index) const {
  Lock lock(m_cs);
  if (index < 0 || size_t(index) >= m_tags.size()) return std::string();
  return m_tags[size_t(index)];
}

std::string CNevaroClient::ServiceAddress(std::string NevaroServices::*field) const {
  Lock lock(m_cs);
  return m_services.*field;
}

std::string CNevaroClient::GetCommunityHome() const { return ServiceAddress(&NevaroServices::cmsHome); }

std::string CNevaroClient::GetNewsHome() const { return ServiceAddress(&NevaroServices::cmsNews); }

std::string CNevaroClient::GetSNS() const { return ServiceAddress(&NevaroServices::cmsSNS); }

std::string CNevaroClient::GetUGC() const { return ServiceAddress(&NevaroServices::cmsUGC); }

std::string CNevaroClient::GetCmsConfig() const { return ServiceAddress(&NevaroServices::cmsConfig); }

std::string CNevaroClient::GetPhotoUrl() const { return ServiceAddress(&NevaroServices::photo); }

void CNevaroClient::GetMapServerUrl(std::string& url) const {
  Lock lock(m_cs);
  url = m_services.map64 + "?MURSID=" + m_sessionId;
}

// ---------------------------------------------------------------------------
// Web links.

bool CNevaroClient::IsServiceHost(const std::string& host) const {
  if (host.empty()) return false;
  if (!m_serverAddress.empty() && host == NevaroAddressHost(m_serverAddress)) return true;
  for (const std::string* entry : m_services.All()) {
    if (!entry->empty() && EntryHost(*entry) == host) return true;
  }
  return false;
}

std::string CNevaroClient::MySpaceLink(const char* jid) const {
  Lock lock(m_cs);
  return m_services.webMySpace + "?MURSID=" + m_sessionId + "&jid=" + Str(jid);
}

std::string CNevaroClient::UserMapLink(const char* jid) const {
  Lock lock(m_cs);
  return m_services.webUserMap + "?MURSID=" + m_sessionId + "&jid=" + Str(jid);
}

std::string CNevaroClient::OwnPageLink(const std::string NevaroServices::*entry) const {
  Lock lock(m_cs);
  return m_services.*entry + "?MURSID=" + m_sessionId + "&jid=" + m_user;
}

std::string CNevaroClient::ExternalLink(const char* url) const {
  std::string link = Str(url);
  std::string host = NevaroLinkHost(link);
  if (host.empty()) return std::string();  // not http or https: never opened
  Lock lock(m_cs);
  // The session key goes only to the service's own hosts.
  if (IsServiceHost(host)) link += "&MURSID=" + m_sessionId;
  return link;
}

int CNevaroClient::OpenLink(const std::string& url) {
  if (NevaroLinkHost(url).empty()) return 0;
  return OpenWebPage(url) ? 1 : 0;
}

int CNevaroClient::QueryMySpace(const char* jid) { return OpenLink(MySpaceLink(jid)); }
int CNevaroClient::QueryUserMap(const char* jid) { return OpenLink(UserMapLink(jid)); }
int CNevaroClient::QueryMurmora() { return OpenLink(OwnPageLink(&NevaroServices::webHome)); }
int CNevaroClient::QueryConfig() { return OpenLink(OwnPageLink(&NevaroServices::webConfig)); }
int CNevaroClient::ModifyPositon() { return OpenLink(OwnPageLink(&NevaroServices::webLocation)); }
int CNevaroClient::QueryProfile() { return OpenLink(OwnPageLink(&NevaroServices::webProfile)); }
int CNevaroClient::WriteBlog() { return OpenLink(OwnPageLink(&NevaroServices::webCompose)); }
int CNevaroClient::ExcuteLink(const char* url) { return OpenLink(ExternalLink(url)); }
