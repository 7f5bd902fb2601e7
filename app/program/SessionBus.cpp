/*
 * Decides, from the environment, which D-Bus session bus the program will use, and writes the
 * choice back to the environment. The decision takes its probes as functions, so it touches no
 * system state itself. The preparation must run before the first connection to the bus, which
 * reads the variable.
 */
#include "app/program/SessionBus.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace shell {

// An empty result means leave the variable alone. With a runtime folder /run/user/1000 holding a
// socket named bus, the result is unix:path=/run/user/1000/bus.
std::string ChooseSessionBusAddress(const SessionBusProbe& probe) {
  const char* given = probe.getenv("DBUS_SESSION_BUS_ADDRESS");
  if (given && *given) return std::string();
  const char* runtime = probe.getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime) {
    const std::string bus = std::string(runtime) + "/bus";
    if (probe.isSocket(bus)) return "unix:path=" + bus;
  }
  if (probe.onPath("dbus-launch")) return std::string();
  return "disabled:";
}

void PrepareSessionBus() {
  SessionBusProbe probe;
  probe.getenv = [](const char* name) { return static_cast<const char*>(std::getenv(name)); };
  probe.isSocket = [](const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
  };
  probe.onPath = [](const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    size_t start = 0;
    // For /bin:/usr/bin, 13 characters long, start goes 0, 5, 14 and the loop ends. Empty entries
    // are skipped.
    while (start <= dirs.size()) {
      size_t end = dirs.find(':', start);
      if (end == std::string::npos) end = dirs.size();
      const std::string dir = dirs.substr(start, end - start);
      if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0) return true;
      start = end + 1;
    }
    return false;
  };
  const std::string address = ChooseSessionBusAddress(probe);
  if (!address.empty()) ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
}

}  // namespace shell
