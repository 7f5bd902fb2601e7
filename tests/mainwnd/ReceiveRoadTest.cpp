// The receive roads of the main dialog with recording chat windows: a
// message for a visible, a hidden and an absent window, service notices,
// multi-recipient sets, prompt sounds, and the location client's calls from
// its own threads.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <thread>

#include "app/session/Globals.h"
#include "app/session/MessageViewList.h"
#include "app/session/Session.h"
#include "app/shell/MurmoraDlg.h"
#include "app/program/ProgramBinding.h"
#include "app/session/Neighbours.h"
#include "app/session/PendingMsgList.h"
#include "app/session/ShellHelpers.h"
#include "app/store/StorePaths.h"
#include "app/ui/Skin.h"
#include "app/ui/Services.h"
#include "app/ui/UiRuntime.h"
#include "platform/Clock.h"
#include "tests/mainwnd/MainWndEnv.h"
#include "tests/mainwnd/RecordingWindows.h"
#include "app/shell/TitleBox.h"
#include "app/store/RecordDB.h"
#include "app/session/MediaLibraries.h"
#include "outside/vuzozadu/Vuzozadu.h"
#include "tests/support/TestSupport.h"

using namespace mainwndtest;

namespace {

class ReceiveRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    BuildShellGlobals();
    g_data_folder = dir.path();
    g_xmpp_client.SetUser("10001");
    g_jid = CJabberID("10001", "mur", "win");
    g_user_record = UserRecord();
    g_user_record.SubMsgPromptType = 1;
    SetSystemTrayPresence(1);
    neighbours::SetChatWindowFactory([this](const CJabberID& peer, int kind, int, int, CWnd*) -> IMessageView* {
      return MakeRecordingView(made, peer, kind);
    });
    SetSoundPlayer([this](const std::string& path, DWORD) {
      if (!path.empty()) sounds.push_back(path);
      return true;
    });
    session = std::make_unique<Session>(g_data_folder);
    dlg = std::make_unique<CMurmoraDlg>(*session);
    program::BindMainWindow(dlg.get(), session.get());
    ASSERT_TRUE(dlg->Create(IDD_MURMORA_DIALOG));
    // The tray icon comes once the window is on screen.
    dlg->ShowWindow(SW_SHOW);
    ASSERT_TRUE(PumpUiUntil([&] { return FindTrayIcon(dlg->m_hWnd, 128) != nullptr; }, testsupport::kLongWaitMs));
  }
  void TearDown() override {
    dlg->DetachAll();
    dlg.reset();
    session.reset();
    made.clear();
    g_pending_msg_list.Clear();
    neighbours::Reset();
    SetSoundPlayer({});
    SetSystemTrayPresence(-1);
    program::BindMainWindow(nullptr, nullptr);
    DestroyShellGlobals();
  }
  // A prompt sound file in the temporary folder.
  std::string Wave(const std::string& name) {
    const std::string path = dir.path() + "/" + name;
    std::ofstream(path) << "RIFF";
    return path;
  }
  void Message(const char* from, const char* body, const char* cc = "") {
    session->OnMessage(from, cc, IKS_TYPE_CHAT, body, "", "", "", -1, 0);
  }

  testsupport::TempDir dir;
  std::unique_ptr<Session> session;
  std::unique_ptr<CMurmoraDlg> dlg;
  std::vector<std::unique_ptr<RecordingView>> made;
  std::vector<std::string> sounds;
};

}  // namespace

TEST_F(ReceiveRoad, VisibleHiddenAndAbsentWindows) {
  RecordingView visible, hidden;
  visible.shown = true;
  g_window_list.Add(CJabberID("30001@mur/win"), &visible, kRegistryChat);
  g_window_list.Add(CJabberID("30002@mur/win"), &hidden, kRegistryChat);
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
  EXPECT_EQ(session->OpenInfoCenter(static_cast<const CJabberID*>(nullptr)), 1);
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0]->viewKind, kViewSingle);
  EXPECT_EQ(made[0]->calls.back(), "peer 10001@mur/win");
  EXPECT_EQ(dlg->PendingCount(), 0);
  EXPECT_EQ(session->OpenInfoCenter(static_cast<const CJabberID*>(nullptr)), 0);
}

