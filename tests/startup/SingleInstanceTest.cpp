#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "app/program/SingleInstance.h"
#include "app/session/ShellLogic.h"
#include "platform/Clock.h"
#include "tests/support/TestSupport.h"

namespace {

QCoreApplication& App() {
  static int argc = 1;
  static char name[] = "startup_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = QCoreApplication::instance() ? QCoreApplication::instance()
                                                               : new QCoreApplication(argc, argv);
  return *app;
}

QString SocketIn(const testsupport::TempDir& dir) {
  return QString::fromStdString(dir.File("zavi-instance"));
}

bool Pump(const std::function<bool()>& done, int ms = 5000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return done();
}

// Runs the probe (a second start) while the event loop serves the first.
int RunSecond(const QString& path, const QStringList& args) {
  QProcess p;
  p.start(QStringLiteral(PROBE_PATH), QStringList{path} + args);
  if (!p.waitForStarted(5000)) return -1;
  QElapsedTimer t;
  t.start();
  while (p.state() != QProcess::NotRunning && t.elapsed() < 10000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    p.waitForFinished(5);
  }
  return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : mode_t(-1);
}

void SendRaw(QLocalSocket& s, const std::string& bytes) {
  s.write(bytes.data(), qint64(bytes.size()));
  s.flush();
}

}  // namespace

TEST(SingleInstance, SecondStartHandsOverItsCommandLineAndEnds) {
  App();
  testsupport::TempDir dir;
  const QString path = SocketIn(dir);
  SingleInstance first(path);
  ASSERT_EQ(first.Start(""), SingleInstance::kFirst);
  std::vector<std::string> got;
  first.SetReceiver([&](const std::string& text) { got.push_back(text); });

  EXPECT_EQ(RunSecond(path, {QStringLiteral("murmora:chat?jid=12345")}), 0);
  ASSERT_TRUE(Pump([&] { return !got.empty(); }));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], "murmora:chat?jid=12345");
  EXPECT_EQ(got[0].size(), 22u);

  // Without a command line a second program runs (and does not take over).
  EXPECT_EQ(RunSecond(path, {}), 3);
  EXPECT_TRUE(first.Listening());
}

// A program refused an account that this one holds asks it to come forward
// (an empty frame), but only when the listener is the holder it was told of.
TEST(SingleInstance, TheHolderOfAnAccountIsAskedToComeForward) {
  App();
  testsupport::TempDir dir;
  const QString path = SocketIn(dir);
  SingleInstance first(path);
  ASSERT_EQ(first.Start(""), SingleInstance::kFirst);
  std::vector<std::string> got;
  first.SetReceiver([&](const std::string& text) { got.push_back(text); });

  EXPECT_EQ(RunSecond(path, {QStringLiteral("--bring-forward"), QString::number(::getpid())}), 0);
  ASSERT_TRUE(Pump([&] { return !got.empty(); }));
  EXPECT_EQ(got, std::vector<std::string>{""});
  // Another holder: nothing is sent to this one.
  got.clear();
  EXPECT_EQ(RunSecond(path, {QStringLiteral("--bring-forward"), QString::number(::getppid())}), 6);
  EXPECT_FALSE(Pump([&] { return !got.empty(); }, 300));
  // Asked of itself, the program sends nothing.
  EXPECT_FALSE(first.BringForward(int(::getpid())));
}

TEST(SingleInstance, StaleSocketIsReplacedAndBadFramesAreRefused) {
  App();
  testsupport::TempDir dir;
  const QString path = SocketIn(dir);
  {
    // A server that goes without closing its socket file leaves it behind.
    QLocalServer dead;
    ASSERT_TRUE(dead.listen(path));
    dead.close();
    QFile f(path);
    f.open(QIODevice::WriteOnly);  // a plain file where the socket was
  }
  SingleInstance first(path);
  EXPECT_EQ(first.Start(""), SingleInstance::kFirst);
  EXPECT_TRUE(first.Listening());
  std::vector<std::string> got;
  first.SetReceiver([&](const std::string& text) { got.push_back(text); });

  // A frame that announces more than the bound, a wrong tag, and bytes that
  // are no frame at all each close their connection unheard.
  std::string tooLong = shell::EncodeForwardFrame(std::string(10, 'x'));
  tooLong[4] = char(0xFF);
  tooLong[5] = char(0xFF);
  std::string wrongTag = shell::EncodeForwardFrame("murmora:chat?jid=1");
  wrongTag[0] = 13;
  for (const std::string& bad : {tooLong, wrongTag, std::string("GET / HTTP/1.0\r\n\r\n")}) {
    QLocalSocket s;
    s.connectToServer(path);
    ASSERT_TRUE(s.waitForConnected(2000));
    SendRaw(s, bad);
    EXPECT_TRUE(Pump([&] {
      if (s.state() == QLocalSocket::ConnectedState) s.waitForDisconnected(5);
      return s.state() != QLocalSocket::ConnectedState;
    }));
  }
  EXPECT_TRUE(got.empty());
  EXPECT_TRUE(Pump([&] { return first.OpenConnections() == 0; }));

  // One connection carries one command line: a second frame behind the
  // first is not acted on.
  QLocalSocket s;
  s.connectToServer(path);
  ASSERT_TRUE(s.waitForConnected(2000));
  SendRaw(s, shell::EncodeForwardFrame("murmora:chat?jid=1") + shell::EncodeForwardFrame("murmora:chat?jid=2"));
  ASSERT_TRUE(Pump([&] { return !got.empty(); }));
  Pump([&] { return first.OpenConnections() == 0; }, 500);
  EXPECT_EQ(got, std::vector<std::string>{"murmora:chat?jid=1"});
}

