// The whole library against the fake service over loopback TCP: log in, get
// the roster, exchange presence, vCards and messages (with a link, several
// recipients, a voice notice, and one that waited while its recipient was
// offline) with other clients, ask for the version check, talk in a room,
// then the service ends the session and the client logs out.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AnswerTestUtil.h"
#include "tests/rooms/ServiceSession.h"
#include "tests/support/TestSupport.h"

namespace {

using roomtest::FakeServiceSite;
using roomtest::PumpAll;
using Client = roomtest::ServiceClient<answertest::FullListener>;
using Contact = fakes::FakeXmppService::Contact;

std::string U8s(const char8_t* s) { return reinterpret_cast<const char*>(s); }

bool HasPrefix(const std::vector<std::string>& calls, const std::string& prefix) {
  for (const auto& c : calls)
    if (c.rfind(prefix, 0) == 0) return true;
  return false;
}
std::string Find(const std::vector<std::string>& calls, const std::string& prefix) {
  for (const auto& c : calls)
    if (c.rfind(prefix, 0) == 0) return c;
  return "";
}

class ServiceEndToEnd : public ::testing::Test {
 protected:
  ServiceEndToEnd() {
    auto& s = site.xmpp;
    s.AddAccount("10001", "secret1");
    s.AddAccount("10002", "secret2");
    s.AddAccount("10003", "secret3");
    s.SetRoster("10001", {{"10002@mur", "Bob", U8s(u8"\u670b\u53cb")}, {"10003@mur", "Carol", ""}}, 3);
    s.SetRoster("10002", {{"10001@mur", "Ann", ""}}, 1);
    s.SetRoster("10003", {{"10001@mur", "Ann", ""}}, 1);
    s.SetVCard("10002", {U8s(u8"\u5c0f\u6ce2"), "sign", 1, 20, 11, 4, 0});
    s.SetVersionAnswer("<update action='notify' platform='0' model='PC' language='SC' ver='3.15' "
                       "message='new' code='c' url='http://u/x'/>");
    s.AddRoom({"lobby@conference.mur", "Lobby", "", "", 40, ""});
  }

  bool Pump(const std::function<bool()>& pred) {
    return PumpAll({a.host.get(), b.host.get(), c.host.get()}, pred);
  }
  void LogIn(Client& client, const char* user, const char* password) {
    ASSERT_EQ(client.client->Login(user, password, "win"), 1);
    ASSERT_TRUE(Pump([&] { return HasPrefix(client.roster.calls, "OnLogin()"); })) << user;
  }
  std::vector<std::string>& Calls(Client& client) { return client.roster.calls; }

