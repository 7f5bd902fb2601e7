// A second start of the program, as far as the one-program road goes: it
// hands its command line to the instance listening under the name given
// first and exits 0 (forwarded), or exits 3 when it would run as a program
// of its own; with "--bring-forward PID" it asks that instance to come
// forward when it is the process PID. It never shows a window.
#include <QCoreApplication>
#include <QString>
#include <cstdlib>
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
  const std::string commandLine = shell::JoinCommandLine(argc - 1, argv + 1);
  SingleInstance instance(name);
  switch (instance.Start(commandLine)) {
    case SingleInstance::kForwarded: return 0;
    case SingleInstance::kSecond: return 3;
    case SingleInstance::kFirst: return 4;
  }
  return 5;
}
