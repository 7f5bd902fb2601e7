#include "xmpp/XMPPRoster.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>

#include "core/ServiceConfig.h"
#include "core/Text.h"
#include "xmpp/ParvelLog.h"
#include "xmpp/StanzaUtil.h"
#include "xmpp/XMPPFunctions.h"

namespace {

bool Inactive(const std::string& subscribe) {
  return subscribe == g_subscribe_none || subscribe == g_subscribe_from ||
         subscribe == g_subscribe_remove;
}

const char* Text(const char* s) { return s ? s : ""; }

}  // namespace

XMPPRoster::XMPPRoster(XMPPChannel* channel)
    : m_pDispatcher(channel),
      m_dwItemId(g_id_user),
      m_dwStrangerId(g_id_stranger),
      m_strKey(GetServiceConfig().rosterDbKey) {}

XMPPRoster::~XMPPRoster() { FlushRosterCache(); }

void XMPPRoster::Clear() {
  FlushRosterCache();  // at log-off: the last changes reach the file
  listItem.clear();
  listStranger.clear();
  listBlacklist.clear();
  m_byBare.clear();
  m_byId.clear();
  m_bIndexDirty = false;
  m_bAwaitingRoster = false;
  m_dwItemId = g_id_user;
  m_dwStrangerId = g_id_stranger;
}

// ---- the bare-address index ----

void XMPPRoster::IndexAdd(int index) {
  if (m_bIndexDirty) return;  // the next look-up rebuilds it whole
  const Item& item = listItem[index];
  m_byBare[item.jid.Partial()].push_back(index);
  m_byId.emplace(item.id, index);  // an id already held keeps its first index
}

void XMPPRoster::IndexRebuild() {
  m_byBare.clear();
  m_byId.clear();
  m_bIndexDirty = false;
  m_byId.reserve(size_t(listItem.size()));
  for (int i = 0; i < listItem.size(); ++i) {
    m_byBare[listItem[i].jid.Partial()].push_back(i);
    m_byId.emplace(listItem[i].id, i);
  }
}

const std::vector<int>* XMPPRoster::IndexFind(const std::string& bare) {
  if (m_bIndexDirty) IndexRebuild();
  auto it = m_byBare.find(bare);
  if (it == m_byBare.end()) return nullptr;
  return &it->second;
}

int XMPPRoster::IndexFindId(DWORD id) {
  if (m_bIndexDirty) IndexRebuild();
  const auto it = m_byId.find(id);
  return it == m_byId.end() ? -1 : it->second;
}

// ---- look-ups ----

int XMPPRoster::Find(const char* jid, int active) { return Find(CJabberID(Text(jid)), active); }

int XMPPRoster::Find(const CJabberID& jid, int active) {
  const std::string bare = jid.Partial();
  const std::vector<int>* candidates = IndexFind(bare);
  if (!candidates) return -1;
  for (int i : *candidates) {
    if (listItem[i].jid == jid) return active && Inactive(listItem[i].subscribe) ? -1 : i;
  }
  return -1;
}

int XMPPRoster::Find(DWORD id, int active) {
  const int i = IndexFindId(id);
  if (i < 0) return -1;
  return active && Inactive(listItem[i].subscribe) ? -1 : i;
}

int XMPPRoster::FindByUser(const char* user, int active) {
  const std::string wanted = Text(user);
  for (int i = 0; i < listItem.size(); ++i)
    if (listItem[i].jid.User() == wanted)
      return active && Inactive(listItem[i].subscribe) ? -1 : i;
  return -1;
}

int XMPPRoster::JabberID2ID(const char* jid, DWORD& id) {
  int index = Find(jid, 0);
  if (index < 0) return 0;
  id = listItem[index].id;
  return 1;
}

int XMPPRoster::ID2JabberID(DWORD id, std::string& jid) {
  int index = Find(id, 0);
  if (index < 0) return 0;
  jid = listItem[index].jid.Full();
  return 1;
}

// ---- accessors ----

