// The page document's arena, its palette and text styles, and the host
// values the browser window answers with.
#include <gtest/gtest.h>

#include "tests/cms/CmsTestUtil.h"

using namespace cmstest;

TEST(CmsDocument, ArenaAlignsEveryAllocationAndRunsDestructors) {
  CCMSArena arena;
  // Odd sizes would leave the next pointer misaligned if the arena only advanced by n, and 13
  // after 5000 covers a small request following a large one.
  for (size_t n : {1u, 3u, 7u, 9u, 1000u, 1024u, 1025u, 5000u, 13u}) {
    auto* p = static_cast<unsigned char*>(arena.Alloc(n));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignof(std::max_align_t), 0u) << n;
    std::fill(p, p + n, 0xAB);
  }
  // Pointer-holding objects straight after odd-sized text.
  arena.Dup("abc", 3);
  struct Node {
    Node* next;
    uint64_t value;
  };
  auto* node = arena.New<Node>(Node{nullptr, 0x1122334455667788ull});
  EXPECT_EQ(reinterpret_cast<uintptr_t>(node) % alignof(Node), 0u);
  EXPECT_STREQ(arena.Dup("hello", 5), "hello");
  EXPECT_EQ(arena.Dup(nullptr, 4), nullptr);
  // Lives outside the arena, so it can still be read once FreeAll has destroyed the objects
  // pointing to it.
  int destroyed = 0;
  struct Counter {
    explicit Counter(int* count) : n(count) {}
    int* n;
    ~Counter() { ++*n; }
  };
  arena.New<Counter>(&destroyed);
  arena.New<Counter>(&destroyed);
  EXPECT_EQ(destroyed, 0);
  arena.FreeAll();
  EXPECT_EQ(destroyed, 2);
  EXPECT_EQ(arena.BlockCount(), 0u);
  // Rounding this size up to a multiple of 16 would wrap round to 0 and look like a tiny request,
  // so the arena has to refuse it.
  EXPECT_EQ(arena.Alloc(SIZE_MAX - 3), nullptr);
}

TEST(CmsDocument, UndefinedTextStylesDrawWithTheDefaultStyle) {
  Engine e;
  PageBuilder p;
  p.Begin("s").Style(0x04, {200, 0, 0}).SelectStyle(100).Text("far").SelectStyle(-1);
  p.Text("neg").SelectStyle(1).Text("red").EndPage();
  ASSERT_NE(e.Load(p), nullptr);
  // The item keeps the page's index, 100, although no such style exists; the default is
  // substituted only for drawing.
  EXPECT_EQ(e.Text(0)->textStyle, 100);
  EXPECT_EQ(e.Doc()->TextStyle(100), nullptr);
  e.Draw();
  std::vector<std::string> calls = e.canvas.calls;
  // The default text colour is black, which draws in the theme's text colour.
  auto colourBefore = [&](const std::string& text) {
    // Walks the calls in order and keeps the latest Color, the one in force when the text is
    // drawn. An empty result means the text was never drawn and fails the comparison.
    std::string colour;
    for (const std::string& c : calls) {
      if (c.rfind("Color ", 0) == 0) colour = c;
      if (Contains(c, ":" + text)) return colour;
    }
    return std::string();
  };
  EXPECT_EQ(colourBefore("far"), "Color #000000");
  EXPECT_EQ(colourBefore("neg"), "Color #000000");
  // Red sits in the lowest byte, so {200, 0, 0} becomes 0x0000C8.
  EXPECT_EQ(colourBefore("red"), "Color #0000C8");
}

TEST(CmsDocument, PaletteFallsBackToTheTheme) {
  Engine e;
  PageBuilder p;
  p.Header().Name("c").Head({0, 0, 0}, {255, 255, 255}, {1, 2, 3}, {255, 255, 255}).EndPage();
  e.Load(p);
  CCMSDocument* doc = e.Doc();
  EXPECT_EQ(doc->PaletteColor(0), 0xFFFFFFu);     // white: theme 0 background
  EXPECT_EQ(doc->PaletteColor(1), 0x000000u);     // always the theme's text colour
  EXPECT_EQ(doc->PaletteColor(2), 0x030201u);     // the page's own
  EXPECT_EQ(doc->PaletteColor(3), 0x000000u);     // white falls back to the theme
  EXPECT_EQ(doc->PaletteColor(9), 0u);
  // No reload is needed, as the palette follows the host's current settings. The page's {1, 2, 3}
  // now gives way to colour 2 of theme 0.
  e.host.preferClientColors = 1;
  EXPECT_EQ(doc->PaletteColor(2), 0x0C7728u);
  e.host.theme = 1;
  EXPECT_EQ(doc->PaletteColor(0), 0x48481Eu);
}

TEST(CmsDocument, WindowAnswers) {
  CCMSClientInfo info;
  EXPECT_EQ(info.viewwidth, 240);
  EXPECT_EQ(info.viewheight, 245);
  EXPECT_EQ(info.fontheight, 12);
  EXPECT_EQ(info.option, 3);
  EXPECT_STREQ(info.platformtext, "Win32, Ver 5.02");
  EXPECT_STREQ(kCMSStockText, "cms test");
  EXPECT_EQ(CMSThemeColor(0, 0), 0xFFFFFFu);
  EXPECT_EQ(CMSThemeColor(0, 1), 0x000000u);
  EXPECT_EQ(CMSThemeColor(2, 5), 0x6A99AEu);
  EXPECT_EQ(CMSThemeColor(7, 2), 0x0C7728u);  // an unknown theme is theme 0
  // Index 5 is still a colour, while 6 is past the end and yields 0.
  EXPECT_EQ(CMSThemeColor(0, 6), 0u);
}
