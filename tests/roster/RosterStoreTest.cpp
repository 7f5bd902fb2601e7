// The roster store itself: accessors and their bad-index values, look-ups
// with the address rules, merging of received items with early presence
// records, ids, roster edits and the location read-back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/roster/RosterTestUtil.h"

namespace {

using rostertest::TestClient;
using rostertest::U8;

void ExpectNeutral(XMPPRoster& r, int index) {
  SCOPED_TRACE(index);
  EXPECT_EQ(r.GetJabberID(index), nullptr);
  EXPECT_EQ(r.GetID(index), 0u);
  EXPECT_EQ(r.GetData(index), 0u);
  EXPECT_EQ(r.GetNick(index), nullptr);
  EXPECT_EQ(r.GetGroup(index), nullptr);
  EXPECT_EQ(r.GetSubscribe(index), nullptr);
  EXPECT_EQ(r.GetShow(index), 0);
  EXPECT_EQ(r.GetFace(index), -1);
  EXPECT_EQ(r.GetPicKey(index), -1);
  EXPECT_EQ(r.GetPicIgnore(index), -1);
  EXPECT_EQ(r.IsNewBlog(index), 0);
  EXPECT_EQ(r.GetMood(index), nullptr);
  EXPECT_EQ(r.GetStatus(index), nullptr);
  EXPECT_EQ(r.GetFixName(index), 0);
  int x = 7, y = 8;
  SYSTEMTIME t;
  t.wYear = 1999;
  std::string desc = "keep";
  EXPECT_EQ(r.GetLocation(index, x, y, t, desc), 0);
  EXPECT_EQ(x, 7);
  EXPECT_EQ(t.wYear, 1999);
  EXPECT_EQ(desc, "keep");
  EXPECT_EQ(r.SetNick(index, "n"), 0);
  EXPECT_EQ(r.SetGroup(index, "g"), 0);
  EXPECT_EQ(r.SetNickGroup(index, "n", "g"), 0);
  // Local setters ignore a bad index.
  r.SetData(index, 1);
  r.SetSubscribe(index, "both");
  r.SetShow(index, IKS_SHOW_AWAY);
  r.SetNewBlog(index, 1);
  r.SetFixName(index, 1);
  r.SetItemNick(index, "n");
  r.SetPicKey(index, 1);
  r.SetIgnore(index, 1);
}

TEST(RosterStore, FreshStoreAndBadIndexes) {
  TestClient c;
  XMPPRoster& r = c.roster;
  EXPECT_EQ(r.GetSize(), 0);
  for (int index : {0, -1, 1}) ExpectNeutral(r, index);
  EXPECT_EQ(r.Find("a@mur", 0), -1);
  EXPECT_EQ(r.Find(CJabberID("a@mur"), 1), -1);
  EXPECT_EQ(r.Find(DWORD(g_id_user), 0), -1);
  EXPECT_EQ(r.FindByUser("a", 0), -1);
  EXPECT_EQ(r.Find(static_cast<const char*>(nullptr), 0), -1);

  c.roster.Add(std::string("a@mur"), "A", "g", "both", 0);
  ASSERT_EQ(r.GetSize(), 1);
  for (int index : {-1, 1, 100}) ExpectNeutral(r, index);
  EXPECT_EQ(r.GetSize(), 1);
  EXPECT_STREQ(r.GetNick(0), "A");
  EXPECT_TRUE(c.channel.Take().empty());
}

TEST(RosterStore, AccessorsAndLocalSetters) {
  TestClient c;
  XMPPRoster& r = c.roster;
  c.roster.Add(std::string("a@mur"), "A", "g", "to", 1);
  EXPECT_EQ(r.GetID(0), g_id_user);
  EXPECT_STREQ(r.GetJabberID(0)->Full().c_str(), "a@mur");
  EXPECT_STREQ(r.GetGroup(0), "g");
  EXPECT_STREQ(r.GetSubscribe(0), "to");
  EXPECT_EQ(r.GetFixName(0), 1);
  EXPECT_EQ(r.GetFace(0), 0);
  EXPECT_EQ(r.GetPicKey(0), 0);
  EXPECT_STREQ(r.GetMood(0), "");
  r.SetData(0, 99);
  r.SetSubscribe(0, "both");
  r.SetShow(0, IKS_SHOW_DND);
  r.SetNewBlog(0, 1);
  r.SetFixName(0, 0);
  r.SetItemNick(0, "B");
  r.SetPicKey(0, 12);
  r.SetIgnore(0, 1);
  EXPECT_EQ(r.GetData(0), 99u);
  EXPECT_STREQ(r.GetSubscribe(0), "both");
  EXPECT_EQ(r.GetShow(0), IKS_SHOW_DND);
  EXPECT_EQ(r.IsNewBlog(0), 1);
  EXPECT_EQ(r.GetFixName(0), 0);
  EXPECT_STREQ(r.GetNick(0), "B");
  EXPECT_EQ(r.GetPicKey(0), 12);
  EXPECT_EQ(r.GetPicIgnore(0), 1);
  EXPECT_TRUE(c.channel.Take().empty());  // local setters send nothing
}

TEST(RosterStore, FindFollowsTheAddressRules) {
  TestClient c;
  XMPPRoster& r = c.roster;
  c.roster.Add(std::string("a@mur"), "", "", "both", 0);             // 0
  c.roster.Add(std::string("b@mur/r1"), "", "", "from", 0);          // 1
  c.roster.Add(std::string("room@conference.mur"), "", "", "both", 0);  // 2
  c.roster.Add(std::string("d@qq.mur"), "", "", "remove", 0);        // 3
  const struct {
    const char* jid;
    int active;
    int index;
  } cases[] = {
      {"a@mur", 0, 0},
      {"a@mur/any", 1, 0},          // an empty resource in the store matches any
      {"b@mur", 0, 1},              // an empty resource asked matches any stored one
      {"b@mur/r1", 0, 1},
      {"b@mur/r2", 0, -1},          // another resource does not
      {"b@mur", 1, -1},             // "from" is not an active contact
      {"d@qq.mur", 1, -1},          // nor is "remove"
      {"d@qq.mur", 0, 3},
      {"room@conference.mur", 0, 2},
      {"room@conference.mur/nick", 0, -1},  // no wildcard on the chat-room domain
      {"A@mur", 0, -1},             // case counts
      {"a@MUR", 0, -1},
      {"", 0, -1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.jid);
    EXPECT_EQ(r.Find(k.jid, k.active), k.index);
    EXPECT_EQ(r.Find(CJabberID(k.jid), k.active), k.index);
  }
  EXPECT_EQ(r.Find(DWORD(g_id_user + 1), 0), 1);
  EXPECT_EQ(r.Find(DWORD(g_id_user + 1), 1), -1);
  EXPECT_EQ(r.FindByUser("room", 0), 2);
  EXPECT_EQ(r.FindByUser("b", 1), -1);
  DWORD id = 0;
  EXPECT_EQ(r.JabberID2ID("b@mur/r1", id), 1);
  EXPECT_EQ(id, g_id_user + 1);
  EXPECT_EQ(r.JabberID2ID("x@mur", id), 0);
  std::string jid;
  EXPECT_EQ(r.ID2JabberID(g_id_user + 1, jid), 1);
  EXPECT_EQ(jid, "b@mur/r1");
  EXPECT_EQ(r.ID2JabberID(5, jid), 0);
}

TEST(RosterStore, ReceivedItemsMergeWithEarlyPresence) {
  TestClient c;
  // A contact of the service whose presence came first: its presence values
  // stay, the record's empty group and subscription too, the address is the
  // roster's bare one.
  c.Feed(U8(u8"<presence from='a@mur/win'><show>away</show><status>忙</status>"
            u8"<vCard><ICON>4</ICON><SIGN>签名</SIGN><NICKNAME>阿</NICKNAME></vCard></presence>"));
  // A gateway contact whose presence came first: the roster's values win.
  c.Feed("<presence from='g@msn.mur/x'><vCard><NICKNAME>G</NICKNAME></vCard></presence>");
  ASSERT_EQ(c.roster.listPresence.size(), 2);

  EXPECT_EQ(c.roster.Add(std::string("a@mur"), "Roster A", "friends", "both", 0), g_id_user);
  EXPECT_EQ(c.roster.Add(std::string("g@msn.mur"), "Roster G", "MSN/x", "both", 1), g_id_user + 1);
  EXPECT_EQ(c.roster.listPresence.size(), 0);

  XMPPRoster& r = c.roster;
  EXPECT_STREQ(r.GetJabberID(0)->Full().c_str(), "a@mur");
  EXPECT_EQ(r.GetShow(0), IKS_SHOW_AWAY);
  EXPECT_STREQ(r.GetStatus(0), "忙");
  EXPECT_EQ(r.GetFace(0), 4);
  EXPECT_STREQ(r.GetMood(0), "签名");
  EXPECT_STREQ(r.GetNick(0), "阿");
  EXPECT_STREQ(r.GetGroup(0), "");
  EXPECT_STREQ(r.GetSubscribe(0), "");

  EXPECT_STREQ(r.GetNick(1), "Roster G");
  EXPECT_STREQ(r.GetGroup(1), "MSN/x");
  EXPECT_STREQ(r.GetSubscribe(1), "both");
  EXPECT_EQ(r.GetFixName(1), 1);
  EXPECT_EQ(r.GetShow(1), IKS_SHOW_AVAILABLE);

  // The same bare address again, with a resource: one item, same id, the
  // resource taken, the new values taken, presence values kept.
  EXPECT_EQ(c.roster.Add(std::string("a@mur/home"), "New", "g2", "to", 1), g_id_user);
  EXPECT_EQ(r.GetSize(), 2);
  EXPECT_STREQ(r.GetJabberID(0)->Full().c_str(), "a@mur/home");
  EXPECT_STREQ(r.GetNick(0), "New");
  EXPECT_STREQ(r.GetSubscribe(0), "to");
  EXPECT_EQ(r.GetShow(0), IKS_SHOW_AWAY);
  // Without a resource the stored one stays.
  c.roster.Add(std::string("a@mur"), "New", "g2", "to", 1);
  EXPECT_STREQ(r.GetJabberID(0)->Full().c_str(), "a@mur/home");
}

TEST(RosterStore, IdsCountOnAndClearKeepsEarlyRecords) {
  TestClient c;
  // The first range ends below the special entries; the roster goes on in
  // its high range, clear of the strangers, rooms and services.
  c.roster.m_dwItemId = g_id_special - 1;
  EXPECT_EQ(c.roster.Add(std::string("a@mur"), "", "", "both", 0), g_id_special - 1);
  EXPECT_EQ(c.roster.Add(std::string("b@mur"), "", "", "both", 0), g_id_user_high);
  EXPECT_EQ(c.roster.Add(std::string("c@mur"), "", "", "both", 0), g_id_user_high + 1);
  c.Feed("<presence from='x@mur/r'/>");
  c.roster.AddStranger("s@mur");
  c.roster.Clear();
  EXPECT_EQ(c.roster.GetSize(), 0);
  EXPECT_EQ(c.roster.GetStrangerSize(), 0);
  EXPECT_EQ(c.roster.m_dwItemId, g_id_user);
  EXPECT_EQ(c.roster.FindListPresence(CJabberID("x@mur/other"), 0), 0);
  EXPECT_EQ(c.roster.AddStranger("t@mur"), g_id_stranger);
  EXPECT_EQ(c.roster.Add(std::string("a@mur"), "", "", "both", 0), g_id_user);
}

TEST(RosterStore, PointersStayValidWhileOthersComeAndGo) {
  TestClient c;
  XMPPRoster& r = c.roster;
  c.roster.Add(std::string("keep@mur"), "Keep", "g", "both", 0);
  const char* nick = r.GetNick(0);
  CJabberID* jid = r.GetJabberID(0);
  for (int i = 0; i < 2000; ++i)
    c.roster.Add("u" + std::to_string(i) + "@mur", "n", "g", "both", 0);
  c.Feed("<iq type='set'><query xmlns='jabber:iq:roster'><item jid='u5@mur' subscription='remove'/>"
         "</query></iq>");
  EXPECT_EQ(r.GetNick(0), nick);
  EXPECT_EQ(r.GetJabberID(0), jid);
  EXPECT_STREQ(nick, "Keep");
  EXPECT_EQ(jid->Full(), "keep@mur");
  EXPECT_EQ(r.Find("u5@mur", 0), -1);
  EXPECT_EQ(r.Find("u6@mur", 0), 6);
  EXPECT_EQ(r.Find("u1999@mur", 0), 2000 - 1 + 1 - 1);
}

// Every item is found by its id and its address at its current index, and
// the ids and addresses that left are found nowhere.
void ExpectIndexesInStep(XMPPRoster& r, const std::vector<DWORD>& goneIds,
                         const std::vector<std::string>& goneJids) {
  for (int i = 0; i < r.GetSize(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(r.Find(r.GetID(i), 0), i);
    EXPECT_EQ(r.Find(*r.GetJabberID(i), 0), i);
    std::string jid;
    EXPECT_EQ(r.ID2JabberID(r.GetID(i), jid), 1);
    EXPECT_EQ(jid, r.GetJabberID(i)->Full());
  }
  for (DWORD id : goneIds) EXPECT_EQ(r.Find(id, 0), -1) << id;
  for (const std::string& jid : goneJids) EXPECT_EQ(r.Find(jid.c_str(), 0), -1) << jid;
}

TEST(RosterStore, LookUpsStayInStepThroughRemovalsReAddsAndClear) {
  TestClient c;
  XMPPRoster& r = c.roster;
  c.channel.SetOtherIMState(g_gateway_qq, eLoggedIn);
  for (const char* jid : {"a@mur", "b@mur", "1@qq.mur", "c@mur", "2@qq.mur", "d@mur"})
    c.roster.Add(std::string(jid), "", "", "both", 0);
  ExpectIndexesInStep(r, {}, {});
  const DWORD b = r.GetID(1);

  // A removal moves every item behind it one place down.
  c.Feed("<iq type='set'><query xmlns='jabber:iq:roster'><item jid='b@mur' subscription='remove'/>"
         "</query></iq>");
  ASSERT_EQ(r.GetSize(), 5);
  ExpectIndexesInStep(r, {b}, {"b@mur"});
  EXPECT_EQ(r.Find(DWORD(g_id_user + 5), 0), 4);  // d@mur

  // Added again: a new id at the end, the old one still unknown.
  const DWORD again = c.roster.Add(std::string("b@mur"), "", "", "both", 0);
  EXPECT_NE(again, b);
  EXPECT_EQ(r.Find(again, 0), 5);
  ExpectIndexesInStep(r, {b}, {});

  // A gateway going offline takes its contacts out from the middle.
  const DWORD q1 = r.GetID(1), q2 = r.GetID(3);
  c.Feed("<presence from='qq.mur' type='unavailable'/>");
  ASSERT_EQ(r.GetSize(), 4);
  ExpectIndexesInStep(r, {b, q1, q2}, {"1@qq.mur", "2@qq.mur"});

  // Clear at log-off: the ids start again and name the new items only.
  c.roster.Clear();
  EXPECT_EQ(r.Find(DWORD(g_id_user), 0), -1);
  EXPECT_EQ(r.Find("a@mur", 0), -1);
  c.roster.Add(std::string("z@mur"), "", "", "both", 0);
  EXPECT_EQ(r.Find(DWORD(g_id_user), 0), 0);
  ExpectIndexesInStep(r, {g_id_user + 1}, {"a@mur", "c@mur", "d@mur"});
}

TEST(RosterEdits, SendRosterSetsAndLeaveTheStore) {
  TestClient c;
  XMPPRoster& r = c.roster;
  c.roster.Add(std::string("a@mur"), "A", "g", "both", 0);
  c.roster.Add(std::string("f@mur"), "F", "", "from", 1);

  EXPECT_EQ(r.SetNick(0, "A"), 1);  // unchanged: nothing sent
  EXPECT_EQ(r.SetGroup(0, "g"), 1);
  EXPECT_EQ(r.SetNickGroup(0, "A", "g"), 1);
  EXPECT_EQ(r.SetGroup(1, nullptr), 1);  // null counts as empty
  EXPECT_TRUE(c.channel.Take().empty());

  EXPECT_EQ(r.SetNick(0, "阿"), 1);
  // The group is escaped here (the ampersands of the entities too) and once
  // more by the writer: the form the service stores group names in.
  EXPECT_EQ(r.SetGroup(0, "a<b&c"), 1);
  EXPECT_EQ(r.SetNickGroup(1, "", ""), 1);
  EXPECT_EQ(r.Add("f@mur/r", "Fn", "", 0), 1);  // "from" is not a contact yet
  EXPECT_EQ(r.Remove("a@mur"), 1);
  const auto sent = c.channel.Take();
  ASSERT_EQ(sent.size(), 5u);
  EXPECT_EQ(sent[0], U8(u8"<iq type='set' id='Murmora2'><query xmlns='jabber:iq:roster'>"
                        u8"<item jid='a@mur' name='阿' fixname='0'><group>g</group></item>"
                        u8"</query></iq>"));
  EXPECT_EQ(sent[1], "<iq type='set' id='Murmora3'><query xmlns='jabber:iq:roster'>"
                     "<item jid='a@mur' name='A' fixname='0'><group>a&amp;amp;lt;b&amp;amp;c"
                     "</group></item></query></iq>");
  EXPECT_EQ(sent[2], "<iq type='set' id='Murmora4'><query xmlns='jabber:iq:roster'>"
                     "<item jid='f@mur' fixname='1'/></query></iq>");
  EXPECT_EQ(sent[3], "<iq type='set' id='Murmora5'><query xmlns='jabber:iq:roster'>"
                     "<item jid='f@mur/r' name='Fn' fixname='0'/></query></iq>");
  EXPECT_EQ(sent[4], "<iq type='set' id='Murmora6'><query xmlns='jabber:iq:roster'>"
                     "<item jid='a@mur' subscription='remove'/></query></iq>");
  EXPECT_STREQ(r.GetNick(0), "A");  // the server's push changes the store
  EXPECT_STREQ(r.GetGroup(0), "g");

  EXPECT_EQ(r.Add("a@mur/x", "A", "g", 0), 0);
  EXPECT_STREQ(r.GetLastError(), "已经在联系人列表中");
  c.channel.state = eDisconnected;
  EXPECT_EQ(r.Remove("a@mur"), 0);
  EXPECT_STREQ(r.GetLastError(), "请确定已经连接到服务器");
  EXPECT_TRUE(c.channel.Take().empty());
}

TEST(RosterStore, LocationReadBack) {
  TestClient c;
  c.roster.Add(std::string("a@mur"), "", "", "both", 0);
  c.roster.Add(std::string("b@mur"), "", "", "both", 0);
  c.Feed("<presence from='a@mur/r'><location x='116' y='39' time='20080101T08:05:09' "
         "desc='home'/></presence>");
  c.Feed("<presence from='b@mur/r'><location x='1' y='2' time='2008-01-01 08:05' desc=''/>"
         "</presence>");
  int x = 0, y = 0;
  SYSTEMTIME t;
  std::string desc;
  ASSERT_EQ(c.roster.GetLocation(0, x, y, t, desc), 1);
  EXPECT_EQ(x, 116);
  EXPECT_EQ(y, 39);
  EXPECT_EQ(desc, "home");
  EXPECT_EQ(t.wYear, 2008);
  EXPECT_EQ(t.wMonth, 1);
  EXPECT_EQ(t.wDay, 1);
  EXPECT_EQ(t.wHour, 8);
  EXPECT_EQ(t.wMinute, 5);
  EXPECT_EQ(t.wSecond, 9);
  EXPECT_EQ(t.wDayOfWeek, 0);
  EXPECT_EQ(t.wMilliseconds, 0);

  t.wYear = 1;
  ASSERT_EQ(c.roster.GetLocation(1, x, y, t, desc), 1);  // another time form: zero time
  EXPECT_EQ(t.wYear, 0);
  EXPECT_EQ(t.wSecond, 0);
  EXPECT_EQ(x, 1);
  EXPECT_EQ(desc, "");
}

}  // namespace
