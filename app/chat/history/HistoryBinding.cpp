// The history window bound to the program: one window per process, made by
// whoever asks first, on a host that reads the program's XMPP client (the
// roster, strangers, blacklist and communities) and the conversations'
// message store.
#include <QPointer>
#include <algorithm>

#include "app/chat/history/ChatRecordDlg.h"
#include "app/session/ChatHost.h"
#include "app/session/Globals.h"
#include "app/session/Neighbours.h"
#include "app/session/ShellHelpers.h"
#include "xmpp/XMPPClient.h"
#include "xmpp/XMPPCommunity.h"
#include "xmpp/XMPPFunctions.h"
#include "xmpp/XMPPRoster.h"

using namespace history;

namespace {

// A std::string must not be built from a null pointer, so a missing text is read as an empty one.
std::string Text(const char* t) { return t ? std::string(t) : std::string(); }
// Treats null as empty just as Text does; otherwise a missing nick would look like a change at
// every refresh.
bool Same(const std::string& held, const char* now) { return held == (now ? now : ""); }

// The full JID is the bare one and "/resource" when there is one.
bool SameFull(const std::string& full, const std::string& bare, const std::string& resource) {
  if (resource.empty()) return full == bare;
  // The length is compared first, which keeps the index of the slash in range: "a@b" with "win"
  // needs 3 + 1 + 3 = 7 characters.
  return full.size() == bare.size() + 1 + resource.size() && full.compare(0, bare.size(), bare) == 0 &&
         full[bare.size()] == '/' && full.compare(bare.size() + 1, resource.size(), resource) == 0;
}

// An entry without a JID keeps its three address fields empty. RefreshFromClient refuses a roster
// with such an entry, so the caller is then told that more than presence differs.
void ReadEntry(XMPPRoster& roster, int i, RosterEntry& e) {
  e.id = roster.GetID(i);
  if (const CJabberID* jid = roster.GetJabberID(i)) {
    e.bareJid = jid->Partial();
    e.fullJid = e.bareJid;
    if (std::string resource = jid->Resource(); !resource.empty()) e.fullJid.append("/").append(resource);
    e.user = jid->User();
  }
  e.nick = Text(roster.GetNick(i));
  e.group = Text(roster.GetGroup(i));
  e.subscription = Text(roster.GetSubscribe(i));
  e.show = int(roster.GetShow(i));
}

// The strangers, the blacklist and the communities (short lists) into s.
void ReadOthers(CXMPPClient& client, Snapshot& s) {
  XMPPRoster* roster = client.GetRoster();
  // A negative size would turn into a huge size_t, hence the max. Null members are skipped, so
  // positions in this list need not match the client's.
  s.strangers.reserve(size_t(std::max(0, roster->GetStrangerSize())));
  for (int i = 0; i < roster->GetStrangerSize(); ++i)
    if (const char* u = roster->GetStrangerMember(i)) s.strangers.emplace_back(u);
  s.blacklist.reserve(size_t(std::max(0, roster->GetBlacklistSize())));
  for (int i = 0; i < roster->GetBlacklistSize(); ++i) {
    if (const char* b = roster->GetBlacklistMember(i)) {
      // Holds the user part alone; an entry that has none is kept as its whole text, so that it
      // isn't lost.
      std::string user = CJabberID(b).User();
      s.blacklist.push_back(user.empty() ? std::string(b) : std::move(user));
    }
  }
  XMPPCommunity* community = client.GetCommunity();
  s.communities.reserve(size_t(std::max(0, community->GetSize())));
  for (int i = 0; i < community->GetSize(); ++i) {
    // The entry is added before its JID is read, so a community without one still appears, with an
    // empty bareJid.
    CommunityEntry& c = s.communities.emplace_back();
    c.id = community->GetID(i);
    if (const CJabberID* jid = community->GetJabberID(i)) c.bareJid = jid->Partial();
    c.nick = Text(community->GetNick(i));
    c.type = Text(community->GetType(i));
  }
}

Snapshot ReadClient(CXMPPClient& client) {
  Snapshot s;
  XMPPRoster* roster = client.GetRoster();
  const int size = roster->GetSize();
  s.roster.resize(size_t(std::max(0, size)));
  // Entry i of the snapshot is entry i of the client's roster, also when it has no JID.
  // RefreshFromClient compares by position and depends on this.
  for (int i = 0; i < size; ++i) ReadEntry(*roster, i, s.roster[size_t(i)]);
  ReadOthers(client, s);
  return s;
}

// held brought to the client's stores in place when they differ from it in
// presence alone (see IHistoryHost::RefreshPresence); nothing is copied
// when they are equal.
bool RefreshFromClient(CXMPPClient& client, Snapshot& held, std::vector<size_t>& shows) {
  // Works in two passes: the first only compares and notes indices, the second writes. held is
  // thus untouched whenever the answer is false, even if the difference is in the last entry or in
  // the short lists.
  shows.clear();
  XMPPRoster* roster = client.GetRoster();
  const int size = roster->GetSize();
  if (size < 0 || size_t(size) != held.roster.size()) return false;
  std::vector<size_t> resources;
  for (int i = 0; i < size; ++i) {
    const RosterEntry& e = held.roster[size_t(i)];
    const CJabberID* jid = roster->GetJabberID(i);
    // Any difference here is more than presence. As entries are compared by position, a mere
    // change of order also ends in false.
    if (e.id != roster->GetID(i) || !jid || e.bareJid != jid->Partial() || e.user != jid->User() ||
        !Same(e.nick, roster->GetNick(i)) || !Same(e.group, roster->GetGroup(i)) ||
        !Same(e.subscription, roster->GetSubscribe(i)))
      return false;
    // The two lists are separate because only a changed show is reported to the caller; a new
    // resource alone updates fullJid without an entry in shows.
    if (e.show != int(roster->GetShow(i))) shows.push_back(size_t(i));
    if (!SameFull(e.fullJid, e.bareJid, jid->Resource())) resources.push_back(size_t(i));
  }
  Snapshot others;
  ReadOthers(client, others);
  // These lists carry no presence, so any difference in them calls for a new snapshot. The shows
  // gathered so far are dropped, as none of them is applied.
  if (others.strangers != held.strangers || others.blacklist != held.blacklist ||
      others.communities != held.communities) {
    shows.clear();
    return false;
  }
  for (size_t i : shows) held.roster[i].show = int(roster->GetShow(int(i)));
  // The JID pointers need no null check here, since the first pass returned false on a null one.
  // The address is rebuilt as in ReadEntry, with no slash when the resource is empty.
  for (size_t i : resources) {
    RosterEntry& e = held.roster[i];
    e.fullJid = e.bareJid;
    if (std::string resource = roster->GetJabberID(int(i))->Resource(); !resource.empty())
      e.fullJid.append("/").append(resource);
  }
  return true;
}

// One window per process: whoever asks first creates it; the main window
// owns it from then on.
CChatRecordDlg* TheHistoryDialog(IHistoryHost& host, CWnd* parent) {
  // A QPointer turns null when the window is destroyed, so the next call makes a new one instead
  // of returning a dangling pointer. While the window lives, the host and parent of later calls
  // are ignored.
  static QPointer<CChatRecordDlg> instance;
  if (instance) return instance;
  auto* dlg = new CChatRecordDlg(host, parent);
  if (!dlg->CreateWindow_()) {
    delete dlg;
    return nullptr;
  }
  // Set only after the window was created, so a failure leaves it null and the next request tries
  // again.
  instance = dlg;
  return dlg;
}

}  // namespace

