// The stream layer: parser hooks that build top-level elements, the TCP
// transport, the stream header, reads, writes and disconnects.

#include "xmpp/IksStream.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/Clock.h"

namespace parvel {

void SaslAnswer(iksparser* prs, const std::string& user, const std::string& pass,
                const std::string& serverName, iks* challenge);

namespace {

constexpr size_t kReadBufferSize = 4096;
constexpr unsigned kFlagAdoptedSocket = 1;

// The default transport's socket object.
struct TcpConn {
  int fd;
};

// One per parser; the parser's user data.
struct StreamState {
  iksparser* prs = nullptr;
  ikstack* stack = nullptr;
  std::string name_space;
  void* user_data = nullptr;
  iksStreamHook* streamHook = nullptr;
  iksLogHook* logHook = nullptr;
  std::string server_name;
  iks* current = nullptr;
  char* buf = nullptr;
  unsigned flags = 0;
  std::string sasl_user, sasl_pass;

  // Element caps.
  size_t maxElementBytes = kDefaultMaxElementBytes;
  int maxDepth = kDefaultMaxDepth;
  size_t maxElements = kDefaultMaxElements;
  size_t elements = 0;  // elements of the top-level element being built
  size_t pendingBytes = 0;  // bytes fed since the last complete top-level element
  std::atomic<bool> timedOut{false};  // the last iks_recv ended on a silent wait
  uint64_t wholeElements = 0;  // top-level elements read whole (the stream's start and end too)
  bool roster = false;      // the element being built is a roster (its own caps)
  int depth = 0;
  // The first bytes of a UTF-8 character whose last bytes have not arrived
  // yet, held at the start of buf for the next read.
  size_t carry = 0;

  // Connection. mu guards trans, sock and the phase flags; writeMu is held
  // across a whole write (and across closing, so no write sees a closed or
  // reused descriptor). Lock order: writeMu, then mu.
  std::mutex mu;
  std::mutex writeMu;
  const ikstransport* trans = nullptr;
  void* sock = nullptr;
  bool reading = false;     // a thread is inside iks_recv
  bool connecting = false;  // a thread is inside a connect
  int connectFd = -1;       // the socket being connected
  std::atomic<bool> abort{false};  // a disconnect came while reading or connecting
};

StreamState* State(iksparser* prs) { return static_cast<StreamState*>(iks_user_data(prs)); }

// ---- the default TCP transport ----

int ResolveIPv4(const char* host, in_addr* out) {
  if (!host) return IKS_R_NODNS;
  if (inet_pton(AF_INET, host, out) != 1) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &res) != 0 || !res) return IKS_R_NODNS;
    *out = reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr;
    freeaddrinfo(res);
  }
  // A name that resolves to the broadcast address is treated as a failed
  // look-up: no server can be reached there.
  if (out->s_addr == INADDR_NONE) return IKS_R_NODNS;
  return IKS_R_OK;
}

int TcpConnect(iksparser* prs, void** socketptr, const char* server, int port) {
  StreamState* st = State(prs);
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return IKS_R_NOSOCK;
  in_addr addr{};
  int r = ResolveIPv4(server, &addr);
  if (r != IKS_R_OK) {
    ::close(fd);
    return r;
  }
  {
    std::lock_guard<std::mutex> lock(st->mu);
    st->connectFd = fd;
  }
  auto fail = [&](int code) {
    {
      std::lock_guard<std::mutex> lock(st->mu);
      st->connectFd = -1;
    }
    ::close(fd);
    return code;
  };
  // Connect without blocking, so that a disconnect from another thread can
  // abandon a connect that would otherwise hang for minutes.
  int fl = fcntl(fd, F_GETFL, 0);
  fcntl(fd, F_SETFL, fl | O_NONBLOCK);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  sa.sin_addr = addr;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    if (errno != EINPROGRESS) return fail(IKS_R_NOCONN);
    for (;;) {
      if (st->abort.load()) return fail(IKS_R_NOCONN);
      pollfd p{fd, POLLOUT, 0};
      int n = ::poll(&p, 1, 50);
      if (n < 0 && errno != EINTR) return fail(IKS_R_NOCONN);
      if (n > 0) break;
    }
    int err = 0;
    socklen_t len = sizeof err;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0)
      return fail(IKS_R_NOCONN);
  }
  fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
  {
    std::lock_guard<std::mutex> lock(st->mu);
    st->connectFd = -1;
  }
  *socketptr = new TcpConn{fd};
  return IKS_R_OK;
}

