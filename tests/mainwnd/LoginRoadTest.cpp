// The main window against the fake allocation server and XMPP service: the
// login page, the login road into the top panel, a greeting stored and
// announced, a login refused, log-off and exit.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <QTest>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include "app/contacts/search/SearchFolder.h"
#include "app/contacts/search/UserInfoWnd.h"
#include "app/shell/FunctionVessel.h"
#include "app/session/Globals.h"
#include "app/session/Neighbours.h"
#include "app/shell/LoginWnd.h"
#include "app/session/Session.h"
#include "app/shell/MurmoraDlg.h"
#include "app/shell/TitleBox.h"
#include "app/store/AutoLoginDB.h"
#include "app/store/RecordDB.h"
#include "app/store/StorePaths.h"
#include "app/ui/Gdi.h"
#include "app/ui/Menu.h"
#include "app/ui/Services.h"
#include "app/ui/UiRuntime.h"
#include "core/ServiceConfig.h"
#include "tests/fakes/alloc/FakeAllocator.h"
#include "platform/Clock.h"
#include "tests/fakes/xmpp/FakeXmppServer.h"
#include "tests/fakes/xmpp/FakeXmppService.h"
#include "tests/mainwnd/MainWndEnv.h"
#include "tests/mainwnd/ServiceSite.h"
#include "tests/support/TestSupport.h"
#include "tests/support/xmpp/XmppTestSupport.h"
#include "xmpp/RosterCache.h"

using namespace mainwndtest;

// A stored account that logs in automatically: the login waits for the
// login page to be painted, and a window that is never painted logs in all
// the same, a moment later.
TEST_F(MainWindow, AutomaticLoginStartsOnceTheLoginPageIsOnScreen) {
  for (const bool shown : {true, false}) {
    SCOPED_TRACE(shown ? "shown" : "never shown");
    dlg->DetachAll();
    dlg.reset();
    session.reset();
    CAutoLoginDB accounts;
    accounts.SetNumber("10001");
    accounts.SetPassword("secret");
    accounts.SetRemember(1);
    accounts.SetAutoLogin(1);
    ASSERT_TRUE(accounts.Save());
    session = std::make_unique<Session>(GetDataFolder());
    dlg = std::make_unique<CMurmoraDlg>(*session);
    program::BindMainWindow(dlg.get(), session.get());
    const size_t asked = site.alloc.TcpRequests().size() + size_t(site.alloc.HttpRequestCount());
    ASSERT_TRUE(dlg->Create(IDD_MURMORA_DIALOG));
    EXPECT_TRUE(dlg->GetLoginPage()->Form().LoginUnderWay());
    // Until the window's loop runs, no login has started: the allocation
    // server hears nothing.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(site.alloc.TcpRequests().size() + size_t(site.alloc.HttpRequestCount()), asked);
    // Nor is the tray icon there yet.
    EXPECT_EQ(FindTrayIcon(dlg->m_hWnd, 128), nullptr);
    if (shown) {
      dlg->MoveWindow(100, 100, 280, 560);
      dlg->ShowWindow(SW_SHOW);
    }
    ASSERT_TRUE(PumpUiUntil([&] { return g_xmpp_client.GetMurState() == 2 && session->RosterLoaded(); }, testsupport::kLongWaitMs))
        << "state " << g_xmpp_client.GetMurState() << " err " << g_xmpp_client.GetLastError();
    EXPECT_FALSE(dlg->GetLoginPage()->Form().LoginUnderWay());
    EXPECT_EQ(g_jid.Partial(), "10001@mur");
    const NOTIFYICONDATA* tray = FindTrayIcon(dlg->m_hWnd, 128);
    ASSERT_NE(tray, nullptr);
    EXPECT_EQ(tray->szTip, "Zavi(10001)");
    // The desktop's tray comes back empty: the icon goes in again, with the
    // session's tip.
    NOTIFYICONDATA gone;
    gone.hWnd = dlg->m_hWnd;
    gone.uID = 128;
    ASSERT_TRUE(Shell_NotifyIcon(NIM_DELETE, &gone));
    dlg->SendMessage(g_taskbar_created_msg, 0, 0);
    tray = FindTrayIcon(dlg->m_hWnd, 128);
    ASSERT_NE(tray, nullptr);
    EXPECT_EQ(tray->szTip, "Zavi(10001)");
    dlg->Logoff(0);
    PumpUiEvents();
  }
}

