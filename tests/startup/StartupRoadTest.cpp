// The start-up roads through the real main window against the fake
// service: the command line the program started with, the login form's
// connection mode, the sign-up page's address.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "app/chat/ChatWindows.h"
#include "app/program/Program.h"
#include "app/program/SingleInstance.h"
#include "app/session/MediaLibraries.h"
#include "app/session/ShellLogic.h"
#include "app/session/Globals.h"
#include "app/shell/LoginWnd.h"
#include "app/session/MessageViewList.h"
#include "app/session/Neighbours.h"
#include "core/ServiceConfig.h"
#include "outside/vuzozadu/Vuzozadu.h"
#include "platform/Path.h"
#include "tests/mainwnd/MainWndEnv.h"
#include "tests/mainwnd/RecordingWindows.h"
#include "tests/mainwnd/ServiceSite.h"

using namespace mainwndtest;

namespace {

class StartedWithChatCommand : public MainWindow {
 protected:
  void SetUp() override {
    views.Install();
    MainWindow::SetUp();
  }
  void TearDown() override {
    MainWindow::TearDown();
    neighbours::Reset();
  }
  std::string StartCommandLine() override { return "murmora:chat?jid=10002"; }
  RecordingViews views;
};

std::vector<std::string> g_opened;
bool RecordPage(const std::string& url) {
  g_opened.push_back(url);
  return true;
}

}  // namespace

// `zavi "murmora:chat?jid=10002"` with no program running: after the login
// the chat with 10002 is open.
TEST_F(StartedWithChatCommand, TheChatOpensOnceLoggedIn) {
  BoxRecorder boxes;
  EXPECT_EQ(dlg->PendingCommandLine(), "murmora:chat?jid=10002");
  EXPECT_TRUE(views.made.empty());
  TypeLogin("10001", "secret");
  ASSERT_TRUE(LoggedIn());
  ASSERT_TRUE(PumpUiUntil([&] { return !views.made.empty(); }, testsupport::kLongWaitMs));
  ASSERT_EQ(views.made.size(), 1u);
  EXPECT_EQ(views.made[0]->peer.Partial(), "10002@mur");
  EXPECT_EQ(session->WindowList()->Find(CJabberID("10002@mur"), kRegistryChat, 1), views.made[0].get());
  const auto& calls = views.made[0]->calls;
  EXPECT_TRUE(std::any_of(calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("peer 10001@mur", 0) == 0; }));
  EXPECT_TRUE(dlg->PendingCommandLine().empty());
}

// The form's connection mode reaches the XMPP client at once and the
// session's voice and transfer libraries when they start.
TEST_F(MainWindow, TheLoginFormsConnectionModeReachesTheLibraries) {
  BoxRecorder boxes;
  CLogginDlg& form = dlg->GetLoginPage()->Form();
  form.ShowNetworkSettings(TRUE);
  auto* mode = dynamic_cast<CComboBox*>(form.GetDlgItem(IDC_LOGIN_MODE));
  ASSERT_NE(mode, nullptr);
  // The standard connection: the client and the session's voice libraries.
  mode->SetCurSel(0);
  TypeLogin("10001", "secret");
  TransmitModel model = 1;
  int cap = 0;
  g_xmpp_client.GetModel(model, cap);
  EXPECT_EQ(model, 0);
  EXPECT_EQ(cap, 1);
  ASSERT_TRUE(LoggedIn());
  ASSERT_NE(media::Host().Play(), nullptr);
  EXPECT_EQ(media::Host().Play()->GetModel(), 0);
  EXPECT_EQ(media::Host().Capture()->GetModel(), 0);
  dlg->Logoff(0);
  ASSERT_TRUE(PumpUiUntil([&] { return dlg->GetLoginPage()->IsWindowVisible(); }, testsupport::kLongWaitMs));

  // Through a proxy: the XMPP client takes the mode and the proxy before
  // it logs in.
  mode->SetCurSel(2);
  form.SetDlgItemText(IDC_LOGIN_PROXY_HOST, "127.0.0.1");
  form.SetDlgItemText(IDC_LOGIN_PROXY_PORT, "9");
  TypeLogin("10001", "secret");
  g_xmpp_client.GetModel(model, cap);
  EXPECT_EQ(model, TRANSMIT_HTTP);
  EXPECT_EQ(cap, 3000);
  ProxyModel kind = PROXY_NONE;
  std::string host, user, password;
  int port = 0;
  g_xmpp_client.GetProxy(kind, host, port, user, password);
  EXPECT_NE(kind, PROXY_NONE);
  EXPECT_EQ(host, "127.0.0.1");
  EXPECT_EQ(port, 9);
  form.OnOK();  // cancels
  EXPECT_FALSE(dlg->GetLoginPage()->Form().LoginUnderWay());
}

