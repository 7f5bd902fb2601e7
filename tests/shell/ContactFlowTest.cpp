// AddContact and DeleteContact with scripted dialogs against a logged-in
// session of the fake service: the stanzas the service receives.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/session/Globals.h"
#include "app/session/Neighbours.h"
#include "app/session/ShellHelpers.h"
#include "app/ui/Services.h"
#include "app/ui/Wnd.h"
#include "tests/rooms/ServiceSession.h"
#include "tests/shell/RecordingNeighbours.h"
#include "tests/support/MainWindowDouble.h"
#include "tests/support/xmpp/NullRosterListener.h"

namespace {

struct LoginListener : xmpptest::NullRosterListener {
  int logins = 0;
  void OnLogin() override { ++logins; }
  void OnLoginError(int, const char*, const char*) override {}
};

// The program's client, as the composition root builds it, with a host
// window that hands it what it receives; and a main window.
struct ContactFlowTest : ::testing::Test {
  ContactFlowTest() {
    site.xmpp.AddAccount("10001", "secret1");
    BuildShellGlobals();
    host = std::make_unique<xmpptest::RecordingHost>(&g_xmpp_client);
    g_xmpp_client.Startup("Alloter.cof", host->hwnd());
    g_xmpp_client.GetRoster()->SetListener(&roster);
    mainWindow.Create("", WS_POPUP, CRect(0, 0, 40, 40), nullptr, 0);
    main.handle = mainWindow.m_hWnd;
    SetMessageBoxHandler([this](const MessageBoxRequest& r) {
      boxes.push_back(r.text);
      return IDOK;
    });
  }
  ~ContactFlowTest() override {
    neighbours::Reset();
    SetMessageBoxHandler({});
    mainWindow.DestroyWindow();
    DestroyShellGlobals();  // stops and joins the engine
    host.reset();
  }
  bool Pump(const std::function<bool()>& pred) { return roomtest::PumpAll({host.get()}, pred); }
  // Waits for a stanza the service received from the user that holds all
  // the given pieces.
  bool Received(const std::vector<std::string>& pieces) {
    return site.xmpp.WaitForStanza("10001", [&](const std::string& s) {
      return std::all_of(pieces.begin(), pieces.end(),
                         [&](const std::string& p) { return s.find(p) != std::string::npos; });
    });
  }

  roomtest::FakeServiceSite site;
  std::unique_ptr<xmpptest::RecordingHost> host;
  LoginListener roster;
  CWnd mainWindow;
  testsupport::RecordingMainWindow main;
  std::vector<std::string> boxes;
};

TEST_F(ContactFlowTest, AddContactSendsTheRosterItemAndTheSubscription) {
  ASSERT_EQ(g_xmpp_client.Login("10001", "secret1", "win"), 1);
  ASSERT_TRUE(Pump([&] { return roster.logins == 1; }));
  // The directory lists 20001.
  g_xmpp_client.Parse(xmpptest::Xml(
      "<iq type='result' from='mur'><item xmlns='jabber:iq:browse'>"
      "<service type='robot' name='Blog' jid='20001@mur'/></item></iq>"));

  neighbours::SetAddContactDialogFactory([] {
    auto d = std::make_unique<shelltest::ScriptedAddContactDialog>();
    d->overwrite = true;
    d->typed.number = "30003";
    d->typed.nick = "Kim";
    d->typed.group = "Friends";
    d->typed.request = "hello";
    d->typed.answer = "blue";
    return d;
  });
  // The number the user typed wins; an MSN contact lands in its group.
  EXPECT_EQ(AddContact("x@msn.mur", nullptr, 1), 1);
  EXPECT_TRUE(Received({"jabber:iq:roster", "jid='30003@msn.mur'", "name='Kim'",
                        "MSN\\Individuals"}));
  EXPECT_TRUE(Received({"type='subscribe'", "to='30003@msn.mur'"}));

  // A directory item is refused with the warning; nothing is sent for it.
  neighbours::SetAddContactDialogFactory([] { return std::make_unique<shelltest::ScriptedAddContactDialog>(); });
  EXPECT_EQ(AddContact("20001@mur", nullptr, 1), 0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "不能将社区/客服加为好友");
  for (const std::string& s : site.xmpp.Stanzas("10001")) EXPECT_EQ(s.find("20001@mur"), std::string::npos) << s;
}

TEST_F(ContactFlowTest, DeleteContactUnsubscribesAndWithTheBoxAlsoBlocks) {
  ASSERT_EQ(g_xmpp_client.Login("10001", "secret1", "win"), 1);
  ASSERT_TRUE(Pump([&] { return roster.logins == 1; }));
  int block = 0;
  neighbours::SetDeleteContactDialogFactory([&] {
    auto d = std::make_unique<shelltest::ScriptedDeleteContactDialog>();
    d->block = block;
    return d;
  });
  DeleteContact("40004@mur");
  EXPECT_TRUE(Received({"type='unsubscribe'", "to='40004@mur'"}));

  block = 1;
  DeleteContact("40005@mur");
  EXPECT_TRUE(Received({"type='unsubscribe'", "to='40005@mur'"}));
  EXPECT_TRUE(Received({"type='unavailable'", "to='40005@mur'"}));
  EXPECT_TRUE(Received({"40005@mur", "iq"}));  // the blacklist request
  for (const std::string& s : site.xmpp.Stanzas("10001")) {
    if (s.find("40004@mur") != std::string::npos) EXPECT_EQ(s.find("unavailable"), std::string::npos) << s;
  }
}

}  // namespace
