// The main window's part of the receive road, with recording chat windows:
// what the session tells it shows (the tray blinks, the slide-in comes), and
// command lines open their conversation. The road's own cases are the
// session's tests (tests/session).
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
#include "app/session/ReceiveRoad.h"
#include "app/session/ShellHelpers.h"
#include "app/store/StorePaths.h"
#include "app/ui/Skin.h"
#include "app/ui/Services.h"
#include "app/ui/UiRuntime.h"
#include "app/ui/UiText.h"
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

class ReceiveFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::BuildLoggedInGlobals(dir.path());
    g_user_record.SubMsgPromptType = 1;
    SetSystemTrayPresence(1);
    neighbours::SetChatWindowFactory([this](const CJabberID& peer, int kind, int, int, CWnd*) -> IMessageView* {
      return MakeRecordingView(made, peer, kind);
    });
    SetSoundPlayer([this](const std::string& path, DWORD) {
      if (!path.empty()) sounds.push_back(path);
      return true;
    });
    session = std::make_unique<Session>(GetDataFolder());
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
    session->OnMessage(ReceivedMessage{.from = from, .cc = cc, .subtype = IKS_TYPE_CHAT, .body = body});
  }

  testsupport::TempDir dir;
  std::unique_ptr<Session> session;
  std::unique_ptr<CMurmoraDlg> dlg;
  std::vector<std::unique_ptr<RecordingView>> made;
  std::vector<std::string> sounds;
};

}  // namespace

TEST_F(ReceiveFrame, ChatCommandLinesOpenAOneToOneWindowUnlessOwnOrMalformed) {
  // A valid command makes a one-to-one window on the number's records, as
  // the own JID's conversation, and shows it.
  EXPECT_EQ(dlg->HandleCommandLine("murmora:chat?jid=30001"), 1);
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0]->viewKind, kViewSingle);
  EXPECT_EQ(made[0]->calls, (std::vector<std::string>{"open 30001@mur", "peer 10001@mur/win"}));
  EXPECT_EQ(session->WindowList()->Find(CJabberID("30001@mur"), kRegistryChat, 1), made[0].get());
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

TEST_F(ReceiveFrame, TheFrameBlinksOrSlidesInAsTheSessionTellsIt) {
  const struct {
    int subPrompt;  // SubMsgPromptType
    bool blink, popup;
  } cases[] = {{kNotifyTrayFlash, true, false}, {kNotifySlideInAndTray, false, true}};
  g_user_record.MsgPromptType = kPromptNotify;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.subPrompt);
    g_user_record.SubMsgPromptType = c.subPrompt;
    Message("30001@mur/win", "hi");
    EXPECT_EQ(dlg->PendingCount(), 1);
    EXPECT_EQ(dlg->IsBlinking(), c.blink);
    CTitleBox* box = dlg->NoticeSlot(1);
    EXPECT_EQ(box && box->m_hWnd && box->IsWindowVisible(), c.popup);
    session->Pending().Clear();
    dlg->StopTrayFlash();
    for (int slot = 1; slot <= 5; ++slot)
      if (CTitleBox* b = dlg->NoticeSlot(slot); b && b->m_hWnd) b->OnCancel();
  }
}

TEST_F(ReceiveFrame, TheSettingsDropTheSessionsWaitingVoiceThroughTheFrame) {
  session->Voice().Take(dlg->m_hWnd);
  session->Voice().Queue(7);
  ASSERT_FALSE(session->Voice().Waiting().empty());
  neighbours::MainWindow().ClearVoiceQueue();
  EXPECT_TRUE(session->Voice().Waiting().empty());
}

TEST_F(ReceiveFrame, EachNoticesWindowIsNamedAfterWhatItTells) {
  // A window list, a screen reader (or a road) tells the notices apart by
  // their windows' names: the box's caption, else its first line.
  g_user_record.MsgPromptType = kPromptNotify;
  g_user_record.SubMsgPromptType = kNotifySlideInAndTray;
  const auto name = [&](int slot) {
    CTitleBox* box = dlg->NoticeSlot(slot);
    return box && box->m_hWnd && box->IsWindowVisible() ? box->parentWidget()->windowTitle() : QStringLiteral("(none)");
  };
  Message("30001@mur/win", "hi");
  dlg->ShowOnlineNotice("30002@mur/win", 0, "阿明 上线了。");
  EXPECT_EQ(name(1), AnsiToQString("30001说:"));
  EXPECT_EQ(name(2), AnsiToQString("阿明 上线了。"));
  // A box given other content takes the other's name.
  CTitleBox* first = dlg->NoticeSlot(1);
  ASSERT_NE(first, nullptr);
  first->ShowMessage(1, "30003@mur/win", 0, "小雅 上线了。");
  EXPECT_EQ(name(1), AnsiToQString("小雅 上线了。"));
  for (int slot = 1; slot <= 5; ++slot)
    if (CTitleBox* b = dlg->NoticeSlot(slot); b && b->m_hWnd) b->OnCancel();
}
