// Service answers of the account and the profile: preregistration, the
// foreign-network gateways' registration errors, vCards, the user search,
// the version check and the session-out error; the vCard and version
// requests.
#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/NameBound.h"
#include "core/ServiceConfig.h"
#include "core/Text.h"
#include "xmpp/AnswerCheck.h"
#include "xmpp/StanzaUtil.h"
#include "xmpp/XMPPFunctions.h"
#include "xmpp/RosterServiceAnswers.h"

namespace {

const char kRegistrationComponent[] = "rub.mur";

int Number(const char* text, int absent) { return text ? std::atoi(text) : absent; }

// The text before the first '@'.
std::string UserPart(std::string text) {
  size_t at = text.find('@');
  if (at != std::string::npos) text.resize(at);
  return text;
}

// One vCard of the service, read field by field; jid is the user's address.
VcardInfo ReadVcard(iks* vcard, std::string jid) {
  VcardInfo v;
  v.jid = std::move(jid);
  // The nickname is a name like any other: kept within the bound (a
  // contact's name, the own nickname, a search hit's and a card's).
  v.nick = BoundedName(ReceivedText(iks_find_cdata(vcard, "NICKNAME")));
  v.sign = ReceivedTextRaw(iks_find_cdata(vcard, "SIGN"));
  v.subscribeHint = ReceivedTextRaw(iks_find_cdata(vcard, "SUBSCRIBEHINT"));
  v.sex = Number(iks_find_cdata(vcard, "SEX"), 0);
  v.age = Number(iks_find_cdata(vcard, "AGE"), 0);
  v.region = Number(iks_find_cdata(vcard, "REGION"), 0);
  v.icon = Number(iks_find_cdata(vcard, "ICON"), 0);
  v.image = Number(iks_find_cdata(vcard, "IMAGE"), -1);
  if (iks* pictureNode = iks_find(vcard, "PIC")) {
    v.pic = Number(iks_cdata(iks_child(pictureNode)), 0);
    v.picIgnore = Number(iks_find_attrib(pictureNode, "ignore"), 0);
  }
  const char* pub = iks_find_attrib(vcard, "ispublished");
  v.published = !pub || std::atoi(pub) != 0 ? 1 : 0;
  return v;
}

// Takes the text between <tag> and </tag> out of xml, both tags included;
// false when the pair is not there.
bool TakeElement(std::string& xml, const char* tag, std::string& content) {
  std::string open = std::string("<") + tag + ">";
  std::string close = std::string("</") + tag + ">";
  size_t start = xml.find(open);
  if (start == std::string::npos) return false;
  size_t end = xml.find(close, start + open.size());
  if (end == std::string::npos) return false;
  content = xml.substr(start + open.size(), end - start - open.size());
  xml.erase(start, end + close.size() - start);
  return true;
}

}  // namespace

// ---- requests ----

int RosterServiceAnswers::GetVcard(const char* jid) {
  std::string to = jid ? std::string(jid)
                       : std::string(m_link.Channel()->GetUser()) + "@mur/" + m_link.Channel()->GetResource();
  iks* iq = iks_new("iq");
  iks_insert_attrib(iq, "type", "get");
  iks_insert_attrib(iq, "to", WireText(to.c_str()).c_str());
  iks_insert_attrib(iq, "id", MakeRequestId(m_link.Channel()).c_str());
  iks_insert_attrib(iks_insert(iq, "vCard"), "xmlns", "vcard-temp");
  return m_link.Send(iq);
}

