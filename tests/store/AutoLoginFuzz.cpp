// Fuzz entry of the AutoLogin.db reader: the bytes become the file, and
// Load (with LoadLegacy behind it) must answer without crashing or reading
// out of bounds, whatever the lengths, keys and counts say.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/store/AutoLoginDB.h"

namespace {
const std::string& FuzzFile() {
  static const std::string path = [] {
    char tmpl[] = "/tmp/murmora-fuzz-XXXXXX";
    const char* dir = mkdtemp(tmpl);
    return std::string(dir ? dir : "/tmp") + "/AutoLogin.db";
  }();
  return path;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* f = std::fopen(FuzzFile().c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  CAutoLoginDB db(FuzzFile());
  db.Load();
  for (int i = 0; i < db.GetCount(); ++i) (void)db.GetNumber(i).size();
  (void)db.m_current.Password.size();
  return 0;
}