TEST(SingleInstance, ManyConnectionsAreBoundedAndTheNextHandOverStillArrives) {
  App();
  testsupport::TempDir dir;
  const QString path = SocketIn(dir);
  SingleInstance first(path);
  ASSERT_EQ(first.Start(""), SingleInstance::kFirst);
  std::vector<std::string> got;
  first.SetReceiver([&](const std::string& text) { got.push_back(text); });

  // Connections that say nothing hold no more than the bound.
  std::vector<std::unique_ptr<QLocalSocket>> silent;
  for (int i = 0; i < 40; ++i) {
    silent.push_back(std::make_unique<QLocalSocket>());
    silent.back()->connectToServer(path);
    silent.back()->waitForConnected(1000);
    QCoreApplication::processEvents();
  }
  Pump([] { return false; }, 200);
  EXPECT_LE(first.OpenConnections(), size_t(SingleInstance::kMaxConnections));
  EXPECT_GT(first.OpenConnections(), 0u);

  // Once they go, a second start hands over as before.
  silent.clear();
  ASSERT_TRUE(Pump([&] { return first.OpenConnections() == 0; }));
  EXPECT_EQ(RunSecond(path, {QStringLiteral("murmora:chat?jid=7")}), 0);
  ASSERT_TRUE(Pump([&] { return !got.empty(); }));
  EXPECT_EQ(got, std::vector<std::string>{"murmora:chat?jid=7"});
}

// A hundred later starts, each with another number, open no hundred
// windows: a few command lines are passed on at once, the rest dropped;
// as time passes the next ones go through again.
TEST(SingleInstance, AFloodOfHandOversIsBounded) {
  App();
  TestClock clock;
  SetProgramClock(&clock);
  testsupport::TempDir dir;
  const QString path = SocketIn(dir);
  SingleInstance first(path);
  ASSERT_EQ(first.Start(""), SingleInstance::kFirst);
  std::vector<std::string> got;
  first.SetReceiver([&](const std::string& text) { got.push_back(text); });
  // A later start: its frame is read (and passed on or dropped) when the
  // program closes the connection.
  auto handOver = [&](int number) {
    QLocalSocket s;
    s.connectToServer(path);
    if (!s.waitForConnected(1000)) return false;
    SendRaw(s, shell::EncodeForwardFrame("murmora:chat?jid=" + std::to_string(number)));
    return Pump([&] { return s.state() == QLocalSocket::UnconnectedState; });
  };
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(handOver(20000 + i)) << i;
  ASSERT_EQ(got.size(), size_t(SingleInstance::kHandOverBurst));
  EXPECT_EQ(got.front(), "murmora:chat?jid=20000");
  EXPECT_EQ(got.back(), "murmora:chat?jid=2000" + std::to_string(SingleInstance::kHandOverBurst - 1));
  // One spacing later one more goes through, and only one.
  clock.Advance(SingleInstance::kHandOverSpacingMs);
  ASSERT_TRUE(handOver(30000));
  ASSERT_TRUE(handOver(30001));
  EXPECT_EQ(got.back(), "murmora:chat?jid=30000");
  EXPECT_EQ(got.size(), size_t(SingleInstance::kHandOverBurst) + 1);
  // A quiet while gives a whole burst again, never more.
  clock.Advance(3600 * 1000);
  for (int i = 0; i < 2 * SingleInstance::kHandOverBurst; ++i) ASSERT_TRUE(handOver(40000 + i));
  EXPECT_EQ(got.size(), 2 * size_t(SingleInstance::kHandOverBurst) + 1);
  SetProgramClock(nullptr);
}

