// Replays the index.dat fuzz entry over deterministic mutations of a valid
// file (a libFuzzer build runs the same entry open-ended).
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "app/session/PhotoCache.h"

// Replays edited copies of a valid index through the fuzz entry. That entry calls abort() when a
// rule breaks, so the rounds need no assertion of their own: a bad one ends the whole test
// program.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

TEST(IndexFuzz, MutatedIndexFilesNeverCrashTheReader) {
  std::vector<PhotoCacheEntry> entries(3);
  entries[0].key = "JID=1&DIM=16&nPickey=2";
  entries[0].fileName = "/tmp/PicCache/1_16.pic";
  entries[0].state = 11;
  entries[0].length = 321;
  entries[1].key = "JID=2&DIM=48&nPickey=9";
  entries[2].key = "named";
  entries[2].kind = 1;
  // The unedited seed must parse cleanly first, or the edits would start from bytes that are
  // already broken.
  const std::string seed = PhotoCache::SerializeIndex(entries);
  bool damaged = true;
  ASSERT_EQ(PhotoCache::ParseIndex(seed, &damaged).size(), 3u);
  EXPECT_FALSE(damaged);

  std::mt19937 rng(20261214);
  for (int round = 0; round < 4000; ++round) {
    std::string s = seed;
    const int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits && !s.empty(); ++e) {
      const size_t at = rng() % s.size();
      switch (rng() % 4) {
        case 0: s[at] = static_cast<char>(rng()); break;
        case 1: s.erase(at, 1 + rng() % 8); break;
        case 2: s.insert(at, std::string(1 + rng() % 8, static_cast<char>(rng()))); break;
        // Cutting at 0 leaves an empty string; the loop condition then stops before rng() %
        // s.size() would divide by zero.
        default: s.resize(at); break;
      }
    }
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  }
}

}  // namespace
