// The window layer under the window system's own input: events are handed to
// the top-level window as the platform delivers them, so Qt's routing to the
// child under the cursor and to the focus widget, and the layer's turning
// them into messages, are what is tried here.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>
#include <string>
#include <vector>

#include "app/ui/Controls.h"
#include "app/ui/Dialog.h"
#include "app/ui/ListSearch.h"
#include "app/ui/UiRuntime.h"
#include "app/ui/Wnd.h"
#include "platform/Clock.h"

namespace {

// Logs its mouse and key messages, with the points they carry.
class LogWnd : public CWnd {
 public:
  std::vector<std::string> log;
  bool consumeKeys = false;

  BOOL PreTranslateMessage(MSG* msg) override {
    if (msg->message == WM_KEYDOWN) log.push_back("pre " + std::to_string(msg->wParam));
    return consumeKeys && msg->message == WM_KEYDOWN;
  }

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    const std::string at = std::to_string(GET_X_LPARAM(lParam)) + "," + std::to_string(GET_Y_LPARAM(lParam));
    switch (msg) {
      case WM_LBUTTONDOWN: log.push_back("ldown " + at); break;
      case WM_LBUTTONUP: log.push_back("lup " + at); break;
      case WM_LBUTTONDBLCLK: log.push_back("ldbl " + at); break;
      case WM_RBUTTONDOWN: log.push_back("rdown " + at); break;
      case WM_RBUTTONUP: log.push_back("rup " + at); break;
      case WM_CONTEXTMENU: log.push_back("context " + at); break;
      case WM_MOUSEWHEEL: log.push_back("wheel " + std::to_string(short(HIWORD(wParam))) + " " + at); break;
      case WM_KEYDOWN: log.push_back("key " + std::to_string(wParam)); break;
      case WM_CHAR: log.push_back("char " + std::to_string(wParam)); break;
      case WM_COMMAND:
        log.push_back("command " + std::to_string(LOWORD(wParam)) + " " + std::to_string(HIWORD(wParam)));
        break;
      default: break;
    }
    return CWnd::WindowProc(msg, wParam, lParam);
  }
};

// A shown top-level window (at 100, 100) with a child at (50, 40).
struct Scene {
  LogWnd top, child;
  QWindow* win = nullptr;
  Scene() {
    top.Create("", WS_POPUP | WS_VISIBLE, CRect(100, 100, 400, 300), nullptr, 0);
    child.Create("", WS_CHILD | WS_VISIBLE, CRect(50, 40, 150, 140), &top, 1);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&top));
    win = top.windowHandle();
    top.log.clear();
  }
  ~Scene() {
    ReleaseCapture();
    top.DestroyWindow();
  }
};

TEST(UiInput, RightClickGivesButtonMessagesThenTheContextMenuRequest) {
  Scene s;
  QTest::mouseClick(s.win, Qt::RightButton, {}, QPoint(60, 50));
  // Client points for the buttons, the screen point for the menu, which
  // comes after the release as on the system.
  EXPECT_EQ(s.child.log, (std::vector<std::string>{"rdown 10,10", "rup 10,10", "context 160,150"}));
  EXPECT_TRUE(s.top.log.empty());
}

TEST(UiInput, DoubleClickGivesDownUpDoubleUp) {
  Scene s;
  QTest::mouseDClick(s.win, Qt::LeftButton, {}, QPoint(70, 45));
  EXPECT_EQ(s.child.log,
            (std::vector<std::string>{"ldown 20,5", "lup 20,5", "ldbl 20,5", "lup 20,5"}));
}

