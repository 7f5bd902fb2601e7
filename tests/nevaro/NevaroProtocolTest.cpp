// The location service's wire formats: request bodies byte for byte, the
// allocation and login answers, the queued answers and their listener calls,
// malformed and truncated input.
#include <gtest/gtest.h>

#include <random>

#include "core/ServiceConfig.h"
#include "core/Text.h"
#include "nevaro/NevaroProtocol.h"
#include "tests/fakes/alloc/FakeAllocator.h"
#include "tests/fakes/nevaro/FakeNevaroService.h"
#include "tests/nevaro/NevaroTestSupport.h"

using fakes::U8;
using nevarotest::Ansi;

namespace {

// Calls the protocol's builders and parsers directly, with no client session, and compares the
// results exactly. The first helpers write allocation answers, whole or with one address missing,
// together with a hash element whose seed the parser has to find. The answer tests hand such text
// to a parser along with preset output values, so they show what it writes and what it leaves
// alone. For the queued answers, CallsOf turns the parsed events into the strings a recording
// listener would hold, and the tests compare those lists. The last parts feed in cut and random
// input and check how a host is taken from a link. The tests share only constants and helpers, so
// they can run in any order.
const std::string kDecl = "<?xml version='1.0' encoding='utf-8'?>";

// A whole address table; omit leaves one entry out ("dict", "CMS/bottom").
std::string Services(const std::string& omit = "") {
  std::string xml = "<services>";
  auto e = [&](const std::string& tag, const std::string& name) {
    // The comparison uses the full path, not the tag, because home, location and config appear in
    // more than one place. Leaving out "WEB/location" therefore keeps the plain location entry.
    if (name == omit) return;
    xml += "<" + tag + ">http://127.0.0.1:9/" + name + "</" + tag + ">";
  };
  for (const char* n : {"map64", "login", "keepalive", "unreadflag", "location", "around",
                        "findcity", "taglist", "weather", "portrait", "photo", "dict"})
    e(n, n);
  xml += "<CMS>";
  for (const char* n : {"home", "news", "SNS", "UGC", "config", "bottom"})
    e(n, std::string("CMS/") + n);
  xml += "</CMS><WEB>";
  for (const char* n : {"location", "myspace", "home", "config", "usermap", "profile", "compose"})
    e(n, std::string("WEB/") + n);
  return xml + "</WEB></services>";
}

// The element carries the range and the digest but not the seed itself. A seed outside min to max
// is allowed and makes a puzzle that no candidate solves.
std::string HashElement(uint32_t min, uint32_t max, uint32_t seed) {
  std::string hash = fakes::Sha1HexOf(
      fakes::PuzzleText(GetServiceConfig().puzzleTemplate, seed, min, max));
  return "<hash min='" + std::to_string(min) + "' max='" + std::to_string(max) + "' hash='" +
         hash + "'/>";
}

}  // namespace

TEST(NevaroRequestBodies, AreTheDeclarationAndOneElement) {
  EXPECT_EQ(BuildNevaroAllot("10001", "pw", 3, "3.01"),
            kDecl + "<allot jid='10001' pass='pw' platform='3' ver='3.01' net='net'/>");
  // ANSI texts go out as UTF-8.
  EXPECT_EQ(BuildNevaroAllot("10001", Ansi(u8"密码"), 0, "3.01"),
            kDecl + U8(u8"<allot jid='10001' pass='密码' platform='0' ver='3.01' net='net'/>"));
  // The number goes out as lower-case hex with no prefix or padding: 0x14d becomes '14d', and 0
  // becomes '0' further down. The invisible attribute is left out altogether when the flag is
  // false.
  EXPECT_EQ(BuildNevaroLogin("10001", "pw", 0x14d, false),
            kDecl + "<login jid='10001' pass='pw' hash='14d'/>");
  EXPECT_EQ(BuildNevaroLogin("10001", "pw", 0xdeadbeef, true),
            kDecl + "<login jid='10001' pass='pw' hash='deadbeef' invisible='1'/>");
  // Attribute values stand in single quotes, so an unescaped apostrophe in the password would end
  // the attribute early.
  EXPECT_EQ(BuildNevaroLogin("10001", "p'w", 0, false),
            kDecl + "<login jid='10001' pass='p&apos;w' hash='0'/>");
  EXPECT_EQ(BuildNevaroUnreadFlag(nullptr), kDecl + "<unreadflag/>");
  EXPECT_EQ(BuildNevaroUnreadFlag("10002"), kDecl + "<unreadflag><buddy jid='10002'/></unreadflag>");
  EXPECT_EQ(BuildNevaroInitLocation(), kDecl + "<location init='1'/>");
  // The city name goes out unchanged (only escaped as XML).
  EXPECT_EQ(BuildNevaroFindCity("a&b"), kDecl + "<findcity name='a&amp;b'/>");
  // The same four bytes are expected back, so a conversion like the one the password goes through
  // would fail here.
  EXPECT_EQ(BuildNevaroFindCity("\xB1\xB1\xBE\xA9"), kDecl + "<findcity name='\xB1\xB1\xBE\xA9'/>");
}