TEST_F(ReceiveRoad, ServiceNoticesAreNeverMergedAndGroupsReuseTheirWindow) {
  session->OnMessage("mur", "", IKS_TYPE_CHAT, "a", "", "", "", -1, 0);
  session->OnMessage("mur", "", IKS_TYPE_CHAT, "b", "", "", "", -1, 0);
  EXPECT_EQ(dlg->PendingCount(), 2);
  EXPECT_EQ(g_pending_msg_list.GetTypeAt(0), kRegistryService);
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
  NevaroListener* listener = session->GetNevaroListener();
  std::thread t([&] {
    listener->OnLogin();
    for (int i = 0; i < 50; ++i) listener->OnNewBlog(std::to_string(i).c_str(), "1");
    listener->OnNewBlogEnd();
  });
  t.join();
  // Nothing ran on the foreign thread.
  EXPECT_FALSE(session->NevaroLoggedIn());
  ASSERT_TRUE(PumpUiUntil([&] { return session->NevaroLoggedIn(); }, testsupport::kLongWaitMs));
  // After the detach nothing more reaches the dialog.
  dlg->DetachAll();
  std::thread late([&] { listener->OnLocation("1", "2"); });
  late.join();
  PumpUiEvents();
  int x = 0, y = 0;
  EXPECT_EQ(g_xmpp_client.GetNevaroLocation(x, y), 0);
}

TEST_F(ReceiveRoad, RoadsByTypeWindowAndPromptSettings) {
  ScopedTestClock clock(100000);
  g_user_record.SoundPrompt = 1;
  g_user_record.MsgPrompt = Wave("msg.wav");
  g_user_record.SysMsgPrompt = Wave("sys.wav");
  enum Window { kNone, kHidden, kVisible };
  const int chat = kRecordTypeChat, notice = kRecordTypeSystem;
  struct Case {
    int type;  // a contact's chat, or a service notice
    Window window;
    int prompt, subPrompt;  // MsgPromptType, SubMsgPromptType
    int pending;            // entries left in the pending list
    int added;              // records the registered window got
    bool blink, popup;
    int opened;             // windows the road made
  } cases[] = {
      {chat, kVisible, 1, 0, 0, 1, false, false, 0},
      {chat, kHidden, 1, 0, 0, 1, true, false, 0},
      {chat, kNone, 1, 0, 1, 0, true, false, 0},
      {chat, kNone, 1, 1, 1, 0, false, false, 0},
      {chat, kNone, 1, 2, 1, 0, false, true, 0},
      {chat, kNone, 1, 3, 1, 0, false, true, 0},
      {chat, kNone, 0, 2, 0, 0, false, false, 1},   // opened at once
      {chat, kHidden, 0, 2, 0, 1, false, false, 0},  // nothing waits: nothing opens
      // A notice is never added to a chat window: it waits in its own entry.
      {notice, kVisible, 1, 0, 1, 0, true, false, 0},
      {notice, kNone, 1, 2, 1, 0, false, true, 0},
      {notice, kNone, 0, 0, 0, 0, false, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " window " << c.window << " prompt " << c.prompt
                                    << "/" << c.subPrompt);
    clock.Advance(2000);
    g_user_record.MsgPromptType = c.prompt;
    g_user_record.SubMsgPromptType = c.subPrompt;
    RecordingView window;
    window.shown = c.window == kVisible;
    if (c.window != kNone) g_window_list.Add(CJabberID("30001@mur/win"), &window, kRegistryChat);
    const size_t sounded = sounds.size();
    session->OnMessage("30001@mur/win", "", IKS_TYPE_CHAT, "hi", "", "", "", -1, c.type == notice ? 1 : 0);
    EXPECT_EQ(dlg->PendingCount(), c.pending);
    EXPECT_EQ(window.calls.size(), size_t(c.added));
    EXPECT_EQ(dlg->IsBlinking(), c.blink);
    CTitleBox* box = dlg->NoticeSlot(1);
    EXPECT_EQ(box && box->m_hWnd && box->IsWindowVisible(), c.popup);
    EXPECT_EQ(made.size(), size_t(c.opened));
    if (c.opened) EXPECT_EQ(made[0]->viewKind, c.type == notice ? kViewService : kViewSingle);
    // One prompt sound, the system one for a notice.
    ASSERT_EQ(sounds.size(), sounded + 1);
    EXPECT_NE(sounds.back().find(c.type == notice ? "sys.wav" : "msg.wav"), std::string::npos);
    // Clean for the next case.
    g_window_list.RemoveWindow(&window);
    g_pending_msg_list.Clear();
    dlg->StopTrayFlash();
    for (int slot = 1; slot <= 5; ++slot)
      if (CTitleBox* b = dlg->NoticeSlot(slot); b && b->m_hWnd) b->OnCancel();
    made.clear();
  }
}

