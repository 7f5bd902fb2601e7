// The contact panel's tests on the one Qt environment of the window tests;
// the panel is drawn without the dialogs' frame skin (the picker loads it).
#include <gtest/gtest.h>

#include "tests/support/qt/QtTestEnv.h"

namespace {

[[maybe_unused]] ::testing::Environment* const g_env =
    testsupport::AddQtTestEnvironment({.name = "contacts_tests", .dialogSkin = false});

}  // namespace