TEST(NevaroAllotAnswer, ReadsTheWholeTableAndTheSeed) {
  std::string doc = kDecl + "<allot result='Ok' id='S77' timer='300'>" +
                    HashElement(100, 200, 150) + Services() + "</allot>";
  NevaroAllotAnswer a;
  // A preset text shows whether the parser touched error: a plain 'Ok' must leave it as it was.
  std::string error = "before";
  ASSERT_TRUE(ParseNevaroAllot(doc, a, error));
  EXPECT_EQ(error, "before");
  EXPECT_EQ(a.sessionId, "S77");
  // The interval is 60 seconds shorter than the timer of 300. The table in the next test shows
  // that a timer of 50 is kept as it is, while 61 becomes 1.
  EXPECT_EQ(a.keepAliveSeconds, 240);
  EXPECT_TRUE(a.hasSeed);
  EXPECT_EQ(a.seed, 150u);
  EXPECT_EQ(a.services.map64, "http://127.0.0.1:9/map64");
  EXPECT_EQ(a.services.login, "http://127.0.0.1:9/login");
  EXPECT_EQ(a.services.dict, "http://127.0.0.1:9/dict");
  EXPECT_EQ(a.services.cmsHome, "http://127.0.0.1:9/CMS/home");
  EXPECT_EQ(a.services.cmsBottom, "http://127.0.0.1:9/CMS/bottom");
  EXPECT_EQ(a.services.webLocation, "http://127.0.0.1:9/WEB/location");
  EXPECT_EQ(a.services.webCompose, "http://127.0.0.1:9/WEB/compose");
  // The checks above sample single fields; this walk catches an entry that was read from the
  // answer but never stored.
  for (const std::string* entry : a.services.All()) EXPECT_FALSE(entry->empty());
}

