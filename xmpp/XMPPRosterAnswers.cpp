// The iq answers that reach the roster: the dispatch table, the login
// answer, and the top-level error stanzas.
#include <cstdlib>
#include <cstring>

#include "xmpp/AnswerCheck.h"
#include "xmpp/StanzaUtil.h"
#include "xmpp/XMPPRoster.h"

namespace {


}  // namespace

// Every iq that the directory and the chat rooms did not consume. The checks
// run in this order and the first that applies decides: ids are tested
// before namespaces. Answers of the account, profile and operator requests
// join this table at their places.
int XMPPRoster::IqHandlers(NodeHeader& header) {
  const char* id = header.id;
  const char* ns = header.ns;
  if (Equals(ns, "jabber:iq:preregister") && header.subtype == IKS_TYPE_RESULT) {
    OnPreRegister(header);
    return 0;
  }
  if (Equals(ns, "jabber:iq:preregister") && header.subtype == IKS_TYPE_ERROR) {
    OnRegisterError(header);
    return 0;
  }
  if (Equals(id, "auth") || Equals(ns, "jabber:iq:auth")) return OnLoginAnswer(header);
  if (Equals(id, "MurInformAdd") || Equals(id, "MurInformGet") || Equals(id, "MurInformDel")) {
    OnNotifyManage(header);
    return 1;
  }
  if (Equals(id, "GetKickoff") || Equals(id, "Kickoff") || Equals(id, "UndoKickoff")) {
    OnKickOff(header);
    return 1;
  }
  if (Equals(id, "ForbidKeyGet") || Equals(id, "ForbidKeySet")) {
    OnForbidKey(header);
    return 1;
  }
  if (Equals(id, "ChangePassword")) {
    OnChangePassword(header);
    return 1;
  }
  if (Equals(ns, "jabber:iq:register")) {
    OnRegisterAnswer(header);
    return 1;
  }
  if (Equals(ns, "jabber:iq:roster")) {
    OnRoster(header);
    return 1;
  }
  if (Equals(ns, "jabber:iq:black")) {
    OnBlackList(header);
    return 1;
  }
  if (Equals(ns, "vcard-temp")) {
    OnVcard(header);
    return 1;
  }
  if (Equals(ns, "jabber:iq:search")) {
    OnSearch(header);
    return 1;
  }
  if (Equals(ns, "mur:version:check")) {
    OnCheckVersion(header);
    return 1;
  }
  if (Equals(ns, "mur:protect:phone")) {
    OnProtectPhone(header);
    return 1;
  }
  if (Equals(ns, "mur:nevaro:location")) {
    OnNevaroLocation(header);
    return 1;
  }
  if (Equals(ns, "jabber:iq:blockstranger")) {
    OnBlockStranger(header);
    return 1;
  }
  if (Equals(ns, "mur:sms:invite")) {
    OnInvite(header);
    return 1;
  }
  if (Equals(ns, "mur:protect:subscribe")) {
    OnSubscribeHint(header);
    return 1;
  }
  if (Equals(id, "aab0a") || Equals(ns, "mur:nevaro:broadcast")) {
    if (header.subtype == IKS_TYPE_RESULT) OnBroadCastSuccess(header);
    if (header.subtype == IKS_TYPE_ERROR && IsAnswerSender(header, *m_pDispatcher)) OnBroadCastError(header);
    return 1;
  }
  return 0;
}

int XMPPRoster::OnLoginAnswer(NodeHeader& header) {
  // Only the server answers the login: an "auth" error written by anybody
  // else would end the session.
  if (!IsAnswerSender(header, *m_pDispatcher)) return 1;
  if (!m_pListener) return 1;
  if (header.subtype == IKS_TYPE_RESULT && m_pDispatcher->GetState() == eConnecting) {
    // The account must be bound to a mobile phone first: the login stays
    // where it is and the host hears of a lost connection with the reason.
    if (iks_find_attrib(iks_find(iks_find(header.node, "query"), "validate"), "mobile")) {
      m_pDispatcher->OnConnectionLost(MobileBindingText().c_str());
      return 1;
    }
    m_pDispatcher->SetState(eLoggedIn);
    m_pListener->OnLogin();
    return 0;
  }
  if (header.subtype == IKS_TYPE_ERROR) {
    m_pDispatcher->SetState(eDisconnected);
    OnLoginManage(header);
    return 0;
  }
  return 1;
}

void XMPPRoster::OnLoginManage(NodeHeader& header) {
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
  if (m_pListener) m_pListener->OnLoginError(code, text.c_str(), mobile);
}

