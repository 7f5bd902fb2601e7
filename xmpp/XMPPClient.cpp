/*
 * Turns received stanza trees into classified headers, routes them, and runs the session's login
 * and logout. Parse fills a NodeHeader from the tree and offers it to the target serving the
 * sender's domain; the roster target gets it when that one returns 0 or no domain matches. The
 * header's id and ns point into the tree, so they are valid only until Parse frees it. Login hands
 * the account values to the dispatcher before starting it, and both logouts send the gateway
 * requests before stopping it.
 */
#include "xmpp/XMPPClient.h"

#include <cstring>

#include "xmpp/StanzaUtil.h"

namespace {


}  // namespace

// The dispatcher is declared before the stores, so it already exists when they take its address.
// SetChannel later redirects only the requests this class makes itself; the stores keep the
// pointer they are given here.
CXMPPClient::CXMPPClient()
    : m_roster(&m_dispatcher),
      m_chatRoom(&m_dispatcher),
      m_community(&m_dispatcher),
      m_pCommunityTarget(&m_community),
      m_pChatRoomTarget(&m_chatRoom),
      m_pRosterTarget(&m_roster),
      m_pChannel(&m_dispatcher) {}

// Shutdown runs while the stores still exist, because members are destroyed only after this body.
CXMPPClient::~CXMPPClient() { m_dispatcher.Shutdown(); }

void CXMPPClient::Startup(const char* configPath, HWND notifyWnd) {
  m_dispatcher.SetConfigPath(configPath ? configPath : "");
  m_dispatcher.SetNotifyWnd(notifyWnd);
}

void CXMPPClient::SetStanzaTargets(CommunityStanzaTarget* community, ChatRoomStanzaTarget* chatRoom,
                                   RosterStanzaTarget* roster) {
  m_pCommunityTarget = community;
  m_pChatRoomTarget = chatRoom;
  m_pRosterTarget = roster;
}

// ---- session ----

int CXMPPClient::Login(const char* user, const char* password, const char* resource) {
  m_dispatcher.SetUser(user);
  m_dispatcher.SetPassword(password);
  m_dispatcher.SetResource(resource);
  if (m_dispatcher.Start()) return 1;
  // Copied only on failure: a successful start leaves an older text in place, so the text is
  // meaningful only after a 0.
  m_strLastError = m_dispatcher.GetLastError();
  return 0;
}

int CXMPPClient::Login(const char* resource) { return Login("", "", resource); }

void CXMPPClient::OtherImLogout(const char* gateway) {
  // The state set to eDisconnected at the end makes a second call return here, so a logout that
  // follows another sends nothing twice.
  if (!gateway || m_pChannel->GetOtherIMState(gateway) == eDisconnected) return;
  std::string domain = WireText(gateway);
  iks* iq = iks_new("iq");
  iks_insert_attrib(iq, "type", "set");
  iks_insert_attrib(iq, "id", MakeRequestId(m_pChannel).c_str());
  iks* roster = iks_insert(iq, "query");
  iks_insert_attrib(roster, "xmlns", "jabber:iq:roster");
  iks* item = iks_insert(roster, "item");
  iks_insert_attrib(item, "jid", domain.c_str());
  iks_insert_attrib(item, "subscription", "remove");
  m_pChannel->Send(iq);

  // The second request cancels the registration at the gateway itself, after the first has removed
  // its roster item. Neither result is checked: the gateway counts as disconnected even when a
  // send failed.
  iq = iks_new("iq");
  iks_insert_attrib(iq, "type", "set");
  iks_insert_attrib(iq, "to", domain.c_str());
  iks_insert_attrib(iq, "id", MakeRequestId(m_pChannel).c_str());
  iks* query = iks_insert(iq, "query");
  iks_insert_attrib(query, "xmlns", "jabber:iq:register");
  iks_insert(query, "remove");
  m_pChannel->Send(iq);
  m_pChannel->SetOtherIMState(gateway, eDisconnected);
}

