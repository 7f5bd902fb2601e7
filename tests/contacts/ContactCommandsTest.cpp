// The contact tree's menus and commands: which items each menu greys, whom
// the commands act on and what they send; the menus opened by a right click
// through the window system's events, answered by the test.
#include <gtest/gtest.h>

#include <QDir>
#include <QTest>
#include <memory>

#include "app/contacts/ContactDlg.h"
#include "app/contacts/ContactMenus.h"
#include "app/ui/Menu.h"
#include "app/uikit/MenuEx.h"
#include "app/ui/Services.h"
#include "app/ui/UiRuntime.h"
#include "tests/contacts/ContactListHostDouble.h"
#include "tests/contacts/ChatDoubles.h"
#include "tests/support/MainWindowDouble.h"
#include "tests/support/MenuPicture.h"
#include "tests/roster/RosterTestUtil.h"
#include "tests/support/ChatHostDouble.h"

namespace {

using namespace contacts;
using rostertest::TempDir;
using rostertest::TestClient;
using rostertest::U8;

// Checks the contact tree's menus at two levels. The first tests call the functions that plan a
// menu or pick the contacts to delete, with plain values. The CommandTest cases build a real panel
// on a roster fed as XML, send mouse and key events to its top window, and let a handler answer
// each menu that opens. Results are read from the outgoing channel, the recorded chat windows, the
// host double and the message boxes. A line must be expanded into view before it is clicked,
// because clicks go by its position.
TEST(ContactMenus, WhatEachMenuGreys) {
  // Logged off: the group menu is entirely greyed.
  MenuPlan off = GroupMenu(false, kGroupData, true, false, {"x"});
  // The comparison is on the whole list, so it fixes the order as well as the members. The group
  // to move to is dropped too, although one was passed in.
  EXPECT_EQ(off.greyed, (std::vector<UINT>{kCmdNewGroup, kCmdRenameGroup, kCmdDeleteGroup, kCmdMessageGroup,
                                           kCmdOnlineOnly}));
  EXPECT_TRUE(off.names.empty());
  // A network group's subgroup cannot be renamed or deleted; an empty group
  // sends no group message; the other groups are offered to move to.
  MenuPlan sub = GroupMenu(true, kReservedSubgroupData, false, true, {"A", "B"});
  EXPECT_TRUE(sub.IsGreyed(kCmdRenameGroup) && sub.IsGreyed(kCmdDeleteGroup) && sub.IsGreyed(kCmdMessageGroup));
  EXPECT_FALSE(sub.IsGreyed(kCmdNewGroup));
  // The item is a switch whose text names what a click would do. With the online-only view on, it
  // offers to show everyone; with it off, it offers to show those online.
  EXPECT_EQ(sub.texts, (std::vector<std::pair<UINT, std::string>>{{kCmdOnlineOnly, "显示所有联系人"}}));
  EXPECT_EQ(sub.submenuText, "转移组");
  EXPECT_EQ(sub.submenuPosition, 2u);
  EXPECT_EQ(sub.firstCommand, kCmdMoveGroupFirst);
  EXPECT_EQ(GroupMenu(true, kGroupData, true, false, {}).texts[0].second, "仅显示在线联系人");

  // The contact menu: the many-person chat needs two chosen; another
  // network's contact has no card, nickname, deletion or blacklist; logged
  // off leaves the move submenu, the space and the location.
  EXPECT_TRUE(ContactMenu(true, true, true, 1, {}).IsGreyed(kCmdOpenMultiChat));
  // The fourth argument is the number of chosen contacts; going from 1 to 2 is what enables the
  // item.
  EXPECT_FALSE(ContactMenu(true, true, true, 2, {}).IsGreyed(kCmdOpenMultiChat));
  EXPECT_TRUE(ContactMenu(true, true, false, 2, {}).IsGreyed(kCmdLocation));
  MenuPlan msn = ContactMenu(true, false, false, 0, {});
  for (UINT c : {kCmdCard, kCmdRenameContact, kCmdDeleteContact, kCmdBlacklist}) EXPECT_TRUE(msn.IsGreyed(c)) << c;
  MenuPlan loggedOff = ContactMenu(false, true, true, 3, {"G"});
  for (UINT c : {kCmdSpace, kCmdLocation}) EXPECT_FALSE(loggedOff.IsGreyed(c)) << c;
  EXPECT_TRUE(loggedOff.IsGreyed(kCmdOpenChat));
  EXPECT_EQ(loggedOff.submenuText, "移动好友至");
  EXPECT_EQ(loggedOff.submenuPosition, 7u);

  // The tree's own menu.
  EXPECT_EQ(TreeMenu(false, true, 2).greyed, (std::vector<UINT>{kCmdNewGroup, kCmdOnlineOnly, kCmdClearChoice}));
  // With nothing chosen there is nothing to clear, so that item is the single grey one, even when
  // logged in.
  EXPECT_EQ(TreeMenu(true, false, 0).greyed, std::vector<UINT>{kCmdClearChoice});
  EXPECT_TRUE(TreeMenu(true, true, 1).greyed.empty());
  EXPECT_EQ(TreeMenu(true, true, 1).texts[0].second, "显示所有联系人");

  EXPECT_TRUE(StrangerMenu(1).greyed.empty());
  // With two strangers chosen, the items that need one person go grey, and removal stays because
  // it works on several.
  EXPECT_EQ(StrangerMenu(2).greyed.size(), 4u);
  EXPECT_FALSE(StrangerMenu(2).IsGreyed(kCmdRemoveStranger));
  EXPECT_FALSE(BlacklistMenu(3).IsGreyed(kCmdUnblacklist));
  EXPECT_TRUE(BlacklistMenu(3).IsGreyed(kCmdBlacklistToFriends));
}

TEST(ContactMenus, DeleteActsOnTheContactUnderTheMenuUnlessItIsChosen) {
  // Stands in for the roster: 303 is the one contact it no longer lists.
  auto listed = [](DWORD id, void*) { return id != 303; };
  EXPECT_EQ(DeleteTargets(101, {202, 303, 404}, listed, nullptr), std::vector<DWORD>{101});
  // 202 was clicked and is among the chosen, so the whole choice is taken, less the unlisted 303.
  // When 101 is clicked outside the choice, it is taken alone.
  EXPECT_EQ(DeleteTargets(202, {202, 303, 404}, listed, nullptr), (std::vector<DWORD>{202, 404}));
  // The clicked contact must be listed as well, so the result can be empty and a caller has to
  // cope with no targets.
  EXPECT_EQ(DeleteTargets(303, {}, listed, nullptr), std::vector<DWORD>{});
}

// A panel on a roster of 25 contacts in one group and two in another.
class CommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string items;
    for (int i = 0; i < 25; ++i)
      items += "<item jid='u" + std::to_string(i) + "@mur' subscription='both'><group>big</group></item>";
    items += "<item jid='a@mur' subscription='both'><group>small</group></item>";
    items += "<item jid='b@mur' subscription='both'><group>small</group></item>";
    // The roster is asked for first; the XML fed next is the reply, with the id rosterinit.
    ASSERT_EQ(client.roster.DownloadRoster(dir.path().c_str()), 1);
    client.Feed("<iq type='result' id='rosterinit'><query xmlns='jabber:iq:roster'>" + items + "</query></iq>");
    // Throws away what the login steps sent, so that a test counts its own messages alone.
    client.channel.Take();
    host.Create("", WS_POPUP | WS_VISIBLE, CRect(30, 30, 250, 530), nullptr, 0);
    panel = std::make_unique<CContactDlg>(&client.roster, client.GetCommunity(), &host);
    // The panel gets a pointer to env, so a test can still replace one of these functions after
    // this set-up. Deleting is only recorded: the contact stays in the roster and the tree.
    env.loggedIn = [] { return true; };
    env.ownJid = [] { return CJabberID("me@mur/win"); };
    env.deleteContact = [this](const std::string& jid) { deleted.push_back(jid); };
    panel->SetHost(&env);
    ASSERT_TRUE(panel->Create(&host));
    panel->MoveWindow(0, 0, 220, 500);
    panel->ShowWindow(SW_SHOW);
    // The tests send their clicks to this native window, so it has to be on screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    panel->RefreshContacts();
    tree = panel->Tree(0);
    // Answers each message box with OK at once and keeps its text, so no test waits for a user.
    SetMessageBoxHandler([this](const MessageBoxRequest& r) {
      boxes.push_back(r.text);
      return IDOK;
    });
  }
  void TearDown() override {
    SetMessageBoxHandler(nullptr);
    SetPopupMenuHandler(nullptr);
    // The panel must go here rather than with the other members. It holds a pointer to env, which
    // is declared after it and would otherwise be destroyed before it. It is also a child of host,
    // which is destroyed next.
    panel.reset();
    host.DestroyWindow();
  }
  // Looks through the top-level lines alone and returns null for a name that is not there, which a
  // test uses to see that a moved group has gone.
  HTREEITEM Group(const char* name) {
    for (HTREEITEM c = tree->GetRootItem(); c; c = tree->GetNextSiblingItem(c))
      if (tree->Model().GroupName(c) == name) return c;
    return nullptr;
  }
  // Gives a point in the host's coordinates, since the events are sent to the host's window. It
  // lies 10 pixels into the line's text, halfway down, which keeps clear of the mark at the row's
  // left edge.
  QPoint PointOf(HTREEITEM line) {
    CRect rc;
    tree->GetItemRect(line, &rc, TRUE);
    return tree->mapTo(&host, QPoint(rc.left + 10, rc.top + rc.Height() / 2));
  }
  // Right-clicks the line and answers the menu with command (0: none);
  // returns the menu's enabled commands.
  std::vector<UINT> RightClick(HTREEITEM line, UINT command) {
    std::vector<UINT> shown;
    SetPopupMenuHandler([&](const PopupMenuRequest& r) {
      shown = MenuCommands(*r.menu);
      return command;
    });
    QTest::mouseClick(host.windowHandle(), Qt::RightButton, {}, PointOf(line));
    // Lets posted events run before the menu's commands are returned, so the chosen command has
    // had its effect when the caller looks.
    PumpUiEvents();
    return shown;
  }
  // The roster is searched by JID and gives an index, while the tree's lines and its choice use
  // the contact's ID, so both steps are needed.
  DWORD IdOf(const char* jid) { return client.roster.GetID(client.roster.Find(jid, 0)); }

  TempDir dir;
  TestClient client;
  CWnd host;
  std::unique_ptr<CContactDlg> panel;
  CContactList* tree = nullptr;
  std::vector<std::string> boxes, deleted;
  contactstest::ChatWindows chats;
  // What the panel asks of the program.
  contactstest::ContactListHostDouble env;
  // The session's chat windows the panel finds.
  testsupport::ChatHostDouble session;
};