Snapshot ClientHistoryHost::TakeSnapshot() { return ReadClient(g_xmpp_client); }
bool ClientHistoryHost::RefreshPresence(Snapshot& held, std::vector<size_t>& shows) {
  return RefreshFromClient(g_xmpp_client, held, shows);
}

void ClientHistoryHost::RosterCall(const history::RosterCall& c) {
  XMPPRoster* r = g_xmpp_client.GetRoster();
  // Every op other than these two ends in DeleteStranger, so a new kind of call needs its own
  // branch here.
  if (c.op == history::RosterCall::kUnsubscribe) r->Unsubscribe(c.jid.c_str());
  else if (c.op == history::RosterCall::kRemove) r->Remove(c.jid.c_str());
  else r->DeleteStranger(c.jid.c_str());
}

// The leading :: is needed: inside the class the plain name finds this method, not the program's
// function.
void ClientHistoryHost::AddContact(const std::string& jid) { ::AddContact(jid.c_str(), nullptr, 1); }

void ClientHistoryHost::ShowContactCard(const std::string& jid, POINT at) {
  // at is this call's own copy, so its address is good only until the call returns.
  neighbours::MainWindow().ShowContactCard(jid, &at, 0);
}

bool ClientHistoryHost::IsService(const std::string& jid) { return IsServiceMember(CJabberID(jid.c_str())) != 0; }
bool ClientHistoryHost::IsGateway(const std::string& jid) { return IsOtherIM(jid.c_str()) != 0; }
std::string ClientHistoryHost::NameOf(const CJabberID& jid) { return GetDisplayName(jid); }
CMessageStore* ClientHistoryHost::Store() { return neighbours::ChatHost().Store(); }

void RegisterHistoryDialog(IHistoryHost* host) {
  // Static because the factory keeps a pointer to the host long after this function has returned.
  // Nothing is created here but the host; the window is made when the factory is first called.
  static ClientHistoryHost program;
  IHistoryHost* on = host ? host : &program;
  neighbours::SetChatHistoryFactory([on](CWnd* parent) -> IChatHistory* { return TheHistoryDialog(*on, parent); });
}
