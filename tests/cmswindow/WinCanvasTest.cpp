// The canvas on images: pixel rules, fonts, pictures.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include "app/cms/window/WinCanvas.h"

namespace {

// Checks the drawing canvas by painting on a small white image and measuring the result in pixels.
// Png makes encoded picture bytes to feed in, Surface binds a canvas and its picture cache to an
// image, and Ink reduces the result to the rectangle that was painted. Drawing calls go to the
// canvas, and the image is read through Flushed, which flushes first.
std::string Png(int w, int h, QColor c) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(c);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

// The bounding box of the pixels that are not white.
QRect Ink(const QImage& image) {
  // The box starts null, and uniting a null rectangle with a pixel gives that pixel, so no special
  // first step is needed. A blank image returns the null box, which the tests read as "nothing
  // drawn". The mask leaves out the alpha byte.
  QRect box;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if ((image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) box |= QRect(x, y, 1, 1);
  return box;
}

// The canvas is given pointers to the image and the cache, so both are declared before it and
// outlive it.
struct Surface {
  explicit Surface(int w = 60, int h = 60) : target(w, h, QImage::Format_RGB32) {
    target.fill(Qt::white);
    canvas.Create(&target, 0, 0, w, h, 12, &cache);
    canvas.SetBackColor(0xFFFFFF);
    canvas.Clear();
  }
  QImage Flushed() {
    canvas.Flush();
    return target;
  }
  QImage target;
  CWinCanvasCache cache;
  CWinCanvas canvas;
};

TEST(WinCanvas, FontHeightsBySizeClass) {
  // Class 1 is one and a half times the base: 12 gives 18 and 20 gives 30. Class 0 is the base
  // itself, but 8 is raised to 9. Class 7 gets the same height as class 0. As in Windows fonts, a
  // negative height measures the characters, not the line cell.
  struct Case {
    int base, sizeClass, height;
  } cases[] = {{12, 0, -12}, {12, 1, -18}, {12, 2, -11}, {20, 0, -20}, {20, 1, -30},
               {20, 2, -12}, {8, 0, -9},   {8, 2, -9},   {8, 1, -12},  {12, 7, -12}};
  for (const Case& c : cases)
    EXPECT_EQ(CWinCanvas::FontHeightFor(c.sizeClass, c.base), c.height)
        << c.base << " class " << c.sizeClass;
  Surface s;
  s.canvas.SetFont(1, 1, 0, 0);
  EXPECT_EQ(s.canvas.CurrentFontHeight(), -18);
  EXPECT_GT(s.canvas.GetTextHeight("x", 1), 12);
  EXPECT_GT(s.canvas.GetTextWidth("宋体", 4), s.canvas.GetTextWidth("x", 1));
}

TEST(WinCanvas, FillsAndLinesFollowThePixelRules) {
  Surface s;
  s.canvas.FillRectangle(0, 0, 10, 10, 0x0000FF);
  s.canvas.SetColor(0xFF0000);
  s.canvas.DrawLine(20, 5, 30, 5);
  QImage out = s.Flushed();
  // The fill includes its far edge, so 0 to 10 covers 11 pixels each way. The line covers x = 20
  // to 29, so the joint box is 30 wide and 11 high.
  EXPECT_EQ(Ink(out), QRect(0, 0, 30, 11)) << "11 x 11 fill, the line ends before x = 30";
  EXPECT_EQ(out.pixel(10, 10) & 0xFFFFFF, 0xFF0000u) << "COLORREF 0x0000FF is red";
  EXPECT_EQ(out.pixel(29, 5) & 0xFFFFFF, 0x0000FFu);
  // Clear makes the text colour black again.
  s.canvas.SetColor(0x00FF00);
  s.canvas.Clear();
  EXPECT_EQ(s.canvas.TextColor(), 0u);
  EXPECT_TRUE(Ink(s.Flushed()).isEmpty());
}

TEST(WinCanvas, PicturesAreFittedDecodedOnceAndBadBytesDrawNothing) {
  Surface s;
  const std::string wide = Png(100, 50, Qt::black);
  const auto* bytes = reinterpret_cast<const uint8_t*>(wide.data());
  s.canvas.DrawImage(0, 0, 40, 40, bytes, uint32_t(wide.size()));
  // The 100 x 50 picture is scaled by 0.4 to 40 x 20, and the spare 20 rows are split into 10
  // above and 10 below.
  EXPECT_EQ(Ink(s.Flushed()), QRect(0, 10, 40, 20));
  s.canvas.Clear();
  const std::string small = Png(10, 10, Qt::black);
  s.canvas.DrawImage(0, 0, 40, 40, reinterpret_cast<const uint8_t*>(small.data()),
                     uint32_t(small.size()));
  // A picture smaller than the box keeps its size and is centred: (40 - 10) / 2 = 15.
  EXPECT_EQ(Ink(s.Flushed()), QRect(15, 15, 10, 10));
  // Drawn again: not decoded again.
  const int decodes = s.cache.Decodes();
  s.canvas.DrawImage(0, 0, 40, 40, bytes, uint32_t(wide.size()));
  EXPECT_EQ(s.cache.Decodes(), decodes);
  s.canvas.Clear();
  const char junk[] = "not a picture at all";
  // The surface was cleared just before, so an empty box afterwards proves that neither the junk
  // nor the null picture left a pixel.
  s.canvas.DrawImage(0, 0, 40, 40, reinterpret_cast<const uint8_t*>(junk), sizeof junk);
  s.canvas.DrawImage(0, 0, 40, 40, nullptr, 0);
  EXPECT_TRUE(Ink(s.Flushed()).isEmpty());
}

}  // namespace