TEST_F(CommandTest, GroupMessageChoosesTwentyWithOneWarning) {
  const std::vector<UINT> shown = RightClick(Group("big"), kCmdMessageGroup);
  EXPECT_NE(std::find(shown.begin(), shown.end(), kCmdMessageGroup), shown.end());
  EXPECT_NE(std::find(shown.begin(), shown.end(), kCmdMoveGroupFirst), shown.end()) << "转移组 to small";
  // The group has 25 contacts, so the choice stops at 20 and the last five are left out. The
  // single box text checked next shows that the user is told once, not five times.
  EXPECT_EQ(tree->GetSelectedCount(), 20);
  EXPECT_EQ(boxes, std::vector<std::string>{"一条消息最多只可以同时发给 20 位用户"});
  ASSERT_NE(chats.Last(), nullptr);
  // The combined window is opened on the user's own JID, and the contacts are added to it as
  // recipients.
  EXPECT_EQ(chats.log.front(), "create 2 me@mur/win");
  EXPECT_EQ(chats.Last()->view.recipients.size(), 20u) << "the multi-person window for the 20";
  EXPECT_EQ(chats.Shown(), std::vector<std::string>{"me@mur/win 1"});
}

TEST_F(CommandTest, GroupMessageAndCtrlClicksFillTheOpenCombinedWindow) {
  contactstest::ChatWindow* own = chats.Make("own");
  // Make alone does not register a window. Adding it under the user's own JID is what lets the
  // panel find it, so the command fills this one.
  session.windows.Add(CJabberID("me@mur/win"), &own->view, kRegistryChat);
  RightClick(Group("small"), kCmdMessageGroup);
  EXPECT_EQ(own->view.recipients, (std::vector<std::string>{"a@mur", "b@mur"}));
  // Both lists are emptied, so that the clicks below start from no recipients and no choice.
  own->view.ClearRecipients();
  tree->ClearSelection();

  // Ctrl-clicks on three contacts add all three; a second one on a chosen
  // contact removes it again.
  HTREEITEM big = Group("big");
  tree->Expand(big, TVE_EXPAND);
  PumpUiEvents();
  QWindow* win = host.windowHandle();
  auto ctrlClick = [&](const char* jid) {
    // Control is pressed as a real key before each click because the modifier on the mouse event
    // is not enough: the last click of this test carries it too and still counts as plain.
    QTest::keyPress(win, Qt::Key_Control);
    QTest::mouseClick(win, Qt::LeftButton, Qt::ControlModifier, PointOf(tree->Model().FindItemByData(nullptr, IdOf(jid))));
  };
  for (const char* jid : {"u1@mur", "u10@mur", "u11@mur"}) ctrlClick(jid);
  EXPECT_EQ(own->view.recipients, (std::vector<std::string>{"u1@mur", "u10@mur", "u11@mur"}));
  EXPECT_EQ(tree->GetSelectedCount(), 3);
  ctrlClick("u10@mur");
  EXPECT_EQ(own->view.recipients, (std::vector<std::string>{"u1@mur", "u11@mur"}));
  EXPECT_FALSE(tree->IsSelected(IdOf("u10@mur")));
  // Another key after Ctrl: the click counts as a plain one and chooses
  // only that contact; the window keeps its recipients.
  QTest::keyPress(win, Qt::Key_Control);
  QTest::keyClick(win, Qt::Key_A);
  QTest::mouseClick(win, Qt::LeftButton, Qt::ControlModifier, PointOf(tree->Model().FindItemByData(nullptr, IdOf("u12@mur"))));
  QTest::keyRelease(win, Qt::Key_Control);
  EXPECT_EQ(tree->GetSelectedCount(), 1);
  // The plain click changed the choice to u12 but left u1 and u11 in the window, so the choice and
  // the recipients can differ from here on.
  EXPECT_EQ(own->view.recipients.size(), 2u);
  // The registry holds a plain pointer to a view that chats owns, so the entry is taken out before
  // the test's objects go.
  session.windows.RemoveWindow(&own->view);
}

