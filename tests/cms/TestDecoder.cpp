// Page format and streaming decoder: pages written by the page builder
// decode to the expected document, whole or in any split, and malformed
// pages stop with a clear error.
#include <gtest/gtest.h>

#include "tests/cms/CmsTestUtil.h"

using namespace cmstest;

namespace {

// A page that uses most opcodes.
PageBuilder RichPage() {
  PageBuilder p;
  // The last four header values are the continuation flag, the cache flag, the cache value and the
  // lifetime: this page is no continuation, may be cached, and carries value 77 and lifetime 600.
  p.Header({1, 2, 0, 1, 77, 600}).Name("http://x/p#top").Title(u8"标题").Mark().Alert("hi");
  p.Head({1, 2, 3}, {250, 250, 250});
  p.Anchor("top").Style(0x05, {9, 8, 7}).Text(u8"中文 and text").SelectStyle(0);
  p.Para(0x0100, 1, {10, 20, 30}).Text("centred").Break();
  p.Link(1, "http://y", "one,two", "ask", "", "var", 'd').Text("link").End();
  p.Link(0, "#top", "back", "", "sure?", "n", 'd').Text("conf").End();
  // The first number is the item count, and the list closes itself at the end of its last item, so
  // no End() follows for the list. The table below closes the same way once its 1 x 2 cells have
  // ended.
  p.List(2, 1, 0).ListItem().Text("a").End().ListItem().Text("b").Break().Text("c").End();
  p.Table(1, 2, 1).Cell(50, 1).Text("c1").End().Cell(0, 0).Text("c2").End();
  p.Rule().BlankLine();
  p.Image(0, 5, 20, 10, "img", "[pic]").Image(0, 5, 0, 0, "img2", "");
  // The explicit length 6 keeps the zero byte and the byte after it; built from the bare literal,
  // the string would stop at the zero.
  p.Image(1, 6, 8, 8, "inline", std::string("\x89PNG\0\1", 6));
  p.Marquee(1, {1, 1, 1}, 1, 30, 2).Text("ticker").End();
  p.Block(1, 0, 0, 1, {5, 6, 7}).Text("bottom").End();
  p.Form("f", 3, 4, "http://form");
  p.Button('a', 1, "go", "").Button('r', 2, "rs", "Reset").Button('b', 3, "", "");
  p.Check('c', 4, 1, "c1", "").Check('o', 5, 0, "r1", "v");
  p.TextD(6, -2, "d", "dd").Hidden("h", "hv").Field('j', 7, "j", "").Field('l', 8, "l", "lv");
  p.TextM(9, 10, -3, 0, "m", "mm").TextPX('p', 11, 12, 5, -4, -5, "pw", "secret");
  // The value is non-ASCII on purpose: the split test then also cuts inside a multi-byte character
  // of a form field, not just of body text.
  p.TextPX('x', 13, 14, 0, 0, 0, "x", u8"值").Select(15, 16, "s").Option(0, "1", "one");
  p.Option(1, "2", "two").TextY(17, "y", "yy").End();
  p.EndPage();
  return p;
}

}  // namespace