const XMPPRoster::Item* XMPPRoster::At(int index) const {
  return listItem.valid(index) ? &listItem[index] : nullptr;
}
XMPPRoster::Item* XMPPRoster::At(int index) {
  return listItem.valid(index) ? &listItem[index] : nullptr;
}

CJabberID* XMPPRoster::GetJabberID(int index) {
  if (Item* item = At(index)) return &item->jid;
  ParvelLog("GetJabberID nIndex %d fail", index);
  return nullptr;
}
DWORD XMPPRoster::GetID(int index) {
  if (Item* item = At(index)) return item->id;
  ParvelLog("GetID nIndex %d fail", index);
  return 0;
}
DWORD XMPPRoster::GetData(int index) {
  if (Item* item = At(index)) return item->data;
  ParvelLog("GetData nIndex %d fail", index);
  return 0;
}
const char* XMPPRoster::GetNick(int index) {
  if (Item* item = At(index)) return item->nick.c_str();
  ParvelLog("GetNick %d fail", index);
  return nullptr;
}
const char* XMPPRoster::GetGroup(int index) {
  if (Item* item = At(index)) return item->group.c_str();
  ParvelLog("GetGroup %d fail", index);
  return nullptr;
}
const char* XMPPRoster::GetSubscribe(int index) {
  if (Item* item = At(index)) return item->subscribe.c_str();
  ParvelLog("GetSubscribe %d fail", index);
  return nullptr;
}
ikshowtype XMPPRoster::GetShow(int index) {
  if (Item* item = At(index)) return static_cast<ikshowtype>(item->show);
  ParvelLog("GetShow %d fail", index);
  return IKS_SHOW_UNAVAILABLE;
}
int XMPPRoster::GetFace(int index) {
  if (Item* item = At(index)) return item->face;
  ParvelLog("GetFace %d fail", index);
  return -1;
}
int XMPPRoster::GetPicKey(int index) {
  if (Item* item = At(index)) return item->pickey;
  ParvelLog("GetPicKey %d fail", index);
  return -1;
}
int XMPPRoster::GetPicIgnore(int index) {
  if (Item* item = At(index)) return item->picignore;
  ParvelLog("GetPicIgnore %d fail", index);
  return -1;
}
int XMPPRoster::IsNewBlog(int index) {
  if (Item* item = At(index)) return item->newblog;
  ParvelLog("IsNewBlog %d fail", index);
  return 0;
}
const char* XMPPRoster::GetMood(int index) {
  if (Item* item = At(index)) return item->mood.c_str();
  ParvelLog("GetMood %d fail", index);
  return nullptr;
}
const char* XMPPRoster::GetStatus(int index) {
  if (Item* item = At(index)) return item->status.c_str();
  ParvelLog("GetStatus %d fail", index);
  return nullptr;
}
int XMPPRoster::GetFixName(int index) {
  if (Item* item = At(index)) return item->fixname;
  ParvelLog("GetFixName %d fail", index);
  return 0;
}

int XMPPRoster::GetLocation(int index, int& x, int& y, SYSTEMTIME& time, std::string& desc) {
  Item* item = At(index);
  if (!item) {
    ParvelLog("GetLocation %d fail", index);
    return 0;
  }
  if (!item->haslocation) return 0;
  x = std::atoi(item->locationx.c_str());
  y = std::atoi(item->locationy.c_str());
  time = SYSTEMTIME();
  const std::string& t = item->locationtime;
  if (t.size() == 17 && t[8] == 'T') {
    auto field = [&t](size_t at, size_t len) {
      return static_cast<WORD>(std::atoi(t.substr(at, len).c_str()));
    };
    time.wYear = field(0, 4);
    time.wMonth = field(4, 2);
    time.wDay = field(6, 2);
    time.wHour = field(9, 2);
    time.wMinute = field(12, 2);
    time.wSecond = field(15, 2);
  } else {
    ParvelLog("timeStr:%s", t.c_str());
  }
  desc = item->locationdesc;
  return item->haslocation;
}

// ---- local setters ----

