// Names are kept within one bound, whatever road brings them, and the
// service's own names are never cut by an edit made here.
//   - roster.db written before names were bounded may hold a name of any
//     length: it loads within the bound of names, the address whole;
//   - an edit that keeps a contact's name or group writes back the whole
//     one the service holds, not the head the roster shows, and a group
//     named by its head is written whole; when only the head is known (the
//     roster came from roster.db), the edit waits for the whole roster.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/NameBound.h"
#include "core/Text.h"
#include "platform/Path.h"
#include "tests/roster/RosterTestUtil.h"
#include "xmpp/RosterCache.h"

namespace {

using rostertest::TempDir;
using rostertest::TestClient;
using rostertest::U8;
using Calls = std::vector<std::string>;

TEST(RosterNameBound, AnOlderFileWithAMegabyteNameLoadsWithinTheBound) {
  const std::string longUser(1 << 20, '7');
  const std::string name = reinterpret_cast<const char*>(u8"长名") + std::string(1 << 20, 'n');
  const std::string text = "<roster><item jid='" + longUser + "@mur' nick='" + name +
                           "' group='g' subscribe='both'/><item jid='10002@mur' nick='" +
                           reinterpret_cast<const char*>(u8"小红") + "' subscribe='both'/></roster>";
  std::vector<XMPPRosterItem> items;
  ASSERT_TRUE(rostercache::FromText(text, items));
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].nick, BoundedName(Utf8ToAnsi(name)));
  EXPECT_EQ(items[0].nick.size(), 2 * 2 + (kNameMaxChars - 2));
  EXPECT_EQ(items[0].jid.User(), longUser);  // the address is not a name
  EXPECT_EQ(items[1].nick, "小红");
}

