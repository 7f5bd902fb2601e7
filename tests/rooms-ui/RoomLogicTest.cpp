// The rooms tab's tree and the member rows without windows: a room store
// filled by injected browse and presence stanzas, what goes out captured.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/contacts/rooms/ChatRoomDlg.h"
#include "app/contacts/rooms/RoomLogic.h"
#include "app/session/Neighbours.h"
#include "tests/support/MainWindowDouble.h"
#include "tests/rooms/RoomTestUtil.h"
#include "tests/rooms-ui/RoomSideDouble.h"

namespace {

using roomtest::U8;

// Runs rooms::RoomTree on a plain TreeModel with no control behind it. A test feeds room items to
// the inherited store with List, calls Refill to turn them into tree items, then reads labels,
// levels, images and item data straight from the model. Room items carry nonzero data and group
// items zero, which is how Dump tells them apart.
class RoomTreeTest : public roomtest::RoomFixture {
 protected:
  RoomTreeTest() : tree(model, rooms) {}
  // Every item as "level|text|data-is-room", in tree order.
  std::vector<std::string> Dump() {
    std::vector<std::string> out;
    // The walk goes depth first: an item, then its children, then its next sibling. The level in
    // front keeps the nesting visible in a flat list, so a room hung under the wrong group fails
    // the comparison even when its label is right.
    for (HTREEITEM i = model.GetRootItem(); i; i = model.GetNextItemInOrder(i))
      out.push_back(std::to_string(model.GetItemLevel(i)) + "|" + model.GetItemText(i) + "|" +
                    (model.GetItemData(i) ? "room" : "group"));
    return out;
  }
  // Compares the whole label, counts included, and returns the first match in tree order or
  // nullptr. Refill rebuilds the tree, so a handle found before it must be looked up again.
  HTREEITEM Find(const std::string& text) {
    for (HTREEITEM i = model.GetRootItem(); i; i = model.GetNextItemInOrder(i))
      if (model.GetItemText(i) == text) return i;
    return nullptr;
  }
  // Declared before tree because members are constructed in the order of declaration and tree is
  // built on this model.
  TreeModel model;
  rooms::RoomTree tree;
};

// Group A ends as [6](13/139). Its six rooms are One, Two, Three, Four, Hall and NoCounts, those
// in nested groups included. The four counted ones give 2+3+4+5 = 14 and 20+30+40+50 = 140; Hall,
// being moderated, has no counts and adds nothing; NoCounts is held as -1/-1 and that goes into
// the sum as it is, which leaves 13 and 139.
const char* kRooms =
    "<item jid='top@conference.mur' name='Top (1/10)'/>"
    "<item jid='r1@conference.mur' name='One (2/20)'><group>A</group></item>"
    "<item jid='r2@conference.mur' name='Two (3/30)'><group>A/B</group></item>"
    "<item jid='r3@conference.mur' name='Three (4/40)'><group>A/B</group></item>"
    "<item jid='r4@conference.mur' name='Four (5/50)'><group>A//B</group></item>"
    "<item jid='hall@conference.mur' name='Hall' moderated='yes'><group>A</group></item>"
    "<item jid='bare@conference.mur' name='NoCounts'><group>A</group></item>"
    "<item jid='anon@conference.mur'/>";

TEST_F(RoomTreeTest, RefillBuildsNestedGroupsWithSummedLabels) {
  List(kRooms);
  tree.Refill();
  // A group takes the place of its first room: A stands between Top and anon, and B comes before
  // the nameless group because Two arrived before Four. The empty middle piece of A//B becomes a
  // level of its own, labelled [1](5/50), with a second B below it that is not merged with the B
  // directly under A. The item without a name shows the user part of its JID.
  const std::vector<std::string> want = {
      "0|Top (1/10)|room",
      "0|A[6](13/139)|group",
      "1|One (2/20)|room",
      "1|B[2](7/70)|group",
      "2|Two (3/30)|room",
      "2|Three (4/40)|room",
      "1|[1](5/50)|group",
      "2|B[1](5/50)|group",
      "3|Four (5/50)|room",
      "1|Hall|room",
      "1|NoCounts (-1/-1)|room",
      "0|anon (-1/-1)|room",
  };
  // The tree is collapsed: walk every item regardless.
  model.ExpandAll();
  EXPECT_EQ(Dump(), want);
  // A second refill rebuilds the same tree from scratch.
  tree.Refill();
  model.ExpandAll();
  EXPECT_EQ(Dump(), want);
}

TEST_F(RoomTreeTest, GroupsShowTheMarkOfTheirState) {
  // Two different numbers, so that the test can tell which mark a group got: expand (7) goes with
  // an open group and fold (8) with a closed one.
  rooms::RoomTree::Icons icons;
  icons.expand = 7;
  icons.fold = 8;
  tree.SetIcons(icons);
  List(kRooms);
  tree.Refill();
  HTREEITEM a = Find("A[6](13/139)");
  ASSERT_NE(a, nullptr);
  auto image = [&](HTREEITEM item) {
    int shown = -1, selected = -1;
    model.GetItemImage(item, shown, selected);
    return shown;
  };
  // Filled collapsed: every group shows the folded mark.
  EXPECT_EQ(model.GetItemState(a, TVIS_EXPANDED), 0u);
  EXPECT_EQ(image(a), 8);
  EXPECT_EQ(image(Find("B[2](7/70)")), 8);
  // ToggleGroup returns true for a group and has to change the image together with the state; the
  // second call must bring back 8, not just leave the open mark.
  ASSERT_TRUE(tree.ToggleGroup(a));
  EXPECT_EQ(image(a), 7) << "opened";
  ASSERT_TRUE(tree.ToggleGroup(a));
  EXPECT_EQ(image(a), 8) << "closed again";
}

TEST_F(RoomTreeTest, LabelsAndCountsOfOddTexts) {
  // The counts are read from a bracket that follows some text and a blank, so "(1/2)" alone is
  // refused. Both numbers must be there, a minus sign is accepted, and text after the closing
  // bracket does no harm: "a (1/2) b" gives 1 and 2.
  struct Case {
    const char* text;
    bool ok;
    int cur, max;
  } cases[] = {
      {"Games (12/150)", true, 12, 150}, {"(1/2)", false, 0, 0},       {"x (/2)", false, 0, 0},
      {"x (1/)", false, 0, 0},           {"x (-1/-1)", true, -1, -1},  {"Hall", false, 0, 0},
      {"a (1/2) b", true, 1, 2},
  };
  for (const Case& c : cases) {
    // Starting from 7 shows that a refused text still writes both results: they come back as 0,
    // not untouched.
    int cur = 7, max = 7;
    EXPECT_EQ(rooms::ReadRoomCounts(c.text, &cur, &max), c.ok) << c.text;
    EXPECT_EQ(cur, c.cur) << c.text;
    EXPECT_EQ(max, c.max) << c.text;
  }
  // The name is cut at the last blank. "My Games (0)" loses " (0)", while "Games[3](12/150)" has
  // no blank and comes back whole.
  EXPECT_EQ(rooms::GroupNameOf("My Games (0)"), "My Games");
  EXPECT_EQ(rooms::GroupNameOf("Games[3](12/150)"), "Games[3](12/150)");
  // A group name with blanks is matched by what stands before the last one.
  List("<item jid='a@conference.mur' name='a (1/2)'><group>My Games</group></item>"
       "<item jid='b@conference.mur' name='b (1/2)'><group>My Games</group></item>");
  // Both rooms must land in one group, giving [2] with 1+1 = 2 and 2+2 = 4. Had the second room
  // missed the existing group, there would be two groups of one room and this label would not
  // exist.
  tree.Refill();
  EXPECT_NE(Find("My Games[2](2/4)"), nullptr);
}

TEST_F(RoomTreeTest, MenuGreying) {
  List(kRooms);
  tree.Refill();
  HTREEITEM group = Find("A[6](13/139)"), room = Find("Top (1/10)");
  ASSERT_TRUE(group && room);
  // With false as the first argument neither refreshing nor entering is offered, even on a room.
  auto plan = tree.Menu(false, room);
  EXPECT_EQ(plan.resource, rooms::kMenuRoomList);
  EXPECT_TRUE(plan.IsGreyed(rooms::kCmdRefreshRooms));
  EXPECT_TRUE(plan.IsGreyed(rooms::kCmdEnterRoom));
  plan = tree.Menu(true, room);
  EXPECT_TRUE(plan.greyed.empty());
  // A group can be refreshed but there is nothing to enter.
  plan = tree.Menu(true, group);
  EXPECT_FALSE(plan.IsGreyed(rooms::kCmdRefreshRooms));
  EXPECT_TRUE(plan.IsGreyed(rooms::kCmdEnterRoom));
  // Being inside the room turns the plan round: refreshing is now greyed for it, while entering
  // stays open, since it can still bring up the room's window.
  EnterConfirmed("top@conference.mur", "me");
  plan = tree.Menu(true, room);
  EXPECT_TRUE(plan.IsGreyed(rooms::kCmdRefreshRooms));
  EXPECT_FALSE(plan.IsGreyed(rooms::kCmdEnterRoom));
}

TEST_F(RoomTreeTest, OpeningShowsTheOpenWindowElseEntersTheRoom) {
  List(kRooms);
  tree.Refill();
  // OpenRoom takes the item's data, the store's number for the room, and not a tree handle. The
  // number is looked up in the store on each call, so an unknown one such as 99999 gives false.
  const DWORD id = DWORD(model.GetItemData(Find("Top (1/10)")));
  std::vector<std::string> asked;
  // The lambdas below capture these by reference, so setting open later changes what the next
  // findChatFrame call answers without building a new double.
  HWND open = nullptr, shown = nullptr;
  roomtest::RoomSideDouble env;
  env.findChatFrame = [&](const CJabberID& jid) {
    asked.push_back(jid.Full());
    return open;
  };
  env.postShow = [&](HWND frame) { shown = frame; };
  env.ownFace = [] { return 7; };
  env.ownNick = [] { return std::string("Me"); };
  // Drops what went out before, so that the count of one below belongs to OpenRoom alone.
  channel.sent.clear();
  // No window is open yet, so the room is entered: the own nick becomes the resource of the
  // address and the own face number the icon. Nothing is posted for showing at this point.
  EXPECT_TRUE(tree.OpenRoom(id, env));
  ASSERT_EQ(channel.sent.size(), 1u);
  EXPECT_NE(LastSent().find("to='top@conference.mur/Me'"), std::string::npos) << LastSent();
  EXPECT_NE(LastSent().find("<icon>7</icon>"), std::string::npos) << LastSent();
  EXPECT_EQ(shown, nullptr);
  // The room now carries the own nick; the registry is still asked bare.
  open = reinterpret_cast<HWND>(0x1234);
  channel.sent.clear();
  // Now a window is found: it is shown and no second entry goes out. Both lookups must use the
  // bare room JID, since one with "/Me" appended would miss the window.
  EXPECT_TRUE(tree.OpenRoom(id, env));
  EXPECT_TRUE(channel.sent.empty());
  EXPECT_EQ(shown, open);
  EXPECT_EQ(asked, (std::vector<std::string>{"top@conference.mur", "top@conference.mur"}));
  // A room the store no longer lists does nothing.
  EXPECT_FALSE(tree.OpenRoom(99999, env));
}

TEST_F(RoomTreeTest, KeysMoveTheHotItemAndEnterOpensRooms) {
  List(kRooms);
  tree.Refill();
  HTREEITEM group = Find("A[6](13/139)"), one = Find("One (2/20)"), b = Find("B[2](7/70)");
  // Refill leaves A closed, yet Down from it reaches its first child, One. The step reports the
  // room's data, not a handle, as the new hot item.
  auto step = tree.OnKey(VK_DOWN, group);
  EXPECT_EQ(step.hot, rooms::RoomTree::KeyStep::kSet);
  EXPECT_EQ(step.hotData, DWORD(model.GetItemData(one)));
  // Above One stands its group A, which is no room, so the hot item is cleared instead of set.
  step = tree.OnKey(VK_UP, one);
  EXPECT_EQ(step.hot, rooms::RoomTree::KeyStep::kClear);
  step = tree.OnKey(VK_RETURN, one);
  EXPECT_TRUE(step.open);
  EXPECT_TRUE(step.eaten);
  // Return on a group is left uneaten, so the key remains for other handling; the same holds for a
  // key when no item is current.
  step = tree.OnKey(VK_RETURN, b);
  EXPECT_FALSE(step.eaten);
  EXPECT_FALSE(tree.OnKey(VK_DOWN, nullptr).eaten);
}

// ----- member rows -----

class MemberRowsTest : public roomtest::RoomFixture {
 protected:
  // Puts six members into the room, first in the store and then as rows. The order matters:
  // AddMember passes over nicknames the store does not list, so every Join has to come before the
  // loop. The members cover owner, admin, moderator without affiliation rights, plain participant,
  // oneself, and one whose real JID is hidden.
  MemberRowsTest() : rows(model, rooms) {
    channel.user = "me";
    List("<item jid='talk@conference.mur' name='Talk (0/50)'/>");
    // EXPECT and not ASSERT, because a fatal assertion returns from its function and GoogleTest
    // does not allow that in a constructor.
    EXPECT_EQ(rooms.EnterRoom("talk@conference.mur", "", 1, "Me"), 1);
    Join("Me", "me@mur", "member", "participant");
    Join("Boss", "boss@mur", "owner", "moderator");
    Join("Ann", "ann@mur", "admin", "participant");
    Join("Mod", "mod@mur", "member", "moderator");
    Join("Bob", "bob@mur", "none", "participant");
    Join("Ghost", "", "none", "participant");
    // The role comes first here and the affiliation second, the reverse of Join.
    rows.SetOwnRights("talk@conference.mur", "participant", "member");
    for (const char* nick : {"Me", "Boss", "Ann", "Mod", "Bob", "Ghost"}) rows.AddMember(nick, 2);
    // Forgets the entry presence, so tests can read channel.sent as what their own commands
    // caused.
    channel.sent.clear();
    env.ownUser = [] { return std::string("me"); };
    // Reads existing at the time of the call, so a test can let a chat window appear halfway
    // through.
    env.findChatFrame = [this](const CJabberID& jid) -> HWND {
      asked.push_back(jid.Full());
      return existing;
    };
    env.openPrivateChat = [this](const CJabberID& jid) -> HWND {
      opened.push_back(jid.Full());
      return reinterpret_cast<HWND>(0x77);
    };
    env.postShow = [this](HWND frame) { shown.push_back(frame); };
    env.addContact = [this](const std::string& jid) { added.push_back(jid); };
  }
  void Join(const char* nick, const char* jid, const char* affiliation, const char* role) {
    std::string item = std::string("<item affiliation='") + affiliation + "' role='" + role + "'";
    // An empty jid leaves the attribute out altogether, as a room does when it hides real
    // addresses. Ghost relies on this: an attribute with an empty value would be another case.
    if (*jid) item += std::string(" jid='") + jid + "'";
    Feed(std::string("<presence from='talk@conference.mur/") + nick +
         "'><x xmlns='http://jabber.org/protocol/muc#user'>" + item + "/></x></presence>");
  }
  // Member rows have no nesting, so walking the siblings of the first root item reaches every one.
  HTREEITEM Row(const std::string& nick) {
    for (HTREEITEM i = model.GetRootItem(); i; i = model.GetNextSiblingItem(i))
      if (model.GetItemText(i) == nick) return i;
    return nullptr;
  }
  TreeModel model;
  rooms::MemberRows rows;
  roomtest::RoomSideDouble env;
  HWND existing = nullptr;
  std::vector<std::string> asked, opened, added;
  std::vector<HWND> shown;
};

TEST_F(MemberRowsTest, RowsMarksAndDuplicates) {
  EXPECT_EQ(model.GetCount(), 6u);
  rows.AddMember("Bob", 3);  // shown already
  rows.AddMember("Nobody", 3);  // not in the room
  EXPECT_EQ(model.GetCount(), 6u);
  // Boss is owner and moderator at once and shows as Owner: the affiliation outranks the role. Mod
  // is a mere member, so his role shows. Bob has neither and his mark is empty.
  EXPECT_EQ(rows.Mark(Row("Boss")), "Owner");
  EXPECT_EQ(rows.Mark(Row("Ann")), "Admin");
  EXPECT_EQ(rows.Mark(Row("Mod")), "Moderator");
  EXPECT_EQ(rows.Mark(Row("Bob")), "");
  // The role is the first argument. Letter case does not hide the affiliation: "Owner" counts like
  // "owner".
  EXPECT_EQ(rooms::RoleMark("MODERATOR", "Owner"), "Owner");
  // A member who leaves: the row goes while the store still lists him.
  rows.RemoveMember("Bob");
  rows.RemoveMember("Nobody");
  EXPECT_EQ(Row("Bob"), nullptr);
  EXPECT_EQ(model.GetCount(), 5u);
}

TEST_F(MemberRowsTest, MenusForSelfAdminMutedAndOthers) {
  // The second argument is the own user, by which the row "Me", with the JID me@mur, is known as
  // oneself.
  auto self = rows.Menu(Row("Me"), "me");
  EXPECT_EQ(self.resource, rooms::kMenuMember);
  EXPECT_TRUE(self.IsGreyed(rooms::kCmdPrivateChat));
  EXPECT_TRUE(self.IsGreyed(rooms::kCmdAddContact));
  EXPECT_TRUE(self.IsGreyed(rooms::kCmdMute));
  // Mute and unmute share one place in the menu: the one that does not apply is removed, whereas a
  // command that is merely not allowed stays and is greyed.
  EXPECT_TRUE(self.IsRemoved(rooms::kCmdUnmute));
  // The user does not put himself out; for the others, the owner too,
  // the service decides.
  EXPECT_TRUE(self.IsGreyed(rooms::kCmdKick));
  EXPECT_TRUE(self.IsGreyed(rooms::kCmdBanJid));
  auto owner = rows.Menu(Row("Boss"), "me");
  EXPECT_FALSE(owner.IsGreyed(rooms::kCmdKick));
  EXPECT_FALSE(owner.IsGreyed(rooms::kCmdBanJid));
  EXPECT_FALSE(owner.IsGreyed(rooms::kCmdPrivateChat));

  // An admin cannot be muted, but kicking and banning him stay open even though the own
  // affiliation is just member.
  auto admin = rows.Menu(Row("Ann"), "me");
  EXPECT_TRUE(admin.IsGreyed(rooms::kCmdMute));
  EXPECT_TRUE(admin.IsRemoved(rooms::kCmdUnmute));
  EXPECT_FALSE(admin.IsGreyed(rooms::kCmdPrivateChat));
  EXPECT_FALSE(admin.IsGreyed(rooms::kCmdKick));
  EXPECT_FALSE(admin.IsGreyed(rooms::kCmdBanJid));

  auto other = rows.Menu(Row("Bob"), "me");
  EXPECT_TRUE(other.greyed.empty());
  EXPECT_TRUE(other.IsRemoved(rooms::kCmdUnmute));
  EXPECT_FALSE(other.IsRemoved(rooms::kCmdMute));

  // Muting toggles in the store; the menu then offers unmuting.
  EXPECT_TRUE(rows.RunCommand(rooms::kCmdMute, Row("Bob"), env));
  EXPECT_TRUE(rows.IsMuted(Row("Bob")));
  auto muted = rows.Menu(Row("Bob"), "me");
  EXPECT_TRUE(muted.IsRemoved(rooms::kCmdMute));
  EXPECT_FALSE(muted.IsRemoved(rooms::kCmdUnmute));
  EXPECT_TRUE(rows.RunCommand(rooms::kCmdUnmute, Row("Bob"), env));
  EXPECT_FALSE(rows.IsMuted(Row("Bob")));
  // Muting and unmuting changed the store and sent nothing to the room.
  EXPECT_TRUE(channel.sent.empty());

  // Without a real JID there is no one to add or ban by JID.
  auto ghost = rows.Menu(Row("Ghost"), "me");
  EXPECT_TRUE(ghost.IsGreyed(rooms::kCmdAddContact));
  EXPECT_TRUE(ghost.IsGreyed(rooms::kCmdBanJid));
  // The command itself refuses as well, so a caller that skips the menu cannot send a ban or add a
  // contact with an empty JID.
  EXPECT_FALSE(rows.RunCommand(rooms::kCmdBanJid, Row("Ghost"), env));
  EXPECT_FALSE(rows.RunCommand(rooms::kCmdAddContact, Row("Ghost"), env));
  EXPECT_TRUE(channel.sent.empty());
  EXPECT_TRUE(added.empty());
}

TEST_F(MemberRowsTest, EachCommandSendsItsAdminItem) {
  // Voice, moderator and kick change the role, which lasts for the visit; member, admin and ban
  // change the affiliation. Revoking steps down to the level below instead of clearing everything:
  // a former moderator becomes participant, a former admin becomes member. The last entry names
  // Bob by his real JID, the others by nickname.
  struct Case {
    UINT id;
    const char* item;
  } cases[] = {
      {rooms::kCmdGrantVoice, "<item nick='Bob' role='participant'/>"},
      {rooms::kCmdRevokeVoice, "<item nick='Bob' role='visitor'/>"},
      {rooms::kCmdGrantMember, "<item nick='Bob' affiliation='member'/>"},
      {rooms::kCmdRevokeMember, "<item nick='Bob' affiliation='none'/>"},
      {rooms::kCmdGrantModerator, "<item nick='Bob' role='moderator'/>"},
      {rooms::kCmdRevokeModerator, "<item nick='Bob' role='participant'/>"},
      {rooms::kCmdGrantAdmin, "<item nick='Bob' affiliation='admin'/>"},
      {rooms::kCmdRevokeAdmin, "<item nick='Bob' affiliation='member'/>"},
      {rooms::kCmdKick, "<item nick='Bob' role='none'/>"},
      {rooms::kCmdBanNick, "<item nick='Bob' affiliation='forbidden'/>"},
      {rooms::kCmdBanJid, "<item jid='bob@mur' affiliation='outcast'/>"},
  };
  // No answer from the room is fed back, so Bob's row and rights stay as they were and each
  // command starts from the same state. Clearing first makes the count of one hold for that
  // command alone.
  for (const Case& c : cases) {
    channel.sent.clear();
    EXPECT_TRUE(rows.RunCommand(c.id, Row("Bob"), env)) << c.id;
    ASSERT_EQ(channel.sent.size(), 1u) << c.id;
    EXPECT_NE(LastSent().find("to='talk@conference.mur'"), std::string::npos) << LastSent();
    EXPECT_NE(LastSent().find("muc#admin"), std::string::npos) << LastSent();
    EXPECT_NE(LastSent().find(c.item), std::string::npos) << c.id << " " << LastSent();
  }
  // Unban acts only below a forbidden-list group, which rows never have.
  channel.sent.clear();
  EXPECT_FALSE(rows.RunCommand(rooms::kCmdUnban, Row("Bob"), env));
  // The real JID goes to the program's side, not to the room, so the channel stays empty.
  EXPECT_TRUE(rows.RunCommand(rooms::kCmdAddContact, Row("Bob"), env));
  EXPECT_EQ(added, std::vector<std::string>{"bob@mur"});
  EXPECT_TRUE(channel.sent.empty());
}

TEST_F(MemberRowsTest, PrivateChatFoundOrCreatedNeverWithSelf) {
  // The own row is turned down before any window is looked up, as the empty asked list shows.
  EXPECT_FALSE(rows.Activate(Row("Me"), env));
  EXPECT_TRUE(asked.empty());
  // With no window found, one is opened for the address room/nickname and the handle returned by
  // that call, 0x77, is what gets shown.
  EXPECT_TRUE(rows.Activate(Row("Bob"), env));
  EXPECT_EQ(opened, std::vector<std::string>{"talk@conference.mur/Bob"});
  EXPECT_EQ(shown, std::vector<HWND>{reinterpret_cast<HWND>(0x77)});
  existing = reinterpret_cast<HWND>(0x55);
  // A private chat runs through the room, so Ghost can have one without a real JID. The window
  // already open is shown and opened keeps its single entry.
  EXPECT_TRUE(rows.RunCommand(rooms::kCmdPrivateChat, Row("Ghost"), env));
  EXPECT_EQ(opened.size(), 1u);
  EXPECT_EQ(shown.back(), existing);
  EXPECT_EQ(asked.back(), "talk@conference.mur/Ghost");
}

TEST_F(MemberRowsTest, TheUserInformationCommandShowsTheMainWindowsContactCard) {
  // Must be alive when the command runs, since the program's own room side, used here in place of
  // the double, passes the card to the main window.
  testsupport::RecordingMainWindow main;
  rooms::IRoomSide& program = rooms::ProgramRoomSide();
  EXPECT_TRUE(rows.RunCommand(rooms::kCmdUserInfo, Row("Bob"), program, POINT{40, 50}));
  ASSERT_EQ(main.cards.size(), 1u);
  // The card is asked for by the nickname in the row, not by bob@mur.
  EXPECT_EQ(main.cards[0].jid, "Bob");
  EXPECT_TRUE(main.cards[0].hasPoint);
  EXPECT_EQ(main.cards[0].point.x, 40);
  EXPECT_EQ(main.cards[0].point.y, 50);
  EXPECT_EQ(main.cards[0].leftOf, 0);
  EXPECT_TRUE(channel.sent.empty());
}

// ----- a room window's members and administration -----

class RoomViewAdminTest : public roomtest::RoomFixture {
 protected:
  // Enters the room but adds neither members nor rows; the tests choose the order in which
  // presences and MemberJoined calls arrive. Bob alone has a private chat window, 0x42, and
  // closing must be asked with that same handle.
  RoomViewAdminTest() : rows(model, rooms), admin(rooms, env) {
    channel.user = "me";
    List("<item jid='talk@conference.mur' name='Talk (0/50)'/>");
    EXPECT_EQ(rooms.EnterRoom("talk@conference.mur", "", 1, "Me"), 1);
    env.findChatFrame = [this](const CJabberID& jid) -> HWND {
      return jid.Full() == "talk@conference.mur/Bob" ? reinterpret_cast<HWND>(0x42) : nullptr;
    };
    env.closeChat = [this](HWND frame, const CJabberID& jid) {
      closed.push_back(jid.Full());
      EXPECT_EQ(frame, reinterpret_cast<HWND>(0x42));
    };
  }
  void Presence(const char* nick, const char* affiliation, const char* jid = "") {
    // The role is fixed because these tests turn on the affiliation.
    std::string item = std::string("<item affiliation='") + affiliation + "' role='participant'";
    if (*jid) item += std::string(" jid='") + jid + "'";
    Feed(std::string("<presence from='talk@conference.mur/") + nick +
         "'><x xmlns='http://jabber.org/protocol/muc#user'>" + item + "/></x></presence>");
  }
  TreeModel model;
  rooms::MemberRows rows;
  roomtest::RoomSideDouble env;
  // Declared after env, which its constructor is given.
  rooms::RoomViewAdmin admin;
  const CJabberID own{"talk@conference.mur/Me"};
  std::vector<std::string> closed;
};

TEST_F(RoomViewAdminTest, OwnAffiliationDecidesTheListRequests) {
  // "Owner" with a capital checks that the rights are compared without regard to case, while
  // OwnAffiliation hands the text back as received.
  struct Case {
    const char* affiliation;
    size_t requests;
  } cases[] = {{"member", 0}, {"admin", 3}, {"Owner", 3}};
  for (const Case& c : cases) {
    // Others arrive before the own presence and are listed all the same.
    Presence("Bob", "none", "bob@mur");
    admin.MemberJoined(rows, own, "Bob", 1, -1);
    Presence("Me", c.affiliation, "me@mur");
    channel.sent.clear();
    // The own arrival is the moment the rights become known, so the list requests go out here and
    // not when Bob joined.
    admin.MemberJoined(rows, own, "Me", 1, -1);
    EXPECT_EQ(channel.sent.size(), c.requests) << c.affiliation;
    for (const std::string& sent : channel.sent)
      EXPECT_NE(sent.find("to='talk@conference.mur'"), std::string::npos) << sent;
    EXPECT_EQ(rows.OwnAffiliation(), c.affiliation);
    EXPECT_EQ(rows.RoomJid(), "talk@conference.mur");
    // The rows are kept from round to round: later rounds report Bob and Me again, and both must
    // be recognised as shown already.
    EXPECT_EQ(model.GetCount(), 2u) << c.affiliation;
  }
  // A member the room store does not know is shown by the nickname given,
  // and nothing is asked of the store or sent; it goes by the nickname too.
  channel.sent.clear();
  admin.MemberJoined(rows, own, "Stranger", 1, -1);
  // The room is unknown to the store and "Me" is already shown, so no row is added. Nothing is
  // requested either, although the last affiliation seen was Owner. The three rows are Bob, Me and
  // Stranger.
  admin.MemberJoined(rows, CJabberID("nowhere@conference.mur/Me"), "Me", 1, -1);
  EXPECT_TRUE(channel.sent.empty());
  EXPECT_EQ(model.GetCount(), 3u);
  EXPECT_EQ(rows.Mark(model.GetNextSiblingItem(model.GetNextSiblingItem(model.GetRootItem()))), "");
  admin.MemberLeft(rows, CJabberID("talk@conference.mur"), "Stranger");
  EXPECT_EQ(model.GetCount(), 2u);
}

TEST_F(RoomViewAdminTest, MembersPresentBeforeTheOwnPresenceAreShownWithIt) {
  // The room reports those present first; the window opens on the own one.
  Presence("Ann", "none", "ann@mur");
  Presence("Bob", "admin", "bob@mur");
  Presence("Me", "member", "me@mur");
  // This single call brings in Ann and Bob too, out of the store and in the order they were
  // reported, with Bob's admin mark already in place.
  admin.MemberJoined(rows, own, "Me", 1, -1);
  std::vector<std::string> shown;
  for (HTREEITEM i = model.GetRootItem(); i; i = model.GetNextSiblingItem(i)) shown.push_back(model.GetItemText(i));
  EXPECT_EQ(shown, (std::vector<std::string>{"Ann", "Bob", "Me"}));
  EXPECT_EQ(rows.Mark(model.GetNextSiblingItem(model.GetRootItem())), "Admin");
}

TEST_F(RoomViewAdminTest, LeavingClosesThePrivateChatAndRightsGoOnePerNumber) {
  Presence("Bob", "none", "bob@mur");
  Presence("Ann", "none", "ann@mur");
  admin.MemberJoined(rows, own, "Bob", 1, -1);
  admin.MemberJoined(rows, own, "Ann", 1, -1);
  // Ann has no private chat window, so there is nothing to close; her row goes all the same.
  admin.MemberLeft(rows, CJabberID("talk@conference.mur"), "Ann");
  EXPECT_TRUE(closed.empty());
  admin.MemberLeft(rows, CJabberID("talk@conference.mur"), "Bob");
  EXPECT_EQ(closed, std::vector<std::string>{"talk@conference.mur/Bob"});
  EXPECT_EQ(model.GetCount(), 0u);

  channel.sent.clear();
  // Action 1 bans. Every number becomes a JID at mur and gets a stanza of its own, in list order,
  // and the result counts them. The resource "/Me" is dropped from the address, because
  // administration is sent to the room itself.
  EXPECT_EQ(admin.ApplyRights(CJabberID("talk@conference.mur/Me"), 1, {"10001", "10002", "10003"}), 3);
  ASSERT_EQ(channel.sent.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    const std::string want = "<item jid='1000" + std::to_string(i + 1) + "@mur' affiliation='outcast'/>";
    EXPECT_NE(channel.sent[i].find(want), std::string::npos) << channel.sent[i];
    EXPECT_NE(channel.sent[i].find("to='talk@conference.mur'"), std::string::npos) << channel.sent[i];
  }
  channel.sent.clear();
  // A negative action or an empty list yields 0, an empty word false, and in these cases nothing
  // goes out.
  EXPECT_EQ(admin.ApplyRights(CJabberID("talk@conference.mur"), -1, {"10001"}), 0);
  EXPECT_EQ(admin.ApplyRights(CJabberID("talk@conference.mur"), 2, {}), 0);
  EXPECT_FALSE(admin.ForbidWord(CJabberID("talk@conference.mur"), ""));
  EXPECT_TRUE(channel.sent.empty());
  EXPECT_TRUE(admin.ForbidWord(CJabberID("talk@conference.mur"), "spam"));
  EXPECT_NE(LastSent().find("<item word='spam' affiliation='sensitivity'/>"), std::string::npos) << LastSent();
}

TEST(AuthorityNumbers, SplitSkipsEmptyPiecesAndExactDuplicates) {
  std::vector<std::string> list;
  rooms::AddNumbers(&list, "10001 10002");
  // Blanks at the ends and the double one in the middle produce no entries. "10001" is skipped as
  // known, but "1000" is kept although it begins like two listed numbers, because whole numbers
  // are compared. New ones go to the end: 1000, then 10003.
  rooms::AddNumbers(&list, " 1000  10001 10003 ");
  rooms::AddNumbers(&list, "");
  EXPECT_EQ(list, (std::vector<std::string>{"10001", "10002", "1000", "10003"}));
}

}  // namespace