// Compares the complete dump of each page, so a field that changes anywhere in the document, or an
// item too many, fails the case. DecodeOnly does no layout, so the dumps hold what was decoded and
// no positions.
TEST(CmsDecoder, PagesDecodeToTheirDocuments) {
  struct Case {
    const char* what;
    PageBuilder page;
    std::string dump;
  };
  std::vector<Case> cases;
  {
    PageBuilder p;
    // Begin() without header values gives cache 0/0 and lifetime 0, which the document keeps as a
    // year: 365 * 86400 = 31536000.
    p.Begin("home").Text("hello").EndPage();
    cases.push_back({"plain text", p,
                     "page \"home\" anchor=- title=- alert=- cache=0/0/31536000 cont=0 mark=0 "
                     "needs=0 focus=0\n"
                     "styles 00#000000\n"
                     "block 255 root w=0 h=0 bg=page\n"
                     " box 0 idx=0/0 mk=0 bg=none wrap=1 f-1\n"
                     "  T s0 p-1 f-1 \"hello\"\n"});
  }
  {
    // A name with an anchor, an empty text that adds nothing, a style
    // equal to the default one, a style equal to entry 1 added again.
    PageBuilder p;
    // The part of the name after '#' becomes the anchor while the name stays whole. Colours are
    // dumped with their bytes reversed: {1, 2, 3} reads 030201. The first head colour becomes
    // style entry 0, the default.
    p.Header({0, 0, 0, 1, 9, 60}).Name("a#b").Head({1, 2, 3}, {4, 5, 6});
    // A style is compared with entry 0 and not with the other entries. Both Style(0, {1, 2, 3})
    // calls match it and add nothing, so "x" uses s0. The two Style(1, {0, 0, 9}) calls add
    // entries 1 and 2 although they are equal, so "y" uses s2.
    p.Text("").Style(0, {1, 2, 3}).Text("x").Style(1, {0, 0, 9}).Style(0, {1, 2, 3});
    p.Style(1, {0, 0, 9}).Text("y").EndPage();
    cases.push_back({"styles and anchor", p,
                     "page \"a#b\" anchor=\"b\" title=- alert=- cache=1/9/60 cont=0 mark=0 "
                     "needs=0 focus=0\n"
                     "styles 00#030201 01#090000 01#090000\n"
                     "block 255 root w=0 h=0 bg=page\n"
                     " box 0 idx=0/0 mk=0 bg=none wrap=1 f-1\n"
                     "  T s0 p-1 f-1 \"x\"\n"
                     "  T s2 p-1 f-1 \"y\"\n"});
  }
  {
    // Links: caption split, confirmation drops prompt, name and mode but
    // 'd' still marks the link external; kind 2 links keep no text.
    PageBuilder p;
    // A '#' with nothing after it gives no anchor. The caption is split at the comma into caption
    // and alternative, and the mode is kept as its character code: 'x' is 120.
    p.Begin("l#").Link(1, "t1", "cap,alt", "p", "", "n", 'x').Text("A").End();
    // An empty part before the comma leaves the caption unset while the alternative is still
    // taken. Because a confirmation is given, prompt and name are dropped and mode is 0, yet 'd'
    // still sets ext=1.
    p.Link(3, "t2", ",alt2", "p", "sure", "n", 'd').Text("B").End();
    // The kind 2 link takes no focus number, so "C" gets f2 and the page counts three focusable
    // items. It is opened before the t4 link but listed after it, as L3.
    p.Link(2, "t3", "only").Text("hidden").End().Link(0, "t4", "c").Text("C").End().EndPage();
    cases.push_back({"links", p,
                     "page \"l#\" anchor=- title=- alert=- cache=0/0/31536000 cont=0 mark=0 "
                     "needs=0 focus=3\n"
                     "styles 00#000000\n"
                     "block 255 root w=0 h=0 bg=page\n"
                     " box 0 idx=0/0 mk=0 bg=none wrap=1 f2\n"
                     "  T s0 p-1 f0 L0 \"A\"\n"
                     "  T s0 p-1 f1 L1 \"B\"\n"
                     "  T s0 p-1 f2 L2 \"C\"\n"
                     "link L0 kind=1 target=\"t1\" caption=\"cap\" alt=\"alt\" prompt=\"p\" "
                     "confirm=- name=\"n\" mode=120 ext=0\n"
                     "link L1 kind=3 target=\"t2\" caption=- alt=\"alt2\" prompt=- "
                     "confirm=\"sure\" name=- mode=0 ext=1\n"
                     "link L2 kind=0 target=\"t4\" caption=\"c\" alt=- prompt=- confirm=- "
                     "name=- mode=0 ext=0\n"
                     "link L3 kind=2 target=\"t3\" caption=\"only\" alt=- prompt=- confirm=- "
                     "name=- mode=0 ext=0\n"});
  }
  {
    // A list of two items closes after the second item's end; a 2 x 3
    // table numbers its columns 0, 1, 2, 0, 1, 2.
    PageBuilder p;
    // The list has no End() of its own. The second item's end closes it, which the dump shows by
    // "after" landing in a fresh box 0.
    p.Begin("t").List(2, 3, 0).ListItem().Text("a").End().ListItem().Text("b").End();
    p.Text("after").Table(2, 3);
    // Column numbers are the cell's index modulo 3, so cell 3 is column 0 again. Empty cells still
    // get their boxes, and the sixth end closes the table, so "z" is outside it.
    for (int i = 0; i < 6; ++i) p.Cell(10, 1).End();
    p.Text("z").EndPage();
    cases.push_back({"list and table", p,
                     "page \"t\" anchor=- title=- alert=- cache=0/0/31536000 cont=0 mark=0 "
                     "needs=0 focus=0\n"
                     "styles 00#000000\n"
                     "block 255 root w=0 h=0 bg=page\n"
                     " box 0 idx=0/0 mk=0 bg=none wrap=1 f-1\n"
                     " box 1 idx=0/2 mk=4 bg=none wrap=1 f-1\n"
                     "  T s0 p-1 f-1 \"a\"\n"
                     " box 1 idx=1/2 mk=4 bg=none wrap=1 f-1\n"
                     "  T s0 p-1 f-1 \"b\"\n"
                     " box 0 idx=0/0 mk=0 bg=none wrap=1 f-1\n"
                     "  T s0 p-1 f-1 \"after\"\n"
                     " box 7 idx=0/3 mk=0 bg=none wrap=1 f-1 w=10\n"
                     " box 7 idx=1/3 mk=0 bg=none wrap=1 f-1 w=10\n"
                     " box 7 idx=2/3 mk=0 bg=none wrap=1 f-1 w=10\n"
                     " box 7 idx=0/3 mk=0 bg=none wrap=1 f-1 w=10\n"
                     " box 7 idx=1/3 mk=0 bg=none wrap=1 f-1 w=10\n"
                     " box 7 idx=2/3 mk=0 bg=none wrap=1 f-1 w=10\n"
                     " box 0 idx=0/0 mk=0 bg=none wrap=1 f-1\n"
                     "  T s0 p-1 f-1 \"z\"\n"});
  }
  {
    // Images: the second with the first one's id shares its placeholder
    // and takes its size; a marquee of text gets a focusable placeholder.
    PageBuilder p;
    // The second image declares 0 x 0 and no text, and takes 30 x 20 and "[p]" from the first one
    // with id 7. Its owner=0 is the index of that first image.
    p.Begin("i").Image(0, 7, 30, 20, "pic", "[p]").Image(0, 7, 0, 0, "pic2", "");
    // An image of kind 255 is dumped with state 255. The marquee's text is itself not focusable
    // (f-1); the N item added behind it holds f0, the page's one focus stop. Its zero arguments
    // still dump as passes=1.
    p.Image(255, 8, 5, 5, "n", "").Marquee(0, {9, 9, 9}, 0, 16, 0).Text("m").End().EndPage();
    cases.push_back({"images and marquee", p,
                     "page \"i\" anchor=- title=- alert=- cache=0/0/31536000 cont=0 mark=0 "
                     "needs=1 focus=1\n"
                     "styles 00#000000\n"
                     "block 255 root w=0 h=0 bg=page\n"
                     " box 0 idx=0/0 mk=0 bg=none wrap=1 f-1\n"
                     "  I s0 p-1 f-1 id=7 state=0 size=30x20 decl=30x20 owner=-1 name=\"pic\" "
                     "text=\"[p]\"\n"
                     "  I s0 p-1 f-1 id=7 state=0 size=30x20 decl=30x20 owner=0 name=\"pic2\" "
                     "text=\"[p]\"\n"
                     "  I s0 p-1 f-1 id=8 state=255 size=5x5 decl=5x5 owner=-1 name=\"n\" "
                     "text=-\n"
                     " box 6 idx=0/0 mk=0 bg=none wrap=1 f-1 dir=0 passes=1 h=16\n"
                     "  T s0 p-1 f-1 \"m\"\n"
                     "  N s0 p-1 f0\n"
                     " box 0 idx=0/0 mk=0 bg=none wrap=1 f-1\n"});
  }
  for (const Case& c : cases) {
    // Starts at -1, which is no result of a good page, so the check for 0 also proves that
    // DecodeOnly stored the decoder's error.
    int error = -1;
    EXPECT_EQ(DecodeOnly(c.page.Bytes(), &error), c.dump) << c.what;
    EXPECT_EQ(error, 0) << c.what;
  }
}

