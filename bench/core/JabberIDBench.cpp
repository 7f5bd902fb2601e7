// Parsing and printing Jabber IDs.
#include <benchmark/benchmark.h>

#include <string>

#include "core/JabberID.h"

namespace {

// The parse loop picks an entry with & 3, so this table must hold exactly four: a fifth would
// never be parsed.
const char* const kTexts[] = {
    "10086@mur/Murmora",
    "room1234@conference.mur/小明的昵称",
    "conference.mur",
    "someone@msn.mur",
};

void BM_JabberIdParsePrint(benchmark::State& state) {
  size_t i = 0;
  for (auto _ : state) {
    CJabberID id(kTexts[i++ & 3]);
    std::string full = id.Full();
    benchmark::DoNotOptimize(full.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_JabberIdCompare(benchmark::State& state) {
  // The two differ only in the last character of the resource, and are built before the loop to
  // keep parsing out of the timing.
  const CJabberID a("room1234@conference.mur/小明"), b("room1234@conference.mur/小红");
  for (auto _ : state) benchmark::DoNotOptimize(a == b);
  state.SetItemsProcessed(int64_t(state.iterations()));
}

BENCHMARK(BM_JabberIdParsePrint);
BENCHMARK(BM_JabberIdCompare);

}  // namespace
