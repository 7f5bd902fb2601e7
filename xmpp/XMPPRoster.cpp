/*
 * Gives the client and the host one entry point to the roster, while the work is done in parts
 * that share one link and one store. Look-ups turn an address, an id or a user name into an index,
 * and the accessors and setters use it to reach an item through m_store.At. Edits, subscriptions
 * and vCards pass straight to the part that owns them. Order matters in DownloadRoster and Clear,
 * where the cache writes before the path changes or the store is emptied.
 */
#include "xmpp/XMPPRoster.h"

#include <cstdlib>

#include "xmpp/ParvelLog.h"

namespace {

// Building or assigning a std::string from a null pointer is undefined behaviour, so null texts
// become empty ones first.
const char* Text(const char* s) { return s ? s : ""; }

}  // namespace

// Members are built in the order the header declares them, whatever the order of this list. Moving
// a declaration above a part it takes would hand it an object not yet built.
XMPPRoster::XMPPRoster(XMPPChannel* channel)
    : m_link(channel),
      m_cache(m_link, m_store),
      m_presence(m_link, m_store, m_cache),
      m_subscriptions(m_link, m_store),
      m_sync(m_link, m_store, m_presence, m_cache),
      m_blacklist(m_link),
      m_strangers(m_link),
      m_service(m_link, m_store, m_cache),
      m_operator(m_link),
      m_messages(m_link, m_sync) {}

// The body runs before the members are destroyed, so the store and the link still exist while the
// cache writes.
XMPPRoster::~XMPPRoster() { m_cache.Flush(); }

// The cache must go before the store: a waiting change is written from the items, and after
// m_store.Clear() they are gone.
void XMPPRoster::Clear() {
  m_cache.Forget();  // at log-off: the last changes reach the file
  m_store.Clear();
  m_strangers.Clear();
  m_blacklist.Clear();
  m_sync.Forget();
}

// ---- look-ups ----

int XMPPRoster::Find(const char* jid, int active) { return m_store.Find(CJabberID(Text(jid)), active); }
int XMPPRoster::Find(const CJabberID& jid, int active) { return m_store.Find(jid, active); }
int XMPPRoster::Find(DWORD id, int active) { return m_store.Find(id, active); }
int XMPPRoster::FindByUser(const char* user, int active) { return m_store.FindByUser(Text(user), active); }

// Searches with active 0, so a contact resolves whatever its subscription. On a miss id keeps its
// old value, so the caller must test the result.
int XMPPRoster::JabberID2ID(const char* jid, DWORD& id) {
  int index = Find(jid, 0);
  if (index < 0) return 0;
  id = m_store[index].id;
  return 1;
}

int XMPPRoster::ID2JabberID(DWORD id, std::string& jid) {
  int index = Find(id, 0);
  if (index < 0) return 0;
  jid = m_store[index].jid.Full();
  return 1;
}

// ---- accessors ----

CJabberID* XMPPRoster::GetJabberID(int index) {
  if (Item* item = m_store.At(index)) return &item->jid;
  ParvelLog("GetJabberID nIndex %d fail", index);
  return nullptr;
}
// The 0 for a bad index cannot be mistaken for a contact, since roster ids begin at g_id_user,
// 0xFF.
DWORD XMPPRoster::GetID(int index) {
  if (Item* item = m_store.At(index)) return item->id;
  ParvelLog("GetID nIndex %d fail", index);
  return 0;
}
DWORD XMPPRoster::GetData(int index) {
  if (Item* item = m_store.At(index)) return item->data;
  ParvelLog("GetData nIndex %d fail", index);
  return 0;
}
const char* XMPPRoster::GetNick(int index) {
  if (Item* item = m_store.At(index)) return item->nick.c_str();
  ParvelLog("GetNick %d fail", index);
  return nullptr;
}
const char* XMPPRoster::GetGroup(int index) {
  if (Item* item = m_store.At(index)) return item->group.c_str();
  ParvelLog("GetGroup %d fail", index);
  return nullptr;
}
const char* XMPPRoster::GetSubscribe(int index) {
  if (Item* item = m_store.At(index)) return item->subscribe.c_str();
  ParvelLog("GetSubscribe %d fail", index);
  return nullptr;
}
ikshowtype XMPPRoster::GetShow(int index) {
  if (Item* item = m_store.At(index)) return static_cast<ikshowtype>(item->show);
  ParvelLog("GetShow %d fail", index);
  return IKS_SHOW_UNAVAILABLE;
}
int XMPPRoster::GetFace(int index) {
  if (Item* item = m_store.At(index)) return item->face;
  ParvelLog("GetFace %d fail", index);
  return -1;
}
int XMPPRoster::GetPicKey(int index) {
  if (Item* item = m_store.At(index)) return item->pickey;
  ParvelLog("GetPicKey %d fail", index);
  return -1;
}
int XMPPRoster::GetPicIgnore(int index) {
  if (Item* item = m_store.At(index)) return item->picignore;
  ParvelLog("GetPicIgnore %d fail", index);
  return -1;
}
int XMPPRoster::IsNewBlog(int index) {
  if (Item* item = m_store.At(index)) return item->newblog;
  ParvelLog("IsNewBlog %d fail", index);
  return 0;
}
const char* XMPPRoster::GetMood(int index) {
  if (Item* item = m_store.At(index)) return item->mood.c_str();
  ParvelLog("GetMood %d fail", index);
  return nullptr;
}
const char* XMPPRoster::GetStatus(int index) {
  if (Item* item = m_store.At(index)) return item->status.c_str();
  ParvelLog("GetStatus %d fail", index);
  return nullptr;
}
int XMPPRoster::GetFixName(int index) {
  if (Item* item = m_store.At(index)) return item->fixname;
  ParvelLog("GetFixName %d fail", index);
  return 0;
}