// Each control is looked up as a piece of the dump. The order of the lines is not compared
// directly, but the focus numbers f0 to f11 pin it down for the controls that can take the focus.
TEST(CmsDecoder, FormControlsKeepTheirFields) {
  PageBuilder p;
  p.Begin("f").Form("f", 3, 4, "http://form");
  // Buttons without a value get a text of their own: "cms test" for 'a' and 'r', a single space
  // for 'b'. Their width follows that text, 8 and 1 characters.
  p.Button('a', 1, "go", "").Button('r', 2, "rs", "").Button('b', 3, "", "");
  p.Check('c', 4, 1, "c1", "").Check('o', 5, 0, "r1", "v");
  // The negative number must come back as -2, so the field is read as signed. The hidden control
  // gets f-1 and uses up no focus number: 'j' before "l" is f6 and "l" is f7.
  p.TextD(6, -2, "d", "dd").Hidden("h", "hv").Field('j', 7, "j", "").Field('l', 8, "l", "lv");
  // For 'p' the third number is the width (w=5) and is not among the kept ones: 11, 12, -4 and -5
  // are kept.
  p.TextM(9, 10, -3, 0, "m", "mm").TextPX('p', 11, 12, 5, -4, -5, "pw", "secret");
  // An option's first argument marks it as selected; the second option has it, so the select ends
  // with sel=1, counted from 0.
  p.Select(15, 16, "s").Option(0, "1", "one").Option(1, "2", "two").TextY(17, "y", "yy");
  // This option comes after the form has ended. It must raise no error and must not join the
  // select's list, whose expected line closes after "two". A control outside a form, by contrast,
  // is an error.
  p.End().Option(1, "outside", "x").EndPage();
  int error = -1;
  std::string dump = DecodeOnly(p.Bytes(), &error);
  EXPECT_EQ(error, 0);
  const char* expected[] = {
      "F s0 p-1 f0 a name=\"go\" value=\"cms test\" chk=0 sel=-1 w=8 kept=1,0,0,0,0",
      "F s0 p-1 f1 r name=\"rs\" value=\"cms test\" chk=0 sel=-1 w=8 kept=2,0,0,0,0",
      "F s0 p-1 f2 b name=- value=\" \" chk=0 sel=-1 w=1 kept=3,0,0,0,0",
      "F s0 p-1 f3 c name=\"c1\" value=- chk=1 sel=-1 w=20 kept=4,0,0,0,0",
      "F s0 p-1 f4 o name=\"r1\" value=\"v\" chk=0 sel=-1 w=20 kept=5,0,0,0,0",
      "F s0 p-1 f5 d name=\"d\" value=\"dd\" chk=0 sel=-1 w=20 kept=6,0,-2,0,0",
      "F s0 p-1 f-1 h name=\"h\" value=\"hv\" chk=0 sel=-1 w=20 kept=0,0,0,0,0",
      "F s0 p-1 f6 j name=\"j\" value=- chk=0 sel=-1 w=20 kept=7,0,0,0,0",
      "F s0 p-1 f7 l name=\"l\" value=\"lv\" chk=0 sel=-1 w=20 kept=8,0,0,0,0",
      "F s0 p-1 f8 m name=\"m\" value=\"mm\" chk=0 sel=-1 w=20 kept=9,10,-3,0,0",
      "F s0 p-1 f9 p name=\"pw\" value=\"secret\" chk=0 sel=-1 w=5 kept=11,12,-4,-5,0",
      "F s0 p-1 f10 s name=\"s\" value=- chk=0 sel=1 w=0 kept=15,0,0,0,16 "
      "opts=[\"1\":\"one\",\"2\":\"two\"]",
      "F s0 p-1 f11 y name=\"y\" value=\"yy\" chk=0 sel=-1 w=20 kept=17,0,0,0,0",
      "form \"f\" target=\"http://form\" bytes=3,4 controls=13",
  };
  for (const char* line : expected) EXPECT_TRUE(Contains(dump, line)) << line << "\n" << dump;
}

