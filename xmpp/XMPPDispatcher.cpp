#include "xmpp/XMPPDispatcher.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "core/Crypto.h"
#include "core/Text.h"
#include "platform/Clock.h"
#include "xmpp/StanzaUtil.h"

namespace {

std::atomic<int> s_nRequestId{1};

// What the host hears in place of the server's answer when the server
// refuses the login with a <failure/>: the refusal of its auth request.
const char* const kRefusedAuthAnswer = "<iq type='error' id='auth'><error code='401'/></iq>";

}  // namespace

XMPPDispatcher::XMPPDispatcher() = default;

XMPPDispatcher::~XMPPDispatcher() {
  Shutdown();
  m_writer.Shutdown();
  parvel::iks_stream_delete(m_parser.load());
}

iksparser* XMPPDispatcher::Parser() {
  if (iksparser* parser = m_parser.load(std::memory_order_acquire)) return parser;
  std::lock_guard<std::mutex> lock(m_parserMu);
  iksparser* parser = m_parser.load(std::memory_order_relaxed);
  if (!parser) {
    parser = parvel::iks_stream_new("jabber:client", this, StreamHook);
    m_parser.store(parser, std::memory_order_release);
  }
  return parser;
}

int XMPPDispatcher::StreamHook(void* user_data, int type, iks* node) {
  return static_cast<XMPPDispatcher*>(user_data)->OnStreamNode(type, node);
}

// ---- session ----

int XMPPDispatcher::Start() {
  if (m_nState.load() >= eConnecting) {
    SetLastErrorText("连接已经建立");
    return 0;
  }
  if (GetConfigPath().empty()) {
    SetLastErrorText("没有指定的配置文件");
    return 0;
  }
  // A thread still ending a session (an allocation after a logout, the
  // HTTP logout) is stopped and joined, never killed.
  if (IsRunning()) StopAndJoin();
  m_nRunStopCount = m_nStopCount.load();
  m_notifier.CancelSends(false);
  return Thread::Start() ? 1 : 0;
}

void XMPPDispatcher::RequestStop() {
  // The count goes up before the state goes down: an engine that sets its
  // state and then finds the count unchanged knows that a later stop will
  // still bring the state down after it.
  ++m_nStopCount;
  m_nState.store(eDisconnected);
  m_writer.End();      // nothing more of this session goes out
  m_poster.Cancel();   // no stanza of this session reaches the host any more
  m_alloter.Cancel();  // a running allocation ends soon
}

void XMPPDispatcher::Disconnect() {
  // No stream yet: nothing was ever connected.
  iksparser* parser = m_parser.load(std::memory_order_acquire);
  if (!parser) return;
  std::lock_guard<std::mutex> lock(m_disconnectMu);
  parvel::iks_disconnect(parser);
}

void XMPPDispatcher::AbortWaits() {
  m_http.Abort();
  m_prereg.ReleaseConfirmation();
}

void XMPPDispatcher::Stop() {
  RequestStop();
  m_notifier.Post(NotifyClosed);
  if (m_nModel.load() == 0) {
    Disconnect();
  } else {
    // The poll (or the login) ends at once, every wait ends, the uploads
    // stop; the engine thread then logs out and says NotifyClosed again.
    AbortWaits();
    m_http.StopUploads();
  }
}

void XMPPDispatcher::StopSilently() {
  RequestStop();
  if (m_nModel.load() == 0) {
    Disconnect();
  } else {
    // A waiting poll loop sees the state at the end of its wait.
    m_http.StopUploads();
  }
}

void XMPPDispatcher::OnStopRequested() {
  RequestStop();
  Disconnect();
  AbortWaits();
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
      AbortWaits();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  Terminate();  // joins
  m_http.StopUploads();
}

void XMPPDispatcher::Shutdown() {
  m_notifier.SetWindow(nullptr);
  StopAndJoin();
}

void XMPPDispatcher::EndAfterStop() {
  m_nState.store(eDisconnected);
  m_notifier.Post(NotifyClosed);
}