int RosterServiceAnswers::SetVcard(const char* nick, int sex, int age, int region, int published, int icon,
                         const char* sign, int pic, int ignore) {
  iks* iq = iks_new("iq");
  iks_insert_attrib(iq, "type", "set");
  iks_insert_attrib(iq, "id", MakeRequestId(m_link.Channel()).c_str());
  iks* vcard = iks_insert(iq, "vCard");
  iks_insert_attrib(vcard, "ispublished", published ? "1" : "0");
  iks_insert_attrib(vcard, "xmlns", "vcard-temp");
  auto text = [&](const char* name, const std::string& value) {
    iks* x = iks_insert(vcard, name);
    if (!value.empty()) iks_insert_cdata(x, value.c_str(), value.size());
    return x;
  };
  text("NICKNAME", WireText(nick));
  text("SEX", std::to_string(sex));
  text("AGE", std::to_string(age));
  text("REGION", std::to_string(region));
  text("ICON", std::to_string(icon));
  if (sign) text("SIGN", WireText(sign));
  iks_insert_attrib(text("PIC", std::to_string(pic)), "ignore", std::to_string(ignore).c_str());
  return m_link.Send(iq);
}

int RosterServiceAnswers::SetVcard(const char* vcard) {
  std::string xml = WireText(vcard);
  // The nick and the signature are taken out as text, so that they may hold
  // what XML could not. The own vCard handed out by OnVcard carries them as
  // the writer escaped them, and the signature comes back in that form: one
  // level of entities is undone here, or the writer would escape them a
  // second time and the server would keep "&amp;" for every "&".
  std::string nick, sign;
  bool hasNick = TakeElement(xml, "NICKNAME", nick);
  bool hasSign = TakeElement(xml, "SIGN", sign);
  if (hasNick) DecodeReceivedText(nick, 0);
  if (hasSign) DecodeReceivedText(sign, 0);

  IksPtr element = ParseXml(xml);
  iks* iq = iks_new("iq");
  iks_insert_attrib(iq, "type", "set");
  iks_insert_attrib(iq, "id", MakeRequestId(m_link.Channel()).c_str());
  if (element) {
    // The copy lives on the request's own memory, freed with it.
    iks_insert_node(iq, iks_copy_within(element.get(), iks_stack(iq)));
    if (iks* card = iks_find(iq, "vCard")) {
      if (hasNick) iks_insert_cdata(iks_insert(card, "NICKNAME"), nick.c_str(), nick.size());
      if (hasSign) iks_insert_cdata(iks_insert(card, "SIGN"), sign.c_str(), sign.size());
    }
  }
  return m_link.Send(iq);
}

void RosterServiceAnswers::CheckVersion() {
  iks* iq = iks_new("iq");
  iks_insert_attrib(iq, "type", "get");
  iks_insert_attrib(iq, "to", WireText(g_gateway_version).c_str());
  iks_insert_attrib(iq, "id", MakeRequestId(m_link.Channel()).c_str());
  iks_insert_attrib(iks_insert(iq, "query"), "xmlns", "mur:version:check");
  m_link.Send(iq);
}

void RosterServiceAnswers::SendPreRegisterSMS(RegisterInfo& info) { m_link.Channel()->SendRegisterInfo(info); }

void RosterServiceAnswers::SendRandID() { m_link.Channel()->SendRandID(); }

// ---- answers ----

void RosterServiceAnswers::OnPreRegister(NodeHeader& header) {
  // Only the registration component (or the server) answers a registration.
  if (!IsAnswerSender(header, *m_link.Channel(), kRegistrationComponent)) return;
  iks* query = iks_find(header.node, "query");
  if (const char* randid = iks_find_cdata(query, "randid")) {
    RegisterInfo info;
    info.randid = ReceivedTextRaw(randid);
    iks* validate = iks_find(query, "validate");
    info.mobile = ReceivedTextRaw(iks_find_attrib(validate, "mobile"));
    info.wait = Number(iks_find_attrib(validate, "wait"), 0);
    SendPreRegisterSMS(info);
    return;
  }
  if (const char* username = iks_find_cdata(query, "username")) {
    std::string user = UserPart(ReceivedText(username));
    std::string password = ReceivedText(iks_find_cdata(query, "password"));
    m_link.Channel()->SetUser(user.c_str());
    m_link.Channel()->SetPassword(password.c_str());
    m_link.Channel()->NotifyRegistered();
  }
}

