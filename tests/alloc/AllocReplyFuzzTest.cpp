// Replays the allocation answer fuzz entry over deterministic mutations of
// valid TCP and HTTP answers (a libFuzzer build runs the same entry
// open-ended; see CMakeLists.txt).
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/fakes/alloc/FakeAllocator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

TEST(AllocReplyFuzz, MutatedAnswersNeverCrashTheReaders) {
  fakes::AllocAnswer ans;
  ans.allotersIps = "C0A800011466 a:1 b:2";
  ans.message = "m";
  // The first byte picks the road, 0 for TCP and 1 for HTTP. The zero needs its explicit length,
  // because std::string made from "\0" alone would be empty.
  const std::string seeds[] = {std::string("\0", 1) + ans.TcpXml(), "\x01" + ans.HttpXml()};
  const char parts[] = "<>/='\" :%&;#x0F9";
  // A fixed seed gives the same mutations on each run, so a crash can be replayed.
  std::mt19937 rng(20261214);
  for (const std::string& seed : seeds) {
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(seed.data()), seed.size());
    for (int round = 0; round < 1500; ++round) {
      std::string s = seed;
      int edits = 1 + int(rng() % 4);
      for (int e = 0; e < edits && s.size() > 1; ++e) {
        // The position runs from 1 to size - 1, so the road byte is never edited. The loop's size
        // check keeps the modulo from being zero.
        size_t at = 1 + rng() % (s.size() - 1);
        switch (rng() % 5) {
          case 0: s.erase(at, 1 + rng() % 8); break;
          // The - 1 leaves out the literal's terminating zero.
          case 1: s.insert(at, 1, parts[rng() % (sizeof parts - 1)]); break;
          case 2: s[at] = char(rng()); break;
          case 3: s.insert(at, s.substr(1 + rng() % (s.size() - 1), rng() % 40)); break;
          default: s.resize(at); break;
        }
      }
      LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(s.data()), s.size());
    }
  }
  SUCCEED();
}

}  // namespace
