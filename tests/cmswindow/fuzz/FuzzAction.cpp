// The action parser and the page-text decoder over seeds and their
// mutations, built with the address and undefined-behaviour sanitizers: any
// text must parse or be refused without a fault. With libFuzzer (clang) the
// same entry is LLVMFuzzerTestOneInput.
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "app/cms/window/CmsActionText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  CmsActionCall call;
  if (ParseAction(text.c_str(), call)) {
    for (const std::string& arg : call.args) (void)DecodePageText(arg);
  }
  return 0;
}

#ifndef CMS_LIBFUZZER
int main() {
  const std::vector<std::string> seeds = {
      "Prev()", "NewMsg('12345')", "PostMsg(,,aGVsbG8=,page,,,next)", "Menu(more)",
      "RosterAdd(1,5L2g5aW9)", "SendMsg", ")(", "a(b,c", "Photo())", "Open(http://x/?a=(1))",
      "f(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20)", "x(====,=,A===,\xff\xfe)", ""};
  std::mt19937 rng(12345);
  size_t runs = 0;
  for (const std::string& seed : seeds) {
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(seed.data()), seed.size());
    for (int i = 0; i < 3000; ++i) {
      std::string m = seed;
      const int edits = 1 + int(rng() % 4);
      for (int e = 0; e < edits; ++e) {
        const char alphabet[] = "(),'\"=+/AZaz09\xc4\xe3\0 ";
        const char c = alphabet[rng() % (sizeof alphabet - 1)];
        switch (rng() % 3) {
          case 0: m.insert(m.begin() + long(m.empty() ? 0 : rng() % (m.size() + 1)), c); break;
          case 1: if (!m.empty()) m.erase(m.begin() + long(rng() % m.size())); break;
          default: if (!m.empty()) m[rng() % m.size()] = c; break;
        }
      }
      LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(m.data()), m.size());
      ++runs;
    }
  }
  std::printf("cmswindow_fuzz_action: %zu inputs\n", runs);
  return 0;
}
#endif