// The page is written from UTF-8 literals, but the expected strings are plain ones. The
// comparisons hold when the compiler encodes plain literals as GBK, so the build must keep that
// character set.
TEST(CmsDecoder, TextsArriveAsGbk) {
  PageBuilder p;
  p.Begin(u8"页").Text(u8"中文 abc").Link(1, u8"地址", u8"说明,别").Text("x").End().EndPage();
  Engine e;
  ASSERT_NE(e.Load(p), nullptr);
  EXPECT_STREQ(e.Doc()->PageName(), "页");
  EXPECT_EQ(std::string(e.Text(0)->buf), "中文 abc");
  EXPECT_STREQ(e.Doc()->LinkAt(0)->target, "地址");
  EXPECT_STREQ(e.Doc()->LinkAt(0)->caption, "说明");
  EXPECT_STREQ(e.Doc()->LinkAt(0)->altCaption, "别");
}

TEST(CmsDecoder, EverySplitGivesTheSameDocument) {
  const std::string bytes = RichPage().Bytes();
  int error = -1;
  // The undivided decode is the reference for all splits below. It must be error-free and contain
  // real text first, or equal but broken dumps would pass.
  const std::string whole = DecodeOnly(bytes, &error);
  ASSERT_EQ(error, 0);
  ASSERT_TRUE(Contains(whole, "\xD6\xD0\xCE\xC4 and text"));  // GBK of the Chinese words
  // One byte at a time, and two parts split at every position after the
  // header.
  EXPECT_EQ(DecodeOnly(bytes, &error, 1), whole);
  EXPECT_EQ(error, 0);
  // The cut starts at 18 because the first Feed must hold the whole 17-byte header; with less, the
  // decoder reports an error instead of waiting. Each cut gets a new browser so that no document
  // or carried byte of the previous round is left.
  for (size_t cut = 18; cut < bytes.size(); ++cut) {
    RecordingHost host;
    CCMSBrowser browser(&host, &host);
    CCMSDecoder* d = browser.Decoder();
    d->Begin(&browser);
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    // Feed answers 1 both when the page is finished and when it merely waits for more, so
    // IsComplete() is needed to tell the two apart.
    EXPECT_EQ(d->Feed(p, static_cast<uint32_t>(cut)), 1);
    EXPECT_EQ(d->Feed(p + cut, static_cast<uint32_t>(bytes.size() - cut)), 1);
    ASSERT_TRUE(d->IsComplete()) << "cut " << cut;
    ASSERT_EQ(DumpDocument(*browser.Document()), whole) << "cut " << cut;
  }
}

