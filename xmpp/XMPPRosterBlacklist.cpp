// The blacklist, mirrored from the server, and the local stranger list.
#include <cstdlib>
#include <cstring>

#include "xmpp/ParvelLog.h"
#include "xmpp/RosterBlacklist.h"
#include "xmpp/RosterStrangers.h"
#include "xmpp/StanzaUtil.h"

namespace {

// The query is the iq's first child tag, and BlacklistChange relies on that when it hangs its item
// there.
iks* BlacklistIq(const char* type) {
  iks* iq = iks_new("iq");
  iks_insert_attrib(iq, "type", type);
  iks_insert_attrib(iks_insert(iq, "query"), "xmlns", "jabber:iq:black");
  return iq;
}

iks* BlacklistChange(XMPPChannel* channel, const char* jid, const char* action) {
  iks* iq = BlacklistIq("set");
  iks* item = iks_insert(iks_first_tag(iq), "item");
  iks_insert_attrib(item, "jid", WireText(jid).c_str());
  iks_insert_attrib(item, "action", action);
  iks_insert_attrib(iq, "id", MakeRequestId(channel).c_str());
  return iq;
}

}  // namespace

// ---- blacklist ----

int RosterBlacklist::Download() {
  // Answers are merged into the list entry by entry, so without this clear an entry dropped on the
  // server would survive the download. Until the answer comes, Find returns -1 for everybody.
  listBlacklist.clear();
  iks* iq = BlacklistIq("get");
  // OnAnswer recognises the download by this fixed id; changes carry a generated one.
  iks_insert_attrib(iq, "id", "blacklistinit");
  return m_link.Send(iq);
}

// Only sends the request: the local list changes when OnAnswer receives the item back from the
// service.
int RosterBlacklist::AddMember(const char* jid) {
  return m_link.Send(BlacklistChange(m_link.Channel(), jid, "add"));
}

int RosterBlacklist::RemoveMember(const char* jid) {
  return m_link.Send(BlacklistChange(m_link.Channel(), jid, "remove"));
}

// Entries are bare user parts, so server and resource play no role: "li@mur/pc" finds the entry
// "li".
int RosterBlacklist::Find(const char* jid) const {
  const std::string user = CJabberID(jid).User();
  for (int i = 0; i < listBlacklist.size(); ++i)
    if (listBlacklist[i] == user) return i;
  return -1;
}

// The text belongs to the entry and stays valid until that entry is removed or the list is
// cleared.
const char* RosterBlacklist::Member(int index) const {
  if (!listBlacklist.valid(index)) {
    ParvelLog("GetBlacklistMember %d fail", index);
    return nullptr;
  }
  return listBlacklist[index].c_str();
}

// Keeps each user once, which lets RemoveFromBlacklist stop at its first match.
void RosterBlacklist::AddToBlacklist(const std::string& jid) {
  const std::string user = CJabberID(jid.c_str()).User();
  for (int i = 0; i < listBlacklist.size(); ++i)
    if (listBlacklist[i] == user) return;
  listBlacklist.push_back(user);
}

void RosterBlacklist::RemoveFromBlacklist(const std::string& jid) {
  const std::string user = CJabberID(jid.c_str()).User();
  for (int i = 0; i < listBlacklist.size(); ++i) {
    if (listBlacklist[i] == user) {
      listBlacklist.erase(i);
      return;
    }
  }
}

void RosterBlacklist::OnAnswer(NodeHeader& header) {
  if (header.subtype == IKS_TYPE_RESULT || header.subtype == IKS_TYPE_SET) {
    if (!m_link.IsFromService(header)) {
      ParvelLog("blacklist push from %s ignored", header.from.Full().c_str());
      return;
    }
    int handled = 0;
    if (iks* query = iks_first_tag(header.node)) {
      for (iks* item = iks_first_tag(query); item; item = iks_next_tag(item)) {
        if (!Equals(iks_name(item), "item")) continue;
        const std::string jid = ReceivedText(iks_find_attrib(item, "jid"));
        // Any action but "remove", a missing one included, counts as an addition.
        if (Equals(iks_find_attrib(item, "action"), "remove"))
          RemoveFromBlacklist(jid);
        else
          AddToBlacklist(jid);
        // Counts items processed, not real changes: adding a user already listed still leads to
        // OnBlacklistChanged.
        ++handled;
      }
    }
    XMPPRosterListener* listener = m_link.Listener();
    if (!listener) return;
    // The download is reported even with no items, so the host also learns of an empty blacklist.
    if (Equals(header.id, "blacklistinit"))
      listener->OnBlacklistLoaded();
    else if (handled > 0)
      listener->OnBlacklistChanged();
  } else if (header.subtype == IKS_TYPE_ERROR) {
    // Code 0 and an empty text reach the host when the stanza has no error element.
    int code = 0;
    std::string text;
    if (iks* error = iks_find(header.node, "error")) {
      if (const char* c = iks_find_attrib(error, "code")) code = std::atoi(c);
      text = ReceivedTextRaw(iks_cdata(iks_child(error)));
    }
    if (XMPPRosterListener* listener = m_link.Listener()) listener->OnBlacklistError(text.c_str(), code);
  }
}

// ---- strangers ----

DWORD RosterStrangers::Add(const char* jid) {
  // 0 means refused here, and ID returns the same value for an invalid index.
  if (Find(jid) >= 0) {
    m_link.SetLastError("已经在联系人列表中");
    return 0;
  }
  StrangerItem stranger;
  stranger.jid = CJabberID(jid);
  // With the counter at 7, this stranger gets 7 and the next 8; Delete does not free a number.
  stranger.id = m_dwStrangerId++;
  return listStranger.push_back(std::move(stranger)).id;
}

void RosterStrangers::Delete(const char* jid) {
  const int index = Find(jid);
  if (index >= 0) listStranger.erase(index);
}

int RosterStrangers::Find(const char* jid) const {
  const CJabberID wanted(jid);
  for (int i = 0; i < listStranger.size(); ++i)
    if (listStranger[i].jid == wanted) return i;
  return -1;
}

int RosterStrangers::Find(DWORD id) const {
  for (int i = 0; i < listStranger.size(); ++i)
    if (listStranger[i].id == id) return i;
  return -1;
}

DWORD RosterStrangers::ID(int index) const { return listStranger.valid(index) ? listStranger[index].id : 0; }

// Points at the stored address itself, so changes through it alter the list. Adding or deleting
// other strangers leaves it valid.
CJabberID* RosterStrangers::JID(int index) {
  return listStranger.valid(index) ? &listStranger[index].jid : nullptr;
}

// The text lives in one shared buffer, which the next successful call overwrites.
const char* RosterStrangers::Member(int index) {
  if (!listStranger.valid(index)) return nullptr;
  m_strStrangerMember = listStranger[index].jid.User();
  return m_strStrangerMember.c_str();
}

// Numbering restarts too, so an id kept from before may later denote another stranger.
void RosterStrangers::Clear() {
  listStranger.clear();
  m_dwStrangerId = g_id_stranger;
}
