// Layout and drawing on the fake canvas: every ASCII byte 6 pixels wide,
// every double-byte character 12, every line 12 high; the left margin is 4
// and lines are 4 pixels apart.
#include <gtest/gtest.h>

#include "tests/cms/CmsTestUtil.h"

using namespace cmstest;

namespace {

struct Line {
  std::string text;
  int x, y, width;
  bool operator==(const Line& o) const {
    return text == o.text && x == o.x && y == o.y && width == o.width;
  }
};

std::ostream& operator<<(std::ostream& os, const Line& l) {
  return os << "{\"" << l.text << "\", " << l.x << ", " << l.y << ", " << l.width << "}";
}

std::vector<Line> Lines(CCMSTextItem* t) {
  std::vector<Line> out;
  for (size_t i = 0; i < t->LineCount(); ++i) {
    const CCMSLineRecord& r = t->Line(i);
    out.push_back({std::string(t->buf + r.start, r.end - r.start), r.x, r.y, r.width});
  }
  return out;
}

}  // namespace

TEST(CmsLayout, TextWrapsAtBlanksAndCharacters) {
  struct Case {
    const char* what;
    int width;
    Utf8 text;
    std::vector<Line> lines;
  };
  const std::vector<Case> cases = {
      {"fits", 240, "hello world", {{"hello world", 4, 4, 66}}},
      {"after the blank", 60, "hello world foo", {{"hello ", 4, 4, 36}, {"world foo", 4, 20, 54}}},
      {"long word at the last character that fits", 60, "abcdefghijklmnop",
       {{"abcdefghi", 4, 4, 54}, {"jklmnop", 4, 20, 42}}},
      {"double-byte characters stay whole", 60, u8"中文中文中文",
       {{"中文中文", 4, 4, 48}, {"中文", 4, 20, 24}}},
      {"mixed text breaks before the character", 60, u8"ab中文中文cd",
       {{"ab中文中", 4, 4, 48}, {"文cd", 4, 20, 24}}},
      {"no break after a blank before a double-byte character", 60, u8"abc 中文中文",
       {{"abc 中文", 4, 4, 48}, {"中文", 4, 20, 24}}},
      {"a character wider than the box stands alone", 10, u8"中文",
       {{"中", 4, 4, 12}, {"文", 4, 20, 12}}},
      {"line feeds end lines", 240, "one\ntwo", {{"one", 4, 4, 18}, {"two", 4, 20, 18}}},
  };
  for (const Case& c : cases) {
    Engine e(c.width, 200);
    PageBuilder p;
    p.Begin("w").Text(c.text).EndPage();
    ASSERT_NE(e.Load(p), nullptr) << c.what;
    EXPECT_EQ(Lines(e.Text(0)), c.lines) << c.what;
  }
}

TEST(CmsLayout, UndrawableBytesBecomeQuestionMarks) {
  Engine e;
  PageBuilder p;
  p.Begin("q").Text("a\x01" "b").EndPage();
  e.Load(p);
  EXPECT_STREQ(e.Text(0)->buf, "a?b");
  EXPECT_EQ(e.Text(0)->width, 18);
}

TEST(CmsLayout, AlignmentCentresAndRightAligns) {
  Engine e;
  PageBuilder p;
  p.Begin("c").Para(0x0100).Text("ab cd").Break().Para(0x0200).Text("right").Break();
  p.Para(0x0001).Text("indent").EndPage();
  e.Load(p);
  // Centred: the line (margin 4, five characters) moves by half the room.
  EXPECT_EQ(e.Text(0)->x, 4 + (240 - 34) / 2);
  EXPECT_EQ(e.Text(1)->x, 4 + (240 - 34));
  // An indented left-aligned paragraph starts at the indent (width / 10, at
  // most 16).
  EXPECT_EQ(e.Text(2)->x, 16);
  e.Draw();
  EXPECT_TRUE(HasCall(e.canvas.calls, "Str 107,4:ab cd"));
}

