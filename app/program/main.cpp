// The program zavi: one running program per user; the program's wiring
// (app/program/Program.h) around the main window's own loop.
#include <QApplication>
#include <string>

#include "app/program/Program.h"
#include "app/program/SessionBus.h"
#include "app/program/SingleInstance.h"
#include "app/session/Globals.h"
#include "app/session/Session.h"
#include "app/session/ShellLogic.h"
#include "app/shell/MurmoraDlg.h"
#include "app/store/StorePaths.h"

int main(int argc, char** argv) {
  const std::string commandLine = shell::JoinCommandLine(argc, argv);
  shell::PrepareSessionBus();
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);

  SingleInstance instance;
  const SingleInstance::Result started = instance.Start(commandLine);
  if (started == SingleInstance::kForwarded) return 0;

  program::Program zavi;
  if (started == SingleInstance::kBusy) {
    // The running program keeps its place; the user hears, in the program's
    // own box, why nothing opened.
    SingleInstance::TellBusy();
    return 0;
  }
  {
    // The session outlives its window: built first, destroyed last.
    Session session(GetDataFolder());
    CMurmoraDlg dlg(session);
    dlg.SetStartCommandLine(commandLine);
    program::MainWindowBinding bound(dlg, session, &instance);
    dlg.DoModal();
  }
  return 0;
}