TEST(CmsDecoder, IncompleteTailWaitsForTheNextChunk) {
  PageBuilder p;
  p.Begin("w").Text(u8"一二三").EndPage();
  const std::string& b = p.Bytes();
  RecordingHost host;
  CCMSBrowser browser(&host, &host);
  CCMSDecoder* d = browser.Decoder();
  d->Begin(&browser);
  const auto* data = reinterpret_cast<const uint8_t*>(b.data());
  // Cut inside the second Chinese character's UTF-8 bytes.
  size_t cut = b.size() - 1 - 5;
  ASSERT_EQ(d->Feed(data, static_cast<uint32_t>(cut)), 1);
  EXPECT_FALSE(d->IsComplete());
  EXPECT_GT(d->CarriedLength(), 0u);
  // No partial text may show up: the item is created once all the bytes its length announces have
  // arrived, not character by character.
  EXPECT_TRUE(browser.Document()->Items().Empty());
  ASSERT_EQ(d->Feed(data + cut, static_cast<uint32_t>(b.size() - cut)), 1);
  EXPECT_TRUE(d->IsComplete());
  EXPECT_STREQ(browser.Document()->Items()[0]->buf, "一二三");
}

TEST(CmsDecoder, MalformedPagesStopWithAnError) {
  // Puts the fault between two texts, so that the checks below can tell that decoding reached the
  // fault and did not go on behind it.
  auto page = [](const std::function<void(PageBuilder&)>& body) {
    PageBuilder p;
    p.Begin("m").Text("before");
    body(p);
    p.Text("after").EndPage();
    return p.Bytes();
  };
  // The error is 7 for every fault in the format; the stop opcode also ends decoding with a 0 from
  // Feed, but with error 1.
  struct Case {
    const char* what;
    std::string bytes;
    int error;
  };
  std::vector<Case> cases = {
      {"short header", std::string("\0\0\0\0\0\0\0\0\0\0", 10), 7},
      {"bad marker", PageBuilder().Header({0, 0, 0, 0, 0, 0, 0xFE}).Name("x").Bytes(), 7},
      {"unknown resource", PageBuilder().Header().Name("x").U8('Z').Bytes(), 7},
      {"image before the page head", PageBuilder().Header().Name("x").Image(1, 1, 1, 1, "i", "d").Bytes(), 7},
      {"continuation with no page", PageBuilder().Header({0, 0, 1}).Name("x").Bytes(), 7},
      {"unknown body opcode", page([](PageBuilder& p) { p.U8('J'); }), 7},
      {"list item with no list", page([](PageBuilder& p) { p.ListItem(); }), 7},
      {"cell with no table", page([](PageBuilder& p) { p.Cell(1, 1); }), 7},
      {"undecoded f", page([](PageBuilder& p) { p.U8('f'); }), 7},
      {"control outside a form", page([](PageBuilder& p) { p.Hidden("h", "v"); }), 7},
      {"image of unknown kind", page([](PageBuilder& p) { p.Image(7, 1, 1, 1, "i", "t"); }), 7},
      {"stop", page([](PageBuilder& p) { p.Stop(); }), 1},
  };
  for (const Case& c : cases) {
    RecordingHost host;
    CCMSBrowser browser(&host, &host);
    CCMSDecoder* d = browser.Decoder();
    d->Begin(&browser);
    EXPECT_EQ(d->Feed(reinterpret_cast<const uint8_t*>(c.bytes.data()),
                      static_cast<uint32_t>(c.bytes.size())),
              0)
        << c.what;
    EXPECT_EQ(d->GetError(), c.error) << c.what;
    EXPECT_FALSE(d->IsComplete()) << c.what;
    // A failed page must leave no carried bytes, or they would be put in front of the next reply's
    // data.
    EXPECT_EQ(d->CarriedLength(), 0u) << c.what;
    // Nothing more is decoded until the next Begin.
    EXPECT_EQ(d->Feed(reinterpret_cast<const uint8_t*>("Q"), 1), 0) << c.what;
    // There may be no document at all, as when the header itself is refused.
    if (CCMSDocument* doc = browser.Document()) {
      // What came before the fault stays; nothing after it.
      std::string dump = DumpDocument(*doc);
      // The length tells the cases made by page(), which hold "before", from those that fail ahead
      // of any body. A new case of the second sort must stay within 40 bytes, or it is asked for a
      // text it does not have.
      if (c.bytes.size() > 40) {
        EXPECT_TRUE(Contains(dump, "\"before\"")) << c.what;
      }
      EXPECT_FALSE(Contains(dump, "\"after\"")) << c.what;
    }
  }
  // Feed before Begin.
  CCMSDecoder lone;
  // Without Begin() there is no browser to decode into, so Feed refuses the data with an error
  // code of its own, 3.
  EXPECT_EQ(lone.Feed(reinterpret_cast<const uint8_t*>("x"), 1), 0);
  EXPECT_EQ(lone.GetError(), 3);
}