  FakeServiceSite site;
  testsupport::TempDir data;
  Client a, b, c;
};

TEST_F(ServiceEndToEnd, SessionFromLoginToLogout) {
  // Log in and get the roster.
  LogIn(a, "10001", "secret1");
  ASSERT_EQ(a.client->GetRoster()->DownloadRoster(data.path().c_str()), 1);
  ASSERT_TRUE(Pump([&] { return HasPrefix(Calls(a), "OnRosterLoaded()"); }));
  XMPPRoster* roster = a.client->GetRoster();
  ASSERT_EQ(roster->GetSize(), 2);
  int bob = roster->Find("10002@mur", 1);
  ASSERT_GE(bob, 0);
  EXPECT_STREQ(roster->GetNick(bob), "Bob");
  EXPECT_STREQ(roster->GetGroup(bob), "朋友");
  ASSERT_EQ(a.client->SetPresence(1, 1, "here", "my sign", nullptr, 0, 0), 1);
  ASSERT_TRUE(site.xmpp.WaitForAvailable("10001"));

  // A second client comes online: each sees the other.
  LogIn(b, "10002", "secret2");
  ASSERT_EQ(b.client->GetRoster()->DownloadRoster(data.path().c_str()), 1);
  ASSERT_EQ(b.client->SetPresence(4, 3, "away", nullptr, U8s(u8"\u5c0f\u6ce2").c_str(), 0, 0), 1);
  ASSERT_TRUE(Pump([&] { return roster->GetShow(bob) == 3; }));
  EXPECT_TRUE(HasPrefix(Calls(a), "OnPresence(10002@mur/win)"));
  EXPECT_EQ(roster->GetFace(bob), 4);
  EXPECT_STREQ(roster->GetStatus(bob), "away");
  EXPECT_EQ(roster->GetJabberID(bob)->Resource(), "win");
  ASSERT_TRUE(Pump([&] {
    int ann = b.client->GetRoster()->Find("10001@mur", 0);
    return ann >= 0 && b.client->GetRoster()->GetShow(ann) == 1;
  }));
  EXPECT_TRUE(HasPrefix(Calls(b), "OnContactOnline(10001@mur/win)"));

  // A vCard and the version check.
  ASSERT_EQ(roster->GetVcard("10002@mur"), 1);
  ASSERT_TRUE(Pump([&] { return HasPrefix(Calls(a), "OnVcard(10002@mur|"); }));
  EXPECT_EQ(Find(Calls(a), "OnVcard(10002@mur|"), "OnVcard(10002@mur|小波|1|20|11|1|4|-1|sign||null|0|0)");
  VerInfo version;
  version.model = "PC";
  version.language = "SC";
  version.version = "3.14";
  ASSERT_EQ(a.client->AutoUpdate(version), 1);
  ASSERT_TRUE(Pump([&] { return HasPrefix(Calls(a), "OnCheckVersion("); }));
  EXPECT_EQ(Find(Calls(a), "OnCheckVersion("), "OnCheckVersion(notify|new|c|http://u/x|0|0||0)");

  // Messages: plain, with a content-page link, to several recipients (one
  // of them offline), and a voice notice.
  ASSERT_EQ(a.client->SendMessageA("", "10002@mur", "", 2, "你好", nullptr), 1);
  ASSERT_EQ(a.client->SendMessageA("", "10002@mur", "", 2, "look", "cms://page?id=7"), 1);
  ASSERT_EQ(a.client->SendMessageA("", "10002@mur", "10003@mur", 2, "to both", nullptr), 1);
  b.roster.externResult = 1;
  ASSERT_EQ(a.client->SendExtern("", "10002@mur", "", 2, 'a', "10.0.0.1:7001", 0, 7, 1001, "00ff", 0, ""), 1);
  ASSERT_TRUE(Pump([&] { return HasPrefix(Calls(b), "OnExtern("); }));
  std::vector<std::string> got;
  for (const auto& call : Calls(b))
    if (call.rfind("OnMessage(", 0) == 0 || call.rfind("OnExtern(", 0) == 0) got.push_back(call);
  ASSERT_EQ(got.size(), 4u);
  // The stamps are the receiving time: compare the rest.
  auto unstamp = [](std::string s) {
    size_t open = s.find("|[");
    return open == std::string::npos ? s : s.substr(0, open) + "|STAMP" + s.substr(s.find(']', open) + 10);
  };
  EXPECT_EQ(unstamp(got[0]), "OnMessage(10001@mur/win||2|你好||STAMP||-1|0)");
  EXPECT_EQ(unstamp(got[1]), "OnMessage(10001@mur/win||2|look||STAMP|cms://page?id=7|1|0)");
  EXPECT_EQ(unstamp(got[2]), "OnMessage(10001@mur/win|10003@mur|2|to both||STAMP||-1|0)");
  EXPECT_EQ(unstamp(got[3]), "OnExtern(10001@mur/win||2|音频消息|a|0|7|1001|00ff|10.0.0.1:7001|STAMP|0|)");

  // The third client gets what waited for it, with the time it came.
  LogIn(c, "10003", "secret3");
  ASSERT_EQ(c.client->SetPresence(1, 1, "", nullptr, nullptr, 0, 0), 1);
  ASSERT_TRUE(Pump([&] { return HasPrefix(Calls(c), "OnMessage("); }));
  std::string waited = Find(Calls(c), "OnMessage(");
  EXPECT_EQ(unstamp(waited), "OnMessage(10001@mur/win|10002@mur|2|to both||STAMP||-1|0)");
  EXPECT_NE(waited.find("|[20"), std::string::npos) << waited;

  // A room: both enter, a talks, both leave.
  XMPPChatRoom* rooms = a.Rooms();
  ASSERT_EQ(rooms->BrowseRooms(), 1);
  ASSERT_EQ(b.Rooms()->BrowseRooms(), 1);
  ASSERT_TRUE(Pump([&] { return rooms->GetSize() == 1 && b.Rooms()->GetSize() == 1; }));
  ASSERT_EQ(rooms->EnterRoom("lobby@conference.mur", "", 1, "ann"), 1);
  ASSERT_EQ(b.Rooms()->EnterRoom("lobby@conference.mur", "", 4, "bob"), 1);
  ASSERT_TRUE(Pump([&] { return rooms->GetCurEnterCount() == 1 && rooms->GetCurCount(0) == 2; }));
  b.roster.calls.clear();
  ASSERT_EQ(a.client->SendMessageA("", "lobby@conference.mur", "", 3, "hello room", nullptr), 1);
  ASSERT_TRUE(Pump([&] { return HasPrefix(Calls(b), "OnMessage(lobby@conference.mur/ann|"); }));
  EXPECT_EQ(unstamp(Find(Calls(b), "OnMessage(")), "OnMessage(lobby@conference.mur/ann||3|hello room||STAMP||-1|0)");
  ASSERT_EQ(b.Rooms()->LeaveRoom("lobby@conference.mur"), 1);
  ASSERT_TRUE(Pump([&] { return rooms->GetCurCount(0) == 1; }));
  ASSERT_EQ(rooms->LeaveRoom("lobby@conference.mur"), 1);
  ASSERT_TRUE(Pump([&] { return site.xmpp.Occupants("lobby@conference.mur").empty(); }));

  // The service ends a's session; the host logs out.
  ASSERT_TRUE(site.xmpp.SendSessionOut("10001"));
  ASSERT_TRUE(Pump([&] { return HasPrefix(Calls(a), "OnSessionOut()"); }));
  a.client->Logout();
  ASSERT_TRUE(Pump([&] { return a.host->Count(NotifyClosed) >= 1; }));
  EXPECT_TRUE(site.xmpp.WaitForGone("10001"));
  EXPECT_EQ(a.client->GetMurState(), eDisconnected);
  // b sees a go.
  ASSERT_TRUE(Pump([&] {
    int ann = b.client->GetRoster()->Find("10001@mur", 0);
    return ann >= 0 && b.client->GetRoster()->GetShow(ann) == 0;
  }));
}

}  // namespace
