// The HTTP polling transport of the engine (transport models 1 and 2): the
// login GET, the poll loop with its back-off and unattended waits, the
// uploads' queue and the logout. The preregistration exchange over HTTP is
// in Preregister.cpp.

#include <chrono>
#include <cstring>
#include <thread>

#include "core/Text.h"
#include "platform/Clock.h"
#include "xmpp/XMPPDispatcher.h"

namespace {

constexpr uint32_t kSliceMs = 7000;
constexpr uint32_t kUnattendedWaitMs = 600000;

bool StartsWith(const std::string& text, const char* prefix) {
  return text.compare(0, std::strlen(prefix), prefix) == 0;
}

}  // namespace

// ---- session ----

HttpRoute XMPPDispatcher::MakeRoute(const char* host, int port) const {
  HttpRoute route;
  route.model = static_cast<TransmitModel>(m_nModel.load());
  {
    std::lock_guard<std::mutex> lock(m_cfgMu);
    route.proxyKind = m_nProxyModel;
    route.proxyHost = m_strProxyHost;
    route.proxyPort = m_nProxyPort;
    route.proxyUser = m_strProxyUser;
    route.proxyPassword = m_strProxyPassword;
  }
  route.server = std::string(host ? host : "") + ":" + std::to_string(port);
  return route;
}

namespace {
// How long the goodbye to the gateway may take at a logout.
constexpr uint32_t kLogoutTimeoutMs = 3000;
}  // namespace

int XMPPDispatcher::RunRequest(CSimpleHttpClient& http, const char* body, int length) {
  {
    std::lock_guard<std::mutex> lock(m_httpMu);
    m_pRequestHttp = &http;
  }
  int answered = http.Process(body, length);
  {
    std::lock_guard<std::mutex> lock(m_httpMu);
    m_pRequestHttp = nullptr;
  }
  return answered;
}

void XMPPDispatcher::AbortRequests() {
  m_http.ResetConnect();
  std::lock_guard<std::mutex> lock(m_httpMu);
  if (m_pRequestHttp) m_pRequestHttp->Reset();
}

