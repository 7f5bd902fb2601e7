// Room windows against services over loopback, doing what the main window
// does with the room's events: the window opens on the own presence, its
// view takes the members and the room's talk. On the fake service an owner's
// window asks for the three forbidden lists and a plain member's asks for
// none; on the development service the demo user enters the talking room
// from the rooms tab, sees its members by role and their talk, opens a
// private chat, mutes a member and leaves by closing the window.
#include <gtest/gtest.h>

#include <QPointer>
#include <QTest>
#include <QTextDocument>
#include <algorithm>
#include <memory>
#include <set>

#include "app/chat/InfoCenterDlg.h"
#include "app/contacts/rooms/ChatRoomDlg.h"
#include "app/contacts/rooms/ChatRoomMemberList.h"
#include "app/contacts/rooms/RoomViewPane.h"
#include "app/ui/Menu.h"
#include "app/ui/Services.h"
#include "app/ui/UiRuntime.h"
#include "app/ui/UiText.h"
#include "platform/Path.h"
#include "tests/rooms/ServiceSession.h"
#include "tests/roster/RosterTestUtil.h"
#include "tests/support/TestSupport.h"
#include "tests/xmpp/NullRosterListener.h"
#include "tests/support/ChatHostDouble.h"
#include "tests/rooms-ui/RoomSideDouble.h"
#include "tools/devservice/DevService.h"

namespace {

using roomtest::Has;

std::string Gbk(const char8_t* utf8) { return QStringToAnsi(QString::fromUtf8(roomtest::U8(utf8))); }

// What the main window does for the rooms of one client: the window of a
// room opens when the own presence comes back, the members' presences and
// the room's messages go to its view, a new room list refills the tab.
class RoomDesk : public XMPPChatRoomListener {
 public:
  explicit RoomDesk(XMPPChatRoom* store) : store_(store) {
    env.loggedIn = [] { return true; };
    env.findChatFrame = [this](const CJabberID& jid) -> HWND {
      return privateChats.count(jid.Full()) ? reinterpret_cast<HWND>(0x70) : nullptr;
    };
    env.openPrivateChat = [this](const CJabberID& jid) -> HWND {
      privateChats.insert(jid.Full());
      return reinterpret_cast<HWND>(0x70);
    };
    env.postShow = [this](HWND) { ++shows; };
  }
  ~RoomDesk() {
    if (frame && frame->m_hWnd) frame->DestroyWindow();
  }
  CMessageView* View() { return frame ? &frame->View() : nullptr; }
  CChatRoomMemberList* Members() { return View() && View()->RoomPane() ? static_cast<rooms::RoomViewPane*>(View()->RoomPane())->Members() : nullptr; }
  std::vector<std::string> Rows() {
    std::vector<std::string> out;
    if (CChatRoomMemberList* list = Members())
      for (HTREEITEM i = list->GetRootItem(); i; i = list->GetNextSiblingItem(i)) out.push_back(list->GetItemText(i));
    return out;
  }
  HTREEITEM Row(const std::string& nick) {
    if (CChatRoomMemberList* list = Members())
      for (HTREEITEM i = list->GetRootItem(); i; i = list->GetNextSiblingItem(i))
        if (list->GetItemText(i) == nick) return i;
    return nullptr;
  }
  // A room message as the main window hands it on.
  void Said(const char* from, const char* body) {
    const CJabberID sender(from);
    if (!View() || sender.Partial() != View()->GetPeer().Partial()) return;
    ChatMessageRecord r;
    r.Sender = sender;
    r.SenderNick = sender.Resource();
    r.Type = kRecordTypeChat;
    r.FromType = kFromTypeRoom;
    r.Flag = kRecordFlagShown;
    r.Message = body ? body : "";
    r.SendDate = "[2026-12-14] 20:00:00";
    View()->AddHistoryItem(r);
  }
  std::string Transcript() { return View() ? QStringToAnsi(View()->Transcript().Document()->toPlainText()) : ""; }