TEST_F(ReceiveRoad, VoicePlaysAtOnceOrWaitsInTheQueue) {
  ScopedTestClock clock(100000);
  g_user_record.SoundPrompt = 1;
  g_user_record.MsgPrompt = Wave("msg.wav");
  g_user_record.AutoPlay = 1;
  unsigned short next = 1;
  auto voice = [&] {
    session->OnExtern("30001@mur/win", "", IKS_TYPE_CHAT, "", 'a', 0, 77, next++, "k", "127.0.0.1", "", 0, "");
    std::vector<int> ids;
    session->MessageStore().FindBySessionMessage(77, static_cast<unsigned short>(next - 1), ids);
    return ids.empty() ? -1 : ids[0];
  };
  auto flag = [&](int id) {
    int f = -1;
    session->MessageStore().GetFlag(id, f);
    return f;
  };
  // The play manager learns where each one is fetched from.
  CNetPlayManage play;
  media::Libraries().play = &play;
  // Nothing plays: the first one plays at once, in the own window, silently.
  const int first = voice();
  media::Libraries().play = nullptr;
  uint32_t sessionId = 0;
  uint16_t message = 0;
  ASSERT_EQ(play.GetTaskInfo(1, &sessionId, &message, nullptr), 1);
  EXPECT_EQ(sessionId, 77u);
  EXPECT_EQ(message, 1u);
  ASSERT_GT(first, 0);
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0]->viewKind, kViewOwn);
  EXPECT_EQ(made[0]->calls.back(), "play " + std::to_string(first));
  EXPECT_EQ(flag(first), 3);
  EXPECT_TRUE(sounds.empty());
  EXPECT_TRUE(session->Voice().Waiting().empty());
  // While it plays the next ones wait, first in first out.
  session->Voice().Take(dlg->m_hWnd);
  const int second = voice(), third = voice();
  EXPECT_EQ(session->Voice().Waiting(), (std::vector<int>{second, third}));
  EXPECT_EQ(flag(second), 2);
  session->PlayNextQueuedAudio();  // still busy: nothing
  EXPECT_EQ(session->Voice().Waiting().size(), 2u);
  session->Voice().Free();
  session->PlayNextQueuedAudio();
  EXPECT_EQ(made[0]->calls.back(), "play " + std::to_string(second));
  EXPECT_EQ(flag(second), 3);
  EXPECT_EQ(session->Voice().Waiting(), std::vector<int>{third});
  EXPECT_EQ(made.size(), 1u);  // the own window is reused
  // Automatic playback off: it waits and the prompt sounds.
  g_user_record.AutoPlay = 0;
  clock.Advance(2000);
  const int fourth = voice();
  EXPECT_EQ(session->Voice().Waiting(), (std::vector<int>{third, fourth}));
  EXPECT_EQ(sounds.size(), 1u);
  // The settings turn it off: what waits is dropped.
  neighbours::MainWindow().ClearVoiceQueue();
  EXPECT_TRUE(session->Voice().Waiting().empty());
}

