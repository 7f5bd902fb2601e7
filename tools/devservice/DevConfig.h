// The development service's own configuration: its ports and accounts.
//
// A file of lines "name = value" (the names below; '#' starts a comment
// line; unknown names and numbers that do not parse are ignored, as in
// murmora.conf). A port of 0 takes any free port on 127.0.0.1; the ports in
// use are written into the program's murmora.conf (WriteProgramConfig), the
// only thing the program and the service share.
#pragma once

#include <string>

namespace devservice {

struct DevConfig {
  int allocTcpPort = 0;   // the allocation server, TCP road
  int allocHttpPort = 0;  // the allocation server, HTTP road
  int xmppPort = 0;       // the XMPP service
  int nevaroPort = 0;     // the location service
  std::string demoUser = "100100";
  std::string demoPassword = "demo1234";
  std::string peerUser = "100200";  // the scripted user in the demo's roster
  // Extra generated contacts in the demo's roster (half of them online,
  // each presence with a signature); 0: none.
  int rosterSize = 0;
  // How many of them are online; -1: every other one.
  int rosterOnline = -1;
  // Seconds between two lines of the talking room's members (0: silent).
  int roomTalkSeconds = 20;
  // Where the service keeps, as a real service does, what it has delivered
  // (the messages and the welcome notice waiting at the demo's first login
  // go out once, also across runs; the friend request comes at each login
  // until the user answers it), the demo account as the user left it (its
  // roster, vCard, blacklist, friend-request question, stranger rule and
  // the friend request answered), its own offers' message counter and its ports (see
  // DevState.h). Empty: nothing is kept, and each run starts from the demo
  // world.
  std::string stateFile;
};

// Applies the lines of the file at path; false when it cannot be read.
bool LoadDevConfig(const std::string& path, DevConfig& config);
// Applies one "name = value" line.
void ApplyDevConfigLine(const std::string& line, DevConfig& config);

// The program's configuration for a service listening on these ports
// (the text of murmora.conf).
std::string ProgramConfigText(int allocTcpPort, int allocHttpPort);
// Writes it to path through a temporary file renamed over it, so that a
// reader never sees half a file; false on failure.
bool WriteProgramConfig(const std::string& path, int allocTcpPort, int allocHttpPort);

}  // namespace devservice
