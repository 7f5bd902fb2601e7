// The failures the socket reports by itself: an operation without a socket
// or with a bad argument returns the failure value with EINVAL, and never
// reaches the system with a stale or missing handle.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cerrno>
#include <functional>
#include <string>

#include "core/Socket.h"

namespace {

struct Case {
  const char* what;
  std::function<int(Socket&)> call;
  int failure;  // 0 for the boolean operations, SOCKET_ERROR for the counts
};

// Port and address go into the structure in network byte order, as the socket calls expect them.
sockaddr_in LoopbackAddress(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

TEST(SocketErrors, AnObjectWithoutASocketRefusesEveryOperationWithInvalidArgument) {
  // The address is well formed, so a refusal can come only from the missing socket.
  const sockaddr_in to = LoopbackAddress(9);
  const Case cases[] = {
      {"accept",
       [](Socket& s) {
         Socket peer;
         return s.Accept(peer, nullptr, nullptr);
       },
       0},
      {"connect to an address",
       [&](Socket& s) { return s.Connect(reinterpret_cast<const sockaddr*>(&to), sizeof to); }, 0},
      {"connect to a host", [](Socket& s) { return s.Connect("127.0.0.1", 9); }, 0},
      {"wait readable", [](Socket& s) { return s.WaitReadable(0); }, 0},
      {"wait writable", [](Socket& s) { return s.WaitWritable(0); }, 0},
      {"bind", [](Socket& s) { return s.Bind("127.0.0.1", 0); }, 0},
      {"listen", [](Socket& s) { return s.Listen(); }, 0},
      {"local port", [](Socket& s) { return s.LocalPort(); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Socket s;
    // Cleared for each case, so that the EINVAL checked below was set by this call and is not left
    // over from the case before.
    errno = 0;
    EXPECT_EQ(c.call(s), c.failure);
    // LocalPort is held only to its return value of 0; nothing is asked of the error it leaves.
    if (std::string(c.what) != "local port") {
      EXPECT_EQ(Socket::LastError(), EINVAL);
    }
  }
}

TEST(SocketErrors, BadArgumentsFailWithInvalidArgumentOnAnOpenSocket) {
  const sockaddr_in to = LoopbackAddress(9);
  // Never filled: the calls that get it pass a length of -1, so they must fail before they touch a
  // byte.
  char buf[4];
  const Case cases[] = {
      {"receive, negative size", [&](Socket& s) { return s.Receive(buf, -1); }, SOCKET_ERROR},
      {"receive, no buffer", [](Socket& s) { return s.Receive(nullptr, 4); }, SOCKET_ERROR},
      {"send, negative length", [&](Socket& s) { return s.Send(buf, -1); }, SOCKET_ERROR},
      {"send, no data", [](Socket& s) { return s.Send(nullptr, 4); }, SOCKET_ERROR},
      {"receive from, no buffer",
       [](Socket& s) { return s.ReceiveFrom(nullptr, 4, 0, nullptr, nullptr); }, SOCKET_ERROR},
      {"send to, negative length",
       [&](Socket& s) {
         return s.SendTo(buf, -1, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
       },
       SOCKET_ERROR},
      {"send to, no data",
       [&](Socket& s) {
         return s.SendTo(nullptr, 4, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
       },
       SOCKET_ERROR},
      {"connect, no address", [](Socket& s) { return s.Connect(nullptr, 0); }, 0},
      {"connect, no host", [](Socket& s) { return s.Connect(nullptr, 80); }, 0},
      {"connect, port 0", [](Socket& s) { return s.Connect("127.0.0.1", 0); }, 0},
      {"connect, port above 65535", [](Socket& s) { return s.Connect("127.0.0.1", 65536); }, 0},
      {"bind, negative port", [](Socket& s) { return s.Bind("127.0.0.1", -1); }, 0},
      {"bind, port above 65535", [](Socket& s) { return s.Bind("127.0.0.1", 70000); }, 0},
      {"bind, a host that does not resolve",
       [](Socket& s) { return s.Bind("no-such-host.invalid", 0); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Socket s;
    // The socket has to be open here, or EINVAL would only repeat the test above. A datagram
    // socket also connects without a listener, so a failed connect comes from its argument and not
    // from an absent server.
    ASSERT_TRUE(s.Create(SOCK_DGRAM_TYPE));
    errno = 0;
    EXPECT_EQ(c.call(s), c.failure);
    EXPECT_EQ(Socket::LastError(), EINVAL);
  }
}

TEST(SocketErrors, AnUnknownTypeOpensNothing) {
  Socket s;
  errno = 0;
  // 7 is neither of the two socket types used here, so Create has to refuse it by itself.
  EXPECT_EQ(s.Create(7), 0);
  EXPECT_EQ(Socket::LastError(), EINVAL);
  EXPECT_EQ(s.WaitWritable(0), 0) << "no socket was opened";
  // Create refuses an object that already holds a socket, so this success shows that the failed
  // call kept none.
  EXPECT_TRUE(s.Create(SOCK_STREAM_TYPE)) << "the failed call left nothing open";
}

TEST(SocketErrors, BindWithoutAHostTakesEveryAddress) {
  Socket server;
  ASSERT_TRUE(server.Create(SOCK_STREAM_TYPE));
  // Port 0 lets the system choose a free port, which LocalPort reports below.
  ASSERT_TRUE(server.Bind(nullptr, 0));
  ASSERT_TRUE(server.Listen());
  const int port = server.LocalPort();
  ASSERT_GT(port, 0);
  Socket client;
  ASSERT_TRUE(client.Create(SOCK_STREAM_TYPE));
  // The client goes to the loopback address, which the server never named: a null host has to
  // cover it.
  EXPECT_TRUE(client.Connect("127.0.0.1", port));
}

TEST(SocketErrors, AcceptIntoAPeerThatHoldsASocketClosesTheOldOne) {
  Socket server;
  ASSERT_TRUE(server.Create(SOCK_STREAM_TYPE));
  ASSERT_TRUE(server.Bind("127.0.0.1", 0));
  ASSERT_TRUE(server.Listen());
  Socket client;
  ASSERT_TRUE(client.Create(SOCK_STREAM_TYPE));
  // The connect succeeds before the accept runs, because the system completes the handshake for a
  // listening socket. One thread can therefore play both sides.
  ASSERT_TRUE(client.Connect("127.0.0.1", server.LocalPort()));

  // The peer still holds a bound datagram socket: after the accept it holds
  // the connection, and the datagram socket's port is free again.
  Socket peer;
  ASSERT_TRUE(peer.Create(SOCK_DGRAM_TYPE));
  ASSERT_TRUE(peer.Bind("127.0.0.1", 0));
  // Read before the accept: afterwards peer stands for the connection, and the datagram socket's
  // port could no longer be asked for.
  const int oldPort = peer.LocalPort();
  ASSERT_EQ(server.WaitReadable(5000), 1);
  ASSERT_TRUE(server.Accept(peer, nullptr, nullptr));
  // The two bytes have to come out of peer, which shows that it now holds the accepted connection
  // and not its former datagram socket.
  EXPECT_EQ(client.Send("ok", 2), 2);
  ASSERT_EQ(peer.WaitReadable(5000), 1);
  char buf[2];
  EXPECT_EQ(peer.Receive(buf, 2), 2);

  Socket again;
  ASSERT_TRUE(again.Create(SOCK_DGRAM_TYPE));
  EXPECT_TRUE(again.Bind("127.0.0.1", oldPort)) << "the old socket was closed";
}

}  // namespace
