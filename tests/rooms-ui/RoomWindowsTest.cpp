// The rooms tab and the member list as windows: the tree filled through the
// shell's interface, the menu and keys on real rows, the pictures of both.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTest>
#include <memory>

#include "app/contacts/rooms/ChatRoomDlg.h"
#include "app/contacts/rooms/ChatRoomMemberList.h"
#include "app/ui/Services.h"
#include "app/ui/Skin.h"
#include "app/ui/UiRuntime.h"
#include "app/ui/UiText.h"
#include "app/uikit/DialogXP.h"
#include "tests/rooms/RoomTestUtil.h"
#include "tests/rooms-ui/RoomSideDouble.h"

namespace {

using roomtest::U8;

// Drives the rooms tab and the member list as real windows inside a popup host, with the room
// store fed canned stanzas instead of a service. The room list below fills the store through List,
// and RefreshRooms then carries it into the tree. Menu and key checks run on rows looked up by
// their shown text, and each test ends by saving a picture of its window. The pictures are not
// compared with anything; only a failed save fails the test.
const char8_t* kRooms =
    u8"<item jid='hall@conference.mur' name='信息大厅' moderated='yes'/>"
    u8"<item jid='talk@conference.mur' name='闲聊 (12/100)'><group>休闲娱乐</group></item>"
    u8"<item jid='games@conference.mur' name='游戏天地 (8/50)'><group>休闲娱乐/游戏</group></item>"
    u8"<item jid='chess@conference.mur' name='象棋 (3/20)'><group>休闲娱乐/游戏</group></item>"
    u8"<item jid='city@conference.mur' name='同城交友 (40/200)'><group>交友</group></item>"
    u8"<item jid='tech@conference.mur' name='电脑技术 (5/100)'><group>技术</group></item>";

// Creates the directory on each call; mkpath also succeeds when it already exists, so the tests
// can run in any order.
std::string SampleDir() {
  const std::string dir = UI_SAMPLE_DIR;
  QDir().mkpath(QString::fromStdString(dir));
  return dir;
}

class RoomWindowsTest : public roomtest::RoomFixture {
 protected:
  void SetUp() override {
    channel.user = "me";
    env.loggedIn = [] { return true; };
    env.ownUser = [] { return std::string("me"); };
    env.ownNick = [] { return std::string("Me"); };
    env.findChatFrame = [](const CJabberID&) -> HWND { return nullptr; };
    host.Create("", WS_POPUP | WS_VISIBLE, CRect(30, 30, 250, 530), nullptr, 0);
  }
  // Panel and members are child windows of host, so they go before it is destroyed.
  void TearDown() override {
    panel.reset();
    members.reset();
    host.DestroyWindow();
  }
  void OpenPanel() {
    panel = std::make_unique<CChatRoomDlg>(&rooms, &host);
    panel->SetSide(&env);
    ASSERT_TRUE(panel->Create(&host));
    panel->MoveWindow(0, 0, 220, 500);
    panel->ShowWindow(SW_SHOW);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  }
  // Matches the whole row text and returns the first hit, or null. The walk also reaches rows
  // inside closed groups, which the checks made before any group is opened rely on.
  HTREEITEM Row(CTreeCtrlEx* tree, const std::string& text) {
    for (HTREEITEM i = tree->GetRootItem(); i; i = tree->GetNextItemInOrder(i))
      if (tree->GetItemText(i) == text) return i;
    return nullptr;
  }