TEST(CmsDecoder, LengthFieldsNearTheLimitNeverOverflow) {
  // A string or image that announces almost 4 GiB waits for its bytes; it
  // never reads past what arrived.
  for (uint32_t huge : {0xFFFFFFFFu, 0xFFFFFFF0u, 0x80000000u}) {
    // These lengths break careless 32-bit arithmetic: 0xFFFFFFF0 plus an offset of 16 wraps to 0
    // and would seem to fit, and 0x80000000 is negative when taken as signed.
    PageBuilder p;
    // The image is written field by field because its announced length must differ from the 3 data
    // bytes that really follow.
    p.Begin("big").U8('I').U8(1).U32(1).U16(1).U16(1).Str16("n").U32(huge).Raw("abc");
    RecordingHost host;
    CCMSBrowser browser(&host, &host);
    CCMSDecoder* d = browser.Decoder();
    d->Begin(&browser);
    // A length that has not arrived yet is no fault: Feed answers 1, the error stays 0 and no
    // image is added.
    EXPECT_EQ(d->Feed(p.Data(), static_cast<uint32_t>(p.Size())), 1);
    EXPECT_EQ(d->GetError(), 0);
    EXPECT_FALSE(d->IsComplete());
    EXPECT_TRUE(browser.Document()->Images().Empty());
  }
  PageBuilder q;
  // The same for a text, whose length field has 16 bits: 65535 bytes are announced and 5 follow.
  q.Begin("big").U8('T').U16(0xFFFF).Raw("short");
  int error = -1;
  DecodeOnly(q.Bytes(), &error);
  EXPECT_EQ(error, 0);
}

