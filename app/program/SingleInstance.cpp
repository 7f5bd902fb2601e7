#include "app/program/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "app/ui/Services.h"
#include "platform/Clock.h"

namespace {

// A folder (not a link) of this user that nobody else may enter.
bool IsPrivateFolder(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::lstat(path.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

// What lies at path: nothing, something of this user (a socket or not),
// or something of another user.
enum class Found { kNothing, kOurSocket, kOurOther, kForeign };
Found Look(const QString& path) {
  struct stat st {};
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return Found::kNothing;
  if (st.st_uid != ::getuid()) return Found::kForeign;
  return S_ISSOCK(st.st_mode) ? Found::kOurSocket : Found::kOurOther;
}

// Whether the process at the other end of a connected local socket runs as
// this user.
bool PeerIsThisUser(int fd) {
  struct ucred cred {};
  socklen_t len = sizeof cred;
  if (fd < 0 || ::getsockopt(int(fd), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  return cred.uid == ::getuid();
}

// The socket address of path; false when the name does not fit.
bool AddressOf(const QString& path, sockaddr_un& addr) {
  const QByteArray name = QFile::encodeName(path);
  addr = {};
  addr.sun_family = AF_UNIX;
  if (name.isEmpty() || size_t(name.size()) >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, name.constData(), size_t(name.size()));
  return true;
}

// Sends every byte, or fails (the socket's send time-out bounds the wait).
bool SendAll(int fd, const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += size_t(n);
  }
  return true;
}

// A connection to the program listening at path. waitMs bounds how long a
// full queue is waited on (0: not at all). -1 when there is none, with
// errno telling why: ENOENT or ECONNREFUSED when nobody listens there (yet),
// EAGAIN when the queue stayed full.
int ConnectTo(const QString& path, int waitMs) {
  sockaddr_un addr;
  if (!AddressOf(path, addr)) {
    errno = ENAMETOOLONG;
    return -1;
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | (waitMs > 0 ? 0 : SOCK_NONBLOCK), 0);
  if (fd < 0) return -1;
  // A listener whose queue is full makes connect wait, as long as the
  // send time-out says.
  if (waitMs > 0) {
    timeval limit{waitMs / 1000, (waitMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  }
  int rc;
  do {
    rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    const int why = errno;
    ::close(fd);
    errno = why;
    return -1;
  }
  // The frame is small: it goes into the socket's buffer at once, or
  // fails within two seconds.
  if (waitMs <= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  timeval limit{2, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  return fd;
}

// Milliseconds left until a point of the steady clock, never below 0.
int MsLeft(std::chrono::steady_clock::time_point until) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
  return left.count() > 0 ? int(left.count()) : 0;
}

}  // namespace

// One accepted connection: its notifier, its frame so far, its time limit.
struct SingleInstance::Connection {
  std::unique_ptr<QSocketNotifier> notifier;
  std::unique_ptr<QTimer> limit;
  shell::ForwardFrameReader reader;
};

SingleInstance::SingleInstance(QString path, int handOverWaitMs)
    : path_(std::move(path)), handOverWaitMs_(handOverWaitMs) {}

SingleInstance::~SingleInstance() {
  while (!connections_.empty()) Drop(connections_.begin()->first);
  if (listenFd_ >= 0) {
    listener_.reset();
    ::close(listenFd_);
    // The name goes with the program that listened on it, before the lock:
    // a start that takes the lock next finds its own name or none.
    ::unlink(QFile::encodeName(path_).constData());
  }
  ReleaseLock();
}

std::string SingleInstance::PrivateRuntimeFolder(const char* xdgRuntimeDir, const std::string& tempFolder) {
  if (xdgRuntimeDir && *xdgRuntimeDir == '/' && IsPrivateFolder(xdgRuntimeDir)) return xdgRuntimeDir;
  if (tempFolder.empty()) return {};
  std::string folder = tempFolder;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  folder += "/zavi-run-" + std::to_string(unsigned(::getuid()));
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return {};
  if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) return {};
  return IsPrivateFolder(folder) ? folder : std::string();
}

QString SingleInstance::DefaultPath() {
  const std::string folder =
      PrivateRuntimeFolder(std::getenv("XDG_RUNTIME_DIR"), QFile::encodeName(QDir::tempPath()).toStdString());
  if (folder.empty()) return {};
  return QFile::decodeName(QByteArray::fromStdString(folder)) + QStringLiteral("/zavi-instance");
}

bool SingleInstance::Listening() const { return listenFd_ >= 0; }

bool SingleInstance::BringForward(int holderPid) {
  if (path_.isEmpty() || holderPid <= 0 || holderPid == int(::getpid())) return false;
  if (Look(path_) != Found::kOurSocket) return false;
  const int fd = ConnectTo(path_, 1000);
  if (fd < 0) return false;
  struct ucred cred {};
  socklen_t len = sizeof cred;
  const bool holder = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid() &&
                      int(cred.pid) == holderPid;
  const bool sent = holder && SendAll(fd, shell::EncodeForwardFrame(std::string()));
  ::close(fd);
  return sent;
}

SingleInstance::Result SingleInstance::Start(const std::string& commandLine) {
  // Without a private place, the program runs on its own.
  if (path_.isEmpty()) return kFirst;
  // A name that belongs to someone else is neither spoken to nor removed.
  if (Look(path_) == Found::kForeign) return kFirst;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, handOverWaitMs_));
  for (;;) {
    switch (TakeLock()) {
      case Lock::kTaken:
        // No program holds the lock: what lies at the name was left by one
        // that ended.
        Listen(true);
        return kFirst;
      case Lock::kUnavailable: {
        // Without the lock nothing is removed: the command line goes to a
        // program listening here, if any; else this one runs on its own.
        if (commandLine.empty()) return kFirst;
        const Result result = HandOver(commandLine, 1000);
        return result == kForwarded ? kForwarded : kFirst;
      }
      case Lock::kHeld:
        break;
    }
    // Another program of the user runs.
    if (commandLine.empty()) return kSecond;
    const Result result = HandOver(commandLine, MsLeft(until));
    if (result != kBusy) return result;
    // A program that has just taken the lock may not listen yet: it is
    // asked again within the same wait (and when it ended meanwhile, the
    // lock comes to this start).
    if ((errno != ENOENT && errno != ECONNREFUSED) || MsLeft(until) == 0) return kBusy;
    ::usleep(20 * 1000);
  }
}

SingleInstance::Result SingleInstance::HandOver(const std::string& commandLine, int waitMs) {
  const int fd = ConnectTo(path_, waitMs);
  if (fd < 0) return kBusy;  // errno says why
  Result result = kBusy;
  if (!PeerIsThisUser(fd))
    result = kFirst;
  else if (SendAll(fd, shell::EncodeForwardFrame(commandLine)))
    result = kForwarded;
  ::close(fd);
  errno = 0;
  return result;
}

SingleInstance::Lock SingleInstance::TakeLock() {
  if (lockFd_ >= 0) return Lock::kTaken;
  const QByteArray name = QFile::encodeName(LockPath(path_));
  const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
  if (fd < 0) return Lock::kUnavailable;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) {
    ::close(fd);
    return Lock::kUnavailable;
  }
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc == 0) {
    lockFd_ = fd;
    return Lock::kTaken;
  }
  const int why = errno;
  ::close(fd);
  return why == EWOULDBLOCK ? Lock::kHeld : Lock::kUnavailable;
}

void SingleInstance::ReleaseLock() {
  if (lockFd_ < 0) return;
  ::close(lockFd_);  // the lock goes with the file's last descriptor
  lockFd_ = -1;
}

bool SingleInstance::Listen(bool replace) {
  const QByteArray name = QFile::encodeName(path_);
  if (replace && Look(path_) != Found::kNothing) ::unlink(name.constData());
  sockaddr_un addr;
  int fd = -1;
  if (AddressOf(path_, addr)) fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    if (fd >= 0) ::close(fd);
    // A program that cannot be reached holds no lock: later starts run as
    // they would without it.
    ReleaseLock();
    return false;
  }
  // Only the user may connect (the folder is closed to others as well).
  if (::chmod(name.constData(), S_IRUSR | S_IWUSR) != 0 || ::listen(fd, kMaxConnections) != 0) {
    ::close(fd);
    ::unlink(name.constData());
    ReleaseLock();
    return false;
  }
  listenFd_ = fd;
  listener_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
  connect(listener_.get(), &QSocketNotifier::activated, this, &SingleInstance::OnNewConnection);
  return true;
}

