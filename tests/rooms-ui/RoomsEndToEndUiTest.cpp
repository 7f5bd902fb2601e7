// The rooms tab and a member list against the fake service over loopback:
// the list arrives, the tree enters a room, the members come and go in the
// list, the user leaves.
#include <gtest/gtest.h>

#include <memory>

#include "app/contacts/rooms/ChatRoomDlg.h"
#include "app/contacts/rooms/ChatRoomMemberList.h"
#include "app/ui/Skin.h"
#include "app/ui/UiRuntime.h"
#include "tests/rooms/ServiceSession.h"
#include "tests/support/xmpp/NullRosterListener.h"
#include "tests/rooms-ui/RoomSideDouble.h"

namespace {

using roomtest::Has;
using roomtest::PumpAll;

// Runs two logged-in clients against one fake service and follows the first one's windows through
// a room visit. Traffic is handled only while pump runs, so each request is followed by a wait for
// its visible effect before the next step. The first client's store reports to ForwardingListener,
// which records each member event and passes it to the member list once one is attached. The
// second client has no windows and only joins and leaves, to make the first one's list change.
struct LoginListener : xmpptest::NullRosterListener {
  int logins = 0;
  void OnLogin() override { ++logins; }
  void OnLoginError(int, const char*, const char*) override {}
};
using Client = roomtest::ServiceClient<LoginListener>;

// Forwards the room's member events to the member list, as a room window does.
struct ForwardingListener : roomtest::RecordingRoomListener {
  // Null until the list window exists; member events arriving before that are recorded only.
  CChatRoomMemberList* list = nullptr;
  CJabberID own;
  void OnRoomMember(const char* room, const char* nick, int icon, int image, int present) override {
    RecordingRoomListener::OnRoomMember(room, nick, icon, image, present);
    if (!list) return;
    if (present) list->MemberJoined(own, nick, icon, image);
    else list->MemberLeft(CJabberID(room), nick);
  }
};

TEST(RoomsEndToEndUi, EnterFromTheTreeSeeMembersComeAndGoAndLeave) {
  roomtest::FakeServiceSite site;
  site.xmpp.AddAccount("10001", "secret1");
  site.xmpp.AddAccount("10002", "secret2");
  site.xmpp.AddRoom({"lobby@conference.mur", "Lobby", "Fun", "", 40, ""});
  site.xmpp.AddRoom({"hall@conference.mur", "Hall", "", "yes", 40, ""});
  Client a, b;
  // Pumps both hosts whichever client is being waited for, since one client's step often shows up
  // at the other.
  auto pump = [&](const std::function<bool()>& pred) { return PumpAll({a.host.get(), b.host.get()}, pred); };
  ASSERT_EQ(a.client->Login("10001", "secret1", "win"), 1);
  ASSERT_EQ(b.client->Login("10002", "secret2", "win"), 1);
  ASSERT_TRUE(pump([&] { return a.roster.logins == 1 && b.roster.logins == 1; }));

  CWnd host;
  host.Create("", WS_POPUP | WS_VISIBLE, CRect(0, 0, 220, 500), nullptr, 0);
  CChatRoomDlg panel(a.Rooms(), &host);
  roomtest::RoomSideDouble env;
  env.loggedIn = [] { return true; };
  env.ownUser = [] { return std::string("10001"); };
  env.ownNick = [] { return std::string("alice"); };
  panel.SetSide(&env);
  ASSERT_TRUE(panel.Create(&host));

  ForwardingListener listener;
  a.client->GetChatRoom()->SetListener(&listener);
  ASSERT_EQ(a.Rooms()->BrowseRooms(), 1);
  ASSERT_TRUE(pump([&] { return Has(listener.calls, "list"); }));
  // This listener does not refresh the tab, so the test does it once the list has arrived.
  panel.RefreshRooms();
  CChatRoomList* tree = panel.Tree();
  HTREEITEM lobby = nullptr;
  // The room sits under its group Fun, so the walk goes through all levels. Its text is built from
  // the name, nobody present and the limit of 40.
  for (HTREEITEM i = tree->GetRootItem(); i; i = tree->GetNextItemInOrder(i))
    if (tree->GetItemText(i) == "Lobby (0/40)") lobby = i;
  ASSERT_NE(lobby, nullptr);

  CIconMap icons;
  icons.Load(SkinFilePath("FunctionVessel\\Userlist\\Userlist.txt"));
  CChatRoomMemberList members(&icons, a.Rooms());
  members.SetSide(&env);
  ASSERT_TRUE(members.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 180, 200), &host, 2));
  members.Init();
  // Attached before the room is entered, so the user's own arrival also becomes a row.
  listener.list = &members;
  // The nick here must be the one env.ownNick gives, as the tree enters the room under that name.
  listener.own = CJabberID("lobby@conference.mur/alice");

  tree->OpenItem(lobby);
  ASSERT_TRUE(pump([&] { return a.Rooms()->GetCurEnterCount() == 1; }));
  // Each client has its own store, so the second must fetch the room list for itself before
  // entering.
  ASSERT_EQ(b.Rooms()->BrowseRooms(), 1);
  ASSERT_TRUE(pump([&] { return Has(b.rooms.calls, "list"); }));
  ASSERT_EQ(b.Rooms()->EnterRoom("lobby@conference.mur", "", 0, "bob"), 1);
  // Waits for both sides: two rows in the first client's list and the second client's own entry
  // completed.
  ASSERT_TRUE(pump([&] { return members.GetCount() == 2 && b.Rooms()->GetCurEnterCount() == 1; }));
  EXPECT_EQ(members.Model().RoomJid(), "lobby@conference.mur");
  std::vector<std::string> rows;
  // Members are top-level rows without groups, so stepping through siblings reaches them all.
  for (HTREEITEM i = members.GetRootItem(); i; i = members.GetNextSiblingItem(i)) rows.push_back(members.GetItemText(i));
  EXPECT_EQ(rows, (std::vector<std::string>{"alice", "bob"}));

  ASSERT_EQ(b.Rooms()->LeaveRoom("lobby@conference.mur"), 1);
  ASSERT_TRUE(pump([&] { return members.GetCount() == 1; }));
  ASSERT_EQ(a.Rooms()->LeaveRoom("lobby@conference.mur"), 1);
  ASSERT_TRUE(pump([&] { return a.Rooms()->GetCurEnterCount() == 0; }));
  // The listener is destroyed before the client, which must not keep a pointer to it.
  a.client->GetChatRoom()->SetListener(nullptr);
  listener.list = nullptr;
  members.DestroyWindow();
  panel.DestroyWindow();
  host.DestroyWindow();
}

}  // namespace
