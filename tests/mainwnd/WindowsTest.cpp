// The login form's rules, the password edit, the slide-in box on a fake
// work area with the test clock, the About box, and the frame's message
// handling, without a service.
#include <gtest/gtest.h>

#include <algorithm>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTimer>
#include <QTranslator>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "app/shell/AboutDlg.h"
#include "app/shell/FunctionVessel.h"
#include "app/session/Globals.h"
#include "app/shell/LoginWnd.h"
#include "app/session/Session.h"
#include "app/shell/MurmoraDlg.h"
#include "app/program/Program.h"
#include "app/program/ProgramBinding.h"
#include "app/session/PasswordEdit.h"
#include "app/session/ShellHelpers.h"
#include "app/shell/TitleBox.h"
#include "app/store/StorePaths.h"
#include "app/ui/UiRuntime.h"
#include "platform/Clock.h"
#include "core/ServiceConfig.h"
#include "tests/fakes/alloc/FakeAllocator.h"
#include "tests/mainwnd/MainWndEnv.h"
#include "tests/support/TestSupport.h"

using namespace mainwndtest;

namespace {

class Shell : public ::testing::Test {
 protected:
  void SetUp() override {
    BuildShellGlobals();
    SetDataFolder(dir.path());
    SetSystemTrayPresence(1);
  }
  void TearDown() override {
    SetSystemTrayPresence(-1);
    if (dlg) dlg->DetachAll();
    dlg.reset();
    session.reset();
    program::BindMainWindow(nullptr, nullptr);
    DestroyShellGlobals();
  }
  void MakeDialog() {
    session = std::make_unique<Session>(GetDataFolder());
    dlg = std::make_unique<CMurmoraDlg>(*session);
    program::BindMainWindow(dlg.get(), session.get());
    ASSERT_TRUE(dlg->Create(IDD_MURMORA_DIALOG));
    dlg->MoveWindow(100, 100, 280, 560);
    dlg->ShowWindow(SW_SHOW);
  }
  testsupport::TempDir dir;
  std::unique_ptr<Session> session;
  std::unique_ptr<CMurmoraDlg> dlg;
};

}  // namespace

TEST_F(Shell, LoginFormRules) {
  // Nobody listens at the allocation port: an attempt ends at once.
  const ServiceConfig saved = GetServiceConfig();
  ServiceConfig c = saved;
  c.allocHost = "127.0.0.1";
  c.allocTcpPort = testsupport::FreeLoopbackPort();
  SetServiceConfig(c);
  struct Restore {
    ServiceConfig s;
    ~Restore() { SetServiceConfig(s); }
  } restore{saved};
  MakeDialog();
  BoxRecorder boxes;
  CLogginDlg& form = dlg->GetLoginPage()->Form();
  // No stored account: the plain number edit is shown.
  EXPECT_TRUE(form.GetDlgItem(IDC_LOGIN_PLAIN_NUMBER)->IsWindowVisible());
  // Empty fields are refused; nothing is sent.
  form.OnOK();
  EXPECT_TRUE(boxes.Has("Zavi号不能为空"));
  form.SetDlgItemText(IDC_LOGIN_PLAIN_NUMBER, "12a3");
  EXPECT_TRUE(boxes.Has("Zavi号只能为数字"));
  EXPECT_EQ(form.GetDlgItemTextString(IDC_LOGIN_PLAIN_NUMBER), "123");
  // A 17th digit typed inside the number is refused; the 16 come back with
  // the caret after the key, where the user typed.
  {
    auto* number = dynamic_cast<CEdit*>(form.GetDlgItem(IDC_LOGIN_PLAIN_NUMBER));
    ASSERT_NE(number, nullptr);
    form.SetDlgItemText(IDC_LOGIN_PLAIN_NUMBER, "1234567890123456");
    EXPECT_EQ(testsupport::TypeAt(*number, 4, '9'), 5);
    EXPECT_TRUE(boxes.Has("Zavi号不能超过16个字"));
    EXPECT_EQ(form.GetDlgItemTextString(IDC_LOGIN_PLAIN_NUMBER), "1234567890123456");
    form.SetDlgItemText(IDC_LOGIN_PLAIN_NUMBER, "123");
  }
  form.OnOK();
  EXPECT_TRUE(boxes.Has("密码不能为空"));
  EXPECT_FALSE(dlg->GetLoginPage()->Form().LoginUnderWay());
  // "自动登录" forces "记住密码" on and disables it.
  auto* autoBox = dynamic_cast<CButton*>(form.GetDlgItem(IDC_LOGIN_AUTO));
  ASSERT_NE(autoBox, nullptr);
  autoBox->Click();
  PumpUiEvents();
  EXPECT_EQ(form.IsDlgButtonChecked(IDC_LOGIN_REMEMBER), 1u);
  EXPECT_FALSE(form.GetDlgItem(IDC_LOGIN_REMEMBER)->IsWindowEnabled());
  // Enter in a field starts the login.
  form.SetDlgItemText(IDC_LOGIN_PASSWORD, "pw");
  form.OnOK();
  EXPECT_TRUE(dlg->GetLoginPage()->Form().LoginUnderWay());
  EXPECT_EQ(form.GetDlgItemTextString(IDOK), "取消");
  // Cancel resets the form.
  form.OnOK();
  EXPECT_FALSE(dlg->GetLoginPage()->Form().LoginUnderWay());
  EXPECT_EQ(form.GetDlgItemTextString(IDOK), "登录");
  EXPECT_TRUE(form.StatusText().empty());
}

