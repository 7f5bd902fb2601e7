/*
 * Does the tile's text and bar arithmetic from the arguments alone, with no state kept between
 * calls.
 */
#include "controls/attachment/TileLayout.h"

#include <charconv>

namespace tile {

PathParts SplitPath(const std::u16string& path) {
  PathParts parts;
  const size_t slash = path.find_last_of(u"/\\");
  // One past the last separator, so the folder keeps its slash: "a/b.txt" splits into "a/", "b"
  // and ".txt".
  const size_t start = slash == std::u16string::npos ? 0 : slash + 1;
  parts.folder = path.substr(0, start);
  const std::u16string base = path.substr(start);
  const size_t dot = base.rfind(u'.');
  if (dot == std::u16string::npos) {
    parts.name = base;
  } else {
    parts.name = base.substr(0, dot);
    parts.ext = base.substr(dot);
  }
  return parts;
}

std::u16string SizeText(const std::u16string& nameWithExt, uint32_t length) {
  if (length == 0) return nameWithExt;
  const float kb = float(length) / 1024.0f;
  char buf[48];
  // to_chars never looks at the locale: the decimal point is always '.'.
  const auto res = std::to_chars(buf, buf + sizeof buf, double(kb), std::chars_format::fixed, 3);
  std::u16string text = nameWithExt + u"(";
  for (const char* c = buf; c < res.ptr; ++c) text += char16_t(*c);
  text += u"K)";
  return text;
}

int BarFillRight(int left, int right, uint32_t transmitted, uint32_t length) {
  if (transmitted == 0) return -1;
  const int start = left + 3;
  const int end = right - 2;
  // A length of 0 returns here, before the division. For left 0, right 105 and 50 of 100 bytes,
  // start is 3, end is 103 and the fill ends at 53.
  if (transmitted >= length || end <= start) return end;
  return start + int(uint64_t(end - start) * transmitted / length);
}

}  // namespace tile
