// The fake allocation server and XMPP service with the demo users, and a
// main dialog on it that logs in through its login page.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "app/shell/FunctionVessel.h"
#include "app/session/Globals.h"
#include "app/shell/LoginWnd.h"
#include "app/session/Session.h"
#include "app/shell/MurmoraDlg.h"
#include "app/program/ProgramBinding.h"
#include "app/session/ShellHelpers.h"
#include "app/store/StorePaths.h"
#include "app/ui/UiRuntime.h"
#include "core/ServiceConfig.h"
#include "tests/fakes/alloc/FakeAllocator.h"
#include "tests/fakes/xmpp/FakeXmppService.h"
#include "tests/support/TestSupport.h"

namespace mainwndtest {

inline const char* U8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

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

// Everything the logged-in client 10001 sent before this has reached the
// service.
inline void Sync(Site& site, const std::string& tag) {
  g_xmpp_client.SendMessageA(nullptr, "99999@mur", nullptr, IKS_TYPE_CHAT, tag.c_str(), nullptr);
  ASSERT_TRUE(site.xmpp.WaitForStanza("10001", [&](const std::string& s) {
    return s.find("99999@mur") != std::string::npos && s.find(tag) != std::string::npos;
  }));
}

class MainWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    BuildShellGlobals();
    SetDataFolder(dir.path());
    SetSystemTrayPresence(1);
    OpenMainWindow();
  }
  // The program ends and starts again on the same data folder.
  void StartAgain() {
    dlg->DetachAll();
    dlg.reset();
    session.reset();
    program::BindMainWindow(nullptr, nullptr);
    OpenMainWindow();
  }
  // A new session and its main window, shown, as the program's start makes
  // them.
  void OpenMainWindow() {
    session = std::make_unique<Session>(GetDataFolder());
    dlg = std::make_unique<CMurmoraDlg>(*session);
    dlg->SetStartCommandLine(StartCommandLine());
    program::BindMainWindow(dlg.get(), session.get());
    ASSERT_TRUE(dlg->Create(IDD_MURMORA_DIALOG));
    dlg->MoveWindow(100, 100, 280, 560);
    dlg->ShowWindow(SW_SHOW);
    PumpUiEvents();
  }
  void TearDown() override {
    dlg->DetachAll();
    dlg.reset();
    session.reset();
    program::BindMainWindow(nullptr, nullptr);
    SetSystemTrayPresence(-1);
    DestroyShellGlobals();
  }
  // The command line the program starts with.
  virtual std::string StartCommandLine() { return ""; }
  void TypeLogin(const char* number, const char* password) {
    CLogginDlg& form = dlg->GetLoginPage()->Form();
    form.SetDlgItemText(IDC_LOGIN_PLAIN_NUMBER, number);
    form.SetDlgItemText(IDC_LOGIN_PASSWORD, password);
    form.OnOK();
  }
  bool LoggedIn() {
    return PumpUiUntil([&] { return dlg->GetTopPanel()->IsWindowVisible() && session->RosterLoaded(); }, 10000);
  }

  // A test clock that outlives the test's session: the program's threads
  // (the XMPP engine reading its stream) read the clock until TearDown has
  // ended them, so a test that ends logged in takes its clock from here.
  ScopedTestClock& UseTestClock() { return testClock.emplace(); }
  std::optional<ScopedTestClock> testClock;

  // The service exists before the client reads its addresses.
  Site site;
  testsupport::TempDir dir;
  std::unique_ptr<Session> session;
  std::unique_ptr<CMurmoraDlg> dlg;
};

}  // namespace mainwndtest