TEST_F(CommandTest, TheNewBlogMarkOpensTheSpaceOnce) {
  std::vector<std::string> spaces;
  env.querySpace = [&](const std::string& user) { spaces.push_back(user); };
  tree->Expand(Group("small"), TVE_EXPAND);
  PumpUiEvents();
  const int index = client.roster.Find("a@mur", 0);
  client.roster.SetNewBlog(index, 1);
  HTREEITEM a = tree->Model().FindItemByData(nullptr, IdOf("a@mur"));
  CRect row;
  ASSERT_TRUE(tree->GetRowRect(a, &row, FALSE));
  // The mark sits at the left of the row, outside the text. The point is therefore taken from the
  // whole row's rectangle, not from the text rectangle that PointOf uses.
  const QPoint mark = tree->mapTo(&host, QPoint(row.left + 5, row.top + row.Height() / 2));
  QTest::mouseClick(host.windowHandle(), Qt::LeftButton, {}, mark);
  // The space is asked for by user name, so a@mur arrives as "a".
  EXPECT_EQ(spaces, std::vector<std::string>{"a"});
  EXPECT_FALSE(client.roster.IsNewBlog(index));
  EXPECT_EQ(tree->GetSelectedCount(), 0) << "the click ends at the mark";
  QTest::mouseClick(host.windowHandle(), Qt::LeftButton, {}, mark);
  EXPECT_EQ(spaces.size(), 1u) << "the mark is gone";
}

