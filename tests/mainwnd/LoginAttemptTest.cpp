// What a login attempt starts from, through the real main window against
// the fake service: what the user asked for while offline (the own card
// after 脱机, a number search from the criteria window left open by a
// log-off), a 上线 the service refuses and a login that times out leave
// nothing behind that takes the next login's answers; after a refused or
// timed-out login the keys go to the password; and the box that tells of a
// login elsewhere stays until it is answered.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <functional>
#include <string>

#include "app/contacts/search/SearchDlgs.h"
#include "app/contacts/search/SearchFolder.h"
#include "app/contacts/search/UserInfoWnd.h"
#include "app/session/Globals.h"
#include "app/session/Neighbours.h"
#include "app/ui/Controls.h"
#include "app/uikit/ListCtrl.h"
#include "app/uikit/MessageBoxXP.h"
#include "tests/fakes/xmpp/FakeXmppServer.h"
#include "tests/mainwnd/MainWndEnv.h"
#include "tests/mainwnd/ServiceSite.h"
#include "tests/mainwnd/UserInput.h"

using namespace mainwndtest;

namespace {

template <class T>
T* ShownWindow() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* t = dynamic_cast<T*>(w); t && t->isVisible()) return t;
  return nullptr;
}

class LoginAttempt : public MainWindow {
 protected:
  void SetUp() override {
    MainWindow::SetUp();
    RegisterSearchFolder();
  }
  void TearDown() override {
    MainWindow::TearDown();
    neighbours::Reset();
  }
  void LogIn() {
    TypeLogin("10001", "secret");
    ASSERT_TRUE(LoggedIn());
    ASSERT_TRUE(site.xmpp.WaitForAvailable("10001"));
  }
  FunctionVessel& Panel() { return *dlg->GetTopPanel(); }
  // "脱机" in the status menu, its question answered yes: the panel stays.
  void GoOffline() {
    BoxRecorder yes(IDYES);
    Panel().RunCommand(ID_STATUS_OFFLINE);
    ASSERT_TRUE(site.xmpp.WaitForGone("10001"));
    PumpUiEvents();
    ASSERT_TRUE(Panel().IsWindowVisible());
  }
  void LogOff() {
    dlg->Logoff(0);
    ASSERT_TRUE(site.xmpp.WaitForGone("10001"));
    PumpUiEvents();
  }
  // The allocation names the XMPP service at addr.
  void AllocateTo(const std::string& addr) {
    fakes::AllocAnswer a;
    a.xmppServer = addr;
    a.nevaroIp = "";
    site.alloc.SetAnswer(a);
  }
  // A login from the form that a server never answers: the form's timer
  // runs out, and the user is told. The service answers again afterwards.
  void LoginTimesOut() {
    fakes::FakeXmppServer silent;
    silent.SetAnswerAuth(false);
    AllocateTo(silent.Address());
    BoxRecorder boxes;
    TypeLogin("10001", "secret");
    ASSERT_TRUE(silent.WaitForAuth());
    dlg->GetLoginPage()->Form().SendMessage(WM_TIMER, kTimerLogin);
    ASSERT_TRUE(PumpUiUntil([&] { return boxes.Has(kLoginTimeoutText); }, testsupport::kLongWaitMs));
    EXPECT_EQ(g_xmpp_client.GetMurState(), 0);
    AllocateTo(site.xmpp.Address());
  }
  // The results of a criteria search started from the main window's "添加",
  // then their "上一步": the criteria window, modeless.
  CSearchContact* CriteriaByBack() {
    ModalScope hook([](CDialog& d) {
      if (auto* criteria = dynamic_cast<CSearchContact*>(&d)) Click(criteria->GetDlgItem(IDOK));
    });
    dlg->FindContact();
    CSearchResultDlg* results = ProgramSearchResults();
    if (!results || !results->IsVisible()) return nullptr;
    Click(results->GetDlgItem(CSearchResultDlg::IDC_BACK));
    return ShownWindow<CSearchContact>();
  }
  // The keys typed go to the widget that has them, as the user types.
  void Type(const QString& text) {
    QWidget* focus = dlg->focusWidget();
    ASSERT_NE(focus, nullptr) << "no widget takes the keys";
    QTest::keyClicks(focus, text);
  }
  bool PasswordHasTheKeys() {
    CWnd* password = dlg->GetLoginPage()->Form().GetDlgItem(IDC_LOGIN_PASSWORD);
    return password && dlg->focusWidget() && password->isAncestorOf(dlg->focusWidget());
  }
};

