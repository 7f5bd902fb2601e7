// The contact panel on a whole session: the user logs in to the fake
// service, the panel shows the roster the service keeps, and a contact's
// presence, relayed by the service from that contact's own client, changes
// the counts of its group and of the pane.
#include <gtest/gtest.h>

#include <memory>

#include "app/contacts/ContactDlg.h"
#include "tests/rooms/ServiceSession.h"
#include "tests/roster/RosterTestUtil.h"
#include "tests/support/TestSupport.h"

namespace {

using Client = roomtest::ServiceClient<rostertest::RecordingListener>;
using rostertest::U8;

bool Called(const std::vector<std::string>& calls, const std::string& prefix) {
  for (const auto& c : calls)
    if (c.rfind(prefix, 0) == 0) return true;
  return false;
}

TEST(ContactPanelEndToEnd, APresenceChangesItsGroupsCount) {
  roomtest::FakeServiceSite site;
  site.xmpp.AddAccount("10001", "secret1");
  site.xmpp.AddAccount("10002", "secret2");
  site.xmpp.SetRoster("10001",
                      {{"10002@mur", U8(u8"小王"), U8(u8"同事/项目")}, {"10003@mur", U8(u8"小李"), U8(u8"同事/项目")},
                       {"10004@mur", "Ann", ""}},
                      1);
  site.xmpp.SetRoster("10002", {{"10001@mur", "me", ""}}, 1);
  testsupport::TempDir data;
  Client me, wang;
  auto pump = [&](const std::function<bool()>& pred) {
    return roomtest::PumpAll({me.host.get(), wang.host.get()}, pred);
  };

  CWnd host;
  host.Create("", WS_POPUP | WS_VISIBLE, CRect(30, 30, 250, 530), nullptr, 0);
  CContactDlg panel(me.client->GetRoster(), me.client->GetCommunity(), &host);
  ASSERT_TRUE(panel.Create(&host));
  // What the main window's listener does: the roster loaded fills the
  // tree, a contact's presence updates its line.
  me.roster.onCall = [&](const std::string& call) {
    if (call.rfind("OnRosterLoaded", 0) == 0) panel.RefreshContacts();
    if (call.rfind("OnPresence(", 0) == 0) {
      const std::string jid = call.substr(11, call.find_first_of("|)") - 11);
      XMPPRoster* roster = me.client->GetRoster();
      const int index = roster->Find(jid.c_str(), 0);
      if (index >= 0) panel.UpdateContact(roster->GetID(index));
    }
  };

  ASSERT_EQ(me.client->Login("10001", "secret1", "win"), 1);
  ASSERT_TRUE(pump([&] { return Called(me.roster.calls, "OnLogin("); }));
  ASSERT_EQ(me.client->GetRoster()->DownloadRoster(data.path().c_str()), 1);
  ASSERT_TRUE(pump([&] { return Called(me.roster.calls, "OnRosterLoaded("); }));
  ASSERT_EQ(me.client->SetPresence(0, 1, "", nullptr, nullptr, 0, 0), 1);
  EXPECT_EQ(panel.PaneTitleText(0), "  我的联系人(0/3)");
  CContactList* tree = panel.Tree(0);
  auto label = [&](const char* group) {
    for (HTREEITEM c = tree->GetRootItem(); c; c = tree->GetNextSiblingItem(c))
      if (tree->Model().GroupName(c) == "同事")
        for (HTREEITEM g = tree->GetChildItem(c); g; g = tree->GetNextSiblingItem(g))
          if (tree->Model().GroupName(g) == group) return tree->GetItemText(g);
    return std::string();
  };
  EXPECT_EQ(label("项目"), "项目 (0/2)");

  // 小王 comes online on his own client.
  ASSERT_EQ(wang.client->Login("10002", "secret2", "win"), 1);
  ASSERT_TRUE(pump([&] { return Called(wang.roster.calls, "OnLogin("); }));
  ASSERT_EQ(wang.client->SetPresence(0, 1, "", nullptr, nullptr, 0, 0), 1);
  ASSERT_TRUE(pump([&] { return panel.PaneTitleText(0) == "  我的联系人(1/3)"; })) << panel.PaneTitleText(0);
  EXPECT_EQ(label("项目"), "项目 (1/2)");

  // And leaves again.
  wang.client->Logout();
  ASSERT_TRUE(pump([&] { return panel.PaneTitleText(0) == "  我的联系人(0/3)"; })) << panel.PaneTitleText(0);
  EXPECT_EQ(label("项目"), "项目 (0/2)");
  panel.DestroyWindow();
  host.DestroyWindow();
}

}  // namespace