DWORD XMPPDispatcher::Run() {
  TransmitModel model = static_cast<TransmitModel>(m_nModel.load());
  {
    const ProxySettings proxy = m_settings.Proxy();
    m_alloter.SetModel(model);
    m_alloter.SetProxy(proxy.kind, proxy.host.c_str(), proxy.port, proxy.user.c_str(), proxy.password.c_str());
  }
  int ok = m_alloter.QueryServerInfo();
  if (Stopped()) {
    EndAfterStop();
    return 0;
  }
  if (!ok) {
    SetLastErrorText(m_alloter.GetError() ? m_alloter.GetError() : "");
    if (m_alloter.GetResult() == 2) {
      m_nState.store(eDisconnected);
      m_notifier.PostText(m_alloter.GetErrorCode() == 1006 ? NotifyAllocHttpError : NotifyFatalError,
                          GetLastError());
    } else {
      OnConnectionLost(nullptr);
    }
    return 0;
  }
  if (m_alloter.GetResult() == 1) {
    SetLastErrorText(m_alloter.GetError() ? m_alloter.GetError() : "");
    m_nState.store(eDisconnected);
    m_notifier.PostText(NotifyWarning, GetLastError());
  }
  char host[128] = {0};
  int port = 0;
  m_alloter.GetXMPPServerInfo(host, port);
  host[sizeof host - 1] = '\0';
  std::string domain = WireText(g_gateway_service);
  if (model == 0)
    RunTCP(domain, host, port);
  else
    RunWAP(domain, host, port);
  return 0;
}

const char* XMPPDispatcher::ConnectErrorText(int result) {
  switch (result) {
    case parvel::IKS_R_NODNS: return "服务器域名解析失败";
    case parvel::IKS_R_NOSOCK: return "创建网络资源失败";
    case parvel::IKS_R_NOCONN: return "连接被拒绝或者服务器应答数据非法";
    default: return "Zavi服务器连接失败";
  }
}

void XMPPDispatcher::RunTCP(const std::string& domain, const char* host, int port) {
  m_nState.store(eConnecting);
  iksparser* const parser = Parser();
  if (!parser) {
    // No memory, or no XML library: the connect fails before it begins.
    if (Stopped()) {
      EndAfterStop();
      return;
    }
    SetLastErrorText(ConnectErrorText(parvel::IKS_R_NOMEM));
    OnConnectionLost(nullptr);
    return;
  }
  m_poster.Begin();
  m_writer.Begin(parser);
  if (Stopped()) {
    m_writer.End();
    m_poster.Cancel();
    EndAfterStop();
    return;
  }
  int r = parvel::iks_connect_tcp(parser, domain.c_str(), host, port,
                                  static_cast<uint32_t>(m_alloter.GetSessionID()),
                                  static_cast<uint32_t>(m_alloter.GetSeed()));
  if (Stopped()) {
    m_writer.End();
    Disconnect();
    EndAfterStop();
    return;
  }
  if (r != parvel::IKS_R_OK) {
    m_writer.End();
    Disconnect();
    SetLastErrorText(ConnectErrorText(r));
    OnConnectionLost(nullptr);
    return;
  }
  const int timeout = (m_alloter.GetTimeOut() + 180) * 1000;
  m_nStreamEnd = kStreamGoesOn;
  // Reads wait one keep-alive period at a time, and only what the server
  // says counts as its life: an element (a stanza, an answer), never the
  // whitespace between elements. A server that only sends whitespace, or
  // a peer in between that keeps the connection up with it, is thus as
  // silent as one that sends nothing. Logged in, a silent period sends the
  // keep-alive, and a second one without a stanza since ends the session.
  // Before that (the login), silence counts up to the stream's own
  // time-out (the host's login timer watches the login as a whole).
  bool askedForAnswer = false;
  unsigned answeredMark = 0;  // the stanza count when the keep-alive went
  int silentMs = 0;           // silence counted during the login
  for (;;) {
    if (m_nState.load() < eConnecting) {
      m_writer.End();
      Disconnect();
      m_poster.Cancel();
      m_notifier.Post(NotifyClosed);
      return;
    }
    const int wait = std::min(kKeepAliveIdleMs, timeout - silentMs);
    const unsigned before = m_nStanzas;
    r = parvel::iks_recv_elements(parser, wait);
    if (r == parvel::IKS_R_OK || r == parvel::IKS_R_HOOK) continue;
    if (r != parvel::IKS_R_RWERR || !parvel::iks_recv_timed_out(parser)) break;
    // No element for the whole wait since the last one.
    if (m_nState.load() >= eLoggedIn) {
      silentMs = 0;
      if (askedForAnswer && m_nStanzas == answeredMark) break;
      askedForAnswer = true;
      answeredMark = m_nStanzas;
      SendKeepAlive();
      continue;
    }
    silentMs = (m_nStanzas != before ? 0 : silentMs) + wait;
    if (silentMs >= timeout) break;
  }
  m_writer.End();
  Disconnect();
  if (!m_notifier.HasWindow() || m_nState.load() < eConnecting || Stopped()) {
    m_poster.Cancel();
    if (m_notifier.HasWindow()) m_notifier.Post(NotifyClosed);
    return;
  }
  // What arrived before the connection ended reaches the host before the
  // notice that it ended.
  m_poster.Flush();
  m_poster.Cancel();
  if (m_nStreamEnd == kStreamLoginRefused) {
    // The host hears the refusal as the answer to its login request, as
    // when the server refuses the jabber:iq:auth request itself.
    m_notifier.PostStanza(ParseXml(kRefusedAuthAnswer).release());
    return;
  }
  if (m_nStreamEnd == kStreamConflict) {
    // The number logged in elsewhere: the host hears it as when the service
    // reports the own address unavailable, not as a network failure.
    m_notifier.PostStanza(OwnAddressGone());
    return;
  }
  SetLastErrorText(StreamEndText(r, m_nStreamEnd));
  OnConnectionLost(nullptr);
}

