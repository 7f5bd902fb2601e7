// A room's chat window: its member pane filled by the room's member events,
// the lists an administrator asks for, members leaving, the rights button,
// the private chats closed and the room left when the window closes, and
// the picture of a room with members of every role and some talk.
#include <gtest/gtest.h>

#include <QDir>
#include <QPointer>
#include <map>

#include "app/chat/InfoCenterDlg.h"
#include "app/contacts/rooms/ChatRoomMemberList.h"
#include "app/contacts/rooms/RoomDialogs.h"
#include "app/contacts/rooms/RoomViewPane.h"
#include "app/ui/Dialog.h"
#include "app/ui/Skin.h"
#include "app/ui/UiRuntime.h"
#include "app/ui/UiText.h"
#include "tests/rooms/RoomTestUtil.h"
#include "tests/support/ChatHostDouble.h"
#include "tests/rooms-ui/RoomSideDouble.h"

namespace {

using roomtest::U8;

const char* const kRoom = "talk@conference.mur";

// Builds real chat windows around the fixture's store. SetUp installs a pane factory bound to the
// store, the side double and the icons; Open creates a window, which gets its pane from that
// factory; Join, or a test itself, then passes member events to the view. The pane is given plain
// pointers to fixture members, so the windows must be gone before the fixture is.
class RoomViewTest : public roomtest::RoomFixture {
 protected:
  // What the windows ask of the session, registered while the test runs.
  testsupport::ChatHostDouble host;
  void SetUp() override {
    rooms::RegisterRoomViewPane();
    channel.user = "me";
    List(U8(u8"<item jid='talk@conference.mur' name='闲聊 (12/100)'><group>休闲</group></item>"
            u8"<item jid='hall@conference.mur' name='信息大厅' moderated='yes'/>"));
    // The room has to be listed before it can be entered, hence after List.
    ASSERT_EQ(rooms.EnterRoom(kRoom, "", 1, "Me"), 1);
    env.loggedIn = [] { return true; };
    env.ownUser = [] { return std::string("me"); };
    // The map stands for the private chat windows now open, keyed by room/nickname. The closing
    // function below erases its entry, so a chat once closed is not found again.
    env.findChatFrame = [this](const CJabberID& jid) -> HWND {
      auto it = privateChats.find(jid.Full());
      return it == privateChats.end() ? nullptr : it->second;
    };
    env.closeChat = [this](HWND, const CJabberID& jid) {
      closed.push_back(jid.Full());
      privateChats.erase(jid.Full());
    };
    icons.Load(SkinFilePath("FunctionVessel\\Userlist\\Userlist.txt"));
    // Replaces the factory registered at the top of SetUp, and must do so before the first Open.
    // TearDown registers the usual one again, since this lambda captures the fixture.
    neighbours::SetRoomViewPaneFactory([this] {
      rooms::ViewBinding b;
      b.store = &rooms;
      b.side = &env;
      b.icons = &icons;
      return std::unique_ptr<IRoomViewPane>(new rooms::RoomViewPane(b));
    });
    testsupport::ChatHostDouble& s = host;
    s.connectionState = [] { return 2; };
    s.ownJid = [] { return CJabberID("me@mur"); };
    s.displayName = [](const CJabberID& j) {
      return j.User() == "talk" ? std::string("闲聊") : j.Resource().empty() ? j.User() : j.Resource();
    };
  }
  void TearDown() override {
    // The hook may still hold references to a test's locals, so it goes first.
    SetModalHook(nullptr);
    // A window can be closed and deleted during a test. QPointer turns null when its object is
    // deleted, so just the surviving ones are destroyed here.
    for (QPointer<CInfoCenterDlg>& d : windows)
      if (d && d->m_hWnd) d->DestroyWindow();
    PumpUiEvents();
    rooms::RegisterRoomViewPane();
  }