TEST_F(Shell, LoginTimesOutAfter180Seconds) {
  ScopedTestClock clock;
  MakeDialog();
  BoxRecorder boxes;
  CLogginDlg& form = dlg->GetLoginPage()->Form();
  // An attempt that never answers (the connection state stays 1).
  int cleared = 0, brought = 0, logins = 0;
  form.SetHooks(LoginFormHooks{[] { return 1; }, [&] { ++cleared; },
                               [&](const std::string&, const std::string&) { return ++logins; },
                               [&] { ++brought; }, nullptr});
  form.SetDlgItemText(IDC_LOGIN_PLAIN_NUMBER, "10001");
  form.SetDlgItemText(IDC_LOGIN_PASSWORD, "pw");
  form.OnOK();
  ASSERT_TRUE(dlg->GetLoginPage()->Form().LoginUnderWay());
  EXPECT_EQ(logins, 1);
  clock.Advance(179000);
  PumpUiEvents();
  EXPECT_TRUE(dlg->GetLoginPage()->Form().LoginUnderWay());
  clock.Advance(1000);
  ASSERT_TRUE(PumpUiUntil([&] { return !dlg->GetLoginPage()->Form().LoginUnderWay(); }, testsupport::kLongWaitMs));
  EXPECT_EQ(form.GetDlgItemTextString(IDOK), "登录");
  EXPECT_EQ(cleared, 1);  // the session is torn down
  EXPECT_EQ(brought, 1);  // and the window comes forward
  // and the user is told why, once.
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_TRUE(boxes.Has(kLoginTimeoutText));
  // A login that ended earlier: the time-out only kills itself.
  form.OnOK();
  form.SetLoginUnderWay(false);
  clock.Advance(180000);
  PumpUiEvents();
  EXPECT_EQ(cleared, 1);
  EXPECT_EQ(std::count_if(boxes.boxes.begin(), boxes.boxes.end(),
                          [](const auto& b) { return b.text == kLoginTimeoutText; }),
            1);
}