void RosterServiceAnswers::OnRegisterError(NodeHeader& header) {
  if (!IsAnswerSender(header, *m_link.Channel(), kRegistrationComponent)) return;
  std::string message;
  iks* query = iks_find(header.node, "query");
  if (const char* errorText = iks_find_cdata(query, "error")) {
    message = ReceivedText(errorText);
    std::string code = ReceivedText(iks_find_attrib(iks_find(query, "error"), "code"));
    if (code == "602") {
      // The phone must wait before it may register again: the host gets
      // the waiting time.
      std::string wait = ReceivedText(iks_find_attrib(iks_find(query, "validate"), "wait"));
      m_link.Channel()->PostNotifyText(NotifyRegisterError, wait.c_str());
      return;
    }
    if (code == "603") {
      message = "此手机号已注册过Zavi,Zavi号:" + UserPart(ReceivedTextRaw(iks_find_cdata(query, "username"))) +
                ",密码:.请点击登录界面的'找回密码'取回.一个手机号只能注册一个免费Zavi号.想要新的Zavi号,"
                "请您登录Zavi后到『社区－安全中心－新号』购买.";
    }
  }
  if (message.empty()) message = "注册出错，请重新注册。";
  m_link.Channel()->OnConnectionLost(message.c_str());
}

void RosterServiceAnswers::OnRegisterAnswer(NodeHeader& header) {
  std::string server = header.from.Server();
  if (!m_link.Listener() || !IsOtherIM(server.c_str()) || header.subtype != IKS_TYPE_ERROR) return;
  iks* error = iks_find(header.node, "error");
  int code = Number(iks_find_attrib(error, "code"), 0);
  std::string text = ReceivedText(iks_cdata(iks_child(error)));
  m_link.Channel()->SetOtherIMState(server.c_str(), eDisconnected);
  m_link.Listener()->OnOtherIMError(server.c_str(), code, text.c_str());
}

void RosterServiceAnswers::OnVcard(NodeHeader& header) {
  if (iks* error = iks_find(header.node, "error")) {
    int code = Number(iks_find_attrib(error, "code"), 0);
    std::string text = ReceivedTextRaw(iks_cdata(iks_child(error)));
    if (m_link.Listener())
      m_link.Listener()->OnVcardError(text.c_str(), code, header.from.Full().c_str(),
                                      IsOwnAddress(header.from, *m_link.Channel()));
    return;
  }
  iks* vcard = iks_find(header.node, "vCard");
  const VcardInfo v = ReadVcard(vcard, header.from.Full());
  if (!m_link.Listener()) return;
  // The user's own vCard: the own address, not merely the own number (a
  // gateway contact may carry the same digits).
  if (IsOwnAddress(header.from, *m_link.Channel())) {
    std::string own = ReceivedTextRaw(NodeToString(vcard).c_str());
    m_link.Listener()->OnVcard(v, own.c_str());
    return;
  }
  m_link.Listener()->OnVcard(v, nullptr);
  XMPPRosterItem* item = m_store.At(m_store.Find(CJabberID(v.jid.c_str()), 0));
  if (item && item->pickey < v.pic) {
    item->pickey = v.pic;
    item->picignore = v.picIgnore;
    m_cache.MarkChanged();
    m_link.Listener()->OnPicKey(header.from.User().c_str(), v.pic, 0);
  }
}

void RosterServiceAnswers::OnSearch(NodeHeader& header) {
  // Hits come from the user directory the search went to.
  if (!IsAnswerSender(header, *m_link.Channel(), g_gateway_search)) return;
  int hits = 0;
  for (iks* card = iks_first_tag(iks_first_tag(header.node)); card; card = iks_next_tag(card)) {
    if (!Equals(iks_name(card), "vCard")) continue;
    ++hits;
    const VcardInfo v = ReadVcard(card, ReceivedText(iks_find_attrib(card, "jid")));
    if (m_link.Listener()) m_link.Listener()->OnSearchItem(v);
  }
  if (!hits && m_link.Listener()) m_link.Listener()->OnSearchEmpty();
}

