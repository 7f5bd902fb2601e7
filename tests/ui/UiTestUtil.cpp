/*
 * Builds small test pictures, writes them out and measures what was drawn. Solid makes a
 * one-colour image, WriteBmp saves one to disk, and GifOf encodes one in memory as GIF bytes
 * without an image library's encoder. InkBounds scans a rendered image pixel by pixel. The helpers
 * share no state and can be called in any order.
 */
#include "tests/ui/UiTestUtil.h"

#include <filesystem>
#include <vector>

namespace uitest {

QRect InkBounds(const QImage& image, COLORREF background) {
  int l = image.width(), t = image.height(), r = -1, b = -1;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (PixelRef(image, x, y) != background) {
        l = std::min(l, x);
        t = std::min(t, y);
        r = std::max(r, x);
        b = std::max(b, y);
      }
    }
  }
  // r stays -1 when every pixel matches the background, giving a null rectangle; otherwise both
  // corners are inclusive, so one differing pixel gives a 1x1 result.
  return r < 0 ? QRect() : QRect(QPoint(l, t), QPoint(r, b));
}

bool WriteBmp(const std::string& path, const QImage& image) {
  std::error_code ec;
  // The error_code overload does not throw; a folder that could not be made shows up as a failed
  // save.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  return image.convertToFormat(QImage::Format_RGB32).save(QString::fromUtf8(path.c_str()), "BMP");
}

QImage Solid(int w, int h, COLORREF c) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(ColorFromRef(c));
  return img;
}

std::string GifOf(const QImage& image) {
  // Palette of the opaque colours; index 3 is the transparent one.
  std::vector<QRgb> palette;
  std::vector<int> index;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      if (qAlpha(p) == 0) {
        index.push_back(3);
        continue;
      }
      int i = 0;
      while (i < int(palette.size()) && palette[size_t(i)] != (p | 0xFF000000u)) ++i;
      if (i == int(palette.size())) palette.push_back(p | 0xFF000000u);
      index.push_back(i);
    }
  }
  // The header declares four entries, so unused ones are padded with black.
  palette.resize(4, 0xFF000000u);
  std::string g = "GIF89a";
  auto u16 = [&](int v) { g += char(v & 0xFF); g += char((v >> 8) & 0xFF); };
  u16(image.width());
  u16(image.height());
  g += char(0x81);  // global colour table of 4 entries
  g += char(0);
  g += char(0);
  for (QRgb c : palette) {
    g += char(qRed(c));
    g += char(qGreen(c));
    g += char(qBlue(c));
  }
  // The explicit length keeps the zero bytes, which would otherwise end the string early.
  g += std::string("\x21\xF9\x04\x01\x00\x00\x03\x00", 8);  // transparent index 3
  g += char(0x2C);
  u16(0);
  u16(0);
  u16(image.width());
  u16(image.height());
  g += char(0);
  // LZW with a clear code before every pixel keeps the codes 3 bits wide.
  g += char(2);
  std::string data;
  uint32_t acc = 0;
  int bits = 0;
  auto put = [&](int code) {
    // Codes are packed from the low bit up: 4, 1, 5 for a single pixel of index 1 give the bytes
    // 4C 01.
    acc |= uint32_t(code) << bits;
    bits += 3;
    while (bits >= 8) {
      data += char(acc & 0xFF);
      acc >>= 8;
      bits -= 8;
    }
  };
  for (int i : index) {
    put(4);
    put(i);
  }
  put(5);
  if (bits > 0) data += char(acc & 0xFF);
  // Each sub-block has a one-byte length, so 600 bytes split into 255, 255 and 90.
  for (size_t at = 0; at < data.size(); at += 255) {
    const size_t n = std::min<size_t>(255, data.size() - at);
    g += char(n);
    g += data.substr(at, n);
  }
  g += char(0);
  g += char(0x3B);
  return g;
}

}  // namespace uitest
