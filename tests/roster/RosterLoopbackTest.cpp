// A whole login through the fake service (allocation and XMPP server on
// loopback) with a roster of 1,000 contacts: downloaded in full, cached, and
// at the next login taken from the cache after the "nothing changed" answer.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/ServiceConfig.h"
#include "platform/Path.h"
#include "tests/fakes/alloc/FakeAllocator.h"
#include "tests/fakes/xmpp/FakeRoster.h"
#include "tests/fakes/xmpp/FakeXmppServer.h"
#include "tests/roster/RosterTestUtil.h"
#include "tests/xmpp/XmppTestUtil.h"

namespace {

using fakes::FakeAllocator;
using fakes::FakeXmppServer;
using rostertest::RecordingListener;
using rostertest::TempDir;

struct ConfigGuard {
  explicit ConfigGuard(int allocPort) : saved(GetServiceConfig()) {
    ServiceConfig c = saved;
    c.allocHost = "127.0.0.1";
    c.allocTcpPort = allocPort;
    SetServiceConfig(c);
  }
  ~ConfigGuard() { SetServiceConfig(saved); }
  ServiceConfig saved;
};

bool Contains(const std::vector<std::string>& calls, const std::string& call) {
  for (const auto& c : calls)
    if (c == call) return true;
  return false;
}

TEST(RosterLoopback, ThousandContactsDownloadedThenTakenFromTheCache) {
  FakeAllocator alloc;
  FakeXmppServer xmpp;
  ConfigGuard config(alloc.tcpPort());
  fakes::AllocAnswer answer;
  answer.xmppServer = xmpp.Address();
  alloc.SetAnswer(answer);
  TempDir data;
  ASSERT_TRUE(CreateDirectories(data.path() + "/10001"));

  RecordingListener listener;
  auto client = std::make_unique<CXMPPClient>();
  auto host = std::make_unique<xmpptest::RecordingHost>(client.get());
  client->Startup("Alloter.cof", host->hwnd());
  XMPPRoster* roster = client->GetRoster();
  roster->SetListener(&listener);
  const auto contacts = fakes::MakeContacts(1000);

  auto login = [&](const std::string& rosterAnswer, const char* askedVersion) {
    listener.calls.clear();
    ASSERT_EQ(client->Login("10001", "secret", "win"), 1);
    ASSERT_TRUE(host->PumpUntil([&] { return Contains(listener.calls, "OnLogin()"); }));
    ASSERT_EQ(roster->DownloadRoster(data.path().c_str()), 1);
    ASSERT_TRUE(xmpp.WaitForStanza([&](const std::string& s) {
      return s.find("id='rosterinit'") != std::string::npos &&
             s.find(std::string("version='") + askedVersion + "'") != std::string::npos;
    }));
    ASSERT_TRUE(xmpp.Push(rosterAnswer));
    ASSERT_TRUE(host->PumpUntil([&] { return Contains(listener.calls, "OnRosterLoaded()"); }));
  };

  login(fakes::RosterAnswer(contacts, 7), "0");
  ASSERT_EQ(roster->GetSize(), 1000);
  EXPECT_STREQ(roster->GetNick(999), "联系人1000");
  EXPECT_STREQ(roster->GetGroup(1), "同事");
  EXPECT_EQ(roster->Find("20000500@mur/win", 1), 499);
  EXPECT_EQ(roster->Find("20000010@mur", 0), 9);
  EXPECT_STREQ(roster->GetSubscribe(9), "to");
  EXPECT_TRUE(FileExists(data.path() + "/10001/roster.db"));

  // A push after the download is announced and lands in the cache too.
  ASSERT_TRUE(xmpp.Push(fakes::RosterPush({{"30000001@mur", "new", "", "both"}})));
  ASSERT_TRUE(host->PumpUntil([&] { return Contains(listener.calls, "OnRosterItem(30000001@mur|1255)"); }));

  client->Logout();
  EXPECT_EQ(roster->GetSize(), 0);
  ASSERT_TRUE(host->PumpUntil([&] { return !client->GetDispatcher()->IsRunning(); }));

  login(fakes::UnchangedRosterAnswer(), "7");
  ASSERT_EQ(roster->GetSize(), 1001);
  EXPECT_STREQ(roster->GetNick(0), "联系人1");
  EXPECT_STREQ(roster->GetNick(1000), "new");
  EXPECT_EQ(roster->GetID(1000), g_id_user + 1000);

  client.reset();
  host.reset();
}

}  // namespace