TEST_F(MainWindow, LoginGreetingLogoffAndExit) {
  BoxRecorder boxes;
  ASSERT_TRUE(dlg->GetLoginPage()->IsWindowVisible());
  EXPECT_FALSE(dlg->GetTopPanel()->IsWindowVisible());
  SavePicture(*dlg, "mainwnd_login_page");

  TypeLogin("10001", "secret");
  EXPECT_TRUE(dlg->GetLoginPage()->Form().LoginUnderWay());
  EXPECT_EQ(dlg->GetLoginPage()->Form().GetDlgItemTextString(IDOK), "取消");
  const bool in = LoggedIn();
  for (const auto& b : boxes.boxes) ADD_FAILURE() << "box: " << b.text;
  ASSERT_TRUE(in) << "state " << g_xmpp_client.GetMurState() << " login " << site.xmpp.WaitForLogin("10001", 10)
                  << " err " << g_xmpp_client.GetLastError();
  EXPECT_FALSE(dlg->GetLoginPage()->Form().LoginUnderWay());
  EXPECT_FALSE(dlg->GetLoginPage()->IsWindowVisible());
  EXPECT_EQ(g_jid.Partial(), "10001@mur");
  ASSERT_TRUE(site.xmpp.WaitForAvailable("10001"));
  ASSERT_TRUE(PumpUiUntil([&] { return dlg->GetTopPanel()->GetNickName() == "小明"; }, testsupport::kLongWaitMs));
  // The signature is decoded once and stays so.
  EXPECT_EQ(dlg->GetTopPanel()->GetSignature(), "a&b <今天>");
  EXPECT_EQ(g_user_record.Sign, "a&b <今天>");
  EXPECT_EQ(dlg->GetTopPanel()->GetShowState(), 1);
  // The stored account comes first in AutoLogin.db.
  CAutoLoginDB stored;
  ASSERT_EQ(stored.Load(), 1);
  EXPECT_EQ(stored.m_current.Number, "10001");
  SavePicture(*dlg, "mainwnd_logged_in");

  g_user_record.SubMsgPromptType = 2;  // a slide-in, and the new-message tray icon
  // The scripted friend greets: stored unread, queued and announced.
  ASSERT_TRUE(site.xmpp.PushTo(
      "10001", U8(u8"<message from='10002@mur/win' to='10001@mur/win' type='chat'><body>你好，小明！</body></message>")));
  ASSERT_TRUE(PumpUiUntil([&] { return dlg->PendingCount() > 0; }, testsupport::kLongWaitMs));
  {
    CRecordDB db;
    ASSERT_TRUE(db.Open("10001", nullptr));
    std::vector<int> ids;
    db.ListByFlagType(ids, kRecordFlagNew, kRecordTypeChat);
    ASSERT_EQ(ids.size(), 1u);
    ChatMessageRecord r;
    ASSERT_TRUE(db.GetChatRecord(ids[0], r));
    EXPECT_EQ(r.Message, "你好，小明！");
    EXPECT_EQ(r.Sender.Partial(), "10002@mur");
  }
  CTitleBox* box = dlg->NoticeSlot(1);
  ASSERT_TRUE(box && box->m_hWnd && box->IsWindowVisible());
  EXPECT_EQ(box->View().m_nKind, 0);
  EXPECT_STREQ(box->View().LinkText(), "回复");
  EXPECT_EQ(dlg->GetTrayIndex(), 4);
  box->MoveWindow(0, 0, 201, 120);
  SavePicture(*box, "mainwnd_slide_in");

  // Log-off returns to the login page and ends the session.
  dlg->Logoff(0);
  EXPECT_TRUE(dlg->GetLoginPage()->IsWindowVisible());
  EXPECT_FALSE(dlg->GetTopPanel()->IsWindowVisible());
  EXPECT_EQ(dlg->PendingCount(), 0);
  EXPECT_TRUE(site.xmpp.WaitForGone("10001"));
  EXPECT_EQ(dlg->GetTrayIndex(), 1);

  // Exit while logged off: "No" does nothing, "Yes" ends at once.
  {
    BoxRecorder no([](const MessageBoxRequest&) { return IDNO; });
    dlg->Logoff(1);
    EXPECT_TRUE(no.Has("你真的要离开吗？"));
    EXPECT_EQ(dlg->EndResult(), -1);
  }
  BoxRecorder yes([](const MessageBoxRequest&) { return IDYES; });
  dlg->Logoff(1);
  EXPECT_NE(dlg->EndResult(), -1);
}