const char* XMPPDispatcher::StreamEndText(int result, int end) {
  // One bad element ends the stream (XML allows no repair); the user is
  // told that the server's data, not the network, ended the session.
  if (end == kStreamGoesOn && result == parvel::IKS_R_NOMEM) return kStreamTooLargeText;
  if (end == kStreamGoesOn && result == parvel::IKS_R_BADXML) return kStreamMalformedText;
  return "请确定网络是否连通";
}

int XMPPDispatcher::OnStreamNode(int type, iks* node) {
  switch (type) {
    case parvel::IKS_STREAM_START: {
      if (!node) return parvel::IKS_R_BADXML;
      const char* id = iks_find_attrib(node, "id");
      m_settings.SetStreamId(id ? id : "");
      m_notifier.Post(NotifyConnected);
      if (m_settings.HasUser())
        SendAuth();
      else
        m_prereg.SendPreRegister();
      iks_delete(node);
      return parvel::IKS_R_OK;
    }
    case parvel::IKS_STREAM_NORMAL: {
      if (!node) return parvel::IKS_R_BADXML;
      ++m_nStanzas;
      NoteRead();
      const char* name = iks_name(node);
      if (Equals(name, "iq") && Equals(iks_find_attrib(node, "id"), kKeepAliveId)) {
        // The answer to the engine's keep-alive, whatever it says.
        iks_delete(node);
        return parvel::IKS_R_OK;
      }
      if (Equals(name, "failure")) {
        // The service refused the login: the session ends here, with the
        // socket closed, so nothing more of it is read.
        m_nStreamEnd = kStreamLoginRefused;
        iks_delete(node);
        return parvel::IKS_R_BADXML;
      }
      if (Equals(name, "success")) {
        parvel::iks_send_header(Parser(), "mur", 0, 0);
        iks_delete(node);
        return parvel::IKS_R_OK;
      }
      if (!m_notifier.HasWindow()) {
        iks_delete(node);
        return parvel::IKS_R_OK;
      }
      // The poster holds back a stanza close behind the previous post and
      // sends what arrived meanwhile with it; reading goes on.
      m_poster.Push(node);
      return parvel::IKS_R_OK;
    }
    case parvel::IKS_STREAM_ERROR:
      m_nStreamEnd = IsLoginElsewhere(node) ? kStreamConflict : kStreamError;
      if (node) iks_delete(node);
      return parvel::IKS_R_BADXML;
    case parvel::IKS_STREAM_STOP:
      // The server ended its stream: nothing that follows is read, even
      // when it came in the same packet.
      m_nStreamEnd = kStreamClosed;
      return parvel::IKS_R_NOCONN;
    default:
      return parvel::IKS_R_OK;
  }
}

bool XMPPDispatcher::IsLoginElsewhere(iks* streamError) {
  return streamError && Equals(iks_name(streamError), "stream:error") && iks_find(streamError, "conflict");
}

iks* XMPPDispatcher::OwnAddressGone() const {
  const std::string user = WireText(m_settings.Login().user.c_str());
  iks* presence = iks_new("presence");
  if (!presence) return nullptr;
  iks_insert_attrib(presence, "type", "unavailable");
  iks_insert_attrib(presence, "from", (user + "@" + WireText(g_gateway_service)).c_str());
  return presence;
}

void XMPPDispatcher::SendKeepAlive() {
  iks* iq = iks_new("iq");
  iks_insert_attrib(iq, "type", "get");
  iks_insert_attrib(iq, "id", kKeepAliveId);
  iks_insert_attrib(iks_insert(iq, "ping"), "xmlns", "urn:xmpp:ping");
  // A write that fails ends the wait that follows (the stream is shut).
  WriteOnStream(iq);
  iks_delete(iq);
}

