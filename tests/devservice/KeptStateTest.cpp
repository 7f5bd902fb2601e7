// What the development service keeps across runs in its state file, as a
// real service keeps its accounts: the demo account's roster, vCard,
// blacklist, friend-request question and stranger rule; its own offers'
// message counter. The file's text: round trips, an older file, damage.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/Path.h"
#include "tests/devservice/DemoSession.h"
#include "tests/fakes/FakeNet.h"
#include "tests/support/TestSupport.h"
#include "tools/devservice/DevState.h"

namespace {

using devservice::AccountState;
using devservice::DevConfig;
using devservice::DevState;
using devservicetest::DemoSession;
using devservicetest::Has;
using fakes::U8;

bool HasPrefix(const std::vector<std::string>& calls, const std::string& prefix) {
  return std::any_of(calls.begin(), calls.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
}

std::string FileText(const std::string& path) {
  std::string text;
  ReadWholeFile(path, &text);
  return text;
}

DevConfig KeptConfig(const testsupport::TempDir& dir) {
  DevConfig config = DemoSession::Quiet();
  config.stateFile = dir.File("devservice.state");
  return config;
}

// Two runs on one state file: what the user changed in the first (a friend
// added who accepted, a friend request accepted, a contact removed, the
// nickname and age, the verification question, not receiving strangers'
// messages, a blacklisted number) is there in the second, and the file
// holds it as soon as the service does, before any stop.
TEST(KeptState, TwoRunsKeepWhatTheUserChanged) {
  testsupport::TempDir dir;
  const DevConfig config = KeptConfig(dir);
  {
    DemoSession first(config);
    ASSERT_TRUE(first.LogIn());
    XMPPRoster* roster = first.client->GetRoster();
    ASSERT_EQ(roster->Add("100701@mur", "阿强", "新朋友", 1), 1);
    ASSERT_TRUE(first.PumpUntil([&] { return roster->Find("100701@mur", 0) >= 0; }));
    ASSERT_EQ(roster->Subscribe("100701@mur", "你好", ""), 1);
    ASSERT_TRUE(first.PumpUntil("OnSubscribed(100701@mur/win)"));
    ASSERT_TRUE(first.PumpUntil("OnSubscribeRequest(100960@mur/win|我是你的高中同学，加个好友吧|)"));
    ASSERT_EQ(roster->Subscribed("100960@mur/win"), 1);
    ASSERT_EQ(roster->Add("100960@mur", "老同学", "高中同学", 0), 1);
    ASSERT_EQ(roster->Subscribe("100960@mur", "", ""), 1);
    ASSERT_TRUE(first.PumpUntil("OnSubscribed(100960@mur)"));
    ASSERT_EQ(roster->Remove("100601@mur"), 1);
    ASSERT_TRUE(first.PumpUntil([&] { return roster->Find("100601@mur", 0) < 0; }));
    ASSERT_EQ(roster->SetVcard("新名字", 0, 33, 11, 1, 7, "换了签名", 0, 0), 1);
    ASSERT_EQ(first.client->SetSubscribeHint("我的猫叫什么？", "花花"), 1);
    ASSERT_EQ(first.client->SetBlockstranger(), 1);
    ASSERT_TRUE(first.PumpUntil("OnBlockStranger(deny|subscription|none)"));
    ASSERT_EQ(roster->AddBlacklistMember("100705@mur"), 1);
    ASSERT_TRUE(first.PumpUntil("OnBlacklistChanged()"));
    // Written as the service took each change in, not only at its stop.
    const std::string file = config.stateFile;
    EXPECT_TRUE(testsupport::WaitFor([&] {
      const std::string text = FileText(file);
      return text.find(U8(u8"question=我的猫叫什么？&answer=花花")) != std::string::npos &&
             text.find("black 100100 100705\n") != std::string::npos && text.find("stranger 100100 deny\n") != std::string::npos &&
             text.find(U8(u8"nick=新名字&")) != std::string::npos && text.find("age=33&") != std::string::npos &&
             text.find("jid=100960@mur&") != std::string::npos && text.find("answered 100100 100960\n") != std::string::npos;
    })) << FileText(file);
  }
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    DemoSession again(config);
    ASSERT_TRUE(again.started);
    ASSERT_TRUE(again.LogIn());
    XMPPRoster* roster = again.client->GetRoster();
    const int qiang = roster->Find("100701@mur", 0);
    ASSERT_GE(qiang, 0);
    EXPECT_STREQ(roster->GetSubscribe(qiang), "both");
    EXPECT_STREQ(roster->GetGroup(qiang), "新朋友");
    EXPECT_STREQ(roster->GetNick(qiang), "阿强");
    const int classmate = roster->Find("100960@mur", 0);
    ASSERT_GE(classmate, 0);
    EXPECT_STREQ(roster->GetSubscribe(classmate), "both");
    EXPECT_STREQ(roster->GetGroup(classmate), "高中同学");
    EXPECT_LT(roster->Find("100601@mur", 0), 0);
    EXPECT_GE(roster->Find("100200@mur", 0), 0);
    // The profile: the service answers with it, and 小雅 greets by it.
    fakes::FakeXmppService::VCard card;
    ASSERT_TRUE(again.site.xmpp().GetVCard("100100", &card));
    EXPECT_EQ(card.nick, U8(u8"新名字"));
    EXPECT_EQ(card.age, 33);
    EXPECT_EQ(card.sex, 0);
    EXPECT_EQ(card.region, 11);
    EXPECT_EQ(card.sign, U8(u8"换了签名"));
    ASSERT_TRUE(again.PumpUntil([&] { return HasPrefix(again.listener.calls, "OnMessage(100200@mur/win|你好，新名字！"); }));
    // The settings the verification page shows: the question chosen.
    ASSERT_EQ(again.client->GetSubscribeHint(), 1);
    EXPECT_TRUE(again.PumpUntil("OnSubscribeHint(我的猫叫什么？|花花)"));
    ASSERT_EQ(again.client->GetBlockstranger(), 1);
    EXPECT_TRUE(again.PumpUntil("OnBlockStranger(deny|subscription|none)"));
    ASSERT_EQ(roster->DwonloadBlacklist(), 1);
    ASSERT_TRUE(again.PumpUntil("OnBlacklistLoaded()"));
    EXPECT_GE(roster->FindBlacklistMember("100705@mur"), 0);
    EXPECT_GE(roster->FindBlacklistMember("100666@mur"), 0);
    EXPECT_EQ(roster->GetBlacklistSize(), 2);
  }
  // Receiving strangers again and no question: the next run has neither.
  {
    DemoSession third(config);
    ASSERT_TRUE(third.LogIn());
    ASSERT_EQ(third.client->RemoveBlockstranger(), 1);
    ASSERT_TRUE(third.PumpUntil("OnBlockStranger(||)"));
    ASSERT_EQ(third.client->SetSubscribeHint("", ""), 1);
    ASSERT_TRUE(testsupport::WaitFor([&] { return FileText(config.stateFile).find("hint 100100") == std::string::npos; }));
  }
  DemoSession fourth(config);
  ASSERT_TRUE(fourth.LogIn());
  ASSERT_EQ(fourth.client->GetSubscribeHint(), 1);
  EXPECT_TRUE(fourth.PumpUntil("OnSubscribeHint(|)"));
  ASSERT_EQ(fourth.client->GetBlockstranger(), 1);
  EXPECT_TRUE(fourth.PumpUntil("OnBlockStranger(||)"));
}

// A friend request nobody answered comes at each login, in one run and in
// the next run on the same state file, as a service keeps an inbound
// request until it is answered. Once the user accepts it ("subscribed") or
// refuses it ("unsubscribed") it comes no more, after a restart neither:
// the file keeps it answered. Adding the one who asked, who then sees the
// user, grants the request too.
TEST(KeptState, AFriendRequestComesAtEachLoginUntilItIsAnswered) {
  const std::string request = "OnSubscribeRequest(100960@mur/win|我是你的高中同学，加个好友吧|)";
  // Logs in (again: after a log-off) and counts this login's requests.
  // 小雅 answers a message sent once the service has pushed what it had
  // for the login (on the wire before its log line): what came before her
  // answer is all the push.
  const auto requestsOfLogin = [&](DemoSession& s, bool again) {
    if (again) {
      s.client->Logout();
      EXPECT_TRUE(s.site.xmpp().WaitForGone("100100"));
      EXPECT_TRUE(s.PumpUntil([&] { return s.client->GetMurState() == 0; }));
    }
    s.listener.calls.clear();
    {
      std::lock_guard<std::mutex> lock(s.logMu);
      s.log.clear();
    }
    if (!s.LogIn() || !s.Logged("pushed ")) return -1;
    if (s.client->SendMessageA("100100@mur", "100200@mur", nullptr, 2, "mark", nullptr) != 1) return -1;
    if (!s.PumpUntil("OnMessage(100200@mur/win|小雅收到了：「mark」)")) return -1;
    return int(std::count(s.listener.calls.begin(), s.listener.calls.end(), request));
  };
  struct Case {
    const char* name;
    std::function<void(DemoSession&)> answer;
    bool kept;  // the file holds the request as answered
  } const cases[] = {
      {"accepted",
       [](DemoSession& s) {
         ASSERT_EQ(s.client->GetRoster()->Subscribed("100960@mur/win"), 1);
         EXPECT_TRUE(s.Logged("friend request of 100960 answered subscribed"));
       },
       true},
      {"refused",
       [](DemoSession& s) {
         ASSERT_EQ(s.client->GetRoster()->Unsubscribed("100960@mur/win"), 1);
         EXPECT_TRUE(s.Logged("friend request of 100960 answered unsubscribed"));
       },
       true},
      {"added back",
       [](DemoSession& s) {
         XMPPRoster* roster = s.client->GetRoster();
         ASSERT_EQ(roster->Add("100960@mur", "老同学", "高中同学", 0), 1);
         ASSERT_EQ(roster->Subscribe("100960@mur", "", ""), 1);
         ASSERT_TRUE(s.PumpUntil("OnSubscribed(100960@mur)"));
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    const DevConfig config = KeptConfig(dir);
    {
      DemoSession first(config);
      ASSERT_TRUE(first.started);
      EXPECT_EQ(requestsOfLogin(first, false), 1);
      EXPECT_TRUE(first.Logged("pushed 0 generated presences, the past and a stranger's message, the friend request of 100960 to 100100"));
      EXPECT_EQ(requestsOfLogin(first, true), 1);
      EXPECT_TRUE(first.Logged("pushed 0 generated presences, the friend request of 100960 to 100100"));
    }
    {
      DemoSession second(config);
      ASSERT_TRUE(second.started);
      EXPECT_EQ(requestsOfLogin(second, false), 1);
      c.answer(second);
      if (c.kept)
        EXPECT_TRUE(testsupport::WaitFor(
            [&] { return FileText(config.stateFile).find("answered 100100 100960\n") != std::string::npos; }))
            << FileText(config.stateFile);
      EXPECT_EQ(requestsOfLogin(second, true), 0);
      EXPECT_TRUE(second.Logged("pushed 0 generated presences to 100100"));
    }
    DemoSession third(config);
    ASSERT_TRUE(third.started);
    EXPECT_EQ(requestsOfLogin(third, false), 0);
    EXPECT_EQ(FileText(config.stateFile).find("answered 100100 100960\n") != std::string::npos, c.kept)
        << FileText(config.stateFile);
  }
}

// The generated contacts follow each run's configuration: they are not
// kept, so a run with fewer has fewer, and the kept contacts stay.
TEST(KeptState, GeneratedContactsFollowTheRunNotTheFile) {
  testsupport::TempDir dir;
  DevConfig config = KeptConfig(dir);
  config.rosterSize = 6;
  {
    DemoSession first(config);
    ASSERT_TRUE(first.LogIn());
    EXPECT_EQ(first.client->GetRoster()->GetSize(), 16);
  }
  EXPECT_EQ(FileText(config.stateFile).find("30000001"), std::string::npos) << FileText(config.stateFile);
  config.rosterSize = 2;
  DemoSession second(config);
  ASSERT_TRUE(second.LogIn());
  EXPECT_EQ(second.client->GetRoster()->GetSize(), 12);
  EXPECT_GE(second.client->GetRoster()->Find("30000002@mur", 0), 0);
  EXPECT_LT(second.client->GetRoster()->Find("30000003@mur", 0), 0);
}

// A state file of an older service (what was delivered, the ports) loads:
// the past is not delivered again, and the account is kept from then on.
TEST(KeptState, AnOlderStateFileStillLoads) {
  testsupport::TempDir dir;
  const DevConfig config = KeptConfig(dir);
  ASSERT_TRUE(testsupport::WriteFile(config.stateFile, "delivered past of 100100\n"));
  {
    DemoSession s(config);
    ASSERT_TRUE(s.started);
    ASSERT_TRUE(s.LogIn());
    ASSERT_TRUE(s.Logged("pushed 0 generated presences, the friend request of 100960 to 100100"));
  }
  const std::string text = FileText(config.stateFile);
  EXPECT_NE(text.find("delivered past of 100100\n"), std::string::npos) << text;
  EXPECT_NE(text.find("account 100100\n"), std::string::npos) << text;
  EXPECT_NE(text.find("port xmpp "), std::string::npos) << text;
}

// A damaged state file is told on the standard error and kept aside; the
// service starts afresh (the past waits again) and writes a sound file.
TEST(KeptState, ADamagedFileIsToldAndTheServiceStartsAfresh) {
  testsupport::TempDir dir;
  const DevConfig config = KeptConfig(dir);
  const std::string damaged = "delivered past of 100100\naccount 100100\ncard 100100 nick=%ZZ\n";
  ASSERT_TRUE(testsupport::WriteFile(config.stateFile, damaged));
  testing::internal::CaptureStderr();
  {
    DemoSession s(config);
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_NE(told.find("is damaged (line 3"), std::string::npos) << told;
    EXPECT_NE(told.find("starting afresh"), std::string::npos) << told;
    ASSERT_TRUE(s.started);
    ASSERT_TRUE(s.LogIn());
    EXPECT_TRUE(s.PumpUntil("OnMessage(100301@mur/win|明天上午十点开会，别忘了带材料。)"));
    EXPECT_TRUE(s.Logged("the state file "));
  }
  EXPECT_EQ(FileText(config.stateFile + ".damaged"), damaged);
  DevState state;
  std::string why;
  EXPECT_EQ(devservice::LoadDevState(config.stateFile, &state, &why), devservice::StateLoad::Loaded) << why;
  EXPECT_EQ(state.accounts.count("100100"), 1u);
}

TEST(KeptState, TheFilesTextRoundTrips) {
  DevState state;
  state.delivered = {"delivered past of 100100"};
  state.ports = {{"xmpp", 5222}, {"allocTcp", 4000}};
  state.nextMessage = 40007;
  AccountState& a = state.accounts["100100"];
  a.roster = {{"100200@mur", U8(u8"小雅"), U8(u8"好友"), "both", ""},
              {"100701@mur", "a&b=c%d", "x\ny", "none", "1"},
              {"100702@mur", "", "", "to", ""}};
  a.hasCard = true;
  a.card.nick = U8(u8"名字 with spaces");
  a.card.sign = "line1\r\nline2 & 100%";
  a.card.sex = 2;
  a.card.age = -1;
  a.card.icon = 30;
  a.card.pic = 5;
  a.question = "q=?";
  a.answer = U8(u8"答案");
  a.blacklist = {"100666", "1 2&3"};
  a.stranger = "deny";
  a.answered = {"100960", "1 2&3"};
  state.accounts["100999"];  // kept with nothing in it
  const std::string text = devservice::DevStateText(state);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 16) << text;
  DevState back;
  std::string why;
  ASSERT_TRUE(devservice::ParseDevState(text, &back, &why)) << why << "\n" << text;
  EXPECT_EQ(back.delivered, state.delivered);
  EXPECT_EQ(back.ports, state.ports);
  EXPECT_EQ(back.nextMessage, state.nextMessage);
  EXPECT_EQ(back.accounts, state.accounts);
  EXPECT_EQ(devservice::DevStateText(back), text);
}

TEST(KeptState, DamageIsFound) {
  struct Case {
    const char* text;
    const char* why;  // nullptr: it loads
  } const cases[] = {
      {"", nullptr},
      {"\n\n", nullptr},
      {"delivered past of 100100\nport xmpp 5222\n", nullptr},
      {"port xmpp 5222", "its last line is cut off"},
      {"account 100100\ncontact 100100 jid=1@mur&name=", "its last line is cut off"},
      {"port xmpp 70000\n", "line 1: a port"},
      {"port xmpp\n", "line 1: a port"},
      {"message 0\n", "line 1: a message id"},
      {"message forty\n", "line 1: a message id"},
      {"account 100100\nbogus 100100\n", "line 2: a line of an unknown kind"},
      {"contact 100100 jid=1@mur\n", "line 1: a line of an account not kept"},
      {"account 100100\ncontact 100100 jid=1@mur&jid=2@mur\n", "line 2: fields"},
      {"account 100100\ncontact 100100 name=x\n", "line 2: a contact without an address"},
      {"account 100100\ncard 100100 age=old\n", "line 2: a card"},
      {"account 100100\ncard 100100 nick=50%\n", "line 2: fields"},
      {"account 100100\nblack 100100\n", "line 2: a black line"},
      {"account 100100\nanswered 100100\n", "line 2: an answered line"},
      {"answered 100100 100960\n", "line 1: a line of an account not kept"},
      {"\x01\xff\xfe garbage\n", "line 1:"},
      {"account 100100 more\n", "line 1: an account line"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    DevState state;
    std::string why;
    const bool ok = devservice::ParseDevState(c.text, &state, &why);
    EXPECT_EQ(ok, c.why == nullptr) << why;
    if (c.why) {
      EXPECT_EQ(why.rfind(c.why, 0), 0u) << why;
      EXPECT_TRUE(state.accounts.empty() && state.delivered.empty() && state.ports.empty());
    }
  }
}

// 小雅's offers are named as a real sender names them: each login of the
// demo a session id of its own, the message ids counting on across runs,
// a key of each offer.
TEST(KeptState, OffersHaveIdsOfTheirOwn) {
  testsupport::TempDir dir;
  const DevConfig config = KeptConfig(dir);
  struct Offer {
    std::string session, message, key;
  };
  // The file notices 小雅 sent (the desc attributes).
  const auto offersOf = [](DemoSession& s) {
    std::vector<Offer> out;
    for (const auto& stanza : s.site.xmpp().Stanzas("100200")) {
      const size_t desc = stanza.find("<desc ");
      if (desc == std::string::npos) continue;
      const auto attr = [&](const std::string& name) {
        const size_t at = stanza.find(" " + name + "=", desc);
        if (at == std::string::npos) return std::string();
        const size_t from = at + name.size() + 3;
        return stanza.substr(from, stanza.find_first_of("'\"", from) - from);
      };
      out.push_back({attr("session"), attr("message"), attr("key")});
    }
    return out;
  };
  std::vector<Offer> all;
  for (int run = 0; run < 2; ++run) {
    DemoSession s(config);
    for (size_t login = 0; login < 2; ++login) {
      if (login) {
        s.client->Logout();
        ASSERT_TRUE(s.PumpUntil([&] { return s.client->GetMurState() == 0; }));
        s.listener.calls.clear();
      }
      ASSERT_TRUE(s.LogIn());
      ASSERT_EQ(s.client->SendMessageA("100100@mur", "100200@mur", nullptr, 2, "发个文件", nullptr), 1);
      ASSERT_TRUE(testsupport::WaitFor([&] { return offersOf(s).size() == login + 1; }));
    }
    const auto offers = offersOf(s);
    all.insert(all.end(), offers.begin(), offers.end());
  }
  ASSERT_EQ(all.size(), 4u);
  std::set<std::string> sessions, keys;
  std::vector<std::string> messages;
  for (const auto& o : all) {
    sessions.insert(o.session);
    keys.insert(o.key);
    messages.push_back(o.message);
    EXPECT_NE(o.session, "0");
    EXPECT_EQ(o.key.size(), 16u);
  }
  EXPECT_EQ(sessions.size(), 4u);
  EXPECT_EQ(keys.size(), 4u);
  EXPECT_EQ(messages, (std::vector<std::string>{"40000", "40001", "40002", "40003"}));
  EXPECT_NE(FileText(config.stateFile).find("message 40004\n"), std::string::npos) << FileText(config.stateFile);
}

}  // namespace
