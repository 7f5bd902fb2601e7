// Two clients in the rooms of the fake service over loopback TCP: the room
// list, entering with a nickname conflict, members joining and leaving, a
// role change, a filtered word, the settings form, leaving; a private
// message to one member.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ServiceSession.h"
#include "tests/support/xmpp/NullRosterListener.h"

namespace {

using roomtest::FakeServiceSite;
using roomtest::Has;
using roomtest::PumpAll;

struct LoginListener : xmpptest::NullRosterListener {
  int logins = 0;
  // "from body" of each chat and group message received.
  std::vector<std::string> messages;
  void OnLogin() override { ++logins; }
  void OnMessage(const ReceivedMessage& m) override { messages.push_back(m.from + " " + m.body); }
  void OnLoginError(int, const char*, const char*) override {}
};

using Client = roomtest::ServiceClient<LoginListener>;

const char kLobby[] = "lobby@conference.mur";

class RoomsEndToEnd : public ::testing::Test {
 protected:
  RoomsEndToEnd() {
    site.xmpp.AddAccount("10001", "secret1");
    site.xmpp.AddAccount("10002", "secret2");
    site.xmpp.AddRoom({kLobby, u8c(u8"\u5927\u5385"), u8c(u8"\u4ea4\u53cb"), "yes", 40, ""});
    site.xmpp.AddRoom({"quiet@conference.mur", "Quiet", "", "", 10, "pw"});
  }
  static std::string u8c(const char8_t* s) { return reinterpret_cast<const char*>(s); }

  bool Pump(const std::function<bool()>& pred) { return PumpAll({a.host.get(), b.host.get()}, pred); }
  void LogIn(Client& c, const char* user, const char* password) {
    ASSERT_EQ(c.client->Login(user, password, "win"), 1);
    ASSERT_TRUE(Pump([&] { return c.roster.logins == 1; })) << user;
  }

