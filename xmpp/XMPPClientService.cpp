// The service's own requests: search, invitation, gateway logins, password,
// version check, online notices, keyword filter, stranger blocking,
// subscription protection, raw XML, and the own location kept for the
// presence.
#include <cstdlib>
#include <string>

#include "xmpp/StanzaUtil.h"
#include "xmpp/XMPPClient.h"
#include "xmpp/XMPPFunctions.h"

namespace {

// Builds iq stanzas for the service's requests and passes them to SendRequest, whose result goes
// back to the caller. NewIq makes the frame, InsertText adds text children, and host strings go
// through WireText before they enter a stanza. Some requests take a fresh id from MakeRequestId;
// others use a fixed one such as "MurInformGet", so two of the same kind under way carry the same
// id. Nothing here waits for an answer or reads one. The location methods send nothing: they store
// and return fields of the client.
void InsertText(iks* parent, const char* name, const std::string& utf8) {
  iks_insert_cdata(iks_insert(parent, name), utf8.c_str(), utf8.size());
}

// iq [type; to; id] › query [xmlns]; to and id only when given.
iks* NewIq(const char* type, const std::string* to, const std::string* id, const char* xmlns,
           iks** query) {
  // The query handed back through the last argument is a child of the iq and shares its lifetime.
  // It is there for adding content; it must not be deleted on its own or used once the iq is gone.
  iks* iq = iks_new("iq");
  iks_insert_attrib(iq, "type", type);
  if (to) iks_insert_attrib(iq, "to", to->c_str());
  if (id) iks_insert_attrib(iq, "id", id->c_str());
  *query = iks_insert(iq, "query");
  iks_insert_attrib(*query, "xmlns", xmlns);
  return iq;
}

std::string Domain(const char* domain) { return WireText(domain); }

// The online notices and the keyword filter go to the "admin" resource of the service address,
// while the password change and the subscription hint go to the bare address.
std::string AdminAddress() { return WireText((std::string(g_gateway_service) + "/admin").c_str()); }

// The most bytes of UTF-8 an account or password of a gateway login may have
// (seven cipher blocks).
constexpr size_t kGatewayTextMax = 112;

std::string GatewayCipherHex(const std::string& utf8, const std::string& key) {
  // 112 / 16 * 32 + 1 = 225 bytes: seven blocks of 16 bytes, two hex digits for each byte, and the
  // terminator. The size is fixed, so the caller must have checked the text against
  // kGatewayTextMax.
  char out[kGatewayTextMax / 16 * 32 + 1];
  AES128Crypt(utf8.c_str(), out, key.c_str());
  return out;
}

}  // namespace

// The four criteria elements go out in every search; one that is not given stays empty. An empty
// nick and the number -1 mean "not given".
int CXMPPClient::Search(const char* nick, int sex, int ageFrom, int ageTo, int region) {
  const std::string to = Domain(g_gateway_search), id = MakeRequestId(m_pChannel);
  iks* query = nullptr;
  iks* iq = NewIq("set", &to, &id, "jabber:iq:search", &query);
  const std::string wireNick = WireText(nick);
  iks* nickNode = iks_insert(query, "NICKNAME");
  if (!wireNick.empty()) iks_insert_cdata(nickNode, wireNick.c_str(), wireNick.size());
  iks* sexNode = iks_insert(query, "SEX");
  // The length 0 tells the library to measure the string itself.
  if (sex != -1) iks_insert_cdata(sexNode, std::to_string(sex).c_str(), 0);
  iks* ageNode = iks_insert(query, "AGE");
  // The lower bound decides: 20 and 30 give "20-30", 20 and -1 give "20", and -1 and 30 leave AGE
  // empty because the upper bound is then not looked at.
  if (ageFrom != -1) {
    std::string age = std::to_string(ageFrom);
    if (ageTo != -1) age += "-" + std::to_string(ageTo);
    iks_insert_cdata(ageNode, age.c_str(), age.size());
  }
  iks* regionNode = iks_insert(query, "REGION");
  if (region != -1) iks_insert_cdata(regionNode, std::to_string(region).c_str(), 0);
  return SendRequest(iq);
}

int CXMPPClient::Commend(const char* mobile, const char* /*second*/) {
  const std::string to = Domain(g_sms_validate), id = MakeRequestId(m_pChannel);
  iks* query = nullptr;
  iks* iq = NewIq("set", &to, &id, "mur:sms:invite", &query);
  InsertText(query, "mobile", WireText(mobile));
  return SendRequest(iq);
}

