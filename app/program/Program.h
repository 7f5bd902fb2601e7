// The program's wiring in one place. Program builds, for as long as it
// lives, what every window needs: the UI runtime, the global objects, the
// folders, the skin and its interface settings, the dialogs' hooks, the
// desktop's audio devices, and every window folder registered through the
// neighbours' interfaces (app/session/Neighbours.h). MainWindowBinding binds
// one main window to all of it while the window runs: the program's handle,
// the session's media, the chat windows' and the settings' services, the
// search dialogs' flag, the later starts' command lines and the signals
// that end the program. Each undoes in
// its destructor exactly what it did, in reverse order. UI thread only.
#pragma once

#include <memory>

class BrowManage;
class CDialogXPSkin;
class CMurmoraDlg;
class Session;
class QTranslator;
class SingleInstance;

namespace program {

class TerminationSignals;

// The toolkit's own Chinese texts (the file choosers' buttons, labels and
// questions), from the toolkit's translations; null when they are not
// installed. Installed into the application until the translator goes.
std::unique_ptr<QTranslator> InstallToolkitTranslations();

class Program {
 public:
  // After the QApplication exists.
  Program();
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

 private:
  struct Devices;
  std::unique_ptr<Devices> devices_;
  // The dialogs' frame skin, loaded with the skin.
  std::unique_ptr<CDialogXPSkin> dialogSkin_;
  // The emoticon table of the chat windows, loaded with the skin.
  std::unique_ptr<BrowManage> emoticons_;
  std::unique_ptr<QTranslator> translations_;
};

class MainWindowBinding {
 public:
  // session: the window's; instance: the listener of later starts (null:
  // none).
  MainWindowBinding(CMurmoraDlg& dlg, Session& session, SingleInstance* instance);
  // Nothing of the libraries reaches the window afterwards.
  ~MainWindowBinding();
  MainWindowBinding(const MainWindowBinding&) = delete;
  MainWindowBinding& operator=(const MainWindowBinding&) = delete;

 private:
  CMurmoraDlg& dlg_;
  Session& session_;
  SingleInstance* instance_;
  // SIGTERM, SIGINT and SIGHUP end the window as its exit does.
  std::unique_ptr<TerminationSignals> signals_;
};

}  // namespace program
