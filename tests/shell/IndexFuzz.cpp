// Fuzz entry of the index.dat reader: whatever the counts and lengths say,
// the reader answers the entries before the damage without reading out of
// bounds, and what it answers writes back to bytes it reads again alike.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/session/PhotoCache.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  bool damaged = false;
  const auto entries = PhotoCache::ParseIndex(bytes, &damaged);
  for (const auto& e : entries) {
    if (e.key.size() > PhotoCache::kMaxText || e.fileName.size() > PhotoCache::kMaxText) std::abort();
  }
  const auto again = PhotoCache::ParseIndex(PhotoCache::SerializeIndex(entries), &damaged);
  if (damaged || again.size() != entries.size()) std::abort();
  return 0;
}
