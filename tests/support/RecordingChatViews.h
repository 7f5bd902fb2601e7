// Chat windows that record their calls as text lines, made through the chat
// window factory as the real ones are, and the globals of a logged-in user
// they are used with. No window system needed.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/session/ChatHost.h"
#include "app/session/Globals.h"
#include "app/session/MessageViewList.h"
#include "app/session/Neighbours.h"
#include "app/store/StorePaths.h"

namespace testsupport {

// The program's globals as after user 10001 logged in on resource "win",
// with the records kept in folder and the settings at their defaults.
inline void BuildLoggedInGlobals(const std::string& folder) {
  BuildShellGlobals();
  SetDataFolder(folder);
  g_xmpp_client.SetUser("10001");
  g_jid = CJabberID("10001", "mur", "win");
  g_user_record = UserRecord();
}

// A chat window without a frame: its calls in order.
struct RecordingView : IMessageView {
  CJabberID peer;
  int viewKind = 0;
  bool shown = false;
  std::vector<std::string> calls;
  HWND GetFrame() override { return nullptr; }
  bool IsShown() override { return shown; }
  void OpenConversation(const CJabberID& p) override { calls.push_back("open " + p.Full()); }
  void SetPeer(const CJabberID& j) override { calls.push_back("peer " + j.Full()); }
  void AddHistoryItem(const ChatMessageRecord& r) override { calls.push_back("add " + r.Message); }
  void UpdateHistoryItem(const ViewMessageRecord& r) override {
    calls.push_back("update " + std::to_string(r.ID));
  }
  void UpdateMediaItem(const ViewMessageRecord&) override {}
  int AddRecipient(const CJabberID& j) override {
    calls.push_back("to " + j.Partial());
    return 1;
  }
  void ClearRecipients() override {}
  void UpdateRecipientText() override {}
  void RedrawPeerStatus() override {}
  void AddRoomMember(const std::string& nick, int, int) override { calls.push_back("member+ " + nick); }
  void RemoveRoomMember(const std::string& nick) override { calls.push_back("member- " + nick); }
  void PlayAudio(int id) override { calls.push_back("play " + std::to_string(id)); }
  void SetAudioBusy(int) override {}
};

// A chat window made as the chat windows are: it registers itself under its
// peer (a service window as kind 8, a multi-recipient one is registered by
// its maker).
inline IMessageView* MakeRecordingView(std::vector<std::unique_ptr<RecordingView>>& made, const CJabberID& peer,
                                       int kind) {
  auto view = std::make_unique<RecordingView>();
  view->peer = peer;
  view->viewKind = kind;
  made.push_back(std::move(view));
  CMessageViewList* windows = neighbours::ChatHost().WindowList();
  if (windows && kind != kViewGroup)
    windows->Add(peer, made.back().get(), kind == kViewService ? kRegistryService : kRegistryChat);
  return made.back().get();
}

// Chat windows made through the factory, kept for the test.
struct RecordingViews {
  std::vector<std::unique_ptr<RecordingView>> made;
  // Installs the factory (neighbours::Reset removes it).
  void Install() {
    neighbours::SetChatWindowFactory([this](const CJabberID& peer, int kind, int, int, CWnd*) -> IMessageView* {
      return MakeRecordingView(made, peer, kind);
    });
  }
};

}  // namespace testsupport
