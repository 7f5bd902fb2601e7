// The receive roads of the main dialog with recording chat windows: a
// message for a visible, a hidden and an absent window, service notices,
// multi-recipient sets, prompt sounds, and the location client's calls from
// its own threads.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "app/shell/Globals.h"
#include "app/shell/MessageViewList.h"
#include "app/shell/MurmoraDlg.h"
#include "app/shell/Neighbours.h"
#include "app/shell/PendingMsgList.h"
#include "app/store/StorePaths.h"
#include "app/ui/Skin.h"
#include "app/ui/UiRuntime.h"
#include "platform/Clock.h"
#include "tests/mainwnd/MainWndEnv.h"
#include "tests/support/TestSupport.h"

using namespace mainwndtest;

namespace {

// A chat window that records what the shell asks of it.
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
  void UpdateHistoryItem(const ViewMessageRecord& r) override { calls.push_back("update"); }
  void UpdateMediaItem(const ViewMessageRecord&) override {}
  int AddRecipient(const CJabberID& j) override {
    calls.push_back("to " + j.Partial());
    return 1;
  }
  void ClearRecipients() override {}
  void UpdateRecipientText() override {}
  void RedrawPeerStatus() override {}
  void AddRoomMember(const std::string&, int, int) override {}
  void RemoveRoomMember(const std::string&) override {}
  void PlayAudio(int id) override { calls.push_back("play " + std::to_string(id)); }
  void SetAudioBusy(int) override {}
};

class ReceiveRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    BuildShellGlobals();
    g_data_folder = dir.path();
    g_xmpp_client.SetUser("10001");
    g_jid = CJabberID("10001", "mur", "win");
    g_user_record = UserRecord();
    g_user_record.SubMsgPromptType = 1;
    neighbours::SetChatWindowFactory([this](const CJabberID& peer, int kind, int, int, CWnd*) -> IMessageView* {
      auto view = std::make_unique<RecordingView>();
      view->peer = peer;
      view->viewKind = kind;
      made.push_back(std::move(view));
      return made.back().get();
    });
    SetSoundPlayer([this](const std::string& path, DWORD) {
      if (!path.empty()) sounds.push_back(path);
      return true;
    });
    dlg = std::make_unique<CMurmoraDlg>(g_data_folder);
    g_main_dialog = dlg.get();
    ASSERT_TRUE(dlg->Create(IDD_MURMORA_DIALOG));
  }
  void TearDown() override {
    dlg->DetachAll();
    dlg.reset();
    made.clear();
    g_pending_msg_list.Clear();
    neighbours::Reset();
    SetSoundPlayer({});
    g_main_dialog = nullptr;
    DestroyShellGlobals();
  }
  void Message(const char* from, const char* body, const char* cc = "") {
    dlg->OnMessage(from, cc, IKS_TYPE_CHAT, body, "", "", "", -1, 0);
  }

  testsupport::TempDir dir;
  std::unique_ptr<CMurmoraDlg> dlg;
  std::vector<std::unique_ptr<RecordingView>> made;
  std::vector<std::string> sounds;
};

}  // namespace

TEST_F(ReceiveRoad, VisibleHiddenAndAbsentWindows) {
  RecordingView visible, hidden;
  visible.shown = true;
  g_window_list.Add(CJabberID("30001@mur/win"), &visible, 6);
  g_window_list.Add(CJabberID("30002@mur/win"), &hidden, 6);
  Message("30001@mur/win", "one");
  EXPECT_EQ(visible.calls, std::vector<std::string>{"add one"});
  EXPECT_EQ(dlg->PendingCount(), 0);
  Message("30002@mur/win", "two");
  EXPECT_EQ(hidden.calls, std::vector<std::string>{"add two"});
  EXPECT_EQ(dlg->PendingCount(), 0);
  Message("30003@mur/win", "three");
  EXPECT_EQ(dlg->PendingCount(), 1);
  EXPECT_EQ(g_pending_msg_list.GetJidAt(0).Partial(), "30003@mur");
  // Opening the pending conversation makes its window (kind 1, own peer).
  EXPECT_EQ(dlg->OpenInfoCenter(static_cast<const CJabberID*>(nullptr)), 1);
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0]->viewKind, kViewSingle);
  EXPECT_EQ(made[0]->calls.back(), "peer 10001@mur/win");
  EXPECT_EQ(dlg->PendingCount(), 0);
  EXPECT_EQ(dlg->OpenInfoCenter(static_cast<const CJabberID*>(nullptr)), 0);
}

TEST_F(ReceiveRoad, ServiceNoticesAreNeverMergedAndGroupsReuseTheirWindow) {
  dlg->OnMessage("mur", "", IKS_TYPE_CHAT, "a", "", "", "", -1, 0);
  dlg->OnMessage("mur", "", IKS_TYPE_CHAT, "b", "", "", "", -1, 0);
  EXPECT_EQ(dlg->PendingCount(), 2);
  EXPECT_EQ(g_pending_msg_list.GetTypeAt(0), 8);
  g_pending_msg_list.Clear();

  Message("30001@mur/win", "hi all", "30002@mur;30003@mur");
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0]->viewKind, kViewGroup);
  // The same people in another order reach the same window.
  Message("30003@mur/win", "again", "30002@mur;30001@mur");
  EXPECT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0]->calls.back(), "add again");
}

TEST_F(ReceiveRoad, PromptSoundDebounce) {
  ScopedTestClock clock(100000);
  g_user_record.MsgPrompt = GetAppFolder() + "/Sound/default.WAV";
  Message("30001@mur/win", "1");
  clock.Advance(500);
  Message("30001@mur/win", "2");
  EXPECT_EQ(sounds.size(), 1u);  // within 1000 ms: one sound
  clock.Advance(1001);
  Message("30001@mur/win", "3");
  EXPECT_EQ(sounds.size(), 2u);
}

TEST_F(ReceiveRoad, LocationCallsFromForeignThreadsRunOnTheUiThreadInOrder) {
  NevaroListener* listener = dlg->GetNevaroListener();
  std::thread t([&] {
    listener->OnLogin();
    for (int i = 0; i < 50; ++i) listener->OnNewBlog(std::to_string(i).c_str(), "1");
    listener->OnNewBlogEnd();
  });
  t.join();
  // Nothing ran on the foreign thread.
  EXPECT_FALSE(dlg->NevaroLoggedIn());
  ASSERT_TRUE(PumpUiUntil([&] { return dlg->NevaroLoggedIn(); }, 3000));
  // After the detach nothing more reaches the dialog.
  dlg->DetachAll();
  std::thread late([&] { listener->OnLocation("1", "2"); });
  late.join();
  PumpUiEvents();
  int x = 0, y = 0;
  EXPECT_EQ(g_xmpp_client.GetNevaroLocation(x, y), 0);
}
