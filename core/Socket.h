// A thin blocking IPv4 socket. Time-outs come from readiness waits; there is
// no buffering, retrying or framing. Errors are left in errno (LastError()).
// SIGPIPE never ends the process: sends use MSG_NOSIGNAL.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <mutex>

#include "platform/Types.h"

constexpr int SOCK_STREAM_TYPE = 1;
constexpr int SOCK_DGRAM_TYPE = 2;
constexpr int INVALID_SOCKET = -1;
constexpr int SOCKET_ERROR = -1;

class Socket {
 public:
  Socket();
  virtual ~Socket();
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  // type 1 stream, 2 datagram. Fails with EALREADY when a socket is open.
  int Create(int type, int unused1 = 0, int unused2 = 0);
  void Close();
  // Wakes a thread blocked in Receive/Send/WaitReadable on this socket from
  // another thread without closing the descriptor (the owner closes it).
  void Shutdown();
  // First IPv4 address of host as dotted text into out (>= 16 bytes).
  static int Resolve(const char* host, char* out);

  virtual int Accept(Socket& peer, sockaddr* addr, socklen_t* len);
  virtual int Connect(const sockaddr* addr, socklen_t len);
  // Dotted text or a name; null host or port 0 gives EINVAL.
  virtual int Connect(const char* host, int port);
  virtual int Receive(void* buf, int size, int flags = 0);
  virtual int Send(const void* data, int len, int flags = 0);
  virtual int ReceiveFrom(void* buf, int size, int flags, sockaddr* from, socklen_t* fromLen);
  virtual int SendTo(const void* data, int len, int flags, const sockaddr* to, socklen_t toLen);
  // 1 when ready within timeoutMs of real time, 0 on time-out or error.
  virtual int WaitReadable(unsigned timeoutMs);
  virtual int WaitWritable(unsigned timeoutMs);

  // Extras of this platform.
  int Bind(const char* host, int port);  // port 0: ephemeral
  int Listen(int backlog = 16);
  int LocalPort() const;
  int Handle() const { return m_socket; }
  bool IsOpen() const { return m_socket != INVALID_SOCKET; }
  static int LastError();

 protected:
  int m_socket = INVALID_SOCKET;

 private:
  // Orders Shutdown (any thread) against the owner's Create, Accept and
  // Close, so a shutdown never reaches a descriptor number already reused.
  std::mutex m_handleMu;
};