  // Kind 3 is a room with a member pane, 5 a moderated room whose pane has no member list, and 1 a
  // chat with one person and no pane. The peer is the own address in the room, with "/Me" on it,
  // while the conversation is opened by the bare JID. The list of windows does not own them.
  CMessageView& Open(const char* room, int kind) {
    auto* dlg = new CInfoCenterDlg(CJabberID(room), kind, -1, -1, nullptr);
    EXPECT_TRUE(dlg->CreateFrame());
    dlg->View().SetPeer(CJabberID((std::string(room) + "/Me").c_str()));
    dlg->View().OpenConversation(CJabberID(room));
    windows.emplace_back(dlg);
    return dlg->View();
  }
  // The room reports a member; the main window hands it to the view.
  void Join(CMessageView& view, const std::string& nick, const char* affiliation, const char* role,
            const char* jid, int icon) {
    // The presence has to reach the store first, as the face and image handed to the view are read
    // back from there.
    Feed("<presence from='" + std::string(kRoom) + "/" + nick + "'><vcard><icon>" + std::to_string(icon) +
         "</icon></vcard><x xmlns='http://jabber.org/protocol/muc#user'><item affiliation='" + affiliation +
         "' role='" + role + "' jid='" + jid + "'/></x></presence>");
    // Stanzas carry UTF-8, but the store keeps nicknames as GBK, so looking up the raw nickname
    // would fail for Chinese names.
    const std::string gbk = QStringToAnsi(QString::fromUtf8(nick.c_str()));
    const int r = rooms.Find(kRoom);
    int face = 0, image = -1;
    rooms.GetRoomMemberImage(r, rooms.FindMember(r, gbk.c_str()), face, image);
    view.AddRoomMember(gbk, face, image);
  }
  static std::vector<std::string> Rows(CChatRoomMemberList* list) {
    std::vector<std::string> out;
    for (HTREEITEM i = list->GetRootItem(); i; i = list->GetNextSiblingItem(i)) out.push_back(list->GetItemText(i));
    return out;
  }
  void ClickToolbar(CMessageView& view, int id) {
    // Aims at the middle of the button. Pressing is enough to trigger it, and SendMessage returns
    // after the message is handled, so a dialog opened by the click has ended by then and its
    // results can be checked at once.
    RECT rc{};
    ASSERT_TRUE(view.Toolbar().GetButtonRect(id, &rc));
    view.SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2));
  }

  roomtest::RoomSideDouble env;
  CIconMap icons;
  std::map<std::string, HWND> privateChats;
  std::vector<std::string> closed;
  std::vector<QPointer<CInfoCenterDlg>> windows;
};

TEST_F(RoomViewTest, MembersComeAndGoAndAnOwnerAsksForTheForbiddenLists) {
  CMessageView& view = Open(kRoom, 3);
  ASSERT_NE(view.RoomPane(), nullptr);
  CChatRoomMemberList* list = static_cast<rooms::RoomViewPane*>(view.RoomPane())->Members();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->GetDlgCtrlID(), int(IDC_MEMBER_TREE));

  channel.sent.clear();
  Join(view, "Bob", "none", "participant", "bob@mur", 2);
  EXPECT_TRUE(channel.sent.empty());
  // Bob's arrival asked for nothing; the own presence as owner brings one request for each of the
  // three lists. The loop below looks for each among all stanzas, so their order is left open.
  Join(view, "Me", "owner", "moderator", "me@mur", 1);
  ASSERT_EQ(channel.sent.size(), 3u);
  // Inside this loop list is the text searched for and hides the member list of the same name.
  for (const char* list : {"affiliation='forbidden'", "affiliation='outcast'", "affiliation='sensitivity'"}) {
    bool asked = false;
    for (const std::string& sent : channel.sent)
      asked = asked || (sent.find(list) != std::string::npos && sent.find("type='get'") != std::string::npos &&
                        sent.find("to='talk@conference.mur'") != std::string::npos);
    EXPECT_TRUE(asked) << list;
  }
  EXPECT_EQ(Rows(list), (std::vector<std::string>{"Bob", "Me"}));
  EXPECT_EQ(list->Model().RoomJid(), kRoom);
  EXPECT_EQ(list->Model().OwnAffiliation(), "owner");

  // A nickname the room store does not list is shown and asks nothing.
  channel.sent.clear();
  // Added to the view without any presence, so the store knows nothing of this nickname.
  view.AddRoomMember("Stranger", 3, -1);
  EXPECT_EQ(Rows(list), (std::vector<std::string>{"Bob", "Me", "Stranger"}));
  EXPECT_TRUE(channel.sent.empty());
  view.RemoveRoomMember("Stranger");

  // Bob leaves while a private chat with him is open: it closes.
  privateChats["talk@conference.mur/Bob"] = reinterpret_cast<HWND>(0x42);
  view.RemoveRoomMember("Bob");
  EXPECT_EQ(Rows(list), std::vector<std::string>{"Me"});
  EXPECT_EQ(closed, std::vector<std::string>{"talk@conference.mur/Bob"});

  // Other kinds have no member pane and ignore the events.
  CMessageView& chat = Open("bob@mur", 1);
  EXPECT_EQ(chat.RoomPane(), nullptr);
  chat.AddRoomMember("Bob", 1, -1);
  // "Me" is a row in the first room's list, so the last check would notice if an event for this
  // chat reached the wrong window.
  chat.RemoveRoomMember("Me");
  CMessageView& hall = Open("hall@conference.mur", 5);
  ASSERT_NE(hall.RoomPane(), nullptr);
  EXPECT_EQ(static_cast<rooms::RoomViewPane*>(hall.RoomPane())->Members(), nullptr);
  hall.AddRoomMember("Bob", 1, -1);
  EXPECT_EQ(Rows(list), std::vector<std::string>{"Me"});
}