TEST_F(Shell, PasswordEditRefusesClipboard) {
  MakeDialog();
  auto* edit = dynamic_cast<CPasswordEdit*>(dlg->GetLoginPage()->Form().GetDlgItem(IDC_LOGIN_PASSWORD));
  ASSERT_NE(edit, nullptr);
  QLineEdit* line = edit->LineEdit();
  ASSERT_NE(line, nullptr);
  QApplication::clipboard()->setText(QStringLiteral("stolen"));
  line->setFocus();
  QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
  QApplication::sendEvent(line, &paste);
  QKeyEvent shiftIns(QEvent::KeyPress, Qt::Key_Insert, Qt::ShiftModifier);
  QApplication::sendEvent(line, &shiftIns);
  const QPointF at(3, 3);
  QMouseEvent middle(QEvent::MouseButtonRelease, at, line->mapToGlobal(at), Qt::MiddleButton, Qt::NoButton,
                     Qt::NoModifier);
  QApplication::sendEvent(line, &middle);
  EXPECT_TRUE(line->text().isEmpty());
  EXPECT_EQ(line->contextMenuPolicy(), Qt::NoContextMenu);
  EXPECT_FALSE(line->acceptDrops());
  MSG m{edit->m_hWnd, 0x0302 /* WM_PASTE */, 0, 0, 0, {0, 0}};
  EXPECT_TRUE(edit->PreTranslateMessage(&m));
  // Typing still works.
  QKeyEvent a(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
  QApplication::sendEvent(line, &a);
  EXPECT_EQ(line->text(), QStringLiteral("a"));
}

TEST_F(Shell, SlideInOnFakeWorkAreaWithManualTimers) {
  ScopedTestClock clock;
  const CRect work(0, 40, 1024, 740);
  SetWorkAreaOverride(&work);
  CTitleBox box;
  ASSERT_TRUE(box.CreateBox());
  CRect w;
  box.GetWindowRect(&w);
  const int h = w.Height();
  box.PlaceAt(work.right - w.Width() - 2, work.bottom);
  box.ShowMessage(3, "10002@mur", 0,
                  "第一行的文字很长很长很长很长很长很长很长很长很长很长很长很长很长很长很长很长很长很长很长很长");
  EXPECT_LE(box.View().Lines().size(), 3u);
  EXPECT_STREQ(box.View().LinkText(), "发起对话");
  clock.Advance(20);
  PumpUiUntil([&] { box.GetWindowRect(&w); return w.top != work.bottom; }, 2000);
  EXPECT_EQ(w.top, work.bottom - 6);  // slot 3 moves 6 px a step
  ASSERT_TRUE(testsupport::AdvanceUntil(clock.clock(), [&] { PumpUiEvents(); return box.Phase() == 2; }, 20, 60000));
  box.GetWindowRect(&w);
  EXPECT_LT(w.top, work.bottom - (3 * h + 2));
  EXPECT_GE(w.top, work.bottom - (3 * h + 2) - 6);
  SavePicture(box, "mainwnd_slide_in_online");
  // Stays ten seconds, then slides out.
  clock.Advance(10000);
  PumpUiEvents();
  clock.Advance(20);
  // The timers of the program clock reach the window through its queue: on
  // a busy machine one pass of the loop may come before them.
  ASSERT_TRUE(PumpUiUntil([&] { return box.Phase() == 3; }, testsupport::kLongWaitMs)) << "phase " << box.Phase();
  // New content while sliding out restarts the slide-in from where it is.
  const int rest = work.bottom - (3 * h + 2);
  ASSERT_TRUE(testsupport::AdvanceUntil(
      clock.clock(), [&] { PumpUiEvents(); box.GetWindowRect(&w); return w.top > rest + 30; }, 20, 60000));
  box.GetWindowRect(&w);
  const int top = w.top;
  box.ShowMessage(3, "10002@mur", 0, "again");
  EXPECT_EQ(box.Phase(), 1);
  clock.Advance(20);
  PumpUiUntil([&] { box.GetWindowRect(&w); return w.top != top; }, 2000);
  EXPECT_EQ(w.top, top - 6);
  box.OnCancel();
  EXPECT_FALSE(box.IsWindowVisible());
  SetWorkAreaOverride(nullptr);
}

TEST_F(Shell, AboutBoxPicture) {
  CAboutDlg about;
  ASSERT_TRUE(about.Create(IDD_ABOUTBOX));
  about.ShowWindow(SW_SHOW);
  PumpUiEvents();
  EXPECT_EQ(about.GetDlgItemTextString(1122).rfind("Zavi 3.14", 0), 0u);
  SavePicture(about, "mainwnd_about");
  about.DestroyWindow();
}

TEST_F(Shell, XmppNotifyCodesAndCommandLines) {
  MakeDialog();
  BoxRecorder boxes;
  // The XMPP client tells the session, on a handle of its own; the main
  // window shows what the session makes of it.
  ASSERT_NE(session->ClientHandle(), nullptr);
  ASSERT_NE(session->ClientHandle(), dlg->m_hWnd);
  // A warning shows the text and nothing else.
  static const char warning[] = "warn";
  ::SendMessage(session->ClientHandle(), WM_XMPP_NOTIFY, NotifyWarning, reinterpret_cast<LPARAM>(warning));
  EXPECT_TRUE(boxes.Has("warn"));
  EXPECT_EQ(dlg->EndResult(), -1);
  // Registered.
  ::SendMessage(session->ClientHandle(), WM_XMPP_NOTIFY, NotifyRegistered, 0);
  EXPECT_TRUE(boxes.Has("注册成功"));
  // Closed without an exit request: nothing.
  ::SendMessage(session->ClientHandle(), WM_XMPP_NOTIFY, NotifyClosed, 0);
  EXPECT_EQ(dlg->EndResult(), -1);
  // A stanza while disconnected is freed unparsed, in its slice.
  ::SendMessage(session->ClientHandle(), WM_XMPP_NOTIFY, NotifyStanza, reinterpret_cast<LPARAM>(iks_new("message")));
  // Connection lost: back to the login page with the text, unless
  // suppressed; told after the stanza that came before it.
  static const char lost[] = "lost";
  ::SendMessage(session->ClientHandle(), WM_XMPP_NOTIFY, NotifyConnectionLost, reinterpret_cast<LPARAM>(lost));
  EXPECT_FALSE(boxes.Has("lost"));
  EXPECT_TRUE(PumpUiUntil([&] { return boxes.Has("lost"); }, testsupport::kLongWaitMs));
  EXPECT_TRUE(dlg->GetLoginPage()->IsWindowVisible());
  // A command line forwarded while logged off waits for the login.
  dlg->OnCopyData("murmora:chat?jid=12345");
  EXPECT_EQ(dlg->PendingCommandLine(), "murmora:chat?jid=12345");
  EXPECT_EQ(dlg->HandleCommandLine("murmora:chat?jid=12345678901234567"), 0);
  EXPECT_EQ(dlg->HandleCommandLine("murmora:chat?jid=12345"), 1);
  // A fatal error of a session that was up ends the dialog.
  dlg->GetTopPanel()->ShowWindow(SW_SHOW);
  static const char fatal[] = "fatal";
  ::SendMessage(session->ClientHandle(), WM_XMPP_NOTIFY, NotifyFatalError, reinterpret_cast<LPARAM>(fatal));
  EXPECT_EQ(dlg->EndResult(), 1);
}

TEST_F(Shell, HotKeyWithoutDesktopSupportAnswersZeroQuietly) {
  MakeDialog();
  BoxRecorder boxes;
  std::vector<std::pair<unsigned, unsigned>> registered;
  SetHotKeyBackend([&](HWND, int id, UINT mods, UINT vk, bool add) {
    if (add) registered.emplace_back(mods, vk);
    return add && id == kHotKeyId;
  });
  EXPECT_EQ(dlg->SetHotKey("Ctrl + Alt + Z"), 1);
  ASSERT_FALSE(registered.empty());
  EXPECT_EQ(registered.back().first, shell::kModControl | shell::kModAlt);
  EXPECT_EQ(registered.back().second, unsigned('Z'));
  SetHotKeyBackend([](HWND, int, UINT, UINT, bool) { return false; });
  EXPECT_EQ(dlg->SetHotKey("Alt + Z"), 0);
  EXPECT_TRUE(boxes.boxes.empty());  // offscreen has no global hot keys: no "taken" box
  SetHotKeyBackend({});
}

TEST_F(Shell, ExitClosesAModalWindowLeftOpen) {
  MakeDialog();
  BoxRecorder yes([](const MessageBoxRequest&) { return IDYES; });
  // The user chooses "退出" while a dialog of the program waits in its own
  // loop: the exit closes it, so the program can end.
  CAboutDlg registered;  // its template
  CDialogXP about(IDD_ABOUTBOX, dlg.get());
  bool guarded = false;
  QTimer::singleShot(0, dlg.get(), [&] { dlg->Logoff(1); });
  QTimer::singleShot(5000, &about, [&] {
    guarded = true;
    if (about.m_hWnd) about.EndDialog(IDCANCEL);
  });
  about.DoModal();
  EXPECT_FALSE(guarded);
  EXPECT_TRUE(yes.Has("你真的要离开吗？"));
  EXPECT_EQ(dlg->EndResult(), IDCANCEL);
}

// The toolkit's own dialogs (the file choosers) speak the program's
// language, and only while the translations are installed.
TEST(ToolkitTranslations, TheFileChooserSpeaksChinese) {
  const QString source = QStringLiteral("Save As");
  ASSERT_EQ(QCoreApplication::translate("QFileDialog", "Save As"), source);
  {
    std::unique_ptr<QTranslator> zh = program::InstallToolkitTranslations();
    ASSERT_NE(zh, nullptr) << "the toolkit's translations (qt6-translations-l10n) are missing";
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Save As").toStdString(), std::string(reinterpret_cast<const char*>(u8"另存为")));
  }
  EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Save As"), source);
}