TEST_F(MainWindow, ExitWhileConnectedWaitsForTheClose) {
  BoxRecorder yes([](const MessageBoxRequest&) { return IDYES; });
  TypeLogin("10001", "secret");
  ASSERT_TRUE(LoggedIn());
  dlg->Logoff(1);
  EXPECT_TRUE(dlg->ExitRequested());
  EXPECT_FALSE(dlg->IsWindowVisible());
  // The dialog ends once the library reports the connection closed.
  EXPECT_TRUE(PumpUiUntil([&] { return dlg->EndResult() != -1; }, testsupport::kLongWaitMs));
}

TEST_F(MainWindow, RefusedLoginRestoresTheFormAfterParse) {
  BoxRecorder boxes;
  TypeLogin("10001", "wrong");
  // The service's own text for it.
  ASSERT_TRUE(PumpUiUntil([&] { return boxes.Has("Unauthorized"); }, testsupport::kLongWaitMs));
  EXPECT_FALSE(dlg->GetLoginPage()->Form().LoginUnderWay());
  EXPECT_TRUE(dlg->GetLoginPage()->IsWindowVisible());
  EXPECT_EQ(dlg->GetLoginPage()->Form().GetDlgItemTextString(IDOK), "登录");
}

TEST_F(MainWindow, LoginErrorTexts) {
  struct Case {
    int code;
    const char* text;
    const char* shown;
  } cases[] = {
      {401, "", "用户名或密码错误!"},
      {401, nullptr, "用户名或密码错误!"},
      {403, "", "该号码没有注册,请通过手机或E_mail注册!"},
      {500, "", ""},
      // The server's own text wins: a locked account is not a wrong password.
      {401, "该号码已被锁定,请与客服联系", "该号码已被锁定,请与客服联系"},
      {403, "Forbidden", "Forbidden"},
      {500, "服务器忙", "服务器忙"},
  };
  for (const auto& c : cases) {
    BoxRecorder boxes;
    dlg->GetLoginPage()->Form().SetLoginUnderWay(true);
    session->OnLoginError(c.code, c.text, nullptr);
    EXPECT_FALSE(dlg->GetLoginPage()->Form().LoginUnderWay());
    EXPECT_TRUE(boxes.boxes.empty());  // not inside the library's call
    ASSERT_TRUE(PumpUiUntil([&] { return !boxes.boxes.empty(); }, testsupport::kLongWaitMs)) << c.code;
    EXPECT_EQ(boxes.boxes[0].text, c.shown);
    EXPECT_EQ(boxes.boxes[0].caption, "Zavi");
  }
}

