// The iq answers that reach the roster: the dispatch table, the login
// answer, and the top-level error stanzas.
#include <cstdlib>
#include <cstring>

#include "xmpp/StanzaUtil.h"
#include "xmpp/XMPPRoster.h"

namespace {

bool Equals(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

}  // namespace

// Every iq that the directory and the chat rooms did not consume. The checks
// run in this order and the first that applies decides: ids are tested
// before namespaces. Answers of the account, profile and operator requests
// join this table at their places.
int XMPPRoster::IqHandlers(NodeHeader& header) {
  const char* id = header.id;
  const char* ns = header.ns;
  // preregistration answers ("jabber:iq:preregister") go here
  if (Equals(id, "auth") || Equals(ns, "jabber:iq:auth")) return OnLoginAnswer(header);
  // ids "MurInformAdd"/"MurInformGet"/"MurInformDel", "GetKickoff"/"Kickoff"/
  // "UndoKickoff", "ForbidKeyGet"/"ForbidKeySet", "ChangePassword", and the
  // gateway registration errors ("jabber:iq:register") go here
  if (Equals(ns, "jabber:iq:roster")) {
    OnRoster(header);
    return 1;
  }
  if (Equals(ns, "jabber:iq:black")) {
    OnBlackList(header);
    return 1;
  }
  // "vcard-temp", "jabber:iq:search", "mur:version:check", "mur:protect:phone",
  // "mur:nevaro:location" and "jabber:iq:blockstranger" go here
  if (Equals(ns, "mur:sms:invite")) {
    OnInvite(header);
    return 1;
  }
  if (Equals(ns, "mur:protect:subscribe")) {
    OnSubscribeHint(header);
    return 1;
  }
  // the broadcast answer (id "aab0a", "mur:nevaro:broadcast") goes here
  return 0;
}

int XMPPRoster::OnLoginAnswer(NodeHeader& header) {
  if (!m_pListener) return 1;
  if (header.subtype == IKS_TYPE_RESULT && m_pDispatcher->GetState() == eConnecting) {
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

int XMPPRoster::ErrorHandlers(NodeHeader&) { return 0; }
