// The toolkit itself: a scripted peer, bounded reads and prompt stops.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "tests/fakes/FakeNet.h"
#include "tests/fakes/UdpResponder.h"

namespace {

TEST(FakesToolkit, ScriptedPeerRunsItsStepsAndRecords) {
  // Steps run in order on the accepted connection, and each Expect step records what it took.
  fakes::ScriptedTcpPeer peer(
      fakes::TcpScript().Expect(4).Send("pong").ExpectUntil("\n").Send("bye").Close());
  auto c = fakes::TcpConn::Connect(peer.port());
  ASSERT_TRUE(c);
  // Both expected parts arrive in one send. The first step may take only its four bytes and must
  // leave "line two" for the next.
  ASSERT_TRUE(c->Send("pingline two\n"));
  std::string got;
  ASSERT_TRUE(c->ReadExact(7, got));
  EXPECT_EQ(got, "pongbye");
  EXPECT_TRUE(c->WaitPeerClosed());
  ASSERT_TRUE(peer.WaitFinished(1));
  EXPECT_EQ(peer.script().Received(), (std::vector<std::string>{"ping", "line two\n"}));
  EXPECT_FALSE(peer.script().ExpectFailed());
}

TEST(FakesToolkit, EveryWaitIsBoundedAndStopEndsAHeldConnection) {
  // Hold keeps the connection open and sends nothing, so both reads below can end only by their
  // own time limits of 50 and 20 ms.
  fakes::ScriptedTcpPeer peer(fakes::TcpScript().Hold());
  auto c = fakes::TcpConn::Connect(peer.port());
  ASSERT_TRUE(c);
  std::string got;
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(c->ReadExact(1, got, 50));
  EXPECT_EQ(c->ReadSome(20), "");
  // Without this wait Stop might run before the connection is accepted, and the test would not
  // show that a held one is ended.
  ASSERT_TRUE(peer.WaitAccepted(1));
  peer.Stop();
  EXPECT_TRUE(c->WaitPeerClosed(1000));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
}

TEST(FakesToolkit, UdpResponderAnswersFromEitherSocket) {
  fakes::UdpResponder udp([](const std::string& d) {
    // Each datagram gets two replies, and the true in the second sends it from the other socket.
    return std::vector<fakes::UdpReply>{{"same:" + d}, {"other:" + d, 0, true}};
  });
  int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(uint16_t(udp.port()));
  ASSERT_EQ(::sendto(fd, "hi", 2, 0, reinterpret_cast<sockaddr*>(&to), sizeof to), 2);
  std::vector<std::pair<std::string, int>> got;
  for (int i = 0; i < 2; i++) {
    // The poll is bounded, so a lost reply fails the test where a bare recvfrom would block for
    // ever.
    pollfd p{fd, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 2000), 1);
    char buf[64];
    sockaddr_in from{};
    socklen_t len = sizeof from;
    ssize_t n = ::recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
    // The sender's port is kept because it alone tells which socket a reply came from.
    got.emplace_back(std::string(buf, size_t(n)), ntohs(from.sin_port));
  }
  ::close(fd);
  EXPECT_EQ(got[0].first, "same:hi");
  EXPECT_EQ(got[0].second, udp.port());
  EXPECT_EQ(got[1].first, "other:hi");
  EXPECT_NE(got[1].second, udp.port());
  EXPECT_EQ(udp.Received(), std::vector<std::string>{"hi"});
}

}  // namespace
