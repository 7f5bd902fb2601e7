// The server-list file and the UDP query.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/alloc/AllocFixture.h"
#include "tests/fakes/alloc/FakeAllocator.h"
#include "platform/Types.h"
#include "tests/support/TestSupport.h"

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// The string gets its four bytes first because PutLE32 writes through a raw pointer and cannot
// grow it. Le32(513) yields the bytes 01 02 00 00.
std::string Le32(uint32_t v) {
  std::string s(4, '\0');
  PutLE32(reinterpret_cast<unsigned char*>(s.data()), v);
  return s;
}

// Builds the 16-byte file header: two 16-bit fields, then three 32-bit ones, the last being the
// entry count. The explicit length 4 is needed because the literal holds NUL bytes and would
// otherwise end after its first byte.
std::string Header(uint32_t count) {
  return std::string("\x01\x00\x02\x00", 4) + Le32(3) + Le32(4) + Le32(count);
}

// One record is 132 bytes: the host padded with NULs to 128, then the port. A host longer than 128
// would be cut by the resize.
std::string Entry(const std::string& host, int port) {
  std::string e = host;
  e.resize(128, '\0');
  return e + Le32(uint32_t(port));
}

TEST(ServerList, SaveAndLoadRoundTrip) {
  TempDir dir;
  AlloterList a;
  a.SetProtocolVer(1);
  a.SetPlatform(2);
  a.SetClientVer(513);
  a.SetAlloterVer(9);
  a.AddServer("10.0.0.1", 7340);
  a.AddServer(std::string(200, 'h').c_str(), 1);  // cut to 127 bytes
  a.AddServer(nullptr, 5);                         // nothing
  const std::string path = dir.File("Alloter.lst");
  ASSERT_EQ(a.SaveTo(path.c_str()), 1);
  std::string bytes = ReadFile(path);
  // 16 header bytes plus two records of 132 make 280, so the null host left no record behind.
  ASSERT_EQ(bytes.size(), 280u);
  EXPECT_EQ(bytes.substr(0, 16), std::string("\x01\x00\x02\x00", 4) + Le32(513) + Le32(9) + Le32(2));

  AlloterList b;
  ASSERT_EQ(b.Load(path.c_str()), 1);
  EXPECT_EQ(b.GetProtocolVer(), 1);
  EXPECT_EQ(b.GetPlatform(), 2);
  EXPECT_EQ(b.GetClientVer(), 513);
  EXPECT_EQ(b.GetAlloterVer(), 9);
  ASSERT_EQ(b.GetServerCount(), 2);
  char host[128];
  int port = 0;
  b.GetServerAddr(1, host, port);
  EXPECT_EQ(std::string(host), std::string(127, 'h'));
  EXPECT_EQ(port, 1);
  // Save writes back to the remembered path.
  b.DeleteServer(2);  // index equal to the count: nothing
  // Neither index is inside 0..1, so both records must survive until the real deletion below.
  b.DeleteServer(-1);
  EXPECT_EQ(b.GetServerCount(), 2);
  b.DeleteServer(0);
  ASSERT_EQ(b.Save(), 1);
  // One record is left: 16 + 132.
  EXPECT_EQ(ReadFile(path).size(), 148u);
}

