// Start-up milestones for the login benchmark, and the history window's
// opening from the main menu ("history-open" at the command, then
// "history-painted" at each paint of the window), to time it in the real
// program, and the end of an F2 hold in a chat ("talk-key-up": its
// release's grace has passed), for roads that press again right after. With ZAVI_TRACE_STARTUP set in the environment, the program
// writes one line "zavi-trace EVENT [N...]" to its standard error as each
// milestone is reached; otherwise nothing (one test of a cached flag).
#pragma once

#include <cstdio>
#include <cstdlib>

inline bool StartupTraceOn() {
  static const bool on = std::getenv("ZAVI_TRACE_STARTUP") != nullptr;
  return on;
}

inline void TraceStartup(const char* event, long a = -1, long b = -1) {
  if (!StartupTraceOn()) return;
  if (b >= 0)
    std::fprintf(stderr, "zavi-trace %s %ld %ld\n", event, a, b);
  else if (a >= 0)
    std::fprintf(stderr, "zavi-trace %s %ld\n", event, a);
  else
    std::fprintf(stderr, "zavi-trace %s\n", event);
  std::fflush(stderr);
}
