/*
 * Reads the state and switch count of the process's threads from the text files under
 * /proc/self/task and builds the waits on them by polling. IsBlocked and VoluntarySwitches take
 * one reading each; the Wait functions repeat such readings through WaitFor until they hold or the
 * time runs out.
 */
#include "tests/support/ThreadState.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/TestSupport.h"

namespace testsupport {

pid_t ThisThreadId() { return ::gettid(); }

bool IsBlocked(pid_t tid) {
  // /proc/self/task/<tid>/stat: "tid (name) S ..."; the name may hold
  // spaces and parentheses, the state follows the last ')'.
  const std::string stat = ReadFile("/proc/self/task/" + std::to_string(tid) + "/stat");
  const size_t close = stat.rfind(')');
  // In "12 (a) b) S 1" the last ')' is at index 8 and the state at index 10. A file that could not
  // be read gives an empty string and so false.
  if (close == std::string::npos || close + 2 >= stat.size()) return false;
  const char state = stat[close + 2];
  return state == 'S' || state == 'D';
}

bool WaitBlocked(pid_t tid, unsigned timeoutMs) {
  return WaitFor([tid] { return IsBlocked(tid); }, timeoutMs);
}

long VoluntarySwitches(pid_t tid) {
  const std::string status = ReadFile("/proc/self/task/" + std::to_string(tid) + "/status");
  // The leading newline keeps the key from matching inside "nonvoluntary_ctxt_switches:".
  const std::string key = "\nvoluntary_ctxt_switches:";
  const size_t at = status.find(key);
  return at == std::string::npos ? -1 : std::strtol(status.c_str() + at + key.size(), nullptr, 10);
}

bool WaitBlockedAgain(pid_t tid, long switches, unsigned timeoutMs) {
  // The caller must take switches before it wakes the thread; a count taken after the thread has
  // blocked again would never be exceeded by that block.
  return WaitFor([&] { return VoluntarySwitches(tid) > switches && IsBlocked(tid); }, timeoutMs);
}

int ThreadCount() {
  int n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

bool WaitIdle(unsigned timeoutMs) {
  const pid_t self = ::gettid();
  return WaitFor(
      [self] {
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
          const pid_t tid = pid_t(std::atol(entry.path().filename().c_str()));
          // A thread that ended meanwhile is no longer running either.
          if (tid != self && !IsBlocked(tid) && std::filesystem::exists(entry.path())) return false;
        }
        return true;
      },
      timeoutMs);
}

}  // namespace testsupport
