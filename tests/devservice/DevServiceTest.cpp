// The development service as zavi meets it: the demo user logs in through
// the allocation server with the XMPP library, finds the scripted user in
// its roster and online, is greeted, and has a message answered; searches,
// friend requests, the directory, the blacklist and a generated roster are
// served as the demo data says.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/AlloterList.h"
#include "core/Text.h"
#include "outside/content/Content.h"
#include "platform/Path.h"
#include "tests/fakes/alloc/FakeAllocator.h"
#include "tests/rooms/RoomTestUtil.h"
#include "tests/roster/RosterTestUtil.h"
#include "tests/support/TestSupport.h"
#include "tests/support/xmpp/XmppTestSupport.h"
#include "tools/devservice/DevConfig.h"
#include "tools/devservice/DemoWorld.h"
#include "tools/devservice/DevService.h"
#include "tests/devservice/DemoSession.h"
#include "xmpp/XMPPChatRoom.h"
#include "xmpp/XMPPCommunity.h"

namespace {

using devservice::DevConfig;
using devservice::DevService;
using devservice::BuildDemoWorld;
using devservice::DemoWorld;
using devservice::RosterVersion;

using devservicetest::DemoSession;
using devservicetest::Has;

TEST(DevService, ScriptedUserIsInTheRosterGreetsAndAnswers) {
  DemoSession s;
  ASSERT_TRUE(s.started);
  ASSERT_TRUE(s.LogIn());
  XMPPRoster* roster = s.client->GetRoster();
  int peer = roster->Find("100200@mur", 0);
  ASSERT_GE(peer, 0);
  EXPECT_STREQ(roster->GetNick(peer), "小雅");
  EXPECT_STREQ(roster->GetGroup(peer), "好友");
  // The scripted user is online (its presence carries its signature) and
  // greets the new session.
  ASSERT_TRUE(s.PumpUntil([&] { return roster->GetShow(peer) == 1; }));
  EXPECT_STREQ(roster->GetMood(peer), "今天也要开心哦");
  ASSERT_TRUE(s.PumpUntil([&] {
    for (const auto& c : s.listener.calls)
      if (c.rfind("OnMessage(100200@mur/win|你好，演示用户！我是小雅", 0) == 0) return true;
    return false;
  }));
  // Every chat message is answered.
  ASSERT_EQ(s.client->SendMessageA("100100@mur", "100200@mur", nullptr, 2, "在吗？", nullptr), 1);
  ASSERT_TRUE(s.PumpUntil("OnMessage(100200@mur/win|小雅收到了：「在吗？」)"));
  // Asked for it, a letter longer than this program sends (5,028 characters).
  ASSERT_EQ(s.client->SendMessageA("100100@mur", "100200@mur", nullptr, 2, "发个长消息", nullptr), 1);
  ASSERT_TRUE(s.PumpUntil([&] {
    for (const auto& c : s.listener.calls)
      if (c.rfind("OnMessage(100200@mur/win|第1段：周末", 0) == 0 && c.ends_with("（完）)")) return true;
    return false;
  }));
  EXPECT_EQ(Utf8ToWide(DevService::LongLetter()).size(), DevService::kLongLetterChars);
  // Asked for them, she sends a file ('c') and a voice message ('a', 'e').
  auto externs = [&] {
    int n = 0;
    for (const auto& c : s.listener.calls) n += c == "OnExtern(100200@mur/win)";
    return n;
  };
  ASSERT_EQ(s.client->SendMessageA("100100@mur", "100200@mur", nullptr, 2, "发个文件", nullptr), 1);
  ASSERT_TRUE(s.PumpUntil([&] { return externs() == 1; }));
  ASSERT_EQ(s.client->SendMessageA("100100@mur", "100200@mur", nullptr, 2, "发个语音", nullptr), 1);
  ASSERT_TRUE(s.PumpUntil([&] { return externs() == 3; }));
  // Offline contacts, a nested group, the stranger and the friend request.
  int colleague = roster->Find("100401@mur", 0);
  ASSERT_GE(colleague, 0);
  EXPECT_STREQ(roster->GetGroup(colleague), "朋友/大学同学");
  EXPECT_EQ(roster->GetShow(colleague), 0);
  EXPECT_TRUE(s.PumpUntil("OnMessage(100950@mur/win|你好，我们认识吗？我在附近看到了你。)"));
  EXPECT_TRUE(s.PumpUntil("OnSubscribeRequest(100960@mur/win|我是你的高中同学，加个好友吧|)"));
  EXPECT_TRUE(s.PumpUntil("OnMessage(100301@mur/win|明天上午十点开会，别忘了带材料。)"));
  // The talking room's invitation, from the room's address.
  EXPECT_TRUE(s.PumpUntil("OnMessage(teahouse@conference.mur|茶馆老板邀请你加入聊天室“闲聊茶馆”)"));
  EXPECT_TRUE(s.Logged("invited 100100 into teahouse@conference.mur"));

  // What the smoke test reads in the log.
  EXPECT_TRUE(s.Logged("login 100100"));
  EXPECT_TRUE(s.Logged("roster 100100 version=0"));
  EXPECT_TRUE(s.Logged("presence 100100 <presence"));
}

// Each login is given a session of its own, and the allocation's content
// and audio indexes name the transfer server. A file uploaded there and
// announced ('c'), and a voice message ('e'), are answered by the scripted
// user with what arrived: the file's name and size, the voice's size.
TEST(DevService, EachLoginItsOwnSessionAndWhatArrivesIsTold) {
  DemoSession s;
  ASSERT_TRUE(s.started);
  ASSERT_TRUE(s.LogIn());
  AlloterList* a = s.client->GetAlloter();
  const uint32_t first = a->GetSessionID();
  char host[128] = {0};
  int port = 0;
  ASSERT_EQ(a->GetContentInfo(a->GetContentServer(), host, port), 1);
  EXPECT_STREQ(host, "127.0.0.1");
  EXPECT_EQ(port, s.site.TransferPort());
  char audioHost[128] = {0};
  int audioPort = 0;
  EXPECT_EQ(a->GetAudioServerInfo(a->GetAudioServer(), audioHost, audioPort), 1);
  EXPECT_EQ(audioPort, s.site.TransferPort());

  const std::string file = s.data.path() + "/plan.txt";
  ASSERT_TRUE(testsupport::WriteFile(file, "0123456789"));
  CAttachmentManage library;
  const uint16_t m = a->GetMessageID();
  ASSERT_EQ(library.AddAttachment(first, m, nullptr, nullptr, 0), 1);
  ASSERT_EQ(library.Upload(host, port, first, m, file.c_str(), "00112233aabbccdd"), 1);
  ASSERT_TRUE(testsupport::WaitFor([&] { return library.FindAttachmentLoading(nullptr, nullptr, nullptr, 0) < 0; }));
  ASSERT_EQ(s.client->SendExtern(nullptr, "100200@mur", nullptr, 2, 'c', "", 0, first, m, "00112233aabbccdd", 10, ""), 1);
  EXPECT_TRUE(s.PumpUntil("OnMessage(100200@mur/win|小雅收到了你的文件「plan.txt」，共 10 字节。)"))
      << ::testing::PrintToString(s.listener.calls);
  EXPECT_TRUE(s.Logged(fakes::U8(u8"file 100100 arrived plan.txt 10 bytes")));
  // A voice message that never reached the server is told as missing.
  ASSERT_EQ(s.client->SendExtern(nullptr, "100200@mur", nullptr, 2, 'e', "", 0, first, uint16_t(m + 1), "00112233aabbccdd", 5, ""), 1);
  EXPECT_TRUE(s.PumpUntil("OnMessage(100200@mur/win|小雅没有在服务器上找到你的语音。)"));

  // The next login: another session.
  s.client->Logout();
  ASSERT_TRUE(s.PumpUntil([&] { return s.client->GetMurState() == 0; }));
  s.listener.calls.clear();
  ASSERT_TRUE(s.LogIn());
  EXPECT_NE(a->GetSessionID(), first);
  EXPECT_NE(a->GetSessionID(), 0u);
}

// What waits at the first login (the offline messages, the stranger's
// message, the welcome notice) is delivered once, as a service empties its
// offline store: a later run of the service with the same state file has
// none of it waiting, only the friend request nobody answered, which a
// service keeps offering. Without a state file each run delivers it all
// again (the tests start from nothing).
TEST(DevService, WhatWaitsAtLoginIsDeliveredOnceAcrossRuns) {
  testsupport::TempDir state;
  DevConfig config = DemoSession::Quiet();
  config.stateFile = state.File("devservice.state");
  const auto count = [](DemoSession& s, const std::string& call) {
    return std::count(s.listener.calls.begin(), s.listener.calls.end(), call);
  };
  const std::string waiting = "OnMessage(100301@mur/win|明天上午十点开会，别忘了带材料。)";
  const std::string request = "OnSubscribeRequest(100960@mur/win|我是你的高中同学，加个好友吧|)";
  {
    DemoSession first(config);
    ASSERT_TRUE(first.LogIn());
    ASSERT_TRUE(first.PumpUntil(request));
    ASSERT_TRUE(first.PumpUntil(waiting));
    EXPECT_EQ(count(first, waiting), 1);
  }
  for (int run = 0; run < 2; ++run) {
    DemoSession later(config);
    ASSERT_TRUE(later.LogIn());
    ASSERT_TRUE(later.Logged("pushed 0 generated presences, the friend request of 100960 to 100100"));
    // The scripted user's greeting comes as always, after the push.
    ASSERT_TRUE(later.PumpUntil([&] {
      for (const auto& c : later.listener.calls)
        if (c.rfind("OnMessage(100200@mur/win|", 0) == 0) return true;
      return false;
    }));
    ASSERT_TRUE(later.PumpUntil(request));
    EXPECT_EQ(count(later, waiting), 0) << run;
    EXPECT_EQ(count(later, request), 1) << run;
  }
  // Without a state file a new run starts from nothing.
  DemoSession fresh;
  ASSERT_TRUE(fresh.LogIn());
  EXPECT_TRUE(fresh.PumpUntil(waiting));
}

// The program reads murmora.conf once: a service started again with the
// same state file listens where the last one did, and the delivered marks
// stay. A kept port that another program took now gives way to a free one.
TEST(DevService, AServiceStartedAgainKeepsItsPorts) {
  testsupport::TempDir state;
  DevConfig config = DemoSession::Quiet();
  config.stateFile = state.File("devservice.state");
  int tcp = 0, http = 0, xmpp = 0, nevaro = 0;
  {
    DemoSession first(config);
    ASSERT_TRUE(first.started);
    tcp = first.site.AllocTcpPort();
    http = first.site.AllocHttpPort();
    xmpp = first.site.XmppPort();
    nevaro = first.site.NevaroPort();
    ASSERT_TRUE(first.LogIn());
  }
  {
    DemoSession again(config);
    ASSERT_TRUE(again.started);
    EXPECT_EQ(again.site.AllocTcpPort(), tcp);
    EXPECT_EQ(again.site.AllocHttpPort(), http);
    EXPECT_EQ(again.site.XmppPort(), xmpp);
    EXPECT_EQ(again.site.NevaroPort(), nevaro);
    ASSERT_TRUE(again.LogIn()) << "the program logs in where it looked before";
  }
  // Another program listens on the kept allocation port meanwhile.
  fakes::FakeAllocator squatter("", tcp, 0);
  ASSERT_EQ(squatter.tcpPort(), tcp);
  DemoSession moved(config);
  ASSERT_TRUE(moved.started);
  EXPECT_NE(moved.site.AllocTcpPort(), tcp);
  EXPECT_NE(moved.site.AllocTcpPort(), 0);
  EXPECT_TRUE(moved.LogIn());
}

TEST(DevService, SearchesFriendRequestsDirectoryAndBlacklist) {
  DemoSession s;
  ASSERT_TRUE(s.started);
  ASSERT_TRUE(s.LogIn());
  // Users online, then by criteria.
  ASSERT_EQ(s.client->Search("", -1, -1, -1, -1), 1);
  ASSERT_TRUE(s.PumpUntil("OnSearchItem(100705@mur)"));
  EXPECT_TRUE(Has(s.listener.calls, "OnSearchItem(100701@mur)"));
  EXPECT_FALSE(Has(s.listener.calls, "OnSearchItem(100801@mur)"));  // unlisted
  s.listener.calls.clear();
  ASSERT_EQ(s.client->Search("", 0, 20, 30, 31), 1);
  ASSERT_TRUE(s.PumpUntil("OnSearchItem(100702@mur)"));
  s.listener.calls.clear();
  ASSERT_EQ(s.client->Search("没有这个人", -1, -1, -1, -1), 1);
  ASSERT_TRUE(s.PumpUntil("OnSearchEmpty()"));
  // A number search is a vCard request.
  ASSERT_EQ(s.client->GetRoster()->GetVcard("100703@mur"), 1);
  ASSERT_TRUE(s.PumpUntil("OnVcard(100703@mur|旅行者小吴)"));

  // One user accepts: the item added first gets the subscription "both"
  // from the service's push and keeps its group.
  XMPPRoster* roster = s.client->GetRoster();
  ASSERT_EQ(roster->Add("100701@mur", "阿强", "新朋友", 1), 1);  // a fixed name
  ASSERT_TRUE(s.PumpUntil([&] { return roster->Find("100701@mur", 0) >= 0; }));
  int added = roster->Find("100701@mur", 0);
  EXPECT_STREQ(roster->GetSubscribe(added), "none");
  ASSERT_EQ(roster->Subscribe("100701@mur", "你好", ""), 1);
  ASSERT_TRUE(s.PumpUntil("OnSubscribed(100701@mur/win)"));
  ASSERT_TRUE(s.PumpUntil([&] { return std::string(roster->GetSubscribe(added)) == "both"; }));
  EXPECT_STREQ(roster->GetGroup(added), "新朋友");
  EXPECT_STREQ(roster->GetNick(added), "阿强");
  // The other asks its question first and checks the answer.
  ASSERT_EQ(roster->Subscribe("100702@mur", "你好", ""), 1);
  ASSERT_TRUE(s.PumpUntil("OnPresenceError(100702@mur/win|我最喜欢的水果是什么？)"));
  ASSERT_EQ(roster->Subscribe("100702@mur", "你好", "香蕉"), 1);
  ASSERT_TRUE(s.PumpUntil("OnSubscribeError(100702@mur/win|401|验证问题的答案不对)"));
  ASSERT_EQ(roster->Subscribe("100702@mur", "你好", "苹果"), 1);
  ASSERT_TRUE(s.PumpUntil("OnSubscribed(100702@mur/win)"));

  // The directory: a robot, the blog and the content service.
  XMPPCommunity* directory = s.client->GetCommunity();
  ASSERT_EQ(directory->DownloadCommunity(), 1);
  ASSERT_TRUE(s.PumpUntil([&] { return directory->GetSize() == 4; }));
  EXPECT_STREQ(directory->GetActionType(1), "blog");
  EXPECT_STREQ(directory->GetActionType(2), "cms");
  EXPECT_STREQ(directory->GetUrl(2), fakes::FakeContentServer::kCommunityHome);
  EXPECT_EQ(std::string(directory->GetUrl(1)).rfind("http://127.0.0.1:", 0), 0u);

  // The blacklist, and a change pushed back.
  ASSERT_EQ(roster->DwonloadBlacklist(), 1);
  ASSERT_TRUE(s.PumpUntil("OnBlacklistLoaded()"));
  ASSERT_EQ(roster->GetBlacklistSize(), 1);
  EXPECT_STREQ(roster->GetBlacklistMember(0), "100666");
  ASSERT_EQ(roster->AddBlacklistMember("100705@mur"), 1);
  ASSERT_TRUE(s.PumpUntil("OnBlacklistChanged()"));
  EXPECT_EQ(roster->GetBlacklistSize(), 2);
}

// Accepting the friend request and adding the one who asked: the demo's
// own request is taken back at once, so the new contact is listed ("both")
// and the demo hears that it may see the contact's state.
TEST(DevService, TheOneWhoAskedTakesTheRequestBack) {
  DemoSession s;
  ASSERT_TRUE(s.started);
  ASSERT_TRUE(s.LogIn());
  ASSERT_TRUE(s.PumpUntil("OnSubscribeRequest(100960@mur/win|我是你的高中同学，加个好友吧|)"));
  XMPPRoster* roster = s.client->GetRoster();
  ASSERT_EQ(roster->Subscribed("100960@mur/win"), 1);
  ASSERT_EQ(roster->Add("100960@mur", "老同学", "高中同学", 0), 1);
  ASSERT_EQ(roster->Subscribe("100960@mur", "", ""), 1);
  ASSERT_TRUE(s.PumpUntil("OnSubscribed(100960@mur)"));
  const int i = roster->Find("100960@mur", 1);
  ASSERT_GE(i, 0);
  EXPECT_STREQ(roster->GetSubscribe(i), "both");
  EXPECT_STREQ(roster->GetGroup(i), "高中同学");
  EXPECT_TRUE(s.Logged("accepted by 100960"));
}

TEST(DevService, TheCommunityHomesAreTheContentServersPages) {
  std::vector<std::string> lines;
  DevService site(DemoSession::Quiet(), [&](const std::string& line) { lines.push_back(line); });
  // What the location service's allocation answer names as the homes of
  // the content pages is what the content server serves.
  EXPECT_EQ(site.nevaro().Entry("CMS/home"), fakes::FakeContentServer::kCommunityHome);
  EXPECT_EQ(site.nevaro().Entry("CMS/news"), fakes::FakeContentServer::kCommunityNews);
}

TEST(DevService, RoomsWithGroupsAnInformationHallAndMembersWhoTalk) {
  DemoSession s;
  ASSERT_TRUE(s.started);
  ASSERT_TRUE(s.LogIn());
  XMPPChatRoom* rooms = s.client->GetChatRoom();
  ASSERT_EQ(rooms->BrowseRooms(), 1);
  ASSERT_TRUE(s.PumpUntil([&] { return rooms->GetSize() == 6; }));
  int hall = rooms->Find("hall@conference.mur");
  ASSERT_GE(hall, 0);
  EXPECT_STREQ(rooms->GetType(hall), "yes");
  EXPECT_STREQ(rooms->GetGroup(rooms->Find("photo@conference.mur")), "兴趣/摄影");

  ASSERT_EQ(rooms->EnterRoom("teahouse@conference.mur", "", 1, "演示用户"), 1);
  int tea = rooms->Find("teahouse@conference.mur");
  ASSERT_TRUE(s.PumpUntil([&] { return rooms->FindMember(tea, "演示用户") >= 0; }));
  int owner = rooms->FindMember(tea, "茶馆老板");
  int moderator = rooms->FindMember(tea, "小张");
  ASSERT_GE(owner, 0);
  ASSERT_GE(moderator, 0);
  EXPECT_STREQ(rooms->GetRoomMemberAffiliation(tea, owner), "owner");
  EXPECT_STREQ(rooms->GetRoomMemberRole(tea, moderator), "moderator");
  EXPECT_STREQ(rooms->GetRoomMemberRole(tea, rooms->FindMember(tea, "小李")), "participant");
  // The owner welcomes the guest and answers what it says.
  auto said = [&](const std::string& text) {
    for (const auto& c : s.listener.calls)
      if (c.find(text) != std::string::npos) return true;
    return false;
  };
  ASSERT_TRUE(s.PumpUntil([&] { return said("欢迎 演示用户 来到闲聊茶馆！"); }));
  ASSERT_EQ(s.client->SendMessageA(nullptr, "teahouse@conference.mur", nullptr, 3, "大家好", nullptr), 1);
  EXPECT_TRUE(s.PumpUntil([&] { return said("演示用户，说得好！来，喝杯茶。"); }));

  // The information hall shows its notices to a guest who enters.
  ASSERT_EQ(rooms->EnterRoom("hall@conference.mur", "", 1, "演示用户"), 1);
  EXPECT_TRUE(s.PumpUntil([&] { return said("欢迎来到 Murmora 信息大厅！"); }));
  EXPECT_TRUE(s.PumpUntil([&] { return said("信息大厅只能阅读"); }));
}

TEST(DevService, GeneratedRosterHalfOnlineWithSignatures) {
  DevConfig config = DemoSession::Quiet();
  config.rosterSize = 20;
  DemoSession s(config);
  ASSERT_TRUE(s.started);
  ASSERT_TRUE(s.LogIn());
  XMPPRoster* roster = s.client->GetRoster();
  EXPECT_EQ(roster->GetSize(), 30);
  auto online = [&] {
    int n = 0;
    for (int i = 0; i < roster->GetSize(); ++i)
      n += std::string(roster->GetJabberID(i)->Partial()).rfind("3000", 0) == 0 && roster->GetShow(i) == 1;
    return n;
  };
  // The library paces a burst of stanzas (150 ms each), hence the wait.
  ASSERT_TRUE(s.PumpUntil([&] { return online() == 10; }, testsupport::kLongWaitMs)) << online();
  int first = roster->Find("30000001@mur", 0);
  ASSERT_GE(first, 0);
  EXPECT_STREQ(roster->GetMood(first), "签名 1");
  EXPECT_EQ(roster->GetShow(roster->Find("30000002@mur", 0)), 0);
}

TEST(DevService, RosterVersionFollowsTheRoster) {
  // A client that cached another demo roster must not be told it is current.
  DevConfig plain, big;
  big.rosterSize = 20;
  const DemoWorld a = BuildDemoWorld(plain, "http://127.0.0.1:1");
  const DemoWorld b = BuildDemoWorld(big, "http://127.0.0.1:1");
  const int va = RosterVersion(a.demoRoster), vb = RosterVersion(b.demoRoster);
  EXPECT_GT(va, 0);
  EXPECT_GT(vb, 0);
  EXPECT_NE(va, vb);
  EXPECT_EQ(va, RosterVersion(BuildDemoWorld(plain, "http://127.0.0.1:2").demoRoster));
  auto renamed = a.demoRoster;
  renamed[0].name += "x";
  EXPECT_NE(RosterVersion(renamed), va);
  EXPECT_GT(RosterVersion({}), 0);
}

TEST(DevService, ConfigurationAndTheProgramsFile) {
  DevConfig c;
  for (const char* line : {"allocTcpPort = 7340", "  xmppPort=5222", "# nevaroPort = 1", "rosterSize = 10000",
                           "demoUser = 123456", "allocHttpPort = 99999", "rosterSize = ten", "unknown = 1"})
    devservice::ApplyDevConfigLine(line, c);
  EXPECT_EQ(c.allocTcpPort, 7340);
  EXPECT_EQ(c.xmppPort, 5222);
  EXPECT_EQ(c.nevaroPort, 0);
  EXPECT_EQ(c.allocHttpPort, 0);  // out of range: ignored
  EXPECT_EQ(c.rosterSize, 10000);
  EXPECT_EQ(c.demoUser, "123456");

  testsupport::TempDir dir;
  ASSERT_TRUE(devservice::WriteProgramConfig(dir.File("murmora.conf"), 4100, 4200));
  ServiceConfig read;
  ASSERT_TRUE(LoadServiceConfigFile(dir.File("murmora.conf"), read));
  EXPECT_EQ(read.allocHost, "127.0.0.1");
  EXPECT_EQ(read.allocTcpPort, 4100);
  EXPECT_EQ(read.allocHttpPort, 4200);
  EXPECT_EQ(read.allocRc4Key, ServiceConfig().allocRc4Key);
}

TEST(DevService, AWrongPasswordIsRefusedWithoutAnEnglishText) {
  // The bare code: the program shows its own words for it.
  DemoSession s;
  ASSERT_TRUE(s.started);
  ASSERT_EQ(s.client->Login(s.site.world().demoUser.c_str(), "wrong", "win"), 1);
  ASSERT_TRUE(s.PumpUntil([&] {
    for (const auto& c : s.listener.calls)
      if (c.rfind("OnLoginError(", 0) == 0) return true;
    return false;
  }));
  EXPECT_TRUE(Has(s.listener.calls, "OnLoginError(401||null)"));
}

TEST(DevService, SearchCriteria) {
  devservice::DemoWorld w = devservice::BuildDemoWorld(DevConfig(), "http://127.0.0.1:1");
  auto numbers = [&](const devservice::SearchQuery& q) {
    std::string out;
    for (const auto* u : devservice::SearchUsers(w, q, "100100")) out += (out.empty() ? "" : ",") + u->number;
    return out;
  };
  struct Case {
    const char8_t* nick;
    const char *sex, *age, *region, *expected;
  } cases[] = {
      {u8"", "", "", "", "100200,100201,100402,100701,100702,100703,100704,100705"},
      {u8"", "1", "30", "", "100402,100701"},
      {u8"", "", "20-25", "", "100200,100704"},
      {u8"", "", "1-22", "", "100704,100705"},
      {u8"", "0", "", "31", "100702"},
      {u8"小", "", "", "", "100200,100702,100703"},
      {u8"", "", "", "99", ""},
  };
  for (const auto& c : cases) {
    devservice::SearchQuery q = devservice::ParseSearchQuery(fakes::U8(c.nick),
                                                             c.sex, c.age, c.region);
    EXPECT_EQ(numbers(q), c.expected) << q.nick << "|" << c.sex << "|" << c.age << "|" << c.region;
  }
}

}  // namespace

