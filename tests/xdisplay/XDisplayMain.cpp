// The real-display tests' main: a virtual X display for the whole run, the
// program's own windows on it through Qt's xcb platform, the UI runtime.
// When no X server can start here the run ends with 77, which ctest reports
// as skipped.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "app/ui/UiRuntime.h"
#include "tests/xdisplay/XSession.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  xdisplay::VirtualDisplay display;
  if (!display.Start()) {
    std::fprintf(stderr, "Xvfb could not start: the real-display tests are skipped\n");
    return 77;
  }
  xdisplay::SetTestDisplay(display.Name());
  setenv("DISPLAY", display.Name().c_str(), 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  int rc = 1;
  {
    QApplication app(argc, argv);
    InitUiRuntime();
    rc = RUN_ALL_TESTS();
    ShutdownUiRuntime();
  }
  display.Stop();
  return rc;
}