int TcpSend(void* socket, const char* data, size_t len) {
  int fd = static_cast<TcpConn*>(socket)->fd;
  // A send may take only part of the text: go on until all of it is out.
  // While the peer takes nothing, the write waits for room in slices of
  // program-clock time; once kSendTimeoutMs passed without the text going
  // out, the connection is shut down (its reader then ends as on a lost
  // connection) and the write fails.
  Clock& clock = ProgramClock();
  const uint64_t deadline = clock.NowMs() + kSendTimeoutMs;
  while (len > 0) {
    ssize_t n = ::send(fd, data, len, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return IKS_R_RWERR;
      const uint64_t now = clock.NowMs();
      if (now >= deadline) {
        ::shutdown(fd, SHUT_RDWR);
        return IKS_R_RWERR;
      }
      pollfd p{fd, POLLOUT, 0};
      int r = ::poll(&p, 1, static_cast<int>(clock.RealSliceMs(static_cast<uint32_t>(deadline - now))));
      if (r < 0 && errno != EINTR) return IKS_R_RWERR;
      if (r > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)) && !(p.revents & POLLOUT)) return IKS_R_RWERR;
      continue;
    }
    if (n == 0) return IKS_R_RWERR;
    data += n;
    len -= static_cast<size_t>(n);
  }
  return IKS_R_OK;
}

// What TcpRecv answers when its wait ran out (a failure like any negative
// count, told apart for iks_recv_timed_out).
constexpr int kRecvTimedOut = -2;

int TcpRecv(void* socket, char* buffer, size_t buf_len, int timeout) {
  int fd = static_cast<TcpConn*>(socket)->fd;
  auto receive = [&]() -> int {
    for (;;) {
      ssize_t n = ::recv(fd, buffer, buf_len, 0);
      if (n < 0 && errno == EINTR) continue;
      return n > 0 ? static_cast<int>(n) : -1;  // a closed peer is a failure
    }
  };
  if (timeout < 0) return receive();
  // The read fails once silent 5 s slices add up to the time-out, i.e. at
  // the first multiple of 5 s not below it. The wait runs to that point in
  // one go, so a silent connection costs no wake-ups meanwhile (a test
  // clock still wakes it in short slices to look at its time).
  Clock& clock = ProgramClock();
  const uint64_t slices = timeout == 0 ? 1 : (static_cast<uint64_t>(timeout) + kRecvSliceMs - 1) / kRecvSliceMs;
  const uint64_t deadline = clock.NowMs() + slices * kRecvSliceMs;
  for (;;) {
    const uint64_t now = clock.NowMs();
    if (now >= deadline) return kRecvTimedOut;
    const uint64_t left = std::min<uint64_t>(deadline - now, uint64_t(INT32_MAX));
    pollfd p{fd, POLLIN | POLLPRI, 0};
    int n = ::poll(&p, 1, static_cast<int>(clock.RealSliceMs(static_cast<uint32_t>(left))));
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n > 0) return receive();
  }
}

void TcpClose(void* socket) {
  auto* c = static_cast<TcpConn*>(socket);
  ::close(c->fd);
  delete c;
}

// Wakes whoever waits on the socket, without closing it. Caller holds mu.
void ShutdownLocked(StreamState* st) {
  if (st->trans == &iks_default_transport && st->sock)
    ::shutdown(static_cast<TcpConn*>(st->sock)->fd, SHUT_RDWR);
  if (st->connectFd >= 0) ::shutdown(st->connectFd, SHUT_RDWR);
}

// Closes the connection once no write is under way.
void CloseTransport(StreamState* st) {
  {
    std::lock_guard<std::mutex> lock(st->mu);
    if (!st->trans) return;
    ShutdownLocked(st);  // a blocked writer gives up its lock
  }
  std::lock_guard<std::mutex> wlock(st->writeMu);
  std::lock_guard<std::mutex> lock(st->mu);
  if (st->trans && st->trans->close && st->sock) st->trans->close(st->sock);
  st->trans = nullptr;
  st->sock = nullptr;
}

// ---- parser hooks ----

// An iq's child query of the roster namespace.
bool IsRosterQuery(iks* top, const char* name, char** atts) {
  if (std::strcmp(iks_name(top), "iq") != 0 || std::strcmp(name, "query") != 0 || !atts) return false;
  for (int i = 0; atts[i]; i += 2)
    if (std::strcmp(atts[i], "xmlns") == 0) return atts[i + 1] && std::strcmp(atts[i + 1], "jabber:iq:roster") == 0;
  return false;
}

