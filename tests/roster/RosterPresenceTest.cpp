// Roster download (full and from the cache), pushes, a gateway's roster
// exchange, presence of contacts, gateways and the own address, and the
// subscription handshake, fed through CXMPPClient::Parse.
#include <gtest/gtest.h>

#include <memory>

#include <filesystem>
#include <string>
#include <vector>

#include "core/NameBound.h"
#include "platform/Path.h"
#include "platform/Clock.h"
#include "tests/roster/RosterTestUtil.h"

namespace {

using rostertest::TempDir;
using rostertest::TestClient;
using rostertest::U8;
using Calls = std::vector<std::string>;

const char* kFullAnswer =
    "<iq type='result' id='rosterinit'><query xmlns='jabber:iq:roster' version='7'>"
    "<item jid='a@mur' name='A' subscription='both' fixname='1'><group>friends</group></item>"
    "<note/>"
    "<item jid='b@mur' name='B &amp; co' subscription='to'><group>x&amp;amp;lt;y</group></item>"
    "</query></iq>";
const char* kEmptyAnswer =
    "<iq type='result' id='rosterinit'><query xmlns='jabber:iq:roster'/></iq>";

std::string ReadFile(const std::string& path) {
  std::string bytes;
  ReadWholeFile(path, &bytes);
  return bytes;
}

struct DownloadFixture : ::testing::Test {
  TempDir dir;
  std::string cache;
  void SetUp() override {
    CreateDirectories(dir.path() + "/10001");
    cache = dir.path() + "/10001/roster.db";
  }
};

TEST_F(DownloadFixture, FullAnswerThenUnchangedAnswerFromTheCache) {
  {
    TestClient c;
    ASSERT_EQ(c.roster.DownloadRoster(dir.path().c_str()), 1);
    EXPECT_EQ(c.channel.Take(),
              Calls{"<iq type='get' id='rosterinit'><query xmlns='jabber:iq:roster' version='0'/>"
                    "</iq>"});
    c.Feed(kFullAnswer);
    EXPECT_EQ(c.listener.Take(), Calls{"OnRosterLoaded()"});  // no OnRosterItem for the download
    ASSERT_EQ(c.roster.GetSize(), 2);
    EXPECT_STREQ(c.roster.GetNick(1), "B & co");
    EXPECT_STREQ(c.roster.GetGroup(1), "x&lt;y");  // decoded once, as stored by the service
    EXPECT_EQ(c.roster.GetFixName(0), 1);
    EXPECT_EQ(c.roster.m_nRosterVersion, 7);
    EXPECT_TRUE(FileExists(cache));
  }
  const std::string saved = ReadFile(cache);

  TestClient c;
  c.roster.Add(std::string("stale@mur"), "", "", "both", 0);  // a download starts afresh
  ASSERT_EQ(c.roster.DownloadRoster(dir.path().c_str()), 1);
  EXPECT_EQ(c.channel.Take(),
            Calls{"<iq type='get' id='rosterinit'><query xmlns='jabber:iq:roster' version='7'/>"
                  "</iq>"});
  c.Feed(kEmptyAnswer);
  EXPECT_EQ(c.listener.Take(), Calls{"OnRosterLoaded()"});
  ASSERT_EQ(c.roster.GetSize(), 2);
  EXPECT_STREQ(c.roster.GetJabberID(0)->Full().c_str(), "a@mur");
  EXPECT_EQ(c.roster.GetID(0), g_id_user);
  EXPECT_EQ(c.roster.GetID(1), g_id_user + 1);
  EXPECT_STREQ(c.roster.GetSubscribe(1), "to");
  EXPECT_EQ(c.roster.GetFixName(0), 1);
  EXPECT_EQ(c.roster.m_nRosterVersion, 7);
  EXPECT_EQ(ReadFile(cache), saved);  // not rewritten

  // Later empty answers never add the cached contacts a second time.
  c.Feed(kEmptyAnswer);
  c.Feed("<iq type='set'><query xmlns='jabber:iq:roster'/></iq>");
  c.Feed("<iq type='result' id='Murmora9'><query xmlns='jabber:iq:roster'/></iq>");
  EXPECT_EQ(c.roster.GetSize(), 2);
  EXPECT_EQ(ReadFile(cache), saved);
  // The roster is announced once per login.
  EXPECT_EQ(c.listener.Take(), Calls{});
}

TEST_F(DownloadFixture, UnloadableCacheNeverLeavesTheSessionWithoutContacts) {
  {
    TestClient c;
    c.roster.DownloadRoster(dir.path().c_str());
    c.Feed(kFullAnswer);
  }
  const std::string good = ReadFile(cache);
  std::string cut = good;
  cut.resize(cut.size() - 1);  // an interrupted write

  // Damaged before the login: its version is not announced.
  ASSERT_TRUE(WriteFileAtomic(cache, cut));
  {
    TestClient c;
    c.roster.DownloadRoster(dir.path().c_str());
    EXPECT_NE(c.channel.Take().at(0).find("version='0'"), std::string::npos);
  }

  // Damaged while the "unchanged" answer is under way: the roster is asked
  // for again with version 0, and announced once, when it has come.
  ASSERT_TRUE(WriteFileAtomic(cache, good));
  TestClient c;
  c.roster.DownloadRoster(dir.path().c_str());
  EXPECT_NE(c.channel.Take().at(0).find("version='7'"), std::string::npos);
  ASSERT_TRUE(WriteFileAtomic(cache, cut));
  c.Feed(kEmptyAnswer);
  EXPECT_EQ(c.listener.Take(), Calls{});
  EXPECT_EQ(c.channel.Take(),
            Calls{"<iq type='get' id='rosterinit'><query xmlns='jabber:iq:roster' version='0'/>"
                  "</iq>"});
  c.Feed(kFullAnswer);
  EXPECT_EQ(c.listener.Take(), Calls{"OnRosterLoaded()"});
  EXPECT_EQ(c.roster.GetSize(), 2);
  EXPECT_EQ(ReadFile(cache), good);

  // Asked once only: a service that answers "unchanged" to version 0 as
  // well leaves the roster empty but announced.
  TestClient d;
  ASSERT_TRUE(WriteFileAtomic(cache, good));
  d.roster.DownloadRoster(dir.path().c_str());
  ASSERT_TRUE(WriteFileAtomic(cache, cut));
  d.Feed(kEmptyAnswer);
  d.Feed(kEmptyAnswer);
  EXPECT_EQ(d.listener.Take(), Calls{"OnRosterLoaded()"});
  EXPECT_EQ(d.channel.Take().size(), 2u);
  EXPECT_EQ(d.roster.GetSize(), 0);
}

// Pushes read together wait for the end of their run and reach the cache
// in one write, with the last one's version; a host that never tells the
// end of a run has them written by the first stanza a second after the run
// began.
TEST_F(DownloadFixture, PushesReadTogetherAreWrittenOnceAtTheEndOfTheirRun) {
  ScopedTestClock clock;
  TestClient c;
  c.roster.DownloadRoster(dir.path().c_str());
  c.Feed(kFullAnswer);
  clock.Advance(RosterCacheFile::kWriteSpacingMs);
  const std::string before = ReadFile(cache);
  const unsigned writes = c.roster.GetRosterCacheWrites();
  auto push = [](int i) {
    return "<iq type='set' from='mur'><query xmlns='jabber:iq:roster' version='" + std::to_string(20 + i) +
           "'><item jid='p" + std::to_string(i) + "@mur' name='P' subscription='both'/></query></iq>";
  };
  for (int i = 0; i < 5; ++i) c.Parse(xmpptest::Xml(push(i)));
  EXPECT_EQ(c.roster.GetSize(), 7);
  EXPECT_EQ(ReadFile(cache), before);
  EXPECT_EQ(c.roster.GetRosterCacheWrites(), writes);
  c.roster.EndStanzaRun();
  EXPECT_EQ(c.roster.GetRosterCacheWrites(), writes + 1);
  c.roster.WaitCacheWrites();
  EXPECT_EQ(ReadFile(cache).substr(0, 4), std::string("\x18\0\0\0", 4));
  c.roster.EndStanzaRun();
  EXPECT_EQ(c.roster.GetRosterCacheWrites(), writes + 1) << "nothing waits";

  clock.Advance(RosterCacheFile::kWriteSpacingMs);
  c.Parse(xmpptest::Xml(push(5)));
  clock.Advance(RosterCacheFile::kWriteSpacingMs - 1);
  c.Parse(xmpptest::Xml("<presence from='a@mur/r'><show>dnd</show></presence>"));
  EXPECT_EQ(c.roster.GetRosterCacheWrites(), writes + 1);
  clock.Advance(1);
  c.Parse(xmpptest::Xml("<presence from='a@mur/r'><show>xa</show></presence>"));
  EXPECT_EQ(c.roster.GetRosterCacheWrites(), writes + 2);
  c.roster.WaitCacheWrites();
  EXPECT_EQ(ReadFile(cache).substr(0, 4), std::string("\x19\0\0\0", 4));

  // A push that waits is written by the log-off.
  clock.Advance(RosterCacheFile::kWriteSpacingMs);
  c.Parse(xmpptest::Xml(push(6)));
  c.roster.Clear();
  EXPECT_EQ(c.roster.GetRosterCacheWrites(), writes + 3);
  EXPECT_EQ(ReadFile(cache).substr(0, 4), std::string("\x1a\0\0\0", 4));
}

// Pushes change the store at once; the cache takes them with the next
// write, at most one a second, so a run of pushes is not a run of writes.
TEST_F(DownloadFixture, PushesAddRenameAndRemove) {
  ScopedTestClock clock;
  TestClient c;
  c.roster.DownloadRoster(dir.path().c_str());
  c.Feed(kFullAnswer);
  c.listener.Take();
  const std::string before = ReadFile(cache);
  const unsigned writes = c.roster.GetRosterCacheWrites();

  c.Feed(U8(u8"<iq type='set' from='10001@mur/win'><query xmlns='jabber:iq:roster'>"
            u8"<item jid='c@mur' name='丙' subscription='none'/>"
            u8"<item jid='a@mur' name='A2' subscription='both'><group>g</group></item>"
            u8"</query></iq>"));
  EXPECT_EQ(c.listener.Take(), (Calls{"OnRosterItem(c@mur|257)", "OnRosterItem(a@mur|255)"}));
  EXPECT_STREQ(c.roster.GetNick(0), "A2");
  EXPECT_STREQ(c.roster.GetNick(2), "丙");
  c.Feed("<iq type='set' from='mur'><query xmlns='jabber:iq:roster'>"
         "<item jid='b@mur' subscription='remove'/></query></iq>");
  EXPECT_TRUE(c.listener.Take().empty());
  EXPECT_EQ(c.roster.Find("b@mur", 0), -1);
  EXPECT_EQ(c.roster.GetSize(), 2);
  // Both pushes came within the second of the download's write.
  EXPECT_EQ(ReadFile(cache), before);
  EXPECT_EQ(c.roster.GetRosterCacheWrites(), writes);

  // The next stanza a second later writes both, once.
  clock.Advance(RosterCacheFile::kWriteSpacingMs);
  c.Feed("<iq type='set' from='mur'><query xmlns='jabber:iq:roster'>"
         "<item jid='d@mur' name='D' subscription='both'/></query></iq>");
  EXPECT_EQ(c.roster.GetRosterCacheWrites(), writes + 1);
  {
    TestClient other;
    other.roster.DownloadRoster(dir.path().c_str());
    other.Feed("<iq type='result' id='rosterinit'><query xmlns='jabber:iq:roster'/></iq>");
    ASSERT_EQ(other.roster.GetSize(), 3);
    EXPECT_STREQ(other.roster.GetNick(other.roster.Find("a@mur", 0)), "A2");
    EXPECT_EQ(other.roster.Find("b@mur", 0), -1);
    EXPECT_GE(other.roster.Find("d@mur", 0), 0);
  }

  // A push whose write is still due is written when the store is cleared.
  c.Feed("<iq type='set' from='mur'><query xmlns='jabber:iq:roster'>"
         "<item jid='e@mur' name='E' subscription='both'/></query></iq>");
  const std::string beforeClear = ReadFile(cache);
  c.roster.Clear();
  EXPECT_NE(ReadFile(cache), beforeClear);
}

TEST_F(DownloadFixture, PushesFromAnyoneButTheServiceAreIgnored) {
  TestClient c;
  c.roster.DownloadRoster(dir.path().c_str());
  c.Feed(kFullAnswer);
  c.listener.Take();
  const std::string before = ReadFile(cache);
  for (const char* from : {"evil@mur/x", "evil@mur", "10001@qq.mur", "10001@mur/phone", "other.mur",
                           "10001@other"}) {
    SCOPED_TRACE(from);
    c.Feed(std::string("<iq type='set' from='") + from +
           "'><query xmlns='jabber:iq:roster'><item jid='a@mur' subscription='remove'/>"
           "<item jid='evil@mur' name='friend' subscription='both'/></query></iq>");
    c.Feed(std::string("<iq type='result' id='rosterinit' from='") + from +
           "'><query xmlns='jabber:iq:roster'/></iq>");
  }
  EXPECT_TRUE(c.listener.Take().empty());
  EXPECT_EQ(c.roster.GetSize(), 2);
  EXPECT_EQ(c.roster.Find("evil@mur", 0), -1);
  EXPECT_EQ(ReadFile(cache), before);
}

TEST(RosterPushes, GatewayItemsWaitForTheirGateway) {
  TestClient c;
  const char* push =
      "<iq type='set'><query xmlns='jabber:iq:roster'><item jid='x@msn.mur' name='X' "
      "subscription='both'><group>MSN/friends</group></item></query></iq>";
  c.channel.SetOtherIMState(g_gateway_msn, eConnecting);
  c.Feed(push);
  EXPECT_EQ(c.roster.GetSize(), 0);
  EXPECT_TRUE(c.listener.Take().empty());
  c.Feed("<presence from='msn.mur'/>");
  EXPECT_EQ(c.listener.Take(), Calls{"OnOtherIMOnline(msn.mur)"});
  EXPECT_EQ(c.channel.GetOtherIMState(g_gateway_msn), eLoggedIn);
  c.Feed(push);
  EXPECT_EQ(c.listener.Take(), Calls{"OnRosterItem(x@msn.mur|255)"});
  EXPECT_STREQ(c.roster.GetGroup(0), "MSN/friends");
  // "QQ/" and the others are prefixes of the raw group, case-sensitive.
  c.Feed("<iq type='set'><query xmlns='jabber:iq:roster'><item jid='q@qq.mur' subscription='both'>"
         "<group>QQ/a</group></item><item jid='k@mur' subscription='both'><group>qq/a</group>"
         "</item></query></iq>");
  EXPECT_EQ(c.listener.Take(), Calls{"OnRosterItem(k@mur|256)"});
}

TEST(RosterPushes, GatewayRosterExchange) {
  TestClient c;
  // From the gateway domain itself, stored whatever the gateway's state,
  // percent escapes decoded, not written to the cache.
  c.Feed(U8(u8"<message from='msn.mur'><x xmlns='jabber:x:roster'>"
            u8"<item jid='p%40q.com@msn.mur' name='P%20Q'><group>MSN/%E5</group></item>"
            u8"<other/><item jid='r@msn.mur' name='R'/></x></message>"));
  EXPECT_EQ(c.listener.Take(),
            (Calls{"OnRosterItem(p@q.com@msn.mur|255)", "OnRosterItem(r@msn.mur|256)"}));
  EXPECT_STREQ(c.roster.GetNick(0), "P Q");
  EXPECT_STREQ(c.roster.GetSubscribe(1), "both");
  // From a contact of the gateway it is not an exchange.
  c.Feed("<message from='x@msn.mur'><x xmlns='jabber:x:roster'><item jid='s@msn.mur'/></x>"
         "</message>");
  EXPECT_EQ(c.roster.GetSize(), 2);
}

// ---- presence ----

struct PresenceStep {
  const char* xml;
  Calls calls;
};

void RunSteps(TestClient& c, const std::vector<PresenceStep>& steps) {
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(steps[i].xml);
    c.Feed(steps[i].xml);
    EXPECT_EQ(c.listener.Take(), steps[i].calls);
  }
}