  void OnRoomList() override {
    if (panel) panel->RefreshRooms();
  }
  void OnRoomMember(const char* room, const char*, int icon, int image, int present) override;
  void OnRoomCreated(const char*) override {}
  void OnRoomError(const char*, const char*, const char*, int, const char*) override {}
  void OnRoomSetting(const char*, tag_RoomInfo*) override {}
  void OnRoomSettingSaved(const char*, int) override {}
  void OnForbidNick(const char*, const char*) override {}
  void OnForbidJID(const char*, const char*) override {}
  void OnForbidWord(const char*, const char*) override {}

  roomtest::RoomSideDouble env;
  CChatRoomDlg* panel = nullptr;
  QPointer<CInfoCenterDlg> frame;
  std::set<std::string> privateChats;
  int shows = 0;

 private:
  XMPPChatRoom* store_;
};

void RoomDesk::OnRoomMember(const char* room, const char* nick, int icon, int image, int present) {
  const int r = store_->Find(room);
  const CJabberID* own = store_->GetJabberID(r);
  if (!own) return;
  if (!frame && present && own->Resource() == nick) {
    neighbours::SetRoomViewPaneFactory([this] {
      rooms::ViewBinding b;
      b.store = store_;
      b.side = &env;
      return std::unique_ptr<IRoomViewPane>(new rooms::RoomViewPane(b));
    });
    const CJabberID bare(own->Partial().c_str());
    frame = new CInfoCenterDlg(bare, 3, -1, -1, nullptr);
    EXPECT_TRUE(frame->CreateFrame());
    rooms::RegisterRoomViewPane();
    frame->View().SetPeer(*own);
    frame->View().OpenConversation(bare);
    frame->ShowWindow(SW_SHOW);
  }
  if (!View()) return;
  if (present) View()->AddRoomMember(nick, icon, image);
  else View()->RemoveRoomMember(nick);
}

struct LoginListener : xmpptest::NullRosterListener {
  int logins = 0;
  void OnLogin() override { ++logins; }
  void OnLoginError(int, const char*, const char*) override {}
};
using Client = roomtest::ServiceClient<LoginListener>;

class RoomsServiceViewTest : public ::testing::Test {
 protected:
  // What the windows ask of the session, registered while the test runs.
  testsupport::ChatHostDouble host;
  void SetUp() override {
    rooms::RegisterRoomViewPane();
    host.connectionState = [] { return 2; };
  }
  void TearDown() override {
    PumpUiEvents();
  }
};

bool AdminListAsked(const std::string& stanza, const char* affiliation) {
  return stanza.find("muc#admin") != std::string::npos && stanza.find("type='get'") != std::string::npos &&
         stanza.find(affiliation) != std::string::npos;
}

TEST_F(RoomsServiceViewTest, AnOwnersWindowAsksForTheForbiddenListsAMembersDoesNot) {
  roomtest::FakeServiceSite site;
  site.xmpp.AddAccount("10001", "secret1");
  site.xmpp.AddAccount("10002", "secret2");
  site.xmpp.AddRoom({"lobby@conference.mur", "Lobby", "Fun", "", 40, ""});
  Client a, b;
  auto pump = [&](const std::function<bool()>& pred) {
    return roomtest::PumpAll({a.host.get(), b.host.get()}, [&] {
      PumpUiEvents();
      return pred();
    });
  };
  ASSERT_EQ(a.client->Login("10001", "secret1", "win"), 1);
  ASSERT_EQ(b.client->Login("10002", "secret2", "win"), 1);
  ASSERT_TRUE(pump([&] { return a.roster.logins == 1 && b.roster.logins == 1; }));
  RoomDesk alice(a.Rooms()), bob(b.Rooms());
  alice.env.ownUser = [] { return std::string("10001"); };
  bob.env.ownUser = [] { return std::string("10002"); };
  a.Rooms()->SetListener(&alice);
  b.Rooms()->SetListener(&bob);
  ASSERT_EQ(a.Rooms()->BrowseRooms(), 1);
  ASSERT_EQ(b.Rooms()->BrowseRooms(), 1);
  ASSERT_TRUE(pump([&] { return a.Rooms()->Find("lobby@conference.mur") >= 0 && b.Rooms()->Find("lobby@conference.mur") >= 0; }));

  // The first to enter owns the room: its window asks for the three lists.
  ASSERT_EQ(a.Rooms()->EnterRoom("lobby@conference.mur", "", 0, "alice"), 1);
  ASSERT_TRUE(pump([&] { return alice.Rows() == std::vector<std::string>{"alice"}; }))
      << (alice.frame ? "window open" : "no window") << " " << alice.Rows().size();
  for (const char* list : {"affiliation='forbidden'", "affiliation='outcast'", "affiliation='sensitivity'"})
    EXPECT_TRUE(site.xmpp.WaitForStanza("10001", [&](const std::string& s) { return AdminListAsked(s, list); }))
        << list;
  EXPECT_EQ(alice.Members()->Model().OwnAffiliation(), "owner");

  ASSERT_EQ(b.Rooms()->EnterRoom("lobby@conference.mur", "", 0, "bob"), 1);
  ASSERT_TRUE(pump([&] {
    return alice.Rows() == std::vector<std::string>{"alice", "bob"} && bob.Rows().size() == 2;
  }));
  EXPECT_EQ(bob.Members()->Model().OwnAffiliation(), "none");
  for (const std::string& sent : site.xmpp.Stanzas("10002")) EXPECT_EQ(sent.find("muc#admin"), std::string::npos) << sent;
  EXPECT_EQ(alice.Members()->Model().Mark(alice.Row("alice")), "Owner");

  // Bob closes his window: he leaves, and goes from Alice's list.
  bob.frame->OnCancel();
  ASSERT_TRUE(pump([&] { return alice.Rows() == std::vector<std::string>{"alice"}; }));
  EXPECT_EQ(b.Rooms()->GetCurEnterCount(), 0);
  EXPECT_TRUE(testsupport::WaitFor(
      [&] { return site.xmpp.Occupants("lobby@conference.mur") == std::vector<std::string>{"alice"}; }));
  a.Rooms()->SetListener(nullptr);
  b.Rooms()->SetListener(nullptr);
}

// The demo user's client on the development service, the room messages
// handed to the desk.
struct DemoRoster : rostertest::RecordingListener {
  RoomDesk* desk = nullptr;
  void OnMessage(const ReceivedMessage& m) override {
    RecordingListener::OnMessage(m);
    if (desk) desk->Said(m.from.c_str(), m.body.c_str());
  }
};

TEST_F(RoomsServiceViewTest, TheDemoUserEntersTheTalkingRoomFromTheRoomsTab) {
  devservice::DevConfig config;
  config.roomTalkSeconds = 0;
  devservice::DevService site(config, [](const std::string&) {});
  std::string error;
  ASSERT_TRUE(site.Start(&error)) << error;
  xmpptest::AllocConfigGuard guard(site.AllocTcpPort());
  testsupport::TempDir data;
  ASSERT_TRUE(CreateDirectories(data.path() + "/" + config.demoUser));
  auto client = std::make_unique<CXMPPClient>();
  auto host = std::make_unique<xmpptest::RecordingHost>(client.get());
  client->Startup("Alloter.cof", host->hwnd());
  DemoRoster roster;
  client->GetRoster()->SetListener(&roster);
  XMPPChatRoom* store = client->GetChatRoom();
  RoomDesk desk(store);
  roster.desk = &desk;
  store->SetListener(&desk);
  auto pump = [&](const std::function<bool()>& pred) {
    return host->PumpUntil([&] {
      PumpUiEvents();
      return pred();
    }, 5000);
  };
  const std::string user = site.world().demoUser;
  ASSERT_EQ(client->Login(user.c_str(), site.world().demoPassword.c_str(), "win"), 1);
  ASSERT_TRUE(pump([&] { return Has(roster.calls, "OnLogin()"); }));
  ASSERT_EQ(client->GetRoster()->DownloadRoster(data.path().c_str()), 1);
  ASSERT_TRUE(pump([&] { return Has(roster.calls, "OnRosterLoaded()"); }));
  ASSERT_EQ(client->SetPresence(1, 1, "", "", nullptr, 0, 0), 1);

  // The rooms tab fills when the list arrives.
  CWnd host_window;
  host_window.Create("", WS_POPUP | WS_VISIBLE, CRect(0, 0, 220, 500), nullptr, 0);
  CChatRoomDlg panel(store, &host_window);
  desk.env.ownUser = [user] { return user; };
  desk.env.ownNick = [] { return std::string("演示用户"); };
  panel.SetSide(&desk.env);
  ASSERT_TRUE(panel.Create(&host_window));
  desk.panel = &panel;
  ASSERT_EQ(store->BrowseRooms(), 1);
  CChatRoomList* tree = panel.Tree();
  const std::string teahouse = Gbk(u8"闲聊茶馆");
  HTREEITEM item = nullptr;
  ASSERT_TRUE(pump([&] {
    for (HTREEITEM i = tree->GetRootItem(); i && !item; i = tree->GetNextItemInOrder(i))
      if (tree->GetItemText(i).rfind(teahouse + " (", 0) == 0) item = i;
    return item != nullptr;
  }));

  // Entering from the tree opens the window with the members by role.
  tree->OpenItem(item);
  const std::string me = "演示用户", owner = "茶馆老板", moderator = "小张", guest = "小李";
  ASSERT_TRUE(pump([&] { return desk.Row(me) && desk.Row(owner) && desk.Row(moderator) && desk.Row(guest); }));
  CChatRoomMemberList* list = desk.Members();
  EXPECT_EQ(list->Model().Mark(desk.Row(owner)), "Owner");
  EXPECT_EQ(list->Model().Mark(desk.Row(moderator)), "Moderator");
  EXPECT_EQ(list->Model().Mark(desk.Row(me)), "");
  // The owner's welcome shows in the window.
  ASSERT_TRUE(pump([&] { return desk.Transcript().find("欢迎 演示用户 来到闲聊茶馆！") != std::string::npos; }));

  // A private chat with a member, then the member muted.
  EXPECT_TRUE(list->Model().Activate(desk.Row(guest), desk.env));
  EXPECT_TRUE(desk.privateChats.count("teahouse@conference.mur/" + guest));
  list->MenuFor(desk.Row(guest));
  EXPECT_TRUE(list->RunCommand(rooms::kCmdMute));
  EXPECT_TRUE(list->Model().IsMuted(desk.Row(guest)));

  // Right-clicked, the owner's row offers kick and ban (a co-owner may);
  // the kick goes to the service, which decides.
  std::vector<UINT> offered;
  SetPopupMenuHandler([&](const PopupMenuRequest& r) {
    offered = MenuCommands(*r.menu);
    return UINT(rooms::kCmdKick);
  });
  CRect ownerRow;
  ASSERT_TRUE(list->GetItemRect(desk.Row(owner), &ownerRow, TRUE));
  QWidget* top = list->window();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(top));
  QTest::mouseClick(top->windowHandle(), Qt::RightButton, {},
                    list->mapTo(top, QPoint(ownerRow.left + 10, ownerRow.CenterPoint().y)));
  SetPopupMenuHandler({});
  EXPECT_NE(std::find(offered.begin(), offered.end(), rooms::kCmdKick), offered.end());
  EXPECT_TRUE(site.xmpp().WaitForStanza(user, [&](const std::string& st) {
    return st.find(roomtest::U8(u8"nick='茶馆老板'")) != std::string::npos && st.find("role='none'") != std::string::npos;
  }));

  // Closing the window leaves the room.
  desk.frame->OnCancel();
  ASSERT_TRUE(pump([&] { return store->GetCurEnterCount() == 0; }));
  EXPECT_TRUE(testsupport::WaitFor([&] {
    const std::vector<std::string> left = site.xmpp().Occupants("teahouse@conference.mur");
    return std::find(left.begin(), left.end(), roomtest::U8(u8"演示用户")) == left.end();
  }));
  store->SetListener(nullptr);
  client->GetRoster()->SetListener(nullptr);
  desk.panel = nullptr;
  panel.DestroyWindow();
  host_window.DestroyWindow();
  client.reset();
  host.reset();
  site.Stop();
}

}  // namespace