  roomtest::RoomSideDouble env;
  CWnd host;
  std::unique_ptr<CChatRoomDlg> panel;
  std::unique_ptr<CChatRoomMemberList> members;
  ImageList faces;
};

TEST_F(RoomWindowsTest, RoomsTabListsGroupsOpensRoomsAndIsDrawn) {
  OpenPanel();
  CChatRoomList* tree = panel->Tree();
  ASSERT_NE(tree, nullptr);
  // Opening the tab does not fill it; rows appear only after RefreshRooms.
  EXPECT_EQ(tree->GetCount(), 0u);
  // The shell refreshes through its interface.
  IRoomPanel* shell = panel.get();
  List(U8(kRooms));
  shell->RefreshRooms();
  // A group row shows its room count and summed numbers, subgroups included: 12+8+3 = 23 present
  // and 100+50+20 = 170 places over 3 rooms. The nested group counts its own two: 8+3 = 11 and
  // 50+20 = 70.
  EXPECT_NE(Row(tree, "休闲娱乐[3](23/170)"), nullptr);
  EXPECT_NE(Row(tree, "游戏[2](11/70)"), nullptr);
  EXPECT_NE(Row(tree, "信息大厅"), nullptr);

  // The user opens every group, one click each: each shows the open mark.
  for (const char* group : {"休闲娱乐[3](23/170)", "游戏[2](11/70)", "交友[1](40/200)", "技术[1](5/100)"}) {
    ASSERT_NE(Row(tree, group), nullptr) << group;
    // A toggle flips the state, so each group gets exactly one call. The room rows below need
    // their groups open to have a rectangle.
    ASSERT_TRUE(tree->Model().ToggleGroup(Row(tree, group))) << group;
  }
  // Right click on a group: entering is greyed; on a room it is not.
  CRect rc;
  ASSERT_TRUE(tree->GetItemRect(Row(tree, "交友[1](40/200)"), &rc, TRUE));
  EXPECT_TRUE(tree->MenuAt(CPoint(rc.left + 4, rc.top + 4)).IsGreyed(rooms::kCmdEnterRoom));
  ASSERT_TRUE(tree->GetItemRect(Row(tree, "同城交友 (40/200)"), &rc, TRUE));
  // MenuAt also selects the row under the point; the Enter key below acts on that selection.
  auto plan = tree->MenuAt(CPoint(rc.left + 4, rc.top + 4));
  EXPECT_FALSE(plan.IsGreyed(rooms::kCmdEnterRoom));
  EXPECT_EQ(tree->GetItemText(tree->GetSelectedItem()), "同城交友 (40/200)");

  // Enter on the selected room enters it.
  channel.sent.clear();
  // The key message is built by hand and given straight to PreTranslateMessage, so the test does
  // not depend on keyboard focus.
  MSG msg{};
  msg.hwnd = tree->m_hWnd;
  msg.message = WM_KEYDOWN;
  msg.wParam = VK_RETURN;
  EXPECT_TRUE(tree->PreTranslateMessage(&msg));
  ASSERT_EQ(channel.sent.size(), 1u);
  // The room's address is completed with the nick from env.ownNick.
  EXPECT_NE(LastSent().find("to='city@conference.mur/Me'"), std::string::npos) << LastSent();

  PumpUiEvents();
  EXPECT_TRUE(panel->grab().save(QString::fromStdString(SampleDir() + "/rooms_tab.png"), "PNG"));
}

TEST_F(RoomWindowsTest, MemberListShowsMarksAndMutesAndIsDrawn) {
  for (int i = 0; i < 10; ++i)
    faces.LoadTransparent(GetAppFolder() + "\\Face\\16_" + std::to_string(i) + ".bmp", RGB(255, 0, 255));
  CIconMap icons;
  icons.Load(SkinFilePath("FunctionVessel\\Userlist\\Userlist.txt"));
  List(U8(kRooms));
  // The room must be in the store's list and entered before the member presences are fed.
  ASSERT_EQ(rooms.EnterRoom("talk@conference.mur", "", 1, "Me"), 1);
  struct Join {
    const char8_t* nick;  // as the stanza carries it
    const char* gbk;      // as the store holds it
    const char* jid;
    const char* affiliation;
    const char* role;
    int icon;
  } joins[] = {
      {u8"Me", "Me", "me@mur", "member", "participant", 1},   {u8"老板", "老板", "boss@mur", "owner", "moderator", 2},
      {u8"管理员小王", "管理员小王", "wang@mur", "admin", "participant", 3}, {u8"主持人", "主持人", "host@mur", "member", "moderator", 4},
      {u8"路人甲", "路人甲", "a@mur", "none", "participant", 5},   {u8"吵闹的人", "吵闹的人", "b@mur", "none", "participant", 6},
  };
  // Each presence names the member in UTF-8, while the store is later asked for the same member by
  // the gbk spelling.
  for (const Join& j : joins)
    Feed(std::string("<presence from='talk@conference.mur/") + U8(j.nick) + "'><vcard><icon>" + std::to_string(j.icon) +
         "</icon></vcard><x xmlns='http://jabber.org/protocol/muc#user'><item affiliation='" + j.affiliation +
         "' role='" + j.role + "' jid='" + j.jid + "'/></x></presence>");
  members = std::make_unique<CChatRoomMemberList>(&icons, &rooms);
  members->SetSide(&env);
  members->SetFaces(&faces);
  ASSERT_TRUE(members->Create(WS_CHILD | WS_VISIBLE | TVS_NOHSCROLL, CRect(0, 0, 180, 220), &host, 1));
  members->Init();
  // Role comes first here and affiliation second, the reverse of the Join table; the values are
  // those of the row for Me.
  members->SetOwnRights("talk@conference.mur", "participant", "member");
  const int room = rooms.Find("talk@conference.mur");
  // Nothing forwards store events to the list in this test, so the rows are copied over by hand,
  // with icon and image filled in by the store.
  for (const Join& j : joins) {
    int icon = 0, image = 0;
    rooms.GetRoomMemberImage(room, rooms.FindMember(room, j.gbk), icon, image);
    members->AddMember(j.gbk, icon, image);
  }
  ASSERT_EQ(members->GetCount(), 6u);
  // Mute through the menu's command on the selected row.
  HTREEITEM noisy = Row(members.get(), "吵闹的人");
  // RunCommand takes no row, so MenuFor has to come first to make this row the one the command
  // acts on.
  auto plan = members->MenuFor(noisy);
  EXPECT_FALSE(plan.IsRemoved(rooms::kCmdMute));
  EXPECT_TRUE(members->RunCommand(rooms::kCmdMute));
  EXPECT_TRUE(members->Model().IsMuted(noisy));
  // A muted member's menu no longer carries the mute entry.
  EXPECT_TRUE(members->MenuFor(noisy).IsRemoved(rooms::kCmdMute));
  // Drops the selection so that no row is drawn highlighted in the picture.
  members->SelectItem(nullptr);
  QTest::qWaitForWindowExposed(&host);
  PumpUiEvents();
  EXPECT_TRUE(members->grab().save(QString::fromStdString(SampleDir() + "/room_members.png"), "PNG"));
}

}  // namespace