int CXMPPClient::OtherImLogin(const char* gateway, const char* account, const char* password,
                              int availableOnly, int hide, int qun) {
  if (!gateway) gateway = "";
  // The cipher key is the password of the user's own login on the channel; the account and
  // password it encrypts are those of the gateway.
  const std::string key = WireText(m_pChannel->GetPassword());
  const std::string wireAccount = WireText(account), wirePassword = WireText(password);
  // The limit counts bytes after conversion, not characters: 37 characters of three bytes make 111
  // and pass, 38 make 114 and are refused. The check has to stay ahead of GatewayCipherHex, whose
  // buffer is sized for this limit.
  if (wireAccount.size() > kGatewayTextMax || wirePassword.size() > kGatewayTextMax) {
    m_strLastError = "帐号或密码太长";
    return 0;
  }
  const std::string to = Domain(gateway), id = "otherim";
  iks* query = nullptr;
  iks* iq = NewIq("set", &to, &id, "jabber:iq:register", &query);
  iks_insert_attrib(query, "crypt", "1");
  iks_insert_attrib(query, "availableonly", availableOnly ? "1" : "0");
  iks_insert_attrib(query, "hide", hide ? "1" : "0");
  if (qun) iks_insert_attrib(query, "qun", "1");
  InsertText(query, "username", GatewayCipherHex(wireAccount, key));
  InsertText(query, "password", GatewayCipherHex(wirePassword, key));
  // XMPPDispatcher keeps a state for four gateways only; for another name its SetOtherIMState does
  // nothing.
  m_pChannel->SetOtherIMState(gateway, eConnecting);
  return SendRequest(iq);
}

int CXMPPClient::ChangePassword(const char* oldPassword, const char* newPassword) {
  // Compares the host's text as given, before any conversion, with null counting as empty. A
  // mismatch ends here with an error text and no request. The password the channel holds is not
  // changed by this method.
  if (std::string(oldPassword ? oldPassword : "") != m_pChannel->GetPassword()) {
    m_strLastError = "旧密码不对";
    return 0;
  }
  const std::string to = Domain(g_gateway_service), id = "ChangePassword";
  iks* query = nullptr;
  iks* iq = NewIq("set", &to, &id, "jabber:iq:password", &query);
  InsertText(query, "oldpassword", WireText(oldPassword));
  InsertText(query, "newpassword", WireText(newPassword));
  return SendRequest(iq);
}

int CXMPPClient::AutoUpdate(const VerInfo& info) {
  const std::string to = Domain(g_gateway_version), id = MakeRequestId(m_pChannel);
  iks* query = nullptr;
  iks* iq = NewIq("get", &to, &id, "mur:version:check", &query);
  iks* version = iks_insert(query, "version");
  iks_insert_attrib(version, "platform", std::to_string(info.platform).c_str());
  iks_insert_attrib(version, "model", WireText(info.model.c_str()).c_str());
  iks_insert_attrib(version, "language", WireText(info.language.c_str()).c_str());
  iks_insert_attrib(version, "ver", WireText(info.version.c_str()).c_str());
  iks_insert_attrib(version, "build", WireText(info.build.c_str()).c_str());
  return SendRequest(iq);
}

// ---- operators' online notices and keyword filter ----

int CXMPPClient::AddNotifyOnLine(const char* subject, const char* body, int expires,
                                 const char* res, const char* around) {
  const std::string to = AdminAddress(), id = "MurInformAdd";
  iks* query = nullptr;
  iks* iq = NewIq("set", &to, &id, "mur:iq:inform", &query);
  iks* message = iks_insert(query, "message");
  iks_insert_attrib(message, "expires", std::to_string(expires).c_str());
  const std::string wireRes = WireText(res);
  // An empty resource leaves the attribute out altogether, whereas subject and body are sent even
  // when empty.
  if (!wireRes.empty()) iks_insert_attrib(message, "res", wireRes.c_str());
  InsertText(message, "subject", WireText(subject));
  InsertText(message, "body", WireText(body));
  // Null, not emptiness, decides here: an empty string still adds the x element, with an empty
  // cms.
  if (around) {
    iks* x = iks_insert(message, "x");
    iks_insert_attrib(x, "xmlns", "nevaro:x:around");
    InsertText(x, "cms", WireText(around));
  }
  return SendRequest(iq);
}

int CXMPPClient::GetNotifyOnLine() {
  const std::string to = AdminAddress(), id = "MurInformGet";
  iks* query = nullptr;
  return SendRequest(NewIq("get", &to, &id, "mur:iq:inform", &query));
}

int CXMPPClient::DeleteNotifyOnline(int scn) {
  const std::string to = AdminAddress(), id = "MurInformDel";
  iks* query = nullptr;
  iks* iq = NewIq("set", &to, &id, "mur:iq:inform", &query);
  iks* message = iks_insert(query, "message");
  // Adding and removing share the iq type and namespace, so this attribute is what marks a
  // removal. For scn 7 the message carries action "remove" and scn "7" and no text.
  iks_insert_attrib(message, "action", "remove");
  iks_insert_attrib(message, "scn", std::to_string(scn).c_str());
  return SendRequest(iq);
}

