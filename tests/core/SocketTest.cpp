/*
 * Exercises Socket on real loopback connections: connecting, sending, waiting, name lookup,
 * shutdown from another thread and datagrams. Loopback builds the connected sockets that several
 * stream tests start from, and ReceiveText joins a bounded wait with one receive. Listening ports
 * come from the system by binding to port 0 and asking LocalPort. A readiness wait answers 1 when
 * ready and 0 on a timeout or without a socket, while a failed send gives SOCKET_ERROR.
 */
#include "core/Socket.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <thread>

#include "tests/support/TestSupport.h"

namespace {

using namespace std::chrono;

// A listening socket on 127.0.0.1 with an ephemeral port and the accepted
// peer of one client.
struct Loopback {
  Socket server, peer, client;
  // Filled by Open and kept so that a test can connect further clients to the same server.
  int port = 0;

  // The order matters: the port is known only after the bind, and the client connects before the
  // accept, which works on one thread because the system completes the handshake for a listening
  // socket. It returns void because the gtest ASSERT macros require that.
  void Open() {
    ASSERT_TRUE(server.Create(SOCK_STREAM_TYPE));
    ASSERT_TRUE(server.Bind("127.0.0.1", 0));
    ASSERT_TRUE(server.Listen());
    port = server.LocalPort();
    ASSERT_GT(port, 0);
    ASSERT_TRUE(client.Create(SOCK_STREAM_TYPE));
    ASSERT_TRUE(client.Connect("127.0.0.1", port));
    ASSERT_EQ(server.WaitReadable(5000), 1);
    sockaddr_in from{};
    socklen_t len = sizeof from;
    ASSERT_TRUE(server.Accept(peer, reinterpret_cast<sockaddr*>(&from), &len));
    EXPECT_EQ(from.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
  }
};

// Does a single receive of at most 256 bytes, so it suits short texts sent in one piece. A closed
// connection gives an empty string; the bracketed words make a timeout or an error readable in the
// failed comparison.
std::string ReceiveText(Socket& s) {
  char buf[256];
  if (s.WaitReadable(5000) != 1) return "<timeout>";
  const int n = s.Receive(buf, sizeof buf);
  return n < 0 ? "<error>" : std::string(buf, size_t(n));
}

TEST(Socket, ConnectSendReceiveOnLoopback) {
  Loopback lb;
  lb.Open();
  EXPECT_EQ(lb.client.WaitWritable(1000), 1);
  EXPECT_EQ(lb.client.Send("hello", 5), 5);
  EXPECT_EQ(ReceiveText(lb.peer), "hello");
  EXPECT_EQ(lb.peer.Send("中文", 4), 4);
  EXPECT_EQ(ReceiveText(lb.client), "中文");

  // Nothing waiting: a zero wait answers at once.
  EXPECT_EQ(lb.client.WaitReadable(0), 0);

  // The peer closes: readable, and a receive gives 0.
  lb.peer.Close();
  EXPECT_EQ(lb.client.WaitReadable(5000), 1);
  char c;
  EXPECT_EQ(lb.client.Receive(&c, 1), 0);
}

TEST(Socket, ReadinessWaitTimesOut) {
  Loopback lb;
  lb.Open();
  const auto t0 = steady_clock::now();
  EXPECT_EQ(lb.client.WaitReadable(300), 0);
  const auto took = duration_cast<milliseconds>(steady_clock::now() - t0).count();
  // duration_cast drops fractions, so 299.9 ms counts as 299; the limit of 290 leaves room for
  // that, and 3000 for a busy machine.
  EXPECT_GE(took, 290);
  EXPECT_LT(took, 3000);
}

TEST(Socket, ConnectFailures) {
  Socket s;
  ASSERT_TRUE(s.Create(SOCK_STREAM_TYPE));
  // Nobody listens on this port.
  EXPECT_EQ(s.Connect("127.0.0.1", testsupport::FreeLoopbackPort()), 0);
  // This error comes from the system, since the arguments were valid; the bad ones below give
  // EINVAL.
  EXPECT_EQ(Socket::LastError(), ECONNREFUSED);
  s.Close();

  // Names that do not resolve, a null host and port 0 are invalid arguments.
  struct Case {
    const char* host;
    int port;
  } cases[] = {{"nohost.invalid", 80}, {nullptr, 80}, {"127.0.0.1", 0}, {"", 80},
               {"127.0.0.1", 70000}};
  for (const auto& c : cases) {
    Socket t;
    ASSERT_TRUE(t.Create(SOCK_STREAM_TYPE));
    errno = 0;
    EXPECT_EQ(t.Connect(c.host, c.port), 0) << (c.host ? c.host : "(null)");
    EXPECT_EQ(Socket::LastError(), EINVAL) << (c.host ? c.host : "(null)");
  }

  char out[16];
  EXPECT_EQ(Socket::Resolve("nohost.invalid", out), 0);
  EXPECT_EQ(Socket::Resolve(nullptr, out), 0);
  ASSERT_EQ(Socket::Resolve("localhost", out), 1);
  EXPECT_STREQ(out, "127.0.0.1");
  ASSERT_EQ(Socket::Resolve("127.0.0.1", out), 1);
  EXPECT_STREQ(out, "127.0.0.1");
}

TEST(Socket, ConnectByName) {
  Socket server;
  ASSERT_TRUE(server.Create(SOCK_STREAM_TYPE));
  ASSERT_TRUE(server.Bind("127.0.0.1", 0));
  ASSERT_TRUE(server.Listen());
  Socket client;
  ASSERT_TRUE(client.Create(SOCK_STREAM_TYPE));
  EXPECT_EQ(client.Connect("localhost", server.LocalPort()), 1);
}

TEST(Socket, CreateTwiceAndCloseWithoutSocket) {
  Socket s;
  EXPECT_FALSE(s.IsOpen());
  s.Close();  // nothing open: nothing happens
  errno = 0;
  EXPECT_EQ(s.WaitReadable(0), 0);
  EXPECT_EQ(Socket::LastError(), EINVAL);
  EXPECT_EQ(s.WaitWritable(0), 0);

  ASSERT_TRUE(s.Create(SOCK_STREAM_TYPE));
  const int first = s.Handle();
  // A second Create is refused and leaves the first handle in place, so no open socket is lost by
  // it.
  EXPECT_EQ(s.Create(SOCK_STREAM_TYPE), 0);
  EXPECT_EQ(Socket::LastError(), EALREADY);
  EXPECT_EQ(s.Handle(), first);
  EXPECT_TRUE(s.IsOpen());
  EXPECT_TRUE(s.Bind("127.0.0.1", 0));  // still the first, usable socket
  s.Close();
  s.Close();
  EXPECT_FALSE(s.IsOpen());
  EXPECT_EQ(s.Create(7), 0);
  EXPECT_EQ(Socket::LastError(), EINVAL);
}

TEST(Socket, ShutdownFromAnotherThreadWakesABlockedReceive) {
  Loopback lb;
  lb.Open();
  // The async policy forces a thread of its own; a deferred call would not start until get and
  // would never be seen blocking.
  auto blocked = std::async(std::launch::async, [&] {
    char buf[16];
    return lb.client.Receive(buf, sizeof buf);
  });
  EXPECT_EQ(blocked.wait_for(milliseconds(50)), std::future_status::timeout);
  // Shutdown ends the connection but keeps the handle open, so the blocked thread never holds a
  // number that was closed and given to another socket.
  lb.client.Shutdown();
  ASSERT_EQ(blocked.wait_for(seconds(5)), std::future_status::ready);
  EXPECT_EQ(blocked.get(), 0);
  EXPECT_TRUE(lb.client.IsOpen());  // the owner closes it

  // A blocked readiness wait wakes too.
  Loopback other;
  other.Open();
  auto waiting = std::async(std::launch::async, [&] { return other.client.WaitReadable(20000); });
  EXPECT_EQ(waiting.wait_for(milliseconds(50)), std::future_status::timeout);
  other.client.Shutdown();
  ASSERT_EQ(waiting.wait_for(seconds(5)), std::future_status::ready);
  // The end of the connection counts as readable, hence 1 and not the 0 of a timeout.
  EXPECT_EQ(waiting.get(), 1);
}

TEST(Socket, SendToAClosedPeerFailsWithoutEndingTheProcess) {
  Loopback lb;
  lb.Open();
  lb.peer.Close();
  const std::string block(64 * 1024, 'x');
  int r = 0;
  // The first sends may still succeed, because the system buffers them before the peer's reset
  // arrives. The loop goes on until one fails, for at most 100 blocks of 64 KiB.
  for (int i = 0; i < 100 && r >= 0; ++i) r = lb.client.Send(block.data(), int(block.size()));
  EXPECT_EQ(r, SOCKET_ERROR);
  EXPECT_TRUE(Socket::LastError() == EPIPE || Socket::LastError() == ECONNRESET);
}

TEST(Socket, DestroyingClosesTheConnection) {
  Loopback lb;
  lb.Open();
  {
    // Never closed by hand: its destructor at the end of the block has to do it, which the
    // accepted peer then sees as a receive of 0.
    Socket gone;
    ASSERT_TRUE(gone.Create(SOCK_STREAM_TYPE));
    ASSERT_TRUE(gone.Connect("127.0.0.1", lb.port));
    ASSERT_EQ(lb.server.WaitReadable(5000), 1);
    // Accepting into a peer that holds a socket closes that one first.
    ASSERT_TRUE(lb.server.Accept(lb.peer, nullptr, nullptr));
  }
  ASSERT_EQ(lb.peer.WaitReadable(5000), 1);
  char c;
  EXPECT_EQ(lb.peer.Receive(&c, 1), 0);
}

TEST(Socket, DatagramsOnLoopback) {
  Socket a, b;
  ASSERT_TRUE(a.Create(SOCK_DGRAM_TYPE));
  ASSERT_TRUE(b.Create(SOCK_DGRAM_TYPE));
  ASSERT_TRUE(b.Bind("127.0.0.1", 0));
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(uint16_t(b.LocalPort()));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Sending from an unbound socket gives it a port, which ReceiveFrom reports in from, and the
  // answer goes back there.
  EXPECT_EQ(a.SendTo("ping", 4, 0, reinterpret_cast<sockaddr*>(&to), sizeof to), 4);
  ASSERT_EQ(b.WaitReadable(5000), 1);
  char buf[16];
  sockaddr_in from{};
  // Goes in as the room in from and comes back as the size of the address, which the reply passes
  // on.
  socklen_t len = sizeof from;
  EXPECT_EQ(b.ReceiveFrom(buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len), 4);
  EXPECT_EQ(std::string(buf, 4), "ping");
  EXPECT_EQ(b.SendTo("pong", 4, 0, reinterpret_cast<sockaddr*>(&from), len), 4);
  ASSERT_EQ(a.WaitReadable(5000), 1);
  EXPECT_EQ(a.Receive(buf, sizeof buf), 4);
  EXPECT_EQ(std::string(buf, 4), "pong");
}

}  // namespace
