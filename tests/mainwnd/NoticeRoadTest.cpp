// The slide-in notice as the main dialog shows it: the three roads of its
// link clicked with the mouse, what it shows (emoticon names, the cut with
// "…", the system caption icon), where it starts, and that a slide step
// moves no top-level window; and the prompt without a system tray.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWindow>
#include <memory>
#include <set>

#include "app/chat/BrowManage.h"
#include "app/chat/ChatWindows.h"
#include "app/session/Globals.h"
#include "app/session/MessageViewList.h"
#include "app/session/Session.h"
#include "app/shell/MurmoraDlg.h"
#include "app/program/ProgramBinding.h"
#include "app/session/Neighbours.h"
#include "app/session/PendingMsgList.h"
#include "app/session/ShellHelpers.h"
#include "app/shell/TitleBox.h"
#include "app/store/StorePaths.h"
#include "app/ui/Services.h"
#include "app/ui/UiRuntime.h"
#include "platform/Clock.h"
#include "tests/mainwnd/MainWndEnv.h"
#include "tests/mainwnd/RecordingWindows.h"
#include "tests/support/TestSupport.h"

using namespace mainwndtest;

namespace {

const CRect kWork(0, 40, 1024, 740);

class Notices : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::BuildLoggedInGlobals(dir.path());
    g_user_record.MsgPromptType = 1;
    g_user_record.SubMsgPromptType = 2;
    SetWorkAreaOverride(&kWork);
    SetSystemTrayPresence(1);
    // The chat folder's emoticon table, so the dialog loads the skin's.
    SetChatEmoticons(&emoticons);
    RegisterChatWindows();
    views.Install();
    session = std::make_unique<Session>(GetDataFolder());
    dlg = std::make_unique<CMurmoraDlg>(*session);
    program::BindMainWindow(dlg.get(), session.get());
    ASSERT_TRUE(dlg->Create(IDD_MURMORA_DIALOG));
    // The tray icon comes once the window is on screen.
    dlg->ShowWindow(SW_SHOW);
    ASSERT_TRUE(PumpUiUntil([&] { return FindTrayIcon(dlg->m_hWnd, 128) != nullptr; }, testsupport::kLongWaitMs));
  }
  void TearDown() override {
    SetChatEmoticons(nullptr);
    dlg->DetachAll();
    dlg.reset();
    session.reset();
    views.made.clear();
    neighbours::Reset();
    SetWorkAreaOverride(nullptr);
    SetSystemTrayPresence(-1);
    program::BindMainWindow(nullptr, nullptr);
    DestroyShellGlobals();
  }
  void Message(const char* from, const char* body, const char* cc = "") {
    session->OnMessage(ReceivedMessage{.from = from, .cc = cc, .subtype = IKS_TYPE_CHAT, .body = body});
  }
  CTitleBox& Box() { return *dlg->NoticeSlot(1); }
  // A left click on the box's link, as the user gives it (the link sits at
  // the view's bottom right).
  void ClickLink() {
    CTitleBoxView& view = Box().View();
    // The box as the user sees it: drawn (the link is measured as it draws).
    view.repaint();
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, QPoint(view.width() - 14, view.height() - 10));
    PumpUiEvents();
  }
  RecordingView* Made(const std::string& partial, int kind) {
    for (auto& v : views.made)
      if (v->peer.Partial() == partial && v->viewKind == kind) return v.get();
    return nullptr;
  }

  testsupport::TempDir dir;
  BrowManage emoticons;
  std::unique_ptr<Session> session;
  std::unique_ptr<CMurmoraDlg> dlg;
  RecordingViews views;
};

}  // namespace

TEST_F(Notices, StartConversationOpensOrRaisesTheChatAndClearsItsPending) {
  // "发起对话" with no window: a one-to-one window opens, its waiting
  // messages leave the pending list, the box closes.
  g_user_record.SubMsgPromptType = 1;  // the message itself does not slide in
  Message("30001@mur/win", "早");
  ASSERT_EQ(dlg->PendingCount(), 1);
  dlg->ShowOnlineNotice("30001@mur/win", 0, "30001 上线了。");
  ASSERT_TRUE(Box().IsWindowVisible());
  EXPECT_STREQ(Box().View().LinkText(), "发起对话");
  ClickLink();
  RecordingView* view = Made("30001@mur", kViewSingle);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->calls.back(), "peer 10001@mur/win");
  EXPECT_EQ(dlg->PendingCount(), 0);
  EXPECT_FALSE(Box().IsWindowVisible());
  // Again: the registered window is raised, no second one is made.
  const size_t made = views.made.size();
  dlg->ShowOnlineNotice("30001@mur/win", 0, "30001 上线了。");
  ClickLink();
  EXPECT_EQ(views.made.size(), made);
  EXPECT_FALSE(Box().IsWindowVisible());
}

