// Replays the roster.db fuzz entry over deterministic mutations of valid
// files: of the file bytes (header and cipher text) and of the roster text
// before it is enciphered (a libFuzzer build runs the entry open-ended; see
// CMakeLists.txt).
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "core/ServiceConfig.h"
#include "xmpp/RosterCache.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

std::string Mutate(std::string s, std::mt19937& rng) {
  const int edits = 1 + int(rng() % 4);
  for (int e = 0; e < edits && !s.empty(); ++e) {
    const size_t at = rng() % s.size();
    switch (rng() % 5) {
      case 0: s[at] = char(s[at] ^ (1 << (rng() % 8))); break;
      case 1: s.resize(at); break;
      case 2: s.insert(at, 1, "<>'\"&=/ \0x"[rng() % 11]); break;
      case 3:
        if (at + 4 <= s.size())
          for (int b = 0; b < 4; ++b) s[at + size_t(b)] = char(rng());
        break;
      default: s.erase(at, 1 + rng() % 16); break;
    }
  }
  return s;
}

void Feed(const std::string& s) {
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

TEST(RosterCacheFuzz, MutatedFilesNeverCrashTheReader) {
  const std::string& key = GetServiceConfig().rosterDbKey;
  const std::string text =
      "<roster><item jid='a@mur' nick='A&amp;B' fix='1' group='g' subscribe='both' face='3' "
      "sign='s' pickey='5' ignore='1'/><item jid='b@qq.mur' nick='' fix='0' group='QQ/x' "
      "subscribe='to' face='-1' sign='' pickey='99999999999' ignore='0'/></roster>";
  std::mt19937 rng(20261214);
  const std::string file = rostercache::Encode(7, text, key);
  Feed(file);
  for (int round = 0; round < 1500; ++round) {
    Feed(Mutate(file, rng));
    Feed(rostercache::Encode(7, Mutate(text, rng), key));
  }
  SUCCEED();
}

}  // namespace