TEST(ContactPresence, ListenerCallsFollowTheChanges) {
  TestClient c;
  c.roster.Add(std::string("a@mur"), "A", "g", "both", 0);
  c.roster.Add(std::string("f@mur"), "Fixed", "g", "both", 1);
  RunSteps(c, {
      {"<presence from='a@mur/win'><status>hi</status><vCard><ICON>3</ICON>"
       "<PIC ignore='0'>7</PIC></vCard></presence>",
       {"OnPicKey(a|7|0)", "OnPresence(a@mur/win)", "OnContactOnline(a@mur/win)"}},
      // same face, same show, no location: nothing; a status text alone: nothing
      {"<presence from='a@mur/win'><status>other</status><vCard><ICON>3</ICON></vCard></presence>",
       {}},
      // a smaller photo number is no news
      {"<presence from='a@mur/win'><vCard><PIC>5</PIC></vCard></presence>", {}},
      {"<presence from='a@mur/win'><vCard><PIC>9</PIC></vCard></presence>",
       {"OnPicKey(a|9|0)", "OnPresence(a@mur/win)"}},
      // away is a change of show, not an arrival
      {"<presence from='a@mur/win'><show>away</show></presence>", {"OnPresence(a@mur/win)"}},
      {"<presence from='a@mur/win'><show>away</show><location x='116' y=''/></presence>",
       {"OnPresence(a@mur/win)"}},
      {"<presence from='a@mur/win' type='unavailable'/>", {"OnPresence(a@mur/win)"}},
      {"<presence from='a@mur/phone'><x xmlns='jabber:x:delay' stamp='20080101T00:00:00'/>"
       "</presence>",
       {"OnPresence(a@mur/phone)"}},
      {"<presence from='a@mur/phone' type='unavailable'/>", {"OnPresence(a@mur/phone)"}},
      {"<presence from='a@mur/phone'/>", {"OnPresence(a@mur/phone)", "OnContactOnline(a@mur/phone)"}},
      // the user fixed this nick: the vCard's NICKNAME does not replace it
      {"<presence from='f@mur/r'><vCard><NICKNAME>Other</NICKNAME></vCard></presence>",
       {"OnPresence(f@mur/r)", "OnContactOnline(f@mur/r)"}},
  });
  XMPPRoster& r = c.roster;
  EXPECT_STREQ(r.GetNick(1), "Fixed");
  EXPECT_EQ(r.GetPicKey(0), 9);
  EXPECT_EQ(r.GetFace(0), 3);
  EXPECT_STREQ(r.GetJabberID(0)->Full().c_str(), "a@mur/phone");
  EXPECT_EQ(r.GetShow(0), IKS_SHOW_AVAILABLE);
}

