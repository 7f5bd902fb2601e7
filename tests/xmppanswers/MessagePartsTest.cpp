// Delay stamps and the fields of voice and attachment notices.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "tests/support/xmpp/XmppTestSupport.h"
#include "xmpp/MessageParts.h"

namespace {

using xmpptest::Xml;

// Runs the tests in China's time zone (UTC+8, no summer time).
class ChinaTime : public ::testing::Test {
 protected:
  // Reads the old TZ before replacing it, because a pointer from getenv may go stale once setenv
  // runs; hence the copy in saved_.
  ChinaTime() {
    const char* tz = std::getenv("TZ");
    saved_ = tz ? tz : "";
    // Keeps an absent TZ apart from an empty one, which saved_ alone could not tell.
    had_ = tz != nullptr;
    // POSIX counts the offset westwards, so CST-8 lies eight hours east of UTC.
    setenv("TZ", "CST-8", 1);
    // localtime_r need not reread TZ by itself, so tzset makes the change take effect.
    tzset();
  }
  ~ChinaTime() override {
    if (had_)
      setenv("TZ", saved_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  // The fallback rows have no fixed answer, so they are checked against the current local time in
  // the same format as a stamp.
  static std::string Now() {
    std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    return FormatStampText(local);
  }
  std::string saved_;
  bool had_ = false;
};

// A stamp is read as UTC and shown in local time: 20081231T20:00:00 plus eight hours becomes
// [2009-01-01] 04:00:00, which also rolls the day, month and year. A fraction and a Z after the
// seconds are ignored. A stamp that is missing, too short, out of range or under another namespace
// falls back to the current time.
TEST_F(ChinaTime, DelayStamps) {
  struct Case {
    const char* stanza;
    const char* text;  // null: the current time
  } cases[] = {
      {"<message><x xmlns='jabber:x:delay' stamp='20080305T01:07:01'/></message>", "[2008-03-05] 09:07:01"},
      {"<message><x xmlns='jabber:x:delay' stamp='20081231T20:00:00'/></message>", "[2009-01-01] 04:00:00"},
      {"<message><x xmlns='jabber:x:delay' stamp='20080305T01:07:01.123Z'/></message>", "[2008-03-05] 09:07:01"},
      // the first delay element counts
      {"<message><x xmlns='a'/><x xmlns='jabber:x:delay' stamp='20080305T01:07:01'/>"
       "<x xmlns='jabber:x:delay' stamp='20090101T00:00:00'/></message>",
       "[2008-03-05] 09:07:01"},
      {"<message><body>x</body></message>", nullptr},
      {"<message><x xmlns='jabber:x:delay'/></message>", nullptr},
      {"<message><x xmlns='jabber:x:delay' stamp='20080305T01:07:0'/></message>", nullptr},
      {"<message><x xmlns='urn:xmpp:delay' stamp='20080305T01:07:01'/></message>", nullptr},
      // fields that are no date: now
      {"<message><x xmlns='jabber:x:delay' stamp='2008-03-05T01:07:01Z'/></message>", nullptr},
      {"<message><x xmlns='jabber:x:delay' stamp='20081305T01:07:01'/></message>", nullptr},
      {"<message><x xmlns='jabber:x:delay' stamp='20080231T01:07:01'/></message>", nullptr},
      {"<message><x xmlns='jabber:x:delay' stamp='20080305T25:07:01'/></message>", nullptr},
      {"<message><x xmlns='jabber:x:delay' stamp='abcdefghijklmnopq'/></message>", nullptr},
  };
  for (const auto& c : cases) {
    iks* x = Xml(c.stanza);
    // The clock may move to the next second during the call, so the time is taken on both sides
    // and either value passes.
    std::string before = Now();
    std::string text = GetDelayStampText(x);
    std::string after = Now();
    if (c.text)
      EXPECT_EQ(text, c.text) << c.stanza;
    else
      EXPECT_TRUE(text == before || text == after) << c.stanza << " gave " << text;
    iks_delete(x);
  }
}

TEST(ExternNotice, FieldsTable) {
  struct Case {
    const char* x;
    // Rows with false stop here; their remaining members are zero and are not compared.
    bool ok;
    char type;
    int server;
    uint32_t session;
    unsigned message;
    const char* key;
    int length;
    const char* host;
  } cases[] = {
      {"<x xmlns='jabber:x:oob'><url>http://10.1.2.3:8080/audio.dll?s=1&amp;session=7</url>"
       "<desc type='a' server='1' session='7' message='1001' key='00ff'/></x>",
       true, 'a', 1, 7, 1001, "00ff", 0, "10.1.2.3:8080"},
      {"<x xmlns='jabber:x:oob'><url>http://files.mur/content.dll?x</url>"
       "<desc type='c' server='0' session='4294967295' message='70000' length='2048'/></x>",
       true, 'c', 0, 4294967295u, 70000 - 65536, nullptr, 2048, "files.mur"},
      {"<x xmlns='jabber:x:oob'><url>http://h</url><desc type='end' server='2' session='3' message='4'/></x>",
       true, 'e', 2, 3, 4, nullptr, 0, "h"},
      // unusable notices
      {"<x xmlns='jabber:x:oob'><desc type='a' server='1' session='7' message='1'/></x>", false},
      {"<x xmlns='jabber:x:oob'><url/><desc type='a' server='1' session='7' message='1'/></x>", false},
      {"<x xmlns='jabber:x:oob'><url>x</url><desc type='a' server='1' session='7' message='1'/></x>", false},
      {"<x xmlns='jabber:x:oob'><url>http://</url><desc type='a' server='1' session='7' message='1'/></x>", false},
      {"<x xmlns='jabber:x:oob'><url>http:///a</url><desc type='a' server='1' session='7' message='1'/></x>", false},
      {"<x xmlns='jabber:x:oob'><url>http://h/a</url></x>", false},
      {"<x xmlns='jabber:x:oob'><url>http://h/a</url><desc server='1' session='7' message='1'/></x>", false},
      {"<x xmlns='jabber:x:oob'><url>http://h/a</url><desc type='a' session='7' message='1'/></x>", false},
      {"<x xmlns='jabber:x:oob'><url>http://h/a</url><desc type='a' server='1' message='1'/></x>", false},
      {"<x xmlns='jabber:x:oob'><url>http://h/a</url><desc type='a' server='1' session='7'/></x>", false},
  };
  for (const auto& c : cases) {
    iks* x = Xml(c.x);
    ExternNotice n;
    // A wrong result ends the test at once, so fields are compared only when the reader answered
    // as expected.
    ASSERT_EQ(ReadExternNotice(x, n), c.ok) << c.x;
    if (c.ok) {
      EXPECT_EQ(n.type, c.type) << c.x;
      EXPECT_EQ(n.server, c.server) << c.x;
      EXPECT_EQ(n.session, c.session) << c.x;
      EXPECT_EQ(n.message, c.message) << c.x;
      // EXPECT_STREQ accepts null on both sides, which the rows without a key rely on.
      EXPECT_STREQ(n.key, c.key) << c.x;
      EXPECT_EQ(n.length, c.length) << c.x;
      EXPECT_EQ(n.host, c.host) << c.x;
    }
    // Freed after the compares, so a key that points into the node would still be readable above.
    iks_delete(x);
  }
}

}  // namespace