// The listening socket is closed to others, and its name goes with the
// program: the next start listens in its place and is handed over to.
TEST(SingleInstance, TheSocketIsTheUsersAloneAndGoesWithTheProgram) {
  App();
  testsupport::TempDir dir;
  const QString path = SocketIn(dir);
  const std::string file = QFile::encodeName(path).toStdString();
  {
    SingleInstance first(path);
    ASSERT_EQ(first.Start(""), SingleInstance::kFirst);
    ASSERT_TRUE(first.Listening());
    EXPECT_EQ(ModeOf(file) & 077, 0u);
  }
  EXPECT_FALSE(QFile::exists(path));
  EXPECT_EQ(RunSecond(path, {QStringLiteral("murmora:chat?jid=5")}), 4);  // nobody listens: runs alone

  SingleInstance next(path);
  ASSERT_EQ(next.Start(""), SingleInstance::kFirst);
  std::vector<std::string> got;
  next.SetReceiver([&](const std::string& text) { got.push_back(text); });
  EXPECT_EQ(RunSecond(path, {QStringLiteral("murmora:chat?jid=6")}), 0);
  ASSERT_TRUE(Pump([&] { return !got.empty(); }));
  EXPECT_EQ(got, std::vector<std::string>{"murmora:chat?jid=6"});
}

TEST(SingleInstance, TheSocketLivesInAFolderOnlyTheUserMayEnter) {
  testsupport::TempDir root;
  const std::string uid = std::to_string(unsigned(::getuid()));
  const std::string fallback = root.File("zavi-run-" + uid);

  // A runtime folder of the user's, closed to others, is used as it is.
  const std::string xdg = root.File("xdg");
  ASSERT_EQ(::mkdir(xdg.c_str(), 0700), 0);
  EXPECT_EQ(SingleInstance::PrivateRuntimeFolder(xdg.c_str(), root.path()), xdg);

  // One that others may enter, a relative one, or none: the private
  // folder under the temporary folder, made 0700.
  const std::string open = root.File("open");
  ASSERT_EQ(::mkdir(open.c_str(), 0755), 0);
  ::chmod(open.c_str(), 0755);
  for (const char* runtime : {open.c_str(), "relative", static_cast<const char*>(nullptr)}) {
    EXPECT_EQ(SingleInstance::PrivateRuntimeFolder(runtime, root.path()), fallback) << (runtime ? runtime : "none");
    EXPECT_EQ(ModeOf(fallback), mode_t(0700));
  }

  // The user's own folder left too wide is narrowed.
  ::chmod(fallback.c_str(), 0777);
  EXPECT_EQ(SingleInstance::PrivateRuntimeFolder(nullptr, root.path()), fallback);
  EXPECT_EQ(ModeOf(fallback), mode_t(0700));

  // A file or a link where the folder belongs is not used.
  ASSERT_EQ(::rmdir(fallback.c_str()), 0);
  ASSERT_EQ(::symlink(xdg.c_str(), fallback.c_str()), 0);
  EXPECT_EQ(SingleInstance::PrivateRuntimeFolder(nullptr, root.path()), "");
  ASSERT_EQ(::unlink(fallback.c_str()), 0);
  { QFile f(QString::fromStdString(fallback)); ASSERT_TRUE(f.open(QIODevice::WriteOnly)); }
  EXPECT_EQ(SingleInstance::PrivateRuntimeFolder(nullptr, root.path()), "");
  ASSERT_EQ(::unlink(fallback.c_str()), 0);

  // Another user's folder of that name (made by root here) is not used.
  if (::getuid() == 0) {
    ASSERT_EQ(::mkdir(fallback.c_str(), 0700), 0);
    ASSERT_EQ(::chown(fallback.c_str(), 65534, 65534), 0);
    EXPECT_EQ(SingleInstance::PrivateRuntimeFolder(nullptr, root.path()), "");
    ASSERT_EQ(::rmdir(fallback.c_str()), 0);
  }

  // The program's own name is never directly in the shared temporary folder.
  const QString path = SingleInstance::DefaultPath();
  ASSERT_FALSE(path.isEmpty());
  const std::string folder = QFile::encodeName(path).toStdString().substr(0, size_t(path.lastIndexOf(u'/')));
  EXPECT_EQ(ModeOf(folder) & 077, 0u) << folder;
}

// Another user who takes the name first gets nothing: no command line is
// written to a socket that is not the user's, it is not removed, and the
// program starts on its own. (Another user's socket needs root to make.)
TEST(SingleInstance, ANameThatBelongsToSomeoneElseIsNeitherSpokenToNorRemoved) {
  App();
  if (::getuid() != 0) GTEST_SKIP() << "making another user's socket needs root";
  testsupport::TempDir dir;
  const QString path = SocketIn(dir);
  QLocalServer squatter;
  ASSERT_TRUE(squatter.listen(path));
  ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
  int heard = 0;
  QObject::connect(&squatter, &QLocalServer::newConnection, [&] { ++heard; });

  SingleInstance second(path);
  EXPECT_EQ(second.Start("murmora:chat?jid=12345"), SingleInstance::kFirst);
  EXPECT_FALSE(second.Listening());
  Pump([] { return false; }, 200);
  EXPECT_EQ(heard, 0);
  EXPECT_TRUE(QFile::exists(path));
}
