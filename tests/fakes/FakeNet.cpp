/*
 * Gives tests loopback connections with bounded reads, a server with one thread per connection,
 * and scripts of steps to run on a connection. TcpConn's reads go through Fill, which polls,
 * receives once and appends to buf_; what a read does not take stays there for the next.
 * TcpServer's accept thread lists each TcpConn in live_ and starts a worker that runs the handler
 * and then deletes the connection. Stop joins the accept thread, shuts down the live connections
 * and joins the workers, in that order. A script's steps return whether to go on, and
 * ScriptedTcpPeer passes RunOn to the server as its handler.
 */
#include "tests/fakes/FakeNet.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace fakes {

namespace {
using SteadyClock = std::chrono::steady_clock;

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             SteadyClock::now().time_since_epoch())
      .count();
}

// Poll for events within ms; 1 ready, 0 time-out, -1 error.
int PollFd(int fd, short events, int ms) {
  pollfd p{fd, events, 0};
  for (;;) {
    // poll takes a negative time as no limit, so it becomes 0 here.
    int r = ::poll(&p, 1, ms < 0 ? 0 : ms);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    return r > 0 ? 1 : 0;
  }
}
}  // namespace

void SleepRealMs(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// ---------------------------------------------------------------------------

TcpConn::TcpConn(int fd) : fd_(fd) {}

TcpConn::~TcpConn() { Close(); }

std::unique_ptr<TcpConn> TcpConn::Connect(int port, int waitMs) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(uint16_t(port));
  // Non-blocking for the connect alone, so that PollFd can bound it by waitMs; the flags are put
  // back before the TcpConn is made, whose Send counts on a blocking socket.
  int flags = fcntl(fd, F_GETFL, 0);
  fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  int r = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  if (r != 0 && errno == EINPROGRESS) {
    if (PollFd(fd, POLLOUT, waitMs) == 1) {
      int err = 0;
      socklen_t len = sizeof err;
      getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
      r = err == 0 ? 0 : -1;
    }
  }
  if (r != 0) {
    ::close(fd);
    return nullptr;
  }
  fcntl(fd, F_SETFL, flags);
  return std::make_unique<TcpConn>(fd);
}

