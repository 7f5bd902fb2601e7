// The seed puzzle of the allocation answer.
#include <cstdio>
#include <cstring>
#include <string>

#include "core/Crypto.h"
#include "core/ServiceConfig.h"
#include "nevaro/NevaroXml.h"

namespace nevaro {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// printf of the service's template with three ints; the template is a
// configuration value, so only %d conversions are honoured.
std::string PuzzleText(const std::string& tmpl, int a, int b, int c) {
  std::string out;
  const int values[3] = {a, b, c};
  int next = 0;
  for (size_t i = 0; i < tmpl.size(); ++i) {
    if (tmpl[i] == '%' && i + 1 < tmpl.size()) {
      char k = tmpl[i + 1];
      if (k == 'd' && next < 3) {
        out += std::to_string(values[next++]);
        ++i;
        continue;
      }
      if (k == '%') {
        out += '%';
        ++i;
        continue;
      }
    }
    out += tmpl[i];
  }
  return out;
}

}  // namespace

uint32_t SolveSeed(iks* hash) {
  uint32_t min = uint32_t(Atoi(iks_find_attrib(hash, "min")));
  uint32_t max = uint32_t(Atoi(iks_find_attrib(hash, "max")));
  std::string hex = Attr(hash, "hash");
  bool comparable = hex.size() == 40;
  unsigned char digest[20] = {};
  for (size_t i = 0; comparable && i < 20; ++i) {
    int hi = HexDigit(hex[2 * i]), lo = HexDigit(hex[2 * i + 1]);
    // A digit pair that is not hexadecimal makes a byte no digest matches
    // reliably; treat the text as matching nothing.
    if (hi < 0 || lo < 0) comparable = false;
    digest[i] = (unsigned char)((hi << 4) | lo);
  }
  if (min > max) return min;
  const std::string tmpl = GetServiceConfig().puzzleTemplate;
  for (uint64_t c = min; c <= max; ++c) {
    if (!comparable) break;
    std::string text = PuzzleText(tmpl, int(uint32_t(c)), int(min), int(max));
    if (std::memcmp(Sha1Raw(text).data(), digest, 20) == 0) return uint32_t(c);
  }
  return max + 1;
}

}  // namespace nevaro