TEST_F(MainWindow, StatusMenuChangesThePresence) {
  BoxRecorder boxes;
  g_user_record.AutoRevert = 1;
  TypeLogin("10001", "secret");
  ASSERT_TRUE(LoggedIn());
  ASSERT_TRUE(site.xmpp.WaitForAvailable("10001"));
  ASSERT_TRUE(PumpUiUntil([&] { return dlg->GetTopPanel()->GetNickName() == "小明"; }, testsupport::kLongWaitMs));
  g_user_record.AutoRevertContents = {"我去吃饭了", "开会中"};
  std::vector<UINT> offered;
  UINT checked = 0;
  SetPopupMenuHandler([&](const PopupMenuRequest& r) -> UINT {
    offered = MenuCommands(*r.menu);
    for (const auto& item : r.menu->Items())
      if (item.flags & MF_CHECKED) checked = item.id;
    SaveMenuPicture(*r.menu, "mainwnd_status_menu");
    return ID_STATUS_BUSY;
  });
  dlg->GetTopPanel()->OpenStatusMenu();
  SetPopupMenuHandler({});
  PumpUiEvents();
  EXPECT_EQ(checked, ID_STATUS_ONLINE);
  // The automatic replies sit before "脱机", enabled while logged in.
  const auto reply = std::find(offered.begin(), offered.end(), ID_AUTOREPLY_FIRST + 1);
  const auto offline = std::find(offered.begin(), offered.end(), ID_STATUS_OFFLINE);
  ASSERT_NE(reply, offered.end());
  ASSERT_NE(offline, offered.end());
  EXPECT_LT(reply, offline);
  // "请勿打扰" publishes show dnd; the label and the tray follow.
  ASSERT_TRUE(PumpUiUntil([&] { return dlg->GetTopPanel()->GetShowState() == 5; }, testsupport::kLongWaitMs));
  EXPECT_TRUE(site.xmpp.WaitForStanza("10001", [](const std::string& s) {
    return s.find("<presence") != std::string::npos && s.find("<show>dnd</show>") != std::string::npos;
  }));
  EXPECT_EQ(dlg->GetTrayIndex(), 3);
  // An automatic reply goes out as the away status text.
  dlg->GetTopPanel()->RunCommand(ID_AUTOREPLY_FIRST + 1);
  EXPECT_EQ(dlg->ChosenAutoReply(), 1);
  EXPECT_TRUE(site.xmpp.WaitForStanza("10001", [](const std::string& s) {
    return s.find("<show>away</show>") != std::string::npos &&
           s.find(reinterpret_cast<const char*>(u8"开会中")) != std::string::npos;
  }));
  SavePicture(*dlg, "mainwnd_away_with_reply");
}

TEST_F(MainWindow, SignatureEditorPublishesOnce) {
  BoxRecorder boxes;
  TypeLogin("10001", "secret");
  ASSERT_TRUE(LoggedIn());
  ASSERT_TRUE(PumpUiUntil([&] { return dlg->GetTopPanel()->GetNickName() == "小明"; }, testsupport::kLongWaitMs));
  FunctionVessel& panel = *dlg->GetTopPanel();
  panel.OpenSignatureEditor();
  ASSERT_NE(panel.SignatureEditor(), nullptr);
  EXPECT_TRUE(panel.SignatureEditor()->IsWindowVisible());
  EXPECT_EQ(panel.SignatureEditor()->GetWindowTextString(), "a&b <今天>");
  // Longer than 80 characters is cut with a box.
  panel.SignatureEditor()->SetWindowText(std::string(90, 'x'));
  EXPECT_TRUE(boxes.Has("长度不能超过80字"));
  EXPECT_EQ(panel.SignatureEditor()->GetWindowTextString().size(), 80u);
  // Typed past the limit in the middle: the end is cut, the caret stays
  // after what was typed.
  {
    CEdit* edit = panel.SignatureEditor();
    edit->SetWindowText(std::string(78, 'x'));
    edit->SetSel(10, 10);
    boxes.boxes.clear();
    ASSERT_NE(edit->Inner(), nullptr);
    QTest::keyClicks(edit->Inner(), QStringLiteral("abc"));
    EXPECT_TRUE(boxes.Has("长度不能超过80字"));
    EXPECT_EQ(edit->GetWindowTextString(), std::string(10, 'x') + "abc" + std::string(67, 'x'));
    int start = -1, end = -1;
    edit->GetSel(start, end);
    EXPECT_EQ(start, 13);
    EXPECT_EQ(end, 13);
  }
  panel.SignatureEditor()->SetWindowText("新的心情");
  panel.CommitSignature();
  EXPECT_FALSE(panel.SignatureEditor()->IsWindowVisible());
  EXPECT_EQ(panel.GetSignature(), "新的心情");
  auto published = [](const std::string& s) {
    return s.find("vCard") != std::string::npos && s.find("<iq") != std::string::npos &&
           s.find(reinterpret_cast<const char*>(u8"<SIGN>新的心情</SIGN>")) != std::string::npos;
  };
  EXPECT_TRUE(site.xmpp.WaitForStanza("10001", published));
  // The same text again publishes nothing (other stanzas of the login may
  // still be arriving, so only the publications are counted).
  auto publications = [&] {
    size_t n = 0;
    for (const std::string& s : site.xmpp.Stanzas("10001")) n += published(s) ? 1 : 0;
    return n;
  };
  const size_t sent = publications();
  panel.OpenSignatureEditor();
  panel.CommitSignature();
  PumpUiEvents();
  EXPECT_EQ(publications(), sent);
}