TEST_F(Notices, ReplyRaisesTheGroupWindowOrOpensTheSendersChat) {
  // A multi-recipient message: its window exists (made on arrival), the
  // reply brings it forward and clears its session.
  Message("30001@mur/win", "大家好", "30002@mur;30003@mur");
  ASSERT_TRUE(Box().IsWindowVisible());
  EXPECT_EQ(Box().View().m_nKind, kNoticeReply);
  EXPECT_STREQ(Box().View().LinkText(), "回复");
  const size_t made = views.made.size();
  ClickLink();
  EXPECT_EQ(views.made.size(), made);
  EXPECT_EQ(dlg->PendingCount(), 0);
  // Another client writes the recipients with blanks: the reply still
  // finds the group's window, and nothing of it is left waiting.
  Message("30001@mur/win", "再说一次", "30002@mur; 30003@mur");
  ASSERT_TRUE(Box().IsWindowVisible());
  ClickLink();
  EXPECT_EQ(views.made.size(), made);
  EXPECT_EQ(Made("30001@mur", kViewSingle), nullptr);
  EXPECT_EQ(dlg->PendingCount(), 0);
  // A one-to-one message: the reply opens the sender's chat.
  Message("30004@mur/win", "在吗");
  ASSERT_EQ(dlg->PendingCount(), 1);
  ClickLink();
  ASSERT_NE(Made("30004@mur", kViewSingle), nullptr);
  EXPECT_EQ(dlg->PendingCount(), 0);
}

TEST_F(Notices, DetailsOpenTheRecordInAServiceWindowAndStopTheBlink) {
  g_user_record.SubMsgPromptType = 0;  // the tray blinks, no slide-in
  session->OnMessage(ReceivedMessage{.from = "mur", .subtype = IKS_TYPE_CHAT, .body = "维护通知"});
  session->OnMessage(ReceivedMessage{.from = "mur", .subtype = IKS_TYPE_CHAT, .body = "系统升级"});
  ASSERT_TRUE(dlg->IsBlinking());
  ASSERT_EQ(dlg->PendingCount(), 2);
  ASSERT_FALSE(Box().IsWindowVisible());
  // The slide-in of the second notice, as the record stands in the store.
  ChatMessageRecord second;
  second.ID = session->Pending().GetFirstIdAt(1);
  second.Sender = CJabberID("mur");
  second.Type = kRecordTypeSystem;
  second.Message = "系统升级";
  dlg->ShowMessagePopup(second);
  ASSERT_EQ(Box().View().m_nKind, kNoticeSystem);
  EXPECT_STREQ(Box().View().LinkText(), "查看详情");
  ClickLink();
  // Its own service window; the first notice still waits: the tray blinks.
  RecordingView* view = Made("mur", kViewService);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->calls.back(), "peer 10001@mur/win");
  EXPECT_EQ(dlg->PendingCount(), 1);
  EXPECT_EQ(session->Pending().GetFirstIdAt(0), second.ID - 1);
  EXPECT_TRUE(dlg->IsBlinking());
  // The first one read the same way: nothing waits, the blink stops.
  ChatMessageRecord first = second;
  first.ID = session->Pending().GetFirstIdAt(0);
  dlg->ShowMessagePopup(first);
  ClickLink();
  EXPECT_EQ(dlg->PendingCount(), 0);
  EXPECT_FALSE(dlg->IsBlinking());
  EXPECT_FALSE(Box().IsWindowVisible());
}

