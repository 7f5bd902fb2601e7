#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <memory>
#include <unistd.h>

#include "app/shell/SingleInstance.h"

namespace {

QCoreApplication& App() {
  static int argc = 1;
  static char name[] = "startup_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = QCoreApplication::instance() ? QCoreApplication::instance()
                                                               : new QCoreApplication(argc, argv);
  return *app;
}

QString UniqueName() {
  static int n = 0;
  return QStringLiteral("zavi-test-%1-%2").arg(::getpid()).arg(++n);
}

// Runs the probe (a second start) while the event loop serves the first.
int RunSecond(const QString& name, const QStringList& args) {
  QProcess p;
  p.start(QStringLiteral(PROBE_PATH), QStringList{name} + args);
  if (!p.waitForStarted(5000)) return -1;
  QElapsedTimer t;
  t.start();
  while (p.state() != QProcess::NotRunning && t.elapsed() < 10000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    p.waitForFinished(5);
  }
  return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
}

}  // namespace

TEST(SingleInstance, SecondStartHandsOverItsCommandLineAndEnds) {
  App();
  const QString name = UniqueName();
  SingleInstance first(name);
  ASSERT_EQ(first.Start(""), SingleInstance::kFirst);
  std::vector<std::string> got;
  first.SetReceiver([&](const std::string& text) { got.push_back(text); });

  EXPECT_EQ(RunSecond(name, {QStringLiteral("murmora:chat?jid=12345")}), 0);
  QElapsedTimer t;
  t.start();
  while (got.empty() && t.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], "murmora:chat?jid=12345");
  EXPECT_EQ(got[0].size(), 22u);

  // Without a command line a second program runs (and does not take over).
  EXPECT_EQ(RunSecond(name, {}), 3);
  EXPECT_TRUE(first.Listening());
}

TEST(SingleInstance, StaleSocketIsReplacedAndBadFramesAreRefused) {
  App();
  const QString name = UniqueName();
  {
    // A server that goes without closing its socket file leaves it behind.
    QLocalServer dead;
    dead.setSocketOptions(QLocalServer::UserAccessOption);
    ASSERT_TRUE(dead.listen(name));
    const QString path = dead.fullServerName();
    dead.close();
    QFile f(path);
    f.open(QIODevice::WriteOnly);  // a plain file where the socket was
  }
  SingleInstance first(name);
  EXPECT_EQ(first.Start(""), SingleInstance::kFirst);
  EXPECT_TRUE(first.Listening());
  std::vector<std::string> got;
  first.SetReceiver([&](const std::string& text) { got.push_back(text); });

  // A frame that announces more than the bound closes the connection.
  QLocalSocket s;
  s.connectToServer(name);
  ASSERT_TRUE(s.waitForConnected(2000));
  std::string frame = shell::EncodeForwardFrame(std::string(10, 'x'));
  frame[4] = char(0xFF);
  frame[5] = char(0xFF);
  s.write(frame.data(), qint64(frame.size()));
  s.flush();
  QElapsedTimer t;
  t.start();
  while (s.state() == QLocalSocket::ConnectedState && t.elapsed() < 3000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    s.waitForDisconnected(5);
  }
  EXPECT_NE(s.state(), QLocalSocket::ConnectedState);
  EXPECT_TRUE(got.empty());
}
