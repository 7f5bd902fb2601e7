/*
 * Builds the error page from top to bottom on the canvas it is given. Draw clears the background,
 * then writes title, reason and hint as wrapped paragraphs that share one running y, and ends with
 * the retry link, whose box it returns for hit testing. Lines measures with the canvas's current
 * font, so each font must be set before its paragraph.
 */
#include "app/cms/window/CmsErrorPage.h"

#include <algorithm>
#include <vector>

namespace {

// The lines of a GBK text that fit width on the canvas's current font,
// broken between characters (never inside a double-byte one).
std::vector<std::string> Lines(CanvasSink* canvas, const std::string& text, int width) {
  std::vector<std::string> lines;
  std::string line;
  size_t i = 0;
  while (i < text.size()) {
    // A lead byte at the very end of the text has no partner and is taken alone, which keeps the
    // index within the text.
    const size_t n = (uint8_t(text[i]) >= 0x81 && i + 1 < text.size()) ? 2 : 1;
    std::string wider = line + text.substr(i, n);
    // An empty line accepts any character, so one wider than the whole width gets its own line and
    // no empty line is pushed.
    if (!line.empty() && canvas->GetTextWidth(wider.c_str(), int(wider.size())) > width) {
      lines.push_back(line);
      line = text.substr(i, n);
    } else {
      line = std::move(wider);
    }
    i += n;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace

std::string CCmsErrorPage::Reason(int status) {
  // Tested first because kTooLarge is -1 and would otherwise be printed as a status code.
  if (status == kTooLarge) return "这个页面太大，无法显示。";
  const std::string code = std::to_string(status);
  if (status == 404) return "服务器上没有找到这个页面（错误 " + code + "）。";
  if (status >= 500) return "服务器暂时无法处理这个请求（错误 " + code + "）。";
  return "服务器没有送回这个页面（错误 " + code + "）。";
}

CCmsErrorPage::Palette CCmsErrorPage::ThemePalette(int theme) {
  Palette p;
  for (int i = 0; i < 6; ++i) p.colour[i] = CMSThemeColor(theme, i);
  return p;
}

CCmsErrorPage::Area CCmsErrorPage::Draw(CanvasSink* canvas, int status, const Palette& palette) {
  Area link;
  // The empty area has no width, so Contains is false for every point.
  if (!canvas) return link;
  const int width = std::max(1, canvas->GetWidth() - 2 * kMargin);
  canvas->SetBackColor(palette.colour[0]);
  canvas->Clear();
  int y = kMargin;
  auto paragraph = [&](const std::string& text) {
    for (const std::string& line : Lines(canvas, text, width)) {
      const int n = int(line.size());
      canvas->DrawString(kMargin, y, line.c_str(), n);
      y += canvas->GetTextHeight(line.c_str(), n) + kLineGap;
    }
  };
  canvas->SetFont(1, 1, 0, 0);
  canvas->SetColor(palette.colour[2]);
  paragraph(Title());
  y += kLineGap;
  canvas->SetFont(0, 0, 0, 0);
  canvas->SetColor(palette.colour[1]);
  paragraph(Reason(status));
  paragraph(Hint());
  y += kLineGap;

  // The retry link, focused, with the page's focus mark around it.
  const char* retry = RetryText();
  const int n = int(std::char_traits<char>::length(retry));
  const int w = canvas->GetTextWidth(retry, n);
  const int h = canvas->GetTextHeight(retry, n);
  // The box reaches 1 pixel past the text at the sides and 2 above and below: a 30 by 16 text at y
  // 100 gives x 7, y 98, width 32, height 20.
  link = {kMargin - 1, y - 2, w + 2, h + 4};
  canvas->SetColor(palette.colour[5]);
  // The filled box goes down before the text, which it would otherwise cover.
  canvas->FillRoundRect(link.x, link.y, link.width, link.height, 6, palette.colour[4]);
  canvas->SetColor(palette.colour[3]);
  canvas->DrawString(kMargin, y, retry, n);
  return link;
}
