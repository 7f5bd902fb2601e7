/*
 * Answers the content-page browser's questions about the session and carries out its requests on
 * contacts and chats, by forwarding to the program's global clients, the chat host and the bound
 * session. One object serves the session side and one the contact side; both are handed to the
 * browser at registration and taken back at unregistration. Chat windows are looked up in the
 * registry before a new one is created, and either way they are brought up by a posted message.
 */
#include "app/program/CmsProgramHost.h"

#include "app/cms/window/CmsHost.h"
#include "app/cms/window/CmsPage.h"
#include "app/contacts/ContactDlg.h"
#include "app/contacts/ContactPicker.h"
#include "app/session/Globals.h"
#include "app/session/MessageViewList.h"
#include "app/program/ProgramBinding.h"
#include "app/session/Session.h"
#include "app/session/Neighbours.h"
#include "app/session/PendingMsgList.h"
#include "app/session/ShellHelpers.h"

namespace {

// The lookup, the registration and the removal from the pending list must all use this same kind,
// or a window added here would not be found by the next OpenChat.
constexpr int kChatRegistryKind = 6;

class ProgramSession : public CCmsSession {
 public:
  std::string NevaroUser() override { return g_nevaro_client.User(); }
  std::string NevaroSessionID() override { return g_nevaro_client.SessionID(); }
  int NevaroState() override { return g_nevaro_client.GetNevaroState(); }
  std::string CommunityHome() override { return g_nevaro_client.GetCommunityHome(); }
  std::string NewsHome() override { return g_nevaro_client.GetNewsHome(); }
  bool CmsServer(std::string& host, int& port) override {
    char buffer[128] = {};
    port = 0;
    g_xmpp_client.GetAlloter()->GetCMSServer(buffer, port);
    host = buffer;
    // An empty host is the sign that the allocation named no server; port is then of no use to the
    // caller.
    return !host.empty();
  }
  bool IsServiceHost(const std::string& host) override {
    // The location client appends its session key only for the service's
    // own hosts (its address table and server).
    if (host.empty()) return false;
    return g_nevaro_client.ExternalLink(("http://" + host + "/").c_str()).find("MURSID=") !=
           std::string::npos;
  }
  int MurState() override { return int(g_xmpp_client.GetMurState()); }
  std::string OwnJid() override { return g_jid.Full(); }
  bool Location(int& x, int& y) override { return g_xmpp_client.GetNevaroLocation(x, y) != 0; }
  int TransportModel() override {
    // Both values start at zero, so the answer is defined even if the client leaves them
    // unwritten. The second one is required by the call and dropped.
    TransmitModel model{};
    int cap = 0;
    g_xmpp_client.GetModel(model, cap);
    return int(model);
  }
  void WriteBlog() override { g_nevaro_client.WriteBlog(); }
  int PostPortrait(const std::vector<uint8_t>& data, const std::string& extension) override {
    return g_nevaro_client.PostPortrait(data.data(), int(data.size()), extension.c_str());
  }
};

class ProgramPeers : public CCmsPeers {
 public:
  bool PickContacts(int limit, std::vector<std::string>& jids) override {
    CContactListDlg dlg(g_xmpp_client.GetRoster(), limit, &contacts::ProgramContactListHost());
    // DoModal returns only when the picker closes. Cancelling leaves jids untouched; a confirmed
    // choice is appended to whatever the list already holds, each roster ID turned into its JID
    // text.
    if (dlg.DoModal() != IDOK) return false;
    for (int i = 0; i < dlg.GetSelectedCount(); ++i) jids.push_back(GetJidTextById(dlg.GetSelected(i)));
    return true;
  }
  void AddContact(const std::string& jid, const std::string& text) override {
    ::AddContact(jid.c_str(), text.c_str(), 1);
  }
  void OpenChat(const std::string& jid, bool fromPicker) override {
    const CJabberID id(jid.c_str());
    IChatHost& session = neighbours::ChatHost();
    CMessageViewList* windows = session.WindowList();
    // The session may have no window list; the chat then still opens, but nothing is looked up or
    // registered.
    IMessageView* view = windows ? windows->Find(id, kChatRegistryKind, 1) : nullptr;
    if (!view) {
      view = neighbours::CreateChatWindow(id, kViewSingle, -1, -1, nullptr);
      if (!view) return;
      view->SetPeer(g_jid);
      if (fromPicker) {
        // The chat is being opened, so its waiting messages leave the pending list. The tray stops
        // only when that was the last entry: with messages from two contacts waiting, opening one
        // chat leaves it running.
        if (CPendingMsgList* pending = session.PendingList()) {
          pending->RemoveByJid(id, kChatRegistryKind);
          if (pending->GetCount() == 0) neighbours::MainWindow().StopTrayAfterReading();
        }
        view->ClearRecipients();
        if (windows) windows->Add(id, view, kChatRegistryKind);
        view->UpdateRecipientText();
      }
    }
    Show(view);
  }
  void OpenGroupChat(const std::vector<std::string>& jids) override {
    std::vector<CJabberID> ids;
    for (const std::string& jid : jids) ids.emplace_back(jid.c_str());
    CMessageViewList* windows = neighbours::ChatHost().WindowList();
    // The group is found by its set of recipients, the same ids it is registered under below, so
    // asking again for these ids reaches the open window instead of making a second one.
    IMessageView* view = windows ? windows->FindGroup(ids) : nullptr;
    if (!view) {
      view = neighbours::CreateChatWindow(g_jid, kViewGroup, -1, -1, nullptr);
      if (!view) return;
      view->ClearRecipients();
      for (const CJabberID& id : ids) view->AddRecipient(id);
      if (windows) windows->AddGroup(ids, view);
      view->UpdateRecipientText();
    }
    Show(view);
  }
  bool SendChatMessage(const std::string& from, const std::string& to, const std::string& cc,
                       const std::string& body, const std::string& page) override {
    return g_xmpp_client.SendMessageA(from.c_str(), to.c_str(), cc.c_str(), 2, body.c_str(),
                                      page.c_str()) != 0;
  }
  bool StoreChatRecord(ChatMessageRecord& record) override {
    Session* session = program::BoundSession();
    // Without a bound session there is no store to write to, so the record counts as not saved.
    if (!session) return false;
    CMessageStore& store = session->MessageStore();
    store.FillNames(record);
    // A record the disk cannot take now is kept and stored once it can (the
    // user is told so by the store): it counts as saved.
    return store.AddRecord(record, 1) != -1 || store.WillBeStored(record.ID);
  }

 private:
  static void Show(IMessageView* view) {
    // Posted, not sent: the call returns at once and the frame shows itself when its message is
    // handled. A view without a frame is passed over.
    if (HWND frame = view ? view->GetFrame() : nullptr)
      ::PostMessage(frame, WM_CHAT_SHOW_REQUEST, kChatShow, 1);
  }
};

ProgramSession& CmsSessionHost() {
  // Built at first use and kept until the program exits, so the pointer given to SetCmsHost stays
  // valid while it is registered.
  static ProgramSession session;
  return session;
}

ProgramPeers& Peers() {
  static ProgramPeers peers;
  return peers;
}

}  // namespace

void RegisterCmsWindows() {
  SetCmsHost(&CmsSessionHost(), &Peers());
  RegisterCmsPage();
}

void UnregisterCmsWindows() {
  // The factory goes first, so that no new page can be created through it once the host interfaces
  // are null.
  neighbours::SetCmsPageFactory(nullptr);
  SetCmsHost(nullptr, nullptr);
}
