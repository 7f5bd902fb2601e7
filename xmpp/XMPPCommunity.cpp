/*
 * Keeps the list of services that the gateway publishes and looks them up by JID, id or index.
 * DownloadCommunity empties the list and sends a browse request; the answer comes in later through
 * IqHandlers, which passes each service to AddCommunity and then tells the listener. Indexes
 * follow the order of arrival, and the accessors rely on At for the range check.
 */
#include "xmpp/XMPPCommunity.h"

#include <cstring>

#include "core/NameBound.h"
#include "xmpp/StanzaUtil.h"
#include "xmpp/XMPPIds.h"

XMPPCommunity::XMPPCommunity(XMPPChannel* channel)
    : m_pChannel(channel), m_dwNextId(g_id_community) {}

// Numbering starts over as well, so an id kept from before a Clear may afterwards belong to a
// different service.
void XMPPCommunity::Clear() {
  m_items.clear();
  m_dwNextId = g_id_community;
}

int XMPPCommunity::DownloadCommunity() {
  // Emptied before the request is sent, so the old list is gone even when sending fails.
  Clear();
  iks* iq = iks_new("iq");
  iks_insert_attrib(iq, "type", "get");
  iks_insert_attrib(iq, "to", WireText(g_gateway_service).c_str());
  iks_insert_attrib(iq, "id", MakeRequestId(m_pChannel).c_str());
  iks_insert_attrib(iks_insert(iq, "query"), "xmlns", "jabber:iq:browse");
  if (m_pChannel->Send(iq)) return 1;
  m_strLastError = m_pChannel->GetLastError();
  return 0;
}

int XMPPCommunity::Find(const char* jid) const { return Find(CJabberID(jid)); }

// Compares parsed JIDs rather than text; the overload for text parses once and comes here. The
// first match wins, and -1 means none.
int XMPPCommunity::Find(const CJabberID& jid) const {
  for (size_t i = 0; i < m_items.size(); ++i)
    if (m_items[i].jid == jid) return static_cast<int>(i);
  return -1;
}

int XMPPCommunity::Find(DWORD id) const {
  for (size_t i = 0; i < m_items.size(); ++i)
    if (m_items[i].id == id) return static_cast<int>(i);
  return -1;
}

// A result of -1 from Find may go straight into the accessors: it fails this check, and they
// return null or 0.
const CommunityItem* XMPPCommunity::At(int index) const {
  if (index < 0 || index >= static_cast<int>(m_items.size())) return nullptr;
  return &m_items[static_cast<size_t>(index)];
}

CJabberID* XMPPCommunity::GetJabberID(int index) {
  const CommunityItem* item = At(index);
  return item ? const_cast<CJabberID*>(&item->jid) : nullptr;
}
DWORD XMPPCommunity::GetID(int index) const {
  const CommunityItem* item = At(index);
  return item ? item->id : 0;
}
// 0 is ambiguous: a new item also holds 0 until SetData is called.
DWORD XMPPCommunity::GetData(int index) const {
  const CommunityItem* item = At(index);
  return item ? item->data : 0;
}
const char* XMPPCommunity::GetNick(int index) const {
  const CommunityItem* item = At(index);
  return item ? item->nick.c_str() : nullptr;
}
const char* XMPPCommunity::GetType(int index) const {
  const CommunityItem* item = At(index);
  return item ? item->type.c_str() : nullptr;
}
const char* XMPPCommunity::GetActionType(int index) const {
  const CommunityItem* item = At(index);
  return item ? item->actionType.c_str() : nullptr;
}
const char* XMPPCommunity::GetUrl(int index) const {
  const CommunityItem* item = At(index);
  return item ? item->url.c_str() : nullptr;
}
void XMPPCommunity::SetData(int index, DWORD data) {
  if (At(index)) m_items[static_cast<size_t>(index)].data = data;
}

DWORD XMPPCommunity::AddCommunity(const char* jid, const char* nick, const char* type,
                                  const char* actionType, const char* url) {
  int found = Find(jid);
  CommunityItem* item;
  // A known JID is updated in place and keeps its id and the host's data. If two new services get
  // ids N and N+1, a repeat of the first returns N and uses up no number.
  if (found >= 0) {
    item = &m_items[static_cast<size_t>(found)];
  } else {
    m_items.emplace_back();
    item = &m_items.back();
    item->jid = jid;
    item->id = m_dwNextId++;
    item->data = 0;
  }
  // An update overwrites all four texts; a null one becomes empty and does not keep the former
  // value.
  item->type = type ? type : "";
  item->nick = BoundedName(nick ? nick : "");  // a name, within the bound
  item->actionType = actionType ? actionType : "";
  item->url = url ? url : "";
  return item->id;
}

int XMPPCommunity::IqHandlers(NodeHeader& header) {
  iks* item = iks_find(header.node, "item");
  if (!item) return 0;
  const char* xmlns = iks_find_attrib(item, "xmlns");
  if (!xmlns || std::strcmp(xmlns, "jabber:iq:browse") != 0) return 0;
  for (iks* x = iks_first_tag(iks_first_tag(header.node)); x; x = iks_next_tag(x)) {
    if (std::strcmp(iks_name(x), "service") != 0) continue;
    std::string type = ReceivedText(iks_find_attrib(x, "type"));
    std::string name = ReceivedText(iks_find_attrib(x, "name"));
    std::string jid = ReceivedText(iks_find_attrib(x, "jid"));
    std::string actionType, url;
    if (iks* actions = iks_find(x, "actions")) {
      // Only the first child of the actions element is considered. If it is missing or not an
      // "action", type and URL stay empty; further actions are ignored.
      if (iks* action = iks_first_tag(actions); action && std::strcmp(iks_name(action), "action") == 0) {
        actionType = ReceivedText(iks_find_attrib(action, "type"));
        url = ReceivedText(iks_find_attrib(action, "url"));
      }
    }
    AddCommunity(jid.c_str(), name.c_str(), type.c_str(), actionType.c_str(), url.c_str());
  }
  // Called once after the whole answer, even if it held no service. The iq counts as consumed with
  // or without a listener.
  if (m_pListener) m_pListener->OnCommunityList();
  return 1;
}
