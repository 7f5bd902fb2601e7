// The GDI-shaped drawing context, sampled pixel by pixel: rectangle edges,
// lines, blits with key colours, alpha blends, fonts and DrawText.
#include <gtest/gtest.h>

#include <QFontInfo>

#include "app/ui/Gdi.h"
#include "app/ui/UiText.h"
#include "tests/ui/UiTestUtil.h"

namespace {

// Draws into small in-memory contexts and compares single pixels, ink bounds or whole images with
// values worked out by hand. Every test makes its own CImageDC, usually whitens it with
// uitest::Clear, draws, and reads the result back through At or the image itself. Pens, brushes,
// fonts and background modes stay in force from one step to the next within a test, so the order
// of the steps matters. The text tests rest on a 12-pixel face: 6 pixels for a half-width
// character, 12 for a Chinese one.
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kBlack = 0x000000;
// A COLORREF holds red in its low byte, so this is 0x0000FF, while a QImage pixel holds blue
// there. That is why the blit test converts with ColorrefToArgb before setPixel.
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kMagenta = RGB(255, 0, 255);

// The coordinates are those of the image, so a viewport origin set on the context does not shift
// them.
COLORREF At(const CImageDC& dc, int x, int y) { return PixelRef(dc.Image(), x, y); }

TEST(UiDraw, RectanglesAndLinesLeaveOutTheirRightAndBottomEdges) {
  CImageDC dc(12, 12);
  uitest::Clear(dc, 12, 12);
  // Covers x 2..4 and y 2..3, so (4, 3) is the last pixel inside and (5, 2) and (2, 4) are the
  // first ones outside.
  dc.FillSolidRect(CRect(2, 2, 5, 4), kRed);
  EXPECT_EQ(At(dc, 2, 2), kRed);
  EXPECT_EQ(At(dc, 4, 3), kRed);
  EXPECT_EQ(At(dc, 5, 2), kWhite);
  EXPECT_EQ(At(dc, 2, 4), kWhite);
  EXPECT_EQ(dc.GetBkColor(), kRed) << "FillSolidRect leaves its colour as the background colour";

  uitest::Clear(dc, 12, 12);
  dc.MoveTo(0, 0);
  dc.LineTo(5, 0);  // x 0..4
  dc.LineTo(5, 3);  // y 0..2 at x 5
  dc.MoveTo(0, 6);
  dc.LineTo(3, 9);  // the diagonal stops before (3, 9)
  EXPECT_EQ(At(dc, 4, 0), kBlack);
  // The first line stopped at x 4; this pixel is black because the second line starts at (5, 0),
  // where the first one left the current position.
  EXPECT_EQ(At(dc, 5, 0), kBlack);
  EXPECT_EQ(At(dc, 5, 2), kBlack);
  EXPECT_EQ(At(dc, 5, 3), kWhite);
  EXPECT_EQ(At(dc, 2, 8), kBlack);
  EXPECT_EQ(At(dc, 3, 9), kWhite);

  uitest::Clear(dc, 12, 12);
  // The first colour takes the top and left edges, the second the right and bottom ones. The
  // shared corners (4, 1) and (1, 4) go to the second colour, and the interior is left alone.
  dc.Draw3dRect(CRect(1, 1, 5, 5), kRed, kBlue);
  EXPECT_EQ(At(dc, 1, 1), kRed);
  EXPECT_EQ(At(dc, 3, 1), kRed);
  EXPECT_EQ(At(dc, 4, 1), kBlue) << "the right column is inside the rectangle";
  EXPECT_EQ(At(dc, 1, 4), kBlue);
  EXPECT_EQ(At(dc, 4, 4), kBlue);
  EXPECT_EQ(At(dc, 5, 5), kWhite);
  EXPECT_EQ(At(dc, 2, 2), kWhite);

  // Rectangle: pen outline inside, brush interior; the null pen fills one
  // pixel less on the right and the bottom.
  uitest::Clear(dc, 12, 12);
  CPen pen(PS_SOLID, 1, kBlue);
  CBrush brush(kGreen);
  dc.SelectObject(&pen);
  dc.SelectObject(&brush);
  dc.Rectangle(0, 0, 4, 4);
  EXPECT_EQ(At(dc, 3, 3), kBlue);
  EXPECT_EQ(At(dc, 1, 1), kGreen);
  EXPECT_EQ(At(dc, 4, 4), kWhite);
  dc.SelectStockObject(NULL_PEN);
  // The green brush is still selected. With no outline the fill covers 6..8 in both directions, so
  // (9, 9), which a pen would have drawn, stays white.
  dc.Rectangle(6, 6, 10, 10);
  EXPECT_EQ(At(dc, 8, 8), kGreen);
  EXPECT_EQ(At(dc, 9, 9), kWhite);
}

TEST(UiDraw, BlitsCopyStretchAndSkipTheKeyColour) {
  QImage src(2, 2, QImage::Format_RGB32);
  src.setPixel(0, 0, ColorrefToArgb(kMagenta));
  src.setPixel(1, 0, ColorrefToArgb(kRed));
  src.setPixel(0, 1, ColorrefToArgb(kGreen));
  src.setPixel(1, 1, ColorrefToArgb(kMagenta));

  CImageDC dc(6, 6);
  uitest::Clear(dc, 6, 6);
  // Doubling turns each source pixel into a 2 by 2 block. The two magenta ones on the diagonal
  // leave the white below them, and the sharp table allows no smoothing between neighbours.
  ASSERT_TRUE(dc.TransparentBlt(0, 0, 4, 4, src, 0, 0, 2, 2, kMagenta));
  const COLORREF expect[4][4] = {{kWhite, kWhite, kRed, kRed},
                                 {kWhite, kWhite, kRed, kRed},
                                 {kGreen, kGreen, kWhite, kWhite},
                                 {kGreen, kGreen, kWhite, kWhite}};
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) EXPECT_EQ(At(dc, x, y), expect[y][x]) << x << "," << y;
  }
  // Starting at (1, 1), a 2 by 2 source would need column 2 and row 2 of an image that ends at 1.
  EXPECT_FALSE(dc.TransparentBlt(0, 0, 2, 2, src, 1, 1, 2, 2, kMagenta)) << "source beyond the bitmap";

  // BitBlt copies the key colour too; StretchBlt picks whole pixels.
  uitest::Clear(dc, 6, 6);
  dc.BitBlt(1, 1, 2, 2, src, 0, 0);
  EXPECT_EQ(At(dc, 1, 1), kMagenta);
  EXPECT_EQ(At(dc, 2, 2), kMagenta);
  EXPECT_EQ(At(dc, 3, 3), kWhite);
  uitest::Clear(dc, 6, 6);
  // Takes the top row alone: magenta fills x 0..2 and red x 3..5, over both rows of the target.
  dc.StretchBlt(0, 0, 6, 2, src, 0, 0, 2, 1);
  for (int x = 0; x < 3; ++x) EXPECT_EQ(At(dc, x, 0), kMagenta);
  for (int x = 3; x < 6; ++x) EXPECT_EQ(At(dc, x, 1), kRed);

  // A memory context copied to another, as windows paint.
  CDC mem;
  mem.CreateCompatibleDC(&dc);
  CBitmap bmp;
  bmp.CreateCompatibleBitmap(&dc, 3, 3);
  EXPECT_EQ(PixelRef(bmp.Image(), 1, 1), kBlack) << "a new bitmap is black";
  // The earlier bitmap is kept and selected back below, because bmp is declared after mem and so
  // is destroyed before it.
  CBitmap* old = mem.SelectObject(&bmp);
  mem.FillSolidRect(CRect(0, 0, 3, 3), kBlue);
  mem.SetPixel(1, 1, kRed);
  uitest::Clear(dc, 6, 6);
  dc.BitBlt(2, 2, 3, 3, &mem, 0, 0, SRCCOPY);
  mem.SelectObject(old);
  EXPECT_EQ(At(dc, 3, 3), kRed);
  EXPECT_EQ(At(dc, 2, 2), kBlue);
  EXPECT_EQ(At(dc, 5, 5), kWhite);
}

