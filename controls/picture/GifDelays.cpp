#include "controls/picture/GifDelays.h"

#include <cstring>

namespace picture {

namespace {

// Skips data sub-blocks (a length byte, that many bytes, ..., a 0 byte).
// False when the stream ends first.
bool SkipSubBlocks(const uint8_t* d, size_t n, size_t* pos) {
  while (*pos < n) {
    const size_t len = d[(*pos)++];
    if (len == 0) return true;
    if (len > n - *pos) return false;
    *pos += len;
  }
  return false;
}

}  // namespace

bool ReadGifDelays(const uint8_t* d, size_t n, std::vector<uint32_t>* delays) {
  delays->clear();
  if (!d || n < 13 || (std::memcmp(d, "GIF87a", 6) != 0 && std::memcmp(d, "GIF89a", 6) != 0))
    return false;
  size_t pos = 13;
  const uint8_t screenFlags = d[10];
  if (screenFlags & 0x80) pos += 3u * (1u << ((screenFlags & 7) + 1));
  bool pending = false;
  uint32_t pendingDelay = 0;
  while (pos < n) {
    const uint8_t tag = d[pos++];
    if (tag == 0x3B) break;  // trailer
    if (tag == 0x21) {       // extension
      if (pos >= n) break;
      const uint8_t label = d[pos++];
      // Block size (4), flags, delay (2 bytes, little-endian), transparent index.
      if (label == 0xF9 && pos < n && d[pos] >= 4 && n - pos > 4) {
        pendingDelay = uint32_t(d[pos + 2]) | (uint32_t(d[pos + 3]) << 8);
        pending = true;
      }
      if (!SkipSubBlocks(d, n, &pos)) break;
    } else if (tag == 0x2C) {  // image descriptor
      if (n - pos < 9) break;
      const uint8_t flags = d[pos + 8];
      pos += 9;
      if (flags & 0x80) {
        const size_t table = 3u * (1u << ((flags & 7) + 1));
        if (table > n - pos) break;
        pos += table;
      }
      if (pos >= n) break;
      ++pos;  // LZW minimum code size
      if (!SkipSubBlocks(d, n, &pos)) break;
      delays->push_back(pending ? pendingDelay : 0);
      pending = false;
      pendingDelay = 0;
    } else {
      break;  // not a block of the format: the rest is ignored
    }
  }
  return true;
}

}  // namespace picture
