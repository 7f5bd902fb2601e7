// A whole login through the fake service (allocation and XMPP service on
// loopback) with a roster of 1,000 contacts: downloaded in full and cached,
// an edit pushed back by the service, and at the next login the roster
// taken from the cache after the "nothing changed" answer. Names and groups
// longer than the roster shows stay whole at the service through the
// edits made here, and stay out of the cache.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/NameBound.h"
#include "core/ServiceConfig.h"
#include "platform/Path.h"
#include "tests/fakes/alloc/FakeAllocator.h"
#include "tests/fakes/xmpp/FakeXmppService.h"
#include "tests/roster/RosterTestUtil.h"
#include "tests/support/TestSupport.h"
#include "tests/support/xmpp/XmppTestSupport.h"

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

// The allocation server and the XMPP service on loopback with one account
// and its roster (version 7), and a client with its host window whose
// roster reports to a recording listener; the data folder is a fresh one.
class RosterLoopback : public ::testing::Test {
 protected:
  RosterLoopback() : config(alloc.tcpPort()) {}
  void Start(int contacts) {
    fakes::AllocAnswer answer;
    answer.xmppServer = xmpp.Address();
    alloc.SetAnswer(answer);
    xmpp.AddAccount("10001", "secret");
    xmpp.SetRoster("10001", Contacts(contacts), 7);
    EXPECT_TRUE(CreateDirectories(data.path() + "/10001"));
    client = std::make_unique<CXMPPClient>();
    host = std::make_unique<xmpptest::RecordingHost>(client.get());
    client->Startup("Alloter.cof", host->hwnd());
    roster = client->GetRoster();
    roster->SetListener(&listener);
  }
  ~RosterLoopback() override {
    client.reset();  // stops and joins the engine
    host.reset();
  }
  // Logs in and downloads the roster, asking with the version given (the
  // cache's); returns when it is loaded.
  void LogInWithRoster(const char* askedVersion) {
    listener.calls.clear();
    ASSERT_EQ(client->Login("10001", "secret", "win"), 1);
    ASSERT_TRUE(host->PumpUntil([&] { return Contains(listener.calls, "OnLogin()"); }));
    ASSERT_EQ(roster->DownloadRoster(data.path().c_str()), 1);
    ASSERT_TRUE(xmpp.WaitForStanza("10001", [&](const std::string& s) {
      return s.find("id='rosterinit'") != std::string::npos &&
             s.find(std::string("version='") + askedVersion + "'") != std::string::npos;
    }));
    ASSERT_TRUE(host->PumpUntil([&] { return Contains(listener.calls, "OnRosterLoaded()"); }));
  }
  void LogOut() {
    client->Logout();
    ASSERT_TRUE(host->PumpUntil([&] { return !client->GetDispatcher()->IsRunning(); }));
  }
  // The service's item for the address (an empty one when it has none).
  fakes::FakeXmppService::Contact Held(const std::string& jid) const {
    std::vector<fakes::FakeXmppService::Contact> items;
    int version = 0;
    xmpp.Roster("10001", &items, &version);
    for (const auto& c : items)
      if (c.jid == jid) return c;
    return {};
  }

  fakes::FakeAllocator alloc;
  fakes::FakeXmppService xmpp;
  ConfigGuard config;
  TempDir data;
  RecordingListener listener;
  std::unique_ptr<CXMPPClient> client;
  std::unique_ptr<xmpptest::RecordingHost> host;
  XMPPRoster* roster = nullptr;
};