TEST(UiDraw, AlphaBlendMixesAsWindowsDoes) {
  CImageDC dc(4, 1);
  dc.FillSolidRect(CRect(0, 0, 4, 1), kBlue);
  QImage red = uitest::Solid(2, 1, kRed);
  BLENDFUNCTION half;
  // Red comes out as 255 * 128 / 255 = 128 and the blue beneath as 255 * 127 / 255 = 127; the
  // checks allow 1 for rounding.
  half.SourceConstantAlpha = 128;
  ASSERT_TRUE(dc.AlphaBlend(0, 0, 2, 1, red, 0, 0, 2, 1, half));
  const COLORREF mixed = At(dc, 0, 0);
  EXPECT_NEAR(GetRValue(mixed), 128, 1);
  EXPECT_EQ(GetGValue(mixed), 0);
  EXPECT_NEAR(GetBValue(mixed), 127, 1);
  EXPECT_EQ(At(dc, 2, 0), kBlue);

  // Per-pixel alpha: a transparent pixel leaves the destination, an opaque
  // one replaces it.
  QImage px(2, 1, QImage::Format_ARGB32);
  // Green stays at 255 under a zero alpha on purpose: a blend that added the colour without
  // weighing it by alpha would turn the blue into cyan.
  px.setPixel(0, 0, qRgba(0, 255, 0, 0));
  px.setPixel(1, 0, qRgba(0, 255, 0, 255));
  BLENDFUNCTION perPixel;
  // The constant alpha is left at its default, which has to mean fully opaque for the second pixel
  // to come out as pure green.
  perPixel.AlphaFormat = AC_SRC_ALPHA;
  ASSERT_TRUE(dc.AlphaBlend(2, 0, 2, 1, px, 0, 0, 2, 1, perPixel));
  EXPECT_EQ(At(dc, 2, 0), kBlue);
  EXPECT_EQ(At(dc, 3, 0), kGreen);
}