TEST(CmsLayout, GridListsTakeColumns) {
  Engine e(300, 400);
  PageBuilder p;
  p.Begin("g").List(5, 0, 3);
  for (int i = 0; i < 5; ++i) p.ListItem().Text("i" + std::to_string(i)).End();
  p.EndPage();
  e.Load(p);
  EXPECT_EQ(e.Nav()->GridColumns(3), 4);
  std::vector<CCMSBox*> boxes;
  for (CCMSPageItem* t : e.Items('T')) boxes.push_back(t->box);
  ASSERT_EQ(boxes.size(), 5u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(boxes[i]->width, 75) << i;
    EXPECT_EQ(boxes[i]->x, 75 * i) << i;
    EXPECT_EQ(boxes[i]->y, boxes[0]->y) << i;
  }
  EXPECT_EQ(boxes[4]->x, 0);
  EXPECT_GT(boxes[4]->y, boxes[0]->y);
}

TEST(CmsLayout, TableRowTakesTheTallestCell) {
  Engine e;
  PageBuilder p;
  p.Begin("t").Table(1, 2).Cell(100, 1).Text("short").End();
  p.Cell(0, 1).Text(std::string(50, 'x')).End().Text("below").EndPage();
  e.Load(p);
  CCMSBox* left = e.Text(0)->box;
  CCMSBox* right = e.Text(1)->box;
  EXPECT_EQ(right->x, 100);
  EXPECT_EQ(right->width, 140);  // a last-column cell of width 0 takes the rest
  EXPECT_EQ(Lines(e.Text(1)).size(), 3u);
  EXPECT_EQ(left->height, 44);
  EXPECT_EQ(right->height, 44);
  EXPECT_EQ(e.Text(2)->y, 4 + 44 + 4);
}

TEST(CmsLayout, PinnedBlocksLeaveTheRestToThePage) {
  Engine e(240, 245);
  PageBuilder p;
  p.Begin("b").Block(1, 0, 0, 1, {1, 2, 3}).Text("bottom").End();
  p.Block(0, 0, 0, 0, {1, 2, 3}).Text("top").End().Text("body").EndPage();
  e.Load(p);
  const auto& blocks = e.Doc()->Blocks();
  EXPECT_EQ(blocks[1]->height, 20);
  EXPECT_EQ(blocks[1]->y, 225);
  EXPECT_EQ(blocks[2]->y, 0);
  EXPECT_EQ(blocks[0]->y, 20);
  EXPECT_EQ(blocks[0]->height, 245 - 20 - 20);
  auto calls = e.Draw();
  // The bottom block keeps its own colour; the top one uses the page's.
  EXPECT_TRUE(HasCall(calls, "Fill 0,225,240,20 #030201"));
  EXPECT_TRUE(HasCall(calls, "Str 4,229:bottom"));
  EXPECT_TRUE(HasCall(calls, "Str 4,24:body"));
}

TEST(CmsLayout, ImagesWrapAndShowPlaceholders) {
  Engine e;
  e.host.optionByte = 0;
  PageBuilder p;
  p.Begin("i").Text(std::string(30, 'a')).Image(1, 1, 100, 20, "pic", "PIC").Break();
  p.Image(0, 2, 0, 0, "ph", reinterpret_cast<const char*>(u8"a图片图片图片图片")).Image(0, 3, 0, 0, "ph2", "0123456789abcdef");
  p.List(1, 0, 4).ListItem().Image(1, 4, 30, 30, "g", "G").Text("cap").End().EndPage();
  e.Load(p);
  CCMSImageItem* pic = e.Image(0);
  EXPECT_EQ(pic->x, 4);  // moved to the next line
  EXPECT_EQ(pic->y, 20);
  // Placeholders are measured (and drawn) up to 12 bytes of whole
  // characters.
  EXPECT_EQ(e.Image(1)->PlaceholderLength(), 11u);
  EXPECT_EQ(e.Image(1)->width, 6 + 5 * 12);
  EXPECT_EQ(e.Image(2)->PlaceholderLength(), 12u);
  EXPECT_EQ(e.Image(2)->width, 72);
  // A grid picture is centred in its column with its caption below it.
  CCMSImageItem* g = e.Image(3);
  CCMSTextItem* cap = e.Text(1);
  EXPECT_EQ(g->x, (60 - 30) / 2);
  EXPECT_GE(cap->y, g->y + g->height);
  auto calls = e.Draw();
  EXPECT_TRUE(HasCall(calls, "Image 4,20,100,20 len3"));
  std::string grey;
  for (const std::string& c : e.canvas.Strings())
    if (c.find("0123456789ab") != std::string::npos) grey = c;
  EXPECT_TRUE(Contains(grey, ":0123456789ab")) << grey;
  EXPECT_FALSE(Contains(grey, "c"));
}

