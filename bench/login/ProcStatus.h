// What /proc says of a process, for the login benchmarks.
#pragma once

#include <sys/types.h>

#include <fstream>
#include <string>

namespace benchproc {

// Resident memory of a process in MB (0 when it is gone).
inline double ResidentMb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  while (status >> key) {
    if (key == "VmRSS:") {
      double kb = 0;
      status >> kb;
      return kb / 1024.0;
    }
    status.ignore(4096, '\n');
  }
  return 0;
}

}  // namespace benchproc
