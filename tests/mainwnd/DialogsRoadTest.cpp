// Roads of the main window with the program's real dialogs and chat windows
// against the fake service: the settings asked for twice and the program
// quit while they are open, the unsent text of a chat kept across a lost
// connection, an account that another program has logged in, which
// accounts are stored, a chat opened before the roster, and where chat
// windows open.
#include <gtest/gtest.h>

#include <QApplication>
#include <QInputMethodEvent>
#include <QPlatformSurfaceEvent>
#include <QPointer>
#include <QTest>
#include <QTextEdit>
#include <QWindow>
#include <algorithm>
#include <functional>
#include <vector>
#include <unistd.h>

#include "app/contacts/ContactDlg.h"
#include "app/contacts/search/SearchDlgs.h"
#include "app/contacts/search/SearchFolder.h"
#include "app/contacts/settings/SettingDlg.h"
#include "app/store/AccountLock.h"
#include "app/store/AutoLoginDB.h"
#include "app/store/DraftStore.h"
#include "app/ui/Dialog.h"
#include "app/uikit/Links.h"
#include "platform/Path.h"
#include "tests/chatservice/ChatServiceWindow.h"
#include "tests/mainwnd/MainWndEnv.h"
#include "tests/mainwnd/ServiceSite.h"

using namespace mainwndtest;