TEST(ContactPresence, ValuesAndLocation) {
  TestClient c;
  c.roster.Add(std::string("a@mur"), "A", "g", "both", 0);
  c.Feed(U8(u8"<presence from='a@mur/win'><show>dnd</show><status>忙 &amp;amp; 累</status>"
            u8"<vCard><ICON>2</ICON><SIGN>签 &amp;amp;</SIGN><NICKNAME>阿 &amp;amp;</NICKNAME>"
            u8"<PIC ignore='1'>3</PIC></vCard>"
            u8"<location x='116' y='39' time='20080101T08:05:09' desc='家'/></presence>"));
  XMPPRoster& r = c.roster;
  EXPECT_EQ(r.GetShow(0), IKS_SHOW_DND);
  EXPECT_STREQ(r.GetStatus(0), "忙 & 累");    // decoded once more
  EXPECT_STREQ(r.GetMood(0), "签 &amp;");     // converted only
  EXPECT_STREQ(r.GetNick(0), "阿 &amp;");
  EXPECT_EQ(r.GetPicIgnore(0), 1);
  int x = 0, y = 0;
  SYSTEMTIME t;
  std::string desc;
  EXPECT_EQ(r.GetLocation(0, x, y, t, desc), 1);
  EXPECT_EQ(desc, "家");

  // An empty SIGN clears the signature; no SIGN leaves it.
  c.Feed("<presence from='a@mur/win'><show>dnd</show><vCard><SIGN/></vCard></presence>");
  EXPECT_STREQ(r.GetMood(0), "");
  // y empty: no usable location, but the x text is taken.
  c.Feed("<presence from='a@mur/win'><show>dnd</show><location x='5' y=''/></presence>");
  EXPECT_EQ(r.GetLocation(0, x, y, t, desc), 0);
  // unavailable: resource and location cleared
  c.Feed("<presence from='a@mur/win'><location x='1' y='2' time='t' desc='d'/></presence>");
  EXPECT_EQ(r.GetLocation(0, x, y, t, desc), 1);
  EXPECT_EQ(x, 1);
  c.Feed("<presence from='a@mur/win' type='unavailable'/>");
  EXPECT_EQ(r.GetLocation(0, x, y, t, desc), 0);
  EXPECT_STREQ(r.GetJabberID(0)->Full().c_str(), "a@mur");
  EXPECT_EQ(r.GetShow(0), 0);
}