TEST_F(RoomViewTest, TheRightsButtonSendsOneRequestPerNumberInListOrder) {
  CMessageView& view = Open(kRoom, 3);
  view.GetParent()->ShowWindow(SW_SHOW);
  PumpUiEvents();
  // The action is the index chosen in the dialog: 0 sets the affiliation to none, 1 bans with
  // outcast, 2 kicks with role none. The numbers are deliberately unsorted in the first case to
  // show that their order is kept. The last case cancels and must send nothing.
  struct Case {
    const char* typed;
    int action;
    bool ok;
    std::vector<std::string> items;
  } cases[] = {
      {"10003 10001 10002", 1, true,
       {"jid='10003@mur' affiliation='outcast'", "jid='10001@mur' affiliation='outcast'",
        "jid='10002@mur' affiliation='outcast'"}},
      {"10001", 2, true, {"jid='10001@mur' role='none'"}},
      {"10001", 0, true, {"jid='10001@mur' affiliation='none'"}},
      {"10001", 0, false, {}},
  };
  for (const Case& c : cases) {
    // Set before the click, because the hook runs while the dialog is up, inside ClickToolbar.
    SetModalHook([&c](CDialog& dlg) {
      auto* rights = dynamic_cast<CImpowerDlg*>(&dlg);
      ASSERT_NE(rights, nullptr);
      // Takes the place of the number prompt that OnAdd would bring up, and returns true as if it
      // had been confirmed.
      rights->askNumbers = [&c](std::string* text) {
        *text = c.typed;
        return true;
      };
      rights->OnAdd();
      rights->m_right.SetCurSel(c.action);
      if (c.ok) rights->OnOK();
      else rights->EndDialog(IDCANCEL);
    });
    channel.sent.clear();
    ClickToolbar(view, IDC_BTN_RIGHTS);
    // Fatal on a wrong count, as the loop indexes channel.sent by the expected items.
    ASSERT_EQ(channel.sent.size(), c.items.size()) << c.typed;
    for (size_t i = 0; i < c.items.size(); ++i) {
      EXPECT_NE(channel.sent[i].find(c.items[i]), std::string::npos) << channel.sent[i];
      EXPECT_NE(channel.sent[i].find("to='talk@conference.mur'"), std::string::npos) << channel.sent[i];
      EXPECT_NE(channel.sent[i].find("muc#admin"), std::string::npos) << channel.sent[i];
    }
  }
}

TEST_F(RoomViewTest, ClosingARoomClosesItsPrivateChatsAndLeavesTheRoom) {
  // SetUp entered the other room, so two are entered at the start and the count falls by one in
  // each round.
  ASSERT_EQ(rooms.EnterRoom("hall@conference.mur", "", 1, "Me"), 1);
  struct Case {
    const char* room;
    int kind;
  } cases[] = {{kRoom, 3}, {"hall@conference.mur", 5}};
  for (const Case& c : cases) {
    CMessageView& view = Open(c.room, c.kind);
    for (const char* nick : {"Me", "Ann", "Bob"})
      Feed(std::string("<presence from='") + c.room + "/" + nick +
           "'><x xmlns='http://jabber.org/protocol/muc#user'><item affiliation='none' role='participant'/></x>"
           "</presence>");
    // Ann alone has a private chat, so exactly one must be closed though three members are
    // present.
    privateChats[std::string(c.room) + "/Ann"] = reinterpret_cast<HWND>(0x51);
    closed.clear();
    channel.sent.clear();
    const int entered = rooms.GetCurEnterCount();
    auto* frame = dynamic_cast<CInfoCenterDlg*>(view.GetParent());
    ASSERT_NE(frame, nullptr);
    frame->OnCancel();
    EXPECT_EQ(closed, std::vector<std::string>{std::string(c.room) + "/Ann"}) << c.kind;
    ASSERT_FALSE(channel.sent.empty()) << c.kind;
    // Leaving a room in XMPP is an unavailable presence sent to one's own address in it, which is
    // why the nickname is part of the target. It is the last stanza to go out.
    EXPECT_NE(LastSent().find("type='unavailable'"), std::string::npos) << LastSent();
    EXPECT_NE(LastSent().find(std::string("to='") + c.room + "/Me'"), std::string::npos) << LastSent();
    EXPECT_EQ(rooms.GetCurEnterCount(), entered - 1) << c.kind;
  }
}

