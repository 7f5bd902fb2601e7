// roster.db: exact bytes, header and length checks, damaged files, the path
// rules, and the round trip through the store.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/Crypto.h"
#include "core/ServiceConfig.h"
#include "platform/Clock.h"
#include "platform/Path.h"
#include "tests/roster/RosterTestUtil.h"
#include "xmpp/RosterCache.h"

namespace {

using rostertest::TempDir;
using rostertest::TestClient;
using rostertest::U8;
using rostertest::Xml;

// Checks roster.db both through the rostercache functions, which turn items into text, encipher it
// and read it back, and through an XMPPRoster that saves and loads the file. A file is a 12 byte
// header of version, body length and their sum, followed by the enciphered text. CacheFixture
// gives each test its own folder, and Attach starts a download, which ties the roster to the file
// and takes its version, so it comes before a save or load. The helpers build headers from plain
// numbers, so that wrong lengths and checks can be written too.
std::string Unhex(const std::string& hex) {
  std::string out;
  // Two digits make one byte; a lone digit at the end is dropped.
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// Four bytes, lowest first: 19 gives 13 00 00 00 in hex.
std::string Le(uint32_t v) {
  std::string s(4, '\0');
  PutLE32(reinterpret_cast<unsigned char*>(s.data()), v);
  return s;
}

// The check is passed in instead of computed, so that a test can write a wrong one. A consistent
// check is version plus length in 32 bits, as in 7 + 16 = 23.
std::string Header(uint32_t version, uint32_t length, uint32_t check) {
  return Le(version) + Le(length) + Le(check);
}

// The result of the read is not looked at, so a file that cannot be read shows only in the
// comparison made with the bytes.
std::string ReadFile(const std::string& path) {
  std::string bytes;
  ReadWholeFile(path, &bytes);
  return bytes;
}

const std::string& Key() { return GetServiceConfig().rosterDbKey; }

struct CacheFixture : ::testing::Test {
  TempDir dir;
  std::string path;
  void SetUp() override {
    CreateDirectories(dir.path() + "/10001");
    path = dir.path() + "/10001/roster.db";
  }
  // A client whose roster uses the file of this folder.
  void Attach(TestClient& c) {
    // The file's version is read during this call, so a file the test wants seen must be on disk
    // before it. The request is then taken off the channel and dropped.
    c.roster.DownloadRoster(dir.path().c_str());
    c.channel.Take();
  }
};

TEST_F(CacheFixture, GoldenBytesOfAnEmptyAndASmallRoster) {
  // The golden bytes below hold for this key only, so a changed key shows here first.
  EXPECT_EQ(Key(), "plumes  ink");
  TestClient c;
  Attach(c);
  ASSERT_EQ(c.roster.SaveRoster2DB(3), 1);
  // The empty roster's text has 9 characters and fills one block of 16; version 3 plus length 16
  // gives the check 19.
  EXPECT_EQ(ReadFile(path), Header(3, 16, 19) + Unhex("8460dcb03897ad790d879f604a170ecf"));

  c.roster.Add(std::string("a@mur/win"), "A&B", "朋友", "both", 1);
  // Add has no parameters for face, signature or picture, so a presence has to bring them.
  c.Feed(U8(u8"<presence from='a@mur/win'><vCard><ICON>3</ICON><SIGN>签名</SIGN>"
            u8"<PIC ignore='1'>5</PIC></vCard></presence>"));
  ASSERT_EQ(c.roster.SaveRoster2DB(0xFFFFFFF0), 1);
  // 0xFFFFFFF0 + 144 is 0x100000080, of which 32 bits keep 0x80. The length 144 is nine blocks.
  EXPECT_EQ(ReadFile(path),
            Header(0xFFFFFFF0, 144, 0x80) +  // the check wraps
                Unhex("7953b387c086503cb6bd2c12c65fdd891ff9d43353cd6a59b66adbee325f77cf"
                      "63b3a67895df24afda80183c47be8d5e75d5ab2815538a28d4e19710fe7d9ee4"
                      "6d3f066f0b447d3248721d2b82f89ecf2ffd8e2f4dc3caec09d46c9dad741e92"
                      "ed69da6cd5ed80fa1c6ab440b536973c32ed7feabf610ac74fc4f7f69bc81f34"
                      "72995beacddd972b6b6f90ee480da48c"));
}

// The roster text as the XML writer gives it: attributes in this order,
// in single quotes, with the five entities; an empty roster closed at once.
TEST(RosterCacheText, WrittenAsTheXmlWriterWritesIt) {
  StableList<XMPPRosterItem> items;
  EXPECT_EQ(rostercache::ToText(items), "<roster/>");
  XMPPRosterItem a;
  // The resource is given here but missing from the expected text: only the bare address is
  // written.
  a.jid = CJabberID("a@mur/win");
  a.nick = "A&B <x> 'q' \"d\"";
  a.fixname = 1;
  a.group = "朋友/同学";
  a.subscribe = "both";
  a.face = 3;
  // The ampersand of an entity is escaped again, so that one unescaping on load gives back this
  // text and not a bare ampersand.
  a.mood = "签名 &amp;";
  a.pickey = -1;
  items.push_back(a);
  // An item left at its defaults still writes its nine attributes, with empty strings and zeros.
  XMPPRosterItem b;
  b.jid = CJabberID("b@qq.mur");
  items.push_back(b);
  EXPECT_EQ(rostercache::ToText(items),
            U8(u8"<roster><item jid='a@mur' nick='A&amp;B &lt;x&gt; &apos;q&apos; &quot;d&quot;' fix='1' "
               u8"group='朋友/同学' subscribe='both' face='3' sign='签名 &amp;amp;' pickey='-1' ignore='0'/>"
               u8"<item jid='b@qq.mur' nick='' fix='0' group='' subscribe='' face='0' sign='' pickey='0' "
               u8"ignore='0'/></roster>"));
}

TEST_F(CacheFixture, RoundTripThroughTheStore) {
  {
    // This client is gone before the second one starts, so what the second finds can only have
    // come through the file.
    TestClient c;
    Attach(c);
    c.roster.Add(std::string("a@mur/win"), "A&B <x> 'q' \"d\"", "朋友", "both", 1);
    c.roster.Add(std::string("b@mur"), "&amp;", "", "to", 0);
    c.roster.Add(std::string("c@qq.mur"), "", "QQ/x", "from", 0);
    // The signature is escaped twice in the stanza. Parsing takes one level off, and the level
    // that remains is part of the text, so it must come back from the file unchanged, as the mood
    // check below shows.
    c.Feed(U8(u8"<presence from='a@mur/win'><show>away</show><vCard><ICON>3</ICON>"
              u8"<SIGN>签名 &amp;amp; &amp;lt;</SIGN><PIC ignore='1'>5</PIC></vCard>"
              u8"<location x='1' y='2'/></presence>"));
    // Set to values other than zero, so that the zeros after the load prove they were not stored.
    c.roster.SetData(0, 77);
    c.roster.SetNewBlog(0, 1);
    ASSERT_EQ(c.roster.SaveRoster2DB(12), 1);
  }
  TestClient c;
  Attach(c);
  // The version is there before the items are: the download has read the file, but only the load
  // fills the roster.
  EXPECT_EQ(c.roster.m_nRosterVersion, 12);
  ASSERT_EQ(c.roster.LoadDB2Roster(), 1);
  XMPPRoster& r = c.roster;
  ASSERT_EQ(r.GetSize(), 3);
  EXPECT_STREQ(r.GetJabberID(0)->Full().c_str(), "a@mur");  // bare addresses only
  EXPECT_STREQ(r.GetNick(0), "A&B <x> 'q' \"d\"");
  EXPECT_STREQ(r.GetNick(1), "&amp;");
  EXPECT_STREQ(r.GetGroup(0), "朋友");
  EXPECT_STREQ(r.GetGroup(2), "QQ/x");
  EXPECT_STREQ(r.GetSubscribe(2), "from");
  EXPECT_EQ(r.GetFixName(0), 1);
  EXPECT_EQ(r.GetFace(0), 3);
  EXPECT_STREQ(r.GetMood(0), "签名 &amp; &lt;");
  EXPECT_EQ(r.GetPicKey(0), 5);
  EXPECT_EQ(r.GetPicIgnore(0), 1);
  // Presence, status, location, the host's value and the blog mark are not kept.
  EXPECT_EQ(r.GetShow(0), 0);
  EXPECT_EQ(r.GetData(0), 0u);
  EXPECT_EQ(r.IsNewBlog(0), 0);
  int x = 0, y = 0;
  SYSTEMTIME t;
  std::string desc;
  EXPECT_EQ(r.GetLocation(0, x, y, t, desc), 0);
  // Ids are not in the file. They are given out on load, counting from g_id_user, so the third
  // item has g_id_user + 2.
  EXPECT_EQ(r.GetID(2), g_id_user + 2);
}

// An answer without items makes the roster load its file. A version announced for a file that
// cannot be loaded would therefore leave the user without contacts, so a damaged file must count
// as version 0.
TEST_F(CacheFixture, HeaderVersionNeedsAConsistentCheck) {
  // The text enciphers to 16 bytes, so the header with length 16 fits it. The case with length 32
  // has a right check, 7 + 32 = 39, but promises a block that is not there.
  const std::string body = Aes128EcbEncrypt("<roster/>", Key());
  const struct {
    const char* what;
    std::string bytes;
    int version;
  } cases[] = {
      {"consistent", Header(7, 16, 23) + body, 7},
      {"check off by one", Header(7, 16, 24) + body, 0},
      {"header only", Header(7, 16, 23), 0},
      {"body cut short", Header(7, 32, 39) + body, 0},
      {"length not a multiple of 16", Header(7, 15, 22) + body, 0},
      {"text that does not parse", Header(7, 16, 23) + Aes128EcbEncrypt("<roster>", Key()), 0},
      {"short header", Header(7, 16, 23).substr(0, 11), 0},
      {"empty file", "", 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    ASSERT_TRUE(WriteFileAtomic(path, k.bytes));
    TestClient c;
    c.roster.DownloadRoster(dir.path().c_str());
    EXPECT_EQ(c.roster.m_nRosterVersion, k.version);
    // The request must announce the same version as the member holds; at(0) throws if nothing was
    // sent, which fails the test as well.
    EXPECT_NE(c.channel.Take().at(0).find("version='" + std::to_string(k.version) + "'"),
              std::string::npos);
  }
  ::unlink(path.c_str());
  TestClient c;
  c.roster.DownloadRoster(dir.path().c_str());
  EXPECT_EQ(c.roster.m_nRosterVersion, 0);
}

TEST_F(CacheFixture, DamagedFilesAreRefusedAndRemoved) {
  // Cut in two ways below: without its last byte the body is shorter than the header says, and the
  // first 12 bytes are the header alone.
  const std::string valid = rostercache::Encode(5, "<roster><item jid='a@mur'/></roster>", Key());
  // 32 bytes are two full blocks and 5 + 32 = 37 is the right check, so the header passes and only
  // the deciphered text can give the file away.
  const std::string garbage(32, 'z');
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"length 0", Header(5, 0, 5)},
      {"length not a multiple of 16", Header(5, 17, 22) + std::string(32, 'x')},
      {"truncated body", valid.substr(0, valid.size() - 1)},
      {"body missing", valid.substr(0, 12)},
      {"short header", valid.substr(0, 7)},
      {"not XML", Header(5, 32, 37) + garbage},
      {"unfinished XML", rostercache::Encode(5, "<roster><item jid='a@mur'/>", Key())},
      {"length past the limit",
       Header(5, rostercache::kMaxBodyBytes + 16, 5 + rostercache::kMaxBodyBytes + 16) + valid},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    ASSERT_TRUE(WriteFileAtomic(path, k.bytes));
    TestClient c;
    Attach(c);
    // Set to 9 so that the 0 expected below must come from the failed load and not from the
    // download before it.
    c.roster.m_nRosterVersion = 9;
    EXPECT_EQ(c.roster.LoadDB2Roster(), 0);
    EXPECT_EQ(c.roster.GetSize(), 0);
    EXPECT_EQ(c.roster.m_nRosterVersion, 0);
    // With the damaged file removed, the next login does not meet it again.
    EXPECT_FALSE(FileExists(path));
  }
  // No file at all: nothing happens.
  TestClient c;
  // The last case had its file removed, so this client starts without one.
  Attach(c);
  EXPECT_EQ(c.roster.LoadDB2Roster(), 0);
}

// The download reads the file once and its answer's load takes what was
// read; a file that changed in between is read again, as it is then.
TEST_F(CacheFixture, TheAnswersLoadTakesTheFileAsItIsThen) {
  const std::string first = rostercache::Encode(5, "<roster><item jid='a@mur'/><item jid='b@mur'/></roster>", Key());
  const std::string other = rostercache::Encode(6, "<roster><item jid='c@mur'/></roster>", Key());
  const struct {
    const char* what;
    // What happens to the file after the download has read it and before the load; version and
    // jids are what the load must then give.
    std::function<void(TestClient&)> between;
    int version;
    std::vector<std::string> jids;
  } cases[] = {
      {"unchanged", [](TestClient&) {}, 5, {"a@mur", "b@mur"}},
      {"replaced on disk", [&](TestClient&) { ASSERT_TRUE(WriteFileAtomic(path, other)); }, 6, {"c@mur"}},
      {"rewritten in place", [&](TestClient&) {
         // Writes over the start of the same file instead of putting a new one in its place, so
         // the change must be noticed although the file is still the same one.
         std::FILE* f = std::fopen(path.c_str(), "r+b");
         ASSERT_NE(f, nullptr);
         ASSERT_EQ(std::fwrite(other.data(), 1, other.size(), f), other.size());
         std::fclose(f);
         // The new file is shorter: 12 + 48 = 60 bytes against 12 + 64 = 76. Without the cut, 16
         // bytes of the old body would stay behind it.
         ASSERT_EQ(::truncate(path.c_str(), off_t(other.size())), 0);
       }, 6, {"c@mur"}},
      {"written by the roster", [](TestClient& c) { EXPECT_EQ(c.roster.SaveRoster2DB(8), 1); }, 8, {}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    ASSERT_TRUE(WriteFileAtomic(path, first));
    TestClient c;
    Attach(c);
    ASSERT_EQ(c.roster.m_nRosterVersion, 5);
    // An ASSERT that fails inside the lambda leaves only the lambda; the checks after this line
    // still run.
    k.between(c);
    // An empty roster loads with success too. The last case saves before anything was loaded, so
    // its file has version 8 and no items.
    EXPECT_EQ(c.roster.LoadDB2Roster(), 1);
    EXPECT_EQ(c.roster.m_nRosterVersion, k.version);
    std::vector<std::string> jids;
    for (int i = 0; i < c.roster.GetSize(); ++i) jids.push_back(c.roster.GetJabberID(i)->Partial());
    EXPECT_EQ(jids, k.jids);
  }
}

// The copy of the file read for the download is held only until its
// answer comes, whatever the answer: a refused download leaves no copy of
// the roster behind for the rest of the session.
TEST_F(CacheFixture, EveryAnswerToTheDownloadEndsTheFilesCopy) {
  const struct {
    const char* what;
    const char* answer;
    // Contacts in memory after the answer: 2 loaded from the file, 1 taken from the answer itself,
    // or 0 when refused, although the file still offered 2.
    int contacts;
  } cases[] = {
      {"unchanged", "<iq type='result' id='rosterinit'><query xmlns='jabber:iq:roster'/></iq>", 2},
      {"the roster itself",
       "<iq type='result' id='rosterinit'><query xmlns='jabber:iq:roster' version='6'>"
       "<item jid='c@mur' subscription='both'/></query></iq>",
       1},
      {"refused",
       "<iq type='error' id='rosterinit'><query xmlns='jabber:iq:roster'/>"
       "<error code='500' type='wait'><internal-server-error xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/>"
       "</error></iq>",
       0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // Written anew for each case, because an answer that brings a roster replaces the stored copy.
    ASSERT_TRUE(WriteFileAtomic(path, rostercache::Encode(
                                          5, "<roster><item jid='a@mur'/><item jid='b@mur'/></roster>", Key())));
    TestClient c;
    Attach(c);
    ASSERT_EQ(c.roster.m_nRosterVersion, 5);
    c.Feed(k.answer);
    EXPECT_EQ(c.roster.GetSize(), k.contacts);
    EXPECT_FALSE(c.roster.CacheReadKept());
  }
}

TEST_F(CacheFixture, LengthsAtAndPastTheLimit) {
  // A text of exactly the largest body: written, and read back.
  const std::string head = "<roster><item jid='a@mur' nick='n'/>", tail = "</roster>";
  // Spaces between the item and the closing tag fill the text up to the limit; the load must pass
  // over them and still find one item.
  std::string text = head + std::string(rostercache::kMaxBodyBytes - head.size() - tail.size(), ' ') + tail;
  ASSERT_EQ(text.size(), rostercache::kMaxBodyBytes);
  ASSERT_TRUE(rostercache::Write(path, 4, text, Key()));
  // A text that ends on a block boundary gets no further block, so the body is exactly as long as
  // the text. That is why the limit itself still fits.
  EXPECT_EQ(ReadFile(path).size(), 12 + rostercache::kMaxBodyBytes);
  {
    TestClient c;
    Attach(c);
    ASSERT_EQ(c.roster.LoadDB2Roster(), 1);
    ASSERT_EQ(c.roster.GetSize(), 1);
    EXPECT_STREQ(c.roster.GetNick(0), "n");
  }
  // One byte more: 16 more enciphered bytes, never written, never read, and
  // the old file goes so that a stale copy is not taken for current.
  text.insert(head.size(), " ");
  EXPECT_FALSE(rostercache::Write(path, 4, text, Key()));
  EXPECT_FALSE(FileExists(path));
  // Encode does not apply the limit, so a file that is too long can be made here and Read has to
  // refuse it by its length.
  ASSERT_TRUE(WriteFileAtomic(path, rostercache::Encode(4, text, Key())));
  uint32_t version = 0;
  std::string read;
  EXPECT_EQ(rostercache::Read(path, Key(), version, read), rostercache::LoadResult::BadLength);
  // The version is handed out even though the body is refused.
  EXPECT_EQ(version, 4u);

  // Texts of 32 and 33 bytes: 32 and 48 enciphered bytes.
  EXPECT_EQ(rostercache::Encode(1, std::string(32, 'a'), Key()).size(), 12u + 32);
  EXPECT_EQ(rostercache::Encode(1, std::string(33, 'a'), Key()).size(), 12u + 48);
}

// The writer keeps the text of the roster's pieces and is handed only the
// pieces that changed: whatever the change, the file holds the roster as it
// stands, also when changes come while a write is under way.
TEST_F(CacheFixture, TheFileFollowsEveryChangeOfALargeRoster) {
  // Writes are spaced by this clock, so the test moves it instead of waiting. Declared before the
  // client, it also outlives it.
  ScopedTestClock clock;
  TestClient c;
  Attach(c);
  auto push = [&c](const std::string& item) {
    c.Feed("<iq type='set' from='mur'><query xmlns='jabber:iq:roster'>" + item + "</query></iq>");
  };
  // Reads the file afresh on each call. EXPECT is used because ASSERT cannot stand in a lambda
  // that returns a value.
  const auto stored = [&] {
    uint32_t version = 0;
    std::string text;
    EXPECT_EQ(rostercache::Read(path, Key(), version, text), rostercache::LoadResult::Ok);
    return text;
  };
  struct Step {
    const char* what;
    std::function<void()> change;
  };
  const Step steps[] = {
      {"the first write", [] {}},
      {"a contact added at the end", [&] { c.roster.Add(std::string("new@mur"), "new", "g", "both", 0); }},
      {"a name in the first piece",
       [&] { push(U8(u8"<item jid='u3@mur' name='改名 &amp; co' subscription='both'><group>组1</group></item>")); }},
      {"a signature in the middle", [&] {
         c.Parse(Xml(U8(u8"<presence from='u400@mur/r'><vCard><SIGN>新签名</SIGN><ICON>7</ICON></vCard></presence>")));
       }},
      {"a contact removed from the first piece", [&] { push("<item jid='u10@mur' subscription='remove'/>"); }},
      {"the last contact removed", [&] { push("<item jid='new@mur' subscription='remove'/>"); }},
      {"changes while writes are under way",
       [&] {
         // Renames u0, u17, u34 and so on up to u663 (39 * 17), all of them existing contacts, so
         // the changes are spread over the whole list.
         for (int i = 0; i < 40; ++i) {
           // Moves the clock by the full spacing, so that a write is due again in each round.
           clock.Advance(RosterCacheFile::kWriteSpacingMs);
           c.Parse(Xml("<iq type='set' from='mur'><query xmlns='jabber:iq:roster'><item jid='u" +
                       std::to_string(i * 17) + "@mur' name='n" + std::to_string(i) +
                       "' subscription='both'/></query></iq>"));
           c.roster.EndStanzaRun();  // handed over without waiting
         }
       }},
      {"every contact gone", [&] { c.roster.Clear(); }},
  };
  // The steps are only lambdas up to here and run in the loop below, so the 700 contacts are in
  // place before the first of them.
  for (int i = 0; i < 700; ++i)
    c.roster.Add("u" + std::to_string(i) + "@mur", "n" + std::to_string(i), "g" + std::to_string(i % 7), "both", 0);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    // The file is read straight after this call, so the save must have finished when it returns,
    // after any writes handed over earlier.
    ASSERT_EQ(c.roster.SaveRoster2DB(5), 1);
    // Compares with the text made from the whole roster at once, so a piece left out of date in
    // the file shows as a difference.
    EXPECT_EQ(stored(), rostercache::ToText(c.roster.Items()));
  }
}

TEST_F(CacheFixture, DuplicateAddressesLoadAsTwoItems) {
  // The second element is not called item and still loads: the size below counts it.
  ASSERT_TRUE(rostercache::Write(
      path, 2, "<roster><item jid='a@mur' nick='1'/><other jid='a@mur' nick='2'/></roster>", Key()));
  TestClient c;
  Attach(c);
  c.roster.Add(std::string("a@mur"), "pushed", "", "both", 0);
  ASSERT_EQ(c.roster.LoadDB2Roster(), 1);
  ASSERT_EQ(c.roster.GetSize(), 3);  // appended, never merged
  // The pushed contact keeps the first place, and the loaded ones take the ids that follow it.
  EXPECT_EQ(c.roster.GetID(1), g_id_user + 1);
  EXPECT_EQ(c.roster.GetID(2), g_id_user + 2);
  EXPECT_STREQ(c.roster.GetNick(2), "2");
  // With three items of one address, the look up gives the first, which is the pushed one.
  EXPECT_EQ(c.roster.Find("a@mur", 0), 0);
}

TEST_F(CacheFixture, LookUpsFollowAReloadAfterAClear) {
  {
    TestClient c;
    Attach(c);
    for (const char* jid : {"a@mur", "b@mur", "c@mur"}) c.roster.Add(std::string(jid), "", "", "both", 0);
    ASSERT_EQ(c.roster.SaveRoster2DB(4), 1);
  }
  TestClient c;
  Attach(c);
  // Items of the last session, then the store cleared and filled from the
  // cache behind a pushed item: every id and address at its new place.
  c.roster.Add(std::string("old@mur"), "", "", "both", 0);
  c.roster.Add(std::string("c@mur"), "", "", "both", 0);
  // Before this call c@mur stood at index 1. An entry for it that outlived the Clear would point
  // at a@mur after the reload.
  c.roster.Clear();
  c.roster.Add(std::string("pushed@mur"), "", "", "both", 0);
  ASSERT_EQ(c.roster.LoadDB2Roster(), 1);
  XMPPRoster& r = c.roster;
  ASSERT_EQ(r.GetSize(), 4);
  // Goes both ways for each place: from index to id and address, and from these back to the index.
  for (int i = 0; i < r.GetSize(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(r.GetID(i), g_id_user + DWORD(i));
    EXPECT_EQ(r.Find(r.GetID(i), 0), i);
    EXPECT_EQ(r.Find(*r.GetJabberID(i), 0), i);
  }
  // The pushed contact takes 0 and the file's three follow in their order, so c@mur lands at 3.
  EXPECT_EQ(r.Find("c@mur", 0), 3);
  EXPECT_EQ(r.Find("old@mur", 0), -1);
  // Ids start again after the Clear: four items use g_id_user to g_id_user + 3, and the next
  // number belongs to nobody.
  EXPECT_EQ(r.Find(DWORD(g_id_user + 4), 0), -1);
}

TEST(RosterCachePath, OnlyALoginNumberNamesTheFolder) {
  EXPECT_EQ(rostercache::FilePath("/data", "10001"), "/data/10001/roster.db");
  // Backslashes in the folder come out as slashes.
  EXPECT_EQ(rostercache::FilePath("C:\\data", "10001"), "C:/data/10001/roster.db");
  EXPECT_EQ(rostercache::FilePath("", "10001"), ProgramFolder() + "/10001/roster.db");
  // The name becomes part of a path, so one with a separator or two dots could lead out of the
  // data folder. The last name is a fullwidth digit, which looks like a number but is not an ASCII
  // digit. An empty path means no cache.
  for (const char* user : {"", "../10001", "10001/..", "a", "1 2", "10001\n", "/10001", "１"}) {
    SCOPED_TRACE(user);
    EXPECT_EQ(rostercache::FilePath("/data", user), "");
  }

  TempDir dir;
  // The folder exists, so a stray write into it would succeed and be found by the last check.
  CreateDirectories(dir.path() + "/x");
  TestClient c;
  c.channel.user = "../x";
  EXPECT_EQ(c.roster.DownloadRoster(dir.path().c_str()), 1);  // asked without a cache
  EXPECT_NE(c.channel.Take().at(0).find("version='0'"), std::string::npos);
  EXPECT_EQ(c.roster.m_szRosterFile, "");
  c.Feed("<iq type='result' id='rosterinit'><query xmlns='jabber:iq:roster' version='3'>"
         "<item jid='a@mur' subscription='both'/></query></iq>");
  EXPECT_EQ(c.roster.GetSize(), 1);
  // Without a path the save reports 0, while the roster in memory works as usual.
  EXPECT_EQ(c.roster.SaveRoster2DB(3), 0);
  EXPECT_FALSE(FileExists(dir.path() + "/roster.db"));
  EXPECT_FALSE(FileExists(dir.path() + "/x/roster.db"));
}

TEST(RosterCacheCipher, StaticCoders) {
  char out[64];
  int outLength = -1;
  // Length -1 means up to and including the terminating zero: 9 + 1 = 10 bytes, filled up to 16.
  // The result equals the golden body of the empty roster, where that zero is padding.
  XMPPRoster::AESEnCode("<roster/>", -1, out, outLength, Key().c_str());  // with its zero
  ASSERT_EQ(outLength, 16);
  EXPECT_EQ(std::string(out, 16), Unhex("8460dcb03897ad790d879f604a170ecf"));
  // Exactly one block stays one block; the 17 characters of the next call need a second, hence 32.
  XMPPRoster::AESEnCode("0123456789abcdef", 16, out, outLength, "k");
  EXPECT_EQ(outLength, 16);
  XMPPRoster::AESEnCode("0123456789abcdefg", 17, out, outLength, "k");
  EXPECT_EQ(outLength, 32);

  char plain[64];
  int plainLength = -1;
  // Only the enciphered length 32 goes in, and 17 comes out: the decoder leaves the padding out of
  // the length.
  XMPPRoster::AESDecode(out, 32, plain, plainLength, "k");
  EXPECT_EQ(plainLength, 17);
  EXPECT_EQ(std::string(plain, 17), "0123456789abcdefg");

  // With a null key both calls must leave the length alone; -5 is no possible length, so any write
  // to it would show.
  outLength = plainLength = -5;
  XMPPRoster::AESEnCode("x", 1, out, outLength, nullptr);
  XMPPRoster::AESDecode(out, 16, plain, plainLength, nullptr);
  EXPECT_EQ(outLength, -5);
  EXPECT_EQ(plainLength, -5);
}

}  // namespace