TEST(NevaroAllotAnswer, Cases) {
  const std::string fixed = kNevaroFormatError;
  const std::string msg = U8(u8"<message>维护中</message>");
  // An expected error of "before" means the parser must not touch the text, and "" means it must
  // clear it. A foreign root or broken XML leaves the text alone, an allot element lacking a
  // required part gives the format error, and a refusal gives the service's message or nothing. In
  // rejected rows keepAlive is only a filler, as it is compared for accepted answers alone.
  struct Case {
    const char* name;
    std::string doc;
    bool accepted;
    std::string error;  // expected error text afterwards
    int keepAlive;
  } cases[] = {
      {"ok", "<allot result='Ok' id='S' timer='300'>" + Services() + "</allot>", true, "before",
       240},
      {"warn in lower case keeps the message",
       "<allot result='warn' id='S' timer='300'>" + msg + Services() + "</allot>", true,
       Ansi(u8"维护中"), 240},
      {"error gives the message", "<allot result='Error' id='S' timer='300'>" + msg + "</allot>",
       false, Ansi(u8"维护中"), 0},
      {"error without message", "<allot result='Error'/>", false, "", 0},
      {"timer 50", "<allot result='OK' id='S' timer='50'>" + Services() + "</allot>", true,
       "before", 50},
      {"timer 61", "<allot result='ok' id='S' timer='61'>" + Services() + "</allot>", true,
       "before", 1},
      {"no dict", "<allot result='Ok' id='S' timer='300'>" + Services("dict") + "</allot>", false,
       fixed, 0},
      {"no CMS bottom",
       "<allot result='Ok' id='S' timer='300'>" + Services("CMS/bottom") + "</allot>", false,
       fixed, 0},
      {"no WEB compose",
       "<allot result='Ok' id='S' timer='300'>" + Services("WEB/compose") + "</allot>", false,
       fixed, 0},
      {"no services", "<allot result='Ok' id='S' timer='300'/>", false, fixed, 0},
      {"no result", "<allot id='S' timer='300'>" + Services() + "</allot>", false, fixed, 0},
      {"no id", "<allot result='Ok' timer='300'>" + Services() + "</allot>", false, fixed, 0},
      {"no timer", "<allot result='Ok' id='S'>" + Services() + "</allot>", false, fixed, 0},
      {"another root is dropped", "<login result='Ok'/>", false, "before", 0},
      {"not XML is dropped", "HTTP/1.1 500", false, "before", 0},
      {"truncated is dropped", "<allot result='Ok' id='S' timer='300'><services><map64>",
       false, "before", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NevaroAllotAnswer a;
    std::string error = "before";
    EXPECT_EQ(ParseNevaroAllot(kDecl + c.doc, a, error), c.accepted);
    EXPECT_EQ(error, c.error);
    if (c.accepted) {
      EXPECT_EQ(a.keepAliveSeconds, c.keepAlive);
      // None of the rows has a hash element, so a seed reported here would be made up.
      EXPECT_FALSE(a.hasSeed);
    }
  }
}

TEST(NevaroAllotAnswer, SeedPuzzle) {
  // Wraps one hash element in an otherwise valid answer, so every call must be accepted: an
  // unsolvable puzzle does not make the allocation fail, it only changes the seed.
  auto seedOf = [](const std::string& hashElement, bool* has = nullptr) {
    NevaroAllotAnswer a;
    std::string error;
    EXPECT_TRUE(ParseNevaroAllot(
        kDecl + "<allot result='Ok' id='S' timer='300'>" + hashElement + Services() + "</allot>",
        a, error));
    if (has) *has = a.hasSeed;
    return a.seed;
  };
  EXPECT_EQ(seedOf(HashElement(5, 5, 5)), 5u);        // one candidate, matching
  EXPECT_EQ(seedOf(HashElement(0, 1000, 999)), 999u);
  // The digest was made from 99, which lies outside 10 to 20. The results fit a count upward from
  // min that stops at a match or past max: here it ends at 21, and in the next case, where 30 is
  // already above 20, it stays at 30.
  EXPECT_EQ(seedOf(HashElement(10, 20, 99)), 21u);    // nothing matches: max + 1
  EXPECT_EQ(seedOf(HashElement(30, 20, 25)), 30u);    // min above max: min
  std::string digits = fakes::Sha1HexOf(
      fakes::PuzzleText(GetServiceConfig().puzzleTemplate, 7, 1, 9));
  // One digit short of the 40 of a SHA-1 digest must not count as a match, although 7 is in the
  // range, so the result is 9 + 1 = 10. The full digest in the next line finds 7.
  EXPECT_EQ(seedOf("<hash min='1' max='9' hash='" + digits.substr(0, 39) + "'/>"), 10u);
  EXPECT_EQ(seedOf("<hash min='1' max='9' hash='" + digits + "'/>"), 7u);
  // Starts as true so that the false below must have come from the parsed answer.
  bool has = true;
  seedOf("", &has);
  EXPECT_FALSE(has);  // no hash element: the seed stays
}

TEST(NevaroLoginAnswer, Cases) {
  struct Case {
    const char* name;
    std::string doc;
    bool accepted;
    int code;
    std::string error;
  } cases[] = {
      {"ok", "<login result='Ok'/>", true, 0, "before"},
      {"OK any case", "<login result='OK'><message>x</message></login>", true, 0, "before"},
      {"warn", U8(u8"<login result='Warn'><message>注意</message></login>"), true, 0,
       Ansi(u8"注意")},
      {"error with code", U8(u8"<login result='Error' code='7'><message>密码错误</message></login>"),
       false, 7, Ansi(u8"密码错误")},
      {"error without code", "<login result='error'/>", false, 0, ""},
      {"412", "<login result='Error' code='412'/>", false, 412, ""},
      {"unknown result", "<login result='Later' code='5'/>", false, 0, ""},
      {"no result", "<login code='5'/>", false, 0, kNevaroFormatError},
      {"not XML", "\x01\x02garbage", false, 0, "before"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // No row expects -99, so the parser has to set code every time, even to 0 for input that is
    // not XML. The attribute counts only with an error result: 'Later' with code 5 still gives 0.
    int code = -99;
    std::string error = "before";
    EXPECT_EQ(ParseNevaroLogin(kDecl + c.doc, code, error), c.accepted);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(error, c.error);
  }
}

namespace {

// The listener calls an answer gives, as RecordingListener writes them.
std::vector<std::string> CallsOf(const std::string& doc, NevaroReply* out = nullptr) {
  NevaroReply r = ParseNevaroReply(doc);
  std::vector<std::string> calls;
  for (const NevaroEvent& e : r.events) {
    std::string s;
    // Empty texts keep their commas, so a missing attribute shows up as a gap, as in
    // "OnNewBlog(,)".
    auto join = [&](const char* name) {
      s = name;
      s += "(";
      for (size_t i = 0; i < e.texts.size(); ++i) s += (i ? "," : "") + e.texts[i];
      // Only the city event has its numbers written out, after the name:
      // "OnCityLocation(x,0,0,0)".
      if (e.kind == NevaroEvent::kCityLocation)
        for (int n : e.numbers) s += "," + std::to_string(n);
      s += ")";
    };
    // There is no default branch: a kind not listed here would add an empty string to the list,
    // which still makes a comparison fail. A new event kind needs its own case.
    switch (e.kind) {
      case NevaroEvent::kLocation: join("OnLocation"); break;
      case NevaroEvent::kLocationCell: join("OnLocationCell"); break;
      case NevaroEvent::kLocationNoCell: s = "OnLocationNoCell"; break;
      case NevaroEvent::kNewBlog: join("OnNewBlog"); break;
      case NevaroEvent::kNewBlogEnd: s = "OnNewBlogEnd"; break;
      case NevaroEvent::kCityLocation: join("OnCityLocation"); break;
      case NevaroEvent::kNevaroError: join("OnNevaroError"); break;
      case NevaroEvent::kTagList: s = "OnTagList"; break;
      case NevaroEvent::kPortrait: join("OnPortrait"); break;
    }
    calls.push_back(s);
  }
  // The whole reply is handed back for what the call strings do not show, such as the tags and the
  // blog flag.
  if (out) *out = r;
  return calls;
}

using V = std::vector<std::string>;

}  // namespace

TEST(NevaroReplies, LocationAnswers) {
  // One element gives two calls, position first. The cell's values stay text, so mnc keeps its
  // leading zero as "00".
  EXPECT_EQ(CallsOf("<location x='1.5' y='2'><newcell mcc='460' mnc='00' lac='7' id='9'/></location>"),
            (V{"OnLocation(1.5,2)", "OnLocationCell(1.5,2,460,00,7,9)"}));
  // Without x: only the cell call, with an empty x.
  EXPECT_EQ(CallsOf("<location y='2'><newcell mcc='460'/></location>"),
            (V{"OnLocationCell(,2,460,,,)"}));
  // The cell counts only as the first child.
  EXPECT_EQ(CallsOf("<location x='1' y='2'><other/><newcell/></location>"),
            (V{"OnLocation(1,2)", "OnLocationNoCell"}));
  EXPECT_EQ(CallsOf("<location/>"), (V{"OnLocationNoCell"}));
}

TEST(NevaroReplies, UnreadBlogCityAndTags) {
  NevaroReply r;
  // Children other than buddy are skipped, but a buddy without attributes still gives a call. The
  // end call comes last, even when there are no buddies at all.
  EXPECT_EQ(CallsOf("<unreadflag><buddy jid='1' unread='3'/><x/><buddy jid='2' unread='0'/>"
                    "<buddy/></unreadflag>",
                    &r),
            (V{"OnNewBlog(1,3)", "OnNewBlog(2,0)", "OnNewBlog(,)", "OnNewBlogEnd"}));
  EXPECT_TRUE(r.setsBlogFlag);
  EXPECT_EQ(CallsOf("<unreadflag/>"), (V{"OnNewBlogEnd"}));

  EXPECT_EQ(CallsOf(U8(u8"<findcity><city name='北京' x='116' y='-39' zoom='10'/></findcity>")),
            (V{Ansi(u8"OnCityLocation(北京,116,-39,10)")}));
  // Missing coordinates and zoom are read as 0, while a findcity without any city becomes an error
  // call instead of silence.
  EXPECT_EQ(CallsOf("<findcity><city name='x'/></findcity>"), (V{"OnCityLocation(x,0,0,0)"}));
  EXPECT_EQ(CallsOf("<findcity/>"), (V{Ansi(u8"OnNevaroError(城市位置未知！)")}));

  EXPECT_EQ(CallsOf(U8(u8"<taglist><tag>音乐</tag><t/><tag>a&amp;b</tag></taglist>"), &r),
            (V{"OnTagList"}));
  // The child named t counts too, with an empty text, so a tag's index follows its position among
  // the children.
  EXPECT_EQ(r.tags, (V{Ansi(u8"音乐"), "", "a&b"}));
}

TEST(NevaroReplies, OtherRootsAndBrokenInputGiveNothing) {
  // The first three are well-formed but have roots that give no events. The rest must be refused
  // as a whole: "<findcity/>" alone would give a call, yet not when a second root follows it.
  for (const char* doc : {"<around><buddy/></around>", "<keepalive/>", "<whatever x='1'/>", "",
                          "<location x='1' y='2'>", "not xml at all", "<a><b></a>",
                          // two top-level elements; a closing tag of another name
                          "<findcity/><location x='1' y='2'/>", "<location x='1' y='2'></city>",
                          "<findcity><city name='x'></findcity></city>"}) {
    SCOPED_TRACE(doc);
    EXPECT_TRUE(CallsOf(doc).empty());
  }
  std::string result;
  EXPECT_TRUE(ParseNevaroPortrait("<portrait result='ok'/>", result));
  EXPECT_EQ(result, "ok");
  EXPECT_FALSE(ParseNevaroPortrait("<portraits result='ok'/>", result));
  EXPECT_FALSE(ParseNevaroPortrait("<portrait result='ok'", result));
}

// Every prefix of every answer, and random bytes (what a wrong key gives),
// are read without a crash; a prefix never passes for a whole answer.
TEST(NevaroReplies, TruncatedAndGarbageInput) {
  const std::string allot = kDecl + "<allot result='Ok' id='S' timer='300'>" +
                            HashElement(1, 3, 2) + Services() + "</allot>";
  const std::vector<std::string> replies = {
      fakes::FakeNevaroService::DefaultAnswer("location"),
      fakes::FakeNevaroService::DefaultAnswer("unreadflag"),
      fakes::FakeNevaroService::DefaultAnswer("findcity"),
      fakes::FakeNevaroService::DefaultAnswer("taglist"),
  };
  for (size_t n = 0; n < allot.size(); ++n) {
    NevaroAllotAnswer a;
    std::string error;
    // The loop stops before the full length, so even an answer lacking just its final character
    // must be refused.
    EXPECT_FALSE(ParseNevaroAllot(std::string_view(allot).substr(0, n), a, error)) << n;
    int code;
    ParseNevaroLogin(std::string_view(allot).substr(0, n), code, error);
  }
  for (const std::string& doc : replies) {
    size_t whole = CallsOf(doc).size();
    // Without this, an answer that gives no calls even when whole would pass the prefix check
    // below for nothing.
    EXPECT_GT(whole, 0u);
    for (size_t n = 0; n + 1 < doc.size(); ++n) {
      std::vector<std::string> calls = CallsOf(doc.substr(0, n));
      EXPECT_TRUE(calls.empty()) << doc.substr(0, n);
    }
  }
  // The fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937 rng(7);
  for (int i = 0; i < 2000; ++i) {
    std::string junk(rng() % 200, '\0');
    for (char& c : junk) c = char(rng());
    // Every second input begins like a tag, so that it is not turned away at the first byte.
    if (i % 2) junk = "<" + junk;
    // Results are ignored from here on: random bytes have no expected answer, and the test is that
    // each parser returns.
    CallsOf(junk);
    NevaroAllotAnswer a;
    std::string error;
    int code;
    ParseNevaroAllot(junk, a, error);
    ParseNevaroLogin(junk, code, error);
  }
}

TEST(NevaroLinkHost, OnlyHttpAndHttpsHaveAHost) {
  struct Case {
    const char* url;
    const char* host;
  } cases[] = {
      {"http://Svc.Example/x?a=1", "svc.example"},
      {"HTTPS://svc.example:8443/x", "svc.example"},
      {"http://svc.example.:80", "svc.example"},
      {"http://svc.example@evil.example/", "evil.example"},
      {"http://evil.example\\@svc.example/", "evil.example"},
      {"http:/\\evil.example/", "evil.example"},
      {"http://evil.example#@svc.example", "evil.example"},
      {"http://[::1]:8080/", "[::1]"},
      {"file:///etc/passwd", ""},
      {"javascript:alert(1)", ""},
      {"ftp://svc.example/", ""},
      {"svc.example/page", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(NevaroLinkHost(c.url), c.host) << c.url;
  // A server address has no scheme, a form for which NevaroLinkHost gives an empty host. This
  // function accepts it and also lower-cases the name and drops the port, so the two results can
  // be compared directly.
  EXPECT_EQ(NevaroAddressHost("Nevaro.Example:7500"), "nevaro.example");
}
