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
  XMPPRoster* roster = client.GetRoster();
  s.roster.reserve(size_t(std::max(0, roster->GetSize())));
  for (int i = 0; i < roster->GetSize(); ++i) {
    RosterEntry e;
    e.id = roster->GetID(i);
    if (const CJabberID* jid = roster->GetJabberID(i)) {
      e.bareJid = jid->Partial();
      e.fullJid = jid->Full();
      e.user = jid->User();
    }
    e.nick = roster->GetNick(i) ? roster->GetNick(i) : "";
    e.group = roster->GetGroup(i) ? roster->GetGroup(i) : "";
    e.subscription = roster->GetSubscribe(i) ? roster->GetSubscribe(i) : "";
    e.show = int(roster->GetShow(i));
    s.roster.push_back(std::move(e));
  }
  for (int i = 0; i < roster->GetStrangerSize(); ++i)
    if (const char* u = roster->GetStrangerMember(i)) s.strangers.emplace_back(u);
  for (int i = 0; i < roster->GetBlacklistSize(); ++i)
    if (const char* b = roster->GetBlacklistMember(i)) s.blacklist.push_back(CJabberID(b).User().empty() ? b : CJabberID(b).User());
  XMPPCommunity* community = client.GetCommunity();
  for (int i = 0; i < community->GetSize(); ++i) {
    CommunityEntry c;
    c.id = community->GetID(i);
    if (const CJabberID* jid = community->GetJabberID(i)) c.bareJid = jid->Partial();
    c.nick = community->GetNick(i) ? community->GetNick(i) : "";
    c.type = community->GetType(i) ? community->GetType(i) : "";
    s.communities.push_back(std::move(c));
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