TEST(CmsDecoder, TwoPagesBackToBackGiveTheSecond) {
  PageBuilder p;
  // The second header begins right behind the first page's end byte. It starts a new document, so
  // one text is left and not two.
  p.Begin("one").Text("1").EndPage().Begin("two").Text("2").EndPage();
  Engine e;
  ASSERT_NE(e.Load(p), nullptr);
  EXPECT_STREQ(e.Doc()->PageName(), "two");
  EXPECT_EQ(e.Items('T').size(), 1u);
  EXPECT_TRUE(e.browser.Decoder()->IsComplete());
}

// A reply handed over in parts may cut the second page's header: the cut
// header waits for the next part; at the end of a reply it is an error.
TEST(CmsDecoder, AHeaderCutBetweenPartsWaitsForTheRest) {
  PageBuilder one;
  one.Begin("one").Text("1").EndPage();
  PageBuilder p;
  p.Begin("one").Text("1").EndPage().Begin("two").Text("2").EndPage();
  const std::string bytes = p.Bytes();
  // Page one is also built alone just to measure it. Nine of the second header's 17 bytes fall in
  // the first part, 8 in the next.
  const size_t cut = one.Bytes().size() + 9;  // inside the second header
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  Engine e;
  e.browser.PrepareReply(uint32_t(bytes.size()));
  // FeedPart says that more of the reply follows, which is why the cut header may wait; OnData
  // then hands over the rest.
  e.browser.FeedPart(data, uint32_t(cut));
  EXPECT_EQ(e.browser.Decoder()->GetError(), 0);
  ASSERT_NE(e.browser.OnData(&e.canvas, data + cut, uint32_t(bytes.size() - cut)), nullptr);
  EXPECT_EQ(e.browser.Decoder()->GetError(), 0);
  EXPECT_STREQ(e.Doc()->PageName(), "two");
  // Cut by the end of a reply (or of a chunk given as the whole reply).
  CCMSDecoder* d = e.browser.Decoder();
  d->Begin(&e.browser);
  // Given straight to Feed, the same bytes count as a whole reply. A cut item in the body would
  // still wait for the next Feed, but a cut header fails at once.
  EXPECT_EQ(d->Feed(data, uint32_t(cut)), 0);
  EXPECT_EQ(d->GetError(), CCMSDecoder::kFormat);
}

TEST(CmsDecoder, EmptyAndNestedEnds) {
  // 'E' with nothing open does nothing; an 'E' that pops a list item after
  // the list closed only pops.
  PageBuilder p;
  // The first two ends find nothing open. The second item opens inside the first, and its end
  // completes the one-item list; the next end pops the outer item, and the last again finds
  // nothing open.
  p.Begin("e").End().End().List(1, 0, 1).ListItem().ListItem().Text("x").End().End().End();
  p.Text("y").EndPage();
  int error = -1;
  std::string dump = DecodeOnly(p.Bytes(), &error);
  EXPECT_EQ(error, 0);
  EXPECT_TRUE(Contains(dump, "\"y\""));
}

TEST(CmsDecoder, TableWithoutColumnsDoesNotDivideByZero) {
  PageBuilder p;
  p.Begin("z").Table(3, 0).Cell(0, 1).Text("a").End().Cell(0, 1).Text("b").End().EndPage();
  // Uses the full engine rather than DecodeOnly, because the positions compared below exist only
  // after layout.
  Engine e;
  ASSERT_NE(e.Load(p), nullptr);
  EXPECT_TRUE(e.browser.Decoder()->GetError() == 0);
  // Each cell stands alone in its row.
  EXPECT_LT(e.Text(0)->y, e.Text(1)->y);
}

