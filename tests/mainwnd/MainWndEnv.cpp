#include "tests/mainwnd/MainWndEnv.h"

#include <gtest/gtest.h>

namespace mainwndtest {

[[maybe_unused]] ::testing::Environment* const g_env =
    testsupport::AddQtTestEnvironment({.name = "mainwnd_tests"});

}  // namespace mainwndtest