void CXMPPClient::Logout() {
  SetShow(0);
  m_nLocationOperate = 0;
  OtherImLogout(g_gateway_msn);
  OtherImLogout(g_gateway_yahoo);
  // The stores are emptied only on a real logout. LogoutNetInterrupt keeps rooms and contacts and
  // stops the engine through StopSilently instead.
  m_roster.Clear();
  m_chatRoom.Clear();
  m_community.Clear();
  m_dispatcher.Stop();
}

void CXMPPClient::LogoutNetInterrupt() {
  SetShow(0);
  m_nLocationOperate = 0;
  OtherImLogout(g_gateway_msn);
  OtherImLogout(g_gateway_yahoo);
  m_dispatcher.StopSilently();
}

// ---- received stanzas ----

void CXMPPClient::InitHeader(NodeHeader& header) {
  // GetHeader relies on these values: it takes an id only while header.id is null, and it may
  // return early with the type still eNodeNone, which Parse then hands to no handler.
  header.node = nullptr;
  header.from.Clear();
  header.id = nullptr;
  header.ns = nullptr;
  header.type = eNodeNone;
  header.subtype = IKS_TYPE_NONE;
  header.show = IKS_SHOW_UNAVAILABLE;
}

void CXMPPClient::GetHeader(iks* node, NodeHeader& header) {
  header.node = node;
  // One pass over the attributes for id, from and type.
  const char* from = nullptr;
  const char* type = nullptr;
  for (iks* a = iks_attrib(node); a; a = iks_next(a)) {
    const char* n = iks_name(a);
    // The null tests make the first attribute of each name win.
    if (!header.id && std::strcmp(n, "id") == 0)
      header.id = iks_cdata(a);
    else if (!from && std::strcmp(n, "from") == 0)
      from = iks_cdata(a);
    else if (!type && std::strcmp(n, "type") == 0)
      type = iks_cdata(a);
  }
  // A stanza from an address no server can route (a part of a megabyte)
  // comes from nobody the user can answer: it is not handled.
  if (from && !IsRoutableAddress(from)) return;
  // A stanza without a from attribute is still classified; its address stays as InitHeader cleared
  // it.
  if (from) {
    if (IsPlainText(from))
      header.from = from;  // nothing to convert or decode
    else
      header.from = ReceivedText(from).c_str();
  }

  const char* name = iks_name(node);
  if (!name) return;
  if (std::strcmp(name, "presence") == 0) {
    // The subscription class is the starting point for every presence, and only available,
    // unavailable and probe leave it. A presence of type "error" therefore reaches S10NHandlers,
    // not PresenceHandlers, and an unknown type arrives there with IKS_TYPE_NONE.
    header.type = eNodeSubscription;
    header.subtype = IKS_TYPE_NONE;
    if (!type) {
      header.type = eNodePresence;
      header.subtype = IKS_TYPE_AVAILABLE;
      header.show = IKS_SHOW_AVAILABLE;
      // An unknown show text leaves the contact plainly available.
      if (const char* show = iks_find_cdata(node, "show")) {
        if (std::strcmp(show, "chat") == 0)
          header.show = IKS_SHOW_CHAT;
        else if (std::strcmp(show, "away") == 0)
          header.show = IKS_SHOW_AWAY;
        else if (std::strcmp(show, "xa") == 0)
          header.show = IKS_SHOW_XA;
        else if (std::strcmp(show, "dnd") == 0)
          header.show = IKS_SHOW_DND;
      }
    } else if (std::strcmp(type, "unavailable") == 0) {
      header.type = eNodePresence;
      header.subtype = IKS_TYPE_UNAVAILABLE;
      header.show = IKS_SHOW_UNAVAILABLE;
    } else if (std::strcmp(type, "probe") == 0) {
      header.type = eNodePresence;
      header.subtype = IKS_TYPE_PROBE;
    } else if (std::strcmp(type, "subscribe") == 0) {
      header.subtype = IKS_TYPE_SUBSCRIBE;
    } else if (std::strcmp(type, "subscribed") == 0) {
      header.subtype = IKS_TYPE_SUBSCRIBED;
    } else if (std::strcmp(type, "unsubscribe") == 0) {
      header.subtype = IKS_TYPE_UNSUBSCRIBE;
    } else if (std::strcmp(type, "unsubscribed") == 0) {
      header.subtype = IKS_TYPE_UNSUBSCRIBED;
    } else if (std::strcmp(type, "error") == 0) {
      header.subtype = IKS_TYPE_ERROR;
    }
  } else if (std::strcmp(name, "iq") == 0) {
    header.type = eNodeIq;
    if (Equals(type, "get"))
      header.subtype = IKS_TYPE_GET;
    else if (Equals(type, "set"))
      header.subtype = IKS_TYPE_SET;
    else if (Equals(type, "result"))
      header.subtype = IKS_TYPE_RESULT;
    else if (Equals(type, "error"))
      header.subtype = IKS_TYPE_ERROR;
    // The first child that has an xmlns decides, not simply the first child: an error element
    // without one standing before the query does not hide the query's namespace.
    for (iks* child = iks_first_tag(node); child; child = iks_next_tag(child)) {
      if (const char* xmlns = iks_find_attrib(child, "xmlns")) {
        header.ns = xmlns;
        break;
      }
    }
  } else if (std::strcmp(name, "message") == 0) {
    header.type = eNodeMessage;
    if (Equals(type, "chat"))
      header.subtype = IKS_TYPE_CHAT;
    else if (Equals(type, "groupchat"))
      header.subtype = IKS_TYPE_GROUPCHAT;
    else if (Equals(type, "headline"))
      header.subtype = IKS_TYPE_HEADLINE;
    else if (Equals(type, "error"))
      header.subtype = IKS_TYPE_ERROR;
  } else if (std::strcmp(name, "error") == 0) {
    header.type = eNodeError;
  }
}