TEST(ServerList, ShortMissingAndCorruptFiles) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string bytes;
    int ok, code, count;
  } cases[] = {
      {"count 5, three entries", Header(5) + Entry("a", 1) + Entry("b", 2) + Entry("c", 3), 1, 0,
       3},
      {"ten bytes", std::string(10, '\x01'), 0, 1001, 0},
      {"header without count", Header(1).substr(0, 14), 0, 1001, 0},
      {"untrusted count", Header(0xFFFFFFFFu) + Entry("a", 1), 1, 0, 1},
      {"half an entry", Header(2) + Entry("a", 1) + std::string(60, 'x'), 1, 0, 1},
  };
  // The same path is rewritten for each case, while a fresh list keeps counts and error codes from
  // carrying over.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::string path = dir.File("list");
    ASSERT_TRUE(WriteFile(path, k.bytes));
    AlloterList a;
    // A complete header is enough for success. The count is then what whole records the file
    // really holds: a header saying 2, followed by one record and 60 stray bytes, gives 1.
    EXPECT_EQ(a.Load(path.c_str()), k.ok);
    EXPECT_EQ(a.GetErrorCode(), k.code);
    EXPECT_EQ(a.GetServerCount(), k.count);
  }
  AlloterList a;
  EXPECT_EQ(a.Load(dir.File("none").c_str()), 0);
  EXPECT_EQ(a.GetErrorCode(), 1000);
  EXPECT_STREQ(a.GetError(), "服务器分配文件不存在！");
  AlloterList b;
  EXPECT_EQ(b.Load(""), 0);
  EXPECT_EQ(b.Load(nullptr), 0);
  // An empty or null path fails without setting an error code, unlike the missing file above.
  EXPECT_EQ(b.GetErrorCode(), 0);
  EXPECT_EQ(b.SaveTo(""), 0);
  EXPECT_EQ(b.SaveTo(dir.File("no/such/dir").c_str()), 0);
}

TEST(ServerList, HostWithoutNulEndsAtItsField) {
  TempDir dir;
  std::string path = dir.File("list");
  // The host field is full, with no terminator, and the next byte is the port's 0x50, the letter
  // P. A reader running past the field would show it in the host.
  ASSERT_TRUE(WriteFile(path, Header(1) + std::string(128, 'Z') + Le32(80)));
  AlloterList a;
  ASSERT_EQ(a.Load(path.c_str()), 1);
  char host[128];
  int port = 0;
  a.GetServerAddr(0, host, port);
  EXPECT_EQ(std::string(host), std::string(127, 'Z'));
  EXPECT_EQ(port, 80);
  host[0] = 'q';
  a.GetServerAddr(1, host, port);  // outside: untouched
  EXPECT_EQ(host[0], 'q');
}

class AlloterUdp : public ::testing::Test {
 protected:
  fakes::FakeAllocator fake;
};

TEST_F(AlloterUdp, AnswerFromAListedServer) {
  AlloterList a;
  a.SetProtocolVer(0x0102);
  a.SetPlatform(3);
  a.SetClientVer(0x0405);
  a.SetAlloterVer(6);
  a.AddServer("name.invalid", 1);  // does not resolve: skipped
  a.AddServer("127.0.0.1", fake.udpPort());
  ASSERT_EQ(a.QueryServerInfoByUDP(), 1) << a.GetError();
  EXPECT_EQ(a.GetSessionID(), 0x1A2B3C4Du);
  ASSERT_EQ(fake.udp().Received().size(), 1u);
  // The request is 12 bytes in big-endian order, unlike the little-endian file: 0x0102 goes out as
  // 01 02.
  EXPECT_EQ(fake.udp().Received()[0],
            std::string("\x01\x02\x00\x03\x00\x00\x04\x05\x00\x00\x00\x06", 12));
}

TEST_F(AlloterUdp, AnswersFromElsewhereAreIgnoredAndSilenceTimesOut) {
  // The reply is built with the fake's own key, so its sender is what should rule it out.
  std::string reply = fakes::Rc4(fakes::AllocAnswer().TcpXml(), fake.key());
  fake.udp().SetHandler([reply](const std::string&) {
    return std::vector<fakes::UdpReply>{{reply, 0, true}};  // from another port
  });
  testsupport::ScopedWatchedClock clock;
  AlloterList a;
  a.AddServer("127.0.0.1", fake.udpPort());
  // Starts at -1 so that a query that never finished cannot pass for one that returned 0.
  int ok = -1;
  ASSERT_TRUE(RunWhileAdvancing(clock.clock(), [&] { ok = a.QueryServerInfoByUDP(); }));
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(a.GetErrorCode(), 1003);
  EXPECT_EQ(fake.udp().Received().size(), 3u);  // three passes
  EXPECT_EQ(a.GetSessionID(), 0u);
}

}  // namespace
