// The iq answers that reach the roster, handed to the part that owns each,
// and the top-level error stanzas.
#include "xmpp/AnswerCheck.h"
#include "xmpp/StanzaUtil.h"
#include "xmpp/XMPPRoster.h"

// Every iq that the directory and the chat rooms did not consume. The checks
// run in this order and the first that applies decides: ids are tested
// before namespaces. Answers of the account, profile and operator requests
// join this table at their places.
int XMPPRoster::IqHandlers(NodeHeader& header) {
  const char* id = header.id;
  const char* ns = header.ns;
  if (Equals(ns, "jabber:iq:preregister") && header.subtype == IKS_TYPE_RESULT) {
    m_service.OnPreRegister(header);
    return 0;
  }
  if (Equals(ns, "jabber:iq:preregister") && header.subtype == IKS_TYPE_ERROR) {
    m_service.OnRegisterError(header);
    return 0;
  }
  if (Equals(id, "auth") || Equals(ns, "jabber:iq:auth")) return m_service.OnLoginAnswer(header);
  if (Equals(id, "MurInformAdd") || Equals(id, "MurInformGet") || Equals(id, "MurInformDel")) {
    m_operator.OnNotifyManage(header);
    return 1;
  }
  if (Equals(id, "GetKickoff") || Equals(id, "Kickoff") || Equals(id, "UndoKickoff")) {
    m_operator.OnKickOff(header);
    return 1;
  }
  if (Equals(id, "ForbidKeyGet") || Equals(id, "ForbidKeySet")) {
    m_operator.OnForbidKey(header);
    return 1;
  }
  if (Equals(id, "ChangePassword")) {
    m_operator.OnChangePassword(header);
    return 1;
  }
  if (Equals(ns, "jabber:iq:register")) {
    m_service.OnRegisterAnswer(header);
    return 1;
  }
  if (Equals(ns, "jabber:iq:roster") || Equals(id, RosterSync::kWholeRosterId)) {
    m_sync.OnRoster(header);
    return 1;
  }
  if (Equals(ns, "jabber:iq:black")) {
    m_blacklist.OnAnswer(header);
    return 1;
  }
  if (Equals(ns, "vcard-temp")) {
    m_service.OnVcard(header);
    return 1;
  }
  if (Equals(ns, "jabber:iq:search")) {
    m_service.OnSearch(header);
    return 1;
  }
  if (Equals(ns, "mur:version:check")) {
    m_service.OnCheckVersion(header);
    return 1;
  }
  if (Equals(ns, "mur:protect:phone")) {
    m_operator.OnProtectPhone(header);
    return 1;
  }
  if (Equals(ns, "mur:nevaro:location")) {
    m_operator.OnNevaroLocation(header);
    return 1;
  }
  if (Equals(ns, "jabber:iq:blockstranger")) {
    m_operator.OnBlockStranger(header);
    return 1;
  }
  if (Equals(ns, "mur:sms:invite")) {
    m_subscriptions.OnInvite(header);
    return 1;
  }
  if (Equals(ns, "mur:protect:subscribe")) {
    m_subscriptions.OnSubscribeHint(header);
    return 1;
  }
  if (Equals(id, "aab0a") || Equals(ns, "mur:nevaro:broadcast")) {
    if (header.subtype == IKS_TYPE_RESULT) m_messages.OnBroadCastSuccess(header);
    if (header.subtype == IKS_TYPE_ERROR && IsAnswerSender(header, *m_link.Channel()))
      m_messages.OnBroadCastError(header);
    return 1;
  }
  return 0;
}

int XMPPRoster::ErrorHandlers(NodeHeader& header) { return m_service.OnSessionOut(header); }
