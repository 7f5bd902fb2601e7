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

Snapshot ReadClient(CXMPPClient& client) {
  Snapshot s;
  auto text = [](const char* t) { return t ? std::string(t) : std::string(); };
  XMPPRoster* roster = client.GetRoster();
  const int size = roster->GetSize();
  s.roster.reserve(size_t(std::max(0, size)));
  for (int i = 0; i < size; ++i) {
    RosterEntry& e = s.roster.emplace_back();
    e.id = roster->GetID(i);
    if (const CJabberID* jid = roster->GetJabberID(i)) {
      e.bareJid = jid->Partial();
      // The full JID is the bare one and "/resource" when there is one.
      e.fullJid = e.bareJid;
      if (std::string resource = jid->Resource(); !resource.empty()) e.fullJid.append("/").append(resource);
      e.user = jid->User();
    }
    e.nick = text(roster->GetNick(i));
    e.group = text(roster->GetGroup(i));
    e.subscription = text(roster->GetSubscribe(i));
    e.show = int(roster->GetShow(i));
  }
  s.strangers.reserve(size_t(std::max(0, roster->GetStrangerSize())));
  for (int i = 0; i < roster->GetStrangerSize(); ++i)
    if (const char* u = roster->GetStrangerMember(i)) s.strangers.emplace_back(u);
  s.blacklist.reserve(size_t(std::max(0, roster->GetBlacklistSize())));
  for (int i = 0; i < roster->GetBlacklistSize(); ++i) {
    if (const char* b = roster->GetBlacklistMember(i)) {
      std::string user = CJabberID(b).User();
      s.blacklist.push_back(user.empty() ? std::string(b) : std::move(user));
    }
  }
  XMPPCommunity* community = client.GetCommunity();
  s.communities.reserve(size_t(std::max(0, community->GetSize())));
  for (int i = 0; i < community->GetSize(); ++i) {
    CommunityEntry& c = s.communities.emplace_back();
    c.id = community->GetID(i);
    if (const CJabberID* jid = community->GetJabberID(i)) c.bareJid = jid->Partial();
    c.nick = text(community->GetNick(i));
    c.type = text(community->GetType(i));
  }
  return s;
}

// One window per process: whoever asks first creates it; the main window
// owns it from then on.
CChatRecordDlg* TheHistoryDialog(IHistoryHost& host, CWnd* parent) {
  static QPointer<CChatRecordDlg> instance;
  if (instance) return instance;
  auto* dlg = new CChatRecordDlg(host, parent);
  if (!dlg->CreateWindow_()) {
    delete dlg;
    return nullptr;
  }
  instance = dlg;
  return dlg;
}

}  // namespace

Snapshot ClientHistoryHost::TakeSnapshot() { return ReadClient(g_xmpp_client); }

void ClientHistoryHost::RosterCall(const history::RosterCall& c) {
  XMPPRoster* r = g_xmpp_client.GetRoster();
  if (c.op == history::RosterCall::kUnsubscribe) r->Unsubscribe(c.jid.c_str());
  else if (c.op == history::RosterCall::kRemove) r->Remove(c.jid.c_str());
  else r->DeleteStranger(c.jid.c_str());
}

void ClientHistoryHost::AddContact(const std::string& jid) { ::AddContact(jid.c_str(), nullptr, 1); }

void ClientHistoryHost::ShowContactCard(const std::string& jid, POINT at) {
  neighbours::MainWindow().ShowContactCard(jid, &at, 0);
}

bool ClientHistoryHost::IsService(const std::string& jid) { return IsServiceMember(CJabberID(jid.c_str())) != 0; }
bool ClientHistoryHost::IsGateway(const std::string& jid) { return IsOtherIM(jid.c_str()) != 0; }
std::string ClientHistoryHost::NameOf(const CJabberID& jid) { return GetDisplayName(jid); }
CMessageStore* ClientHistoryHost::Store() { return neighbours::ChatHost().Store(); }

void RegisterHistoryDialog(IHistoryHost* host) {
  static ClientHistoryHost program;
  IHistoryHost* on = host ? host : &program;
  neighbours::SetChatHistoryFactory([on](CWnd* parent) -> IChatHistory* { return TheHistoryDialog(*on, parent); });
}