TEST(UiInput, WheelGoesToTheWindowUnderTheCursorWithAScreenPoint) {
  Scene s;
  const QPoint at(60, 50);
  QWheelEvent e(at, s.top.mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(s.win, &e);
  EXPECT_EQ(s.child.log, std::vector<std::string>{"wheel -120 160,150"});
}

TEST(UiInput, DraggingOutOfACapturingWindowKeepsItsMessagesInItsCoordinates) {
  Scene s;
  QTest::mousePress(s.win, Qt::LeftButton, {}, QPoint(60, 50));
  s.child.SetCapture();
  QTest::mouseMove(s.win, QPoint(280, 180));
  QTest::mouseRelease(s.win, Qt::LeftButton, {}, QPoint(280, 180));
  EXPECT_EQ(s.child.log.front(), "ldown 10,10");
  EXPECT_EQ(s.child.log.back(), "lup 230,140");
  EXPECT_TRUE(s.top.log.empty());
}

TEST(UiInput, KeysPassThePreTranslationOfTheWindowAndItsParentsFirst) {
  Scene s;
  s.child.setFocusPolicy(Qt::StrongFocus);
  s.child.SetFocus();
  PumpUiEvents();
  QTest::keyClick(s.win, Qt::Key_Down);
  EXPECT_EQ(s.child.log, (std::vector<std::string>{"pre 40", "key 40"}));
  EXPECT_EQ(s.top.log, std::vector<std::string>{"pre 40"});
  // A parent that consumes the key: the focus window never sees it.
  s.child.log.clear();
  s.top.consumeKeys = true;
  QTest::keyClick(s.win, Qt::Key_End);
  EXPECT_EQ(s.child.log, std::vector<std::string>{"pre 35"});
  // Typed text arrives as GBK characters.
  s.top.consumeKeys = false;
  s.child.log.clear();
  QTest::keyClick(s.win, Qt::Key_A, Qt::NoModifier);
  EXPECT_EQ(s.child.log, (std::vector<std::string>{"pre 65", "key 65", "char 97"}));
}

// Typing into a list box selects by the beginning of the items' texts and
// tells the parent as a click would.
TEST(UiInput, TypingIntoAListBoxSelectsByPrefix) {
  ScopedTestClock clock;
  Scene s;
  CListBox list;
  ASSERT_TRUE(list.Create("", WS_CHILD | WS_VISIBLE | LBS_NOTIFY, CRect(160, 10, 280, 190), &s.top, 7));
  for (const char* text : {"alpha", "beta", "Bravo", "brown", "charlie"}) list.AddString(text);
  list.SetCurSel(0);
  list.SetFocus();
  PumpUiEvents();
  s.top.log.clear();
  for (const char c : std::string("br")) QTest::keyClick(s.win, c);
  EXPECT_EQ(list.GetCurSel(), 2) << "\"br\" fits Bravo, case aside";
  QTest::keyClick(s.win, Qt::Key_O);
  EXPECT_EQ(list.GetCurSel(), 3) << "\"bro\"";
  clock.Advance(TypeAhead::kPauseMs + 1);
  QTest::keyClick(s.win, Qt::Key_B);
  EXPECT_EQ(list.GetCurSel(), 1) << "a new search starts after brown and wraps round";
  QTest::keyClick(s.win, Qt::Key_B);
  EXPECT_EQ(list.GetCurSel(), 2) << "the same letter again: the next one";
  clock.Advance(TypeAhead::kPauseMs + 1);
  QTest::keyClick(s.win, Qt::Key_Z);
  EXPECT_EQ(list.GetCurSel(), 2) << "nothing begins with z";
  int changes = 0;
  for (const std::string& line : s.top.log) changes += line == "command 7 1";
  EXPECT_EQ(changes, 5) << "LBN_SELCHANGE for each change of selection";
  list.DestroyWindow();
}

// A focused check box looks as it does unfocused apart from its focus mark:
// no strip of another colour behind it.
TEST(UiInput, FocusedCheckBoxKeepsItsParentsBackground) {
  CWnd top;
  top.Create("", WS_POPUP | WS_VISIBLE, CRect(100, 100, 400, 200), nullptr, 0);
  top.SetBackgroundColor(RGB(250, 250, 250));
  CButton first, box;
  ASSERT_TRUE(first.Create("开机自动运行", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX | WS_TABSTOP,
                           CRect(10, 50, 210, 70), &top, 4));
  ASSERT_TRUE(box.Create("上线通知", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX | WS_TABSTOP,
                         CRect(10, 10, 210, 30), &top, 5));
  box.SetCheck(BST_CHECKED);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&top));
  first.SetFocus();
  PumpUiEvents();
  const QImage before = top.grab().toImage();
  // Reached with the Tab key, as the focus mark shows only after keyboard use.
  QTest::keyClick(top.windowHandle(), Qt::Key_Tab);
  PumpUiEvents();
  ASSERT_TRUE(box.Inner()->hasFocus());
  ASSERT_TRUE(top.testAttribute(Qt::WA_KeyboardFocusChange));
  const QImage focused = top.grab().toImage();
  QDir().mkpath(QStringLiteral(UI_SAMPLE_DIR));
  focused.save(QStringLiteral(UI_SAMPLE_DIR "/ui_checkbox_focused.png"));
  // Right of the indicator (whose outline may light up) every pixel is as
  // before or part of a dark focus mark.
  int filled = 0;
  for (int y = 10; y < 30; ++y)
    for (int x = 28; x < 210; ++x)
      if (focused.pixel(x, y) != before.pixel(x, y) && qGray(focused.pixel(x, y)) > 128) ++filled;
  EXPECT_EQ(filled, 0) << "light pixels behind the focused label";
  EXPECT_NE(focused.copy(10, 10, 200, 20), before.copy(10, 10, 200, 20)) << "the focus shows";
  EXPECT_EQ(QColor(focused.pixel(200, 20)), QColor(qRgb(250, 250, 250)));
  top.DestroyWindow();
}

