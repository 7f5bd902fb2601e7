// Fuzz entry of the AutoLogin.db reader: the bytes become the file, and
// Load (with LoadLegacy behind it) must answer without crashing or reading
// out of bounds, whatever the lengths, keys and counts say.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/store/AutoLoginDB.h"

namespace {
// The file lives in a folder of its own under the temporary folder, removed
// when the program ends.
class FuzzFolder {
 public:
  FuzzFolder() {
    std::error_code ec;
    std::string tmpl = (std::filesystem::temp_directory_path(ec) / "murmora-fuzz-XXXXXX").string();
    if (!ec && mkdtemp(tmpl.data())) dir_ = tmpl;
  }
  ~FuzzFolder() {
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  // Empty when no folder could be made.
  std::string File() const { return dir_.empty() ? std::string() : dir_ + "/AutoLogin.db"; }

 private:
  std::string dir_;
};

const std::string& FuzzFile() {
  static const FuzzFolder folder;
  static const std::string path = folder.File();
  return path;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (FuzzFile().empty()) return 0;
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