void SingleInstance::TellBusy() { ShowMessageBox(nullptr, kBusyText, "Zavi", MB_OK | MB_ICONWARNING); }

void SingleInstance::OnNewConnection() {
  for (;;) {
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    // Only this user's processes, and only a few at a time.
    if (connections_.size() >= size_t(kMaxConnections) || !PeerIsThisUser(fd)) {
      ::close(fd);
      continue;
    }
    auto c = std::make_unique<Connection>();
    c->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(c->notifier.get(), &QSocketNotifier::activated, this, [this, fd] { OnReadable(fd); });
    c->limit = std::make_unique<QTimer>();
    c->limit->setSingleShot(true);
    connect(c->limit.get(), &QTimer::timeout, this, [this, fd] { Drop(fd); });
    c->limit->start(kConnectionTimeoutMs);
    connections_[fd] = std::move(c);
    OnReadable(fd);
  }
}

void SingleInstance::Drop(int fd) {
  auto it = connections_.find(fd);
  if (it == connections_.end()) return;
  std::unique_ptr<Connection> c = std::move(it->second);
  connections_.erase(it);
  // The notifier may be the one whose signal runs now: it stops at once
  // and goes once the signal has returned.
  c->notifier->setEnabled(false);
  c->notifier.release()->deleteLater();
  c->limit->stop();
  c->limit.release()->deleteLater();
  ::close(fd);
}

void SingleInstance::OnReadable(int fd) {
  auto it = connections_.find(fd);
  if (it == connections_.end()) return;
  shell::ForwardFrameReader& reader = it->second->reader;
  // A connection carries one command line; it is closed once that came,
  // and closed unheard when it sends something else or ends before it.
  std::string text;
  bool got = false;
  for (;;) {
    char buf[4096];
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;  // more to come
    if (n <= 0) break;                                               // ended or failed
    if (!reader.Feed(buf, size_t(n))) break;
    if ((got = reader.Take(text))) break;
  }
  Drop(fd);
  if (got && receiver_ && TakeHandOver()) receiver_(text);
}

bool SingleInstance::TakeHandOver() {
  const uint64_t now = ProgramClock().NowMs();
  const uint64_t full = uint64_t(kHandOverBurst) * kHandOverSpacingMs;
  if (creditAt_ != 0 && now > creditAt_) credit_ = std::min(full, credit_ + (now - creditAt_));
  creditAt_ = now ? now : 1;
  if (credit_ < kHandOverSpacingMs) return false;
  credit_ -= kHandOverSpacingMs;
  return true;
}