// A history window that records how it was asked to open.
class RecordingHistory : public IChatHistory {
 public:
  CWnd* GetWnd() override { return nullptr; }
  void ResetState() override { calls.push_back("reset"); }
  void ClearSearch() override { calls.push_back("clear"); }
  void Reload() override { calls.push_back("reload"); }
  void SetSearchCategory(int category) override { calls.push_back("category " + std::to_string(category)); }
  void SetPeer(const std::string& jid, int recordMode) override {
    calls.push_back("peer " + jid + " " + std::to_string(recordMode));
  }
  std::vector<std::string> calls;
};

TEST_F(CommandTest, CardsAndHistoryOpenThroughTheMainWindowAndTheHistoryWindow) {
  testsupport::RecordingMainWindow main;
  RecordingHistory history;
  // The history double lives on this test's stack and the factory lends out its address, so the
  // factory is taken away again at the end of the test.
  neighbours::SetChatHistoryFactory([&](CWnd*) -> IChatHistory* { return &history; });
  tree->Expand(Group("small"), TVE_EXPAND);
  PumpUiEvents();
  HTREEITEM a = tree->Model().FindItemByData(nullptr, IdOf("a@mur"));

  // The card of a contact: its bare JID, placed left of the main window's
  // left edge, level with the line's text.
  RightClick(a, kCmdCard);
  ASSERT_EQ(main.cards.size(), 1u);
  EXPECT_EQ(main.cards[0].jid, "a@mur");
  EXPECT_EQ(main.cards[0].leftOf, 1);
  ASSERT_TRUE(main.cards[0].hasPoint);
  CRect text, top;
  tree->GetItemRect(a, &text, TRUE);
  // The card's point is in screen coordinates, while the item rectangle is relative to the tree,
  // so it is converted before the comparison.
  tree->ClientToScreen(&text);
  host.GetWindowRect(&top);
  EXPECT_EQ(main.cards[0].point.x, top.left);
  EXPECT_EQ(main.cards[0].point.y, text.top);

  // Its history: the contact's records, found among the contacts.
  RightClick(a, kCmdHistory);
  // The order matters: the category and the peer are set first and the reload comes last, so that
  // it reads the records of the new peer.
  EXPECT_EQ(history.calls, (std::vector<std::string>{"category 0", "peer a@mur 1", "reload"}));

  // A stranger's card and history, from the strangers' pane.
  panel->AddStranger(CJabberID("s1@mur/win"));
  CContactList* strangers = panel->Tree(1);
  // A command sent directly, without a menu, acts on the caret line, so the caret is put on the
  // stranger first.
  strangers->SelectItem(strangers->GetRootItem());
  strangers->SendMessage(WM_COMMAND, kCmdCard, 0);
  ASSERT_EQ(main.cards.size(), 2u);
  // The stranger was added with a resource, and the card is asked for with the bare JID.
  EXPECT_EQ(main.cards[1].jid, "s1@mur");
  EXPECT_EQ(main.cards[1].leftOf, 1);
  history.calls.clear();
  strangers->SendMessage(WM_COMMAND, kCmdHistory, 0);
  EXPECT_EQ(history.calls, (std::vector<std::string>{"category 1", "peer s1@mur 1", "reload"}));

  // A line whose contact the roster no longer lists: no peer, no category.
  client.Feed("<iq type='set'><query xmlns='jabber:iq:roster'><item jid='b@mur' subscription='remove'/>"
              "</query></iq>");
  tree->SelectItem(tree->Model().FindItemByData(nullptr, IdOf("u0@mur")));
  history.calls.clear();
  HTREEITEM small = Group("small");
  HTREEITEM gone = nullptr;
  // The line is looked up by its text because b@mur has left the roster and can no longer be found
  // by ID. The tree has not been refreshed, so the line itself is still there.
  for (HTREEITEM c = tree->GetChildItem(small); c; c = tree->GetNextSiblingItem(c))
    if (tree->GetItemText(c) == "b") gone = c;
  ASSERT_TRUE(gone);
  tree->SelectItem(gone);
  tree->SendMessage(WM_COMMAND, kCmdHistory, 0);
  // With no roster entry, the peer is empty and the category is 65535, the same pair that a group
  // line uses for every record.
  EXPECT_EQ(history.calls, (std::vector<std::string>{"category 65535", "peer  1", "reload"}));
  neighbours::SetChatHistoryFactory(nullptr);
}