  FakeServiceSite site;
  Client a, b;
};

TEST_F(RoomsEndToEnd, ListEnterMembersAdministrationAndLeave) {
  LogIn(a, "10001", "secret1");
  LogIn(b, "10002", "secret2");

  // The list, with the names' count tails cut off.
  ASSERT_EQ(a.Rooms()->BrowseRooms(), 1);
  ASSERT_TRUE(Pump([&] { return Has(a.rooms.calls, "list"); }));
  ASSERT_EQ(a.Rooms()->GetSize(), 2);
  EXPECT_STREQ(a.Rooms()->GetNick(0), "大厅");
  EXPECT_STREQ(a.Rooms()->GetGroup(0), "交友");
  EXPECT_STREQ(a.Rooms()->GetType(0), "yes");
  EXPECT_EQ(a.Rooms()->GetCurCount(0), 0);
  EXPECT_EQ(a.Rooms()->GetMaxCount(0), 40);
  ASSERT_EQ(b.Rooms()->BrowseRooms(), 1);
  ASSERT_TRUE(Pump([&] { return Has(b.rooms.calls, "list"); }));

  // a enters; b first tries a's nickname, then a wrong password elsewhere.
  ASSERT_EQ(a.Rooms()->EnterRoom(kLobby, "", 3, "阿明"), 1);
  ASSERT_TRUE(Pump([&] { return a.Rooms()->GetCurEnterCount() == 1; }));
  EXPECT_TRUE(Has(a.rooms.calls, "member lobby@conference.mur 阿明 3 -1 1"));
  ASSERT_EQ(b.Rooms()->EnterRoom(kLobby, "", 0, "阿明"), 1);
  ASSERT_TRUE(Pump([&] { return !b.rooms.calls.empty() && b.rooms.calls.back().rfind("error", 0) == 0; }));
  EXPECT_EQ(b.rooms.calls.back().substr(b.rooms.calls.back().find(" 409 ")),
            " 409 昵称已经被使用，请换个昵称再进入");
  ASSERT_EQ(b.Rooms()->EnterRoom("quiet@conference.mur", "wrong", 0, "bob"), 1);
  ASSERT_TRUE(Pump([&] { return b.rooms.calls.back().find(" 401 ") != std::string::npos; }));
  EXPECT_EQ(b.Rooms()->GetCurEnterCount(), 0);

  b.rooms.Take();
  ASSERT_EQ(b.Rooms()->EnterRoom(kLobby, "", 0, "bob"), 1);
  ASSERT_TRUE(Pump([&] { return b.Rooms()->GetCurEnterCount() == 1 && a.Rooms()->GetCurCount(0) == 2; }));
  EXPECT_EQ(b.rooms.Take(), std::vector<std::string>({"member lobby@conference.mur 阿明 3 -1 1",
                                                      "member lobby@conference.mur bob 0 -1 1"}));
  int lobbyAtB = b.Rooms()->Find(kLobby);
  EXPECT_EQ(b.Rooms()->GetCurCount(lobbyAtB), 2);
  int bobAtA = a.Rooms()->FindMember(0, "bob");
  ASSERT_GE(bobAtA, 0);
  EXPECT_STREQ(a.Rooms()->GetRoomMemberRole(0, bobAtA), "participant");
  EXPECT_STREQ(a.Rooms()->GetRoomMemberJabberID(0, bobAtA), "10002@mur/win");
  EXPECT_STREQ(a.Rooms()->GetRoomMemberAffiliation(0, a.Rooms()->FindMember(0, "阿明")), "owner");

  // Administration by the room's owner.
  ASSERT_EQ(a.Rooms()->ChangeRolePrivilege(kLobby, "bob", "role", "visitor"), 1);
  ASSERT_TRUE(Pump([&] {
    const char* role = a.Rooms()->GetRoomMemberRole(0, a.Rooms()->FindMember(0, "bob"));
    return role && std::string(role) == "visitor";
  }));
  CJabberID lobby(kLobby);
  ASSERT_EQ(a.Rooms()->ForbidWord(lobby, "广告"), 1);
  ASSERT_EQ(a.Rooms()->GetForbidWordList(lobby), 1);
  ASSERT_TRUE(Pump([&] { return Has(a.rooms.calls, "word lobby@conference.mur 广告"); }));

  // The settings form round trip through the service.
  ASSERT_EQ(a.Rooms()->GetSetting(kLobby), 1);
  ASSERT_TRUE(Pump([&] { return !a.rooms.settings.empty(); }));
  tag_RoomInfo info = a.rooms.settings.back();
  EXPECT_EQ(info.roomname, "大厅");
  EXPECT_EQ(info.maxusers, 40);
  EXPECT_EQ(info.persistentroom, 1);
  info.roomdesc = "新的说明";
  info.maxusers = 25;
  ASSERT_EQ(a.Rooms()->SetSetting(kLobby, info), 1);
  ASSERT_TRUE(Pump([&] { return Has(a.rooms.calls, "saved lobby@conference.mur 1"); }));
  a.rooms.settings.clear();
  ASSERT_EQ(a.Rooms()->GetSetting(kLobby), 1);
  ASSERT_TRUE(Pump([&] { return !a.rooms.settings.empty(); }));
  EXPECT_EQ(a.rooms.settings.back().roomdesc, "新的说明");
  EXPECT_EQ(a.rooms.settings.back().maxusers, 25);

  // Not the owner: refused by the room.
  ASSERT_EQ(b.Rooms()->GetSetting(kLobby), 1);
  ASSERT_TRUE(Pump([&] { return Has(b.rooms.calls, "error lobby@conference.mur  GetRoomSetting 403 对不起，你的权限不够"); }));

  // b leaves: a sees bob go.
  a.rooms.Take();
  ASSERT_EQ(b.Rooms()->LeaveRoom(kLobby), 1);
  ASSERT_TRUE(Pump([&] { return a.Rooms()->GetCurCount(0) == 1; }));
  EXPECT_TRUE(Has(a.rooms.calls, "member lobby@conference.mur bob 0 -1 0"));
  EXPECT_EQ(b.Rooms()->GetCurEnterCount(), 0);

  // A refresh of the list keeps a in the room.
  ASSERT_EQ(a.Rooms()->BrowseRooms(), 1);
  ASSERT_TRUE(Pump([&] { return Has(a.rooms.calls, "list"); }));
  ASSERT_EQ(a.Rooms()->GetCurEnterCount(), 1);
  ASSERT_EQ(a.Rooms()->LeaveRoom(kLobby), 1);
  ASSERT_TRUE(site.xmpp.WaitForStanza("10001", [](const std::string& s) {
    return s.find("type='unavailable'") != std::string::npos && s.find("lobby@conference.mur/") != std::string::npos;
  }));
  EXPECT_TRUE(PumpAll({a.host.get()}, [&] { return site.xmpp.Occupants(kLobby).empty(); }));
}

// A private message to a member's room address reaches that member alone,
// from the sender's nickname in the room; a group message reaches everyone;
// a nickname nobody has is an error to the sender.
TEST_F(RoomsEndToEnd, APrivateMessageReachesTheMemberAddressedOnly) {
  LogIn(a, "10001", "secret1");
  LogIn(b, "10002", "secret2");
  ASSERT_EQ(a.Rooms()->BrowseRooms(), 1);
  ASSERT_EQ(b.Rooms()->BrowseRooms(), 1);
  ASSERT_TRUE(Pump([&] { return Has(a.rooms.calls, "list") && Has(b.rooms.calls, "list"); }));
  ASSERT_EQ(a.Rooms()->EnterRoom(kLobby, "", 0, "新手用户"), 1);
  ASSERT_TRUE(Pump([&] { return a.Rooms()->GetCurEnterCount() == 1; }));
  ASSERT_EQ(b.Rooms()->EnterRoom(kLobby, "", 0, "bob"), 1);
  ASSERT_TRUE(Pump([&] { return b.Rooms()->GetCurEnterCount() == 1 && a.Rooms()->GetCurCount(0) == 2; }));

  ASSERT_EQ(a.client->SendMessageA("", "lobby@conference.mur/bob", "", 2, "悄悄话", nullptr), 1);
  ASSERT_EQ(a.client->SendMessageA("", "lobby@conference.mur/nobody", "", 2, "没人", nullptr), 1);
  // After them, a group message that both see: what came before it has come.
  ASSERT_EQ(a.client->SendMessageA("", kLobby, "", 3, "大家好", nullptr), 1);
  ASSERT_TRUE(Pump([&] {
    return Has(a.roster.messages, "lobby@conference.mur/新手用户 大家好") &&
           Has(b.roster.messages, "lobby@conference.mur/新手用户 大家好");
  }));
  EXPECT_EQ(b.roster.messages, std::vector<std::string>({"lobby@conference.mur/新手用户 悄悄话",
                                                          "lobby@conference.mur/新手用户 大家好"}));
  EXPECT_FALSE(Has(a.roster.messages, "lobby@conference.mur/新手用户 悄悄话"));
  EXPECT_FALSE(Has(b.roster.messages, "lobby@conference.mur/新手用户 没人"));
  EXPECT_FALSE(Has(a.roster.messages, "lobby@conference.mur/新手用户 没人"));
  EXPECT_TRUE(Pump([&] {
    for (const std::string& call : a.rooms.calls)
      if (call.rfind("error lobby@conference.mur nobody ", 0) == 0 && call.find(" 404 ") != std::string::npos)
        return true;
    return false;
  }));
}

}  // namespace
