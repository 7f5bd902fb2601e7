// The seed puzzle of the allocation answer, solved with the allocation
// library's puzzle (the same template, range and digest comparison).
#include <cstdlib>

#include "core/SeedPuzzle.h"
#include "nevaro/NevaroXml.h"

namespace nevaro {

namespace {

// Decimal as atoi reads it, taken as an unsigned 32-bit value.
uint32_t AtoU32(const char* text) {
  return text ? uint32_t(std::strtoll(text, nullptr, 10)) : 0;
}

}  // namespace

bool SolveSeed(iks* hash, uint32_t& seed, const std::atomic<bool>* cancel) {
  const uint32_t min = AtoU32(iks_find_attrib(hash, "min"));
  const uint32_t max = AtoU32(iks_find_attrib(hash, "max"));
  if (min > max) {
    seed = min;
    return true;
  }
  unsigned char digest[20];
  if (!Sha1FromHex(iks_find_attrib(hash, "hash"), digest)) {
    seed = max + 1;  // a digest of another length matches nothing
    return true;
  }
  const SeedPuzzle puzzle;
  SeedPuzzle::Result r = puzzle.Solve(min, max, digest, cancel);
  if (r.cancelled) return false;
  seed = r.seed;
  return true;
}

}  // namespace nevaro
