/*
 * Registers the tests' Qt environment as a side effect of static initialisation, before any test
 * runs, and renders popup menus to PNG pictures.
 */
#include "tests/mainwnd/MainWndEnv.h"

#include <gtest/gtest.h>

#include "tests/support/MenuPicture.h"

namespace mainwndtest {

// The pointer itself is not read; its initialiser does the work.
[[maybe_unused]] ::testing::Environment* const g_env =
    testsupport::AddQtTestEnvironment({.name = "mainwnd_tests"});

QImage SaveMenuPicture(const CMenu& menu, const std::string& name) {
  QImage image = testsupport::GrabMenuAsShown(menu);
  image.save(QStringLiteral(UI_SAMPLE_DIR "/") + QString::fromStdString(name) + QStringLiteral(".png"));
  return image;
}

}  // namespace mainwndtest
