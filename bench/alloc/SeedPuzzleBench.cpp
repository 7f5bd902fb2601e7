// The seed search's candidates per second beside a bare OpenSSL SHA-1 loop
// over the same puzzle text. The search should reach at least 0.9 of the
// bare loop: formatting a candidate and comparing its digest cost little
// beside the digest itself.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <benchmark/benchmark.h>
#include <openssl/sha.h>

#include <cstring>
#include <string>

#include "core/SeedPuzzle.h"
#include "core/ServiceConfig.h"

namespace {

constexpr uint32_t kMin = 1000000000u;
constexpr uint32_t kRange = 200000;

// The puzzle search over a range where nothing matches: every candidate is
// formatted, digested and compared.
void BM_SeedPuzzleSearch(benchmark::State& state) {
  const SeedPuzzle puzzle(ServiceConfig().puzzleTemplate);
  unsigned char never[20];
  memset(never, 0xEE, sizeof never);
  uint64_t candidates = 0;
  for (auto _ : state) {
    SeedPuzzle::Result r = puzzle.Solve(kMin, kMin + kRange - 1, never);
    benchmark::DoNotOptimize(r);
    candidates += kRange;
  }
  state.counters["candidates/s"] =
      benchmark::Counter(double(candidates), benchmark::Counter::kIsRate);
}

// The bare digest loop: the same text (a puzzle text of the same length),
// OpenSSL's SHA-1, nothing else.
void BM_BareOpenSslSha1(benchmark::State& state) {
  const std::string text = SeedPuzzle(ServiceConfig().puzzleTemplate)
                               .Text(kMin + kRange / 2, kMin, kMin + kRange - 1);
  unsigned char md[SHA_DIGEST_LENGTH];
  uint64_t digests = 0;
  for (auto _ : state) {
    for (uint32_t i = 0; i < kRange; i++) {
      SHA_CTX ctx;
      SHA1_Init(&ctx);
      SHA1_Update(&ctx, text.data(), text.size());
      SHA1_Final(md, &ctx);
      benchmark::DoNotOptimize(md);
    }
    digests += kRange;
  }
  state.counters["candidates/s"] =
      benchmark::Counter(double(digests), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_SeedPuzzleSearch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareOpenSslSha1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