TEST_F(CommandTest, AClearedNameTellsTheMainWindowBeforeAskingTheVcard) {
  testsupport::RecordingMainWindow main;
  // Starts at a value the callback would not give, so the 0 checked below proves that the callback
  // ran and found the channel empty.
  size_t sentBefore = 99;
  main.onNickRefresh = [&] { sentBefore = client.channel.Take().size(); };
  tree->Expand(Group("small"), TVE_EXPAND);
  HTREEITEM a = tree->Model().FindItemByData(nullptr, IdOf("a@mur"));
  // A null text stands for a name the user cleared.
  ASSERT_TRUE(tree->OnEndRename(a, nullptr));
  EXPECT_EQ(main.log, std::vector<std::string>{"nick-refresh"});
  EXPECT_EQ(sentBefore, 0u) << "nothing asked yet";
  // The callback has already emptied the channel, so what is taken here was sent after the main
  // window was told.
  const std::vector<std::string> after = client.channel.Take();
  ASSERT_FALSE(after.empty());
  EXPECT_NE(after.back().find("vcard-temp"), std::string::npos) << after.back();
}

TEST_F(CommandTest, MovingAGroupSendsEveryContactToTheTarget) {
  RightClick(Group("small"), kCmdMoveGroupFirst);  // "big" is the only other group
  const std::vector<std::string> sent = client.channel.Take();
  // One message for each of the two contacts, a and b; the group itself has no message of its own.
  ASSERT_EQ(sent.size(), 2u);
  for (const std::string& s : sent) EXPECT_NE(s.find("<group>big</group>"), std::string::npos) << s;
  // Once its contacts have moved, the empty group's line is removed as well.
  EXPECT_EQ(Group("small"), nullptr);
}

