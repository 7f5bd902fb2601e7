/*
 * Measures and cuts GBK text, either in UTF-16 units after conversion or directly in bytes.
 */
#include "app/ui/TextFit.h"

#include "app/ui/Wnd.h"
#include "core/Text.h"

int IsTextWithinLength(const std::string& text, int n) {
  return int(AnsiToWide(text).size()) <= n ? 1 : 0;
}

int IsTextWithinLength(const CWnd* window, int n) {
  // A null window passes as fitting.
  if (!window) return 1;
  return IsTextWithinLength(window->GetWindowTextString(), n);
}

void TruncateText(std::string& text, int n, int characterMode) {
  if (n < 0) n = 0;
  if (characterMode) {
    const std::u16string wide = AnsiToWide(text);
    if (int(wide.size()) > n) text = WideToAnsi(std::u16string_view(wide).substr(0, size_t(n)));
    return;
  }
  if (int(text.size()) <= n) return;
  // Bytes: stop before a double-byte character that would not fit whole.
  size_t i = 0;
  while (i < text.size()) {
    // A high byte takes its successor along, unless it is the last byte. Two double-byte
    // characters with n = 3 stop at i = 2, since 2 + 2 > 3.
    const size_t w = static_cast<unsigned char>(text[i]) >= 0x81 && i + 1 < text.size() ? 2 : 1;
    if (i + w > size_t(n)) break;
    i += w;
  }
  text.resize(i);
}
