// What the main-window tests share: the one Qt environment of the window
// tests (offscreen, the UI runtime, the program's skin from the build),
// message boxes answered and recorded, and pictures written under
// ui-samples/.
#pragma once

#include <QImage>
#include <string>

#include "app/ui/Menu.h"
#include "app/ui/Services.h"
#include "app/ui/Wnd.h"
#include "tests/support/qt/QtTestEnv.h"

namespace mainwndtest {

// Boxes are answered by answer (IDOK when empty) and recorded while one lives.
using testsupport::BoxRecorder;

// Writes the window as the screen shows it to ui-samples/<name>.png.
inline QImage SavePicture(QWidget& w, const std::string& name) { return testsupport::SaveSample(w, name); }
// Opens a popup menu as the program shows it (its own popup for the menu,
// no item under the pointer) and writes it to ui-samples/<name>.png.
QImage SaveMenuPicture(const CMenu& menu, const std::string& name);

}  // namespace mainwndtest
