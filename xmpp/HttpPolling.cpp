#include "xmpp/HttpPolling.h"

#include <cstring>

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

HttpRoute HttpPolling::MakeRoute(const char* host, int port) const {
  HttpRoute route;
  route.model = static_cast<TransmitModel>(m_engine.m_nModel.load());
  const ProxySettings proxy = m_engine.m_settings.Proxy();
  route.proxyKind = proxy.kind;
  route.proxyHost = proxy.host;
  route.proxyPort = proxy.port;
  route.proxyUser = proxy.user;
  route.proxyPassword = proxy.password;
  route.server = std::string(host ? host : "") + ":" + std::to_string(port);
  return route;
}

namespace {
// How long the goodbye to the gateway may take at a logout.
constexpr uint32_t kLogoutTimeoutMs = 3000;
}  // namespace

int HttpPolling::RunRequest(CSimpleHttpClient& http, const char* body, int length) {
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

void HttpPolling::Abort() {
  m_http.ResetConnect();
  {
    std::lock_guard<std::mutex> lock(m_httpMu);
    if (m_pRequestHttp) m_pRequestHttp->Reset();
  }
  m_hWaitEvent.Set();
  m_hWapUnattendPollEvent.Set();
}

bool HttpPolling::Ending() const {
  return m_bUploadLost.load() || m_engine.m_nState.load() < eConnecting || m_engine.Stopped();
}

void HttpPolling::Run(const std::string& domain, const char* host, int port) {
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
  m_engine.m_prereg.ResetConfirmation();
  if (m_engine.Stopped()) {
    m_engine.EndAfterStop();
    return;
  }
  const HttpRoute route = MakeRoute(host, port);
  if (m_engine.m_bFindPwd.load()) {
    m_engine.m_prereg.LookUpMobile(route);
    return;
  }
  m_engine.m_notifier.Post(NotifyConnected);
  if (!m_engine.m_settings.HasUser()) {
    m_engine.m_prereg.RunHttp(domain, route);
    return;
  }
  if (Login(domain, route)) PollLoop(route);
  // The session's uploads end with it (also after a poll time-out).
  m_sendThread.Stop();
}

int HttpPolling::Login(const std::string& domain, const HttpRoute& route) {
  const LoginValues login = m_engine.m_settings.Login();
  const std::string user = WireText(login.user.c_str());
  const std::string password = WireText(login.password.c_str());
  const std::string resource = WireText(login.resource.c_str());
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
      m_engine.m_settings.SetStreamId(sid);
      Logout(route);
    }
    m_engine.EndAfterStop();
    return 0;
  };
  if (m_engine.Stopped()) return endAfterStop();
  if (!answered) {
    m_engine.SetLastErrorText("登录服务器连接失败");
    m_engine.OnConnectionLost(nullptr);
    return 0;
  }
  if (!doc) {
    m_engine.SetLastErrorText("登录服务器应答数据非法！");
    m_engine.OnConnectionLost(nullptr);
    return 0;
  }
  m_engine.m_nState.store(eConnecting);
  if (m_engine.Stopped()) return endAfterStop();

  std::string stanza;
  if (sid) {
    iks* iq = iks_find(doc.get(), "iq");
    stanza = iq ? NodeToString(iq) : "<iq type='result' id='auth'/>";
    m_engine.m_settings.SetStreamId(sid);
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
    m_engine.SetLastErrorText("登录服务器应答数据非法！");
    m_engine.OnConnectionLost(nullptr);
    return 0;
  }
  m_engine.m_notifier.PostStanza(node.release());
  return sid ? 1 : 0;
}

bool HttpPolling::QueueForUpload(iks* node) {
  return m_sendThread.AddRequest(MakeEnvelope(NodeToString(node)));
}

void HttpPolling::Logout(const HttpRoute& route) {
  // The goodbye goes out while the engine stops: it is not one of the
  // session's requests that a stop aborts (the stop repeats its aborts until
  // the engine ends, which would cut it off); a short time-out bounds it.
  CSimpleHttpClient http;
  route.Prepare(http, "/logout-sid.xml?sid=" + UrlEncode(m_engine.m_settings.StreamId()) + "&version=null",
                HTTP_TYPE_GET, true);
  http.SetTimeout(kLogoutTimeoutMs);
  http.Process(nullptr, 0);
}

