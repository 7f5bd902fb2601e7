// Roster download and pushes, a gateway's roster exchange, and the roster
// edits.
#include <cstdlib>
#include <cstring>

#include "core/NameBound.h"
#include "core/Text.h"
#include "xmpp/ParvelLog.h"
#include "xmpp/RosterSync.h"
#include "xmpp/StanzaUtil.h"
#include "xmpp/XMPPFunctions.h"

namespace {

// A received text with %XX escapes decoded as well (a gateway's roster
// exchange).
std::string ReceivedTextPercent(const char* utf8) {
  std::string out = ReceivedTextRaw(utf8);
  DecodeReceivedText(out, 1);
  return out;
}

const char* Text(const char* s) { return s ? s : ""; }

// A roster set of one item with the address jid; item receives the item.
iks* RosterSet(XMPPChannel* channel, const char* jid, iks** item) {
  iks* iq = iks_new("iq");
  iks_insert_attrib(iq, "type", "set");
  iks* query = iks_insert(iq, "query");
  iks_insert_attrib(query, "xmlns", "jabber:iq:roster");
  iks_insert_attrib(iq, "id", MakeRequestId(channel).c_str());
  *item = iks_insert(query, "item");
  iks_insert_attrib(*item, "jid", WireText(jid).c_str());
  return iq;
}

}  // namespace

// ---- download and pushes ----

int RosterSync::RequestDownload(int version) {
  m_bRosterAskedAgain = false;
  m_nRequestedRosterVersion = version;
  const int sent = SendRosterRequest("rosterinit", version);
  m_bAwaitingRoster = sent != 0;
  return sent;
}

void RosterSync::Forget() {
  m_bAwaitingRoster = false;
  m_bAwaitingWhole = false;
  m_waitingEdits.clear();
}

int RosterSync::SendRosterRequest(const char* id, int version) {
  iks* iq = iks_new("iq");
  iks_insert_attrib(iq, "type", "get");
  iks* query = iks_insert(iq, "query");
  iks_insert_attrib(query, "xmlns", "jabber:iq:roster");
  iks_insert_attrib(iq, "id", id);
  iks_insert_attrib(query, "version", std::to_string(version).c_str());
  return m_link.Send(iq);
}

int RosterSync::IsOtherIMGroupName(const char* group, int& online) const {
  online = 1;
  if (!group || !*group) return 0;
  static const struct {
    const char* prefix;
    const char* const* gateway;
  } kPrefixes[] = {{"QQ/", &g_gateway_qq},
                   {"MSN/", &g_gateway_msn},
                   {"yahoo/", &g_gateway_yahoo},
                   {"ICQ/", &g_gateway_icq}};
  for (const auto& p : kPrefixes) {
    if (std::strncmp(group, p.prefix, std::strlen(p.prefix)) == 0) {
      online = m_link.Channel()->GetOtherIMState(*p.gateway) == eLoggedIn ? 1 : 0;
      return 1;
    }
  }
  return 0;
}