void XMPPDispatcher::StopAndJoin() {
  // A stop made before has shut the stream already (its reader closes it);
  // a second close would race the reader's.
  const bool stoppedBefore = Stopped();
  RequestStop();
  // The caller may be the host's thread: a synchronous message the engine
  // is waiting on would never be handled while it joins.
  m_notifier.CancelSends(true);
  if (IsRunning()) {
    if (!stoppedBefore) Disconnect();
    // An HTTP client forgets an abort that reaches it just before its
    // request begins, so the stop is repeated until the engine has ended.
    while (IsRunning()) {
      AbortRequests();
      m_hWaitEvent.Set();
      m_hWapUnattendPollEvent.Set();
      m_hRegisterEvent.Set();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  Terminate();  // joins
  m_sendThread.Stop();
}

void XMPPDispatcher::RunWAP(const std::string& domain, const char* host, int port) {
  {
    std::lock_guard<CriticalSection> lock(m_lock);
    m_nWaitStage = 0;
  }
  // Nothing of an earlier session carries over: its failures, a lost
  // upload, a wake or a confirmation meant for it.
  m_bPollFailing = false;
  m_bUploadLost.store(false);
  m_hWaitEvent.Reset();
  m_hWapUnattendPollEvent.Reset();
  m_hRegisterEvent.Reset();
  if (Stopped()) {
    EndAfterStop();
    return;
  }
  const HttpRoute route = MakeRoute(host, port);
  if (m_bFindPwd.load()) {
    GetValidateMobileWap(domain, route);
    return;
  }
  m_notifier.Post(NotifyConnected);
  bool haveUser;
  {
    std::lock_guard<std::mutex> lock(m_loginMu);
    haveUser = !m_strUser.empty();
  }
  if (!haveUser) {
    RegisterWAP(domain, route);
    return;
  }
  if (LoginWAP(domain, route)) PollLoop(route);
  // The session's uploads end with it (also after a poll time-out).
  m_sendThread.Stop();
}

int XMPPDispatcher::LoginWAP(const std::string& domain, const HttpRoute& route) {
  std::string user, password, resource;
  {
    std::lock_guard<std::mutex> lock(m_loginMu);
    user = WireText(m_strUser.c_str());
    password = WireText(m_strPassword.c_str());
    resource = WireText(m_strResource.c_str());
  }
  // The values are percent-encoded (the server decodes them); the URL
  // carries the password and is never logged.
  const std::string path = "/login-sid.xml?jid=" + UrlEncode(user) + "@" + UrlEncode(domain) + "/" +
                           UrlEncode(resource) + "&pass=" + UrlEncode(password);
  CSimpleHttpClient http;
  route.Prepare(http, path, HTTP_TYPE_GET);
  const int answered = RunRequest(http, nullptr, 0);
  const std::string text = answered ? http.GetRecv() : std::string();
  IksPtr doc = ParseXml(text);
  const char* sid = doc ? iks_find_cdata(doc.get(), "sid") : nullptr;
  if (sid && !*sid) sid = nullptr;

  // A logout while the login was under way ends it here; a session the
  // server opened meanwhile is closed again.
  auto endAfterStop = [&] {
    if (sid) {
      SetSid(sid);
      LogoutWAP(route);
    }
    EndAfterStop();
    return 0;
  };
  if (Stopped()) return endAfterStop();
  if (!answered) {
    SetLastErrorText("登录服务器连接失败");
    OnConnectionLost(nullptr);
    return 0;
  }
  if (!doc) {
    SetLastErrorText("登录服务器应答数据非法！");
    OnConnectionLost(nullptr);
    return 0;
  }
  m_nState.store(eConnecting);
  if (Stopped()) return endAfterStop();

  std::string stanza;
  if (sid) {
    iks* iq = iks_find(doc.get(), "iq");
    stanza = iq ? NodeToString(iq) : "<iq type='result' id='auth'/>";
    SetSid(sid);
    m_sendThread.SetModel(route.model);
    m_sendThread.SetProxy(route.proxyKind, route.proxyHost.c_str(), route.proxyPort,
                          route.proxyUser.c_str(), route.proxyPassword.c_str());
    m_sendThread.Start(this, route.server.c_str(), sid);
  } else {
    // The server refused: its answer becomes the auth answer, as an error
    // iq unless it is one already.
    stanza = text;
    if (stanza.find("<jabber") != std::string::npos) {
      size_t gt = stanza.find('>');
      stanza = gt == std::string::npos ? std::string() : stanza.substr(gt + 1);
      size_t end = stanza.find("</jabber>");
      if (end != std::string::npos) stanza.resize(end);
    }
    if (stanza.find("<iq") == std::string::npos)
      stanza = "<iq type='error' id='auth'>" + stanza + "</iq>";
  }
  IksPtr node = ParseXml(stanza);
  if (!node) {
    SetLastErrorText("登录服务器应答数据非法！");
    OnConnectionLost(nullptr);
    return 0;
  }
  m_notifier.PostStanza(node.release());
  return sid ? 1 : 0;
}

// The sid of the HTTP login is kept where the stream id of a TCP session is.
void XMPPDispatcher::SetSid(const std::string& sid) {
  std::lock_guard<std::mutex> lock(m_loginMu);
  m_strStreamId = sid;
}

std::string XMPPDispatcher::GetSid() const {
  std::lock_guard<std::mutex> lock(m_loginMu);
  return m_strStreamId;
}

bool XMPPDispatcher::QueueForUpload(iks* node) {
  return m_sendThread.AddRequest(MakeEnvelope(NodeToString(node)));
}

void XMPPDispatcher::LogoutWAP(const HttpRoute& route) {
  // The goodbye goes out while the engine stops: it is not one of the
  // session's requests that a stop aborts (the stop repeats its aborts until
  // the engine ends, which would cut it off); a short time-out bounds it.
  CSimpleHttpClient http;
  route.Prepare(http, "/logout-sid.xml?sid=" + UrlEncode(GetSid()) + "&version=null",
                HTTP_TYPE_GET, true);
  http.SetTimeout(kLogoutTimeoutMs);
  http.Process(nullptr, 0);
}

void XMPPDispatcher::PollLoop(const HttpRoute& route) {
  const std::string path = "/cache.xml?sid=" + UrlEncode(GetSid());
  for (;;) {
    // The upload thread reported the connection lost; the host logs out.
    if (m_bUploadLost.load()) return;
    if (m_nState.load() < eConnecting || Stopped()) {
      m_nState.store(eDisconnected);
      LogoutWAP(route);
      m_notifier.Post(NotifyClosed);
      return;
    }
    route.Prepare(m_http, path, HTTP_TYPE_GET);
    const int answered = m_http.Process(nullptr, 0);
    std::string text = answered ? m_http.GetRecv() : std::string();
    m_http.ResetConnect();

    // What came: an envelope of stanzas (cut after its first end tag), an
    // empty one, or something that is no envelope at all (a proxy's page),
    // which counts as a failed poll.
    IksPtr envelope;
    bool isEnvelope = false;
    if (answered && StartsWith(text, "<jabber")) {
      size_t end = text.find("</jabber>");
      if (end != std::string::npos) {
        text.resize(end + std::strlen("</jabber>"));
        envelope = ParseXml(text);
        isEnvelope = true;
      } else {
        // "<jabber/>": an envelope without stanzas.
        envelope = ParseXml(text);
        isEnvelope = envelope && std::strcmp(iks_name(envelope.get()), "jabber") == 0 &&
                     !iks_child(envelope.get());
      }
    }
    if (!isEnvelope) {
      if (m_bUploadLost.load() || m_nState.load() < eConnecting || Stopped()) continue;
      const uint64_t now = ProgramClock().NowMs();
      if (!m_bPollFailing) {
        m_bPollFailing = true;
        m_tFirstPollFailure = now;
      }
      if (now - m_tFirstPollFailure >= uint64_t(m_nPollFailureLimit) * 1000) {
        m_nState.store(eDisconnected);
        m_notifier.Post(NotifyPollTimeout);
        return;
      }
      WaitForInquire();
      continue;
    }
    m_bPollFailing = false;
    iks* first = envelope ? iks_first_tag(envelope.get()) : nullptr;
    if (first) {
      if (m_notifier.HasWindow()) {
        for (iks* x = first; x; x = iks_next_tag(x)) m_notifier.PostStanza(iks_copy(x));
      }
      envelope.reset();
      EnterRealtime();
    }
    WaitForInquire();
  }
}

// ---- waits ----

void XMPPDispatcher::EnterRealtime() {
  std::lock_guard<CriticalSection> lock(m_lock);
  m_nWaitStage = 0;
  m_nPollCount = 0;
}

int XMPPDispatcher::GetWaitStage() {
  std::lock_guard<CriticalSection> lock(m_lock);
  return m_nWaitStage;
}

void XMPPDispatcher::AwakeSleepMode() { m_hWapUnattendPollEvent.Set(); }

void XMPPDispatcher::OnUploadLost() {
  if (m_nState.load() < eConnecting || Stopped()) return;
  m_bUploadLost.store(true);
  SetLastErrorText("和服务器的连接断开");
  OnConnectionLost(nullptr);
  // The engine stops polling at once.
  m_http.ResetConnect();
  m_hWaitEvent.Set();
  m_hWapUnattendPollEvent.Set();
}

bool XMPPDispatcher::WaitOn(ClockEvent& ev, uint64_t deadline) {
  m_waitDeadline.store(deadline);
  ++m_nWaitCount;
  bool signalled = ev.WaitUntil(deadline);
  m_waitDeadline.store(0);
  return !signalled;
}

void XMPPDispatcher::WaitForInquire() {
  if (m_nModel.load() == 0) return;
  if (m_nState.load() == eDisconnected || Stopped() || m_bUploadLost.load()) return;
  int unattended = 0, unused = 0;
  m_notifier.SendWaitQuery(&unattended, &unused);
  int cap;
  {
    std::lock_guard<CriticalSection> lock(m_lock);
    cap = m_nWaitStageCap;
  }
  if (unattended && cap != 0)
    UnattendedWait();
  else
    BackoffWait();
}

void XMPPDispatcher::UnattendedWait() {
  m_hWapUnattendPollEvent.Reset();
  // A stop between the look at the state and the reset is not lost.
  if (Stopped() || m_bUploadLost.load()) return;
  if (WaitOn(m_hWapUnattendPollEvent, ProgramClock().NowMs() + kUnattendedWaitMs)) return;
  // Woken (the host's AwakeSleepMode, or a stop): the spacing starts again.
  EnterRealtime();
}

void XMPPDispatcher::BackoffWait() {
  int stage, length;
  {
    std::lock_guard<CriticalSection> lock(m_lock);
    if (m_nWaitStage < 0 || m_nWaitStage > 4) m_nWaitStage = 0;
    stage = m_nWaitStage;
    length = m_nStageSeconds[stage];
  }
  m_hWaitEvent.Reset();
  if (Stopped() || m_bUploadLost.load()) return;
  const uint64_t start = ProgramClock().NowMs();
  const int slices = length / 7;
  for (int i = 1; i <= slices; ++i) {
    if (!WaitOn(m_hWaitEvent, start + uint64_t(i) * kSliceMs)) return;  // a stop
    std::lock_guard<CriticalSection> lock(m_lock);
    // Stanzas came or an upload went out meanwhile: poll now.
    if (m_nWaitStage != stage) return;
  }
  std::lock_guard<CriticalSection> lock(m_lock);
  ++m_nPollCount;
  if (stage <= m_nWaitStageCap && m_nPollCount >= m_nStageRounds[stage]) {
    m_nWaitStage = stage + 1;
    m_nPollCount = 0;
  } else if (m_nWaitStage > m_nWaitStageCap) {
    m_nWaitStage = m_nWaitStageCap;
    m_nPollCount = 0;
  }
}