namespace {

struct ModalScope {
  explicit ModalScope(ModalHook hook) { SetModalHook(std::move(hook)); }
  ~ModalScope() { SetModalHook(nullptr); }
};

class DialogRoads : public chatservicetest::ChatServiceWindow {
 protected:
  void SetUp() override {
    contacts::InstallContactPanel(&g_xmpp_client);
    settings::InstallSettingsDialog(&g_xmpp_client);
    RegisterSearchFolder();
    ChatServiceWindow::SetUp();
  }
  void TearDown() override {
    SetModalHook(nullptr);
    ChatServiceWindow::TearDown();
    if (clockStopped) SetProgramClock(nullptr);
    settings::InstallSettingsDialog(nullptr);
  }
  void Login() {
    TypeLogin("10001", "secret");
    ASSERT_TRUE(LoggedIn());
    ASSERT_TRUE(site.xmpp.WaitForAvailable("10001"));
  }
  // A click in the middle of a child of the main window, as the user gives it.
  void Click(CWnd& child) {
    QTest::mouseClick(dlg->windowHandle(), Qt::LeftButton, {}, child.mapTo(dlg.get(), child.rect().center()));
  }
  static std::string InputOf(CMessageView& view) {
    std::string text;
    view.Input().GetText(text);
    return text;
  }
  // From now on, until the session has ended, the program's clock moves
  // only when the test moves it. One clock serves the whole run: a thread
  // of the session may still read it after the test that set it.
  TestClock& StopTheClock() {
    static TestClock stopped;
    const uint64_t now = ProgramClock().NowMs();
    if (stopped.NowMs() < now) stopped.Advance(now - stopped.NowMs());
    SetProgramClock(&stopped);
    clockStopped = true;
    return stopped;
  }
  bool clockStopped = false;
  // Typed through the input method, as Chinese is.
  static void Type(CMessageView& view, const char8_t* utf8) {
    view.Input().SetFocus();
    QInputMethodEvent typed;
    typed.setCommitString(QString::fromUtf8(U8(utf8)));
    QApplication::sendEvent(view.Input().Editor(), &typed);
  }
};

TEST_F(DialogRoads, SettingsAskedTwiceComeForwardAndQuittingEndsThem) {
  BoxRecorder yes(IDYES);
  Login();
  CWnd* settingsButton = dlg->GetTopPanel()->GetDlgItem(int(kMsgSettings));
  ASSERT_NE(settingsButton, nullptr);
  int settingsLoops = 0;
  size_t loopsAtSecondClick = 0;
  ModalScope hook([&](CDialog& d) {
    if (d.m_nIDTemplate != CSettingDlg::IDD) return;
    ++settingsLoops;
    SavePicture(d, "mainwnd_settings_open");
    // "设置" again: the dialog that runs comes forward, no second one opens.
    Click(*settingsButton);
    PumpUiEvents();
    loopsAtSecondClick = RunningModalLoops();
    // "退出" from the tray while the settings are open.
    dlg->SendMessage(WM_COMMAND, ID_TRAY_EXIT, 0);
  });
  Click(*settingsButton);
  ASSERT_TRUE(PumpUiUntil([&] { return settingsLoops > 0 && RunningModalLoops() == 0; }, 10000));
  EXPECT_EQ(settingsLoops, 1);
  EXPECT_EQ(loopsAtSecondClick, 1u);
  EXPECT_TRUE(yes.Has("你真的要离开吗？"));
  EXPECT_TRUE(dlg->ExitRequested());
  // The program ends once the library reports the connection closed.
  EXPECT_TRUE(PumpUiUntil([&] { return dlg->EndResult() != -1; }, 10000));
}

// The connection goes while the settings are open, then the user logs off
// from the tray while the add dialog's criteria are open: each dialog ends
// as cancelled with the session it belonged to, and the login page can be
// used at once.
TEST_F(DialogRoads, ASessionEndNotAskedForInADialogEndsTheDialog) {
  BoxRecorder boxes;
  Login();
  struct Case {
    int button;
    UINT dialog;
    std::function<void()> endSession;
  };
  const Case cases[] = {
      {int(kMsgSettings), CSettingDlg::IDD, [&] { ASSERT_TRUE(site.xmpp.CloseStream("10001")); }},
      {int(kMsgAdd), CSearchContact::IDD, [&] { dlg->SendMessage(WM_COMMAND, ID_TRAY_LOGOFF, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dialog);
    if (!dlg->GetTopPanel()->IsWindowVisible()) Login();
    CWnd* button = dlg->GetTopPanel()->GetDlgItem(c.button);
    ASSERT_NE(button, nullptr);
    int loops = 0;
    bool ended = false;
    ModalScope hook([&](CDialog& d) {
      if (d.m_nIDTemplate != c.dialog) return;
      ++loops;
      c.endSession();
      ended = PumpUiUntil([&] { return dlg->GetLoginPage()->IsWindowVisible() && d.IsEnded(); }, 10000);
      if (!d.IsEnded()) d.EndDialog(IDCANCEL);
    });
    Click(*button);
    ASSERT_TRUE(PumpUiUntil([&] { return loops > 0 && RunningModalLoops() == 0; }, 10000));
    EXPECT_EQ(loops, 1);
    EXPECT_TRUE(ended) << "the dialog outlived its session";
  }
  // The next login is not held up by anything of the last session.
  Login();
}

// "添加" while its criteria dialog is open: that dialog comes forward with
// what was typed in it, no second one runs.
TEST_F(DialogRoads, AddAskedTwiceBringsTheCriteriaForward) {
  BoxRecorder boxes;
  Login();
  CWnd* addButton = dlg->GetTopPanel()->GetDlgItem(int(kMsgAdd));
  ASSERT_NE(addButton, nullptr);
  int criteriaLoops = 0;
  size_t loopsAtSecondClick = 0;
  ModalScope hook([&](CDialog& d) {
    if (d.m_nIDTemplate != CSearchContact::IDD) return;
    ++criteriaLoops;
    Click(*addButton);
    PumpUiEvents();
    loopsAtSecondClick = RunningModalLoops();
    d.EndDialog(IDCANCEL);
  });
  Click(*addButton);
  ASSERT_TRUE(PumpUiUntil([&] { return criteriaLoops > 0 && RunningModalLoops() == 0; }, 10000));
  EXPECT_EQ(criteriaLoops, 1);
  EXPECT_EQ(loopsAtSecondClick, 1u);
}

// The stacking of the top-level windows as the X server keeps it: a window
// made goes on top of the others, and so does one raised; one hidden and
// shown again is mapped where it was.
class StackingOrder : public QObject {
 public:
  // The windows shown already lie below what comes next.
  StackingOrder() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && w->windowHandle()) order_.push_back(w->windowHandle());
    qApp->installEventFilter(this);
  }
  ~StackingOrder() override { qApp->removeEventFilter(this); }
  bool Above(QWidget& upper, QWidget& lower) const {
    const auto at = [&](QWidget& w) {
      return std::find(order_.begin(), order_.end(), w.windowHandle()) - order_.begin();
    };
    return upper.windowHandle() && lower.windowHandle() && at(upper) > at(lower) &&
           at(upper) < std::ptrdiff_t(order_.size());
  }

 private:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::PlatformSurface) {
      if (auto* w = qobject_cast<QWindow*>(o)) {
        Remove(w);
        if (static_cast<QPlatformSurfaceEvent*>(e)->surfaceEventType() == QPlatformSurfaceEvent::SurfaceCreated)
          order_.push_back(w);
      }
    } else if (e->type() == QEvent::ZOrderChange) {
      auto* w = qobject_cast<QWidget*>(o);
      if (w && w->isWindow() && w->windowHandle() && Remove(w->windowHandle())) order_.push_back(w->windowHandle());
    }
    return false;
  }
  bool Remove(QWindow* w) {
    const auto it = std::find(order_.begin(), order_.end(), w);
    if (it == order_.end()) return false;
    order_.erase(it);
    return true;
  }
  std::vector<QWindow*> order_;
};

