/*
 * Remembers the path of a settings file that could be opened, without reading its contents, until
 * Cleanup or the next Startup clears it.
 */
#include "outside/interface/Interface.h"

#include <fstream>
#include <mutex>
#include <string>

namespace {
std::mutex g_mu;
std::string g_path;
}  // namespace

int Startup(const char* interfaceIniPath) {
  std::lock_guard<std::mutex> lock(g_mu);
  g_path.clear();
  if (!interfaceIniPath || !*interfaceIniPath) return 0;
  std::ifstream in(interfaceIniPath);
  if (!in) return 0;
  g_path = interfaceIniPath;
  return 1;
}

void Cleanup() {
  std::lock_guard<std::mutex> lock(g_mu);
  g_path.clear();
}

const char* InterfaceSettingsPath() {
  std::lock_guard<std::mutex> lock(g_mu);
  // Each thread gets its own copy, so the pointer stays valid after unlocking, until that thread's
  // next call.
  static thread_local std::string copy;
  copy = g_path;
  return copy.c_str();
}
