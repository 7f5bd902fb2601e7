/*
 * Obtains a new account from the registration component, either with stanzas on the stream or with
 * a complete exchange over HTTP. Over HTTP a first request brings a random id, the host is told,
 * and a loop waits for m_confirm and sends the confirmation until an answer other than 602, a
 * failure, a timeout or a stop ends it. SendRandID serves both roads: it writes the confirmation
 * to the stream or only sets that event. The random id passes from SendRegisterInfo to
 * BuildRandIDQuery through the stored record, so the record must be stored before a confirmation
 * is built.
 */
#include "xmpp/Preregister.h"

#include <cstdlib>
#include <cstring>

#include "core/ServiceConfig.h"
#include "core/Text.h"
#include "platform/Clock.h"
#include "xmpp/HttpPolling.h"
#include "xmpp/StanzaUtil.h"
#include "xmpp/XMPPDispatcher.h"

const char* const kRegisterFailedText = "注册新用户失败";
const char* const kRegisterRetryText = "注册出错，请重新注册。";
const char* const kRegisterNoAnswerText = "注册服务器连接失败";
const char* const kRegisterGarbageText = "注册服务器应答数据非法！";

namespace {

// Each pass of the wait gets this full minute again: a wait begun at 5000 ms ends at 65000. The
// wait value the component names goes to the host only and does not change it.
constexpr uint32_t kConfirmWaitMs = 60000;


// A child's attribute (null when the child or the attribute is missing).
const char* ChildAttrib(iks* parent, const char* child, const char* attrib) {
  iks* c = parent ? iks_find(parent, child) : nullptr;
  return c ? iks_find_attrib(c, attrib) : nullptr;
}

// The text belongs to the node, so it must be copied before the answer's document is freed.
const char* ChildText(iks* parent, const char* child) {
  return parent ? iks_find_cdata(parent, child) : nullptr;
}

}  // namespace

const PreregisterSettings& GetPreregisterSettings() {
  static const PreregisterSettings settings;
  return settings;
}

// "123@mur" gives "123"; a name without '@' comes back whole, and one that starts with '@' gives
// an empty string.
std::string CutAtDomain(const std::string& user) {
  size_t at = user.find('@');
  return at == std::string::npos ? user : user.substr(0, at);
}

std::string MobileTakenText(const std::string& user) {
  return "此手机号已注册过Zavi,Zavi号:" + user +
         ",密码:.请点击登录界面的'找回密码'取回.一个手机号只能注册一个免费Zavi号.想要新的Zavi号,"
         "请您登录Zavi后到『社区－安全中心－新号』购买.";
}

iks* MakePreregisterRequest() {
  const PreregisterSettings& s = GetPreregisterSettings();
  iks* iq = iks_new("iq");
  iks_insert_attrib(iq, "type", "set");
  iks_insert_attrib(iq, "to", s.componentJid);
  iks_insert_attrib(iks_insert(iq, "query"), "xmlns", s.ns);
  return iq;
}

iks* MakeRandIdQuery(const std::string& randidUtf8) {
  const PreregisterSettings& s = GetPreregisterSettings();
  iks* iq = iks_new("iq");
  iks_insert_attrib(iq, "type", "get");
  iks_insert_attrib(iq, "to", s.componentJid);
  iks* query = iks_insert(iq, "query");
  iks_insert_attrib(query, "xmlns", s.ns);
  iks_insert_cdata(iks_insert(query, "randid"), randidUtf8.c_str(), randidUtf8.size());
  return iq;
}

// ---- the registration ----

int Preregistration::SendPreRegister() {
  // The request is still owned here after the write and is freed at once; the result is 1 whatever
  // the write did.
  iks* iq = MakePreregisterRequest();
  m_engine.WriteOnStream(iq);
  iks_delete(iq);
  return 1;
}

iks* Preregistration::BuildRandIDQuery() {
  std::string randid;
  {
    // Only the copy of the id is made under the lock; the tree is built after it is released.
    std::lock_guard<std::mutex> lock(m_mu);
    randid = WireText(m_registerInfo.randid.c_str());
  }
  return MakeRandIdQuery(randid);
}