void XMPPRoster::SetData(int index, DWORD data) {
  if (Item* item = At(index)) item->data = data;
}
void XMPPRoster::SetSubscribe(int index, const char* subscribe) {
  if (Item* item = At(index)) item->subscribe = Text(subscribe);
}
void XMPPRoster::SetShow(int index, ikshowtype show) {
  if (Item* item = At(index)) item->show = show;
}
void XMPPRoster::SetNewBlog(int index, int newblog) {
  if (Item* item = At(index)) item->newblog = newblog;
}
void XMPPRoster::SetFixName(int index, int fixname) {
  if (Item* item = At(index)) item->fixname = fixname;
}
void XMPPRoster::SetItemNick(int index, const char* nick) {
  if (Item* item = At(index)) item->nick = Text(nick);
}
void XMPPRoster::SetPicKey(int index, int pickey) {
  if (Item* item = At(index)) item->pickey = pickey;
}
void XMPPRoster::SetIgnore(int index, int ignore) {
  if (Item* item = At(index)) item->picignore = ignore;
}

// ---- requests ----

int XMPPRoster::SendRequest(iks* node) {
  if (m_pDispatcher->Send(node)) return 1;
  m_strLastError = m_pDispatcher->GetLastError();
  return 0;
}

int XMPPRoster::SetItem(const char* jid, const char* nick, const char* group, int fixname) {
  std::string escapedGroup = Text(group);
  XmlEscape(escapedGroup);
  const std::string wireNick = WireText(nick);
  const std::string wireGroup = WireText(escapedGroup.c_str());

  iks* iq = iks_new("iq");
  iks_insert_attrib(iq, "type", "set");
  iks* query = iks_insert(iq, "query");
  iks_insert_attrib(query, "xmlns", "jabber:iq:roster");
  iks_insert_attrib(iq, "id", MakeRequestId(m_pDispatcher).c_str());
  iks* item = iks_insert(query, "item");
  iks_insert_attrib(item, "jid", WireText(jid).c_str());
  if (!wireNick.empty()) iks_insert_attrib(item, "name", wireNick.c_str());
  iks_insert_attrib(item, "fixname", fixname ? "1" : "0");
  if (!wireGroup.empty()) iks_insert_cdata(iks_insert(item, "group"), wireGroup.c_str(), 0);
  return SendRequest(iq);
}

int XMPPRoster::Add(const char* jid, const char* nick, const char* group, int fixname) {
  int index = Find(jid, 0);
  if (index >= 0 && !Inactive(listItem[index].subscribe)) {
    m_strLastError = "已经在联系人列表中";
    return 0;
  }
  return SetItem(jid, nick, group, fixname);
}

int XMPPRoster::SetNick(int index, const char* nick) {
  Item* item = At(index);
  if (!item) return 0;
  if (item->nick == Text(nick)) return 1;
  return SetItem(item->jid.Partial().c_str(), nick, item->group.c_str(), item->fixname);
}

int XMPPRoster::SetGroup(int index, const char* group) {
  Item* item = At(index);
  if (!item) return 0;
  if (item->group == Text(group)) return 1;
  return SetItem(item->jid.Partial().c_str(), item->nick.c_str(), group, item->fixname);
}

int XMPPRoster::SetNickGroup(int index, const char* nick, const char* group) {
  Item* item = At(index);
  if (!item) return 0;
  if (item->nick == Text(nick) && item->group == Text(group)) return 1;
  return SetItem(item->jid.Partial().c_str(), nick, group, item->fixname);
}

int XMPPRoster::Remove(const char* jid) {
  iks* iq = iks_new("iq");
  iks_insert_attrib(iq, "type", "set");
  iks* query = iks_insert(iq, "query");
  iks_insert_attrib(query, "xmlns", "jabber:iq:roster");
  iks_insert_attrib(iq, "id", MakeRequestId(m_pDispatcher).c_str());
  iks* item = iks_insert(query, "item");
  iks_insert_attrib(item, "jid", WireText(jid).c_str());
  iks_insert_attrib(item, "subscription", "remove");
  return SendRequest(iq);
}