// A bad index is logged, while a contact without a location is an ordinary case and returns
// quietly; both leave before an output is written.
int XMPPRoster::GetLocation(int index, int& x, int& y, SYSTEMTIME& time, std::string& desc) {
  Item* item = m_store.At(index);
  if (!item) {
    ParvelLog("GetLocation %d fail", index);
    return 0;
  }
  if (!item->haslocation) return 0;
  // atoi stops at the first character that does not belong to a whole number: "113.9" gives 113,
  // and an empty text gives 0.
  x = std::atoi(item->locationx.c_str());
  y = std::atoi(item->locationy.c_str());
  // Zeroed first, so a time text of another form leaves zeros rather than the caller's old values;
  // day of week and milliseconds stay 0 in either case.
  time = SYSTEMTIME();
  const std::string& t = item->locationtime;
  // The T sits at offset 8 and the colons at 11 and 14 are skipped: with "08:05:09" after the T,
  // offset 9 gives hour 8, offset 12 minute 5 and offset 15 second 9.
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
    // The text is only logged: the coordinates and the description still go out, and the result is
    // still non-zero.
    ParvelLog("timeStr:%s", t.c_str());
  }
  desc = item->locationdesc;
  return item->haslocation;
}

// ---- local setters ----

void XMPPRoster::SetData(int index, DWORD data) {
  // Like the setters below, this changes the item without touching m_cache; a value that has to
  // reach roster.db needs MarkRosterCacheChanged as well.
  if (Item* item = m_store.At(index)) item->data = data;
}
void XMPPRoster::SetSubscribe(int index, const char* subscribe) {
  // This affects later look-ups: "none", "from" or "remove" makes Find with active non-zero answer
  // -1 when this item is the first match.
  if (Item* item = m_store.At(index)) item->subscribe = Text(subscribe);
}
void XMPPRoster::SetShow(int index, ikshowtype show) {
  if (Item* item = m_store.At(index)) item->show = show;
}
void XMPPRoster::SetNewBlog(int index, int newblog) {
  if (Item* item = m_store.At(index)) item->newblog = newblog;
}
void XMPPRoster::SetFixName(int index, int fixname) {
  if (Item* item = m_store.At(index)) item->fixname = fixname;
}
void XMPPRoster::SetItemNick(int index, const char* nick) {
  if (Item* item = m_store.At(index)) item->ReplaceNick(Text(nick));
}
void XMPPRoster::SetPicKey(int index, int pickey) {
  if (Item* item = m_store.At(index)) item->pickey = pickey;
}
void XMPPRoster::SetIgnore(int index, int ignore) {
  if (Item* item = m_store.At(index)) item->picignore = ignore;
}

// ---- roster edits ----

int XMPPRoster::Add(const char* jid, const char* nick, const char* group, int fixname) {
  return m_sync.Add(jid, nick, group, fixname);
}
int XMPPRoster::SetNick(int index, const char* nick) { return m_sync.SetNick(index, nick); }
int XMPPRoster::SetGroup(int index, const char* group) { return m_sync.SetGroup(index, group); }
int XMPPRoster::SetNickGroup(int index, const char* nick, const char* group) {
  return m_sync.SetNickGroup(index, nick, group);
}
int XMPPRoster::Remove(const char* jid) { return m_sync.Remove(jid); }