void Preregistration::QueryPresetAuth() {
  const PreregisterSettings& s = GetPreregisterSettings();
  iks* iq = iks_new("iq");
  iks_insert_attrib(iq, "type", "get");
  iks_insert_attrib(iq, "id", "auth");
  iks_insert_attrib(iq, "to", s.lookupDomain);
  iks* query = iks_insert(iq, "query");
  iks_insert_attrib(query, "xmlns", "jabber:iq:auth");
  const std::string& presetUser = GetServiceConfig().preregUser;
  iks_insert_cdata(iks_insert(query, "username"), presetUser.c_str(), presetUser.size());
  m_engine.WriteOnStream(iq);
  iks_delete(iq);
}

void Preregistration::SendRandID() {
  if (m_engine.m_nModel.load() != 0) {
    // The HTTP exchange waits for this; it sends the confirmation itself.
    m_confirm.Set();
    return;
  }
  iks* iq = BuildRandIDQuery();
  m_engine.WriteOnStream(iq);
  iks_delete(iq);
}

void Preregistration::SendRegisterInfo(const RegisterInfo& info) {
  {
    std::lock_guard<std::mutex> lock(m_mu);
    // The record is stored before the host is told, so a host that confirms from inside its
    // handler finds the new id. The lock is released first because BuildRandIDQuery takes the same
    // non-recursive mutex.
    m_registerInfo = info;
  }
  // The host gets the address of the caller's record, which for RunHttp is a local variable: the
  // pointer must not be kept after the call.
  m_engine.m_notifier.Send(NotifyRegisterInfo, reinterpret_cast<LPARAM>(&info));
}

void Preregistration::PostNotifyText(XMPPNotifyCode code, const char* text) {
  std::string copy = text ? text : "";
  {
    std::lock_guard<std::mutex> lock(m_mu);
    m_strRegisterError = copy;
  }
  m_engine.m_notifier.PostText(code, copy);
}

Preregistration::IqAnswer Preregistration::Exchange(const std::string& domain, const HttpRoute& route,
                                                    const char* request, int length) {
  // The '@' and the parameter names stay outside UrlEncode, so they keep their meaning as
  // separators whatever the configured values contain.
  const std::string path = "/pub/preregister.xml?jid=" + UrlEncode(GetServiceConfig().preregUser) + "@" +
                           UrlEncode(domain) + "&pass=" + UrlEncode(GetServiceConfig().preregPassword);
  CSimpleHttpClient http;
  route.Prepare(http, path, HTTP_TYPE_POST);
  if (!m_http.RunRequest(http, request, length)) {
    m_engine.SetLastErrorText(kRegisterNoAnswerText);
    m_engine.OnConnectionLost(nullptr);
    return {};
  }
  IqAnswer answer;
  answer.doc = ParseXml(http.GetRecv());
  if (!answer.doc) {
    m_engine.SetLastErrorText(kRegisterGarbageText);
    m_engine.OnConnectionLost(nullptr);
    return {};
  }
  // The iq is looked up as a child of the parsed root and points into doc, so the two travel
  // together in IqAnswer and the iq is valid only as long as doc lives.
  answer.iq = iks_find(answer.doc.get(), "iq");
  if (!answer.iq) return {};
  return answer;
}

