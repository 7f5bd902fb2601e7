// Replays the AutoLogin.db fuzz entry over deterministic mutations of valid
// current-format and legacy files (a libFuzzer build runs the same entry
// open-ended).
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "app/store/AutoLoginDB.h"
#include "core/ServiceConfig.h"
#include "platform/Types.h"

// Defined in AutoLoginFuzz.cpp, which must be linked in; the C linkage has to match on both sides.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// Takes the key as a parameter because a legacy file mixes two: the service key for its first
// record and the key stored there for the rest.
std::string Record(const std::string& text, const char* key) {
  std::string out;
  int len = 0;
  AesEncryptString(text.c_str(), -1, out, len, key);
  std::string head(4, '\0');
  PutLE32(reinterpret_cast<unsigned char*>(head.data()), uint32_t(len));
  return head + out;
}

// Nothing is expected of Load's answer; the test fails only if the reader brings the program down.
TEST(AutoLoginFuzz, MutatedFilesNeverCrashTheReader) {
  const char* key = GetServiceConfig().autoLoginKey.c_str();
  std::string current = Record("100", key) + Record("2", key) + Record("12345", key) +
                        Record("pw", key) + Record("3", key) + Record("67890", key) +
                        Record("", key) + Record("0", key);
  std::string legacy = Record("-k", key) + Record("11111", "-k") + Record("p", "-k") +
                       Record("1", "-k") + Record("2", "-k") + Record("22222", "-k") +
                       Record("11111", "-k");
  // A fixed seed gives the same mutations on each run, so a crash can be repeated.
  std::mt19937 rng(20240611);
  for (const std::string& seed : {current, legacy}) {
    // The whole file goes first, so the valid path is run too.
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(seed.data()), seed.size());
    for (int round = 0; round < 1500; ++round) {
      std::string s = seed;
      int edits = 1 + int(rng() % 4);
      // Cutting at 0 can empty the text, and the modulo below would then divide by zero.
      for (int e = 0; e < edits && !s.empty(); ++e) {
        size_t at = rng() % s.size();
        switch (rng() % 5) {
          case 0: s[at] = char(s[at] ^ (1 << (rng() % 8))); break;           // flip a bit
          case 1: s.resize(at); break;                                         // truncate
          case 2: s.insert(at, 1, char(rng())); break;                          // insert a byte
          case 3:                                                               // a wild length
            // Within the last three bytes there is no room for a length, so this edit changes
            // nothing.
            if (at + 4 <= s.size())
              for (int b = 0; b < 4; ++b) s[at + size_t(b)] = char(rng());
            break;
          // erase stops at the end of the text, so the count may reach past it.
          default: s.erase(at, 1 + rng() % 16); break;                          // drop bytes
        }
      }
      LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(s.data()), s.size());
    }
  }
  SUCCEED();
}

}  // namespace