int CXMPPClient::GetForbidKey() {
  const std::string to = AdminAddress(), id = "ForbidKeyGet";
  iks* query = nullptr;
  return SendRequest(NewIq("get", &to, &id, "mur:iq:filter", &query));
}

int CXMPPClient::SetForbidKey(const std::vector<KeyInfo>& keys) {
  const std::string to = AdminAddress(), id = "ForbidKeySet";
  iks* query = nullptr;
  iks* iq = NewIq("set", &to, &id, "mur:iq:filter", &query);
  // The whole list travels in one request. An empty list still sends the query, just without
  // items.
  for (const KeyInfo& key : keys) {
    iks* item = iks_insert(query, "item");
    iks_insert_attrib(item, "value", WireText(key.value.c_str()).c_str());
    iks_insert_attrib(item, "regex", key.regex ? "1" : "0");
    iks_insert_attrib(item, "type", WireText(key.type.c_str()).c_str());
  }
  return SendRequest(iq);
}

// ---- stranger blocking and subscription protection ----

int CXMPPClient::GetBlockstranger() {
  iks* query = nullptr;
  // The blocking requests carry neither an address nor an id, so an answer cannot be matched to
  // them by id.
  return SendRequest(NewIq("get", nullptr, nullptr, "jabber:iq:blockstranger", &query));
}

int CXMPPClient::SetBlockstranger() {
  iks* query = nullptr;
  iks* iq = NewIq("set", nullptr, nullptr, "jabber:iq:blockstranger", &query);
  iks* item = iks_insert(query, "item");
  iks_insert_attrib(item, "action", "deny");
  iks_insert_attrib(item, "type", "subscription");
  iks_insert_attrib(item, "value", "none");
  // This element is a sibling of the query, not a child: it is inserted into the iq.
  // RemoveBlockstranger places its "remove" the same way.
  iks_insert(iq, "message");
  return SendRequest(iq);
}

int CXMPPClient::RemoveBlockstranger() {
  iks* query = nullptr;
  iks* iq = NewIq("set", nullptr, nullptr, "jabber:iq:blockstranger", &query);
  iks_insert(iq, "remove");
  return SendRequest(iq);
}

int CXMPPClient::SetSubscribeHint(const char* hint, const char* pass) {
  const std::string to = Domain(g_gateway_service), id = MakeRequestId(m_pChannel);
  iks* query = nullptr;
  iks* iq = NewIq("set", &to, &id, "mur:protect:subscribe", &query);
  InsertText(query, "subscribehint", WireText(hint));
  InsertText(query, "subscribepass", WireText(pass));
  return SendRequest(iq);
}

int CXMPPClient::GetSubscribeHint() {
  // Built by hand, but equal to what NewIq would give except that id comes before to, an order
  // that has no meaning in XML.
  iks* iq = iks_new("iq");
  iks_insert_attrib(iq, "type", "get");
  iks_insert_attrib(iq, "id", MakeRequestId(m_pChannel).c_str());
  iks_insert_attrib(iq, "to", Domain(g_gateway_service).c_str());
  iks_insert_attrib(iks_insert(iq, "query"), "xmlns", "mur:protect:subscribe");
  return SendRequest(iq);
}

// Bypasses SendRequest: the dispatcher hands the converted text to its stream writer without the
// login check that its Send makes. With a transmit model other than 0 it drops the text, and the
// caller hears of neither outcome.
void CXMPPClient::SendXmlPacket(const char* xml) { m_dispatcher.SendXmlPacket(xml); }

// ---- the own location ----

void CXMPPClient::SetNevaroLocation(const char* x, const char* y, eLocationOperate op,
                                    const char* time, const char* desc) {
  m_strLocX = x ? x : "";
  m_strLocY = y ? y : "";
  m_strLocTime = time ? time : "";
  // A null description keeps the earlier one, while a null x, y or time empties its field.
  if (desc) m_strLocDesc = desc;
  m_nLocationOperate = op;
}

int CXMPPClient::GetNevaroLocation(int& x, int& y) {
  // With operation 0 the arguments are left as they were, so the caller must look at the result
  // before using them. The other getters follow the same rule.
  if (m_nLocationOperate) {
    // Only the leading whole number survives: "12.7" gives 12, and text without a number gives 0.
    // The string overload returns the stored text unchanged.
    x = std::atoi(m_strLocX.c_str());
    y = std::atoi(m_strLocY.c_str());
  }
  return m_nLocationOperate;
}

int CXMPPClient::GetNevaroLocation(std::string& x, std::string& y) {
  if (m_nLocationOperate) {
    x = m_strLocX;
    y = m_strLocY;
  }
  return m_nLocationOperate;
}

int CXMPPClient::GetNevaroLocationDes(int& x, int& y, std::string& text) {
  if (m_nLocationOperate) {
    x = std::atoi(m_strLocX.c_str());
    y = std::atoi(m_strLocY.c_str());
    text = m_strLocTime;
  }
  return m_nLocationOperate;
}
