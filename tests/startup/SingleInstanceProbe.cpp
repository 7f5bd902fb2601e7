// A second start of the program, as far as the one-program road goes: it
// hands its command line to the instance listening under the name given
// first and exits 0 (forwarded), or exits 3 when it would run as a program
// of its own, 7 when the running program did not take the command line
// ("--wait-ms N" right after the name sets how long it waits for that);
// with "--bring-forward PID" it asks that instance to come forward when it
// is the process PID. It never shows a window.
//
// "--hold" makes it the first program instead, one whose UI thread is busy:
// it takes the name, writes "ready" on its output and reads nothing from
// its socket until a line comes on its input; from then on it serves the
// socket and writes each command line handed over as "got <text>".
//
// "--fill" stands beside a running program: it opens connections to it that
// say nothing, until its queue takes no more, writes "filled <count>" and
// holds them until it is ended by a signal.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QString>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "app/session/ShellLogic.h"
#include "app/program/SingleInstance.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 2) return 2;
  const QString name = QString::fromLocal8Bit(argv[1]);
  // A program refused an account asks the holder (by process id) to come
  // forward: 0 when it was asked, 6 when not.
  if (argc == 4 && std::string(argv[2]) == "--bring-forward") {
    SingleInstance instance(name);
    return instance.BringForward(std::atoi(argv[3])) ? 0 : 6;
  }
  if (argc == 3 && std::string(argv[2]) == "--hold") {
    SingleInstance instance(name);
    if (instance.Start("") != SingleInstance::kFirst || !instance.Listening()) return 8;
    instance.SetReceiver([](const std::string& text) {
      std::printf("got %s\n", text.c_str());
      std::fflush(stdout);
    });
    std::printf("ready\n");
    std::fflush(stdout);
    std::string line;
    std::getline(std::cin, line);
    return app.exec();
  }
  if (argc == 3 && std::string(argv[2]) == "--fill") {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(name);
    if (size_t(path.size()) >= sizeof addr.sun_path) return 2;
    std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
    int count = 0;
    for (; count < 256; ++count) {
      const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
      if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) break;
    }
    if (errno != EAGAIN) return 9;
    std::printf("filled %d\n", count);
    std::fflush(stdout);
    for (;;) ::pause();
  }
  int first = 1;
  int waitMs = SingleInstance::kHandOverWaitMs;
  if (argc >= 4 && std::string(argv[2]) == "--wait-ms") {
    waitMs = std::atoi(argv[3]);
    first = 3;
  }
  const std::string commandLine = shell::JoinCommandLine(argc - first, argv + first);
  SingleInstance instance(name, waitMs);
  switch (instance.Start(commandLine)) {
    case SingleInstance::kForwarded: return 0;
    case SingleInstance::kSecond: return 3;
    case SingleInstance::kFirst: return 4;
    case SingleInstance::kBusy: return 7;
  }
  return 5;
}
