/*
 * Start first probes the name as a client, and listens only when nobody answers. On the listening
 * side each connection gets its own frame reader in readers_, from its arrival until it
 * disconnects, and complete texts go from there to receiver_.
 */
#include "app/shell/SingleInstance.h"

#include <unistd.h>

#include <QLocalServer>
#include <QLocalSocket>

SingleInstance::SingleInstance(QString name) : name_(std::move(name)) {}

SingleInstance::~SingleInstance() {
  if (server_) server_->close();
}

QString SingleInstance::DefaultName() {
  return QStringLiteral("zavi-%1").arg(unsigned(::getuid()));
}

bool SingleInstance::Listening() const { return server_ && server_->isListening(); }

SingleInstance::Result SingleInstance::Start(const std::string& commandLine) {
  {
    QLocalSocket probe;
    probe.connectToServer(name_);
    if (probe.waitForConnected(1000)) {
      if (commandLine.empty()) {
        probe.disconnectFromServer();
        return kSecond;
      }
      const std::string frame = shell::EncodeForwardFrame(commandLine);
      probe.write(frame.data(), qint64(frame.size()));
      // The write is only buffered, and the caller may end right after kForwarded, so the bytes
      // are pushed out here, waiting at most 2 seconds.
      probe.waitForBytesWritten(2000);
      probe.disconnectFromServer();
      if (probe.state() != QLocalSocket::UnconnectedState) probe.waitForDisconnected(1000);
      return kForwarded;
    }
  }
  // Nobody answers: a socket left behind goes.
  QLocalServer::removeServer(name_);
  server_ = std::make_unique<QLocalServer>();
  // Access options take effect at listen, so this must come before it.
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  connect(server_.get(), &QLocalServer::newConnection, this, &SingleInstance::OnNewConnection);
  server_->listen(name_);
  return kFirst;
}

void SingleInstance::OnNewConnection() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    readers_[socket];
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { OnReadable(socket); });
    connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
      // Takes bytes still buffered at the close while the reader exists; after the erase
      // OnReadable ignores this socket.
      OnReadable(socket);
      readers_.erase(socket);
      socket->deleteLater();
    });
    // Bytes that came before the connect above may raise no further readyRead.
    if (socket->bytesAvailable() > 0) OnReadable(socket);
  }
}

void SingleInstance::OnReadable(QLocalSocket* socket) {
  auto it = readers_.find(socket);
  if (it == readers_.end()) return;
  const QByteArray bytes = socket->readAll();
  if (!it->second.Feed(bytes.constData(), size_t(bytes.size()))) {
    // abort can emit disconnected at once, whose handler erases this reader, so the iterator must
    // not be used afterwards.
    socket->abort();
    return;
  }
  std::string text;
  // One read may complete several frames, or none.
  while (it->second.Take(text))
    if (receiver_) receiver_(text);
}