size_t ElementCap(const StreamState* st) {
  return st->roster ? std::max(st->maxElements, kRosterMaxElements) : st->maxElements;
}

size_t ByteCap(const StreamState* st) {
  return st->roster ? std::max(st->maxElementBytes, kRosterMaxElementBytes) : st->maxElementBytes;
}

int TagHook(void* ud, char* name, char** atts, int type) {
  auto* st = static_cast<StreamState*>(ud);
  if (type == IKS_OPEN || type == IKS_SINGLE) {
    iks* x;
    if (st->current) {
      // Empty elements cost far more memory than their bytes: their number
      // is capped as well as the bytes.
      if (st->depth == 1 && !st->roster && IsRosterQuery(st->current, name, atts)) st->roster = true;
      if (st->depth >= st->maxDepth || ++st->elements > ElementCap(st)) return IKS_R_NOMEM;
      x = iks_insert(st->current, name);
      ++st->depth;
    } else {
      st->roster = false;
      // Most stanzas are a few hundred bytes: their tree starts small and
      // its chunks double as it grows. Stanzas waiting for the host thus
      // hold little memory, which a burst of thousands makes count.
      x = iks_new_within(name, iks_stack_new(256, 256));
      st->depth = 1;
      st->elements = 1;
    }
    if (!x) return IKS_R_NOMEM;
    if (atts) {
      for (int i = 0; atts[i]; i += 2) iks_insert_attrib(x, atts[i], atts[i + 1]);
    }
    if (!st->current && std::strcmp(name, "stream:stream") == 0) {
      st->depth = 0;
      st->pendingBytes = 0;
      ++st->wholeElements;
      return st->streamHook(st->user_data, IKS_STREAM_START, x);
    }
    st->current = x;
  }
  if (type == IKS_CLOSE || type == IKS_SINGLE) {
    iks* x = st->current;
    if (!x) {
      ++st->wholeElements;
      return st->streamHook(st->user_data, IKS_STREAM_STOP, nullptr);
    }
    --st->depth;
    if (iks* parent = iks_parent(x)) {
      st->current = parent;
      return IKS_R_OK;
    }
    st->current = nullptr;
    st->depth = 0;
    st->pendingBytes = 0;
    ++st->wholeElements;
    const char* n = iks_name(x);
    if (std::strcmp(n, "challenge") == 0) {
      SaslAnswer(st->prs, st->sasl_user, st->sasl_pass, st->server_name, x);
      return IKS_R_OK;
    }
    if (std::strcmp(n, "stream:error") == 0) return st->streamHook(st->user_data, IKS_STREAM_ERROR, x);
    return st->streamHook(st->user_data, IKS_STREAM_NORMAL, x);
  }
  return IKS_R_OK;
}

int CDataHook(void* ud, char* data, size_t len) {
  auto* st = static_cast<StreamState*>(ud);
  if (st->current) {
    if (!iks_insert_cdata(st->current, data, len)) return IKS_R_NOMEM;
  } else {
    st->pendingBytes = 0;  // text between elements is dropped
  }
  return IKS_R_OK;
}

// Runs when the parser is reset or deleted.
void DeleteHook(void* ud) {
  auto* st = static_cast<StreamState*>(ud);
  CloseTransport(st);
  if (st->current) iks_delete(iks_root(st->current));
  st->current = nullptr;
  st->flags = 0;
  st->depth = 0;
  st->pendingBytes = 0;
  st->carry = 0;
}

// How many bytes at the end of data begin a UTF-8 character that is not
// complete yet (0 to 3). iksemel's parser loses the rest of such a character
// when it continues in the next buffer inside an attribute value, so a read
// never ends in the middle of one.
size_t IncompleteUtf8Tail(const char* data, size_t len) {
  for (size_t back = 1; back <= 3 && back <= len; ++back) {
    const unsigned char c = static_cast<unsigned char>(data[len - back]);
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return need > back ? back : 0;
  }
  return 0;
}

bool EnsureBuffer(StreamState* st) {
  if (!st->buf) st->buf = static_cast<char*>(iks_stack_alloc(st->stack, kReadBufferSize));
  return st->buf != nullptr;
}

}  // namespace

const ikstransport iks_default_transport = {0, TcpConnect, TcpSend, TcpRecv, TcpClose, nullptr};