void RosterSync::OnRoster(NodeHeader& header) {
  if (!m_link.IsFromService(header)) {
    ParvelLog("roster push from %s ignored", header.from.Full().c_str());
    return;
  }
  // The whole roster asked for an edit: its items enter as a push's do,
  // then the edits that waited for it go.
  const bool whole = Equals(header.id, kWholeRosterId) && m_bAwaitingWhole;
  if (whole && header.subtype == IKS_TYPE_ERROR) {
    ParvelLog("whole roster refused: %d edits dropped", static_cast<int>(m_waitingEdits.size()));
    m_bAwaitingWhole = false;
    m_waitingEdits.clear();
    return;
  }
  if (header.subtype != IKS_TYPE_RESULT && header.subtype != IKS_TYPE_SET) {
    // A refused download loads nothing from the file: the copy read for it
    // goes now, not at the session's end.
    if (Equals(header.id, "rosterinit") && m_bAwaitingRoster) m_cache.DropRead();
    return;
  }
  // Only the first answer to the download is the download answer: another
  // one with the same id is a push, and the roster is announced once.
  const bool download = Equals(header.id, "rosterinit") && m_bAwaitingRoster;
  iks* query = iks_first_tag(header.node);
  const bool empty = !query || !iks_first_tag(query);
  if (empty) {
    // "Nothing changed since your version": the roster comes from the cache,
    // once, for the answer to the download that just cleared the store. A
    // cache that does not load after all is asked for again in full, so the
    // session never stays without contacts.
    if (download && !m_cache.Load() && m_nRequestedRosterVersion != 0 && !m_bRosterAskedAgain) {
      m_bRosterAskedAgain = true;
      ParvelLog("roster cache unusable: asking for the whole roster");
      m_nRequestedRosterVersion = 0;
      if (SendRosterRequest("rosterinit", 0)) return;
    }
  } else {
    // The items come with the answer: the file's copy read for the
    // download is not wanted, and its memory goes before theirs comes.
    m_cache.DropRead();
    for (iks* item = iks_first_tag(query); item; item = iks_next_tag(item)) {
      if (!Equals(iks_name(item), "item")) continue;
      const std::string jid = ReceivedText(iks_find_attrib(item, "jid"));
      const std::string subscription = ReceivedText(iks_find_attrib(item, "subscription"));
      const std::string name = ReceivedText(iks_find_attrib(item, "name"));
      const char* fix = iks_find_attrib(item, "fixname");
      const int fixname = fix ? std::atoi(fix) : 0;
      const char* rawGroup = iks_find_cdata(item, "group");
      if (subscription == g_subscribe_remove) {
        DeleteReceived(jid);
        continue;
      }
      int online = 1;
      // A gateway's contacts wait until the gateway is logged in.
      if (IsOtherIMGroupName(rawGroup, online) && !online) continue;
      const DWORD id = AddReceived(jid, name, ReceivedText(rawGroup), subscription, fixname);
      if (!download)
        if (XMPPRosterListener* listener = m_link.Listener()) listener->OnRosterItem(jid.c_str(), id);
    }
  }
  if (download) {
    m_bAwaitingRoster = false;
    if (XMPPRosterListener* listener = m_link.Listener()) listener->OnRosterLoaded();
  }
  if (!empty) {
    if (const char* version = iks_find_attrib(query, "version")) m_cache.SetVersion(std::atoi(version));
    // The download answer is written at once; a push is written at the end
    // of its run, with the pushes that arrived with it, and at most once a
    // second, so a run of pushes costs one write of the roster, not one per
    // push. The version goes with the items it belongs to, so a copy cut
    // short by a crash is an older roster with its own older version.
    if (download) m_cache.Save(m_cache.Version());
    else m_cache.MarkPushed();
  }
  if (whole) {
    m_bAwaitingWhole = false;
    SendWaitingEdits();
  }
}

void RosterSync::OnRosterX(iks* x) {
  for (iks* item = iks_first_tag(x); item; item = iks_next_tag(item)) {
    if (!Equals(iks_name(item), "item")) continue;
    const std::string jid = ReceivedTextPercent(iks_find_attrib(item, "jid"));
    const std::string name = ReceivedTextPercent(iks_find_attrib(item, "name"));
    const std::string group = ReceivedTextPercent(iks_find_cdata(item, "group"));
    const DWORD id = AddReceived(jid, name, group, g_subscribe_both, 0);
    if (XMPPRosterListener* listener = m_link.Listener()) listener->OnRosterItem(jid.c_str(), id);
  }
}

// ---- received items ----

DWORD RosterSync::AddReceived(const std::string& jid, const std::string& name, const std::string& group,
                              const std::string& subscribe, int fixname) {
  // The roster's name and group are kept (and written to roster.db)
  // within the bound of every name, their whole forms beside them for the
  // edits; the address stays whole.
  const CJabberID parsed(jid.c_str());
  if (const std::vector<int>* same = m_store.FindBare(parsed.Partial())) {
    XMPPRosterItem& item = m_store[same->front()];
    if (!parsed.Resource().empty()) item.jid = parsed;
    item.SetServiceNick(name);
    item.SetServiceGroup(group);
    item.subscribe = subscribe;
    item.fixname = fixname;
    return item.id;
  }

  XMPPRosterItem item;
  const int early = m_presence.FindRecord(parsed, 0);
  if (early < 0) {
    item.SetServiceNick(name);
    item.SetServiceGroup(group);
    item.subscribe = subscribe;
    item.fixname = fixname;
  } else {
    item = m_presence.Record(early);
    // A gateway's contact takes the roster's values; a contact of the
    // service keeps those its presence gave.
    if (IsOtherIM(parsed.Server().c_str())) {
      item.SetServiceNick(name);
      item.SetServiceGroup(group);
      item.subscribe = subscribe;
      item.fixname = fixname;
    }
  }
  item.id = m_store.NextItemId();
  item.jid = parsed;
  const DWORD id = m_store.Append(std::move(item)).id;
  m_presence.DeleteRecord(parsed);
  return id;
}

DWORD RosterSync::DeleteReceived(const std::string& jid) {
  CJabberID parsed(jid.c_str());
  DWORD id = 0;
  const int index = m_store.Find(parsed, 0);
  if (index >= 0) {
    id = m_store[index].id;
    m_store.Erase(index);
  }
  m_presence.DeleteRecord(parsed);
  return id;
}

// ---- edits ----

