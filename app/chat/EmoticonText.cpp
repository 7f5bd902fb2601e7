/*
 * Searches GBK text by whole characters, because the second byte of a character can equal an ASCII
 * letter or sign. FindOnCharBoundary keeps that rule for SplitEmoticonCodes, while
 * FindWebAddresses walks the text itself. The two tooltip functions can go byte by byte, since "&"
 * and the carriage return lie below the range of second bytes.
 */
#include "app/chat/EmoticonText.h"

#include <cstring>
#include <limits>

size_t FindOnCharBoundary(std::string_view text, std::string_view needle, size_t from) {
  if (needle.empty() || needle.size() > text.size()) return std::string_view::npos;
  // The size test above keeps this subtraction from wrapping; a start beyond last finds nothing.
  const size_t last = text.size() - needle.size();
  size_t p = from;
  while (p <= last) {
    if (text[p] == needle[0] && std::memcmp(text.data() + p, needle.data(), needle.size()) == 0)
      return p;
    // A lead byte at the very end has no partner and counts as one byte.
    p += (IsGbkLeadByte(static_cast<unsigned char>(text[p])) && p + 1 < text.size()) ? 2 : 1;
  }
  return std::string_view::npos;
}

// The pieces cover the text in order and without gaps: "Hi/a/b" with the codes "/a" and "/b" gives
// (0, 2, -1), (2, 2, 0) and (4, 2, 1). An empty text gives no pieces.
std::vector<EmoticonPiece> SplitEmoticonCodes(std::string_view text,
                                              const std::vector<std::string>& shortcuts) {
  constexpr size_t npos = std::string_view::npos;
  std::vector<EmoticonPiece> out;
  // next[i]: the first occurrence of code i at or after the cursor, npos when
  // there is none any more, or stale (below the cursor) and to be searched.
  std::vector<size_t> next(shortcuts.size(), 0);
  std::vector<bool> searched(shortcuts.size(), false);
  size_t cursor = 0;
  while (cursor < text.size()) {
    size_t best = npos;
    int bestIndex = -1;
    for (size_t i = 0; i < shortcuts.size(); ++i) {
      if (shortcuts[i].empty()) continue;
      // A remembered hit is searched again only when the cursor has passed it. npos is final,
      // because the cursor only moves forward.
      if (!searched[i] || (next[i] != npos && next[i] < cursor)) {
        next[i] = FindOnCharBoundary(text, shortcuts[i], cursor);
        searched[i] = true;
      }
      if (next[i] != npos && next[i] < best) {
        best = next[i];
        bestIndex = int(i);
      }
    }
    if (bestIndex < 0) {
      out.push_back({cursor, text.size() - cursor, -1});
      break;
    }
    if (best > cursor) out.push_back({cursor, best - cursor, -1});
    const size_t len = shortcuts[size_t(bestIndex)].size();
    out.push_back({best, len, bestIndex});
    cursor = best + len;
  }
  return out;
}

std::string EscapeTipAmpersands(std::string_view tip) {
  std::string out;
  out.reserve(tip.size());
  for (char c : tip) {
    if (c == '&')
      out += "\r&&";
    else
      out += c;
  }
  return out;
}

std::string TipDisplayText(std::string_view escaped) {
  std::string out;
  out.reserve(escaped.size());
  for (size_t i = 0; i < escaped.size(); ++i) {
    const char c = escaped[i];
    if (c == '\r') continue;
    // A pair gives one "&" and a lone one is kept, so "&&&" shows as "&&".
    if (c == '&' && i + 1 < escaped.size() && escaped[i + 1] == '&') ++i;
    out += c;
  }
  return out;
}

namespace {

// Only the text is folded to lower case, so prefix must be given in lower case.
bool StartsWithNoCase(std::string_view text, size_t at, const char* prefix) {
  const size_t n = std::strlen(prefix);
  if (at + n > text.size()) return false;
  for (size_t i = 0; i < n; ++i) {
    char c = text[at + i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

bool EndsAddress(unsigned char c) {
  return c <= 0x20 || c >= 0x7F || c == '<' || c == '>' || c == '"' || c == '\'';
}

}  // namespace

std::vector<TextRun> FindWebAddresses(std::string_view text) {
  std::vector<TextRun> out;
  size_t p = 0;
  while (p < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[p]);
    if (IsGbkLeadByte(c) && p + 1 < text.size()) {
      p += 2;
      continue;
    }
    size_t scheme = 0;
    if (c == 'h' || c == 'H') {
      if (StartsWithNoCase(text, p, "http://"))
        scheme = 7;
      else if (StartsWithNoCase(text, p, "https://"))
        scheme = 8;
    }
    if (scheme == 0) {
      ++p;
      continue;
    }
    size_t e = p + scheme;
    while (e < text.size() && !EndsAddress(static_cast<unsigned char>(text[e]))) ++e;
    if (e > p + scheme) out.push_back({p, e - p});
    p = e;
  }
  return out;
}
