// The desktop's session bus, as the toolkit will look for it. Without an
// address in the environment, the D-Bus library falls back to starting a
// bus of its own through dbus-launch: on a desktop that has neither a bus
// nor dbus-launch, that is a child process at every start that only fails.
// Before the application object exists, the program points the library at
// the bus where the desktop keeps it, or says there is none.
#pragma once

#include <functional>
#include <string>

namespace shell {

struct SessionBusProbe {
  std::function<const char*(const char*)> getenv;          // an environment variable, or null
  std::function<bool(const std::string&)> isSocket;        // a path names a socket
  std::function<bool(const std::string&)> onPath;          // a program is found on PATH
};

// The address to set, or empty to leave the environment as it is: an
// address already given stays; "$XDG_RUNTIME_DIR/bus" when that socket
// exists; "disabled:" when there is neither and no dbus-launch to start
// one; otherwise nothing (dbus-launch starts the bus as it always has).
std::string ChooseSessionBusAddress(const SessionBusProbe& probe);

// Applies ChooseSessionBusAddress to this process's environment.
void PrepareSessionBus();

}  // namespace shell