// Whatever the user asked for while no session was logged in, and however
// the attempt before ended, the next login is whole: its own vCard fills the
// own profile (the nickname changed on the service meanwhile), its first
// presence goes out, no card or result row appears, and the panel says what
// the connection is.
TEST_F(LoginAttempt, WhatWasAskedOfflineOrAFailedAttemptLeaveTheNextLoginWhole) {
  const struct Row {
    const char* name;
    // From a logged-in session to offline, with what the user does there.
    std::function<void()> offline;
    // The next login.
    std::function<void()> again;
  } rows[] = {
      {"the own avatar while 脱机",
       [this] {
         GoOffline();
         FunctionVessel& panel = Panel();
         const CRect avatar = panel.AvatarFrame();
         QTest::mouseClick(dlg->windowHandle(), Qt::LeftButton, {},
                           panel.mapTo(dlg.get(), QPoint(avatar.CenterPoint().x, avatar.CenterPoint().y)));
         PumpUiEvents();
         // Offline the card shows the stored profile, asking nobody.
         auto* card = ShownWindow<UserInfoWnd>();
         EXPECT_NE(card, nullptr) << "the own card shows what is stored";
         if (!card) return;
         EXPECT_EQ(CJabberID(card->Jid().c_str()).User(), "10001");
         // The user clicks elsewhere: the card goes.
         card->ShowWindow(SW_HIDE);
       },
       [this] { Panel().RunCommand(ID_STATUS_ONLINE); }},
      {"a number search from the criteria window after a log-off",
       [this] {
         CSearchContact* criteria = CriteriaByBack();
         ASSERT_NE(criteria, nullptr) << "上一步 shows the criteria";
         LogOff();
         EXPECT_FALSE(criteria->m_hWnd && criteria->IsWindowVisible()) << "the session's end closes the criteria";
         if (!criteria->m_hWnd || !criteria->IsWindowVisible()) return;
         // Left open, the user looks for the own number.
         BoxRecorder boxes;
         Click(criteria->GetDlgItem(CSearchContact::IDC_BY_NUMBER));
         criteria->SetDlgItemText(CSearchContact::IDC_NUMBER, "10001");
         Click(criteria->GetDlgItem(IDOK));
         PumpUiEvents();
       },
       [this] { TypeLogin("10001", "secret"); }},
      {"a refused 上线",
       [this] {
         GoOffline();
         // The password was changed elsewhere: the service refuses the
         // stored one.
         site.xmpp.AddAccount("10001", "changed");
         BoxRecorder boxes;
         Panel().RunCommand(ID_STATUS_ONLINE);
         ASSERT_TRUE(PumpUiUntil([&] { return boxes.Has("Unauthorized"); }, testsupport::kLongWaitMs));
         EXPECT_EQ(Panel().GetShowState(), 0) << "offline, as the connection is";
         EXPECT_EQ(g_xmpp_client.GetMurState(), 0);
         EXPECT_TRUE(Panel().IsWindowVisible());
         site.xmpp.AddAccount("10001", "secret");
       },
       // 上线 logs in again.
       [this] { Panel().RunCommand(ID_STATUS_ONLINE); }},
      {"a login that times out",
       [this] {
         LogOff();
         LoginTimesOut();
       },
       [this] { TypeLogin("10001", "secret"); }},
  };
  int round = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    LogIn();
    // The nickname changes on the service while the user is away.
    fakes::FakeXmppService::VCard me;
    ++round;
    me.nick = std::string(U8(u8"新名字")) + std::to_string(round);
    const std::string nick = "新名字" + std::to_string(round);  // as the program holds it
    site.xmpp.SetVCard("10001", me);
    row.offline();
    if (HasFatalFailure()) return;
    row.again();
    ASSERT_TRUE(LoggedIn());
    EXPECT_TRUE(site.xmpp.WaitForAvailable("10001")) << "the first presence went out";
    EXPECT_TRUE(PumpUiUntil([&] { return g_user_record.Nick == nick; }, testsupport::kLongWaitMs))
        << "the own profile: " << g_user_record.Nick;
    EXPECT_EQ(Panel().GetNickName(), nick);
    EXPECT_EQ(ShownWindow<UserInfoWnd>(), nullptr) << "no card pops up";
    CSearchResultDlg* results = ProgramSearchResults();
    EXPECT_FALSE(results && results->IsVisible() && results->List()->GetItemCount() > 0) << "no result row";
    EXPECT_EQ(Panel().GetShowState(), 1);
    EXPECT_EQ(g_xmpp_client.GetMurState(), 2);
    LogOff();
  }
}