TEST_F(CommandTest, DeleteFollowsTheChoiceAndRightClickKeepsTwoChosen) {
  const DWORD a = IdOf("a@mur"), b = IdOf("b@mur"), u0 = IdOf("u0@mur");
  tree->Expand(Group("small"), TVE_EXPAND);
  tree->SelectOnly(a);
  tree->AddToSelection(b);
  // On a chosen contact: both chosen stay and both are deleted.
  std::vector<UINT> shown = RightClick(tree->Model().FindItemByData(nullptr, a), kCmdDeleteContact);
  // The item for a chat with several people is enabled, which shows that the right click did not
  // reduce the choice to one.
  EXPECT_NE(std::find(shown.begin(), shown.end(), kCmdOpenMultiChat), shown.end());
  EXPECT_EQ(deleted, (std::vector<std::string>{"a@mur", "b@mur"}));
  // On another contact (the choice then holds two): only that one.
  deleted.clear();
  // Closes the small group and opens the big one to bring u0 into view. The choice is kept by
  // contact ID, so a and b stay chosen while their lines are hidden.
  tree->Expand(Group("small"), TVE_COLLAPSE);
  tree->Expand(Group("big"), TVE_EXPAND);
  RightClick(tree->Model().FindItemByData(nullptr, u0), kCmdDeleteContact);
  EXPECT_EQ(deleted, std::vector<std::string>{"u0@mur"});
  EXPECT_TRUE(tree->IsSelected(a) && tree->IsSelected(b));
}