TEST(CmsDecoder, ContinuationFillsWaitingImages) {
  Engine e;
  e.host.optionByte = 0;  // no image request for this test
  PageBuilder page;
  // Two images with different ids share the name "pic". One picture must fill both, which shows
  // that a continuation is matched by name and not by id.
  page.Begin("pics").Image(0, 1, 10, 10, "pic", "[a]").Image(0, 2, 10, 10, "pic", "[b]");
  page.Image(0, 3, 10, 10, "other", "[c]").EndPage();
  CCMSDocument* doc = e.Load(page);
  ASSERT_NE(doc, nullptr);
  EXPECT_TRUE(doc->NeedsImages());
  e.host.ClearRecords();

  PageBuilder cont;
  // In a continuation the pictures come before the head; in an ordinary page an image there is an
  // error. The size 16 x 12 differs from the declared 10 x 10 to show that the delivered one wins.
  cont.Header({0, 0, 1}).Name("pics").Image(1, 0, 16, 12, "pic", "PICTURE").ContinuationHead();
  cont.EndPage();
  EXPECT_EQ(e.Load(cont), doc);  // no new document
  EXPECT_FALSE(e.host.Saw("stopanimation"));
  EXPECT_EQ(e.Image(0)->state, 1);
  EXPECT_EQ(e.Image(1)->state, 1);
  EXPECT_EQ(e.Image(1)->owner, e.Image(0));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(e.Image(1)->PictureData()),
                        e.Image(1)->PictureLength()),
            "PICTURE");
  EXPECT_EQ(e.Image(0)->width, 16);
  // "other" was not delivered and keeps waiting, yet NeedsImages() turns false below: one
  // continuation settles the page's need even when it leaves gaps.
  EXPECT_EQ(e.Image(2)->state, 0);
  EXPECT_EQ(doc->Continuation(), 255);
  EXPECT_FALSE(doc->NeedsImages());
  // The picture also went to the image cache.
  EXPECT_EQ(e.cache.records.count("pic"), 1u);

  // A continuation for another page is refused and changes nothing.
  PageBuilder stale;
  // It carries "other", the image still waiting, so a continuation wrongly accepted would show as
  // state 1. Only the page name differs from the open page.
  stale.Header({0, 0, 1}).Name("elsewhere").Image(1, 0, 4, 4, "other", "X").ContinuationHead();
  stale.EndPage();
  EXPECT_EQ(e.Load(stale), doc);
  EXPECT_EQ(e.browser.Decoder()->GetError(), 7);
  EXPECT_EQ(e.Image(2)->state, 0);
  EXPECT_STREQ(doc->PageName(), "pics");
}

TEST(CmsDecoder, ContinuationIntoAPageWithoutItsHeadIsRefused) {
  // The page's reply broke off before its head; a continuation for it has
  // no block to put its body in.
  RecordingHost host;
  CCMSBrowser browser(&host, &host);
  PageBuilder cut;
  // Ends after the name. That is enough for a document to exist, but not for the block that body
  // items go into.
  cut.Header().Name("p");
  browser.Decoder()->Begin(&browser);
  browser.Decoder()->Feed(cut.Data(), static_cast<uint32_t>(cut.Size()));
  ASSERT_NE(browser.Document(), nullptr);
  ASSERT_FALSE(browser.Document()->HeadApplied());
  PageBuilder cont;
  // The name matches the open page, so the refusal can only come from the missing head and not
  // from the name check.
  cont.Header({0, 0, 1}).Name("p").ContinuationHead().Text("body").EndPage();
  // Begin() keeps the browser's current document; a continuation depends on that, since it adds to
  // the page already there.
  browser.Decoder()->Begin(&browser);
  EXPECT_EQ(browser.Decoder()->Feed(cont.Data(), static_cast<uint32_t>(cont.Size())), 0);
  EXPECT_EQ(browser.Decoder()->GetError(), 7);
  EXPECT_TRUE(browser.Document()->Items().Empty());
}
