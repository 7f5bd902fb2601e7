/*
 * Tests and cuts entered text against a length limit, counted in UTF-16 units or, in byte mode, in
 * bytes.
 */
#include "app/uikit/TextFit.h"

#include "app/ui/Controls.h"
#include "core/Text.h"

BOOL IsTextWithinLength(const CWnd* window, int n) {
  if (!window) return FALSE;
  const std::u16string wide = AnsiToWide(GetWindowTextOf(window));
  return int(wide.size()) <= n ? TRUE : FALSE;
}

void TruncateText(std::string& text, int n, BOOL characterMode) {
  if (n < 0) n = 0;
  if (characterMode) {
    const std::u16string wide = AnsiToWide(text);
    if (int(wide.size()) > n) text = WideToAnsi(wide.substr(0, size_t(n)));
    return;
  }
  if (int(text.size()) <= n) return;
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // Lead bytes start at 0x81: for n = 3 two double-byte characters stop at i = 2, leaving one.
    const size_t len = (c >= 0x81 && c <= 0xFE) ? 2 : 1;
    if (i + len > size_t(n)) break;
    i += len;
  }
  text.resize(i);
}
