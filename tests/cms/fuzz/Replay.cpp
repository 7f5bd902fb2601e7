// Runs every file of the seed corpus (and any reproducer given) through the
// fuzz entry; built with the address and undefined-behaviour sanitizers.
#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/cms/fuzz/FuzzPage.h"

namespace {

// Returns 1 only when the file cannot be opened; the result of the fuzz entry is not looked at.
int RunFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    return 1;
  }
  // The extra parentheses stop the line from being parsed as a function declaration.
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  CMSFuzzPage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int files = 0, failures = 0;
  for (int a = 1; a < argc; ++a) {
    struct stat st;
    if (stat(argv[a], &st) != 0) {
      std::fprintf(stderr, "missing %s\n", argv[a]);
      return 1;
    }
    if (!S_ISDIR(st.st_mode)) {
      failures += RunFile(argv[a]);
      ++files;
      continue;
    }
    DIR* dir = opendir(argv[a]);
    std::vector<std::string> names;
    // Names starting with a dot are skipped, which also drops "." and "..".
    while (dirent* e = readdir(dir))
      if (e->d_name[0] != '.') names.push_back(std::string(argv[a]) + "/" + e->d_name);
    closedir(dir);
    for (const std::string& name : names) {
      failures += RunFile(name);
      ++files;
    }
  }
  std::printf("%d inputs\n", files);
  // Zero inputs is a failure too, so an empty corpus directory cannot pass as a good run.
  return (files == 0 || failures) ? 1 : 0;
}
