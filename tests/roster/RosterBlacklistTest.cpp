// The blacklist mirrored from the server and the local stranger list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/roster/RosterTestUtil.h"

namespace {

using rostertest::TestClient;
using Calls = std::vector<std::string>;

// Drives an XMPPRoster through a TestClient: stanzas are fed in, and the tests compare what went
// out on the channel, what the listener was told and what the list getters then return. The
// blacklist steps run in order against one roster, so each expected list builds on the one before.
// The stranger test sends nothing; it checks that ids, indexes and pointers stay right as entries
// come and go. Members turns each entry into a std::string, so a null inside the counted range
// would break it.
std::vector<std::string> Members(XMPPRoster& r) {
  std::vector<std::string> out;
  for (int i = 0; i < r.GetBlacklistSize(); ++i) out.push_back(r.GetBlacklistMember(i));
  return out;
}

TEST(Blacklist, DownloadPushesAndErrors) {
  TestClient c;
  XMPPRoster& r = c.roster;
  ASSERT_EQ(r.DwonloadBlacklist(), 1);
  EXPECT_EQ(r.AddBlacklistMember("b@mur/r"), 1);
  EXPECT_EQ(r.RemoveBlacklistMember("b@mur"), 1);
  // The whole output is compared at once, so an extra request would fail here too. The download
  // has a fixed id, and an answer carrying it reports OnBlacklistLoaded instead of
  // OnBlacklistChanged.
  EXPECT_EQ(c.channel.Take(),
            (Calls{"<iq type='get' id='blacklistinit'><query xmlns='jabber:iq:black'/></iq>",
                   "<iq type='set' id='Murmora2'><query xmlns='jabber:iq:black'><item "
                   "jid='b@mur/r' action='add'/></query></iq>",
                   "<iq type='set' id='Murmora3'><query xmlns='jabber:iq:black'><item jid='b@mur' "
                   "action='remove'/></query></iq>"}));
  EXPECT_EQ(r.GetBlacklistSize(), 0);  // requests leave the list to the server's answer

  // One stanza, the listener calls it must cause and the full list afterwards. The order matters:
  // the a that the fourth step removes came with the first.
  struct Step {
    const char* xml;
    Calls calls;
    std::vector<std::string> list;
  } steps[] = {
      // the download answer; two servers of one user count once
      {"<iq type='result' id='blacklistinit'><query xmlns='jabber:iq:black'>"
       "<item jid='a@mur'/><item jid='a@msn.mur' action='add'/><other jid='x@mur'/>"
       "<item jid='b@mur/r'/></query></iq>",
       {"OnBlacklistLoaded()"},
       {"a", "b"}},
      {"<iq type='set' from='mur'><query xmlns='jabber:iq:black'><item jid='c@mur' action='add'/>"
       "</query></iq>",
       {"OnBlacklistChanged()"},
       {"a", "b", "c"}},
      // removing somebody who is not there still reports a change
      {"<iq type='set'><query xmlns='jabber:iq:black'><item jid='zz@mur' action='remove'/>"
       "</query></iq>",
       {"OnBlacklistChanged()"},
       {"a", "b", "c"}},
      {"<iq type='set' from='10001@mur/win'><query xmlns='jabber:iq:black'>"
       "<item jid='a@mur' action='remove'/></query></iq>",
       {"OnBlacklistChanged()"},
       {"b", "c"}},
      // a push without items: nothing to report
      {"<iq type='set'><query xmlns='jabber:iq:black'/></iq>", {}, {"b", "c"}},
      // pushes from anybody else than the service are ignored
      {"<iq type='set' from='b@mur/r'><query xmlns='jabber:iq:black'>"
       "<item jid='b@mur' action='remove'/></query></iq>",
       {},
       {"b", "c"}},
      {"<iq type='error' from='mur'><query xmlns='jabber:iq:black'/><error code='405'>no</error>"
       "</iq>",
       {"OnBlacklistError(no|405)"},
       {"b", "c"}},
      {"<iq type='error'><query xmlns='jabber:iq:black'/></iq>", {"OnBlacklistError(|0)"}, {"b", "c"}},
      {"<iq type='get'><query xmlns='jabber:iq:black'/></iq>", {}, {"b", "c"}},
      // an empty download answer empties nothing by itself but reports
      {"<iq type='result' id='blacklistinit'><query xmlns='jabber:iq:black'/></iq>",
       {"OnBlacklistLoaded()"},
       {"b", "c"}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.xml);
    c.Feed(s.xml);
    // Taken after each step, so that a doubled or unexpected call fails under the stanza that
    // caused it.
    EXPECT_EQ(c.listener.Take(), s.calls);
    EXPECT_EQ(Members(r), s.list);
  }
  // The steps end with b, c, so c has index 1; the resource plays no part in the lookup.
  EXPECT_EQ(r.FindBlacklistMember("c@mur/any"), 1);
  EXPECT_EQ(r.FindBlacklistMember("c@qq.mur"), 1);  // user parts only
  EXPECT_EQ(r.FindBlacklistMember("a@mur"), -1);
  // Two entries are left, so 2 is the first index past the end.
  EXPECT_EQ(r.GetBlacklistMember(2), nullptr);
  EXPECT_EQ(r.GetBlacklistMember(-1), nullptr);

  r.DwonloadBlacklist();  // a new download starts empty
  // The list is emptied when the download is asked for, not when its answer comes.
  EXPECT_EQ(r.GetBlacklistSize(), 0);
  c.Feed("<iq type='result' id='blacklistinit'><query xmlns='jabber:iq:black'/></iq>");
  EXPECT_EQ(c.listener.Take(), Calls{"OnBlacklistLoaded()"});
}

TEST(Strangers, LocalListWithTheirOwnIds) {
  TestClient c;
  XMPPRoster& r = c.roster;
  EXPECT_EQ(r.AddStranger("s@mur/r"), g_id_stranger);
  EXPECT_EQ(r.AddStranger("s@mur/r"), 0u);
  EXPECT_STREQ(r.GetLastError(), "已经在联系人列表中");
  EXPECT_EQ(r.AddStranger("s@mur"), 0u);  // the empty resource matches
  // The two refused adds returned 0 and used up no id, so this one gets the very next number.
  EXPECT_EQ(r.AddStranger("t@mur"), g_id_stranger + 1);
  EXPECT_EQ(r.AddStranger("room@conference.mur/n"), g_id_stranger + 2);
  EXPECT_EQ(r.AddStranger("room@conference.mur"), g_id_stranger + 3);  // no wildcard there
  EXPECT_EQ(r.GetStrangerSize(), 4);
  EXPECT_TRUE(c.channel.Take().empty());

  // Index 1 is t@mur; its pointer is compared again once the entry before it is gone.
  CJabberID* kept = r.GetStrangerJID(1);
  EXPECT_EQ(r.FindStranger("t@mur/x"), 1);
  EXPECT_EQ(r.FindStranger(DWORD(g_id_stranger + 1)), 1);
  EXPECT_STREQ(r.GetStrangerMember(0), "s");
  EXPECT_EQ(r.GetStrangerJID(0)->Full(), "s@mur/r");
  EXPECT_EQ(r.GetStrangerID(3), g_id_stranger + 3);

  // The bare address removes the entry stored with a resource. The second call matches nobody, so
  // 4 entries become 3.
  r.DeleteStranger("s@mur");
  r.DeleteStranger("nobody@mur");
  EXPECT_EQ(r.GetStrangerSize(), 3);
  EXPECT_EQ(r.FindStranger(DWORD(g_id_stranger)), -1);
  EXPECT_EQ(r.GetStrangerJID(0), kept);  // the others stay where they were
  EXPECT_EQ(r.AddStranger("s@mur"), g_id_stranger + 4);  // ids are not reused

  // The last add brought the list back to four entries, so 4 is the first index past the end.
  for (int bad : {-1, 4}) {
    EXPECT_EQ(r.GetStrangerID(bad), 0u);
    EXPECT_EQ(r.GetStrangerJID(bad), nullptr);
    EXPECT_EQ(r.GetStrangerMember(bad), nullptr);
  }
}

}  // namespace