// A roster of 45,000 contacts (its answer some 5 MB, beyond the size of
// any other stanza) logs in, and the contacts are all in the store.
TEST_F(MainWindow, AVeryLargeRosterLogsIn) {
  constexpr int kContacts = 45000;
  std::vector<fakes::FakeXmppService::Contact> roster;
  roster.reserve(kContacts);
  for (int i = 0; i < kContacts; ++i)
    roster.push_back({std::to_string(20000001 + i) + "@mur", "contact " + std::to_string(i), U8(u8"朋友")});
  site.xmpp.SetRoster("10001", roster, 9);
  TypeLogin("10001", "secret");
  ASSERT_TRUE(PumpUiUntil([&] { return dlg->GetTopPanel()->IsWindowVisible() && session->RosterLoaded(); },
                          testsupport::kLongWaitMs));
  EXPECT_EQ(g_xmpp_client.GetRoster()->GetSize(), kContacts);
}

// A login whose roster the service finds unchanged takes the contacts from
// roster.db, and reads the file once for it: the version it announces and
// the contacts it loads come from one opening and one deciphering.
TEST_F(MainWindow, AnUnchangedRosterIsReadFromItsFileOnce) {
  site.xmpp.SetRoster("10001", {{"10002@mur", U8(u8"小红"), U8(u8"朋友")}, {"10003@mur", U8(u8"老王"), U8(u8"家人")}},
                      9);
  const std::string file = rostercache::FilePath(GetDataFolder(), "10001");
  TypeLogin("10001", "secret");
  ASSERT_TRUE(PumpUiUntil([&] { return dlg->GetTopPanel()->IsWindowVisible() && session->RosterLoaded(); },
                          testsupport::kLongWaitMs));
  dlg->Logoff(0);
  ASSERT_TRUE(site.xmpp.WaitForGone("10001"));
  ASSERT_EQ(rostercache::ReadVersion(file), 9u);

  // The file's openings from here on.
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  const std::string folder = file.substr(0, file.rfind('/'));
  ASSERT_GE(inotify_add_watch(watch, folder.c_str(), IN_OPEN), 0);
  const size_t before = site.xmpp.Stanzas("10001").size();
  TypeLogin("10001", "secret");
  ASSERT_TRUE(PumpUiUntil([&] { return dlg->GetTopPanel()->IsWindowVisible() && session->RosterLoaded(); },
                          testsupport::kLongWaitMs));
  XMPPRoster* roster = g_xmpp_client.GetRoster();
  ASSERT_EQ(roster->GetSize(), 2);
  const int red = roster->Find("10002@mur", 0);
  ASSERT_GE(red, 0);
  EXPECT_STREQ(roster->GetNick(red), "小红");
  EXPECT_STREQ(roster->GetGroup(red), "朋友");
  const std::vector<std::string> sent = site.xmpp.Stanzas("10001");
  EXPECT_TRUE(std::any_of(sent.begin() + std::ptrdiff_t(before), sent.end(), [](const std::string& s) {
    return s.find("jabber:iq:roster") != std::string::npos && s.find("version='9'") != std::string::npos;
  })) << "the login announced the file's version";

  int opens = 0;
  alignas(inotify_event) char events[4096];
  for (ssize_t got; (got = ::read(watch, events, sizeof events)) > 0;)
    for (ssize_t at = 0; at < got;) {
      const auto* e = reinterpret_cast<const inotify_event*>(events + at);
      if (e->len > 0 && std::string(e->name) == "roster.db") ++opens;
      at += ssize_t(sizeof(inotify_event) + e->len);
    }
  ::close(watch);
  EXPECT_EQ(opens, 1);
}