constexpr int kTemplate = 9101;
constexpr int kFirst = 1001;
constexpr int kSecond = 1002;

class TabDialog : public CDialog {
 public:
  TabDialog() : CDialog(kTemplate) {}
  int oks = 0, cancels = 0, changes = 0;
  void OnOK() override { ++oks; }
  void OnCancel() override { ++cancels; }
  BOOL OnCommand(WPARAM w, LPARAM l) override {
    if (LOWORD(w) == kFirst && HIWORD(w) == EN_CHANGE) ++changes;
    return CDialog::OnCommand(w, l);
  }
};

TEST(UiInput, TabEnterEscapeAndTheInputMethodInADialog) {
  DialogTemplate t;
  t.id = kTemplate;
  t.style = WS_POPUP | WS_CAPTION;
  t.cx = 160;
  t.cy = 60;
  t.caption = "输入";
  t.items = {
      {"EDIT", "", kFirst, 10, 10, 80, 12, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL},
      {"EDIT", "", kSecond, 10, 26, 80, 12, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL},
      {"BUTTON", "确定", IDOK, 100, 10, 50, 14, WS_TABSTOP | BS_DEFPUSHBUTTON},
  };
  RegisterDialogTemplate(t);
  TabDialog dlg;
  ASSERT_TRUE(dlg.Create(kTemplate, nullptr));
  dlg.ShowWindow(SW_SHOW);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  QWindow* win = dlg.windowHandle();
  auto* first = static_cast<CEdit*>(dlg.GetDlgItem(kFirst));
  auto* second = static_cast<CEdit*>(dlg.GetDlgItem(kSecond));
  first->SetFocus();
  PumpUiEvents();
  ASSERT_EQ(CWnd::GetFocus(), first);

  // Chinese from an input method: the edit holds GBK and tells its dialog.
  QLineEdit* le = first->LineEdit();
  QInputMethodEvent preedit(QStringLiteral("zhong"), {});
  QCoreApplication::sendEvent(le, &preedit);
  EXPECT_EQ(first->GetWindowTextString(), "") << "the pre-edit text is not the edit's yet";
  QInputMethodEvent commit;
  commit.setCommitString(QString::fromUtf8(u8"中文"));
  QCoreApplication::sendEvent(le, &commit);
  EXPECT_EQ(first->GetWindowTextString(), "中文");
  EXPECT_GE(dlg.changes, 1);

  // Tab goes to the next control of the dialog, Shift+Tab back.
  QTest::keyClick(win, Qt::Key_Tab);
  EXPECT_EQ(CWnd::GetFocus(), second);
  QTest::keyClick(win, Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(CWnd::GetFocus(), first);
  // Enter and Escape, typed into the window, reach the dialog.
  QTest::keyClick(win, Qt::Key_Return);
  EXPECT_EQ(dlg.oks, 1);
  QTest::keyClick(win, Qt::Key_Escape);
  EXPECT_EQ(dlg.cancels, 1);
  dlg.DestroyWindow();
}

}  // namespace