TEST_F(RosterLoopback, ThousandContactsDownloadedThenTakenFromTheCache) {
  Start(1000);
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
  roster->FlushRosterCache();  // the answer's write is on disk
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

// The damaged forms of a cache file: each still announces the version in
// its header (or did so once), yet cannot be loaded.
std::string Damage(const std::string& bytes, int form) {
  std::string out = bytes;
  auto put = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = char((v >> (8 * i)) & 0xff);
  };
  auto get = [&](size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(uint8_t(out[at + i])) << (8 * i);
    return v;
  };
  const uint32_t version = get(0), length = get(4);
  switch (form) {
    case 0:  // the body cut short
      out.resize(out.size() - 32);
      break;
    case 1:  // a length that is not a multiple of 16, its check made to agree
      put(4, length - 3);
      put(8, version + length - 3);
      break;
    default:  // a wrong check value
      put(8, version + length + 1);
      break;
  }
  return out;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A damaged cache never leaves a session without contacts: damaged before
// the login, the client asks for the whole roster at once; damaged while
// the "unchanged" answer is under way, it asks again with version 0 in the
// same login. Either way the full roster arrives and is announced once.
TEST_F(RosterLoopback, DamagedCacheStillGivesTheFullRosterInTheSameLogin) {
  Start(60);
  const std::string cache = data.path() + "/10001/roster.db";
  auto loaded = [&] {
    int n = 0;
    for (const auto& c : listener.calls) n += c == "OnRosterLoaded()";
    return n;
  };
  auto asked = [&](const char* version) {
    int n = 0;
    for (const std::string& s : xmpp.Stanzas("10001"))
      n += s.find("id='rosterinit'") != std::string::npos &&
           s.find(std::string("version='") + version + "'") != std::string::npos;
    return n;
  };
  auto login = [&] {
    listener.calls.clear();
    ASSERT_EQ(client->Login("10001", "secret", "win"), 1);
    ASSERT_TRUE(host->PumpUntil([&] { return Contains(listener.calls, "OnLogin()"); }));
  };
  auto logout = [&] {
    client->Logout();
    ASSERT_TRUE(host->PumpUntil([&] { return !client->GetDispatcher()->IsRunning(); }));
  };

  login();
  ASSERT_EQ(roster->DownloadRoster(data.path().c_str()), 1);
  ASSERT_TRUE(host->PumpUntil([&] { return loaded() == 1; }));
  ASSERT_EQ(roster->GetSize(), 60);
  logout();
  const std::string good = ReadAll(cache);
  ASSERT_GT(good.size(), 12u);

  for (int form = 0; form < 3; ++form) {
    SCOPED_TRACE(form);
    // Damaged before the login: the header's version is not announced.
    WriteAll(cache, Damage(good, form));
    const int zeroBefore = asked("0");
    login();
    ASSERT_EQ(roster->DownloadRoster(data.path().c_str()), 1);
    ASSERT_TRUE(host->PumpUntil([&] { return loaded() == 1 && roster->GetSize() == 60; }));
    EXPECT_EQ(asked("0"), zeroBefore + 1);
    logout();

    // Damaged after the request went out: the "unchanged" answer finds no
    // loadable cache, and the roster is asked for again.
    WriteAll(cache, good);
    const int sevenBefore = asked("7");
    login();
    ASSERT_EQ(roster->DownloadRoster(data.path().c_str()), 1);
    ASSERT_TRUE(testsupport::WaitFor([&] { return asked("7") == sevenBefore + 1; }));
    WriteAll(cache, Damage(good, form));
    ASSERT_TRUE(host->PumpUntil([&] { return loaded() == 1 && roster->GetSize() == 60; }));
    EXPECT_EQ(roster->GetSize(), 60);
    if (form < 2) {
      EXPECT_EQ(asked("0"), zeroBefore + 2);
      // The new full answer rewrote the cache.
      roster->FlushRosterCache();
      EXPECT_EQ(ReadAll(cache), good);
    } else {
      // Only the check field is off: the body loads as it is.
      EXPECT_EQ(asked("0"), zeroBefore + 1);
    }
    host->PumpUntil([] { return false; }, 50);
    EXPECT_EQ(loaded(), 1);
    logout();
  }
  client.reset();
  host.reset();
}


// A contact's name of 300 characters, set by another client, survives
// group moves made here: after a full download, and after a login that took
// the roster from the cache, where only the name's head is kept.
TEST_F(RosterLoopback, AGroupMoveLeavesTheServicesLongNameWhole) {
  Start(2);
  std::string longName;
  for (int i = 0; i < 300; ++i) longName += U8(u8"阿");
  auto contacts = Contacts(2);
  contacts.push_back({"30000001@mur", longName, U8(u8"好友")});
  xmpp.SetRoster("10001", contacts, 7);
  auto moveAndCheck = [&](const char* group, const std::string& groupUtf8) {
    ASSERT_EQ(roster->SetGroup(2, group), 1);
    ASSERT_TRUE(host->PumpUntil([&] { return roster->GetGroup(2) == std::string(group); }));
    const auto held = Held("30000001@mur");
    EXPECT_EQ(held.name, longName) << "the service's name was cut to " << held.name.size() << " bytes";
    EXPECT_EQ(held.group, groupUtf8);
  };

  LogInWithRoster("0");
  ASSERT_EQ(roster->GetSize(), 3);
  EXPECT_EQ(std::string(roster->GetNick(2)).size(), 2 * kNameMaxChars);
  moveAndCheck("同事", U8(u8"同事"));
  LogOut();

  LogInWithRoster("8");  // from the cache: the version is current
  ASSERT_EQ(roster->GetSize(), 3);
  EXPECT_EQ(std::string(roster->GetNick(2)).size(), 2 * kNameMaxChars);
  moveAndCheck("家人", U8(u8"家人"));
  EXPECT_TRUE(xmpp.WaitForStanza("10001", [](const std::string& s) {
    return s.find("id='rosterwhole'") != std::string::npos;
  }));
}


// Five contacts in groups of a megabyte each (differing only in their last
// character): the roster keeps their heads, so roster.db stays small and
// the next login takes the roster from it; an edit there still writes each
// group back whole, and a contact moved to the group shown joins the group
// of the first contact in it.
TEST_F(RosterLoopback, MegabyteGroupsKeepTheCacheAndAreWrittenBackWhole) {
  Start(2);
  auto contacts = Contacts(2);
  std::vector<std::string> groups;
  for (int i = 0; i < 5; ++i) {
    groups.push_back(U8(u8"组") + std::string(1 << 20, 'g') + std::to_string(i));
    contacts.push_back({std::to_string(30000001 + i) + "@mur", "long " + std::to_string(i), groups.back()});
  }
  xmpp.SetRoster("10001", contacts, 7);
  const std::string shown = "组" + std::string(kNameMaxChars - 1, 'g');

  LogInWithRoster("0");
  ASSERT_EQ(roster->GetSize(), 7);
  for (int i = 2; i < 7; ++i) EXPECT_EQ(roster->GetGroup(i), shown) << i;
  std::string cache;
  roster->FlushRosterCache();
  ASSERT_TRUE(ReadWholeFile(data.path() + "/10001/roster.db", &cache));
  EXPECT_LT(cache.size(), 8192u);
  LogOut();

  LogInWithRoster("7");  // taken from the cache
  ASSERT_EQ(roster->GetSize(), 7);
  EXPECT_EQ(roster->GetGroup(4), shown);
  ASSERT_EQ(roster->SetNick(4, "renamed"), 1);
  ASSERT_TRUE(host->PumpUntil([&] { return roster->GetNick(4) == std::string("renamed"); }));
  EXPECT_TRUE(Held("30000003@mur").group == groups[2]) << "the group was written back cut";
  ASSERT_EQ(roster->SetGroup(0, shown.c_str()), 1);
  ASSERT_TRUE(host->PumpUntil([&] { return roster->GetGroup(0) == shown; }));
  EXPECT_TRUE(Held("20000001@mur").group == groups[0]) << "the group was written back cut";
}

}  // namespace