void CXMPPClient::Parse(iks* node) {
  if (!node) return;
  NodeHeader header;
  InitHeader(header);
  GetHeader(node, header);
  switch (header.type) {
    case eNodeMessage: MessageHandlers(header); break;
    case eNodePresence: PresenceHandlers(header); break;
    case eNodeIq: IqHandlers(header); break;
    case eNodeSubscription: S10NHandlers(header); break;
    case eNodeError: ErrorHandlers(header); break;
    default: break;
  }
  // The tree is freed here for every kind of stanza, handled or not, so a handler must copy what
  // it wants to keep. AfterStanza follows the release and also runs for stanzas that no handler
  // saw.
  iks_delete(node);
  m_pRosterTarget->AfterStanza();
}

void CXMPPClient::IqHandlers(NodeHeader& header) {
  std::string server = header.from.Server();
  // The handler runs only when the domain matches, and only a non-zero result ends the routing. An
  // iq from the chat-room domain that its target answers with 0 still reaches the roster target.
  if (server == g_gateway_service && m_pCommunityTarget->IqHandlers(header)) return;
  if (server == g_gateway_chatroom && m_pChatRoomTarget->IqHandlers(header)) return;
  m_pRosterTarget->IqHandlers(header);
}

void CXMPPClient::PresenceHandlers(NodeHeader& header) {
  if (header.from.Server() == g_gateway_chatroom && m_pChatRoomTarget->PresenceHandlers(header)) return;
  m_pRosterTarget->PresenceHandlers(header);
}

void CXMPPClient::MessageHandlers(NodeHeader& header) {
  if (header.from.Server() == g_gateway_chatroom && m_pChatRoomTarget->MessageHandlers(header)) return;
  m_pRosterTarget->MessageHandlers(header);
}

void CXMPPClient::S10NHandlers(NodeHeader& header) {
  if (header.from.Server() == g_gateway_chatroom && m_pChatRoomTarget->S10NHandlers(header)) return;
  m_pRosterTarget->S10NHandlers(header);
}

void CXMPPClient::ErrorHandlers(NodeHeader& header) { m_pRosterTarget->ErrorHandlers(header); }
