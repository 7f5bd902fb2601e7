// The shell tests' main: a QApplication on the offscreen platform and the UI
// runtime around all tests.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "app/ui/UiRuntime.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  InitUiRuntime();
  testing::InitGoogleTest(&argc, argv);
  const int rc = RUN_ALL_TESTS();
  ShutdownUiRuntime();
  return rc;
}
