// The search dialogs' tests on the one Qt environment of the window tests,
// with the dialogs' templates registered as the program registers them.
#include <gtest/gtest.h>

#include "app/contacts/search/SearchDlgs.h"
#include "tests/support/qt/QtTestEnv.h"

namespace {

[[maybe_unused]] ::testing::Environment* const g_env = testsupport::AddQtTestEnvironment(
    {.name = "search_tests", .setUp = [] { RegisterSearchTemplates(); }});

}  // namespace