iksparser* iks_stream_new(const char* name_space, void* user_data, iksStreamHook* streamHook) {
  ikstack* s = iks_stack_new(256, 256);
  if (!s) return nullptr;
  auto* st = new (std::nothrow) StreamState;
  if (!st) {
    iks_stack_delete(s);
    return nullptr;
  }
  st->stack = s;
  st->name_space = name_space ? name_space : "";
  st->user_data = user_data;
  st->streamHook = streamHook;
  iksparser* prs = iks_sax_extend(s, st, TagHook, CDataHook, DeleteHook);
  if (!prs) {
    delete st;
    iks_stack_delete(s);
    return nullptr;
  }
  st->prs = prs;
  return prs;
}

void iks_stream_delete(iksparser* prs) {
  if (!prs) return;
  StreamState* st = State(prs);
  iks_parser_delete(prs);  // runs the delete hook and frees the stack
  delete st;
}

void iks_format_header(char* out, size_t size, const char* name_space, const char* to,
                       uint32_t sessionId, uint32_t seed) {
  if (sessionId != 0) {
    std::snprintf(out, size,
                  "<?xml version='1.0'?><stream:stream xmlns:stream='http://etherx.jabber.org/streams'"
                  " xmlns='%s' to='%s' version='1.0' id='%x' hash='%x'>",
                  name_space, to ? to : "", sessionId, seed);
  } else {
    std::snprintf(out, size,
                  "<?xml version='1.0'?><stream:stream xmlns:stream='http://etherx.jabber.org/streams'"
                  " xmlns='%s' to='%s' version='1.0'>",
                  name_space, to ? to : "");
  }
}

int iks_send_header(iksparser* prs, const char* to, uint32_t sessionId, uint32_t seed) {
  StreamState* st = State(prs);
  std::string text(256 + st->name_space.size() + (to ? std::strlen(to) : 0), '\0');
  iks_format_header(text.data(), text.size(), st->name_space.c_str(), to, sessionId, seed);
  int r = parvel::iks_send_raw(prs, text.c_str());
  if (r == IKS_R_OK) st->server_name = to ? to : "";
  return r;
}

int iks_connect_with(iksparser* prs, const char* host, int port, const char* to,
                     const ikstransport* trans, uint32_t sessionId, uint32_t seed) {
  StreamState* st = State(prs);
  if (!trans || !trans->connect) return IKS_R_NOTSUPP;
  if (!EnsureBuffer(st)) return IKS_R_NOMEM;
  bool hadConnection;
  {
    std::lock_guard<std::mutex> lock(st->mu);
    hadConnection = st->trans != nullptr;
  }
  if (hadConnection) parvel::iks_disconnect(prs);
  {
    std::lock_guard<std::mutex> lock(st->mu);
    st->connecting = true;
    st->abort = false;
  }
  void* sock = nullptr;
  int r = trans->connect(prs, &sock, host, port);
  bool aborted = false;
  {
    std::lock_guard<std::mutex> lock(st->mu);
    st->connecting = false;
    if (r == IKS_R_OK) {
      aborted = st->abort.load();
      if (!aborted) {
        st->trans = trans;
        st->sock = sock;
      }
    }
    st->abort = false;
  }
  if (r != IKS_R_OK) return r;
  if (aborted) {
    if (trans->close) trans->close(sock);
    return IKS_R_NOCONN;
  }
  return parvel::iks_send_header(prs, to, sessionId, seed);
}

int iks_connect_tcp(iksparser* prs, const char* to, const char* host, int port, uint32_t sessionId,
                    uint32_t seed) {
  return iks_connect_with(prs, host, port, to, &iks_default_transport, sessionId, seed);
}

int iks_connect_via(iksparser* prs, const char* host, int port, const char* to) {
  return iks_connect_with(prs, host, port, to, &iks_default_transport, 0, 0);
}

int iks_connect_send(iksparser* prs, const char* host, int port, const char* text, size_t len) {
  StreamState* st = State(prs);
  if (!EnsureBuffer(st)) return IKS_R_NOMEM;
  {
    std::lock_guard<std::mutex> lock(st->mu);
    st->connecting = true;
    st->abort = false;
  }
  void* sock = nullptr;
  int r = TcpConnect(prs, &sock, host, port);
  bool aborted = false;
  {
    std::lock_guard<std::mutex> lock(st->mu);
    st->connecting = false;
    if (r == IKS_R_OK) {
      aborted = st->abort.load();
      if (!aborted) {
        st->trans = &iks_default_transport;
        st->sock = sock;
      }
    }
    st->abort = false;
  }
  if (r != IKS_R_OK) return r;
  if (aborted) {
    TcpClose(sock);
    return IKS_R_NOCONN;
  }
  std::lock_guard<std::mutex> wlock(st->writeMu);
  return TcpSend(sock, text, len);
}

