/*
 * Wraps one IPv4 descriptor in calls that report failure by return value: 0 from the setup and
 * wait calls, SOCKET_ERROR from the transfers. Create, or Accept on behalf of its peer, fills
 * m_socket; Bind and Listen then prepare a server or Connect a client, and Close or the destructor
 * gives the descriptor up. Host text goes through HostAddress, which falls back on Resolve.
 * Blocking calls run without holding m_handleMu, so Shutdown can take it from another thread and
 * wake them.
 */
#include "core/Socket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace {

// A blocking call interrupted by a signal is simply made again.
template <class F>
auto RetryOnInterrupt(F call) {
  for (;;) {
    auto r = call();
    // errno means something only after a negative result, so r is tested first.
    if (r >= 0 || errno != EINTR) return r;
  }
}

// Reads a host given as dotted text (or the other IPv4 forms inet_aton
// takes) or, failing that, as a name.
bool HostAddress(const char* host, in_addr* addr) {
  // Numeric text is tried first and needs no resolver; inet_aton also takes short forms, so "10.1"
  // is 10.0.0.1.
  if (inet_aton(host, addr) != 0) return true;
  char dotted[16];
  if (!Socket::Resolve(host, dotted)) return false;
  return inet_aton(dotted, addr) != 0;
}

// Waits until fd reports one of the wanted events, or timeoutMs of real time
// passed; a signal does not end the wait early.
int WaitFor(int fd, short events, short ready, unsigned timeoutMs) {
  using Clock = std::chrono::steady_clock;
  // Fixed once, so a wait of 1000 ms interrupted after 300 goes on for about 700 instead of
  // starting over.
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    const int waitMs = left <= 0 ? 0 : left > 0x7FFFFFFF ? 0x7FFFFFFF : int(left);
    pollfd p{fd, events, 0};
    const int r = ::poll(&p, 1, waitMs);
    // poll reports POLLERR, POLLHUP and POLLNVAL even when not asked for, so a positive result
    // alone is not readiness; an invalid descriptor gives POLLNVAL, which no ready mask here
    // holds, and so 0.
    if (r > 0) return (p.revents & ready) ? 1 : 0;
    if (r == 0) return 0;
    if (errno != EINTR) return 0;
  }
}

}  // namespace

Socket::Socket() = default;

Socket::~Socket() { Close(); }