TEST_F(CommandTest, DropsGoIntoOrdinaryGroupsOnly) {
  client.Feed("<iq type='set'><query xmlns='jabber:iq:roster'><item jid='m@msn.mur' subscription='both'>"
              "<group>MSN</group></item></query></iq>");
  // The contact arrives as a roster push, and the refresh gives the tree its line and the MSN
  // group to drop on.
  panel->RefreshContacts();
  tree->ExpandAll();
  HTREEITEM a = tree->Model().FindItemByData(nullptr, IdOf("a@mur"));
  HTREEITEM u0 = tree->Model().FindItemByData(nullptr, IdOf("u0@mur"));
  HTREEITEM target = u0;
  // CanDrop changes its second argument: it goes in as the line under the pointer and comes out as
  // the group to drop into. OnDrop below is given that corrected line.
  ASSERT_TRUE(tree->CanDrop(a, target));
  EXPECT_EQ(target, Group("big")) << "a contact stands for its group";
  HTREEITEM msn = Group("MSN");
  EXPECT_FALSE(tree->CanDrop(a, msn));
  // A contact of another network cannot leave its group either, so the drag is refused before any
  // target is considered.
  EXPECT_FALSE(tree->CanDrag(tree->Model().FindItemByData(nullptr, IdOf("m@msn.mur"))));
  ASSERT_TRUE(tree->OnDrop(a, target));
  const std::vector<std::string> sent = client.channel.Take();
  // A single message, the one for the dragged contact.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_NE(sent[0].find("<group>big</group>"), std::string::npos) << sent[0];
}

}  // namespace

namespace {

TEST_F(CommandTest, KeysMoveTheChoiceWithTheCaretAndEnterOpens) {
  // Reading the show requests also clears them, so the second check sees what came after the first
  // and nothing older.
  auto opened = [this] { return chats.Shown(); };
  HTREEITEM small = Group("small");
  const DWORD a = IdOf("a@mur"), b = IdOf("b@mur");
  tree->Expand(small, TVE_EXPAND);
  tree->SelectItem(small);
  // Keys are sent to the window and reach the widget that has the focus, so the tree must have it.
  tree->SetFocus();
  PumpUiEvents();
  QWindow* win = host.windowHandle();
  // Down on a group chooses its first line, then the next; Up goes back
  // and, on the first line, clears.
  QTest::keyClick(win, Qt::Key_Down);
  EXPECT_TRUE(tree->IsSelected(a) && tree->GetSelectedCount() == 1);
  EXPECT_EQ(tree->GetSelectedItem(), tree->Model().FindItemByData(nullptr, a)) << "the tree's own key ran too";
  QTest::keyClick(win, Qt::Key_Down);
  EXPECT_TRUE(tree->IsSelected(b) && tree->GetSelectedCount() == 1);
  QTest::keyClick(win, Qt::Key_Up);
  EXPECT_TRUE(tree->IsSelected(a));
  QTest::keyClick(win, Qt::Key_Up);
  EXPECT_EQ(tree->GetSelectedCount(), 0);
  // Enter on a contact opens it and the tree never sees the key.
  tree->SelectItem(tree->Model().FindItemByData(nullptr, b));
  QTest::keyClick(win, Qt::Key_Return);
  EXPECT_EQ(opened(), std::vector<std::string>{"b@mur 1"});
  // Enter on a group does nothing.
  tree->SelectItem(small);
  QTest::keyClick(win, Qt::Key_Return);
  EXPECT_TRUE(opened().empty());
}

}  // namespace

namespace {

TEST_F(CommandTest, PicturesOfTheMenus) {
  const std::string samples = UI_SAMPLE_DIR;
  QDir().mkpath(QString::fromStdString(samples));
  auto save = [&](HTREEITEM line, const char* name) {
    bool saved = false;
    // The menu can be pictured only while its handler runs, so the picture is taken and saved
    // there. Returning 0 then closes the menu with no command chosen.
    SetPopupMenuHandler([&](const PopupMenuRequest& r) {
      saved = testsupport::GrabMenuAsShown(*r.menu).save(QString::fromStdString(samples + "/" + name), "PNG");
      return UINT(0);
    });
    QTest::mouseClick(host.windowHandle(), Qt::RightButton, {}, PointOf(line));
    PumpUiEvents();
    // The flag stays false if no menu opened as well as if the picture could not be written, so
    // one check covers both.
    EXPECT_TRUE(saved) << name;
  };
  save(Group("big"), "contact_menu_group.png");
  tree->Expand(Group("small"), TVE_EXPAND);
  save(tree->Model().FindItemByData(nullptr, IdOf("a@mur")), "contact_menu_contact.png");
}

}  // namespace
