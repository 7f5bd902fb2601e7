// The two readers and the address forms, fed directly.
#include <gtest/gtest.h>

#include <cstring>

#include "core/AlloterList.h"
#include "tests/fakes/alloc/FakeAllocator.h"

using fakes::AllocAnswer;

namespace {

// Feeds a TCP answer the way the road does (enciphered).
int FeedTcp(AlloterList& a, const std::string& xml) {
  a.SetModel(TRANSMIT_TCP);
  // RC4 is symmetric: the call that enciphers here is the same one that deciphers in other tests.
  std::string cipher = fakes::Rc4(xml, "kiwi or plum");
  return a.ParseInfo(cipher.data(), int(cipher.size()));
}

int FeedHttp(AlloterList& a, const std::string& xml) {
  a.SetModel(TRANSMIT_HTTP);
  return a.ParseInfo(xml.data(), int(xml.size()));
}

// Removes the first occurrence of the given text. If the text is absent the test is marked as
// failed and the string returned whole, because erasing at npos would throw. EXPECT is used since
// ASSERT cannot stand in a function that returns a value.
std::string Cut(std::string s, const std::string& what) {
  size_t at = s.find(what);
  EXPECT_NE(at, std::string::npos) << what;
  if (at != std::string::npos) s.erase(at, what.size());
  return s;
}

TEST(AlloterReply, TcpAnswerMissingPartsFailWith1005) {
  AllocAnswer ans;
  const std::string ok = ans.TcpXml();
  // Each case takes one required part out of an answer that is otherwise good. The check after the
  // loop shows that the uncut answer passes, so each failure is due to its cut.
  const std::string cases[] = {
      Cut(ok, " result='Ok'"),
      Cut(ok, "<session id='1a2b3c4d' server='127.0.0.1:5222' timer='300'/>"),
      Cut(ok, " id='1a2b3c4d'"),
      Cut(ok, " server='127.0.0.1:5222'"),
      Cut(ok, "<a i='0' ip='10.0.0.1:7001 10.0.0.2:7002' gw='10.0.0.9:7009'/>"),
      Cut(ok, "<c i='1' ip='10.0.1.1:8001 10.0.1.2:8002' gw='10.0.1.9:8009'/>"),
      Cut(ok, " ip='127.0.0.1:7500'"),
      Cut(ok, " gw='127.0.0.1:7600'"),
  };
  for (const std::string& xml : cases) {
    SCOPED_TRACE(xml);
    // A new object for each case keeps the code of one case from hiding a missing code in the
    // next.
    AlloterList a;
    EXPECT_EQ(FeedTcp(a, xml), 0);
    EXPECT_EQ(a.GetErrorCode(), 1005);
    EXPECT_STREQ(a.GetError(), "服务器分配失败！");
  }
  AlloterList a;
  EXPECT_EQ(FeedTcp(a, ok), 1);
}

TEST(AlloterReply, SessionWithoutTimerKeepsWhatWasReadBefore) {
  AllocAnswer ans;
  ans.timer = "";
  ans.sessionId = 0xBEEF;
  ans.xmppServer = "10.1.1.1:5223";
  AlloterList a;
  EXPECT_EQ(FeedTcp(a, ans.TcpXml()), 0);
  EXPECT_EQ(a.GetErrorCode(), 1005);
  // The reader stores the id and the server before it finds the timer missing. A failed answer can
  // therefore leave part of itself behind, and callers must go by the return value.
  EXPECT_EQ(a.GetSessionID(), 0xBEEFu);
  char host[128];
  int port;
  a.GetXMPPServerInfo(host, port);
  EXPECT_STREQ(host, "10.1.1.1");
  EXPECT_EQ(port, 5223);
  EXPECT_EQ(a.GetTimeOut(), 300);
}

TEST(AlloterReply, HttpAnswerNeedsEveryHostValueAndTheSession) {
  AllocAnswer ans;
  const std::string ok = ans.HttpXml();
  // The last entry cuts only the id and leaves the session element in place, so the attribute is
  // required as well as the element.
  const char* parts[] = {"<ip>127.0.0.1</ip>", "<port>5222</port>", "<domain>mur</domain>",
                         "<resource>win</resource>", "<timeout>300</timeout>", "<wait>15</wait>",
                         "<time>5f5e100</time>", " id='1a2b3c4d'"};
  for (const char* part : parts) {
    SCOPED_TRACE(part);
    AlloterList a;
    EXPECT_EQ(FeedHttp(a, Cut(ok, part)), 0);
    EXPECT_EQ(a.GetErrorCode(), 1005);
  }
  AllocAnswer noHost = ans, noSession = ans, noA = ans;
  noHost.withHost = false;
  noSession.withSession = false;
  noA.withAudio = false;
  for (const AllocAnswer& bad : {noHost, noSession, noA}) {
    AlloterList a;
    EXPECT_EQ(FeedHttp(a, bad.HttpXml()), 0);
    EXPECT_EQ(a.GetErrorCode(), 1005);
  }
  // An empty value is still there.
  AlloterList a;
  // Cutting "mur" leaves an empty domain element. Presence is what counts, so the answer is
  // accepted and the domain becomes an empty string.
  EXPECT_EQ(FeedHttp(a, Cut(ok, "mur")), 1);
  EXPECT_STREQ(a.GetDomain(), "");
}

TEST(AlloterReply, NotXmlChangesNothing) {
  // One object takes all the junk on both roads, so a change made by any of the inputs would show
  // in the checks after the loop. The last input is two documents in a row, which is not XML
  // because only one root element is allowed.
  AlloterList a;
  for (const std::string& junk :
       {std::string("<alloter"), std::string("\0\0\0", 3), std::string("plain text"),
        std::string("<a></b>"), std::string("<a><b>"),
        AllocAnswer().TcpXml() + AllocAnswer().HttpXml()}) {
    EXPECT_EQ(FeedHttp(a, junk), 0);
    EXPECT_EQ(FeedTcp(a, junk), 0);
  }
  EXPECT_EQ(a.GetErrorCode(), 0);
  EXPECT_STREQ(a.GetError(), "");
  EXPECT_EQ(a.ParseInfo(nullptr, 0), 0);
}

TEST(AlloterReply, AddressForms) {
  struct Case {
    const char* text;
    int ok;
    const char* host;
    int port;
  } cases[] = {
      {"h1.example:5222", 1, "h1.example", 5222},
      {"C0A800011466", 1, "192.168.0.1", 5222},
      {"c0a800011466 0A0000011F90", 1, "192.168.0.1", 5222},
      {"1.2.3.4:80 C0A800011466", 1, "1.2.3.4", 80},
      {"short", 0, "before", 7},
      {"", 0, "before", 7},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    AlloterList::tagAddr r;
    // Known values go in first, so a refused text can be seen to leave the record untouched.
    strcpy(r.host, "before");
    r.port = 7;
    EXPECT_EQ(AlloterList::GetAddrInfo(k.text, r), k.ok);
    EXPECT_STREQ(r.host, k.host);
    EXPECT_EQ(r.port, k.port);
  }
  // A host over 127 bytes leaves the record as it was.
  std::string longHost(128, 'h');
  AlloterList::tagAddr r;
  strcpy(r.host, "keep");
  EXPECT_EQ(AlloterList::GetAddrInfo((longHost + ":1").c_str(), r), 0);
  EXPECT_STREQ(r.host, "keep");
  // 127 characters and the terminating zero make 128 bytes. A longer host is refused whole and not
  // cut short.
  std::string maxHost(127, 'h');
  EXPECT_EQ(AlloterList::GetAddrInfo((maxHost + ":1").c_str(), r), 1);
  EXPECT_EQ(std::string(r.host), maxHost);
}

TEST(AlloterReply, AddressListsKeepOneEntryPerItem) {
  auto three = AlloterList::GetAddrList("a:1 b:2 c:3");
  ASSERT_EQ(three.size(), 3u);
  EXPECT_STREQ(three[2].host, "c");
  EXPECT_EQ(three[2].port, 3);
  auto packed = AlloterList::GetAddrList("C0A800011466 C0A800021467");
  ASSERT_EQ(packed.size(), 2u);
  EXPECT_STREQ(packed[1].host, "192.168.0.2");
  EXPECT_EQ(packed[1].port, 0x1467);
  // An item in neither form keeps its place as an empty entry.
  auto mixed = AlloterList::GetAddrList("a:1 ? b:2");
  ASSERT_EQ(mixed.size(), 3u);
  EXPECT_STREQ(mixed[1].host, "");
  EXPECT_EQ(mixed[1].port, 0);
  EXPECT_TRUE(AlloterList::GetAddrList("").empty());
  EXPECT_TRUE(AlloterList::GetAddrList(nullptr).empty());
}

TEST(AlloterReply, GatewayAndChosenIndexes) {
  AllocAnswer ans;
  ans.audioGw = "gw.example:80";
  ans.contentGw = "C0A800011466";
  // The index is not checked against the list while the answer is read. The range check comes when
  // a server is asked for.
  ans.audioIndex = "9";  // stored as it comes
  ans.contentIps = "";
  AlloterList a;
  ASSERT_EQ(FeedTcp(a, ans.TcpXml()), 1);
  EXPECT_STREQ(a.GetAudioGateway(), "gw.example:80");
  // A packed gateway is unpacked and given back as host:port text, the same form as one sent that
  // way.
  EXPECT_STREQ(a.GetContentGateway(), "192.168.0.1:5222");
  EXPECT_EQ(a.GetAudioServer(), 9);
  char host[128] = "x";
  int port = 1;
  // This overload uses the stored index 9, while the audio list has two entries.
  EXPECT_EQ(a.GetAudioServerInfo(host, port), 0);  // the chosen index is outside
  EXPECT_EQ(a.GetContentInfo(0, host, port), 0);    // no list
  EXPECT_STREQ(host, "x");
}

TEST(AlloterReply, HashPuzzleInTheAnswer) {
  // The seed is searched for from min to max, and expect is what GetSeed gives afterwards. In the
  // last case nothing matches, and 0xFFFFFFFF + 1 wraps to 0 in 32 bits.
  struct Case {
    uint32_t min, max, seed;
    std::string hash;
    uint32_t expect;
  } cases[] = {
      {500, 500, 500, "", 500},       // one candidate that matches
      {1, 50, 51, "", 51},            // nothing matches: max + 1
      {10, 20, 15, std::string(39, 'a'), 21},  // 39 digits never match
      {30, 20, 25, "", 30},           // min above max: min
      {0xFFFFFFF0u, 0xFFFFFFFFu, 0xFFFFFFF3u, "", 0xFFFFFFF3u},
      {0xFFFFFFFEu, 0xFFFFFFFFu, 5, "", 0},  // ends, and wraps past max
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.min);
    AllocAnswer ans;
    ans.hashMin = k.min;
    ans.hashMax = k.max;
    ans.seed = k.seed;
    ans.hashOverride = k.hash;
    AlloterList a;
    // The answer counts as good even when the search finds nothing. The only sign of that is the
    // seed's value.
    ASSERT_EQ(FeedTcp(a, ans.TcpXml()), 1);
    EXPECT_EQ(a.GetSeed(), k.expect);
  }
  // Without a hash element the seed keeps its value.
  AllocAnswer first, second;
  // 1111 differs from the 1100 of a default answer, so a seed wrongly taken from the second answer
  // would show.
  first.seed = 1111;
  second.withHash = false;
  AlloterList a;
  ASSERT_EQ(FeedTcp(a, first.TcpXml()), 1);
  ASSERT_EQ(FeedTcp(a, second.TcpXml()), 1);
  EXPECT_EQ(a.GetSeed(), 1111u);
}

}  // namespace
