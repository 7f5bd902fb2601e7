// The page the browser shows when the content server answers a request with
// an error status: a title, the reason in the user's words with the status,
// and a "重试" link that asks the server again. It is laid out like the
// service's pages (the page font, a small margin, one item a line) and drawn
// through the engine's canvas in a page palette (that of the page last
// shown, else the window's theme), the link with the focus mark, as a
// focused link of a page is.
//
// No Qt; UI thread.
#pragma once

#include <string>

#include "app/cms/engine/CMSHost.h"

class CCmsErrorPage {
 public:
  struct Area {
    int x = 0, y = 0, width = 0, height = 0;
    bool Contains(int px, int py) const {
      return px >= x && py >= y && px < x + width && py < y + height;
    }
  };

  // The status of a reply cut off because it outgrew the largest page the
  // browser takes (no HTTP status).
  static constexpr int kTooLarge = -1;

  static constexpr int kMargin = 8;
  static constexpr int kLineGap = 6;

  // The texts (GBK).
  static const char* Title() { return "页面暂时无法打开"; }
  static std::string Reason(int status);
  static const char* Hint() { return "请检查网络连接，稍后再试。"; }
  static const char* RetryText() { return "重试"; }

  // A page palette: background, text, link text, focused link text, focus
  // mark fill and border (the engine's palette indices 0 to 5).
  struct Palette {
    COLORREF colour[6];
  };
  static Palette ThemePalette(int theme);

  // Clears the canvas in the palette's background and draws the page for
  // the status. Answers where the retry link lies (canvas coordinates).
  static Area Draw(CanvasSink* canvas, int status, const Palette& palette);
};