TEST(UiDraw, SongTiHasItsAdvancesAndCellHeight) {
  CFont font;
  font.Create(12, FW_MEDIUM, "宋体");
  EXPECT_EQ(QFontInfo(font.GetQFont()).family(), SubstituteFamily());
  CImageDC dc(10, 10);
  dc.SelectObject(&font);
  // Three half-width characters make 3 * 6 = 18. The mixed string below makes 6 + 6 + 12 = 24, the
  // same as two Chinese characters.
  EXPECT_EQ(dc.GetTextExtent(std::string("abc")), CSize(18, 12));
  EXPECT_EQ(dc.GetTextExtent(std::string("中文")), CSize(24, 12));
  EXPECT_EQ(dc.GetTextExtent(std::string("ab中")), CSize(24, 12));
  CFont bold;
  bold.Create(12, FW_BOLD, "宋体");
  dc.SelectObject(&bold);
  // Emboldened 宋体 is one pixel wider a character, as GDI makes it.
  EXPECT_EQ(dc.GetTextExtent(std::string("A中")).cx, 20);
  TEXTMETRIC tm;
  dc.GetTextMetrics(&tm);
  EXPECT_EQ(tm.tmHeight, 12);
}

struct TextCase {
  const char* text;  // GBK
  UINT format;
  CRect rect;
  int calcWidth;     // DT_CALCRECT width, -1 to skip
  int calcHeight;
};