// The roster pushes SIGHUP asks for (none without a logged-in demo account,
// below): the contacts of the bulk push and of the single ones join the
// roster.
TEST(DevService, RosterPushesInBulkAndOneByOne) {
  DemoSession s;
  ASSERT_TRUE(s.started);
  ASSERT_TRUE(s.LogIn());
  XMPPRoster* roster = s.client->GetRoster();
  ASSERT_TRUE(s.PumpUntil([&] { return roster->Find("100200@mur", 0) >= 0; }));
  const int before = roster->GetSize();
  ASSERT_TRUE(s.site.PushRoster(3));
  EXPECT_TRUE(s.Logged("roster pushes to 100100: 3 contacts in one push, 3 pushes of one"));
  ASSERT_TRUE(s.PumpUntil([&] { return roster->GetSize() == before + 6; }, testsupport::kLongWaitMs));
  for (const char* jid : {"50000001@mur", "50000003@mur", "60000001@mur", "60000003@mur"}) {
    const int index = roster->Find(jid, 0);
    ASSERT_GE(index, 0) << jid;
    EXPECT_STREQ(roster->GetGroup(index), "新朋友") << jid;
  }
}

// The flood SIGUSR1 asks for: none without a logged-in demo account (nor
// roster pushes); then the strangers' presences and the contact going off
// and on, in that order.
TEST(DevService, FloodOfStrangersAndAContactGoingOffAndOn) {
  DemoSession s;
  ASSERT_TRUE(s.started);
  EXPECT_FALSE(s.site.PushFlood(4));
  EXPECT_TRUE(s.Logged("no flood for 100100"));
  EXPECT_FALSE(s.site.PushRoster(3));
  EXPECT_TRUE(s.Logged("no roster pushes for 100100"));
  ASSERT_TRUE(s.LogIn());
  XMPPRoster* roster = s.client->GetRoster();
  const int peer = roster->Find("100200@mur", 0);
  ASSERT_GE(peer, 0);
  ASSERT_TRUE(s.PumpUntil([&] { return roster->GetShow(peer) == 1; }));
  const std::string online = "OnContactOnline(100200@mur/win)";
  const auto onlines = [&] { return std::count(s.listener.calls.begin(), s.listener.calls.end(), online); };
  const auto before = onlines();

  ASSERT_TRUE(s.site.PushFlood(4));
  EXPECT_TRUE(s.Logged("flooded 100100: 4 strangers' presences, 4 contacts' presences off and on"));
  // Without generated contacts the peer takes the turns: off, on, off, on.
  ASSERT_TRUE(s.PumpUntil([&] { return onlines() == before + 2; }, testsupport::kLongWaitMs));
  EXPECT_EQ(roster->GetShow(peer), 1);
  // Each stranger came first, with a photo number.
  for (int i = 0; i < 4; ++i)
    EXPECT_TRUE(Has(s.listener.calls, "OnPicKey(4000000" + std::to_string(i + 1) + "|" + std::to_string(i + 1) + "|0)"))
        << i;
}