// The session's libraries take the mode chosen before they were made.
TEST(ConnectionMode, ASessionsLibrariesTakeTheChosenMode) {
  ScopedShellGlobals globals;  // the XMPP client takes its part at once
  ProgramConnectionMode sink;
  ApplyConnectionMode(1, "", 0, "", "", sink);
  CAttachmentManage attachments;
  CNetCaptureManage capture;
  CNetPlayManage play;
  sink.ApplyTo(attachments, capture, play);
  EXPECT_EQ(capture.GetModel(), 1);
  EXPECT_EQ(play.GetModel(), 1);
}

TEST_F(MainWindow, TheSignUpLinkOpensTheServicesSiteFromTheSettings) {
  ServiceConfig c = GetServiceConfig();
  c.webSiteHost = "127.0.0.1:8088";
  SetServiceConfig(c);
  g_opened.clear();
  SetWebPageOpener(&RecordPage);
  dlg->GetLoginPage()->SendMessage(WM_COMMAND, kSignUpLink, 0);
  SetWebPageOpener(nullptr);
  EXPECT_EQ(g_opened, std::vector<std::string>{"http://127.0.0.1:8088/site/signup.php"});
}

// Later starts hand their command lines to the running program, logged in,
// with the program's own chat windows: the same conversation asked again
// comes forward in its one window, and a flood of other numbers opens no
// more windows than the hand-overs' bound lets through.
TEST_F(MainWindow, HandedOverChatCommandsReuseTheirWindowAndAFloodIsBounded) {
  RegisterChatWindows();
  TypeLogin("10001", "secret");
  ASSERT_TRUE(LoggedIn());
  const QString path = QString::fromStdString(dir.File("zavi-instance"));
  SingleInstance instance(path);
  ASSERT_EQ(instance.Start(""), SingleInstance::kFirst);
  {
    program::MainWindowBinding bound(*dlg, *session, &instance);
    // A later start: connects, sends its frame, and is served.
    auto handOver = [&](const std::string& text) {
      const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      ASSERT_GE(fd, 0);
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      const std::string name = path.toStdString();
      std::memcpy(addr.sun_path, name.data(), name.size());
      ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
      const std::string frame = shell::EncodeForwardFrame(text);
      ASSERT_EQ(::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL), ssize_t(frame.size()));
      // Served: the program closes the connection once the frame came.
      ASSERT_TRUE(PumpUiUntil([&] {
        char c;
        return ::recv(fd, &c, 1, MSG_DONTWAIT) == 0;
      }, 5000));
      ::close(fd);
      PumpUiEvents();
    };
    for (int i = 0; i < 3; ++i) handOver("murmora:chat?jid=10002");
    EXPECT_EQ(session->WindowList()->GetCount(), 1u);
    IMessageView* chat = session->WindowList()->Find(CJabberID("10002@mur"), kRegistryChat, 1);
    ASSERT_NE(chat, nullptr);
    ASSERT_TRUE(PumpUiUntil([&] { return chat->GetFrame() && CWnd::FromHandle(chat->GetFrame())->IsWindowVisible(); }, 5000));
    for (int i = 0; i < 40; ++i) handOver("murmora:chat?jid=" + std::to_string(30000 + i));
    EXPECT_EQ(session->WindowList()->GetCount(), size_t(SingleInstance::kHandOverBurst) - 2);
    // The chat windows go with the test.
    session->WindowList()->CloseAll();
    PumpUiEvents();
  }
  neighbours::Reset();
}