// "添加" opens its criteria in front of the main window, and their search
// its results, in every session of the program: the windows kept from an
// earlier session come to the front again, though the main window was
// brought forward when that session ended.
TEST_F(DialogRoads, TheSearchWindowsOpenInFrontInEverySession) {
  BoxRecorder boxes;
  StackingOrder stack;
  const struct {
    const char* name;
    std::function<void()> endSession;
  } rounds[] = {
      {"a fresh program", [] {}},
      {"after 注销", [&] { dlg->SendMessage(WM_COMMAND, ID_TRAY_LOGOFF, 0); }},
      {"after a lost connection", [&] { ASSERT_TRUE(site.xmpp.CloseStream("10001")); }},
      {"after 注销 again", [&] { dlg->SendMessage(WM_COMMAND, ID_TRAY_LOGOFF, 0); }},
  };
  for (const auto& round : rounds) {
    SCOPED_TRACE(round.name);
    if (dlg->GetTopPanel()->IsWindowVisible()) {
      round.endSession();
      ASSERT_TRUE(PumpUiUntil([&] { return dlg->GetLoginPage()->IsWindowVisible(); }, 10000));
      ASSERT_TRUE(site.xmpp.WaitForGone("10001"));
      PumpUiEvents();
    }
    Login();
    CWnd* addButton = dlg->GetTopPanel()->GetDlgItem(int(kMsgAdd));
    ASSERT_NE(addButton, nullptr);
    bool criteriaInFront = false, criteriaActive = false;
    ModalScope hook([&](CDialog& d) {
      if (d.m_nIDTemplate != CSearchContact::IDD) return;
      PumpUiEvents();
      criteriaInFront = d.isVisible() && stack.Above(d, *dlg);
      criteriaActive = QApplication::activeWindow() == &d;
      // A search by criteria: its results show.
      CWnd* ok = d.GetDlgItem(IDOK);
      if (ok) QTest::mouseClick(d.windowHandle(), Qt::LeftButton, {}, ok->mapTo(&d, ok->rect().center()));
      if (!d.IsEnded()) d.EndDialog(IDCANCEL);
    });
    Click(*addButton);
    ASSERT_TRUE(PumpUiUntil([&] { return RunningModalLoops() == 0; }, 10000));
    EXPECT_TRUE(criteriaInFront) << "the criteria open behind the main window";
    EXPECT_TRUE(criteriaActive);
    CSearchResultDlg* results = ProgramSearchResults();
    ASSERT_NE(results, nullptr);
    ASSERT_TRUE(PumpUiUntil([&] { return results->IsVisible(); }, 10000));
    EXPECT_TRUE(stack.Above(*results, *dlg)) << "the results open behind the main window";
    EXPECT_EQ(QApplication::activeWindow(), results);
  }
}

