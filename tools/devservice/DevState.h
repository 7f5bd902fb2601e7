// What the development service keeps across runs, as a real service keeps
// its accounts: the state file (build/devservice.state under scripts/run.sh).
//
//   DevState state;
//   std::string why;
//   switch (LoadDevState(path, &state, &why)) { ... }   // Missing, Loaded, Damaged
//   ...
//   SaveDevState(path, state, &why);                    // all at once
//
// The file is text, one fact a line:
//   delivered <mark>              what was handed over once (offline store)
//   port <name> <n>               where a server listened
//   message <n>                   the next message id of the service's own offers
//   account <user>                the account's roster, blacklist and settings
//                                 are kept below (an empty list stays empty)
//   card <user> <fields>          its own vCard
//   contact <user> <fields>       one roster item, in roster order
//   black <user> <number>         one blacklisted number, in list order
//   hint <user> <fields>          its friend-request question and answer
//   stranger <user> <action>      its stranger-blocking rule ("deny")
//   answered <user> <number>      a friend request to it that it answered
//                                 (accepted or refused): not offered again
// where <fields> are "name=value" pairs joined by '&'; in fields, numbers
// and actions '%', '&', '=' and control characters are written as %XX
// (texts are UTF-8 and stay readable). The first two kinds are all an older service wrote: such a
// file loads as it stands. A line of another kind, a field that does not
// parse, or a file cut off in a line is damage.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/fakes/xmpp/FakeXmppService.h"

namespace devservice {

// One account as the service keeps it.
struct AccountState {
  std::vector<fakes::FakeXmppService::Contact> roster;
  bool hasCard = false;
  fakes::FakeXmppService::VCard card;
  std::string question, answer;  // asked of whoever wants to add the user
  std::vector<std::string> blacklist;  // numbers
  std::string stranger;                // the stranger-blocking action, "" none
  std::vector<std::string> answered;   // numbers whose friend request it answered
  bool operator==(const AccountState&) const = default;
};

struct DevState {
  std::vector<std::string> delivered;  // marks, in the order they came
  std::map<std::string, int> ports;    // server name -> port
  uint32_t nextMessage = 0;            // 0: none kept yet
  std::map<std::string, AccountState> accounts;  // user -> what is kept
};

enum class StateLoad { Missing, Loaded, Damaged };

// Reads the file at path into state (emptied first). Missing: there is no
// file (state stays empty). Damaged: why names the first fault and its line,
// and state is left empty: the service starts afresh.
StateLoad LoadDevState(const std::string& path, DevState* state, std::string* why);
// Reads the text of a state file; false with why when it is damaged.
bool ParseDevState(const std::string& text, DevState* state, std::string* why);
// The text of the file.
std::string DevStateText(const DevState& state);
// Writes the file through a temporary file renamed over it, so that a
// service killed meanwhile leaves the old file or the new one, never a part.
bool SaveDevState(const std::string& path, const DevState& state);

}  // namespace devservice