TEST_F(RoomViewTest, RoomWindowWithEveryRoleAMutedMemberAndTalkIsDrawn) {
  CMessageView& view = Open(kRoom, 3);
  struct Member {
    const char8_t* nick;
    const char* affiliation;
    const char* role;
    const char* jid;
    int icon;
  } members[] = {
      {u8"Me", "member", "participant", "me@mur", 1},
      {u8"老板", "owner", "moderator", "boss@mur", 2},
      {u8"管理员小王", "admin", "participant", "wang@mur", 3},
      {u8"主持人", "member", "moderator", "host@mur", 4},
      {u8"路人甲", "none", "participant", "a@mur", 5},
      {u8"吵闹的人", "none", "participant", "b@mur", 6},
      {u8"Alice", "none", "visitor", "alice@mur", 7},
  };
  for (const Member& m : members) Join(view, U8(m.nick), m.affiliation, m.role, m.jid, m.icon);
  CChatRoomMemberList* list = static_cast<rooms::RoomViewPane*>(view.RoomPane())->Members();
  ASSERT_EQ(list->GetCount(), 7u);
  const std::string noisy = "吵闹的人";  // narrow texts are GBK, as the store holds them
  HTREEITEM row = nullptr;
  // The rows hold GBK, so the name searched for is the narrow literal and not the UTF-8 one from
  // the table.
  for (HTREEITEM i = list->GetRootItem(); i; i = list->GetNextSiblingItem(i))
    if (list->GetItemText(i) == noisy) row = i;
  ASSERT_NE(row, nullptr);
  // RunCommand is given no row; preparing the menu for this one comes first, and the mute is then
  // checked on the same row.
  list->MenuFor(row);
  EXPECT_TRUE(list->RunCommand(rooms::kCmdMute));
  EXPECT_TRUE(list->Model().IsMuted(row));
  list->SelectItem(nullptr);

  const struct {
    const char* nick;
    const char* text;
    const char* time;
  } talk[] = {
      {"老板", "大家好，欢迎来到闲聊室！", "20:01:05"},
      {"路人甲", "周末有人去爬山吗？", "20:02:40"},
      {"主持人", "香山红叶正好，周六早上八点集合。", "20:03:12"},
      {"管理员小王", "请大家文明发言。", "20:04:30"},
  };
  for (const auto& t : talk) {
    ChatMessageRecord r;
    const std::string nick = t.nick;
    // In a room the sender's address is the room's JID with the nickname as resource, not the
    // person's own JID.
    r.Sender = CJabberID((std::string(kRoom) + "/" + nick).c_str());
    r.SenderNick = nick;
    r.Receiver = CJabberID("me@mur");
    r.Type = kRecordTypeChat;
    r.FromType = kFromTypeRoom;
    r.Flag = kRecordFlagShown;
    r.Message = t.text;
    r.SendDate = std::string("[2026-12-14] ") + t.time;
    view.AddHistoryItem(r);
  }
  CWnd* frame = view.GetParent();
  frame->MoveWindow(40, 40, 620, 460);
  frame->ShowWindow(SW_SHOW);
  PumpUiEvents();
  const std::string dir = UI_SAMPLE_DIR;
  // Saving does not create missing directories, so the path is made first. The test checks that
  // the picture could be written, not what it shows.
  QDir().mkpath(QString::fromStdString(dir));
  EXPECT_TRUE(frame->grab().save(QString::fromStdString(dir + "/room_window.png"), "PNG"));
}

}  // namespace