TEST_F(DialogRoads, ALostConnectionKeepsTheUnsentTextForTheNextLogin) {
  BoxRecorder boxes;
  Login();
  CMessageView* view = OpenChat();
  ASSERT_NE(view, nullptr);
  Type(*view, u8"明早八点见");
  const std::string typed = InputOf(*view);
  ASSERT_EQ(typed, "明早八点见");
  QPointer<QWidget> frame = view->window();

  // The service goes: every window of the session closes.
  ASSERT_TRUE(site.xmpp.CloseStream("10001"));
  ASSERT_TRUE(PumpUiUntil(
      [&] { return dlg->GetLoginPage()->IsWindowVisible() && (!frame || !frame->isVisible()); }, 10000));
  EXPECT_EQ(drafts::Load("10001", "1:10002@mur"), typed);

  // Back again, the chat opens with the text where it was.
  Login();
  view = OpenChat();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(InputOf(*view), typed);

  // Sent, it is no longer kept.
  QTest::keyClick(view->Input().Editor(), Qt::Key_Return);
  ASSERT_TRUE(PumpUiUntil([&] { return InputOf(*view).empty(); }, 10000));
  frame = view->window();
  ::PostMessage(view->GetFrame(), WM_CHAT_SHOW_REQUEST, kChatClose, 0);
  ASSERT_TRUE(PumpUiUntil([&] { return !frame || !frame->isVisible(); }, 10000));
  EXPECT_EQ(drafts::Load("10001", "1:10002@mur"), "");
}

// What is typed is kept a pause after the last change, with the window
// open (a crash then loses no more than that pause): once per pause, not
// again for the same text, and no longer once sent.
TEST_F(DialogRoads, TheTypedTextIsKeptAPauseAfterTheLastChange) {
  BoxRecorder boxes;
  Login();
  TestClock& clock = StopTheClock();
  CMessageView* view = OpenChat();
  ASSERT_NE(view, nullptr);
  const std::string key = "1:10002@mur";
  auto settle = [&](uint64_t ms) {
    clock.Advance(ms);
    PumpUiEvents();
  };
  Type(*view, u8"明早");
  settle(2000);
  Type(*view, u8"八点见");
  settle(2000);
  EXPECT_EQ(drafts::Load("10001", key), "") << "the pause starts again with each change";
  clock.Advance(1000);
  ASSERT_TRUE(PumpUiUntil([&] { return drafts::Load("10001", key) == "明早八点见"; }, 10000));

  // Changed and changed back: the text kept is the one shown, nothing is
  // written (what another writer left stays).
  ASSERT_TRUE(drafts::Save("10001", key, "别人写的"));
  Type(*view, u8"吧");
  QTest::keyClick(view->Input().Editor(), Qt::Key_Backspace);
  ASSERT_EQ(InputOf(*view), "明早八点见");
  settle(3000);
  settle(3000);
  EXPECT_EQ(drafts::Load("10001", key), "别人写的");

  // Sent: the draft goes at once.
  ASSERT_TRUE(drafts::Save("10001", key, "明早八点见"));
  QTest::keyClick(view->Input().Editor(), Qt::Key_Return);
  ASSERT_TRUE(PumpUiUntil([&] { return InputOf(*view).empty(); }, 10000));
  EXPECT_EQ(drafts::Load("10001", key), "");
  for (const auto& b : boxes.boxes) ADD_FAILURE() << "box: " << b.text;
}

// A stored draft of a megabyte (a damaged or hostile drafts.db) fills the
// input box to its limit and no further; the store then keeps what the
// box shows.
TEST_F(DialogRoads, AHugeStoredDraftIsCutToTheInputBox) {
  BoxRecorder boxes;
  Login();
  std::string huge;
  while (huge.size() < (1u << 20)) huge += "很长的草稿 draft\r\n";
  ASSERT_TRUE(drafts::Save("10001", "1:10002@mur", huge));
  TestClock& clock = StopTheClock();
  CMessageView* view = OpenChat();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->Input().GetTextLength(), kInputLimit);
  const std::string shown = InputOf(*view);
  EXPECT_EQ(shown, huge.substr(0, shown.size()));
  clock.Advance(3000);
  ASSERT_TRUE(PumpUiUntil([&] { return drafts::Load("10001", "1:10002@mur") == shown; }, 10000));
  for (const auto& b : boxes.boxes) ADD_FAILURE() << "box: " << b.text;
}