TEST(CmsLayout, ListMarkers) {
  struct Case {
    uint8_t style;
    std::string call;  // drawn for the second item
  };
  const std::vector<Case> cases = {
      {0, "FillCircle 12,24,2 #000000"}, {1, "Fill 12,24,4,4 #000000"},
      {2, "Circle 12,24,2"},             {3, "Str 8,20:B."},
      {4, "Str 8,20:b."},                {5, "Str 8,20:B."},
      {6, "Str 8,20:b."},                {7, "Str 8,20:2"},
      {9, "Fill 12,24,4,4 #000000"},
  };
  for (const Case& c : cases) {
    Engine e;
    PageBuilder p;
    p.Begin("m").List(2, c.style, 0).ListItem().Text("one").End().ListItem().Text("two").End();
    p.EndPage();
    e.Load(p);
    auto calls = e.Draw();
    EXPECT_TRUE(HasCall(calls, c.call)) << int(c.style);
    EXPECT_TRUE(HasCall(calls, "Str 20,20:two")) << int(c.style);
  }
}

TEST(CmsLayout, TickerMovesOnlyWhenFocusedAndTooWide) {
  auto page = [](const std::string& text) {
    PageBuilder p;
    p.Begin("tk").List(1, 0, 2).ListItem().Link(1, "x").Text(text).End().End().EndPage();
    return p;
  };
  {
    Engine e;
    e.Load(page("short"));
    EXPECT_EQ(e.host.lastAnimate, 1);
    EXPECT_FALSE(e.Nav()->Tick(&e.canvas));
  }
  Engine e;
  e.Load(page(std::string(50, 'w')));
  CCMSBox* box = e.Text(0)->box;
  EXPECT_EQ(box->width, 304);
  ASSERT_EQ(e.Nav()->FocusedItem(), e.Text(0));
  EXPECT_TRUE(e.Nav()->Tick(&e.canvas));
  EXPECT_EQ(box->offset, -3);
  EXPECT_TRUE(e.host.Saw("redraw 0"));
  // 304 + offset drops below 0 after 102 steps: the text re-enters at the
  // right edge of the view.
  for (int i = 0; i < 101; ++i) e.Nav()->Tick(&e.canvas);
  EXPECT_EQ(box->offset, 240);
  e.Draw();
  EXPECT_EQ(e.canvas.Strings().at(0).substr(0, 6), "244,4:");
  // Without the focus it returns home and stays.
  e.Nav()->Home();
  e.Nav()->End();
  ASSERT_EQ(e.Nav()->FocusedItem(), e.Text(0));
}

TEST(CmsLayout, MarqueeStopsAfterItsPassesUnlessFocused) {
  Engine e;
  PageBuilder p;
  p.Begin("mq").Link(1, "first").Text("link").End().Break();
  p.Marquee(1, {200, 0, 0}, 0, 12, 2).Text("m").End().EndPage();
  e.Load(p);
  CCMSBox* box = e.Text(1)->box;
  ASSERT_EQ(box->kind, CCMSBox::kMarquee);
  ASSERT_NE(e.Nav()->FocusedItem()->box, box);
  int ticks = 0;
  while (e.Nav()->Tick(&e.canvas) && ticks < 1000) ++ticks;
  EXPECT_EQ(box->passesDone, 2);
  EXPECT_EQ(box->offset, 0);
  EXPECT_GT(ticks, 100);
  EXPECT_LT(ticks, 200);
  // Focused (its placeholder takes the focus), it runs on.
  e.Nav()->Down();
  ASSERT_EQ(e.Nav()->FocusedItem()->box, box);
  EXPECT_TRUE(e.Nav()->Tick(&e.canvas));
  EXPECT_NE(box->offset, 0);
  // The background colour is drawn without the direction byte.
  auto calls = e.Draw();
  bool filled = false;
  for (const std::string& c : calls) filled |= Contains(c, "Fill") && Contains(c, " #0000C8");
  EXPECT_TRUE(filled);
}