int iks_connect_async(iksparser*, const char*, int, void*, iksAsyncNotify*) {
  return IKS_R_NOTSUPP;  // the default transport has no asynchronous connect
}

int iks_connect_fd(iksparser* prs, int fd) {
  StreamState* st = State(prs);
  if (!EnsureBuffer(st)) return IKS_R_NOMEM;
  std::lock_guard<std::mutex> lock(st->mu);
  st->trans = &iks_default_transport;
  st->sock = new TcpConn{fd};
  st->flags |= kFlagAdoptedSocket;
  return IKS_R_OK;
}

int iks_fd(iksparser* prs) {
  StreamState* st = State(prs);
  std::lock_guard<std::mutex> lock(st->mu);
  if (st->trans == &iks_default_transport && st->sock) return static_cast<TcpConn*>(st->sock)->fd;
  return -1;
}

bool iks_connecting(iksparser* prs) {
  StreamState* st = State(prs);
  std::lock_guard<std::mutex> lock(st->mu);
  return st->connecting;
}

void* iks_stream_user_data(iksparser* prs) { return State(prs)->user_data; }

void iks_set_log_hook(iksparser* prs, iksLogHook* logHook) { State(prs)->logHook = logHook; }

void iks_set_sasl_auth(iksparser* prs, const char* user, const char* pass) {
  StreamState* st = State(prs);
  st->sasl_user = user ? user : "";
  st->sasl_pass = pass ? pass : "";
}

void iks_set_limits(iksparser* prs, size_t maxElementBytes, int maxDepth) {
  StreamState* st = State(prs);
  st->maxElementBytes = maxElementBytes;
  st->maxDepth = maxDepth;
}

void iks_set_max_elements(iksparser* prs, size_t maxElements) { State(prs)->maxElements = maxElements; }

bool iks_recv_timed_out(iksparser* prs) { return State(prs)->timedOut.load(); }

namespace {

// The read loop of iks_recv and iks_recv_elements. With elementsOnly, the
// time-out counts from the call or from the last read that brought an
// element, whole or in part; a read of text between elements only waits
// for what is left of it.
int Receive(iksparser* prs, int timeout, bool elementsOnly) {
  StreamState* st = State(prs);
  const ikstransport* trans;
  void* sock;
  {
    std::lock_guard<std::mutex> lock(st->mu);
    if (!st->trans) return IKS_R_NOCONN;
    trans = st->trans;
    sock = st->sock;
    st->reading = true;
  }
  int ret = IKS_R_OK;
  st->timedOut.store(false);
  Clock& clock = ProgramClock();
  uint64_t lifeMs = elementsOnly && timeout >= 0 ? clock.NowMs() : 0;
  for (;;) {
    if (!trans->recv) {
      ret = IKS_R_NOTSUPP;
      break;
    }
    if (st->abort.load()) {
      ret = IKS_R_RWERR;
      break;
    }
    int wait = timeout;
    if (elementsOnly && timeout >= 0) {
      const uint64_t since = clock.NowMs() - lifeMs;
      if (since >= static_cast<uint64_t>(timeout)) {
        st->timedOut.store(trans == &iks_default_transport);
        ret = IKS_R_RWERR;
        break;
      }
      wait = timeout - static_cast<int>(since);
    }
    const size_t carried = st->carry;
    int len = trans->recv(sock, st->buf + carried, kReadBufferSize - 1 - carried, wait);
    if (len < 0) {
      st->timedOut.store(trans == &iks_default_transport && len == kRecvTimedOut);
      ret = IKS_R_RWERR;
      break;
    }
    if (len == 0) break;
    if (st->logHook) st->logHook(st->user_data, st->buf + carried, static_cast<size_t>(len), 1);
    st->pendingBytes += static_cast<size_t>(len);
    const size_t have = carried + static_cast<size_t>(len);
    st->carry = IncompleteUtf8Tail(st->buf, have);
    const size_t whole = have - st->carry;
    char held[4];
    std::memcpy(held, st->buf + whole, st->carry);
    st->buf[whole] = '\0';
    const uint64_t wholeBefore = st->wholeElements;
    ret = whole ? ::iks_parse(prs, st->buf, whole, 0) : IKS_R_OK;
    std::memcpy(st->buf, held, st->carry);
    // An element came whole, or one is under way (a long one arrives in
    // many reads).
    if (elementsOnly && (st->wholeElements != wholeBefore || st->current)) lifeMs = clock.NowMs();
    if (ret != IKS_R_OK) break;
    if (st->pendingBytes > ByteCap(st)) {
      ret = IKS_R_NOMEM;
      break;
    }
  }
  bool closeNow;
  {
    std::lock_guard<std::mutex> lock(st->mu);
    st->reading = false;
    closeNow = st->abort.exchange(false);
  }
  // A disconnect asked for while this thread was reading: the reader is the
  // one that closes the socket and resets the parser.
  if (closeNow) {
    CloseTransport(st);
    iks_parser_reset(prs);
  }
  return ret;
}

}  // namespace

