/*
 * Checks how a session bus address is chosen, with each row's environment, sockets and installed
 * programs supplied through the callbacks of a probe instead of the real machine.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "app/program/SessionBus.h"

namespace {

TEST(SessionBus, AddressChosenBeforeTheToolkitLooks) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    // Paths at which a socket exists: with /run/user/7/bus listed, the runtime folder /run/user/7
    // yields unix:path=/run/user/7/bus.
    std::set<std::string> sockets;
    bool dbusLaunch;
    std::string expected;
  } const cases[] = {
      {"an address given stays", {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/x"}}, {}, false, ""},
      {"the runtime folder's bus", {{"XDG_RUNTIME_DIR", "/run/user/7"}}, {"/run/user/7/bus"}, false,
       "unix:path=/run/user/7/bus"},
      {"no bus there, dbus-launch starts one", {{"XDG_RUNTIME_DIR", "/run/user/7"}}, {}, true, ""},
      {"no bus and nothing to start one", {{"XDG_RUNTIME_DIR", "/run/user/7"}}, {}, false, "disabled:"},
      {"no runtime folder either", {}, {}, false, "disabled:"},
      {"an empty address counts as none", {{"DBUS_SESSION_BUS_ADDRESS", ""}}, {}, false, "disabled:"},
  };
  for (const Case& c : cases) {
    shell::SessionBusProbe probe;
    // An unset name gives null while a set but empty one gives a pointer to an empty string, so
    // both cases reach the chooser.
    probe.getenv = [&](const char* name) -> const char* {
      auto it = c.env.find(name);
      return it == c.env.end() ? nullptr : it->second.c_str();
    };
    probe.isSocket = [&](const std::string& path) { return c.sockets.count(path) != 0; };
    probe.onPath = [&](const std::string& program) { return c.dbusLaunch && program == "dbus-launch"; };
    EXPECT_EQ(shell::ChooseSessionBusAddress(probe), c.expected) << c.name;
  }
}

}  // namespace
