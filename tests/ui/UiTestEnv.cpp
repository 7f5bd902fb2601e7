// The window layer's tests on the one Qt environment of the window tests;
// the skin tests choose their program folder themselves.
#include <gtest/gtest.h>

#include "tests/support/qt/QtTestEnv.h"

namespace {

[[maybe_unused]] ::testing::Environment* const g_env =
    testsupport::AddQtTestEnvironment({.name = "ui_tests", .dialogSkin = false});

}  // namespace
