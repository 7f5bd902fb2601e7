// The TCP road against the fake allocation server.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "tests/alloc/AllocFixture.h"
#include "tests/fakes/alloc/FakeAllocator.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ThreadState.h"

using fakes::AllocAnswer;
using fakes::FakeAllocator;

namespace {

class AlloterTcp : public ::testing::Test {
 protected:
  void SetUp() override { PointAt(fake.tcpPort()); }
  // Tests call this again to send the next query to another port.
  void PointAt(int port) {
    config->allocHost = "127.0.0.1";
    config->allocTcpPort = port;
    config.Apply();
  }
  ScopedConfig config;
  FakeAllocator fake;
};

TEST_F(AlloterTcp, RequestFrameIsTheLengthAndTheEncipheredRequest) {
  AlloterList a;
  std::string frame = a.BuildTcpFrame();
  // Four bytes of length and 32 of request. The length is big-endian and counts only the request,
  // hence 0x20.
  ASSERT_EQ(frame.size(), 36u);
  EXPECT_EQ(frame.substr(0, 4), std::string("\0\0\0\x20", 4));
  EXPECT_EQ(fakes::Rc4(frame.substr(4), "kiwi or plum"), "<allot platform='0' ver='3.14'/>");
  ASSERT_EQ(a.QueryServerInfo(), 1);
  // The frame that was sent equals the one built before it, byte for byte. The cipher therefore
  // starts afresh from its key for each frame and carries no state over.
  EXPECT_EQ(fake.TcpFrames(), std::vector<std::string>{frame});
}

TEST_F(AlloterTcp, OkAnswerFillsEveryGetter) {
  AllocAnswer ans;
  fake.SetAnswer(ans);
  AlloterList a;
  ASSERT_EQ(a.QueryServerInfo(), 1) << a.GetErrorCode() << " " << a.GetError();
  EXPECT_EQ(a.GetResult(), 0);
  EXPECT_EQ(a.GetSessionID(), 0x1A2B3C4Du);
  EXPECT_EQ(a.GetSeed(), 1100u);
  EXPECT_EQ(a.GetTimeOut(), 300);
  char host[128];
  int port = 0;
  a.GetXMPPServerInfo(host, port);
  EXPECT_STREQ(host, "127.0.0.1");
  EXPECT_EQ(port, 5222);
  EXPECT_EQ(a.GetAudioServer(), 0);
  EXPECT_EQ(a.GetContentServer(), 1);
  // An explicit index overrides the server's choice, which is 0 for audio here.
  ASSERT_EQ(a.GetAudioServerInfo(1, host, port), 1);
  EXPECT_STREQ(host, "10.0.0.2");
  EXPECT_EQ(port, 7002);
  ASSERT_EQ(a.GetContentInfo(host, port), 1);  // the chosen one
  EXPECT_STREQ(host, "10.0.1.2");
  EXPECT_EQ(port, 8002);
  EXPECT_STREQ(a.GetAudioGateway(), "10.0.0.9:7009");
  EXPECT_STREQ(a.GetContentGateway(), "10.0.1.9:8009");
  a.GetNevaroServer(host, port);
  EXPECT_STREQ(host, "127.0.0.1");
  EXPECT_EQ(port, 7500);
  a.GetCMSServer(host, port);
  EXPECT_EQ(port, 7600);
  // Out of range: 0 and the outputs untouched.
  strcpy(host, "keep");
  port = 42;
  EXPECT_EQ(a.GetAudioServerInfo(2, host, port), 0);
  EXPECT_EQ(a.GetContentInfo(-1, host, port), 0);
  EXPECT_STREQ(host, "keep");
  EXPECT_EQ(port, 42);
}

TEST_F(AlloterTcp, WarnAndErrorResults) {
  AllocAnswer ans;
  // A warning is still a success: the query returns 1 and the answer is used, with the result and
  // the text telling of the warning.
  ans.result = "Warn";
  ans.message = U8(u8"版本过旧");
  fake.SetAnswer(ans);
  AlloterList a;
  ASSERT_EQ(a.QueryServerInfo(), 1);
  EXPECT_EQ(a.GetResult(), 1);
  EXPECT_STREQ(a.GetError(), "版本过旧");  // GBK in the program

  AllocAnswer refused;
  // A result that is neither Ok nor Warn refuses the query. It is judged before the session is
  // stored, so 0x99 never replaces the earlier id.
  refused.result = "Busy";
  refused.message = U8(u8"服务器忙");
  refused.sessionId = 0x99;
  fake.SetAnswer(refused);
  EXPECT_EQ(a.QueryServerInfo(), 0);
  EXPECT_EQ(a.GetResult(), 2);
  EXPECT_STREQ(a.GetError(), "服务器忙");
  EXPECT_EQ(a.GetSessionID(), 0x1A2B3C4Du);  // the last good answer stays
}

TEST_F(AlloterTcp, AnswerSplitAcrossSegmentsIsReadWhole) {
  // TCP keeps no message boundaries, so one receive may bring only part of a frame. The query has
  // to go on reading until the announced length is there.
  fake.SetTcpMode(FakeAllocator::TcpMode::Split);
  AlloterList a;
  ASSERT_EQ(a.QueryServerInfo(), 1) << a.GetError();
  EXPECT_EQ(a.GetSeed(), 1100u);
}

TEST_F(AlloterTcp, BadAnswersGiveTheirCodesNeverACrash) {
  // All 5000 announced bytes are delivered, so this frame is refused for its size alone.
  std::string bigBody(5000, 'x');
  std::string announced300(4, '\0');
  // The length bytes are 0, 0, 1, 44, which is 1 * 256 + 44 = 300, but the case sends only 100
  // bytes after them.
  announced300[2] = 1;
  announced300[3] = 44;  // 300
  // A code of 777 is this table's mark for an answer that must leave code and text unset; the
  // client never returns it. The plain XML case belongs there because deciphering text that was
  // never enciphered turns it into noise.
  struct Case {
    const char* name;
    FakeAllocator::TcpMode mode;
    std::string raw;
    int ok, code;
  } cases[] = {
      {"short", FakeAllocator::TcpMode::Short, "", 0, AlloterList::ERR_BAD_REPLY},
      {"closed", FakeAllocator::TcpMode::CloseOnly, "", 0, AlloterList::ERR_BAD_REPLY},
      {"cut", FakeAllocator::TcpMode::Raw, announced300 + std::string(100, 'q'), 0,
       AlloterList::ERR_BAD_REPLY},
      {"oversized", FakeAllocator::TcpMode::Raw, fakes::BigEndianFrame(bigBody), 0,
       AlloterList::ERR_BAD_REPLY},
      // Not XML once deciphered: the code and text stay as they were.
      {"garbage", FakeAllocator::TcpMode::Raw, fakes::BigEndianFrame("\x01\xff garbage <<"), 0,
       777},
      {"empty frame", FakeAllocator::TcpMode::Raw, fakes::BigEndianFrame(""), 0, 777},
      {"plain xml", FakeAllocator::TcpMode::Raw, fakes::BigEndianFrame("<alloter result='Ok'/>"),
       0, 777},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    if (k.mode == FakeAllocator::TcpMode::Raw)
      fake.SetTcpRaw(k.raw);
    else
      fake.SetTcpMode(k.mode);
    // A new object starts with code 0 and no text, which the 777 cases rely on.
    AlloterList a;
    EXPECT_EQ(a.QueryServerInfo(), k.ok);
    if (k.code != 777) {
      EXPECT_EQ(a.GetErrorCode(), k.code);
      EXPECT_STREQ(a.GetError(), "分配服务器应答数据非法！");
    } else {
      EXPECT_EQ(a.GetErrorCode(), 0);
      EXPECT_STREQ(a.GetError(), "");
    }
  }
}

TEST_F(AlloterTcp, SilentServerTimesOutOnTheProgramClock) {
  fake.SetTcpMode(FakeAllocator::TcpMode::Silent);
  testsupport::ScopedWatchedClock clock;
  AlloterList a;
  int ok = -1;
  uint64_t start = clock.clock().NowMs();
  uint64_t end = 0;
  auto t0 = std::chrono::steady_clock::now();
  ASSERT_TRUE(RunWhileAdvancing(clock.clock(), [&] {
    ok = a.QueryServerInfo();
    // The time is taken inside the call, as soon as the query returns, because the clock may be
    // moved further before RunWhileAdvancing comes back.
    end = ProgramClock().NowMs();
  }));
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(a.GetErrorCode(), AlloterList::ERR_TIMEOUT);
  EXPECT_STREQ(a.GetError(), "连接分配服务器超时！");
  EXPECT_GE(end - start, 10000u);
  EXPECT_LE(end - start, 15000u);  // about the 10 s, not twice them
  // The wait is ten seconds on the watched clock. Less real time than that shows the query did not
  // wait on the system's clock.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
}

TEST_F(AlloterTcp, RefusedConnectionWaitsOutAndTimesOut) {
  PointAt(testsupport::FreeLoopbackPort());
  testsupport::ScopedWatchedClock clock;
  AlloterList a;
  int ok = -1;
  ASSERT_TRUE(RunWhileAdvancing(clock.clock(), [&] { ok = a.QueryServerInfo(); }));
  EXPECT_EQ(ok, 0);
  // A refused connection is not reported at once as a connection error. The query uses up its time
  // and ends with the same code as a silent server.
  EXPECT_EQ(a.GetErrorCode(), AlloterList::ERR_TIMEOUT);
}

TEST_F(AlloterTcp, CancelEndsAWaitingQuery) {
  fake.SetTcpMode(FakeAllocator::TcpMode::Silent);
  AlloterList a;
  // Taken on the test's own thread, since that is the one that will block in the query.
  const pid_t querying = testsupport::ThisThreadId();
  std::thread canceller([&] {
    // Cancel comes only after the connection is accepted and the querying thread is blocked, so
    // the test shows that a wait in progress is broken off and not merely that a query is
    // prevented from starting.
    fake.tcp().WaitAccepted(1);
    testsupport::WaitBlocked(querying);  // waiting for the answer
    a.Cancel();
  });
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(a.QueryServerInfo(), 0);
  canceller.join();
  // No watched clock is installed here, so the three seconds are real time, well under the ten of
  // the timeout.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(3));
  EXPECT_EQ(a.GetErrorCode(), AlloterList::ERR_CONNECT);
}

TEST_F(AlloterTcp, AllotersElementMovesTheNextQueryToItsFirstServer) {
  FakeAllocator second;
  AllocAnswer ans;
  // The second address only adds to the count, since the next query goes to the first.
  ans.allotersIps = "127.0.0.1:" + std::to_string(second.tcpPort()) + " 10.9.9.9:7340";
  ans.allotersVersion = "12";
  fake.SetAnswer(ans);
  AllocAnswer other;
  other.sessionId = 0x5555;
  second.SetAnswer(other);
  // The learned list lives in this object, so the same one has to make all three queries.
  AlloterList a;
  ASSERT_EQ(a.QueryServerInfo(), 1);
  EXPECT_EQ(a.GetAlloterVer(), 12);
  EXPECT_EQ(a.GetServerCount(), 2);
  ASSERT_EQ(a.QueryServerInfo(), 1);
  EXPECT_EQ(a.GetSessionID(), 0x5555u);
  EXPECT_EQ(second.TcpRequests().size(), 1u);
  // The default server joined the list's end once, not once per query.
  EXPECT_EQ(a.GetServerCount(), 3);
  ASSERT_EQ(a.QueryServerInfo(), 1);
  EXPECT_EQ(a.GetServerCount(), 3);
}

TEST(AlloterIds, MessageIdsCountFromAThousandAndWrap) {
  AlloterList a;
  EXPECT_EQ(a.GetMessageID(), 1000);
  EXPECT_EQ(a.GetMessageID(), 1001);
  EXPECT_EQ(a.GetMessageID(), 1002);
  // Uses up the ids 1003 to 65535, so the next one has to wrap to 0.
  for (int i = 1003; i <= 65535; i++) a.GetMessageID();
  EXPECT_EQ(a.GetMessageID(), 0);
  // A copy takes the counter along and goes on at 1; it does not start again from 1000.
  AlloterList copy(a);
  EXPECT_EQ(copy.GetMessageID(), 1);
}

TEST(AlloterIds, TransferKeysAreSecureHexOfTheAskedLength) {
  AlloterList a;
  // The length asked for is in bytes, and each gives two digits: 8 bytes need 16 characters and a
  // terminating zero.
  char k1[17], k2[17];
  memset(k1, 'X', sizeof k1);
  a.GetKey(k1, 8);
  a.GetKey(k2, 8);
  EXPECT_EQ(strlen(k1), 16u);
  for (char c : std::string(k1)) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'));
  EXPECT_STRNE(k1, k2);  // two calls in one millisecond still differ
  // A null buffer is ignored. A length of 0 still writes the terminating zero, so even then the
  // buffer must hold one character.
  a.GetKey(nullptr, 8);
  char empty[1] = {'X'};
  a.GetKey(empty, 0);
  EXPECT_EQ(empty[0], '\0');
  // Leading zeros: among many keys some byte is below 16 and still takes two
  // digits, so every key keeps its length.
  for (int i = 0; i < 200; i++) {
    a.GetKey(k1, 8);
    ASSERT_EQ(strlen(k1), 16u);
  }
}

}  // namespace