// ---- download, presence and subscriptions ----

int XMPPRoster::DownloadRoster(const char* folder) {
  m_cache.Flush();  // a change of the previous session, to its own file
  // The path is made from folder and the login user, so that user must be set by now; FileVersion
  // below reads the file at this path.
  m_cache.SetFolder(folder);
  // Cleared first: the clearing ends what the cache kept of its last read,
  // and the read below is kept for the answer's load.
  Clear();
  m_cache.SetVersion(m_cache.FileVersion());
  return m_sync.RequestDownload(m_cache.Version());
}

int XMPPRoster::Subscribe(const char* jid, const char* text, const char* answer) {
  return m_subscriptions.Subscribe(jid, text, answer);
}
int XMPPRoster::SendPresence(const char* jid, int face, ikshowtype show, const char* status, int pic,
                             int ignore) {
  return m_presence.Send(jid, face, show, status, pic, ignore);
}
int XMPPRoster::Subscribed(const char* jid) { return m_subscriptions.Subscribed(jid); }
int XMPPRoster::Unsubscribe(const char* jid) { return m_subscriptions.Unsubscribe(jid); }
int XMPPRoster::Unsubscribed(const char* jid) { return m_subscriptions.Unsubscribed(jid); }
int XMPPRoster::Probe(const char* jid) { return m_subscriptions.Probe(jid); }

// ---- blacklist ----

int XMPPRoster::DwonloadBlacklist() { return m_blacklist.Download(); }
int XMPPRoster::AddBlacklistMember(const char* jid) { return m_blacklist.AddMember(jid); }
int XMPPRoster::RemoveBlacklistMember(const char* jid) { return m_blacklist.RemoveMember(jid); }
int XMPPRoster::FindBlacklistMember(const char* jid) { return m_blacklist.Find(jid); }
const char* XMPPRoster::GetBlacklistMember(int index) { return m_blacklist.Member(index); }

// ---- strangers ----

DWORD XMPPRoster::AddStranger(const char* jid) { return m_strangers.Add(jid); }
void XMPPRoster::DeleteStranger(const char* jid) { m_strangers.Delete(jid); }
// Stranger indexes belong to m_strangers alone: a result from here goes to the three getters
// below, not to GetNick or the other roster accessors.
int XMPPRoster::FindStranger(const char* jid) { return m_strangers.Find(jid); }
int XMPPRoster::FindStranger(DWORD id) { return m_strangers.Find(id); }
DWORD XMPPRoster::GetStrangerID(int index) { return m_strangers.ID(index); }
CJabberID* XMPPRoster::GetStrangerJID(int index) { return m_strangers.JID(index); }
const char* XMPPRoster::GetStrangerMember(int index) { return m_strangers.Member(index); }

// ---- vCards, phone protection, kick-off ----

int XMPPRoster::GetVcard(const char* jid) { return m_service.GetVcard(jid); }
int XMPPRoster::SetVcard(const char* nick, int sex, int age, int region, int published, int icon,
                         const char* sign, int pic, int ignore) {
  return m_service.SetVcard(nick, sex, age, region, published, icon, sign, pic, ignore);
}
int XMPPRoster::SetVcard(const char* vcard) { return m_service.SetVcard(vcard); }
void XMPPRoster::SendRandID() { m_service.SendRandID(); }
int XMPPRoster::GetProtectPhone() { return m_operator.GetProtectPhone(); }
int XMPPRoster::SetProtectPhone(const char* phone) { return m_operator.SetProtectPhone(phone); }
int XMPPRoster::GetUserKickoff(const char* jid) { return m_operator.GetUserKickoff(jid); }
int XMPPRoster::SetUserKickoff(const char* jid, int kickoff) { return m_operator.SetUserKickoff(jid, kickoff); }

// ---- stanza slots ----

int XMPPRoster::PresenceHandlers(NodeHeader& header) { return m_presence.Handle(header); }
// The client calls AfterStanza after every stanza, which writes a cache change once it is due, so
// these slots need no write of their own.
int XMPPRoster::S10NHandlers(NodeHeader& header) { return m_subscriptions.Handle(header); }
int XMPPRoster::MessageHandlers(NodeHeader& header) { return m_messages.Handle(header); }
