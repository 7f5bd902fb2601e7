#include "app/program/SingleInstance.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <cerrno>
#include <cstdlib>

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
bool PeerIsThisUser(qintptr fd) {
  struct ucred cred {};
  socklen_t len = sizeof cred;
  if (fd < 0 || ::getsockopt(int(fd), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  return cred.uid == ::getuid();
}

}  // namespace

SingleInstance::SingleInstance(QString path) : path_(std::move(path)) {}

SingleInstance::~SingleInstance() {
  if (server_) server_->close();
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

bool SingleInstance::Listening() const { return server_ && server_->isListening(); }

SingleInstance::Result SingleInstance::Start(const std::string& commandLine) {
  // Without a private place, the program runs on its own.
  if (path_.isEmpty()) return kFirst;
  const Found found = Look(path_);
  // A name that belongs to someone else is neither spoken to nor removed.
  if (found == Found::kForeign) return kFirst;
  if (found == Found::kOurSocket) {
    QLocalSocket probe;
    probe.connectToServer(path_);
    if (probe.waitForConnected(1000)) {
      if (!PeerIsThisUser(probe.socketDescriptor())) {
        probe.abort();
        return kFirst;
      }
      if (commandLine.empty()) {
        probe.disconnectFromServer();
        return kSecond;
      }
      const std::string frame = shell::EncodeForwardFrame(commandLine);
      probe.write(frame.data(), qint64(frame.size()));
      probe.waitForBytesWritten(2000);
      probe.disconnectFromServer();
      if (probe.state() != QLocalSocket::UnconnectedState) probe.waitForDisconnected(1000);
      return kForwarded;
    }
  }
  // Nobody answers: what we left behind goes.
  if (found != Found::kNothing) QLocalServer::removeServer(path_);
  server_ = std::make_unique<QLocalServer>();
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  server_->setMaxPendingConnections(kMaxConnections);
  connect(server_.get(), &QLocalServer::newConnection, this, &SingleInstance::OnNewConnection);
  server_->listen(path_);
  return kFirst;
}

void SingleInstance::OnNewConnection() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    // Only this user's processes, and only a few at a time.
    if (readers_.size() >= size_t(kMaxConnections) || !PeerIsThisUser(socket->socketDescriptor())) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    readers_[socket];
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { OnReadable(socket); });
    connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
      OnReadable(socket);
      Drop(socket);
    });
    QTimer::singleShot(kConnectionTimeoutMs, socket, [this, socket] {
      if (readers_.count(socket)) socket->abort();
    });
    if (socket->bytesAvailable() > 0) OnReadable(socket);
  }
}

void SingleInstance::Drop(QLocalSocket* socket) {
  if (readers_.erase(socket)) socket->deleteLater();
}

void SingleInstance::OnReadable(QLocalSocket* socket) {
  auto it = readers_.find(socket);
  if (it == readers_.end()) return;
  const QByteArray bytes = socket->readAll();
  std::string text;
  const bool usable = it->second.Feed(bytes.constData(), size_t(bytes.size()));
  // A connection carries one command line; it is closed once that came,
  // and closed unheard when it sends something else.
  const bool got = usable && it->second.Take(text);
  if (usable && !got) return;
  readers_.erase(it);
  socket->abort();
  socket->deleteLater();
  if (got && receiver_) receiver_(text);
}