void XMPPDispatcher::SendAuth() {
  const LoginValues login = m_settings.Login();
  const std::string user = WireText(login.user.c_str());
  const std::string password = WireText(login.password.c_str());
  const std::string resource = WireText(login.resource.c_str());
  const std::string streamId = m_settings.StreamId();
  iks* iq = iks_new("iq");
  iks_insert_attrib(iq, "type", "set");
  iks_insert_attrib(iq, "id", "auth");
  iks* query = iks_insert(iq, "query");
  iks_insert_attrib(query, "xmlns", "jabber:iq:auth");
  iks_insert_cdata(iks_insert(query, "username"), user.c_str(), user.size());
  iks_insert_cdata(iks_insert(query, "resource"), resource.c_str(), resource.size());
  if (!streamId.empty()) {
    std::string digest = Sha1Hex(streamId + password);
    iks_insert_cdata(iks_insert(query, "digest"), digest.c_str(), digest.size());
  } else {
    // A server header without an id: the service expects the password in
    // the clear then.
    iks_insert_cdata(iks_insert(query, "password"), password.c_str(), password.size());
  }
  WriteOnStream(iq);  // a failure shows in the receive loop
  iks_delete(iq);
}

bool XMPPDispatcher::WriteOnStream(iks* node) { return m_writer.Write(NodeToString(node)); }

void XMPPDispatcher::SendXmlPacket(const char* xml) {
  if (m_nModel.load() != 0) return;
  m_writer.Write(WireText(xml));
}

int XMPPDispatcher::Send(iks* node) {
  if (!node) return 0;
  if (m_nState.load() < eLoggedIn) {
    SetLastErrorText("请确定已经连接到服务器");
    iks_delete(node);
    return 0;
  }
  bool ok;
  if (m_nModel.load() == 0)
    ok = WriteOnStream(node);  // the writer's thread writes it
  else
    ok = m_http.QueueForUpload(node);
  iks_delete(node);
  if (!ok) {
    SetLastErrorText("和服务器的连接断开");
    return 0;
  }
  return 1;
}

int XMPPDispatcher::NextRequestId() { return ++s_nRequestId; }
int XMPPDispatcher::NextId() { return NextRequestId(); }

// ---- errors and notices ----

void XMPPDispatcher::SetLastErrorText(const std::string& text) {
  std::lock_guard<std::mutex> lock(m_errMu);
  m_strLastError = text;
}

std::string XMPPDispatcher::GetLastError() const {
  std::lock_guard<std::mutex> lock(m_errMu);
  return m_strLastError;
}

void XMPPDispatcher::OnConnectionLost(const char* text) {
  if (text) SetLastErrorText(text);
  m_notifier.PostText(NotifyConnectionLost, GetLastError());
}

void XMPPDispatcher::NotifyRegistered() { m_notifier.Send(XMPPNotifyCode::NotifyRegistered); }

// ---- settings ----

void XMPPDispatcher::GetModel(TransmitModel& model, int& cap) const {
  model = static_cast<TransmitModel>(m_nModel.load());
  cap = const_cast<HttpPolling&>(m_http).GetCap();
}

void XMPPDispatcher::SetModel(TransmitModel model, int cap) {
  if (cap >= 0) m_http.SetCap(cap);
  m_nModel.store(static_cast<int>(model));
}

void XMPPDispatcher::GetProxy(ProxyModel& kind, std::string& host, int& port, std::string& user,
                              std::string& password) const {
  const ProxySettings proxy = m_settings.Proxy();
  kind = proxy.kind;
  host = proxy.host;
  port = proxy.port;
  user = proxy.user;
  password = proxy.password;
}

std::atomic<int>* XMPPDispatcher::GatewayState(const char* gateway) {
  if (Equals(gateway, g_gateway_msn)) return &m_nMsnState;
  if (Equals(gateway, g_gateway_yahoo)) return &m_nYahooState;
  if (Equals(gateway, g_gateway_qq)) return &m_nQQState;
  if (Equals(gateway, g_gateway_icq)) return &m_nIcqState;
  return nullptr;
}

const std::atomic<int>* XMPPDispatcher::GatewayState(const char* gateway) const {
  return const_cast<XMPPDispatcher*>(this)->GatewayState(gateway);
}

ConnectState XMPPDispatcher::GetOtherIMState(const char* gateway) const {
  const std::atomic<int>* s = GatewayState(gateway);
  return static_cast<ConnectState>(s ? s->load() : 0);
}

void XMPPDispatcher::SetOtherIMState(const char* gateway, ConnectState state) {
  if (std::atomic<int>* s = GatewayState(gateway)) s->store(state);
}
