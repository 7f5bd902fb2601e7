#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <functional>
#include <memory>
#include <csignal>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "app/program/SingleInstance.h"
#include "app/session/ShellLogic.h"
#include "app/ui/Services.h"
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

ino_t InodeOf(const QString& path) {
  struct stat st {};
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// Runs the probe while this process serves nothing (its event loop does not
// run): the state waited for is the probe's end.
int RunWithoutServing(const QString& path, const QStringList& args) {
  QProcess p;
  p.start(QStringLiteral(PROBE_PATH), QStringList{path} + args);
  if (!p.waitForStarted(5000) || !p.waitForFinished(30000)) return -1;
  return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
}

// Connections that nobody takes, until the listener's queue is full (a
// further connect would have to wait).
struct QueueFiller {
  explicit QueueFiller(const QString& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(addr.sun_path, name.constData(), size_t(name.size()));
    for (int i = 0; i < 256 && !full; ++i) {
      const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) {
        fds.push_back(fd);
        continue;
      }
      full = errno == EAGAIN;
      ::close(fd);
      if (!full) break;
    }
  }
  ~QueueFiller() { Close(); }
  void Close() {
    for (int fd : fds) ::close(fd);
    fds.clear();
  }
  std::vector<int> fds;
  bool full = false;
};

// The first program as a process of its own whose UI thread is busy: it
// holds the name and reads nothing until told to (the probe's --hold).
struct BusyFirst {
  explicit BusyFirst(const QString& path) {
    p.start(QStringLiteral(PROBE_PATH), {path, QStringLiteral("--hold")});
    ready = p.waitForStarted(5000) && WaitForLine("ready");
  }
  ~BusyFirst() {
    p.kill();
    p.waitForFinished(5000);
  }
  bool WaitForLine(const std::string& line) {
    for (;;) {
      while (p.canReadLine()) {
        seen += p.readLine().toStdString();
        if (seen.find(line + "\n") != std::string::npos) return true;
      }
      if (p.state() == QProcess::NotRunning || !p.waitForReadyRead(10000)) return false;
    }
  }
  // Its UI thread is free again: it serves its socket from now on.
  void Resume() {
    p.write("\n");
    p.waitForBytesWritten(5000);
  }
  QProcess p;
  bool ready = false;
  std::string seen;
};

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

// A running program whose UI thread is busy takes no connection, and its
// queue fills. A later start then neither takes its name nor runs as a
// second program in its place: with a command line it says it cannot hand
// it over, without one it runs beside it. The busy program keeps its
// socket, is reached once it reads again, and only when it has ended is
// the name it left taken over.
TEST(SingleInstance, ABusyProgramKeepsItsSocketAndADeadOnesIsReplaced) {
  App();
  testsupport::TempDir dir;
  const QString path = SocketIn(dir);
  BusyFirst busy(path);
  ASSERT_TRUE(busy.ready) << busy.seen;
  const ino_t socket = InodeOf(path);
  ASSERT_NE(socket, 0u);
  QueueFiller filler(path);
  ASSERT_TRUE(filler.full);

  struct Case {
    QStringList args;
    int exit;  // of the later start
  };
  const Case cases[] = {
      {{QStringLiteral("--wait-ms"), QStringLiteral("0"), QStringLiteral("murmora:chat?jid=12345")}, 7},
      {{QStringLiteral("--wait-ms"), QStringLiteral("200"), QStringLiteral("murmora:chat?jid=12345")}, 7},
      {{QStringLiteral("--wait-ms"), QStringLiteral("0")}, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RunWithoutServing(path, c.args), c.exit) << c.args.join(u' ').toStdString();
    EXPECT_EQ(InodeOf(path), socket) << "the busy program's socket was replaced";
  }

  // What the later start tells the user.
  std::vector<MessageBoxRequest> boxes;
  SetMessageBoxHandler([&](const MessageBoxRequest& r) {
    boxes.push_back(r);
    return IDOK;
  });
  SingleInstance::TellBusy();
  SetMessageBoxHandler({});
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, SingleInstance::kBusyText);
  EXPECT_EQ(boxes[0].caption, "Zavi");
  EXPECT_EQ(boxes[0].type & MB_ICONMASK, MB_ICONWARNING);

  // A start that waits is handed to the program once it reads again.
  QProcess waiting;
  waiting.start(QStringLiteral(PROBE_PATH), {path, QStringLiteral("--wait-ms"), QStringLiteral("30000"),
                                             QStringLiteral("murmora:chat?jid=777")});
  ASSERT_TRUE(waiting.waitForStarted(5000));
  filler.Close();
  busy.Resume();
  ASSERT_TRUE(waiting.waitForFinished(30000));
  EXPECT_EQ(waiting.exitCode(), 0);
  EXPECT_TRUE(busy.WaitForLine("got murmora:chat?jid=777")) << busy.seen;
  EXPECT_EQ(InodeOf(path), socket);

  // The program dies without removing its name: the next start takes it.
  busy.p.kill();
  ASSERT_TRUE(busy.p.waitForFinished(5000));
  ASSERT_EQ(InodeOf(path), socket);
  SingleInstance next(path);
  ASSERT_EQ(next.Start(""), SingleInstance::kFirst);
  ASSERT_TRUE(next.Listening());
  std::vector<std::string> got;
  next.SetReceiver([&](const std::string& text) { got.push_back(text); });
  EXPECT_EQ(RunSecond(path, {QStringLiteral("murmora:chat?jid=8")}), 0);
  ASSERT_TRUE(Pump([&] { return !got.empty(); }));
  EXPECT_EQ(got, std::vector<std::string>{"murmora:chat?jid=8"});
}

// The lock, not the socket, tells that a program runs: a program whose
// socket was taken away is still running, and nothing takes its place;
// where no lock can be had, a later start removes nothing.
TEST(SingleInstance, WithoutTheLockNothingIsRemovedOrTakenOver) {
  App();
  testsupport::TempDir dir;
  const QString path = SocketIn(dir);
  {
    SingleInstance first(path);
    ASSERT_EQ(first.Start(""), SingleInstance::kFirst);
    ASSERT_TRUE(first.Listening());
    ASSERT_EQ(::unlink(QFile::encodeName(path).constData()), 0);
    // Within the same process a second object is a second start.
    SingleInstance later(path, 0);
    EXPECT_EQ(later.Start("murmora:chat?jid=1"), SingleInstance::kBusy);
    EXPECT_FALSE(later.Listening());
    EXPECT_FALSE(QFile::exists(path));
    SingleInstance plain(path, 0);
    EXPECT_EQ(plain.Start(""), SingleInstance::kSecond);
    EXPECT_FALSE(plain.Listening());
  }
  // Its end lets go of the lock: the next start listens.
  {
    SingleInstance next(path);
    EXPECT_EQ(next.Start(""), SingleInstance::kFirst);
    EXPECT_TRUE(next.Listening());
  }

  // Something that is no lock file where the lock belongs: a plain file
  // left at the name stays, and the program runs on its own.
  const QByteArray lock = QFile::encodeName(SingleInstance::LockPath(path));
  ASSERT_EQ(::unlink(lock.constData()), 0);
  ASSERT_EQ(::mkdir(lock.constData(), 0700), 0);
  { QFile f(path); ASSERT_TRUE(f.open(QIODevice::WriteOnly)); }
  SingleInstance alone(path, 0);
  EXPECT_EQ(alone.Start("murmora:chat?jid=2"), SingleInstance::kFirst);
  EXPECT_FALSE(alone.Listening());
  EXPECT_TRUE(QFile::exists(path));
}
