// A tiny GIF writer for the tests: a four-colour global table, one image per
// frame, and LZW codes of three bits kept that wide by a clear code before
// every pixel.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/controls/ControlsTestEnv.h"

namespace controlstest {

namespace {

class BitPacker {
 public:
  void Put(unsigned code, int bits) {
    acc_ |= code << fill_;
    fill_ += bits;
    while (fill_ >= 8) {
      bytes_.push_back(char(acc_ & 0xFF));
      acc_ >>= 8;
      fill_ -= 8;
    }
  }
  std::string Finish() {
    if (fill_ > 0) bytes_.push_back(char(acc_ & 0xFF));
    return bytes_;
  }

 private:
  unsigned acc_ = 0;
  int fill_ = 0;
  std::string bytes_;
};

void U16(std::string& out, int v) {
  out += char(v & 0xFF);
  out += char((v >> 8) & 0xFF);
}

}  // namespace

std::string MakeGif(int w, int h, const std::vector<int>& colours, const std::vector<int>& delays) {
  std::string out = "GIF89a";
  U16(out, w);
  U16(out, h);
  out += char(0x81);  // global table of 4 entries (2 bits)
  out += char(0);
  out += char(0);
  for (QRgb c : kGifColours) {
    out += char(qRed(c));
    out += char(qGreen(c));
    out += char(qBlue(c));
  }
  for (size_t f = 0; f < colours.size(); ++f) {
    const int delay = f < delays.size() ? delays[f] : -1;
    if (delay >= 0) {
      out += "\x21\xF9\x04";
      out += char(0x04);  // dispose: keep nothing behind, no transparency
      U16(out, delay);
      out += char(0);
      out += char(0);
    }
    out += char(0x2C);
    U16(out, 0);
    U16(out, 0);
    U16(out, w);
    U16(out, h);
    out += char(0);
    out += char(2);  // LZW minimum code size
    BitPacker bits;
    for (int i = 0; i < w * h; ++i) {
      bits.Put(4, 3);  // clear
      bits.Put(unsigned(colours[f]), 3);
    }
    bits.Put(5, 3);  // end of information
    const std::string data = bits.Finish();
    for (size_t pos = 0; pos < data.size(); pos += 255) {
      const std::string block = data.substr(pos, 255);
      out += char(block.size());
      out += block;
    }
    out += char(0);
  }
  out += char(0x3B);
  return out;
}

}  // namespace controlstest
