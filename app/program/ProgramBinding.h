// The main window and the session bound to the program for as long as they
// live: the main window every other window reaches through
// neighbours::MainWindow(), the session the program's services use, and the session's transfer libraries, started at each login
// and stopped at log-off. UI thread only.
#pragma once

class CMurmoraDlg;
class Session;

namespace program {

// Binds dlg and its session; nulls unbind. The session's media and its
// number search's flag (the search dialogs') stay set until whoever unbinds
// a live session clears them (MainWindowBinding does).
void BindMainWindow(CMurmoraDlg* dlg, Session* session);
// The bound session, null when none is.
Session* BoundSession();

}  // namespace program