void Preregistration::RunHttp(const std::string& domain, const HttpRoute& route) {
  m_engine.m_nState.store(eConnecting);
  if (m_engine.Stopped()) {
    m_engine.EndAfterStop();
    return;
  }
  // A confirmation counts from the moment the host can know the number,
  // even when it comes while the host still handles the record.
  m_confirm.Reset();
  const std::string request = NodeToString(IksPtr(MakePreregisterRequest()).get());
  {
    // This block frees the first answer before the long wait; what is needed later has been copied
    // into the stored record.
    IqAnswer answer = Exchange(domain, route, request.c_str(), int(request.size()));
    if (!answer.iq) return;
    iks* query = iks_find(answer.iq, "query");
    // A refusal ends the road with the component's own error text, or with the fixed text when it
    // gives none.
    if (!Equals(iks_find_attrib(answer.iq, "type"), "result")) {
      std::string text = ReceivedText(ChildText(query, "error"));
      m_engine.SetLastErrorText(text.empty() ? kRegisterFailedText : text);
      m_engine.OnConnectionLost(nullptr);
      return;
    }
    const char* randid = ChildText(query, "randid");
    if (!randid || !*randid) return;
    RegisterInfo info;
    info.mobile = ReceivedText(ChildAttrib(query, "validate", "mobile"));
    info.randid = ReceivedText(randid);
    const char* wait = ChildAttrib(query, "validate", "wait");
    info.wait = wait ? std::atoi(wait) : 0;
    SendRegisterInfo(info);
  }
  for (;;) {
    // The host confirms with SendRandID; a stop ends the wait too.
    const bool timedOut = m_http.WaitOn(m_confirm, ProgramClock().NowMs() + kConfirmWaitMs);
    // A stop sets the same event as a confirmation, so a wait that did not time out proves nothing
    // by itself: the state and the stop flag must be checked before the confirmation is sent.
    if (timedOut || m_engine.m_nState.load() == eDisconnected || m_engine.Stopped()) {
      m_engine.SetLastErrorText(kRegisterRetryText);
      m_engine.OnConnectionLost(nullptr);
      return;
    }
    const std::string confirm = NodeToString(IksPtr(BuildRandIDQuery()).get());
    IqAnswer answer = Exchange(domain, route, confirm.c_str(), int(confirm.size()));
    if (!answer.iq) return;
    const char* type = iks_find_attrib(answer.iq, "type");
    iks* query = iks_find(answer.iq, "query");
    if (Equals(type, "result")) {
      m_engine.SetUser(CutAtDomain(ReceivedText(ChildText(query, "username"))).c_str());
      m_engine.SetPassword(ReceivedText(ChildText(query, "password")).c_str());
      m_engine.NotifyRegistered();
      return;
    }
    if (!Equals(type, "error")) return;
    const std::string code = ReceivedText(ChildAttrib(query, "error", "code"));
    // Code 602 is the one answer that leads to another pass. The event is reset before the host is
    // notified; the other way round, a quick new confirmation would be wiped out and the wait
    // would run to its timeout.
    if (code == "602") {
      // Not confirmed yet: the host hears the wait and may confirm again.
      m_confirm.Reset();
      PostNotifyText(NotifyRegisterError, ReceivedText(ChildAttrib(query, "validate", "wait")).c_str());
      continue;
    }
    // Here username names the account that already owns the number, so it goes into the message
    // and is not stored as the engine's user.
    if (code == "603") {
      m_engine.OnConnectionLost(
          MobileTakenText(CutAtDomain(ReceivedText(ChildText(query, "username")))).c_str());
      return;
    }
    m_engine.OnConnectionLost(ReceivedText(ChildText(query, "error")).c_str());
    return;
  }
}

void Preregistration::LookUpMobile(const HttpRoute& route) {
  const PreregisterSettings& s = GetPreregisterSettings();
  m_engine.m_nState.store(eConnecting);
  if (m_engine.Stopped()) {
    m_engine.EndAfterStop();
    return;
  }
  CSimpleHttpClient http;
  route.Prepare(http,
                "/pub/getmobile.xml?jid=" + UrlEncode(GetServiceConfig().preregUser) + "@" + UrlEncode(s.lookupDomain),
                HTTP_TYPE_GET);
  if (!m_http.RunRequest(http, nullptr, 0)) return;
  std::string text = http.GetRecv();
  // Strips a wrapper element by hand: "<jabber a='1'><iq/></jabber>" becomes "<iq/>". Without a
  // closing tag the rest is kept, an opening tag that never ends leaves nothing, and text without
  // the wrapper is parsed as it is.
  size_t open = text.find("<jabber");
  if (open != std::string::npos) {
    size_t gt = text.find('>', open);
    text = gt == std::string::npos ? std::string() : text.substr(gt + 1);
    size_t end = text.find("</jabber>");
    if (end != std::string::npos) text.resize(end);
  }
  IksPtr node = ParseXml(text);
  if (!node) return;
  // release() gives the node up to the notifier, so it is not freed when this method returns.
  m_engine.m_notifier.PostStanza(node.release());
}
