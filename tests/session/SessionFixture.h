// A session on its own: the program's globals, a recording main window,
// chat windows that record their calls, and the work the session posts kept
// until the test runs it. No QApplication.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/session/Globals.h"
#include "app/session/MessageViewList.h"
#include "app/session/Neighbours.h"
#include "app/session/PendingMsgList.h"
#include "app/session/Session.h"
#include "app/store/StorePaths.h"
#include "app/ui/Services.h"
#include "tests/support/MainWindowDouble.h"
#include "tests/support/TestSupport.h"

namespace sessiontest {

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
  void UpdateHistoryItem(const ViewMessageRecord& r) override { calls.push_back("update " + std::to_string(r.ID)); }
  void UpdateMediaItem(const ViewMessageRecord&) override {}
  int AddRecipient(const CJabberID& j) override {
    calls.push_back("to " + j.Partial());
    return 1;
  }
  void ClearRecipients() override {}
  void UpdateRecipientText() override {}
  void RedrawPeerStatus() override { calls.push_back("redraw"); }
  void AddRoomMember(const std::string& nick, int, int) override { calls.push_back("member+ " + nick); }
  void RemoveRoomMember(const std::string& nick) override { calls.push_back("member- " + nick); }
  void PlayAudio(int id) override { calls.push_back("play " + std::to_string(id)); }
  void SetAudioBusy(int) override {}
};

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BuildShellGlobals();
    g_data_folder = dir.path();
    g_xmpp_client.SetUser("10001");
    g_jid = CJabberID("10001", "mur", "win");
    g_user_record = UserRecord();
    g_user_record.SubMsgPromptType = 1;
    // Chat windows register themselves as the real ones do (a service
    // window as its own kind; a multi-recipient one is registered by its
    // maker).
    neighbours::SetChatWindowFactory([this](const CJabberID& peer, int kind, int, int, CWnd*) -> IMessageView* {
      auto view = std::make_unique<RecordingView>();
      view->peer = peer;
      view->viewKind = kind;
      made.push_back(std::move(view));
      if (kind != kViewGroup) g_window_list.Add(peer, made.back().get(), kind == kViewService ? kRegistryService : kRegistryChat);
      return made.back().get();
    });
    SetSoundPlayer([this](const std::string& path, DWORD) {
      if (!path.empty()) sounds.push_back(path);
      return true;
    });
    session = std::make_unique<Session>(g_data_folder);
    session->Attach([this](std::function<void()> task) { posted.push_back(std::move(task)); });
  }
  void TearDown() override {
    session->Detach();
    session.reset();
    g_window_list.CloseAll();
    made.clear();
    g_pending_msg_list.Clear();
    neighbours::Reset();
    SetSoundPlayer({});
    DestroyShellGlobals();
  }
  // Runs what the session posted, in order, until nothing is left.
  void RunPosted() {
    while (!posted.empty()) {
      auto task = std::move(posted.front());
      posted.erase(posted.begin());
      task();
    }
  }
  void Message(const char* from, const char* body, const char* cc = "") {
    session->OnMessage(ReceivedMessage{.from = from, .cc = cc, .subtype = IKS_TYPE_CHAT, .body = body});
  }

  testsupport::TempDir dir;
  testsupport::RecordingMainWindow main;
  std::unique_ptr<Session> session;
  std::vector<std::unique_ptr<RecordingView>> made;
  std::vector<std::string> sounds;
  std::vector<std::function<void()>> posted;
};

}  // namespace sessiontest