bool TcpConn::Send(std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    if (fd_ < 0) return false;
    // send may take just a part, hence the loop. MSG_NOSIGNAL turns a lost peer into an error
    // return; a SIGPIPE would by default end the test process.
    ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

bool TcpConn::Fill(int waitMs) {
  if (fd_ < 0 || peerClosed_) return false;
  if (PollFd(fd_, POLLIN, waitMs) != 1) return false;
  char tmp[16384];
  ssize_t n;
  do {
    n = ::recv(fd_, tmp, sizeof tmp, 0);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) {
    peerClosed_ = true;
    return false;
  }
  buf_.append(tmp, size_t(n));
  return true;
}

bool TcpConn::ReadExact(size_t n, std::string& out, int waitMs) {
  int64_t end = NowMs() + waitMs;
  while (buf_.size() < n) {
    int64_t left = end - NowMs();
    // On failure the partial bytes go to the caller and leave the buffer, unlike ReadUntil, which
    // keeps them in buf_ and leaves out as it was.
    if (left <= 0 || !Fill(int(left))) {
      out += buf_;
      buf_.clear();
      return false;
    }
  }
  out.append(buf_, 0, n);
  buf_.erase(0, n);
  return true;
}

bool TcpConn::ReadUntil(std::string_view delim, std::string& out, int waitMs, size_t maxBytes) {
  int64_t end = NowMs() + waitMs;
  for (;;) {
    // The whole buffer is searched again after each receive, so a delimiter split over two of them
    // is found. Bytes behind it stay for the next read.
    size_t at = buf_.find(delim);
    if (at != std::string::npos) {
      size_t n = at + delim.size();
      out.append(buf_, 0, n);
      buf_.erase(0, n);
      return true;
    }
    if (buf_.size() > maxBytes) return false;
    int64_t left = end - NowMs();
    if (left <= 0 || !Fill(int(left))) return false;
  }
}

std::string TcpConn::ReadSome(int waitMs) {
  if (buf_.empty()) Fill(waitMs);
  std::string out;
  out.swap(buf_);
  return out;
}

bool TcpConn::WaitPeerClosed(int waitMs) {
  int64_t end = NowMs() + waitMs;
  while (!peerClosed_) {
    int64_t left = end - NowMs();
    if (left <= 0) return false;
    if (!Fill(int(left)) && !peerClosed_) {
      // On a closed descriptor Fill returns at once, and without this the loop would spin until
      // the deadline.
      if (fd_ < 0) return false;
      continue;
    }
    buf_.clear();
  }
  return true;
}

void TcpConn::ShutdownWrite() {
  std::lock_guard<std::mutex> lock(fdMu_);
  if (fd_ >= 0) ::shutdown(fd_, SHUT_WR);
}

void TcpConn::Shutdown() {
  std::lock_guard<std::mutex> lock(fdMu_);
  if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

void TcpConn::Close() {
  std::lock_guard<std::mutex> lock(fdMu_);
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void TcpConn::Abort() {
  if (fd_ < 0) return;
  // Lingering on with a time of 0 makes close send an RST and drop unsent data. fdMu_ is not held
  // here, as Close locks it itself.
  linger l{1, 0};
  setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  Close();
}

// ---------------------------------------------------------------------------

TcpServer::TcpServer(Handler handler, int port) : handler_(std::move(handler)) {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  socklen_t len = sizeof a;
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::listen(listenFd_, 64) == 0 &&
      ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port_ = ntohs(a.sin_port);
  acceptThread_ = std::thread([this] { AcceptLoop(); });
}

TcpServer::~TcpServer() { Stop(); }

void TcpServer::AcceptLoop() {
  while (!stopping_) {
    // The short wait makes the loop look at stopping_ about every 20 ms, since Stop does nothing
    // else to wake it.
    if (PollFd(listenFd_, POLLIN, 20) != 1) continue;
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::lock_guard<std::mutex> lock(mu_);
    if (stopping_) {
      ::close(fd);
      break;
    }
    auto* conn = new TcpConn(fd);
    live_.push_back(conn);
    accepted_++;
    cv_.notify_all();
    workers_.emplace_back([this, conn] {
      if (handler_) handler_(*conn);
      {
        // Removal and delete share the lock with Stop's walk over live_, which therefore never
        // meets a deleted connection. finished_ grows after the close, so WaitFinished implies it.
        std::lock_guard<std::mutex> lock2(mu_);
        live_.erase(std::find(live_.begin(), live_.end(), conn));
        delete conn;
        finished_++;
      }
      cv_.notify_all();
    });
  }
}

bool TcpServer::WaitAccepted(int n, int waitMs) {
  std::unique_lock<std::mutex> lock(mu_);
  return cv_.wait_for(lock, std::chrono::milliseconds(waitMs), [&] { return accepted_ >= n; });
}

bool TcpServer::WaitFinished(int n, int waitMs) {
  std::unique_lock<std::mutex> lock(mu_);
  return cv_.wait_for(lock, std::chrono::milliseconds(waitMs), [&] { return finished_ >= n; });
}

// Must not be called from a handler, whose thread would then join itself.
void TcpServer::Stop() {
  if (stopping_.exchange(true)) {
    // A second Stop (the destructor after an explicit one) finds all joined.
    return;
  }
  // With the accept thread gone, no connection or worker can be added behind the steps below, and
  // the listener is no longer polled when it closes.
  if (acceptThread_.joinable()) acceptThread_.join();
  if (listenFd_ >= 0) ::close(listenFd_);
  listenFd_ = -1;
  std::vector<std::thread> workers;
  {
    std::lock_guard<std::mutex> lock(mu_);
    for (TcpConn* c : live_) c->Shutdown();
    workers.swap(workers_);
  }
  // Joined without mu_, because each worker locks it to finish.
  for (auto& t : workers) t.join();
}

// ---------------------------------------------------------------------------

TcpScript& TcpScript::ExpectRead(std::function<bool(TcpConn&, std::string&)> read) {
  steps_.push_back([read = std::move(read)](TcpConn& c, Shared& s) {
    std::string got;
    bool ok = read(c, got);
    std::lock_guard<std::mutex> lock(s.mu);
    // Recorded on failure too: a short Expect leaves the bytes that came, a failed ExpectUntil an
    // empty string.
    s.received.push_back(got);
    if (!ok) s.expectFailed = true;
    return ok;
  });
  return *this;
}

TcpScript& TcpScript::Expect(size_t n) {
  return ExpectRead([n](TcpConn& c, std::string& got) { return c.ReadExact(n, got); });
}

TcpScript& TcpScript::ExpectUntil(std::string delim) {
  return ExpectRead(
      [delim = std::move(delim)](TcpConn& c, std::string& got) { return c.ReadUntil(delim, got); });
}

TcpScript& TcpScript::Send(std::string bytes) {
  steps_.push_back([bytes](TcpConn& c, Shared&) { return c.Send(bytes); });
  return *this;
}

TcpScript& TcpScript::Delay(int ms) {
  steps_.push_back([ms](TcpConn&, Shared&) {
    SleepRealMs(ms);
    return true;
  });
  return *this;
}

TcpScript& TcpScript::Close() {
  steps_.push_back([](TcpConn& c, Shared&) {
    c.Close();
    return false;
  });
  return *this;
}

TcpScript& TcpScript::Reset() {
  steps_.push_back([](TcpConn& c, Shared&) {
    c.Abort();
    return false;
  });
  return *this;
}

TcpScript& TcpScript::Hold(int maxMs) {
  steps_.push_back([maxMs](TcpConn& c, Shared&) {
    c.WaitPeerClosed(maxMs);
    return true;
  });
  return *this;
}

TcpScript& TcpScript::Do(std::function<void(TcpConn&)> step) {
  steps_.push_back([step](TcpConn& c, Shared&) {
    step(c);
    return true;
  });
  return *this;
}

std::vector<std::string> TcpScript::Received() const {
  std::lock_guard<std::mutex> lock(shared_->mu);
  return shared_->received;
}

bool TcpScript::ExpectFailed() const {
  std::lock_guard<std::mutex> lock(shared_->mu);
  return shared_->expectFailed;
}

// steps_ is only read here, so several connections can run the script at once; what they record
// goes to shared_ under its lock.
void TcpScript::RunOn(TcpConn& conn) const {
  for (const auto& step : steps_)
    if (!step(conn, *shared_)) break;
}

ScriptedTcpPeer::ScriptedTcpPeer(TcpScript script)
    : ScriptedTcpPeer(std::make_shared<TcpScript>(std::move(script))) {}

// The base class starts accepting before script_ is set, so the handler holds its own pointer,
// which also outlives script_ while the base destructor joins the threads.
ScriptedTcpPeer::ScriptedTcpPeer(std::shared_ptr<TcpScript> script)
    : TcpServer([script](TcpConn& c) { script->RunOn(c); }), script_(script) {}

}  // namespace fakes