TEST(CmsLayout, NarrowViewsNeverDivideByZero) {
  PageBuilder p;
  p.Begin("n").List(3, 0, 3);
  for (int i = 0; i < 3; ++i) p.ListItem().Link(1, "a").Text("grid").End().End();
  p.List(3, 0, 4);
  for (int i = 0; i < 3; ++i) p.ListItem().Image(0, 1, 10, 10, "x", "[x]").Text("c").End();
  p.Table(1, 2).Cell(0, 1).Text(u8"中").End().Cell(0, 0).Text("x").End();
  p.Form("f", 0, 0, "t").TextPX('x', 0, 0, 0, 0, 0, "x", "v").End().EndPage();
  for (int width : {0, 1, 49, 74}) {
    Engine e(width, width);
    ASSERT_NE(e.Load(p), nullptr) << width;
    EXPECT_EQ(e.Nav()->GridColumns(3), 1) << width;
    EXPECT_EQ(e.Nav()->GridColumns(4), width / 50 ? width / 50 : 1) << width;
    e.Nav()->Down();
    e.Nav()->Right();
    e.Nav()->End();
    e.Draw();
  }
}

TEST(CmsLayout, WrappingCostGrowsWithTheText) {
  // Each character is measured once, so ten times the text costs ten times
  // the measuring, not a hundred.
  uint64_t measured[2];
  for (int k = 0; k < 2; ++k) {
    std::string text;
    int words = k ? 2000 : 200;
    for (int i = 0; i < words; ++i) text += i % 2 ? "word " : reinterpret_cast<const char*>(u8"汉字 ");
    Engine e;
    PageBuilder p;
    p.Begin("long").Text(text).EndPage();
    e.Load(p);
    ASSERT_GT(e.Text(0)->LineCount(), 10u);
    e.canvas.measuredBytes = 0;
    e.Nav()->Relayout(&e.canvas);
    measured[k] = e.canvas.measuredBytes;
    EXPECT_LE(measured[k], 2 * std::string(e.Text(0)->buf).size() + 64);
  }
  EXPECT_LT(measured[1], 12 * measured[0]);
}

TEST(CmsLayout, FocusedLinksAreMarked) {
  Engine e;
  PageBuilder p;
  p.Begin("f").Link(1, "a").Text("one").End().Text(" plain ").Link(1, "b").Text("two").End();
  p.List(1, 0, 1).ListItem().Link(1, "c").Text("row").End().End().EndPage();
  e.Load(p);
  ASSERT_EQ(e.Nav()->FocusId(), 0);
  auto calls = e.Draw();
  // Focused: a rounded mark in the fill colour, text in the focused colour;
  // other links in the link colour.
  EXPECT_TRUE(HasCall(calls, "Round 3,2,20,16 r6 #800000"));
  EXPECT_TRUE(HasCall(calls, "Color #00FFFF"));
  EXPECT_TRUE(HasCall(calls, "Color #FF0000"));
  // A focused row box is marked across the block.
  e.Nav()->Down();
  ASSERT_EQ(e.Nav()->FocusId(), 2);
  EXPECT_TRUE(e.host.Saw("redraw 1"));
  calls = e.Draw();
  bool row = false;
  for (const std::string& c : calls) row |= c.rfind("Round 0,", 0) == 0 && Contains(c, ",240,");
  EXPECT_TRUE(row);
}

namespace {

// A page with a bit of everything that layout knows, and a few thousand
// items: pinned blocks, a table, a grid, an unfolding row list holding the
// first link (so the page is laid out twice), a marquee, wrapped text,
// pictures it still wants, an alert.
PageBuilder EverythingPage(const std::string& name) {
  PageBuilder p;
  p.Header().Name(name).Alert("hello").Head().Block(1, 0, 0, 1, {1, 2, 3}).Text("bottom").End();
  p.Block(0, 0, 0, 0, {1, 2, 3}).Text("top").End();
  p.List(3, 0, 1);
  for (int i = 0; i < 3; ++i) p.ListItem().Link(1, "row/" + std::to_string(i)).Text("row text that wraps when unfolded " + std::to_string(i)).End().End();
  p.Table(2, 2);
  for (int i = 0; i < 4; ++i) p.Cell(0, 1).Text("cell " + std::to_string(i)).End();
  p.List(7, 0, 3);
  for (int i = 0; i < 7; ++i) p.ListItem().Text("g" + std::to_string(i)).End();
  p.Marquee(0, {0, 0, 0}, 0, 0, 2).Text("moving along").End();
  p.Image(0, 1, 20, 20, "want", "[w]");
  // Pictures by the hundred, each twice; some are in the image cache.
  for (int i = 0; i < 300; ++i) p.Image(0, uint32_t(100 + i), 20, 20, "pic" + std::to_string(i % 150), "[p]");
  for (int i = 0; i < 3000; ++i) {
    p.Text("item " + std::to_string(i) + " with a few words to wrap");
    if (i % 3 == 2) p.Break();
    if (i % 100 == 0) p.Link(1, "far/" + std::to_string(i)).Text("far").End();
  }
  p.EndPage();
  return p;
}

}  // namespace