int Socket::Create(int type, int, int) {
  if (m_socket != INVALID_SOCKET) {
    errno = EALREADY;
    return 0;
  }
  int sysType;
  if (type == SOCK_STREAM_TYPE) {
    sysType = SOCK_STREAM;
  } else if (type == SOCK_DGRAM_TYPE) {
    sysType = SOCK_DGRAM;
  } else {
    errno = EINVAL;
    return 0;
  }
  const int fd = ::socket(AF_INET, sysType | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  // Taken only to publish the descriptor, so a concurrent Shutdown sees either INVALID_SOCKET or
  // the finished one.
  std::lock_guard<std::mutex> lock(m_handleMu);
  m_socket = fd;
  return 1;
}

void Socket::Close() {
  std::lock_guard<std::mutex> lock(m_handleMu);
  if (m_socket == INVALID_SOCKET) return;
  const int saved = errno;  // callers read the error of the call that failed
  ::close(m_socket);
  // Reset under the same lock as the close, which also makes a second Close do nothing.
  m_socket = INVALID_SOCKET;
  errno = saved;
}

void Socket::Shutdown() {
  std::lock_guard<std::mutex> lock(m_handleMu);
  if (m_socket == INVALID_SOCKET) return;
  const int saved = errno;
  ::shutdown(m_socket, SHUT_RDWR);
  errno = saved;
}

int Socket::Resolve(const char* host, char* out) {
  if (!host || !*host || !out) return 0;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  // Naming one socket type keeps getaddrinfo from listing the same address once per type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  if (::getaddrinfo(host, nullptr, &hints, &res) != 0 || !res) return 0;
  int ok = 0;
  for (addrinfo* a = res; a; a = a->ai_next) {
    if (a->ai_family != AF_INET || !a->ai_addr) continue;
    const auto* in = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
    ok = ::inet_ntop(AF_INET, &in->sin_addr, out, 16) ? 1 : 0;
    break;
  }
  ::freeaddrinfo(res);
  return ok;
}

int Socket::Accept(Socket& peer, sockaddr* addr, socklen_t* len) {
  if (m_socket == INVALID_SOCKET) {
    errno = EINVAL;
    return 0;
  }
  const int fd = RetryOnInterrupt([&] { return ::accept4(m_socket, addr, len, SOCK_CLOEXEC); });
  if (fd < 0) return 0;
  // Done only after accept4 succeeded, so a failed Accept leaves peer as it was. It must also
  // precede the lock below: Close takes the same non-recursive mutex.
  peer.Close();  // a socket the peer object still held would leak
  std::lock_guard<std::mutex> lock(peer.m_handleMu);
  peer.m_socket = fd;
  return 1;
}

int Socket::Connect(const sockaddr* addr, socklen_t len) {
  if (m_socket == INVALID_SOCKET || !addr) {
    errno = EINVAL;
    return 0;
  }
  return ::connect(m_socket, addr, len) == 0 ? 1 : 0;
}

int Socket::Connect(const char* host, int port) {
  // Checked before the cast to 16 bits, where 65536 would wrap to 0.
  if (!host || port <= 0 || port > 0xFFFF) {
    errno = EINVAL;
    return 0;
  }
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  if (!HostAddress(host, &a.sin_addr)) {
    errno = EINVAL;
    return 0;
  }
  // Goes through the virtual address overload, which makes the check for a closed socket; that
  // check therefore comes after any name lookup.
  return Connect(reinterpret_cast<const sockaddr*>(&a), sizeof a);
}

int Socket::Receive(void* buf, int size, int flags) {
  // A negative size would turn into a huge size_t in the call below; a null buffer is accepted
  // only with size 0.
  if (size < 0 || (!buf && size > 0)) {
    errno = EINVAL;
    return SOCKET_ERROR;
  }
  const ssize_t r = RetryOnInterrupt([&] { return ::recv(m_socket, buf, size_t(size), flags); });
  // 0 is passed on as it is: on a stream with a non-zero size it means the other side has finished
  // sending.
  return r < 0 ? SOCKET_ERROR : int(r);
}

int Socket::Send(const void* data, int len, int flags) {
  if (len < 0 || (!data && len > 0)) {
    errno = EINVAL;
    return SOCKET_ERROR;
  }
  const ssize_t r = RetryOnInterrupt(
      [&] { return ::send(m_socket, data, size_t(len), flags | MSG_NOSIGNAL); });
  // May be less than len, since one successful send is not followed by another for the rest.
  return r < 0 ? SOCKET_ERROR : int(r);
}

int Socket::ReceiveFrom(void* buf, int size, int flags, sockaddr* from, socklen_t* fromLen) {
  if (size < 0 || (!buf && size > 0)) {
    errno = EINVAL;
    return SOCKET_ERROR;
  }
  const ssize_t r = RetryOnInterrupt(
      [&] { return ::recvfrom(m_socket, buf, size_t(size), flags, from, fromLen); });
  return r < 0 ? SOCKET_ERROR : int(r);
}

int Socket::SendTo(const void* data, int len, int flags, const sockaddr* to, socklen_t toLen) {
  if (len < 0 || (!data && len > 0)) {
    errno = EINVAL;
    return SOCKET_ERROR;
  }
  const ssize_t r = RetryOnInterrupt(
      [&] { return ::sendto(m_socket, data, size_t(len), flags | MSG_NOSIGNAL, to, toLen); });
  return r < 0 ? SOCKET_ERROR : int(r);
}

// Ready means what select reports: a receive (send) would not block, which
// includes a closed or failed connection, where it returns at once.
int Socket::WaitReadable(unsigned timeoutMs) {
  // poll ignores a negative descriptor and would sleep for the whole time-out, so a closed socket
  // is refused here at once.
  if (m_socket == INVALID_SOCKET) {
    errno = EINVAL;
    return 0;
  }
  return WaitFor(m_socket, POLLIN, POLLIN | POLLHUP | POLLERR, timeoutMs);
}

int Socket::WaitWritable(unsigned timeoutMs) {
  if (m_socket == INVALID_SOCKET) {
    errno = EINVAL;
    return 0;
  }
  return WaitFor(m_socket, POLLOUT, POLLOUT | POLLERR, timeoutMs);
}

int Socket::Bind(const char* host, int port) {
  if (m_socket == INVALID_SOCKET || port < 0 || port > 0xFFFF) {
    errno = EINVAL;
    return 0;
  }
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  // No host means every local interface.
  if (!host || !*host) {
    a.sin_addr.s_addr = htonl(INADDR_ANY);
  } else if (!HostAddress(host, &a.sin_addr)) {
    errno = EINVAL;
    return 0;
  }
  return ::bind(m_socket, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0 ? 1 : 0;
}

int Socket::Listen(int backlog) {
  if (m_socket == INVALID_SOCKET) {
    errno = EINVAL;
    return 0;
  }
  return ::listen(m_socket, backlog) == 0 ? 1 : 0;
}

int Socket::LocalPort() const {
  // 0 stands for a closed socket, a failed query and a socket not yet bound alike; after a Bind to
  // port 0 this gives the port the system chose.
  if (m_socket == INVALID_SOCKET) return 0;
  sockaddr_in a{};
  socklen_t len = sizeof a;
  if (::getsockname(m_socket, reinterpret_cast<sockaddr*>(&a), &len) != 0) return 0;
  return ntohs(a.sin_port);
}

// errno belongs to the calling thread, so read it on the thread whose call failed, before another
// call changes it.
int Socket::LastError() { return errno; }
