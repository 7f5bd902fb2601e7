/*
 * Walks the blocks of a GIF without decoding pixels and collects one delay for each image reached.
 * Reader's U8 and U16 check no bounds, so the caller must test with Has first. Once the header is
 * recognised, cut or unknown data just ends the walk and the delays read so far are kept.
 */
#include "app/chat/GifDelays.h"

namespace {

struct Reader {
  std::string_view d;
  size_t p = 0;
  bool Has(size_t n) const { return p + n <= d.size(); }
  uint8_t U8() { return uint8_t(d[p++]); }
  uint16_t U16() {
    // Low byte first: the bytes 0A 00 give 10.
    const uint16_t v = uint16_t(uint8_t(d[p]) | (uint8_t(d[p + 1]) << 8));
    p += 2;
    return v;
  }
  // Skips data sub-blocks up to and with the terminator; false when cut.
  bool SkipSubBlocks() {
    while (Has(1)) {
      const uint8_t n = U8();
      if (n == 0) return true;
      if (!Has(n)) return false;
      p += n;
    }
    return false;
  }
};

}  // namespace

GifDelayInfo ReadGifDelays(std::string_view data) {
  GifDelayInfo info;
  Reader r{data};
  if (!r.Has(13) || (data.substr(0, 6) != "GIF87a" && data.substr(0, 6) != "GIF89a")) return info;
  info.ok = true;
  r.p = 10;
  const uint8_t packed = r.U8();
  r.p += 2;
  if (packed & 0x80) {
    // Three bytes a colour: low bits of 7 mean 256 colours, 768 bytes.
    const size_t table = 3u * (1u << ((packed & 7) + 1));
    if (!r.Has(table)) return info;
    r.p += table;
  }
  uint32_t pending = 0;
  while (r.Has(1)) {
    const uint8_t block = r.U8();
    if (block == 0x3B) break;
    if (block == 0x21) {
      if (!r.Has(1)) break;
      const uint8_t label = r.U8();
      if (label == 0xF9 && r.Has(6) && uint8_t(data[r.p]) >= 4) {
        const size_t start = r.p;
        r.p += 2;  // size, packed fields
        pending = r.U16();
        info.hasDelays = true;
        // Back to the size byte, so that SkipSubBlocks passes this extension like the others.
        r.p = start;
      }
      if (!r.SkipSubBlocks()) break;
    } else if (block == 0x2C) {
      if (!r.Has(9)) break;
      r.p += 8;
      const uint8_t img = r.U8();
      if (img & 0x80) {
        const size_t table = 3u * (1u << ((img & 7) + 1));
        if (!r.Has(table)) break;
        r.p += table;
      }
      if (!r.Has(1)) break;
      r.p += 1;  // LZW minimum code size
      const bool whole = r.SkipSubBlocks();
      // An image without a delay of its own gets 0, and one whose data is cut still counts.
      info.delays.push_back(pending);
      pending = 0;
      if (!whole) break;
    } else {
      break;  // not a GIF block: stop at what was read
    }
  }
  return info;
}
