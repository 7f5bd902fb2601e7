/*
 * Takes one settings path through Startup and Cleanup, which share the remembered path: a missing
 * file yields 0, an existing one 1 and its path, until Cleanup drops it.
 */
#include <gtest/gtest.h>

#include <string>

#include "outside/interface/Interface.h"
#include "tests/support/TestSupport.h"

TEST(Interface, StartupReadsTheSettingsFileAndCleanupForgetsIt) {
  testsupport::TempDir dir;
  const std::string ini = dir.File("Interface.ini");
  EXPECT_EQ(Startup(ini.c_str()), 0);  // missing: the defaults stay
  EXPECT_STREQ(InterfaceSettingsPath(), "");
  testsupport::WriteFile(ini, "[Interface]\r\n");
  EXPECT_EQ(Startup(ini.c_str()), 1);
  EXPECT_EQ(std::string(InterfaceSettingsPath()), ini);
  Cleanup();
  EXPECT_STREQ(InterfaceSettingsPath(), "");
  EXPECT_EQ(Startup(nullptr), 0);
  Cleanup();
}
