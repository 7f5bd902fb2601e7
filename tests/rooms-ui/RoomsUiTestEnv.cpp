// The rooms tab's and room windows' tests on the one Qt environment of the
// window tests.
#include <gtest/gtest.h>

#include "tests/support/qt/QtTestEnv.h"

namespace {

[[maybe_unused]] ::testing::Environment* const g_env =
    testsupport::AddQtTestEnvironment({.name = "roomsui_tests"});

}  // namespace
