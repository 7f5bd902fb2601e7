/*
 * Converts text between UTF-8 and ANSI for the engine, copying it as it is when no byte has its
 * high bit set, since such bytes read the same in both encodings; null or empty input empties the
 * output.
 */
#include "app/cms/engine/CMSText.h"

#include <string_view>

#include "core/Text.h"

namespace {

bool IsAscii(const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (p[i] & 0x80) return false;
  return true;
}

}  // namespace

void CMSUtf8ToAnsi(const uint8_t* text, size_t n, std::string& out) {
  if (!text || n == 0) {
    out.clear();
    return;
  }
  if (IsAscii(text, n)) {
    out.assign(reinterpret_cast<const char*>(text), n);
    return;
  }
  out = Utf8ToAnsi(std::string_view(reinterpret_cast<const char*>(text), n));
}

void CMSAnsiToUtf8(const char* text, size_t n, std::string& out) {
  if (!text || n == 0) {
    out.clear();
    return;
  }
  if (IsAscii(reinterpret_cast<const uint8_t*>(text), n)) {
    out.assign(text, n);
    return;
  }
  out = AnsiToUtf8(std::string_view(text, n));
}