int iks_recv(iksparser* prs, int timeout) { return Receive(prs, timeout, false); }

int iks_recv_elements(iksparser* prs, int timeout) { return Receive(prs, timeout, true); }

int iks_send_raw(iksparser* prs, const char* text) {
  StreamState* st = State(prs);
  if (!text) return IKS_R_OK;
  size_t len = std::strlen(text);
  int r;
  {
    std::lock_guard<std::mutex> wlock(st->writeMu);
    const ikstransport* trans;
    void* sock;
    {
      std::lock_guard<std::mutex> lock(st->mu);
      trans = st->trans;
      sock = st->sock;
    }
    if (!trans) return IKS_R_NOCONN;
    if (!trans->send) return IKS_R_NOTSUPP;
    r = trans->send(sock, text, len);
  }
  if (r == IKS_R_OK && st->logHook) st->logHook(st->user_data, text, len, 0);
  return r;
}

int iks_send(iksparser* prs, iks* node) {
  if (!node) return IKS_R_OK;
  char* text = iks_string(iks_stack(node), node);
  if (!text) return IKS_R_NOMEM;
  return parvel::iks_send_raw(prs, text);
}

void iks_disconnect(iksparser* prs) {
  StreamState* st = State(prs);
  {
    std::lock_guard<std::mutex> lock(st->mu);
    ShutdownLocked(st);
    if (st->reading || st->connecting) {
      // Another thread is inside the parser or the connect: it closes.
      st->abort = true;
      return;
    }
  }
  CloseTransport(st);
  iks_parser_reset(prs);
}

// ---- stanza makers ----

iks* iks_make_pres(int show, const char* status) {
  iks* x = iks_new("presence");
  if (!x) return nullptr;
  switch (show) {
    case IKS_SHOW_UNAVAILABLE: iks_insert_attrib(x, "type", "unavailable"); break;
    case IKS_SHOW_CHAT: iks_insert_cdata(iks_insert(x, "show"), "chat", 0); break;
    case IKS_SHOW_AWAY: iks_insert_cdata(iks_insert(x, "show"), "away", 0); break;
    case IKS_SHOW_XA: iks_insert_cdata(iks_insert(x, "show"), "xa", 0); break;
    case IKS_SHOW_DND: iks_insert_cdata(iks_insert(x, "show"), "dnd", 0); break;
    case 6: iks_insert_attrib(x, "type", "invisible"); break;
    default: break;
  }
  if (status) iks_insert_cdata(iks_insert(x, "status"), status, 0);
  return x;
}

iks* iks_make_s10n(int type, const char* to, const char* status, const char* pass) {
  iks* x = iks_new("presence");
  if (!x) return nullptr;
  switch (type) {
    case IKS_TYPE_SUBSCRIBE: iks_insert_attrib(x, "type", "subscribe"); break;
    case IKS_TYPE_SUBSCRIBED: iks_insert_attrib(x, "type", "subscribed"); break;
    case IKS_TYPE_UNSUBSCRIBE: iks_insert_attrib(x, "type", "unsubscribe"); break;
    case IKS_TYPE_UNSUBSCRIBED: iks_insert_attrib(x, "type", "unsubscribed"); break;
    case IKS_TYPE_PROBE: iks_insert_attrib(x, "type", "probe"); break;
    default: break;
  }
  if (to) iks_insert_attrib(x, "to", to);
  if (status) iks_insert_cdata(iks_insert(x, "status"), status, 0);
  if (pass) iks_insert_cdata(iks_insert(x, "subscribepass"), pass, 0);
  return x;
}

}  // namespace parvel