TEST_F(DialogRoads, AnAccountThatAnotherProgramHasLoggedInIsRefused) {
  BoxRecorder boxes;
  int broughtForward = -1;
  dlg->SetAccountHeldHandler([&](int holder) { broughtForward = holder; });
  AccountLock otherProgram;
  ASSERT_EQ(otherProgram.Take("10001"), AccountLock::kTaken);

  TypeLogin("10001", "secret");
  EXPECT_TRUE(boxes.Has("Zavi号 10001 已经在本机的另一个Zavi中登录，请在那里使用。"));
  EXPECT_EQ(broughtForward, int(::getpid())) << "the holder is asked to come forward";
  EXPECT_FALSE(dlg->GetLoginPage()->Form().LoginUnderWay());
  EXPECT_EQ(dlg->GetLoginPage()->Form().GetDlgItemTextString(IDOK), "登录");
  EXPECT_FALSE(site.xmpp.WaitForLogin("10001", 300));

  // Once that program let it go, the account logs in here, and is held here.
  otherProgram.Release();
  Login();
  EXPECT_EQ(dlg->ClaimedAccount(), "10001");
  int holder = 0;
  EXPECT_EQ(otherProgram.Take("10001", &holder), AccountLock::kHeld);
  EXPECT_EQ(holder, int(::getpid()));
  dlg->Logoff(0);
  EXPECT_EQ(otherProgram.Take("10001"), AccountLock::kTaken);
}

TEST_F(DialogRoads, OnlyAnAccountThatLoggedInIsStored) {
  ASSERT_FALSE(PathExists(UserFolderPath("10001")));
  BoxRecorder boxes;
  for (const char* number : {"999999", "10001"}) {
    boxes.boxes.clear();
    TypeLogin(number, number == std::string("10001") ? "wrong" : "secret");
    ASSERT_TRUE(PumpUiUntil([&] { return !boxes.boxes.empty() && !dlg->GetLoginPage()->Form().LoginUnderWay(); }, 10000)) << number;
    CAutoLoginDB stored;
    stored.Load();
    EXPECT_EQ(stored.GetCount(), 0) << number << " was refused";
    // Nor does the attempt leave a folder or a lock behind.
    EXPECT_FALSE(PathExists(UserFolderPath(number))) << number;
  }
  boxes.boxes.clear();
  Login();
  for (const auto& b : boxes.boxes) ADD_FAILURE() << "box: " << b.text;
  CAutoLoginDB stored;
  ASSERT_EQ(stored.Load(), 1);
  ASSERT_EQ(stored.GetCount(), 1);
  EXPECT_EQ(stored.GetNumber(0), "10001");
}

// A remembered password unticked on the login page goes from the account
// file even when the login is then refused; the number stays stored.
TEST_F(DialogRoads, AnUntickedPasswordIsForgottenEvenWhenTheLoginIsRefused) {
  BoxRecorder boxes;
  CLogginDlg& form = dlg->GetLoginPage()->Form();
  form.SetDlgItemText(IDC_LOGIN_PLAIN_NUMBER, "10001");
  form.SetDlgItemText(IDC_LOGIN_PASSWORD, "secret");
  form.CheckDlgButton(IDC_LOGIN_REMEMBER, BST_CHECKED);
  form.OnOK();
  ASSERT_TRUE(LoggedIn());
  dlg->Logoff(0);
  PumpUiEvents();
  {
    CAutoLoginDB stored;
    ASSERT_EQ(stored.Load(), 1);
    ASSERT_EQ(stored.GetCount(), 1);
    ASSERT_EQ(stored.m_list[0].Remember, 1);
    ASSERT_EQ(stored.m_list[0].Password, "secret");
  }
  // The page shows the stored account with its password; the user unticks
  // the box and mistypes the password.
  ASSERT_EQ(form.IsDlgButtonChecked(IDC_LOGIN_REMEMBER), 1u);
  form.CheckDlgButton(IDC_LOGIN_REMEMBER, BST_UNCHECKED);
  form.SetDlgItemText(IDC_LOGIN_PASSWORD, "wrong");
  boxes.boxes.clear();
  form.OnOK();
  ASSERT_TRUE(PumpUiUntil([&] { return !boxes.boxes.empty() && !form.LoginUnderWay(); }, testsupport::kLongWaitMs));
  CAutoLoginDB stored;
  ASSERT_EQ(stored.Load(), 1);
  ASSERT_EQ(stored.GetCount(), 1);
  EXPECT_EQ(stored.m_list[0].Number, "10001");
  EXPECT_EQ(stored.m_list[0].Remember, 0);
  EXPECT_EQ(stored.m_list[0].Password, "");
}