// Laid out in slices (a yield test that always answers yes), a page ends
// up exactly as laid out at once; the report, the picture request and the
// alert come only once the whole page is laid out.
TEST(CmsLayout, ALayoutInSlicesEndsAsALayoutAtOnce) {
  Engine whole, sliced;
  for (Engine* e : {&whole, &sliced})
    for (int i = 0; i < 150; i += 7)
      e->cache.WriteImage(("pic" + std::to_string(i)).c_str(), 30, 10,
                          reinterpret_cast<const uint8_t*>("PICTURE"), 7);
  ASSERT_NE(whole.Load(EverythingPage("all")), nullptr);
  ASSERT_EQ(whole.browser.Decoder()->GetError(), 0);
  ASSERT_GT(whole.Doc()->Items().Count(), 3000u);
  int asked = 0;
  sliced.Nav()->SetYield([&asked] {
    ++asked;
    return true;
  });
  sliced.Load(EverythingPage("all"));
  ASSERT_TRUE(sliced.browser.LayoutPending());
  EXPECT_EQ(sliced.host.laidOut, 0);
  EXPECT_TRUE(sliced.host.requests.empty());
  EXPECT_FALSE(sliced.host.Saw("alert hello"));
  int slices = 1;
  while (!sliced.browser.ContinueLayout(&sliced.canvas)) ++slices;
  EXPECT_GT(slices, 10);
  EXPECT_FALSE(sliced.browser.LayoutPending());
  EXPECT_EQ(DumpLayout(*sliced.Doc()), DumpLayout(*whole.Doc()));
  EXPECT_EQ(sliced.Nav()->ScrollRange(), whole.Nav()->ScrollRange());
  EXPECT_EQ(sliced.Nav()->FocusId(), whole.Nav()->FocusId());
  EXPECT_EQ(sliced.Nav()->Animating(), whole.Nav()->Animating());
  EXPECT_EQ(sliced.host.laidOut, whole.host.laidOut);
  EXPECT_EQ(sliced.host.events, whole.host.events);
  ASSERT_EQ(sliced.host.requests.size(), 1u);
  EXPECT_EQ(sliced.host.requests[0].bytes, whole.host.requests[0].bytes);
  EXPECT_EQ(sliced.Draw(), whole.Draw());
  EXPECT_EQ(DumpDocument(*sliced.Doc()), DumpDocument(*whole.Doc()));

  // A relayout in slices too; one asked for while a layout is pending
  // starts it over and still reports once.
  sliced.Nav()->Relayout(&sliced.canvas);
  ASSERT_TRUE(sliced.browser.LayoutPending());
  while (!sliced.browser.ContinueLayout(&sliced.canvas)) {
  }
  EXPECT_EQ(DumpLayout(*sliced.Doc()), DumpLayout(*whole.Doc()));
  sliced.host.ClearRecords();
  sliced.Nav()->Layout(&sliced.canvas, 0, -1);
  sliced.Nav()->Relayout(&sliced.canvas);
  while (!sliced.browser.ContinueLayout(&sliced.canvas)) {
  }
  EXPECT_EQ(std::count_if(sliced.host.events.begin(), sliced.host.events.end(),
                          [](const std::string& e) { return e.rfind("laidout", 0) == 0; }),
            1);

  // A new page while one is pending: the old page's request and alert
  // never come.
  sliced.host.ClearRecords();
  sliced.browser.Go(&sliced.canvas, "all", 0);
  sliced.Load(EverythingPage("all"));
  ASSERT_TRUE(sliced.browser.LayoutPending());
  PageBuilder small;
  small.Begin("small").Text("just this").EndPage();
  sliced.host.ClearRecords();
  sliced.Load(small);
  while (!sliced.browser.ContinueLayout(&sliced.canvas)) {
  }
  EXPECT_TRUE(sliced.host.requests.empty());
  EXPECT_FALSE(sliced.host.Saw("alert hello"));
  EXPECT_EQ(sliced.Doc()->PageName(), std::string("small"));
}
