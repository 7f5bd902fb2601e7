/*
 * Checks how service settings are loaded and shared: a "name = value" file laid over the defaults,
 * the MURMORA_CONF environment variable naming that file, and one process-wide value that some
 * threads read while another replaces it. The first two tests load into their own ServiceConfig
 * objects; the last one changes the process-wide value and ends by setting a default-constructed
 * one.
 */
#include "core/ServiceConfig.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

#include "tests/support/TestSupport.h"

namespace {

TEST(ServiceConfig, FileOverridesTheNamedValues) {
  testsupport::TempDir dir;
  const std::string path = dir.File("murmora.conf");
  ASSERT_TRUE(testsupport::WriteFile(path,
                                     "\xEF\xBB\xBF# allocation\r\n"
                                     "allocHost = 10.0.0.7\r\n"
                                     "  allocTcpPort=9000  \n"
                                     "allocHttpPort = not a number\n"
                                     "unknownName = x\n"
                                     "no equals sign here\n"
                                     "   # indented comment = 1\n"
                                     "rosterDbKey = \"  two  blanks  \"\n"
                                     "nevaroRc4Key = pear # and grape\n"
                                     "PUZZLETEMPLATE = a=%d:%d:%d\n"));
  ServiceConfig c;
  ASSERT_TRUE(LoadServiceConfigFile(path, c));
  EXPECT_EQ(c.allocHost, "10.0.0.7");
  EXPECT_EQ(c.allocTcpPort, 9000);
  // A value that is not a number leaves the port at its default, and the load still reports
  // success.
  EXPECT_EQ(c.allocHttpPort, ServiceConfig{}.allocHttpPort);
  // The quotes are dropped, and the blanks inside them are kept.
  EXPECT_EQ(c.rosterDbKey, "  two  blanks  ");
  EXPECT_EQ(c.nevaroRc4Key, "pear # and grape");  // '#' inside a value stays
  // Names match in any letter case, and only the first '=' splits the line.
  EXPECT_EQ(c.puzzleTemplate, "a=%d:%d:%d");
  EXPECT_EQ(c.autoLoginKey, ServiceConfig{}.autoLoginKey);

  ServiceConfig untouched;
  EXPECT_FALSE(LoadServiceConfigFile(dir.File("missing.conf"), untouched));
  EXPECT_EQ(untouched.allocHost, ServiceConfig{}.allocHost);
}

TEST(ServiceConfig, EnvironmentNamesTheFile) {
  testsupport::TempDir dir;
  const std::string path = dir.File("other.conf");
  ASSERT_TRUE(testsupport::WriteFile(path, "allocRc4Key = another key\n"));
  ::setenv("MURMORA_CONF", path.c_str(), 1);
  const ServiceConfig c = LoadServiceConfig();
  ::unsetenv("MURMORA_CONF");
  EXPECT_EQ(c.allocRc4Key, "another key");
  EXPECT_EQ(c.allocHost, ServiceConfig{}.allocHost);
}

TEST(ServiceConfig, SetReplacesAndOldReferencesStayValid) {
  const ServiceConfig& before = GetServiceConfig();
  const std::string host = before.allocHost;
  ServiceConfig c;
  c.allocHost = "192.0.2.1";
  SetServiceConfig(c);
  EXPECT_EQ(GetServiceConfig().allocHost, "192.0.2.1");
  // A set must neither overwrite nor free the object behind references handed out earlier.
  EXPECT_EQ(before.allocHost, host);

  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([i] {
      for (int k = 0; k < 200; ++k) {
        // Thread 0 replaces the value on every 20th pass, 10 times in all, between the reads of
        // all four threads.
        if (i == 0 && k % 20 == 0) SetServiceConfig(ServiceConfig{});
        EXPECT_FALSE(GetServiceConfig().allocRc4Key.empty());
      }
    });
  for (auto& t : threads) t.join();
  SetServiceConfig(ServiceConfig{});
}

}  // namespace