TEST_F(ReceiveRoad, UnreadRecordsComeBackChatsFirstInTheirOrder) {
  auto chat = [&](const char* body, int flag) {
    ChatMessageRecord r;
    r.Sender = CJabberID("30001@mur/win");
    r.Receiver = g_jid;
    r.Type = kRecordTypeChat;
    r.Flag = kRecordFlagNew;
    r.SubType = kChatSubTypeText;
    r.Message = body;
    session->MessageStore().AddRecord(r, 1);
    session->MessageStore().SetFlag(r.ID, flag);
    return r.ID;
  };
  auto media = [&](unsigned short message) {
    ViewMessageRecord r;
    r.Sender = CJabberID("30001@mur/win");
    r.Receiver = g_jid;
    r.Type = kRecordTypeMedia;
    r.Flag = kRecordFlagNew;
    r.SubType = kMediaAttachment;
    r.MessageID = message;
    r.Message = "file.txt";
    session->MessageStore().AddMediaRecord(r, 1);
    session->MessageStore().SetFlag(r.ID, kRecordFlagNew);
    return r.ID;
  };
  chat("a", 2);
  const int m1 = media(1);
  chat("b", 2);
  chat("read", 4);
  const int m2 = media(2);
  chat("c", 2);
  auto rows = [] {
    CRecordDB db;
    std::vector<int> ids;
    if (db.Open("10001", nullptr)) db.ListByFlagType(ids, kRecordFlagNew, kRecordTypeChat);
    return ids.size();
  };
  const size_t before = rows();
  RecordingView window;
  g_window_list.Add(CJabberID("30001@mur/win"), &window, kRegistryChat);
  session->OnRosterLoaded();
  EXPECT_EQ(window.calls, (std::vector<std::string>{"add a", "add b", "add c", "update " + std::to_string(m1),
                                                   "update " + std::to_string(m2)}));
  // Delivered again, not stored again.
  EXPECT_EQ(rows(), before);
  g_window_list.RemoveWindow(&window);
}

TEST_F(ReceiveRoad, ChatCommandLinesOpenAOneToOneWindowUnlessOwnOrMalformed) {
  // A valid command makes a one-to-one window on the number's records, as
  // the own JID's conversation, and shows it.
  EXPECT_EQ(dlg->HandleCommandLine("murmora:chat?jid=30001"), 1);
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0]->viewKind, kViewSingle);
  EXPECT_EQ(made[0]->calls, (std::vector<std::string>{"open 30001@mur", "peer 10001@mur/win"}));
  EXPECT_EQ(g_window_list.Find(CJabberID("30001@mur"), kRegistryChat, 1), made[0].get());
  // The same number again (or a window the contact list opened) is reused:
  // a reply then reaches the window the user sees.
  EXPECT_EQ(dlg->HandleCommandLine("murmora:chat?jid=30001"), 1);
  EXPECT_EQ(made.size(), 1u);
  made[0]->shown = true;
  Message("30001@mur/win", "reply");
  EXPECT_EQ(made[0]->calls.back(), "add reply");
  // The own number, 17 digits, letters or another prefix open nothing.
  const struct {
    const char* text;
    int answer;
  } others[] = {{"murmora:chat?jid=10001", 1},
                {"murmora:chat?jid=12345678901234567", 0},
                {"murmora:chat?jid=12a45", 0},
                {"murmora:chat?jid=", 0},
                {"murmora:chat?id=12345", 0},
                {"", 0}};
  for (const auto& c : others) EXPECT_EQ(dlg->HandleCommandLine(c.text), c.answer) << c.text;
  EXPECT_EQ(made.size(), 1u);
}