void RosterServiceAnswers::OnCheckVersion(NodeHeader& header) {
  // Only the version component answers the version check.
  if (header.from.Full() != g_gateway_version) return;
  iks* query = iks_find(header.node, "query");
  if (!query) return;
  VersionAnswer a;
  if (iks* update = iks_find(query, "update")) {
    a.action = ReceivedText(iks_find_attrib(update, "action"));
    a.info.platform = Number(iks_find_attrib(update, "platform"), 0);
    a.info.model = ReceivedText(iks_find_attrib(update, "model"));
    a.info.language = ReceivedText(iks_find_attrib(update, "language"));
    a.info.version = ReceivedText(iks_find_attrib(update, "ver"));
    a.message = ReceivedText(iks_find_attrib(update, "message"));
    a.code = ReceivedText(iks_find_attrib(update, "code"));
    a.url = ReceivedText(iks_find_attrib(update, "url"));
  }
  if (iks* content = iks_find(query, "content")) {
    a.session = Number(iks_find_attrib(content, "session"), 0);
    const int messageId = Number(iks_find_attrib(content, "message"), 0);
    a.messageId = static_cast<unsigned short>(messageId);
    a.key = ReceivedText(iks_find_attrib(content, "key"));
    a.contentMessage = messageId;
  }
  if (m_link.Listener()) m_link.Listener()->OnCheckVersion(a);
}

int RosterServiceAnswers::OnSessionOut(NodeHeader& header) {
  if (!Equals(iks_find_attrib(header.node, "type"), "sessionout") ||
      !Equals(iks_find_cdata(header.node, "error"), "Invalid Session!") ||
      !IsAnswerSender(header, *m_link.Channel()))
    return 0;
  if (m_link.Listener()) m_link.Listener()->OnSessionOut();
  return 1;
}

// The text that tells the user to bind the account to a mobile phone first.
std::string RosterServiceAnswers::MobileBindingText() {
  return "此Zavi号还没有绑定手机,无法登录.请到" + GetServiceConfig().wapSiteHost +
         "绑定手机;\r\n或其它Zavi号登录后到『社区-安全中心-绑定』.";
}

int RosterServiceAnswers::OnLoginAnswer(NodeHeader& header) {
  // Only the server answers the login: an "auth" error written by anybody
  // else would end the session.
  if (!IsAnswerSender(header, *m_link.Channel())) return 1;
  if (!m_link.Listener()) return 1;
  if (header.subtype == IKS_TYPE_RESULT && m_link.Channel()->GetState() == eConnecting) {
    // The account must be bound to a mobile phone first: the login stays
    // where it is and the host hears of a lost connection with the reason.
    if (iks_find_attrib(iks_find(iks_find(header.node, "query"), "validate"), "mobile")) {
      m_link.Channel()->OnConnectionLost(MobileBindingText().c_str());
      return 1;
    }
    m_link.Channel()->SetState(eLoggedIn);
    m_link.Listener()->OnLogin();
    return 0;
  }
  if (header.subtype == IKS_TYPE_ERROR) {
    m_link.Channel()->SetState(eDisconnected);
    OnLoginManage(header);
    return 0;
  }
  return 1;
}

void RosterServiceAnswers::OnLoginManage(NodeHeader& header) {
  int code = 0;
  std::string text;
  const char* mobile = nullptr;
  if (iks* error = iks_find(header.node, "error")) {
    if (const char* c = iks_find_attrib(error, "code")) {
      code = std::atoi(c);
      text = ReceivedText(iks_cdata(iks_child(error)));
    } else {
      code = Equals(iks_find_attrib(error, "type"), "accessdenied") ? 401 : 0;
      text = ReceivedTextRaw(iks_cdata(iks_child(error)));
    }
  }
  if (iks* validate = iks_find(header.node, "validate")) mobile = iks_find_attrib(validate, "mobile");
  if (m_link.Listener()) m_link.Listener()->OnLoginError(code, text.c_str(), mobile);
}