int RosterSync::SetItem(const char* jid, const char* nick, const char* group, int fixname) {
  std::string escapedGroup = Text(group);
  XmlEscape(escapedGroup);
  const std::string wireNick = WireText(nick);
  const std::string wireGroup = WireText(escapedGroup.c_str());

  iks* item = nullptr;
  iks* iq = RosterSet(m_link.Channel(), jid, &item);
  if (!wireNick.empty()) iks_insert_attrib(item, "name", wireNick.c_str());
  iks_insert_attrib(item, "fixname", fixname ? "1" : "0");
  if (!wireGroup.empty()) iks_insert_cdata(iks_insert(item, "group"), wireGroup.c_str(), 0);
  return m_link.Send(iq);
}

int RosterSync::Add(const char* jid, const char* nick, const char* group, int fixname) {
  const int index = m_store.Find(CJabberID(Text(jid)), 0);
  if (index >= 0 && !RosterStore::Inactive(m_store[index].subscribe)) {
    m_link.SetLastError("已经在联系人列表中");
    return 0;
  }
  return SetItem(jid, nick, group, fixname);
}

int RosterSync::SetNick(int index, const char* nick) {
  XMPPRosterItem* item = m_store.At(index);
  if (!item) return 0;
  if (item->nick == Text(nick)) return 1;
  return SendEdit(*item, Edit{{}, Text(nick), std::nullopt, item->fixname});
}

int RosterSync::SetGroup(int index, const char* group) {
  XMPPRosterItem* item = m_store.At(index);
  if (!item) return 0;
  if (item->group == Text(group)) return 1;
  return SendEdit(*item, Edit{{}, std::nullopt, Text(group), item->fixname});
}

int RosterSync::SetNickGroup(int index, const char* nick, const char* group) {
  XMPPRosterItem* item = m_store.At(index);
  if (!item) return 0;
  const bool sameNick = item->nick == Text(nick), sameGroup = item->group == Text(group);
  if (sameNick && sameGroup) return 1;
  Edit edit{{}, std::nullopt, std::nullopt, item->fixname};
  if (!sameNick) edit.nick = Text(nick);
  if (!sameGroup) edit.group = Text(group);
  return SendEdit(*item, std::move(edit));
}

int RosterSync::SendEdit(const XMPPRosterItem& item, Edit edit) {
  edit.bare = item.jid.Partial();
  std::string nick, group;
  if (EditTexts(edit, nick, group, false))
    return SetItem(edit.bare.c_str(), nick.c_str(), group.c_str(), edit.fixname);
  // Written with a cut name or group, the edit would cut the service's:
  // it waits for the whole roster, asked for once.
  m_waitingEdits.push_back(std::move(edit));
  if (m_bAwaitingWhole) return 1;
  const int sent = SendRosterRequest(kWholeRosterId, 0);
  m_bAwaitingWhole = sent != 0;
  if (!sent) m_waitingEdits.clear();
  return sent;
}

bool RosterSync::EditTexts(const Edit& edit, std::string& nick, std::string& group, bool settled) {
  const std::vector<int>* same = m_store.FindBare(edit.bare);
  if (!same) return false;
  const XMPPRosterItem& item = m_store[same->front()];
  // Once the whole roster is in, a contact it did not bring (still known
  // only from roster.db) is not the service's any more: an edit would
  // bring him back.
  if (settled && item.maybecut) return false;
  if (edit.nick) {
    nick = *edit.nick;
  } else {
    if (item.maybecut & XMPPRosterItem::kNickMayBeCut) return false;
    nick = item.WholeNick();
  }
  if (edit.group) return TargetGroup(*edit.group, group, settled);
  if (item.maybecut & XMPPRosterItem::kGroupMayBeCut) return false;
  group = item.WholeGroup();
  return true;
}

bool RosterSync::TargetGroup(const std::string& shown, std::string& group, bool settled) {
  group = shown;
  // Only a name as long as the bound can be the head of a longer one.
  if (!FillsNameBound(shown)) return true;
  // Groups whose names differ only beyond the bound show as one group; a
  // contact moved into it joins the group of the first contact there.
  const StableList<XMPPRosterItem>& items = m_store.Items();
  for (int i = 0; i < items.size(); ++i) {
    const XMPPRosterItem& item = items[i];
    if (item.group != shown) continue;
    if (item.HasWholeGroup()) group = item.WholeGroup();
    else if ((item.maybecut & XMPPRosterItem::kGroupMayBeCut) && !settled) return false;
    return true;
  }
  return true;
}

void RosterSync::SendWaitingEdits() {
  std::vector<Edit> edits;
  edits.swap(m_waitingEdits);
  for (const Edit& edit : edits) {
    std::string nick, group;
    if (!EditTexts(edit, nick, group, true)) {
      ParvelLog("edit of %s dropped: not in the roster", edit.bare.c_str());
      continue;
    }
    SetItem(edit.bare.c_str(), nick.c_str(), group.c_str(), edit.fixname);
  }
}

int RosterSync::Remove(const char* jid) {
  iks* item = nullptr;
  iks* iq = RosterSet(m_link.Channel(), jid, &item);
  iks_insert_attrib(item, "subscription", "remove");
  return m_link.Send(iq);
}