void HttpPolling::PollLoop(const HttpRoute& route) {
  const std::string path = "/cache.xml?sid=" + UrlEncode(m_engine.m_settings.StreamId());
  for (;;) {
    // The upload thread reported the connection lost; the host logs out.
    if (m_bUploadLost.load()) return;
    if (m_engine.m_nState.load() < eConnecting || m_engine.Stopped()) {
      m_engine.m_nState.store(eDisconnected);
      Logout(route);
      m_engine.m_notifier.Post(NotifyClosed);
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
      if (Ending()) continue;
      const uint64_t now = ProgramClock().NowMs();
      if (!m_bPollFailing) {
        m_bPollFailing = true;
        m_tFirstPollFailure = now;
      }
      if (now - m_tFirstPollFailure >= uint64_t(m_nPollFailureLimit) * 1000) {
        m_engine.m_nState.store(eDisconnected);
        m_engine.m_notifier.Post(NotifyPollTimeout);
        return;
      }
      WaitForInquire();
      continue;
    }
    m_bPollFailing = false;
    m_engine.NoteRead();
    iks* first = envelope ? iks_first_tag(envelope.get()) : nullptr;
    if (first) {
      if (m_engine.m_notifier.HasWindow()) {
        // A stream error of a login elsewhere comes as the service's notice
        // of it, as over the stream.
        for (iks* x = first; x; x = iks_next_tag(x))
          m_engine.m_notifier.PostStanza(XMPPDispatcher::IsLoginElsewhere(x) ? m_engine.OwnAddressGone() : iks_copy(x));
      }
      envelope.reset();
      EnterRealtime();
    }
    WaitForInquire();
  }
}

// ---- waits ----

void HttpPolling::EnterRealtime() {
  std::lock_guard<CriticalSection> lock(m_lock);
  m_nWaitStage = 0;
  m_nPollCount = 0;
}

int HttpPolling::GetWaitStage() {
  std::lock_guard<CriticalSection> lock(m_lock);
  return m_nWaitStage;
}

void HttpPolling::SetCap(int cap) {
  std::lock_guard<CriticalSection> lock(m_lock);
  m_nWaitStageCap = cap;
}

int HttpPolling::GetCap() {
  std::lock_guard<CriticalSection> lock(m_lock);
  return m_nWaitStageCap;
}

void HttpPolling::OnUploadLost() {
  if (m_engine.m_nState.load() < eConnecting || m_engine.Stopped()) return;
  m_bUploadLost.store(true);
  m_engine.SetLastErrorText("和服务器的连接断开");
  m_engine.OnConnectionLost(nullptr);
  // The engine stops polling at once.
  m_http.ResetConnect();
  m_hWaitEvent.Set();
  m_hWapUnattendPollEvent.Set();
}

bool HttpPolling::WaitOn(ClockEvent& ev, uint64_t deadline) {
  m_waitDeadline.store(deadline);
  ++m_nWaitCount;
  bool signalled = ev.WaitUntil(deadline);
  m_waitDeadline.store(0);
  return !signalled;
}

void HttpPolling::WaitForInquire() {
  if (m_engine.m_nModel.load() == 0) return;
  if (m_engine.m_nState.load() == eDisconnected || m_engine.Stopped() || m_bUploadLost.load()) return;
  int unattended = 0, unused = 0;
  m_engine.m_notifier.SendWaitQuery(&unattended, &unused);
  if (unattended && GetCap() != 0)
    UnattendedWait();
  else
    BackoffWait();
}

void HttpPolling::UnattendedWait() {
  m_hWapUnattendPollEvent.Reset();
  // A stop between the look at the state and the reset is not lost.
  if (m_engine.Stopped() || m_bUploadLost.load()) return;
  if (WaitOn(m_hWapUnattendPollEvent, ProgramClock().NowMs() + kUnattendedWaitMs)) return;
  // Woken (the host's AwakeSleepMode, or a stop): the spacing starts again.
  EnterRealtime();
}

void HttpPolling::BackoffWait() {
  int stage, length;
  {
    std::lock_guard<CriticalSection> lock(m_lock);
    if (m_nWaitStage < 0 || m_nWaitStage > 4) m_nWaitStage = 0;
    stage = m_nWaitStage;
    length = m_nStageSeconds[stage];
  }
  m_hWaitEvent.Reset();
  if (m_engine.Stopped() || m_bUploadLost.load()) return;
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