TEST_F(Notices, TextShowsEmoticonPicturesAndEndsInAnEllipsisWhenCut) {
  Message("30001@mur/win", "你好/wx 今天/dx");
  const auto& lines = Box().View().Lines();
  ASSERT_GE(lines.size(), 2u);
  std::string shown;
  for (const auto& l : lines) shown += l;
  // The codes stay in the text; the box draws their pictures.
  EXPECT_NE(shown.find("/wx"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("[微笑]"), std::string::npos) << shown;
  CTitleBoxView& view = Box().View();
  SavePicture(Box(), "mainwnd_slide_in_emoticons");
  // Where the text's first picture sits (after "你好", on the line below
  // the header), the box shows more than its text's one colour on white.
  const QImage image = view.grab().toImage();
  std::set<QRgb> colours;
  for (int y = 4 + 16; y < 4 + 32; ++y)
    for (int x = 61 + 24; x < 61 + 24 + 16 && x < image.width(); ++x) colours.insert(image.pixel(x, y) & 0xFFFFFF);
  EXPECT_GT(colours.size(), 6u);
  // A text longer than three lines ends in "…".
  std::string longText;
  for (int i = 0; i < 40; ++i) longText += "很长的一段话";
  Message("30002@mur/win", longText.c_str());
  CTitleBox* box = nullptr;
  for (int slot = 1; slot <= 5; ++slot)
    if (dlg->NoticeSlot(slot)->View().m_peer.User() == "30002") box = dlg->NoticeSlot(slot);
  ASSERT_NE(box, nullptr);
  const std::string last = box->View().Lines().back();
  ASSERT_GE(last.size(), 2u);
  EXPECT_EQ(last.substr(last.size() - 2), "…");
  EXPECT_LE(box->View().Lines().size(), 3u);
}

TEST_F(Notices, SystemMessagesCarryTheCaptionIconAndTheBoxStartsOnTheWorkAreaBottom) {
  // The slide waits on the test clock: a busy machine takes no step of it
  // before the start is looked at.
  ScopedTestClock clock;
  session->OnMessage(ReceivedMessage{.from = "mur", .subtype = IKS_TYPE_CHAT, .body = "系统维护将在今晚进行"});
  PumpUiEvents();
  CTitleBox& box = Box();
  EXPECT_FALSE(box.GetCaptionIconRect().IsRectEmpty());
  // Placed with its bottom on the work area's bottom, 2 pixels in from
  // its right edge; slot 1 then rises one step at a time.
  const CRect r = box.ScreenRect();
  EXPECT_EQ(r.right, kWork.right - 2);
  EXPECT_EQ(r.bottom, kWork.bottom);
  SavePicture(box, "mainwnd_slide_in_system");
  box.OnCancel();
}

TEST_F(Notices, ASlideMovesNoTopLevelWindow) {
  ScopedTestClock clock;
  // Slot 1, and slot 5 with the longest path (four boxes high in 10-pixel
  // steps), each up, resting and down again.
  for (const int slot : {1, 5}) {
    SCOPED_TRACE(slot);
    CTitleBox& box = *dlg->NoticeSlot(slot);
    ASSERT_TRUE(box.CreateBox());
    const CRect r = box.ScreenRect();
    box.PlaceAt(kWork.right - r.Width() - 2, kWork.bottom - r.Height());
    box.ShowMessage(slot, "30001@mur/win", 0, "30001 上线了。");
    // The box lives inside a still stage; only the box moves, and the
    // stage shows the box and nothing more.
    QWidget* stage = box.parentWidget();
    ASSERT_NE(stage, nullptr);
    ASSERT_TRUE(stage->isWindow());
    ASSERT_TRUE(box.windowHandle() && box.windowHandle()->parent() == stage->windowHandle());
    const QRect still = stage->geometry();
    int steps = 0, moves = 0, shownElsewhere = 0, restTop = 0;
    ASSERT_TRUE(testsupport::AdvanceUntil(
        clock.clock(),
        [&] {
          PumpUiEvents();
          ++steps;
          if (stage->geometry() != still) ++moves;
          if (box.Phase() != 0 && stage->mask().boundingRect() != box.geometry()) ++shownElsewhere;
          if (box.Phase() == 2) restTop = box.ScreenRect().top;
          return box.Phase() == 0;
        },
        20, 60000));
    EXPECT_GT(steps, 50);
    EXPECT_EQ(moves, 0);
    EXPECT_EQ(shownElsewhere, 0);
    EXPECT_LT(restTop, kWork.bottom - slot * r.Height());
    EXPECT_FALSE(stage->isVisible());
  }
}

TEST_F(Notices, WithoutATrayAMessageSlidesInWhateverThePromptSetting) {
  SetSystemTrayPresence(0);
  g_user_record.SubMsgPromptType = 1;  // "icon only": nothing shows it here
  Message("30001@mur/win", "有人吗");
  EXPECT_TRUE(Box().IsWindowVisible());
  EXPECT_EQ(dlg->PendingCount(), 1);
  Box().OnCancel();
  // With a tray the setting holds.
  SetSystemTrayPresence(1);
  Message("30002@mur/win", "有人吗");
  EXPECT_FALSE(Box().IsWindowVisible());
}

TEST_F(Notices, ABurstFromOneContactIsToldInOneBoxWithItsCount) {
  ScopedTestClock clock;
  SetSystemTrayPresence(0);
  for (int i = 1; i <= 200; ++i) Message("30001@mur/win", ("第" + std::to_string(i) + "条").c_str());
  // One box tells of them all; the others stay free.
  CTitleBox& box = Box();
  ASSERT_TRUE(box.IsWindowVisible());
  for (int slot = 2; slot <= 5; ++slot) EXPECT_FALSE(dlg->NoticeSlot(slot)->IsWindowVisible()) << slot;
  EXPECT_EQ(box.Count(), 200);
  EXPECT_EQ(dlg->PendingCount(), 1);
  // The count and the newest line come with the next update.
  ASSERT_TRUE(testsupport::AdvanceUntil(
      clock.clock(), [&] { PumpUiEvents(); return box.View().Lines().front() == "30001说(200条):"; }, 50, 5000))
      << box.View().Lines().front();
  EXPECT_EQ(box.View().Lines().at(1), "第200条");
  SavePicture(box, "mainwnd_slide_in_burst");
  // Another contact gets a box of its own; a group message from the same
  // sender is another conversation.
  Message("30002@mur/win", "我也在");
  Message("30001@mur/win", "大家好", "30003@mur");
  EXPECT_TRUE(dlg->NoticeSlot(2)->IsWindowVisible());
  EXPECT_TRUE(dlg->NoticeSlot(3)->IsWindowVisible());
  EXPECT_EQ(dlg->NoticeSlot(3)->Count(), 1);
  // The reply opens the sender's chat and clears everything it waited with.
  PumpUiEvents();
  ClickLink();
  ASSERT_NE(Made("30001@mur", kViewSingle), nullptr);
  EXPECT_FALSE(box.IsWindowVisible());
  // A message after the box slid out starts a box of its own again, counted
  // from one.
  Message("30001@mur/win", "还在吗");
  EXPECT_TRUE(box.IsWindowVisible());
  EXPECT_EQ(box.Count(), 1);
  EXPECT_EQ(box.View().Lines().front(), "30001说:");
}

TEST_F(Notices, AMessageToABoxSlidingOutBringsItBackForItsWholeStay) {
  ScopedTestClock clock;
  SetSystemTrayPresence(0);
  Message("30001@mur/win", "一");
  CTitleBox& box = Box();
  ASSERT_TRUE(testsupport::AdvanceUntil(clock.clock(), [&] { PumpUiEvents(); return box.Phase() == 3; }, 20, 60000));
  Message("30001@mur/win", "二");
  ASSERT_TRUE(testsupport::AdvanceUntil(clock.clock(), [&] { PumpUiEvents(); return box.Phase() == 1; }, 20, 5000));
  EXPECT_EQ(box.Count(), 2);
  EXPECT_EQ(box.View().Lines().at(1), "二");
  ASSERT_TRUE(testsupport::AdvanceUntil(clock.clock(), [&] { PumpUiEvents(); return box.Phase() == 2; }, 20, 60000));
  box.OnCancel();
}

TEST_F(Notices, APressOnTheBoxOutsideItsLinkMakesItTheActiveWindow) {
  dlg->ShowOnlineNotice("30001@mur/win", 0, "30001 上线了。");
  CTitleBox& box = Box();
  ASSERT_TRUE(box.IsWindowVisible());
  // Shown without taking the focus from where the user is. The box's own
  // window lies in its stage, the top-level window that becomes active.
  QWidget* stage = box.parentWidget();
  ASSERT_NE(stage, nullptr);
  EXPECT_NE(QApplication::activeWindow(), stage);
  CTitleBoxView& view = box.View();
  QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, QPoint(view.width() / 2, 10));
  EXPECT_TRUE(PumpUiUntil([&] { return QApplication::activeWindow() == stage; }, 5000));
  // The press opened nothing and left the box up.
  EXPECT_TRUE(box.IsWindowVisible());
  EXPECT_TRUE(views.made.empty());
  box.OnCancel();
}

TEST_F(Notices, ALongSenderNameIsCutAndTheCountKept) {
  ScopedTestClock clock;
  SetSystemTrayPresence(0);
  const std::string from = "3000100020003000400050006@mur/win";
  for (int i = 0; i < 3; ++i) Message(from.c_str(), "你好");
  CTitleBox& box = Box();
  ASSERT_TRUE(testsupport::AdvanceUntil(
      clock.clock(), [&] { PumpUiEvents(); return box.Count() == 3 && box.View().Lines().front().find("(3条)") != std::string::npos; },
      50, 5000));
  const std::string header = box.View().Lines().front();
  const std::string tail = "…说(3条):";
  ASSERT_GT(header.size(), tail.size());
  EXPECT_EQ(header.substr(header.size() - tail.size()), tail) << header;
  EXPECT_EQ(header.compare(0, 4, "3000"), 0) << header;
  SavePicture(box, "mainwnd_slide_in_long_name");
  box.OnCancel();
}