// A server that takes the connection and never answers the login: after
// three minutes the form comes back, and the user is told why.
TEST_F(MainWindow, AStalledLoginReturnsToTheFormAndSaysWhy) {
  ScopedTestClock clock;
  fakes::FakeXmppServer silent;
  silent.SetAnswerAuth(false);
  fakes::AllocAnswer a;
  a.xmppServer = silent.Address();
  a.nevaroIp = "";
  site.alloc.SetAnswer(a);
  BoxRecorder boxes;
  TypeLogin("10001", "secret");
  ASSERT_TRUE(silent.WaitForAuth());
  EXPECT_TRUE(dlg->GetLoginPage()->Form().LoginUnderWay());
  ASSERT_TRUE(testsupport::AdvanceUntil(
      clock.clock(),
      [&] {
        PumpUiEvents();
        return boxes.Has(kLoginTimeoutText);
      },
      1000, kLoginTimeoutMs + 10000));
  EXPECT_FALSE(dlg->GetLoginPage()->Form().LoginUnderWay());
  EXPECT_FALSE(dlg->GetLoginPage()->isHidden());
  EXPECT_EQ(g_xmpp_client.GetMurState(), 0);
}

// A service that holds the own vCard back: the first presence waits for it
// no longer than Session::kOwnVcardWaitMs of the program clock, then goes
// out with the stored profile; the wait ends with its session, so the next
// login waits its own time. What comes meanwhile from the user's number on
// another server is not the own vCard: it sends nothing and changes
// nothing of the own profile.
TEST_F(MainWindow, TheFirstPresenceWaitsForTheOwnVcardOnlySoLong) {
  ScopedTestClock& clock = UseTestClock();
  BoxRecorder boxes;
  site.xmpp.HoldVCardAnswers("10001", true);
  const auto available = [&] {
    size_t n = 0;
    for (const std::string& s : site.xmpp.Stanzas("10001"))
      if (s.rfind("<presence", 0) == 0 && s.find(" type=") == std::string::npos && s.find(" to=") == std::string::npos)
        ++n;
    return n;
  };
  // The login itself moves on with the clock (its page's timers): it
  // takes `took` of it, and the wait starts somewhere within that.
  const auto logIn = [&](uint64_t& took) {
    const uint64_t start = ProgramClock().NowMs();
    TypeLogin("10001", "secret");
    const bool in = testsupport::AdvanceUntil(
        clock.clock(),
        [&] {
          PumpUiEvents();
          return dlg->GetTopPanel()->IsWindowVisible() && session->RosterLoaded();
        },
        10, 2000);
    took = ProgramClock().NowMs() - start;
    return in;
  };
  uint64_t took1 = 0, took2 = 0;
  ASSERT_TRUE(logIn(took1));
  const std::string stored = g_user_record.Nick;
  for (const char* from : {"10001@msn.mur", "10001@conference.mur", "10001@other.mur"})
    g_xmpp_client.Parse(xmpptest::Xml(std::string("<iq type='result' id='x' from='") + from +
                                      "'><vCard xmlns='vcard-temp'><NICKNAME>FORGED-NICK</NICKNAME>"
                                      "<SIGN>FORGED-SIGN</SIGN><ICON>9</ICON></vCard></iq>"));
  EXPECT_EQ(g_user_record.Nick, stored);
  clock.Advance(Session::kOwnVcardWaitMs - took1 - 1);
  PumpUiEvents();
  Sync(site, "first");
  EXPECT_EQ(available(), 0u) << "the first presence did not wait for the own vCard";
  // The session ends before its wait does; the next login waits anew.
  dlg->Logoff(0);
  ASSERT_TRUE(site.xmpp.WaitForGone("10001"));
  ASSERT_TRUE(logIn(took2));
  clock.Advance(took1 + 2);  // past the ended session's time-out
  PumpUiEvents();
  Sync(site, "second");
  EXPECT_EQ(available(), 0u) << "the ended session's wait sent the next one's presence";
  clock.Advance(Session::kOwnVcardWaitMs);
  ASSERT_TRUE(PumpUiUntil([&] { return available() > 0; }, testsupport::kLongWaitMs));
  Sync(site, "third");
  EXPECT_EQ(available(), 1u);
  for (const std::string& s : site.xmpp.Stanzas("10001")) EXPECT_EQ(s.find("FORGED"), std::string::npos) << s;
  // The own vCard that comes late updates the profile, and the presence
  // once (the first went out without it); a later one sends nothing.
  for (const char* id : {"late", "later"}) {
    g_xmpp_client.Parse(xmpptest::Xml(std::string("<iq type='result' id='") + id +
                                      U8(u8"' from='10001@mur'><vCard xmlns='vcard-temp'><NICKNAME>小明</NICKNAME>"
                                         u8"</vCard></iq>")));
    EXPECT_EQ(g_user_record.Nick, "小明");
    PumpUiEvents();
    Sync(site, id);
    EXPECT_EQ(available(), 2u) << id;
  }
}