// A contact's name is kept within one bound whatever road brings it: the
// roster's name and the nickname of his presence alike, cut between
// characters. The name a roster push brought stays as it is at his next
// presence.
TEST(ContactPresence, ANameIsKeptWithinOneBoundByPushAndPresenceAlike) {
  auto repeat = [](const std::string& s, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += s;
    return out;
  };
  const std::string a = U8(u8"阿");  // two bytes in GBK
  const struct Case {
    const char* name;
    std::string nick;  // UTF-8, as it comes
    std::string kept;  // GBK
  } cases[] = {
      {"thirty characters: whole", repeat(a, 30), repeat("阿", 30)},
      {"the bound: whole", repeat(a, kNameMaxChars), repeat("阿", kNameMaxChars)},
      {"one more: cut", repeat(a, kNameMaxChars + 1), repeat("阿", kNameMaxChars)},
      {"a megabyte", std::string(1 << 20, 'x'), std::string(kNameMaxChars, 'x')},
      {"outside GBK, then more", U8(u8"😀") + repeat(a, kNameMaxChars), "?" + repeat("阿", kNameMaxChars - 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestClient client;
    client.Feed("<iq type='set' id='push'><query xmlns='jabber:iq:roster'><item jid='a@mur' name='" + c.nick +
                "' subscription='both'/></query></iq>");
    ASSERT_EQ(client.roster.GetSize(), 1);
    EXPECT_EQ(std::string(client.roster.GetNick(0)), c.kept);
    client.Feed("<presence from='a@mur/win'><vCard><NICKNAME>" + c.nick + "</NICKNAME></vCard></presence>");
    EXPECT_EQ(std::string(client.roster.GetNick(0)), c.kept);
  }
}

TEST(ContactPresence, StrangersGetEarlyRecords) {
  TestClient c;
  c.Feed("<presence from='s@mur/r'><vCard><ICON>5</ICON></vCard></presence>");
  EXPECT_EQ(c.listener.Take(), Calls{"OnContactOnline(s@mur/r)"});  // no OnPresence
  c.Feed("<presence from='s@mur/r'><show>xa</show></presence>");
  EXPECT_TRUE(c.listener.Take().empty());
  EXPECT_EQ(c.roster.GetSize(), 0);
  ASSERT_EQ(c.roster.listPresence.size(), 1);
  EXPECT_EQ(c.roster.listPresence[0].face, 5);
  EXPECT_EQ(c.roster.listPresence[0].show, IKS_SHOW_XA);
}

// A flood of strangers keeps a bounded number of early records: the senders
// heard from last, one record each; a contact still waiting for its roster
// item keeps its record while it is among them.
TEST(ContactPresence, EarlyRecordsKeepTheSendersHeardFromLast) {
  TestClient c;
  const int bound = RosterPresence::kMaxEarlyRecords;
  auto stranger = [](int i) { return std::to_string(40000000 + i) + "@mur"; };
  auto presence = [](const std::string& jid) {
    return "<presence from='" + jid + "/r'><vCard><ICON>5</ICON><SIGN>s</SIGN></vCard></presence>";
  };
  c.Feed("<presence from='a@mur/win'><show>away</show><vCard><ICON>4</ICON></vCard></presence>");
  for (int i = 0; i < bound - 1; ++i) c.Feed(presence(stranger(i)));
  ASSERT_EQ(c.roster.listPresence.size(), bound);
  // The contact is heard from again: now stranger 0 is the oldest.
  c.Feed("<presence from='a@mur/phone'><show>away</show></presence>");
  for (int i = bound - 1; i < bound + 500; ++i) c.Feed(presence(stranger(i)));
  c.listener.Take();

  EXPECT_EQ(c.roster.listPresence.size(), bound);
  EXPECT_EQ(c.roster.FindListPresence(CJabberID(stranger(0).c_str()), 0), -1);
  EXPECT_EQ(c.roster.FindListPresence(CJabberID(stranger(500).c_str()), 0), -1);
  EXPECT_GE(c.roster.FindListPresence(CJabberID(stranger(501).c_str()), 0), 0);
  EXPECT_GE(c.roster.FindListPresence(CJabberID(stranger(bound + 499).c_str()), 0), 0);
  // One record per sender, however often it is heard from.
  c.Feed(presence(stranger(bound + 499)));
  EXPECT_EQ(c.roster.listPresence.size(), bound);

  // The contact's roster item arrives and takes its presence.
  EXPECT_EQ(c.roster.Add(std::string("a@mur"), "A", "friends", "both", 0), g_id_user);
  EXPECT_EQ(c.roster.GetShow(0), IKS_SHOW_AWAY);
  EXPECT_EQ(c.roster.GetFace(0), 4);
  EXPECT_STREQ(c.roster.GetJabberID(0)->Full().c_str(), "a@mur");
  EXPECT_EQ(c.roster.listPresence.size(), bound - 1);
}

// The early records are looked up by bare address through an index kept
// beside the list: after each step every record is found at its place in
// the list, and an address whose record went is not found.
TEST(ContactPresence, EarlyRecordLookupsFollowTheList) {
  TestClient c;
  struct Step {
    std::string stanza;
    std::vector<std::string> records;  // bare addresses, heard from last at the end
    std::vector<std::string> gone;
  };
  const Step steps[] = {
      {"<presence from='s1@mur/a'/>", {"s1@mur"}, {"s2@mur"}},
      {"<presence from='s2@mur/b'/>", {"s1@mur", "s2@mur"}, {}},
      {"<presence from='s1@other.mur/c'/>", {"s1@mur", "s2@mur", "s1@other.mur"}, {}},
      // Heard from again: the last one, whatever its resource.
      {"<presence from='s1@mur/d'><show>away</show></presence>", {"s2@mur", "s1@other.mur", "s1@mur"}, {}},
      // Its roster item arrives: the record goes into the item.
      {"<iq type='set'><query xmlns='jabber:iq:roster'><item jid='s2@mur' subscription='both'/></query></iq>",
       {"s1@other.mur", "s1@mur"}, {"s2@mur"}},
      // A removal takes the record with it.
      {"<iq type='set'><query xmlns='jabber:iq:roster'><item jid='s1@mur' subscription='remove'/></query></iq>",
       {"s1@other.mur"}, {"s1@mur", "s2@mur"}},
      {"<presence from='s3@mur/e'/>", {"s1@other.mur", "s3@mur"}, {"s1@mur"}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.stanza);
    c.Feed(step.stanza);
    ASSERT_EQ(c.roster.listPresence.size(), int(step.records.size()));
    for (int i = 0; i < int(step.records.size()); ++i) {
      EXPECT_EQ(c.roster.listPresence[i].jid.Partial(), step.records[size_t(i)]);
      EXPECT_EQ(c.roster.FindListPresence(CJabberID((step.records[size_t(i)] + "/x").c_str()), 0), i);
    }
    for (const std::string& jid : step.gone) EXPECT_EQ(c.roster.FindListPresence(CJabberID(jid.c_str()), 0), -1);
  }
  EXPECT_EQ(c.roster.GetShow(0), IKS_SHOW_AVAILABLE);  // s2's presence went into its item
}

// A stored value that a presence changes reaches the cache file at most
// once a second, and at the latest when the roster is cleared or destroyed.
TEST(ContactPresence, CacheRewrittenWhenStoredValuesChange) {
  ScopedTestClock clock;
  TempDir dir;
  CreateDirectories(dir.path() + "/10001");
  const std::string cache = dir.path() + "/10001/roster.db";
  auto c = std::make_unique<TestClient>();
  c->roster.DownloadRoster(dir.path().c_str());
  c->Feed(kFullAnswer);
  const unsigned writes = c->roster.GetRosterCacheWrites();
  const std::string saved = ReadFile(cache);
  c->Feed("<presence from='a@mur/r'><show>away</show><status>s</status></presence>");
  EXPECT_EQ(ReadFile(cache), saved);  // show and status are not cached
  c->Feed("<presence from='a@mur/r'><vCard><SIGN>new</SIGN></vCard></presence>");
  c->Feed("<presence from='b@mur/r'><vCard><ICON>5</ICON></vCard></presence>");
  EXPECT_EQ(ReadFile(cache), saved);  // within a second of the last write
  clock.Advance(999);
  c->Feed("<presence from='a@mur/r'><show>dnd</show></presence>");
  EXPECT_EQ(ReadFile(cache), saved);
  clock.Advance(1);
  c->Feed("<presence from='a@mur/r'><show>xa</show></presence>");  // any stanza writes a due change
  const std::string signed_ = ReadFile(cache);
  EXPECT_NE(signed_, saved);
  EXPECT_EQ(c->roster.GetRosterCacheWrites(), writes + 1);
  EXPECT_EQ(signed_.substr(0, 4), std::string("\x07\0\0\0", 4));  // the version is kept
  c->Feed("<presence from='stranger@mur/r'><vCard><SIGN>x</SIGN></vCard></presence>");
  clock.Advance(5000);
  c->Feed("<presence from='a@mur/r'><show>away</show></presence>");
  EXPECT_EQ(ReadFile(cache), signed_);  // early records are not cached

  // A change a moment before the log-off is written by the clearing; one
  // before the end of the roster object by its destruction.
  c->Feed("<presence from='a@mur/r'><vCard><SIGN>bye</SIGN></vCard></presence>");
  EXPECT_EQ(c->roster.GetRosterCacheWrites(), writes + 2);  // a second had passed
  c->Feed("<presence from='a@mur/r'><vCard><SIGN>last</SIGN></vCard></presence>");
  const std::string beforeClear = ReadFile(cache);
  c->roster.Clear();
  EXPECT_NE(ReadFile(cache), beforeClear);
  EXPECT_EQ(c->roster.GetRosterCacheWrites(), writes + 3);

  c->roster.DownloadRoster(dir.path().c_str());
  c->Feed(kFullAnswer);
  const std::string reloaded = ReadFile(cache);
  c->Feed("<presence from='a@mur/r'><vCard><SIGN>at the end</SIGN></vCard></presence>");
  EXPECT_EQ(ReadFile(cache), reloaded);
  c.reset();
  EXPECT_NE(ReadFile(cache), reloaded);
}

TEST(GatewayPresence, OnlineAndOfflineWithItsContacts) {
  TestClient c;
  c.channel.SetOtherIMState(g_gateway_qq, eLoggedIn);
  c.roster.Add(std::string("1@qq.mur"), "", "QQ/a", "both", 0);
  c.roster.Add(std::string("a@mur"), "", "", "both", 0);
  c.roster.Add(std::string("2@QQ.mur"), "", "QQ/a", "both", 0);
  c.roster.SetData(0, 11);
  c.roster.SetData(2, 22);
  c.Feed("<presence from='3@qq.mur/x'/>");  // an early record of the gateway's domain
  c.Feed("<presence from='b@mur/x'/>");
  c.listener.Take();

  c.Feed(U8(u8"<presence from='qq.mur' type='unavailable'><status>下线</status></presence>"));
  EXPECT_EQ(c.listener.Take(), (Calls{"OnOtherIMItemRemoved(2@QQ.mur|22)",
                                      "OnOtherIMItemRemoved(1@qq.mur|11)",
                                      "OnOtherIMOffline(qq.mur|下线)"}));
  EXPECT_EQ(c.channel.GetOtherIMState(g_gateway_qq), eDisconnected);
  ASSERT_EQ(c.roster.GetSize(), 1);
  EXPECT_STREQ(c.roster.GetJabberID(0)->Full().c_str(), "a@mur");
  EXPECT_EQ(c.roster.Find("a@mur", 0), 0);
  ASSERT_EQ(c.roster.listPresence.size(), 1);
  EXPECT_EQ(c.roster.listPresence[0].jid.Full(), "b@mur/x");

  c.Feed("<presence from='qq.mur'><show>away</show></presence>");
  EXPECT_EQ(c.listener.Take(), Calls{"OnOtherIMOnline(qq.mur)"});
  EXPECT_EQ(c.channel.GetOtherIMState(g_gateway_qq), eLoggedIn);
}

TEST(OwnPresence, AnotherResourceOfTheUser) {
  TestClient c;
  c.Feed("<presence from='10001@mur/phone'><status>here</status></presence>");
  EXPECT_TRUE(c.listener.Take().empty());
  EXPECT_EQ(c.roster.listPresence.size(), 0);
  EXPECT_EQ(c.channel.stops, 0);

  // A gateway contact or another server's user with the same number is
  // somebody else.
  c.Feed("<presence from='10001@qq.mur/x' type='unavailable'/>");
  EXPECT_EQ(c.channel.stops, 0);
  EXPECT_EQ(c.channel.state, eLoggedIn);

  c.Feed(U8(u8"<presence from='10001@mur/phone' type='unavailable'><status>别处 &amp;amp;</status>"
            u8"</presence>"));
  EXPECT_EQ(c.listener.Take(), Calls{"OnLoginElsewhere(别处 &)"});
  EXPECT_EQ(c.channel.state, eDisconnected);
  EXPECT_EQ(c.channel.stops, 1);
}

// ---- subscriptions ----

TEST(Subscriptions, Handshake) {
  TestClient c;
  c.channel.SetOtherIMState(g_gateway_yahoo, eLoggedIn);
  struct Step {
    std::string xml;
    Calls calls;
    Calls sent;
  } steps[] = {
      {U8(u8"<presence from='a@mur/r' type='subscribe'><status>我是甲</status>"
          u8"<subscribepass>答案</subscribepass></presence>"),
       {"OnSubscribeRequest(a@mur/r|我是甲|答案)"},
       {}},
      {"<presence from='icq.mur' type='subscribe'/>",
       {},
       {"<presence type='subscribed' to='icq.mur'/>"}},
      {"<presence from='a@mur' type='subscribed'/>",
       {"OnSubscribed(a@mur)"},
       {"<presence type='probe' to='a@mur'/>"}},
      {"<presence from='a@mur' type='unsubscribe'/>", {}, {}},
      {"<presence from='msn.mur/x' type='unsubscribe'/>",
       {},
       {"<presence type='unsubscribed' to='msn.mur'/>"}},
      {"<presence from='a@mur' type='unsubscribed'><status>no</status></presence>",
       {"OnUnsubscribed(a@mur|no)"},
       {}},
      {"<presence from='qq.mur' type='unsubscribed'/>", {}, {}},
      {U8(u8"<presence from='b@mur' type='error'><subscribehint>你是谁</subscribehint>"
          u8"<error code='403'>protected</error></presence>"),
       {"OnPresenceError(b@mur|你是谁)"},
       {}},
      {"<presence from='b@mur' type='error'><subscribepass>x</subscribepass>"
       "<error code='401'>wrong &amp;amp; answer</error></presence>",
       {"OnSubscribeError(b@mur|401|wrong & answer)"},
       {}},
      {"<presence from='b@mur' type='error'><subscribepass>x</subscribepass><error>e</error>"
       "</presence>",
       {"OnSubscribeError(b@mur|500|e)"},
       {}},
      {"<presence from='yahoo.mur' type='error'><error code='502'>down</error></presence>",
       {"OnOtherIMError(yahoo.mur|502|down)"},
       {}},
      // the gateway is already offline: an ordinary presence error
      {"<presence from='yahoo.mur' type='error'><error code='502'>down</error></presence>",
       {"OnPresenceError(yahoo.mur|)"},
       {}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.xml);
    c.Feed(s.xml);
    EXPECT_EQ(c.listener.Take(), s.calls);
    EXPECT_EQ(c.channel.Take(), s.sent);
  }
  EXPECT_EQ(c.channel.GetOtherIMState(g_gateway_yahoo), eDisconnected);
}

TEST(Subscriptions, Requests) {
  TestClient c;
  XMPPRoster& r = c.roster;
  c.roster.Add(std::string("both@mur"), "", "", "both", 0);
  c.roster.Add(std::string("to@mur"), "Nick", "", "to", 0);
  c.roster.Add(std::string("from@mur"), "", "", "from", 0);

  EXPECT_EQ(r.Subscribe("both@mur/r", "hi", "a"), 0);
  EXPECT_STREQ(r.GetLastError(), "both已经被订阅");
  EXPECT_EQ(r.Subscribe("to@mur", "hi", "a"), 0);
  EXPECT_STREQ(r.GetLastError(), "Nick(to)已经被订阅");
  EXPECT_TRUE(c.channel.Take().empty());

  EXPECT_EQ(r.Subscribe("from@mur", "我", nullptr), 1);
  EXPECT_EQ(r.SendPresence("a@mur/r", 3, IKS_SHOW_AWAY, "s", 9, 1), 1);
  EXPECT_EQ(r.SendPresence("a@mur", 0, IKS_SHOW_UNAVAILABLE, nullptr, 0, 0), 1);
  EXPECT_EQ(r.Subscribed("a@mur"), 1);
  EXPECT_EQ(r.Unsubscribe("a@mur"), 1);
  EXPECT_EQ(r.Unsubscribed("a@mur"), 1);
  EXPECT_EQ(r.Probe("a@mur"), 1);
  EXPECT_EQ(c.channel.Take(),
            (Calls{U8(u8"<presence type='subscribe' to='from@mur'><status>我</status>"
                      u8"<subscribepass></subscribepass></presence>"),
                   "<presence to='a@mur/r' id='Murmora2'><show>away</show><status>s</status>"
                   "<vCard><ICON>3</ICON><PIC ignore='1'>9</PIC></vCard></presence>",
                   "<presence type='unavailable' to='a@mur' id='Murmora3'><status></status>"
                   "<vCard><ICON>0</ICON><PIC ignore='0'>0</PIC></vCard></presence>",
                   "<presence type='subscribed' to='a@mur'/>",
                   "<presence type='unsubscribe' to='a@mur'/>",
                   "<presence type='unsubscribed' to='a@mur'/>",
                   "<presence type='probe' to='a@mur'/>"}));
}

TEST(Subscriptions, InvitationAndProtectionAnswers) {
  TestClient c;
  c.Feed(U8(u8"<iq type='error' from='smsvalidate.mur'><query xmlns='mur:sms:invite'/>"
            u8"<error code='406'>号码 &amp;amp;</error></iq>"));
  c.Feed("<iq type='result' from='smsvalidate.mur'><query xmlns='mur:sms:invite'/></iq>");
  c.Feed(U8(u8"<iq type='result' from='mur'><query xmlns='mur:protect:subscribe'>"
            u8"<subscribehint>问</subscribehint><subscribepass>答</subscribepass></query></iq>"));
  c.Feed("<iq type='result' from='mur'><query xmlns='mur:protect:subscribe'/></iq>");
  c.Feed("<iq type='error' from='mur'><query xmlns='mur:protect:subscribe'/>"
         "<error code='500'>bad</error></iq>");
  c.Feed("<iq type='error' from='mur'><query xmlns='mur:protect:subscribe'/></iq>");
  EXPECT_EQ(c.listener.Take(),
            (Calls{"OnInviteError(号码 &amp;|406)", "OnSubscribeHint(问|答)", "OnSubscribeHint(|)",
                   "OnSubscribeHintError(bad|500)"}));
}

}  // namespace
