#include "app/ui/FontPages.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#ifdef __linux__
#include <sys/mman.h>
#endif

bool IsFontFileName(const std::string& path) {
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return false;
  std::string ext = path.substr(dot + 1);
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  return ext == "ttf" || ext == "ttc" || ext == "otf" || ext == "otc";
}

int ReleaseFontPages() {
#ifdef __linux__
  FILE* maps = std::fopen("/proc/self/maps", "re");
  if (!maps) return 0;
  int released = 0;
  char line[4352];
  while (std::fgets(line, sizeof line, maps)) {
    // "start-end perms offset dev inode path"
    unsigned long start = 0, end = 0;
    char perms[8] = {};
    int pathAt = 0;
    if (std::sscanf(line, "%lx-%lx %7s %*s %*s %*s %n", &start, &end, perms, &pathAt) < 3 || pathAt <= 0) continue;
    // Only mappings that cannot have been written: every page of them is
    // the file's own, and reading it again gives back what was dropped.
    if (std::strncmp(perms, "r--", 3) != 0) continue;
    std::string path(line + pathAt);
    while (!path.empty() && (path.back() == '\n' || path.back() == ' ')) path.pop_back();
    if (path.empty() || path[0] != '/' || !IsFontFileName(path)) continue;
    if (madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED) == 0) ++released;
  }
  std::fclose(maps);
  return released;
#else
  return 0;
#endif
}
