// The real-display tests' main: a virtual X display for the whole run, the
// program's own windows on it through Qt's xcb platform in the one Qt
// environment of the window tests. When no X server can start here the run
// ends with 77, which ctest reports as skipped.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "tests/support/qt/QtTestEnv.h"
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
  testsupport::AddQtTestEnvironment({.name = "xdisplay_tests", .platform = "xcb", .dialogSkin = false});
  const int rc = RUN_ALL_TESTS();
  display.Stop();
  return rc;
}