// ---- store maintenance ----

void XMPPRoster::InitRosterItem(Item* item) {
  if (item) *item = Item();
}

DWORD XMPPRoster::NextItemId() {
  const DWORD id = m_dwItemId++;
  if (id < g_id_user || id >= g_id_stranger) ParvelLog(" m_dwItemId loop one circle id %d ", int(id));
  return id;
}

XMPPRoster::Item& XMPPRoster::AppendItem(Item item) {
  Item& added = listItem.push_back(std::move(item));
  IndexAdd(listItem.size() - 1);
  return added;
}

DWORD XMPPRoster::Add(const std::string& jid, const std::string& nick, const std::string& group,
                      const std::string& subscribe, int fixname) {
  const CJabberID parsed(jid.c_str());
  if (const std::vector<int>* same = IndexFind(parsed.Partial()); same && !same->empty()) {
    Item& item = listItem[same->front()];
    if (!parsed.Resource().empty()) item.jid = parsed;
    item.nick = nick;
    item.group = group;
    item.subscribe = subscribe;
    item.fixname = fixname;
    return item.id;
  }

  Item item;
  const int early = FindListPresence(parsed, 0);
  if (early < 0) {
    item.nick = nick;
    item.group = group;
    item.subscribe = subscribe;
    item.fixname = fixname;
  } else {
    item = listPresence[early];
    // A gateway's contact takes the roster's values; a contact of the
    // service keeps those its presence gave.
    if (IsOtherIM(parsed.Server().c_str())) {
      item.nick = nick;
      item.group = group;
      item.subscribe = subscribe;
      item.fixname = fixname;
    }
  }
  item.id = NextItemId();
  item.jid = parsed;
  const DWORD id = AppendItem(std::move(item)).id;
  DeletePresence(parsed);
  return id;
}

DWORD XMPPRoster::Delete(const std::string& jid) {
  CJabberID parsed(jid.c_str());
  DWORD id = 0;
  const int index = Find(parsed, 0);
  if (index >= 0) {
    id = listItem[index].id;
    listItem.erase(index);
    IndexRemoved();
  }
  DeletePresence(parsed);
  return id;
}

namespace {

bool SameBare(const CJabberID& a, const CJabberID& b) {
  return a.User() == b.User() && a.Server() == b.Server();
}

}  // namespace

int XMPPRoster::FindListPresence(const CJabberID& jid, int create) {
  for (int i = 0; i < listPresence.size(); ++i)
    if (SameBare(listPresence[i].jid, jid)) return i;
  if (!create) return -1;
  Item record;
  record.jid = jid;
  listPresence.push_back(std::move(record));
  return listPresence.size() - 1;
}

void XMPPRoster::DeletePresence(const CJabberID& jid) {
  for (int i = 0; i < listPresence.size(); ++i) {
    if (SameBare(listPresence[i].jid, jid)) {
      listPresence.erase(i);
      return;
    }
  }
}

void XMPPRoster::DeleteOtherImItem(const char* gateway) {
  const char* domain = Text(gateway);
  for (int i = listItem.size() - 1; i >= 0; --i) {
    if (strcasecmp(listItem[i].jid.Server().c_str(), domain) != 0) continue;
    if (m_pListener) {
      // The listener may look at the store: the item is still in place.
      const Item* item = &listItem[i];
      const std::string full = item->jid.Full();
      m_pListener->OnOtherIMItemRemoved(full.c_str(), item->data);
      if (!listItem.valid(i) || &listItem[i] != item) continue;
    }
    listItem.erase(i);
    IndexRemoved();
  }
  DeleteOtherImItemPresence(gateway);
}

void XMPPRoster::DeleteOtherImItemPresence(const char* gateway) {
  const char* domain = Text(gateway);
  for (int i = listPresence.size() - 1; i >= 0; --i)
    if (strcasecmp(listPresence[i].jid.Server().c_str(), domain) == 0) listPresence.erase(i);
}
