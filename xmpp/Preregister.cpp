#include "xmpp/Preregister.h"

#include <cstdlib>
#include <cstring>

#include "core/ServiceConfig.h"
#include "core/Text.h"
#include "platform/Clock.h"
#include "xmpp/StanzaUtil.h"
#include "xmpp/XMPPDispatcher.h"

const char* const kRegisterFailedText = "注册新用户失败";
const char* const kRegisterRetryText = "注册出错，请重新注册。";
const char* const kRegisterNoAnswerText = "注册服务器连接失败";
const char* const kRegisterGarbageText = "注册服务器应答数据非法！";

namespace {

constexpr uint32_t kConfirmWaitMs = 60000;


// A child's attribute (null when the child or the attribute is missing).
const char* ChildAttrib(iks* parent, const char* child, const char* attrib) {
  iks* c = parent ? iks_find(parent, child) : nullptr;
  return c ? iks_find_attrib(c, attrib) : nullptr;
}

const char* ChildText(iks* parent, const char* child) {
  return parent ? iks_find_cdata(parent, child) : nullptr;
}

}  // namespace

const PreregisterSettings& GetPreregisterSettings() {
  static const PreregisterSettings settings;
  return settings;
}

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

// ---- engine ----

int XMPPDispatcher::SendPreRegister() {
  iks* iq = MakePreregisterRequest();
  WriteOnStream(iq);
  iks_delete(iq);
  return 1;
}

iks* XMPPDispatcher::BuildRandIDQuery() {
  std::string randid;
  {
    std::lock_guard<std::mutex> lock(m_regMu);
    randid = WireText(m_registerInfo.randid.c_str());
  }
  return MakeRandIdQuery(randid);
}

void XMPPDispatcher::QueryPresetAuth() {
  const PreregisterSettings& s = GetPreregisterSettings();
  iks* iq = iks_new("iq");
  iks_insert_attrib(iq, "type", "get");
  iks_insert_attrib(iq, "id", "auth");
  iks_insert_attrib(iq, "to", s.lookupDomain);
  iks* query = iks_insert(iq, "query");
  iks_insert_attrib(query, "xmlns", "jabber:iq:auth");
  const std::string& presetUser = GetServiceConfig().preregUser;
  iks_insert_cdata(iks_insert(query, "username"), presetUser.c_str(), presetUser.size());
  WriteOnStream(iq);
  iks_delete(iq);
}

void XMPPDispatcher::SendRandID() {
  if (m_nModel.load() != 0) {
    // The HTTP exchange waits for this; it sends the confirmation itself.
    m_hRegisterEvent.Set();
    return;
  }
  iks* iq = BuildRandIDQuery();
  WriteOnStream(iq);
  iks_delete(iq);
}

XMPPDispatcher::IqAnswer XMPPDispatcher::PreRegisterWAP(const std::string& domain,
                                                        const HttpRoute& route,
                                                        const char* request, int length) {
  const std::string path = "/pub/preregister.xml?jid=" + UrlEncode(GetServiceConfig().preregUser) + "@" +
                           UrlEncode(domain) + "&pass=" + UrlEncode(GetServiceConfig().preregPassword);
  CSimpleHttpClient http;
  route.Prepare(http, path, HTTP_TYPE_POST);
  if (!RunRequest(http, request, length)) {
    SetLastErrorText(kRegisterNoAnswerText);
    OnConnectionLost(nullptr);
    return {};
  }
  IqAnswer answer;
  answer.doc = ParseXml(http.GetRecv());
  if (!answer.doc) {
    SetLastErrorText(kRegisterGarbageText);
    OnConnectionLost(nullptr);
    return {};
  }
  answer.iq = iks_find(answer.doc.get(), "iq");
  if (!answer.iq) return {};
  return answer;
}

void XMPPDispatcher::RegisterWAP(const std::string& domain, const HttpRoute& route) {
  m_nState.store(eConnecting);
  if (Stopped()) {
    EndAfterStop();
    return;
  }
  // A confirmation counts from the moment the host can know the number,
  // even when it comes while the host still handles the record.
  m_hRegisterEvent.Reset();
  const std::string request = NodeToString(IksPtr(MakePreregisterRequest()).get());
  {
    IqAnswer answer = PreRegisterWAP(domain, route, request.c_str(), int(request.size()));
    if (!answer.iq) return;
    iks* query = iks_find(answer.iq, "query");
    if (!Equals(iks_find_attrib(answer.iq, "type"), "result")) {
      std::string text = ReceivedText(ChildText(query, "error"));
      SetLastErrorText(text.empty() ? kRegisterFailedText : text);
      OnConnectionLost(nullptr);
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
    const bool timedOut = WaitOn(m_hRegisterEvent, ProgramClock().NowMs() + kConfirmWaitMs);
    if (timedOut || m_nState.load() == eDisconnected || Stopped()) {
      SetLastErrorText(kRegisterRetryText);
      OnConnectionLost(nullptr);
      return;
    }
    const std::string confirm = NodeToString(IksPtr(BuildRandIDQuery()).get());
    IqAnswer answer = PreRegisterWAP(domain, route, confirm.c_str(), int(confirm.size()));
    if (!answer.iq) return;
    const char* type = iks_find_attrib(answer.iq, "type");
    iks* query = iks_find(answer.iq, "query");
    if (Equals(type, "result")) {
      SetUser(CutAtDomain(ReceivedText(ChildText(query, "username"))).c_str());
      SetPassword(ReceivedText(ChildText(query, "password")).c_str());
      NotifyRegistered();
      return;
    }
    if (!Equals(type, "error")) return;
    const std::string code = ReceivedText(ChildAttrib(query, "error", "code"));
    if (code == "602") {
      // Not confirmed yet: the host hears the wait and may confirm again.
      m_hRegisterEvent.Reset();
      PostNotifyText(NotifyRegisterError, ReceivedText(ChildAttrib(query, "validate", "wait")).c_str());
      continue;
    }
    if (code == "603") {
      OnConnectionLost(MobileTakenText(CutAtDomain(ReceivedText(ChildText(query, "username")))).c_str());
      return;
    }
    OnConnectionLost(ReceivedText(ChildText(query, "error")).c_str());
    return;
  }
}

void XMPPDispatcher::GetValidateMobileWap(const std::string&, const HttpRoute& route) {
  const PreregisterSettings& s = GetPreregisterSettings();
  m_nState.store(eConnecting);
  if (Stopped()) {
    EndAfterStop();
    return;
  }
  CSimpleHttpClient http;
  route.Prepare(http,
                "/pub/getmobile.xml?jid=" + UrlEncode(GetServiceConfig().preregUser) + "@" + UrlEncode(s.lookupDomain),
                HTTP_TYPE_GET);
  if (!RunRequest(http, nullptr, 0)) return;
  std::string text = http.GetRecv();
  size_t open = text.find("<jabber");
  if (open != std::string::npos) {
    size_t gt = text.find('>', open);
    text = gt == std::string::npos ? std::string() : text.substr(gt + 1);
    size_t end = text.find("</jabber>");
    if (end != std::string::npos) text.resize(end);
  }
  IksPtr node = ParseXml(text);
  if (!node) return;
  m_notifier.PostStanza(node.release());
}