// After a login that the service refuses, or that gets no answer in time,
// the form comes back with the keys at its password: the corrected password
// typed and Enter log in.
TEST_F(LoginAttempt, AfterARefusedOrTimedOutLoginTheKeysGoToThePassword) {
  const struct Row {
    const char* name;
    std::function<void()> fail;  // a login from the form that ends without a session
  } rows[] = {
      {"refused",
       [this] {
         BoxRecorder boxes;
         TypeLogin("10001", "wrong");
         ASSERT_TRUE(PumpUiUntil([&] { return boxes.Has("Unauthorized"); }, testsupport::kLongWaitMs));
       }},
      {"timed out", [this] { LoginTimesOut(); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    row.fail();
    if (HasFatalFailure()) return;
    PumpUiEvents();
    EXPECT_FALSE(dlg->GetLoginPage()->Form().LoginUnderWay());
    EXPECT_TRUE(PasswordHasTheKeys());
    // A box the keys bring up (an empty password) is answered.
    BoxRecorder boxes;
    Type(QStringLiteral("secret"));
    if (QWidget* focus = dlg->focusWidget()) QTest::keyClick(focus, Qt::Key_Return);
    ASSERT_TRUE(LoggedIn()) << "the typed password logs in";
    LogOff();
  }
}

// Logged in elsewhere: the box that tells of it stays until the user
// answers it, whatever of the ended stream arrives while it is open (its
// lost connection), and it is the only box, whether the service ends the
// stream with an error of its own or not.
TEST_F(LoginAttempt, TheBoxOfALoginElsewhereStaysUntilAnswered) {
  static const char lost[] = "请确定网络是否连通";
  const std::string elsewhere =
      U8(u8"<presence type='unavailable' from='10001@mur/phone'><status>你的号码在别处登录</status></presence>");
  const struct Row {
    const char* name;
    std::string bytes;  // what the service sends, in one write
  } rows[] = {
      {"the notice alone", elsewhere},
      {"the notice and the stream's error", elsewhere + "<stream:error><conflict/></stream:error>"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    LogIn();
    int shown = 0;
    bool stayed = false;
    ModalScope hook([&](CDialog& d) {
      if (!dynamic_cast<CMessageBoxXP*>(&d)) return;
      if (++shown > 1) {
        d.EndDialog(IDOK);
        return;
      }
      // While it is open, the ended stream's loss is told (at once: no
      // stanza waits before it).
      ::SendMessage(session->ClientHandle(), WM_XMPP_NOTIFY, NotifyConnectionLost, reinterpret_cast<LPARAM>(lost));
      PumpUiEvents();
      stayed = !d.IsEnded();
      if (!d.IsEnded()) d.EndDialog(IDOK);  // the user answers
    });
    ASSERT_TRUE(site.xmpp.PushTo("10001", row.bytes));
    ASSERT_TRUE(PumpUiUntil([&] { return shown > 0; }, testsupport::kLongWaitMs));
    ASSERT_TRUE(site.xmpp.WaitForGone("10001"));
    PumpUiEvents();
    EXPECT_TRUE(stayed) << "the box was closed unanswered";
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(dlg->GetLoginPage()->isHidden());
  }
}

// A notice the ended stream posted, still queued when the next login
// starts, is not taken for the new login's: the login goes on.
TEST_F(LoginAttempt, ANoticeOfTheStreamBeforeDoesNotEndTheNextLogin) {
  static const char lost[] = "请确定网络是否连通";
  LogIn();
  LogOff();
  BoxRecorder boxes;
  // Queued for the session, not yet delivered, when the user logs in again.
  ::PostMessage(session->ClientHandle(), WM_XMPP_NOTIFY, NotifyConnectionLost, reinterpret_cast<LPARAM>(lost));
  TypeLogin("10001", "secret");
  ASSERT_TRUE(LoggedIn());
  EXPECT_TRUE(site.xmpp.WaitForAvailable("10001"));
  EXPECT_FALSE(boxes.Has(lost));
}

}  // namespace

// A login the service refuses ends its stream with the refusal: the service
// sees the connection closed at once (its FIN), from the form and from 上线
// of the panel after 脱机 alike; the next attempt logs in.
TEST_F(LoginAttempt, ARefusedLoginClosesItsStream) {
  const struct Row {
    const char* name;
    std::function<void()> attempt;  // a login the service refuses
    std::function<void()> again;
  } rows[] = {
      {"from the form", [this] { TypeLogin("10001", "wrong"); }, [this] { TypeLogin("10001", "secret"); }},
      {"上线 after 脱机",
       [this] {
         LogIn();
         GoOffline();
         // The password was changed elsewhere: the service refuses the
         // stored one.
         site.xmpp.AddAccount("10001", "changed");
         Panel().RunCommand(ID_STATUS_ONLINE);
       },
       [this] {
         site.xmpp.AddAccount("10001", "secret");
         Panel().RunCommand(ID_STATUS_ONLINE);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    row.attempt();
    if (HasFatalFailure()) return;
    // The refusal's box comes later, from the service's answer.
    BoxRecorder boxes;
    ASSERT_TRUE(PumpUiUntil([&] { return boxes.Has("Unauthorized"); }, testsupport::kLongWaitMs));
    // Well before the stream's own read (45 s) would have given up.
    EXPECT_TRUE(site.xmpp.WaitForConnections(0, 10000)) << "the refused stream is still open";
    EXPECT_EQ(g_xmpp_client.GetMurState(), 0);
    row.again();
    ASSERT_TRUE(LoggedIn());
    ASSERT_TRUE(site.xmpp.WaitForAvailable("10001"));
    LogOff();
  }
}

// A refusal of the login that comes after the login succeeded (the service
// says "auth" failed in the middle of the session) answers no attempt: the
// stream it came on is ended, and the session with it, as with a lost
// connection: the login page shows the service's text, and the next login
// from the form logs in. Nothing of the session stays shown over a closed
// stream.
TEST_F(LoginAttempt, ARefusalAfterTheLoginEndsTheSession) {
  LogIn();
  if (HasFatalFailure()) return;
  BoxRecorder boxes;
  ASSERT_TRUE(site.xmpp.PushTo("10001", "<iq type='error' id='auth'><error code='401'>Unauthorized</error></iq>"));
  ASSERT_TRUE(PumpUiUntil([&] { return boxes.Has("Unauthorized"); }, testsupport::kLongWaitMs));
  EXPECT_TRUE(site.xmpp.WaitForGone("10001"));
  EXPECT_EQ(g_xmpp_client.GetMurState(), 0);
  EXPECT_TRUE(dlg->GetLoginPage()->IsWindowVisible()) << "the session's panel stays over a closed stream";
  EXPECT_FALSE(Panel().IsWindowVisible());
  TypeLogin("10001", "secret");
  ASSERT_TRUE(LoggedIn());
  ASSERT_TRUE(site.xmpp.WaitForAvailable("10001"));
  LogOff();
}
