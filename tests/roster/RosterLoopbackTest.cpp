// A whole login through the fake service (allocation and XMPP service on
// loopback) with a roster of 1,000 contacts: downloaded in full and cached,
// an edit pushed back by the service, and at the next login the roster
// taken from the cache after the "nothing changed" answer.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/ServiceConfig.h"
#include "platform/Path.h"
#include "tests/fakes/alloc/FakeAllocator.h"
#include "tests/fakes/xmpp/FakeXmppService.h"
#include "tests/roster/RosterTestUtil.h"
#include "tests/xmpp/XmppTestUtil.h"

namespace {

using rostertest::RecordingListener;
using rostertest::TempDir;
using rostertest::U8;

using ConfigGuard = xmpptest::AllocConfigGuard;

bool Contains(const std::vector<std::string>& calls, const std::string& call) {
  for (const auto& c : calls)
    if (c == call) return true;
  return false;
}

std::vector<fakes::FakeXmppService::Contact> Contacts(int count) {
  const std::string groups[] = {U8(u8"好友"), U8(u8"同事"), U8(u8"家人"), ""};
  std::vector<fakes::FakeXmppService::Contact> out;
  for (int i = 0; i < count; ++i) {
    fakes::FakeXmppService::Contact c;
    c.jid = std::to_string(20000001 + i) + "@mur";
    c.name = U8(u8"联系人") + std::to_string(i + 1);
    c.group = groups[i % 4];
    c.subscription = i % 10 == 9 ? "to" : "both";
    out.push_back(c);
  }
  return out;
}

TEST(RosterLoopback, ThousandContactsDownloadedThenTakenFromTheCache) {
  fakes::FakeAllocator alloc;
  fakes::FakeXmppService xmpp;
  ConfigGuard config(alloc.tcpPort());
  fakes::AllocAnswer answer;
  answer.xmppServer = xmpp.Address();
  alloc.SetAnswer(answer);
  xmpp.AddAccount("10001", "secret");
  xmpp.SetRoster("10001", Contacts(1000), 7);
  TempDir data;
  ASSERT_TRUE(CreateDirectories(data.path() + "/10001"));

  RecordingListener listener;
  auto client = std::make_unique<CXMPPClient>();
  auto host = std::make_unique<xmpptest::RecordingHost>(client.get());
  client->Startup("Alloter.cof", host->hwnd());
  XMPPRoster* roster = client->GetRoster();
  roster->SetListener(&listener);
  auto pumpUntil = [&](const std::string& call) {
    return host->PumpUntil([&] { return Contains(listener.calls, call); });
  };
  auto login = [&](const char* askedVersion) {
    listener.calls.clear();
    ASSERT_EQ(client->Login("10001", "secret", "win"), 1);
    ASSERT_TRUE(pumpUntil("OnLogin()"));
    ASSERT_EQ(roster->DownloadRoster(data.path().c_str()), 1);
    ASSERT_TRUE(xmpp.WaitForStanza("10001", [&](const std::string& s) {
      return s.find("id='rosterinit'") != std::string::npos &&
             s.find(std::string("version='") + askedVersion + "'") != std::string::npos;
    }));
    ASSERT_TRUE(pumpUntil("OnRosterLoaded()"));
  };

  login("0");
  ASSERT_EQ(roster->GetSize(), 1000);
  EXPECT_STREQ(roster->GetNick(999), "联系人1000");
  EXPECT_STREQ(roster->GetGroup(1), "同事");
  EXPECT_EQ(roster->Find("20000500@mur/win", 1), 499);
  EXPECT_STREQ(roster->GetSubscribe(9), "to");
  EXPECT_EQ(roster->Find("20000010@mur", 1), 9);
  EXPECT_TRUE(FileExists(data.path() + "/10001/roster.db"));

  // An edit goes to the service, which stores it and pushes it back.
  ASSERT_EQ(roster->Add("30000001@mur", "新朋友", "朋友&同事", 0), 1);
  ASSERT_TRUE(pumpUntil("OnRosterItem(30000001@mur|1255)"));
  EXPECT_STREQ(roster->GetNick(1000), "新朋友");
  EXPECT_STREQ(roster->GetGroup(1000), "朋友&同事");

  client->Logout();
  EXPECT_EQ(roster->GetSize(), 0);
  ASSERT_TRUE(host->PumpUntil([&] { return !client->GetDispatcher()->IsRunning(); }));

  login("8");  // the version of the push
  ASSERT_EQ(roster->GetSize(), 1001);
  EXPECT_STREQ(roster->GetNick(0), "联系人1");
  EXPECT_STREQ(roster->GetNick(1000), "新朋友");
  EXPECT_EQ(roster->GetID(1000), g_id_user + 1000);

  client.reset();
  host.reset();
}

}  // namespace