TEST(UiDraw, DrawTextMeasuresByItsFlags) {
  // Widths are character counts times the advances: "a&&b" shows three characters, 18, or four
  // with DT_NOPREFIX, 24. In 60 pixels "aaaa bbbb" takes 9 * 6 = 54 and the third word wraps,
  // giving two lines of 12. In 50 pixels four Chinese characters fit, 48, and two wrap. The
  // longest of the three broken lines is "three", 5 * 6 = 30.
  const TextCase cases[] = {
      {"a&&b", DT_SINGLELINE, CRect(0, 0, 100, 20), 18, 12},            // "&&" is one "&"
      {"a&&b", DT_SINGLELINE | DT_NOPREFIX, CRect(0, 0, 100, 20), 24, 12},
      {"&File", DT_SINGLELINE, CRect(0, 0, 100, 20), 24, 12},           // the mark is not drawn
      {"x\r&&y", DT_SINGLELINE, CRect(0, 0, 100, 20), 18, 12},          // a caption's "\r&&" shows "&"
      {"aaaa bbbb cccc", DT_WORDBREAK, CRect(0, 0, 60, 100), 54, 24},
      {"中文中文中文", DT_WORDBREAK, CRect(0, 0, 50, 100), 48, 24},
      {"one\r\ntwo\nthree", 0, CRect(0, 0, 100, 100), 30, 36},
      {"abcdefghij", DT_SINGLELINE | DT_END_ELLIPSIS, CRect(0, 0, 40, 20), -2, 12},
  };
  CImageDC dc(10, 10);
  for (const TextCase& c : cases) {
    // DrawText writes the measured size into the rectangle, so each case works on a copy and
    // c.rect stays as the limit for the check below.
    CRect r = c.rect;
    const int h = dc.DrawText(std::string(c.text), &r, c.format | DT_CALCRECT);
    EXPECT_EQ(h, c.calcHeight) << c.text;
    EXPECT_EQ(r.Height(), c.calcHeight) << c.text;
    // Any negative width asks for an upper bound instead of an exact value: the elided text must
    // fit the given rectangle.
    if (c.calcWidth >= 0) {
      EXPECT_EQ(r.Width(), c.calcWidth) << c.text;
    } else {
      EXPECT_LE(r.Width(), c.rect.Width()) << c.text;
    }
  }
}

TEST(UiDraw, DrawTextPlacesAndClipsTheText) {
  CImageDC dc(120, 40);
  // Without this, a filled text cell in another colour than white would count as ink and spoil the
  // bounds.
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(kBlack);
  auto ink = [&](const std::string& text, UINT fmt, CRect r) {
    uitest::Clear(dc, 120, 40);
    dc.DrawText(text, &r, fmt);
    return uitest::InkBounds(dc.Image(), kWhite);
  };
  // Left, centred and right in a 120 by 40 box.
  const QRect left = ink("中文", DT_SINGLELINE, CRect(0, 0, 120, 40));
  // The text is 24 by 12, so its cell spans x 48..71 and y 14..25. The tolerance covers the blank
  // margins within the glyphs.
  const QRect centre = ink("中文", DT_SINGLELINE | DT_CENTER | DT_VCENTER, CRect(0, 0, 120, 40));
  const QRect right = ink("中文", DT_SINGLELINE | DT_RIGHT | DT_BOTTOM, CRect(0, 0, 120, 40));
  ASSERT_FALSE(left.isEmpty());
  EXPECT_LE(left.left(), 2);
  EXPECT_LE(left.top(), 2);
  EXPECT_NEAR(centre.center().x(), 60, 2);
  EXPECT_NEAR(centre.center().y(), 20, 2);
  EXPECT_GE(right.right(), 115);
  EXPECT_GE(right.bottom(), 36);
  EXPECT_LE(right.bottom(), 39);

  // Clipped to the rectangle unless DT_NOCLIP; the ellipsis keeps the text
  // inside the box.
  const QRect clipped = ink("abcdefghijkl", DT_SINGLELINE, CRect(10, 0, 40, 20));
  EXPECT_LE(clipped.right(), 39);
  const QRect spill = ink("abcdefghijkl", DT_SINGLELINE | DT_NOCLIP, CRect(10, 0, 40, 20));
  // Twelve characters take 72 pixels, so from x 10 the unclipped text runs to about 81, well past
  // the box's last column, 39.
  EXPECT_GT(spill.right(), 60);
  const QRect elided = ink("abcdefghijkl", DT_SINGLELINE | DT_END_ELLIPSIS, CRect(10, 0, 40, 20));
  EXPECT_LE(elided.right(), 39);

  // An opaque background fills the text's cell.
  uitest::Clear(dc, 120, 40);
  dc.SetBkMode(OPAQUE);
  dc.SetBkColor(kGreen);
  dc.TextOut(10, 10, std::string("ab"));
  EXPECT_EQ(At(dc, 10, 10), kGreen);
  // The cell of "ab" is 12 by 12 from (10, 10), so (21, 21) is its last pixel and 22 lies outside
  // in both directions.
  EXPECT_EQ(At(dc, 21, 21), kGreen);
  EXPECT_EQ(At(dc, 22, 10), kWhite);
  EXPECT_EQ(At(dc, 10, 22), kWhite);
}

