// The error page's layout on the engine's recording canvas.
#include <gtest/gtest.h>

#include "app/cms/window/CmsErrorPage.h"
#include "tests/cms/support/FakeHost.h"

namespace {

// "x,y:text" of a recorded string.
struct Drawn {
  int x = 0, y = 0;
  std::string text;
};
// Splits at the first comma and the first colon, so a colon within the text survives: "12,30:a:b"
// gives x 12, y 30 and "a:b".
std::vector<Drawn> Strings(const cmstest::FakeCanvas& canvas) {
  std::vector<Drawn> out;
  for (const std::string& s : canvas.Strings()) {
    Drawn d;
    const size_t comma = s.find(','), colon = s.find(':');
    d.x = std::stoi(s.substr(0, comma));
    d.y = std::stoi(s.substr(comma + 1, colon - comma - 1));
    d.text = s.substr(colon + 1);
    out.push_back(d);
  }
  return out;
}

// True when the GBK text ends on a whole character.
bool WholeCharacters(const std::string& text) {
  // A byte from 0x81 up leads a two-byte character. Text cut after such a byte makes the index
  // step past the end: three bytes C4 E3 C4 go 0, 2, 4, and 4 is not the size.
  size_t i = 0;
  while (i < text.size()) i += uint8_t(text[i]) >= 0x81 ? 2 : 1;
  return i == text.size();
}

TEST(CmsErrorPage, ReasonsInTheUsersWords) {
  EXPECT_EQ(CCmsErrorPage::Reason(404), "服务器上没有找到这个页面（错误 404）。");
  // 500 and 504 share their wording and differ only in the number; 403 takes the general sentence,
  // and 404 has its own.
  EXPECT_EQ(CCmsErrorPage::Reason(500), "服务器暂时无法处理这个请求（错误 500）。");
  EXPECT_EQ(CCmsErrorPage::Reason(504), "服务器暂时无法处理这个请求（错误 504）。");
  EXPECT_EQ(CCmsErrorPage::Reason(403), "服务器没有送回这个页面（错误 403）。");
  EXPECT_EQ(CCmsErrorPage::Reason(CCmsErrorPage::kTooLarge), "这个页面太大，无法显示。");
}

TEST(CmsErrorPage, LaidOutLineByLineWithinTheViewAndTheRetryLinkLast) {
  // The narrow view leaves less room between the margins, so the same text has to wrap sooner.
  for (int width : {240, 120}) {
    cmstest::FakeCanvas canvas(width, 245);
    const CCmsErrorPage::Area retry =
        CCmsErrorPage::Draw(&canvas, 404, CCmsErrorPage::ThemePalette(0));
    const std::vector<Drawn> lines = Strings(canvas);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines.front().text, CCmsErrorPage::Title());
    EXPECT_EQ(lines.back().text, CCmsErrorPage::RetryText());
    std::string reason;
    int y = -1;
    for (const Drawn& d : lines) {
      EXPECT_EQ(d.x, CCmsErrorPage::kMargin) << d.text;
      EXPECT_GT(d.y, y) << "one line under the other: " << d.text;
      y = d.y;
      EXPECT_LE(d.x + canvas.Width(d.text.c_str(), int(d.text.size())),
                width - CCmsErrorPage::kMargin)
          << width << ": " << d.text;
      EXPECT_TRUE(WholeCharacters(d.text)) << d.text;
      // Collects what lies between title and link. The two are left out by address, not by text,
      // so a body line that happened to read the same would still count.
      if (&d != &lines.front() && &d != &lines.back()) reason += d.text;
    }
    // Joined again, the lines must give the full text: wrapping may neither lose nor repeat a
    // byte, nor add a blank at a break.
    EXPECT_EQ(reason, CCmsErrorPage::Reason(404) + CCmsErrorPage::Hint()) << width;
    // The link's mark is where the link is drawn.
    EXPECT_TRUE(retry.Contains(lines.back().x, lines.back().y));
    EXPECT_EQ(canvas.CallsOf("Round ").size(), 1u);
  }
}

}  // namespace