std::string Repeat(const std::string& s, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

// A name of 300 characters, as the wire carries it (UTF-8) and as the
// roster keeps it (GBK).
const std::string kLongName = Repeat(U8(u8"阿"), 300);
const std::string kLongShown = Repeat("阿", kNameMaxChars);

std::string Push(const std::string& items, const char* id = "push") {
  return std::string("<iq type='set' id='") + id + "'><query xmlns='jabber:iq:roster' version='7'>" + items +
         "</query></iq>";
}

std::string Item(const std::string& jid, const std::string& name, const std::string& group) {
  return "<item jid='" + jid + "' name='" + name + "' subscription='both'><group>" + group + "</group></item>";
}

// Two groups of a megabyte that differ only in their last character, as
// the wire carries them, and the head the roster keeps of both.
const std::string kGroup1 = U8(u8"组") + std::string(1 << 20, 'g') + "1";
const std::string kGroup2 = U8(u8"组") + std::string(1 << 20, 'g') + "2";
const std::string kGroupShown = "组" + std::string(kNameMaxChars - 1, 'g');

// What was sent, with the long name as "LONG" and the long groups as
// "GROUP1" and "GROUP2" so that a failure reads.
Calls Sent(TestClient& client) {
  Calls sent = client.channel.Take();
  const std::pair<const std::string*, const char*> marks[] = {
      {&kLongName, "LONG"}, {&kGroup1, "GROUP1"}, {&kGroup2, "GROUP2"}};
  for (std::string& s : sent)
    for (const auto& [text, mark] : marks)
      for (size_t at; (at = s.find(*text)) != std::string::npos;) s.replace(at, text->size(), mark);
  return sent;
}

// The roster set of one item, as the edits send it (UTF-8; "LONG" for the
// long name).
std::string RosterSet(int id, const std::string& jid, const std::string& name, const std::string& group) {
  return "<iq type='set' id='Murmora" + std::to_string(id) + "'><query xmlns='jabber:iq:roster'><item jid='" +
         jid + "' name='" + name + "' fixname='0'><group>" + group + "</group></item></query></iq>";
}

TEST(RosterLongNames, AnEditThatKeepsTheNameWritesItBackWhole) {
  const struct Case {
    const char* what;
    std::function<int(XMPPRoster&)> edit;
    std::string name, group;  // written, UTF-8
  } cases[] = {
      {"a group move", [](XMPPRoster& r) { return r.SetGroup(0, "家人"); }, "LONG", U8(u8"家人")},
      {"name and group, the name as shown",
       [](XMPPRoster& r) { return r.SetNickGroup(0, r.GetNick(0), "家人"); }, "LONG", U8(u8"家人")},
      {"a new name: the user's", [](XMPPRoster& r) { return r.SetNick(0, "小阿"); }, U8(u8"小阿"), "g"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestClient client;
    client.Feed(Push(Item("a@mur", kLongName, "g")));
    ASSERT_STREQ(client.roster.GetNick(0), kLongShown.c_str());
    Sent(client);
    EXPECT_EQ(c.edit(client.roster), 1);
    EXPECT_EQ(Sent(client), Calls{RosterSet(2, "a@mur", c.name, c.group)});
  }

  // A nickname from the contact's presence takes the roster name's place:
  // a group move writes it, as it writes every unfixed name.
  TestClient client;
  client.Feed(Push(Item("a@mur", kLongName, "g")));
  client.Feed(U8(u8"<presence from='a@mur/win'><vCard><NICKNAME>阿三</NICKNAME></vCard></presence>"));
  Sent(client);
  EXPECT_EQ(client.roster.SetGroup(0, "h"), 1);
  EXPECT_EQ(Sent(client), Calls{RosterSet(2, "a@mur", U8(u8"阿三"), "h")});
}

// A group is kept within the bound of names, and an edit never writes its
// head back: a contact's own group goes back whole, and a contact moved to
// a group shown by its head joins that group. Groups whose names differ
// only beyond the bound show as one; a contact moved there joins the group
// of the first contact in it.
TEST(RosterLongGroups, AGroupIsShownWithinTheBoundAndWrittenBackWhole) {
  const struct Case {
    const char* what;
    std::function<int(XMPPRoster&)> edit;
    Calls sent;
  } cases[] = {
      {"a new name, the group kept", [](XMPPRoster& r) { return r.SetNick(1, "x"); },
       {RosterSet(2, "b@mur", "x", "GROUP2")}},
      {"a move to the group shown", [](XMPPRoster& r) { return r.SetGroup(2, kGroupShown.c_str()); },
       {RosterSet(2, "c@mur", "C", "GROUP1")}},
      {"a move out of it", [](XMPPRoster& r) { return r.SetNickGroup(0, r.GetNick(0), "h"); },
       {RosterSet(2, "a@mur", "A", "h")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestClient client;
    client.Feed(Push(Item("a@mur", "A", kGroup1) + Item("b@mur", "B", kGroup2) + Item("c@mur", "C", "h")));
    ASSERT_EQ(client.roster.GetSize(), 3);
    EXPECT_EQ(std::string(client.roster.GetGroup(0)), kGroupShown);
    EXPECT_EQ(std::string(client.roster.GetGroup(1)), kGroupShown);
    Sent(client);
    EXPECT_EQ(c.edit(client.roster), 1);
    EXPECT_EQ(Sent(client), c.sent);
  }
}

// The roster taken from roster.db knows a name as long as the bound only by
// its head: an edit that keeps it asks for the whole roster once, and goes
// with the whole name when that is in.
struct CachedRoster : ::testing::Test {
  void SetUp() override {
    ASSERT_TRUE(CreateDirectories(dir.path() + "/10001"));
    TestClient first;
    first.roster.DownloadRoster(dir.path().c_str());
    first.Feed("<iq type='result' id='rosterinit'><query xmlns='jabber:iq:roster' version='7'>" +
               Item("a@mur", kLongName, "g") + Item("b@mur", "B", "g") + Item("c@mur", kLongName, "g") +
               Item("d@mur", "D", kGroup1) + "</query></iq>");
    // The cache holds the heads only, and is announced as current.
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(dir.path() + "/10001/roster.db", &bytes));
    EXPECT_LT(bytes.size(), 4096u);
    client.roster.DownloadRoster(dir.path().c_str());
    EXPECT_NE(client.channel.Take().at(0).find("version='7'"), std::string::npos);
    client.Feed("<iq type='result' id='rosterinit'><query xmlns='jabber:iq:roster'/></iq>");
    ASSERT_EQ(client.roster.GetSize(), 4);
    ASSERT_STREQ(client.roster.GetNick(0), kLongShown.c_str());
    ASSERT_STREQ(client.roster.GetGroup(3), kGroupShown.c_str());
    Sent(client);
    client.listener.Take();
  }
  TempDir dir;
  TestClient client;
};

const char* kWholeRequest =
    "<iq type='get' id='rosterwhole'><query xmlns='jabber:iq:roster' version='0'/></iq>";

TEST_F(CachedRoster, AnEditWaitsForTheWholeRoster) {
  XMPPRoster& r = client.roster;
  EXPECT_EQ(r.SetGroup(0, "h"), 1);
  EXPECT_EQ(Sent(client), Calls{kWholeRequest});
  // A short name needs nothing more; the second wait asks nothing again.
  EXPECT_EQ(r.SetGroup(1, "h"), 1);
  EXPECT_EQ(r.SetNickGroup(0, r.GetNick(0), "k"), 1);
  EXPECT_EQ(r.SetGroup(2, "h"), 1);
  EXPECT_EQ(Sent(client), Calls{RosterSet(2, "b@mur", "B", "h")});

  // The whole roster: c is no longer the service's, so his edit goes
  // nowhere (it would bring him back); a's two go, whole.
  client.Feed("<iq type='result' id='rosterwhole'><query xmlns='jabber:iq:roster' version='7'>" +
              Item("a@mur", kLongName, "g") + Item("b@mur", "B", "g") + "</query></iq>");
  EXPECT_EQ(Sent(client),
            (Calls{RosterSet(3, "a@mur", "LONG", "h"), RosterSet(4, "a@mur", "LONG", "k")}));
  // Known now: the next edit goes at once.
  EXPECT_EQ(r.SetGroup(0, "m"), 1);
  EXPECT_EQ(Sent(client), Calls{RosterSet(5, "a@mur", "LONG", "m")});
}

// A group known only by its head waits the same way, whether it is the
// contact's own or the one he is moved to.
TEST_F(CachedRoster, AnEditWithAGroupKnownByItsHeadWaitsForTheWholeRoster) {
  XMPPRoster& r = client.roster;
  EXPECT_EQ(r.SetNick(3, "x"), 1);
  EXPECT_EQ(r.SetGroup(1, kGroupShown.c_str()), 1);
  EXPECT_EQ(Sent(client), Calls{kWholeRequest});
  client.Feed("<iq type='result' id='rosterwhole'><query xmlns='jabber:iq:roster' version='7'>" +
              Item("a@mur", kLongName, "g") + Item("b@mur", "B", "g") + Item("d@mur", "D", kGroup1) +
              "</query></iq>");
  EXPECT_EQ(Sent(client), (Calls{RosterSet(2, "d@mur", "x", "GROUP1"), RosterSet(3, "b@mur", "B", "GROUP1")}));
}

TEST_F(CachedRoster, ARefusedWholeRosterDropsTheWaitingEdits) {
  XMPPRoster& r = client.roster;
  EXPECT_EQ(r.SetGroup(0, "h"), 1);
  EXPECT_EQ(Sent(client), Calls{kWholeRequest});
  // The refusal need not name the namespace: its id is enough.
  client.Feed("<iq type='error' id='rosterwhole'><error code='500'/></iq>");
  EXPECT_TRUE(Sent(client).empty());
  // The next edit asks again.
  EXPECT_EQ(r.SetGroup(0, "h"), 1);
  EXPECT_EQ(Sent(client), Calls{kWholeRequest});
  // A log-off drops what waits: a later answer sends nothing.
  r.Clear();
  client.Feed("<iq type='result' id='rosterwhole'><query xmlns='jabber:iq:roster' version='7'>" +
              Item("a@mur", kLongName, "g") + "</query></iq>");
  EXPECT_TRUE(Sent(client).empty());
}

TEST_F(CachedRoster, AnEditThatCannotAskSaysSo) {
  client.channel.failWrites = true;
  EXPECT_EQ(client.roster.SetGroup(0, "h"), 0);
  EXPECT_STREQ(client.roster.GetLastError(), "和服务器的连接断开");
  client.channel.failWrites = false;
  EXPECT_EQ(client.roster.SetGroup(0, "h"), 1);
  EXPECT_EQ(Sent(client), Calls{kWholeRequest});
}

}  // namespace