TEST_F(DialogRoads, AChatOpenedBeforeTheRosterTakesTheContactsNameWhenItComes) {
  BoxRecorder boxes;
  // The command line of the start waits for the login, and opens the chat
  // right after it, before the roster.
  dlg->OnCopyData("murmora:chat?jid=10002");
  Login();
  IMessageView* view = nullptr;
  ASSERT_TRUE(PumpUiUntil(
      [&] { return (view = session->WindowList()->Find(CJabberID("10002@mur"), kRegistryChat, 0)) != nullptr; }, 10000));
  QWidget* frame = static_cast<CMessageView*>(view)->window();
  EXPECT_TRUE(PumpUiUntil([&] { return frame->windowTitle() == QString::fromUtf8(U8(u8"小红")); }, 5000))
      << frame->windowTitle().toStdString();
}

TEST_F(DialogRoads, ANewChatWindowDoesNotCoverTheOneOpenBefore) {
  BoxRecorder boxes;
  Login();
  CMessageView* first = OpenChat();
  ASSERT_NE(first, nullptr);
  dlg->HandleCommandLine("murmora:chat?jid=10003");
  IMessageView* second = nullptr;
  ASSERT_TRUE(PumpUiUntil(
      [&] {
        return (second = session->WindowList()->Find(CJabberID("10003@mur"), kRegistryChat, 0)) != nullptr &&
               second->IsShown();
      },
      10000));
  const QRect a = first->window()->frameGeometry();
  const QRect b = static_cast<CMessageView*>(second)->window()->frameGeometry();
  EXPECT_EQ(a.size(), b.size());
  EXPECT_GE(b.left() - a.left(), 12) << "the earlier window's left edge stays in sight";
  EXPECT_GE(b.top() - a.top(), 12) << "the earlier window's caption stays in sight";
}

std::vector<std::string> g_opened;
bool RecordPage(const std::string& url) {
  g_opened.push_back(url);
  return true;
}

}  // namespace

// The keyboard on the login page: Tab goes from the fields to "登录", which
// then wears a focus mark although it is the default button, and on to
// "注册新用户", which Enter follows as a click does.
TEST_F(DialogRoads, TabReachesLoginAndTheSignUpLinkAndMarksTheFocus) {
  QApplication::setActiveWindow(dlg.get());
  PumpUiEvents();
  CLogginDlg& form = dlg->GetLoginPage()->Form();
  CWnd* login = form.GetDlgItem(IDOK);
  ASSERT_NE(login, nullptr);
  auto* link = dlg->GetLoginPage()->findChild<CHyperLinkWnd*>();
  ASSERT_NE(link, nullptr);
  form.GetDlgItem(IDC_LOGIN_PLAIN_NUMBER)->SetFocus();
  PumpUiEvents();
  const QImage unfocused = login->grab().toImage();
  const auto focusIn = [](QWidget* w) {
    QWidget* f = QApplication::focusWidget();
    return f && (f == w || w->isAncestorOf(f));
  };
  const auto tabTo = [&](QWidget* target) {
    for (int i = 0; i < 20 && !focusIn(target); ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      PumpUiEvents();
    }
    return focusIn(target);
  };
  ASSERT_TRUE(tabTo(login)) << "Tab never reached 登录";
  EXPECT_NE(login->grab().toImage(), unfocused) << "登录 shows no focus";
  SavePicture(*dlg, "mainwnd_login_focus_on_login");
  ASSERT_TRUE(tabTo(link)) << "Tab never reached 注册新用户";
  SavePicture(*dlg, "mainwnd_login_focus_on_signup");
  SetWebPageOpener(&RecordPage);
  g_opened.clear();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  PumpUiEvents();
  SetWebPageOpener(nullptr);
  ASSERT_EQ(g_opened.size(), 1u);
  EXPECT_NE(g_opened[0].find("/site/signup.php"), std::string::npos) << g_opened[0];
  EXPECT_FALSE(dlg->GetLoginPage()->Form().LoginUnderWay()) << "Enter on the link does not log in";
}