// A one-line cell with an ellipsis shows its text up to the first line
// break; a text of megabytes draws as its beginning does.
TEST(UiDraw, AnEllipsisCellShowsItsFirstLineOnly) {
  CImageDC dc(120, 20);
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(kBlack);
  auto drawn = [&](const std::string& text, UINT fmt) {
    uitest::Clear(dc, 120, 20);
    CRect r(4, 0, 84, 20);
    dc.DrawText(text, &r, fmt);
    // The copy keeps this picture when the next call clears and redraws the same context.
    return dc.Image().copy();
  };
  // The std::string fill constructor repeats a single byte, and a GBK Chinese character takes two.
  auto repeat = [](const std::string& unit, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += unit;
    return s;
  };
  const struct {
    std::string text, sameAs;
    UINT format;
  } cases[] = {
      {"开头" + std::string(4 << 20, 'x'), "开头" + std::string(200, 'x'), DT_SINGLELINE | DT_END_ELLIPSIS},
      {repeat("中", 1 << 20), repeat("中", 100), DT_SINGLELINE | DT_END_ELLIPSIS},
      {"第一行\r\n第二行", "第一行…", DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX},
      {"\r\n第二行", "第二行", DT_SINGLELINE | DT_WORD_ELLIPSIS},
      {"短\n", "短", DT_SINGLELINE | DT_END_ELLIPSIS},
      {"a&&b\r\nc", "a&&b…", DT_SINGLELINE | DT_END_ELLIPSIS},
  };
  for (const auto& c : cases) {
    const QImage got = drawn(c.text, c.format);
    EXPECT_TRUE(got == drawn(c.sameAs, c.format)) << &c - cases;
    // The QString overload must give the same picture as the GBK one.
    QString wide = AnsiToQString(c.text);
    uitest::Clear(dc, 120, 20);
    CRect r(4, 0, 84, 20);
    dc.DrawText(wide, &r, c.format);
    EXPECT_TRUE(got == dc.Image()) << &c - cases;
  }
  // Measuring and the other single-line cells keep the whole text.
  CRect calc(0, 0, 40, 20);
  // The break takes no width here, so both texts measure as four characters.
  dc.DrawText(std::string("ab\r\ncd"), &calc, DT_SINGLELINE | DT_CALCRECT);
  CRect joined(0, 0, 40, 20);
  dc.DrawText(std::string("abcd"), &joined, DT_SINGLELINE | DT_CALCRECT);
  EXPECT_EQ(calc.Width(), joined.Width());
}

TEST(UiDraw, RoundRegionsAndClipping) {
  CRgn rgn;
  rgn.CreateRoundRectRgn(0, 0, 40, 30, 9, 9);
  EXPECT_FALSE(rgn.PtInRegion(0, 0));
  EXPECT_FALSE(rgn.PtInRegion(39, 29));
  EXPECT_TRUE(rgn.PtInRegion(20, 15));
  EXPECT_TRUE(rgn.PtInRegion(20, 0));
  EXPECT_TRUE(rgn.PtInRegion(0, 15));
  CRect box;
  // The bounding box still includes the corners that the rounding cut out of the region.
  rgn.GetRgnBox(&box);
  EXPECT_EQ(box, CRect(0, 0, 40, 30));

  CImageDC dc(10, 10);
  uitest::Clear(dc, 10, 10);
  // Leaves x and y 2..4 open to drawing, though the fill below asks for the whole image.
  dc.IntersectClipRect(2, 2, 5, 5);
  dc.FillSolidRect(CRect(0, 0, 10, 10), kRed);
  EXPECT_EQ(At(dc, 1, 1), kWhite);
  EXPECT_EQ(At(dc, 2, 2), kRed);
  EXPECT_EQ(At(dc, 5, 5), kWhite);
  dc.SelectClipRgn(nullptr);
  // Logical (0, 0) now lands on image pixel (3, 3).
  dc.SetViewportOrg(3, 3);
  dc.FillSolidRect(CRect(0, 0, 1, 1), kBlue);
  EXPECT_EQ(At(dc, 3, 3), kBlue);
}

}  // namespace