namespace {

// Contacts whose presences carry signatures of 200,000 bytes: the roster
// keeps each one's head within the bound of signatures, so roster.db stays
// within its own bound, is not removed at the write, and the next login
// takes the roster from it.
TEST_F(RosterLoopback, LongSignaturesKeepTheCache) {
  Start(2);
  auto contacts = Contacts(2);
  constexpr int kLong = 25;  // 5 MB of signatures, past roster.db's bound whole
  for (int i = 0; i < kLong; ++i) contacts.push_back({std::to_string(30000001 + i) + "@mur", "s" + std::to_string(i), ""});
  xmpp.SetRoster("10001", contacts, 7);
  LogInWithRoster("0");
  ASSERT_EQ(roster->GetSize(), 2 + kLong);
  const std::string sign = U8(u8"签") + std::string(200000, 's');
  for (int i = 0; i < kLong; ++i)
    ASSERT_TRUE(xmpp.PushTo("10001", "<presence from='" + std::to_string(30000001 + i) +
                                         "@mur/win'><vCard><SIGN>" + sign + "</SIGN></vCard></presence>"));
  const std::string kept = "签" + std::string(kSignMaxChars - 1, 's');
  ASSERT_TRUE(host->PumpUntil([&] {
    const int index = roster->Find((std::to_string(30000000 + kLong) + "@mur").c_str(), 0);
    return index >= 0 && roster->GetMood(index) && roster->GetMood(index)[0];
  }));
  for (int i = 2; i < 2 + kLong; ++i) EXPECT_EQ(roster->GetMood(i), kept) << i;
  LogOut();
  std::string cache;
  ASSERT_TRUE(ReadWholeFile(data.path() + "/10001/roster.db", &cache));
  EXPECT_LT(cache.size(), 64u * 1024);
  LogInWithRoster("7");  // taken from the cache
  ASSERT_EQ(roster->GetSize(), 2 + kLong);
  EXPECT_EQ(roster->GetMood(2 + kLong - 1), kept);
  LogOut();
}

}  // namespace
