// The main window against the fake allocation server and XMPP service: the
// login page, the login road into the top panel, a greeting stored and
// announced, a login refused, log-off and exit.
#include <gtest/gtest.h>

#include <memory>

#include "app/shell/FunctionVessel.h"
#include "app/shell/Globals.h"
#include "app/shell/LoginWnd.h"
#include "app/shell/MurmoraDlg.h"
#include "app/shell/TitleBox.h"
#include "app/store/RecordDB.h"
#include "app/store/StorePaths.h"
#include "app/ui/UiRuntime.h"
#include "core/ServiceConfig.h"
#include "tests/fakes/alloc/FakeAllocator.h"
#include "tests/fakes/xmpp/FakeXmppService.h"
#include "tests/mainwnd/MainWndEnv.h"
#include "tests/support/TestSupport.h"

using namespace mainwndtest;

namespace {

const char* U8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

// The allocation server and the XMPP service with the demo users.
struct Site {
  Site() : saved(GetServiceConfig()) {
    fakes::AllocAnswer a;
    a.xmppServer = xmpp.Address();
    a.nevaroIp = "";
    alloc.SetAnswer(a);
    ServiceConfig c = saved;
    c.allocHost = "127.0.0.1";
    c.allocTcpPort = alloc.tcpPort();
    SetServiceConfig(c);
    xmpp.AddAccount("10001", "secret");
    xmpp.AddAccount("10002", "pw2");
    fakes::FakeXmppService::VCard me;
    me.nick = U8(u8"小明");
    me.sign = U8(u8"a&b <今天>");
    xmpp.SetVCard("10001", me);
    fakes::FakeXmppService::VCard friendCard;
    friendCard.nick = U8(u8"小红");
    xmpp.SetVCard("10002", friendCard);
    xmpp.SetRoster("10001", {{"10002@mur", U8(u8"小红"), U8(u8"朋友")}}, 1);
  }
  ~Site() { SetServiceConfig(saved); }
  ServiceConfig saved;
  fakes::FakeAllocator alloc;
  fakes::FakeXmppService xmpp;
};

class MainWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    BuildShellGlobals();
    g_data_folder = dir.path();
    g_login_in_progress = 0;
    dlg = std::make_unique<CMurmoraDlg>(g_data_folder);
    g_main_dialog = dlg.get();
    ASSERT_TRUE(dlg->Create(IDD_MURMORA_DIALOG));
    dlg->MoveWindow(100, 100, 280, 560);
    dlg->ShowWindow(SW_SHOW);
    PumpUiEvents();
  }
  void TearDown() override {
    dlg->DetachAll();
    dlg.reset();
    g_main_dialog = nullptr;
    DestroyShellGlobals();
  }
  void TypeLogin(const char* number, const char* password) {
    CLogginDlg& form = dlg->GetLoginPage()->Form();
    form.SetDlgItemText(IDC_LOGIN_PLAIN_NUMBER, number);
    form.SetDlgItemText(IDC_LOGIN_PASSWORD, password);
    form.OnOK();
  }
  bool LoggedIn() {
    return PumpUiUntil([&] { return dlg->GetTopPanel()->IsWindowVisible() && dlg->RosterLoaded(); }, 10000);
  }

  // The service exists before the client reads its addresses.
  Site site;
  testsupport::TempDir dir;
  std::unique_ptr<CMurmoraDlg> dlg;
};

}  // namespace

TEST_F(MainWindow, LoginGreetingLogoffAndExit) {
  BoxRecorder boxes;
  ASSERT_TRUE(dlg->GetLoginPage()->IsWindowVisible());
  EXPECT_FALSE(dlg->GetTopPanel()->IsWindowVisible());
  SavePicture(*dlg, "mainwnd_login_page");

  TypeLogin("10001", "secret");
  EXPECT_EQ(g_login_in_progress, 1);
  EXPECT_EQ(dlg->GetLoginPage()->Form().GetDlgItemTextString(IDOK), "取消");
  const bool in = LoggedIn();
  for (const auto& b : boxes.boxes) ADD_FAILURE() << "box: " << b.text;
  ASSERT_TRUE(in) << "state " << g_xmpp_client.GetMurState() << " login " << site.xmpp.WaitForLogin("10001", 10)
                  << " err " << g_xmpp_client.GetLastError();
  EXPECT_EQ(g_login_in_progress, 0);
  EXPECT_FALSE(dlg->GetLoginPage()->IsWindowVisible());
  EXPECT_EQ(g_jid.Partial(), "10001@mur");
  ASSERT_TRUE(site.xmpp.WaitForAvailable("10001"));
  ASSERT_TRUE(PumpUiUntil([&] { return dlg->GetTopPanel()->GetNickName() == "小明"; }, 5000));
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
  ASSERT_TRUE(PumpUiUntil([&] { return dlg->PendingCount() > 0; }, 5000));
  {
    CRecordDB db;
    ASSERT_TRUE(db.Open("10001", nullptr));
    std::vector<int> ids;
    db.ListByFlagType(ids, 2, 1);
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
  EXPECT_TRUE(PumpUiUntil([&] { return dlg->EndResult() != -1; }, 5000));
}

TEST_F(MainWindow, RefusedLoginRestoresTheFormAfterParse) {
  BoxRecorder boxes;
  TypeLogin("10001", "wrong");
  // The service's own text is shown whatever the code.
  ASSERT_TRUE(PumpUiUntil([&] { return boxes.Has("Unauthorized"); }, 10000));
  EXPECT_EQ(g_login_in_progress, 0);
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
      {401, "自定义", "自定义"},
  };
  for (const auto& c : cases) {
    BoxRecorder boxes;
    g_login_in_progress = 1;
    dlg->OnLoginError(c.code, c.text, nullptr);
    EXPECT_EQ(g_login_in_progress, 0);
    EXPECT_TRUE(boxes.boxes.empty());  // not inside the library's call
    ASSERT_TRUE(PumpUiUntil([&] { return !boxes.boxes.empty(); }, 3000)) << c.code;
    EXPECT_EQ(boxes.boxes[0].text, c.shown);
    EXPECT_EQ(boxes.boxes[0].caption, "Zavi");
  }
}