// The own vCard's wait ends at its time-out, but the own request is still
// out: its answer, when it comes late, is still the own request's. An
// error the server answers it with names no address; it must not take the
// place of the contact card that waits meanwhile (the card would say the
// contact does not exist and never show his vCard).
class MainWindowWithCard : public MainWindow {
 protected:
  void SetUp() override {
    MainWindow::SetUp();
    RegisterSearchFolder();  // the contact card
  }
  void TearDown() override {
    MainWindow::TearDown();
    neighbours::Reset();
  }
};

TEST_F(MainWindowWithCard, ALateOwnVcardErrorIsNotTheCardsAnswer) {
  ScopedTestClock& clock = UseTestClock();
  BoxRecorder boxes;
  site.xmpp.HoldVCardAnswers("10001", true);
  TypeLogin("10001", "secret");
  ASSERT_TRUE(testsupport::AdvanceUntil(
      clock.clock(),
      [&] {
        PumpUiEvents();
        return dlg->GetTopPanel()->IsWindowVisible() && session->RosterLoaded();
      },
      10, 2000));
  const auto available = [&] {
    for (const std::string& s : site.xmpp.Stanzas("10001"))
      if (s.rfind("<presence", 0) == 0 && s.find(" type=") == std::string::npos && s.find(" to=") == std::string::npos)
        return true;
    return false;
  };
  clock.Advance(Session::kOwnVcardWaitMs + 1);
  ASSERT_TRUE(PumpUiUntil(available, testsupport::kLongWaitMs)) << "no first presence after the wait";
  // A contact's card waits for his vCard; the own request's error comes
  // first, then his vCard.
  dlg->ShowContactCard("10002@mur", nullptr, 0);
  PumpUiEvents();
  g_xmpp_client.Parse(xmpptest::Xml(
      "<iq type='error' id='own-late'><vCard xmlns='vcard-temp'/><error code='404'>Not Found</error></iq>"));
  g_xmpp_client.Parse(xmpptest::Xml(
      U8(u8"<iq type='result' id='card' from='10002@mur'><vCard xmlns='vcard-temp'><NICKNAME>小红</NICKNAME>"
         u8"<ICON>5</ICON></vCard></iq>")));
  UserInfoWnd* card = nullptr;
  const bool shown = PumpUiUntil(
      [&] {
        card = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
          if (auto* c = dynamic_cast<UserInfoWnd*>(w); c && c->isVisible() && c->Jid() == "10002@mur") card = c;
        return card != nullptr;
      },
      2000);
  EXPECT_TRUE(shown) << "the contact's card never showed his vCard";
  EXPECT_FALSE(boxes.Has("你查找的用户不存在")) << "the own request's error was told as the card's";
}
