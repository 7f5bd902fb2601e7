// The main window bound to the program for as long as it lives: the global
// g_main_dialog, the main window every other window reaches through
// neighbours::MainWindow(), and the session's transfer libraries, started
// at each login and stopped at log-off. UI thread only.
#pragma once

class CMurmoraDlg;

namespace program {

// Binds dlg; null unbinds (before the window goes).
void BindMainWindow(CMurmoraDlg* dlg);

}  // namespace program
