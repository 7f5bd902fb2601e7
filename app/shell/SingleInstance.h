// One running program per user. The first start listens on a local socket
// named after the user; a later start with a command line hands it over as
// one frame {u32 12, u32 length, the bytes without NUL} and ends; a later
// start without one runs as a second program (and does not listen). A socket
// left behind by a program that died is replaced.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app/shell/ShellLogic.h"

class QLocalServer;
class QLocalSocket;

class SingleInstance : public QObject {
  Q_OBJECT

 public:
  enum Result { kFirst, kForwarded, kSecond };

  explicit SingleInstance(QString name = DefaultName());
  ~SingleInstance() override;

  // "zavi-<uid>".
  static QString DefaultName();

  Result Start(const std::string& commandLine);
  // Forwarded texts arrive here, on the UI thread, in order.
  void SetReceiver(std::function<void(const std::string&)> receiver) { receiver_ = std::move(receiver); }
  bool Listening() const;

 private:
  void OnNewConnection();
  void OnReadable(QLocalSocket* socket);

  QString name_;
  std::unique_ptr<QLocalServer> server_;
  std::map<QLocalSocket*, shell::ForwardFrameReader> readers_;
  std::function<void(const std::string&)> receiver_;
};
