// Skin images from a skin made by the test: paths without regard to case,
// ImageList loading, drawing modes and slices, the icon manifest, the bitmap
// loader and its regions, the image holder, text fitting, and a sample
// window grabbed to a PNG.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QImageReader>
#include <QPainter>
#include <filesystem>
#include <fstream>
#include <atomic>
#include <thread>

#include "app/ui/EnBitmap.h"
#include "app/ui/ImageList.h"
#include "app/ui/Skin.h"
#include "app/ui/TextFit.h"
#include "app/ui/UiText.h"
#include "app/ui/Wnd.h"
#include "core/Text.h"
#include "platform/Clock.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestUtil.h"

namespace {

constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kMagenta = RGB(255, 0, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kGreen = RGB(0, 255, 0);

// A program folder with an Image skin folder of our own.
class SkinFixture : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = GetAppFolder();
    SetAppFolder(dir_.path());
  }
  void TearDown() override { SetAppFolder(saved_); }
  // Writes a skin file under Image/ (a native relative path).
  void Put(const std::string& rel, const QImage& img) {
    ASSERT_TRUE(uitest::WriteBmp(dir_.path() + "/Image/" + rel, img)) << rel;
  }
  void PutText(const std::string& rel, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(dir_.path() + "/Image/" + rel).parent_path());
    std::ofstream(dir_.path() + "/Image/" + rel, std::ios::binary) << text;
  }
  // A picture: left half a, right half b.
  static QImage Halves(int w, int h, COLORREF a, COLORREF b) {
    QImage img = uitest::Solid(w, h, a);
    QPainter p(&img);
    p.fillRect(QRect(w / 2, 0, w - w / 2, h), ColorFromRef(b));
    return img;
  }
  testsupport::TempDir dir_;
  std::string saved_;
};

TEST(UiSkin, ParseColorReadsSkinValues) {
  const struct {
    const char* text;
    COLORREF want;
  } cases[] = {{"255,0,255", 0xFF00FF}, {"1,2,3", 0x030201},     {"1,2", 0xFFFFFF},
               {"300,0,0", 0x00002C},   {"255, 0, 255", 0xFF00FF}, {"255;0;255", 0xFF00FF},
               {nullptr, 0xFFFFFF},     {"-5,7,9", RGB(5, 7, 9)}, {"12,34", RGB(12, 34, 0)},
               {"abcde", 0x000000}};
  for (const auto& c : cases) EXPECT_EQ(ParseColor(c.text), c.want) << (c.text ? c.text : "(null)");
}

TEST_F(SkinFixture, PathsMatchWithoutRegardToCase) {
  Put("FunctionVessel/ContainerFrame/Corner_LT.bmp", uitest::Solid(4, 4, kRed));
  Put("FunctionVessel/BackGray .bmp", uitest::Solid(3, 3, kBlue));
  EXPECT_EQ(LoadSkinBitmap("FunctionVessel\\ContainerFrame\\corner_lt.BMP", 1).size(), QSize(4, 4));
  EXPECT_EQ(LoadSkinBitmap("functionvessel\\BACKGRAY .bmp", 1).size(), QSize(3, 3));
  EXPECT_EQ(LoadSkinBitmap("Image\\FunctionVessel\\BackGray .bmp", 0).size(), QSize(3, 3));
  EXPECT_TRUE(LoadSkinBitmap("FunctionVessel\\none.bmp", 1).isNull());
  EXPECT_TRUE(LoadSkinBitmap(std::string(300, 'a') + ".bmp", 1).isNull()) << "too long a path is refused";
  // A file that is not a bitmap loads as nothing, without harm.
  PutText("FunctionVessel/broken.bmp", std::string("BM\x10\x00\x00\x00garbage", 13));
  EXPECT_TRUE(LoadSkinBitmap("FunctionVessel\\broken.bmp", 1).isNull());
}

// A list's bitmaps are decoded when first drawn: loading reads only their
// size. A file that no longer decodes by then (replaced on disk by
// something that is no bitmap) draws as nothing, as an empty entry, without
// harm; the entries around it draw as before, in the list and in a copy.
TEST_F(SkinFixture, ImageListDecodesEachBitmapWhenFirstDrawn) {
  Put("InfoCenter/Key.bmp", Halves(4, 2, kMagenta, kRed));
  Put("InfoCenter/Whole.bmp", uitest::Solid(6, 6, kBlue));
  Put("InfoCenter/Cut.bmp", uitest::Solid(6, 6, kBlue));
  ImageList list;
  EXPECT_EQ(list.LoadTransparent(SkinFilePath("InfoCenter\\Key.bmp"), kMagenta), 1);
  EXPECT_EQ(list.Load(SkinFilePath("InfoCenter\\Cut.bmp")), 1);
  EXPECT_EQ(list.Load(SkinFilePath("InfoCenter\\Whole.bmp")), 1);
  int w = -1, h = -1;
  EXPECT_EQ(list.GetSize(1, w, h), 1);
  EXPECT_EQ(QSize(w, h), QSize(6, 6)) << "the size comes from the header, before any drawing";
  ImageList copy;
  copy = list;
  PutText("InfoCenter/Cut.bmp", std::string("BM\x10\x00\x00\x00garbage", 13));

  CImageDC dc(8, 8);
  for (ImageList* l : {&list, &copy}) {
    uitest::Clear(dc, 8, 8);
    EXPECT_EQ(l->DrawAt(&dc, 1, 0, 0, FALSE), 0);
    EXPECT_EQ(uitest::InkBounds(dc.Image(), kWhite), QRect());
    EXPECT_EQ(l->GetSize(1, w, h), 1);
    EXPECT_EQ(QSize(w, h), QSize(0, 0)) << "drawn once, the cut file is an empty entry";
    EXPECT_EQ(l->DrawAt(&dc, 2, 0, 0, FALSE), 1);
    EXPECT_EQ(PixelRef(dc.Image(), 5, 5), kBlue);
    uitest::Clear(dc, 8, 8);
    EXPECT_EQ(l->DrawAt(&dc, 0, 0, 0, TRUE), 1);
    EXPECT_EQ(PixelRef(dc.Image(), 0, 0), kWhite);
    EXPECT_EQ(PixelRef(dc.Image(), 3, 1), kRed);
  }
}

// The size of a listed bitmap comes from its header alone; a header that
// is no bitmap's, or that the toolkit's reader won't take, leaves an empty
// entry at load as before.
// The loader reads the skin's own kind of bitmap (24 bits, uncompressed)
// itself and leaves every other to the toolkit's reader: either way a file
// comes out as that reader makes it, pixel for pixel, or not at all.
TEST_F(SkinFixture, BitmapsLoadAsTheToolkitReadsThem) {
  auto bmp = [](const QImage& image, int depth) {
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    QImage saved = image.convertToFormat(depth == 8 ? QImage::Format_Indexed8 : QImage::Format_RGB32);
    EXPECT_TRUE(saved.save(&buf, "BMP"));
    return std::string(bytes.constData(), size_t(bytes.size()));
  };
  auto patched = [](std::string b, size_t at, std::initializer_list<uint8_t> bytes) {
    for (uint8_t v : bytes) b[at++] = char(v);
    return b;
  };
  // Every pixel its own colour, so that a row or a channel out of place shows.
  auto pattern = [](int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb(x * 40 % 256, y * 60 % 256, (x + y) * 25 % 256));
    return img;
  };
  const std::string odd = bmp(pattern(5, 3), 24);
  // Pixels are compared where the file holds them all: of a file cut short
  // the toolkit's reader keeps what it could read, the rest left as found.
  const struct {
    const char* what;
    std::string bytes;
    bool pixels;
  } cases[] = {
      {"one pixel wide (rows padded by three bytes)", bmp(pattern(1, 4), 24), true},
      {"two wide", bmp(pattern(2, 2), 24), true},
      {"five wide", odd, true},
      {"four wide (no padding)", bmp(pattern(4, 3), 24), true},
      {"top-down (negative height)", patched(odd, 22, {0xFD, 0xFF, 0xFF, 0xFF}), true},
      {"eight bits with a palette", bmp(pattern(3, 3), 8), true},
      {"pixel rows cut short", odd.substr(0, odd.size() - 7), false},
      {"pixels said to start past the end", patched(odd, 10, {0xFF, 0xFF, 0, 0}), false},
      {"a compression it does not know", patched(odd, 30, {9, 0, 0, 0}), true},
  };
  int n = 0;
  for (const auto& c : cases) {
    // A file of its own each: decoded bitmaps are kept by path.
    const std::string name = "Case" + std::to_string(++n) + ".bmp";
    PutText("Decode/" + name, c.bytes);
    const std::string path = dir_.path() + "/Image/Decode/" + name;
    QImageReader reader(QString::fromUtf8(path.c_str()), "BMP");
    QImage expected = reader.read();
    if (!expected.isNull()) expected = expected.convertToFormat(QImage::Format_RGB32);
    const QImage loaded = LoadBitmapFile(SkinFilePath("Decode\\" + name));
    EXPECT_EQ(loaded.isNull(), expected.isNull()) << c.what;
    if (!loaded.isNull() && !expected.isNull()) {
      EXPECT_EQ(loaded.format(), QImage::Format_RGB32) << c.what;
      EXPECT_EQ(loaded.size(), expected.size()) << c.what;
      if (c.pixels) EXPECT_EQ(loaded, expected) << c.what;
    }
  }
}

TEST_F(SkinFixture, ImageListTakesEachSizeFromTheBitmapHeader) {
  QByteArray plain;
  {
    QBuffer buf(&plain);
    buf.open(QIODevice::WriteOnly);
    ASSERT_TRUE(uitest::Solid(5, 3, kBlue).save(&buf, "BMP"));
  }
  auto patched = [&](int at, std::initializer_list<uint8_t> bytes) {
    std::string b(plain.constData(), size_t(plain.size()));
    for (uint8_t v : bytes) b[size_t(at++)] = char(v);
    return b;
  };
  const struct {
    const char* what;
    std::string bytes;
    int loaded;
    QSize size;
  } cases[] = {
      {"bottom-up", std::string(plain.constData(), size_t(plain.size())), 1, QSize(5, 3)},
      {"top-down (negative height)", patched(22, {0xFD, 0xFF, 0xFF, 0xFF}), 1, QSize(5, 3)},
      {"no bitmap", "PNG and not a bitmap at all, long enough", 0, QSize(0, 0)},
      {"a depth of 7 bits", patched(28, {7, 0}), 0, QSize(0, 0)},
      {"a width of 0", patched(18, {0, 0, 0, 0}), 0, QSize(0, 0)},
      {"cut inside the header", std::string(plain.constData(), 20), 0, QSize(0, 0)},
  };
  for (const auto& c : cases) {
    PutText("Sizes/One.bmp", c.bytes);
    ImageList list;
    EXPECT_EQ(list.Load(SkinFilePath("Sizes\\One.bmp")), c.loaded) << c.what;
    int w = -1, h = -1;
    EXPECT_EQ(list.GetSize(0, w, h), 1) << c.what;
    EXPECT_EQ(QSize(w, h), c.size) << c.what;
  }
}

TEST_F(SkinFixture, ImageListDrawsPlainKeyedAndStretched) {
  // 4 by 2: a magenta left half (the key) and a red right half.
  Put("InfoCenter/Key.bmp", Halves(4, 2, kMagenta, kRed));
  Put("InfoCenter/Plain.bmp", uitest::Solid(2, 2, kBlue));
  ImageList list;
  EXPECT_EQ(list.LoadTransparent(SkinFilePath("InfoCenter\\key.bmp"), kMagenta), 1);
  EXPECT_EQ(list.LoadTransparent(SkinFilePath("InfoCenter\\Missing.bmp"), kMagenta), 0);
  EXPECT_EQ(list.Load(SkinFilePath("InfoCenter\\Plain.bmp")), 1);
  EXPECT_EQ(list.Load(static_cast<const char*>(nullptr)), 0);
  // A file that does not load keeps its place: later indices stay.
  EXPECT_EQ(list.GetCount(), 4);
  int w = -1, h = -1;
  EXPECT_EQ(list.GetSize(2, w, h), 1);
  EXPECT_EQ(w, 2);
  EXPECT_EQ(list.GetSize(1, w, h), 1);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(list.GetSize(4, w, h), 0);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);

  CImageDC dc(8, 4);
  uitest::Clear(dc, 8, 4);
  list.DrawAt(&dc, 0, 0, 0, FALSE);  // use flag 0: the key pixels are copied too
  EXPECT_EQ(PixelRef(dc.Image(), 0, 0), kMagenta);
  EXPECT_EQ(PixelRef(dc.Image(), 3, 1), kRed);
  uitest::Clear(dc, 8, 4);
  list.DrawAt(&dc, 0, 0, 0, TRUE);
  EXPECT_EQ(PixelRef(dc.Image(), 0, 0), kWhite);
  EXPECT_EQ(PixelRef(dc.Image(), 3, 1), kRed);
  // Key mode into a larger rectangle stretches the whole bitmap.
  uitest::Clear(dc, 8, 4);
  list.Draw(&dc, 0, CRect(0, 0, 8, 4), TRUE);
  EXPECT_EQ(PixelRef(dc.Image(), 3, 3), kWhite);
  EXPECT_EQ(PixelRef(dc.Image(), 4, 0), kRed);
  EXPECT_EQ(PixelRef(dc.Image(), 7, 3), kRed);
  // Plain mode copies a destination-sized part from the source origin.
  uitest::Clear(dc, 8, 4);
  const POINT origin{2, 0};
  list.Draw(&dc, 0, CRect(0, 0, 2, 2), FALSE, &origin);
  EXPECT_EQ(PixelRef(dc.Image(), 0, 0), kRed);
  EXPECT_EQ(PixelRef(dc.Image(), 2, 0), kWhite);
  // Bad and empty entries draw nothing.
  uitest::Clear(dc, 8, 4);
  EXPECT_EQ(list.DrawAt(&dc, 1, 0, 0, TRUE), 0);
  EXPECT_EQ(list.DrawAt(&dc, -1, 0, 0, TRUE), 0);
  EXPECT_EQ(uitest::InkBounds(dc.Image(), kWhite), QRect());
  // StretchDraw is never transparent.
  list.StretchDraw(&dc, 0, CRect(0, 0, 8, 4), CRect(0, 0, 2, 2));
  EXPECT_EQ(PixelRef(dc.Image(), 7, 3), kMagenta);

  // A copied list shows the same bitmaps and survives the original.
  auto copy = std::make_unique<ImageList>();
  *copy = list;
  list.Clear();
  EXPECT_EQ(copy->GetCount(), 4);
  uitest::Clear(dc, 8, 4);
  copy->DrawAt(&dc, 2, 5, 1, TRUE);
  EXPECT_EQ(PixelRef(dc.Image(), 6, 2), kBlue);
}

TEST_F(SkinFixture, SlicedBackgroundsFillAButton) {
  // Left and right end pieces with rounded (keyed) corners, a middle strip.
  QImage left = uitest::Solid(3, 6, kBlue);
  left.setPixel(0, 0, ColorrefToArgb(kMagenta));
  QImage right = uitest::Solid(3, 6, kGreen);
  right.setPixel(2, 0, ColorrefToArgb(kMagenta));
  Put("FunctionVessel/FriendBackGround_Normal_Left.bmp", left);
  Put("FunctionVessel/FriendBackGround_Normal_Middle.bmp", uitest::Solid(1, 6, kRed));
  Put("FunctionVessel/FriendBackGround_Normal_Right.bmp", right);
  ImageList list;
  for (const char* part : {"Left", "Middle", "Right"}) {
    ASSERT_EQ(list.LoadTransparent(SkinFilePath(std::string("FunctionVessel\\FriendBackGround_Normal_") + part + ".bmp"),
                                   kMagenta),
              1);
  }
  // The way strips draw: ends at their size, the middle stretched between.
  CImageDC dc(40, 6);
  uitest::Clear(dc, 40, 6);
  list.DrawAt(&dc, 0, 0, 0, TRUE);
  list.DrawAt(&dc, 2, 37, 0, TRUE);
  list.StretchDraw(&dc, 1, CRect(3, 0, 37, 6), CRect(0, 0, 1, 6));
  EXPECT_EQ(PixelRef(dc.Image(), 0, 0), kWhite);
  EXPECT_EQ(PixelRef(dc.Image(), 1, 0), kBlue);
  EXPECT_EQ(PixelRef(dc.Image(), 3, 3), kRed);
  EXPECT_EQ(PixelRef(dc.Image(), 36, 5), kRed);
  EXPECT_EQ(PixelRef(dc.Image(), 37, 0), kGreen);
  EXPECT_EQ(PixelRef(dc.Image(), 39, 0), kWhite);
}

TEST_F(SkinFixture, IconManifestMapsNamesToImages) {
  Put("FunctionVessel/Userlist/online.bmp", uitest::Solid(16, 16, kGreen));
  Put("FunctionVessel/Userlist/away.bmp", Halves(16, 16, kMagenta, kBlue));
  Put("FunctionVessel/Userlist/strip.bmp", Halves(48, 16, kRed, kBlue));  // three icons wide
  PutText("FunctionVessel/Userlist/Userlist.txt",
          "3\t16 16 255 0 255\r\n"
          "mur-online FunctionVessel\\Userlist\\online.bmp\r\n"
          "mur-away\tFunctionVessel\\Userlist\\AWAY.BMP\r\n"
          "mur-online FunctionVessel\\Userlist\\strip.bmp\r\n"
          "mur-busy FunctionVessel\\Userlist\\online.bmp\r\n"
          "mur-offline FunctionVessel\\Userlist\\online.bmp\r\n");
  CIconMap map;
  ASSERT_EQ(map.Load(SkinFilePath("FunctionVessel\\Userlist\\Userlist.txt")), 1);
  EXPECT_EQ(map.GetIconWidth(), 16);
  EXPECT_EQ(map.GetIconHeight(), 16);
  EXPECT_EQ(map.Find("mur-away"), 1);
  EXPECT_EQ(map.Find("mur-online"), 2) << "a name given twice keeps the last index";
  EXPECT_EQ(map.Find("mur-busy"), -1) << "only count lines are read";
  EXPECT_EQ(map.Find("nothing"), -1);
  // The wide bitmap became three images (2, 3, 4).
  ASSERT_NE(map.GetImageList(), nullptr);
  EXPECT_EQ(map.GetImageList()->GetImageCount(), 5);
  CImageDC dc(16, 16);
  uitest::Clear(dc, 16, 16);
  map.GetImageList()->Draw(&dc, map.Find("mur-away"), POINT{0, 0});
  EXPECT_EQ(PixelRef(dc.Image(), 2, 2), kWhite) << "the key colour is masked";
  EXPECT_EQ(PixelRef(dc.Image(), 12, 2), kBlue);
  map.GetImageList()->Draw(&dc, 4, POINT{0, 0});
  EXPECT_EQ(PixelRef(dc.Image(), 2, 2), kBlue);

  // A header only, with count 0, still reads one line; a missing bitmap maps
  // to -1; no header is a failure.
  PutText("m2.txt", "0 16 16 255 0 255\nonly FunctionVessel\\Userlist\\online.bmp\nnext x.bmp\n");
  ASSERT_EQ(map.Load(SkinFilePath("m2.txt")), 1);
  EXPECT_EQ(map.Find("only"), 0);
  EXPECT_EQ(map.Find("next"), -1);
  EXPECT_EQ(map.Find("mur-away"), -1) << "loading again empties the map";
  PutText("m3.txt", "1 16 16 0 0 0\nghost FunctionVessel\\none.bmp\n");
  ASSERT_EQ(map.Load(SkinFilePath("m3.txt")), 1);
  EXPECT_EQ(map.Find("ghost"), -1);
  PutText("empty.txt", "");
  EXPECT_EQ(map.Load(SkinFilePath("empty.txt")), 0);
  EXPECT_EQ(map.Load(SkinFilePath("absent.txt")), 0);
}

TEST(UiBitmapLoader, KindOfPath) {
  const struct {
    const char* path;
    int kind;
  } cases[] = {{"a.jpg.bmp", CEnBitmap::kKindBmp},   {"x.Gif", CEnBitmap::kKindGif},
               {".bmp", CEnBitmap::kKindOther},      {"photo.JPEG", CEnBitmap::kKindJpg},
               {"C:\\pics\\a.ico", CEnBitmap::kKindIco}, {"shot.png", CEnBitmap::kKindPng},
               {"readme.txt", CEnBitmap::kKindOther}, {nullptr, CEnBitmap::kKindOther}};
  for (const auto& c : cases) EXPECT_EQ(CEnBitmap::ImageKindOfPath(c.path), c.kind) << (c.path ? c.path : "(null)");
}

TEST_F(SkinFixture, BitmapLoaderReadsEveryFormatOverItsBackground) {
  // A 6 by 4 picture: opaque red with one transparent pixel where the format
  // keeps alpha.
  QImage pic(6, 4, QImage::Format_ARGB32);
  pic.fill(QColor(255, 0, 0));
  pic.setPixel(0, 0, qRgba(0, 0, 0, 0));
  std::filesystem::create_directories(dir_.path() + "/pics");
  const struct {
    const char* file;
    const char* format;
    bool alpha;
  } files[] = {{"a.png", "PNG", true}, {"a.gif", "GIF", true}, {"a.ico", "ICO", true},
               {"a.jpg", "JPEG", false}, {"a.bmp", "BMP", false}};
  for (const auto& f : files) {
    const std::string path = dir_.path() + "/pics/" + f.file;
    if (std::string(f.format) == "GIF") {
      std::ofstream(path, std::ios::binary) << uitest::GifOf(pic);  // Qt writes no GIF
    } else {
      ASSERT_TRUE(pic.save(QString::fromUtf8(path.c_str()), f.format)) << f.file;
    }
    CEnBitmap bmp;
    ASSERT_TRUE(bmp.LoadFile((dir_.path() + "\\pics\\" + f.file).c_str(), kGreen)) << f.file;
    EXPECT_EQ(bmp.GetWidth(), 6) << f.file;
    EXPECT_EQ(bmp.GetHeight(), 4) << f.file;
    const COLORREF inside = PixelRef(bmp.Image(), 3, 2);
    EXPECT_GT(GetRValue(inside), 200) << f.file;
    EXPECT_LT(GetGValue(inside), 60) << f.file;
    if (f.alpha) {
      EXPECT_EQ(PixelRef(bmp.Image(), 0, 0), kGreen) << f.file << ": transparent shows the background";
    }
  }
  CEnBitmap bmp;
  std::ofstream(dir_.path() + "/pics/bad.gif", std::ios::binary) << "GIF89a\x01";
  EXPECT_FALSE(bmp.LoadFile((dir_.path() + "/pics/bad.gif").c_str(), 0));
  EXPECT_FALSE(bmp.LoadFile((dir_.path() + "/pics/a.txt").c_str(), 0));
  EXPECT_EQ(bmp.GetWidth(), 0);
}

TEST(UiBitmapLoader, RegionsLeaveOutTheKeyColour) {
  CEnBitmap all;
  all.Attach(uitest::Solid(5, 3, kMagenta));
  EXPECT_TRUE(all.BitmapToRegion(kMagenta).isEmpty());
  CEnBitmap none;
  none.Attach(uitest::Solid(5, 3, kBlue));
  EXPECT_TRUE(none.BitmapToRegion(kMagenta).xored(QRegion(0, 0, 5, 3)).isEmpty());

  // The skinned static's key and tolerance: red and blue 230..255, green 0.
  QImage img = uitest::Solid(4, 1, kWhite);
  img.setPixel(0, 0, qRgb(240, 0, 240));
  img.setPixel(1, 0, qRgb(240, 1, 240));
  img.setPixel(2, 0, qRgb(229, 0, 255));
  img.setPixel(3, 0, qRgb(255, 0, 230));
  CEnBitmap s;
  s.Attach(img);
  const QRegion r = s.BitmapToRegion(0xE600E6, 0x190019);
  EXPECT_FALSE(r.contains(QPoint(0, 0)));
  EXPECT_TRUE(r.contains(QPoint(1, 0)));
  EXPECT_TRUE(r.contains(QPoint(2, 0)));
  EXPECT_FALSE(r.contains(QPoint(3, 0)));

  // A red key cuts red pixels, not blue ones.
  QImage rb = uitest::Solid(2, 1, kRed);
  rb.setPixel(1, 0, ColorrefToArgb(kBlue));
  CEnBitmap k;
  k.Attach(rb);
  const QRegion kr = k.BitmapToRegion(kRed, 0);
  EXPECT_FALSE(kr.contains(QPoint(0, 0)));
  EXPECT_TRUE(kr.contains(QPoint(1, 0)));

  // Many runs give the same region as their union.
  QImage stripes(5000, 1, QImage::Format_RGB32);
  for (int x = 0; x < 5000; ++x) stripes.setPixel(x, 0, x % 2 ? ColorrefToArgb(kMagenta) : ColorrefToArgb(kBlue));
  CEnBitmap st;
  st.Attach(stripes);
  const QRegion sr = st.BitmapToRegion(kMagenta);
  EXPECT_EQ(sr.rectCount(), 2500);
  EXPECT_TRUE(sr.contains(QPoint(4998, 0)));
  EXPECT_FALSE(sr.contains(QPoint(4999, 0)));

  // Tiles and nine slices.
  CEnBitmap grid;
  grid.Attach(uitest::Solid(6, 4, kBlue));
  CBitmap tile;
  ASSERT_TRUE(grid.CutTile(tile, 3, 2, 3, 2));
  EXPECT_EQ(tile.Image().size(), QSize(2, 2));
  EXPECT_FALSE(grid.CutTile(tile, 4, 1, 3, 2));
  CBitmap nine;
  ASSERT_TRUE(grid.StretchNineSlice(nine, 20, 10, 2, 2));
  EXPECT_EQ(nine.Image().size(), QSize(20, 10));
  EXPECT_EQ(CEnBitmap::GreyLevel(RGB(100, 200, 50)), (30 * 100 + 59 * 200 + 11 * 50) / 100);

  // The disabled look: the picture's shape in shadow over a highlight copy
  // one pixel right and down, on the button face.
  QImage glyph = uitest::Solid(4, 4, kWhite);
  glyph.setPixel(1, 1, ColorrefToArgb(kRed));
  CImageDC dc(6, 6);
  uitest::Clear(dc, 6, 6, kBlue);
  ASSERT_TRUE(CEnBitmap::DrawEmbossed(&dc, 0, 0, 4, 4, glyph, 0, 0));
  EXPECT_EQ(PixelRef(dc.Image(), 1, 1), GetSysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(PixelRef(dc.Image(), 2, 2), GetSysColor(COLOR_BTNHIGHLIGHT));
  EXPECT_EQ(PixelRef(dc.Image(), 0, 0), GetSysColor(COLOR_BTNFACE));
}

TEST(UiImageHolder, FitsThePictureAndCentresIt) {
  QImage pic = uitest::Solid(96, 64, kBlue);
  QByteArray png;
  QBuffer buf(&png);
  buf.open(QIODevice::WriteOnly);
  ASSERT_TRUE(pic.save(&buf, "PNG"));
  CImageHolder holder;
  ASSERT_EQ(holder.LoadFromMemory(png.constData(), size_t(png.size())), 1);
  EXPECT_EQ(holder.GetSize(), CSize(96, 64));
  CImageDC dc(48, 48);
  uitest::Clear(dc, 48, 48);
  const CRect box(0, 0, 48, 48);
  ASSERT_EQ(holder.Draw(&dc, &box), 1);
  // 48 by 32 at (0, 8).
  EXPECT_EQ(uitest::InkBounds(dc.Image(), kWhite), QRect(0, 8, 48, 32));
  // Never scaled up.
  CImageHolder small;
  const QImage tiny = uitest::Solid(10, 10, kRed);
  QByteArray bmp;
  QBuffer b2(&bmp);
  b2.open(QIODevice::WriteOnly);
  tiny.save(&b2, "BMP");
  ASSERT_EQ(small.LoadFromMemory(bmp.constData(), size_t(bmp.size())), 1);
  uitest::Clear(dc, 48, 48);
  small.Draw(&dc, &box);
  EXPECT_EQ(uitest::InkBounds(dc.Image(), kWhite), QRect(19, 19, 10, 10));
  // Garbage and nothing.
  EXPECT_EQ(holder.LoadFromMemory("not a picture", 13), 0);
  EXPECT_TRUE(holder.IsEmpty());
  EXPECT_EQ(holder.Draw(&dc, &box), 0);
  EXPECT_EQ(holder.LoadFromMemory(nullptr, 0), 0);
  EXPECT_EQ(CImageHolder::HimetricToPixels(&dc, CPoint(2540, 1270)), CPoint(96, 48));
}

TEST(UiTextFit, CountsCharactersNotBytes) {
  EXPECT_EQ(IsTextWithinLength(std::string("中文"), 2), 1);
  EXPECT_EQ(IsTextWithinLength(std::string("abc"), 2), 0);
  EXPECT_EQ(IsTextWithinLength(std::string(""), 0), 1);
  const struct {
    const char* in;
    int n;
    const char* out;
  } cases[] = {{"ab中文", 3, "ab中"}, {"ab中文", 4, "ab中文"}, {"中文abc", 1, "中"}, {"abc", 0, ""}};
  for (const auto& c : cases) {
    std::string t = c.in;
    TruncateText(t, c.n, 1);
    EXPECT_EQ(t, c.out) << c.in << " to " << c.n;
  }
  std::string longText;
  for (int i = 0; i < 81; ++i) longText += (i % 2) ? "a" : "字";
  std::string t = longText;
  TruncateText(t, 80, 1);
  EXPECT_EQ(AnsiToWide(t).size(), 80u);
  EXPECT_EQ(t, longText.substr(0, longText.size() - 2));
  std::string exact = t;
  TruncateText(exact, 80, 1);
  EXPECT_EQ(exact, t);
  // Byte mode never splits a double-byte character.
  std::string bytes = "a中文";
  TruncateText(bytes, 4, 0);
  EXPECT_EQ(bytes, "a中");
  bytes = "a中文";
  TruncateText(bytes, 2, 0);
  EXPECT_EQ(bytes, "a");

  CWnd w;
  ASSERT_TRUE(w.Create("", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
  w.SetWindowText("签名");
  EXPECT_EQ(IsTextWithinLength(&w, 2), 1);
  EXPECT_EQ(IsTextWithinLength(&w, 1), 0);
}

// A small window painted the way the program's windows paint: into a memory
// bitmap copied once; grabbed to a PNG so that anyone can look at it.
class SampleWnd : public CWnd {
 public:
  ImageList skin;
  BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
  void OnPaint() override {
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    CDC mem;
    mem.CreateCompatibleDC(&dc);
    CBitmap bmp;
    bmp.CreateCompatibleBitmap(&dc, rc.Width(), rc.Height());
    CBitmap* old = mem.SelectObject(&bmp);
    mem.FillSolidRect(rc, RGB(255, 255, 255));
    mem.FillSolidRect(CRect(0, 0, rc.Width(), 26), RGB(58, 110, 165));
    CFont title;
    title.Create(12, FW_BOLD, "宋体");
    mem.SelectObject(&title);
    mem.SetBkMode(TRANSPARENT);
    mem.SetTextColor(RGB(255, 255, 255));
    CRect cap(8, 0, rc.Width(), 26);
    mem.DrawText(std::string("Zavi - 示例窗口 R&&D"), &cap, DT_SINGLELINE | DT_VCENTER);
    CFont body;
    body.Create(12, FW_MEDIUM, "宋体");
    mem.SelectObject(&body);
    mem.SetTextColor(RGB(57, 69, 99));
    CRect text(12, 36, rc.Width() - 12, rc.Height() - 30);
    mem.DrawText(std::string("我的联系人 (3/12)\n在线 离开 忙碌\nabcdefghijklmnopqrstuvwxyz 0123456789"), &text,
                 DT_WORDBREAK | DT_NOPREFIX);
    for (int i = 0; i < skin.GetCount(); ++i) skin.DrawAt(&mem, i, 12 + i * 20, rc.Height() - 26, TRUE);
    mem.Draw3dRect(rc, RGB(160, 180, 210), RGB(90, 110, 140));
    dc.BitBlt(0, 0, rc.Width(), rc.Height(), &mem, 0, 0, SRCCOPY);
    mem.SelectObject(old);
  }
};

TEST_F(SkinFixture, SampleWindowIsGrabbedToAPicture) {
  QImage dot(16, 16, QImage::Format_RGB32);
  dot.fill(ColorFromRef(kMagenta));
  QPainter p(&dot);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setBrush(QColor(80, 170, 90));
  p.setPen(Qt::NoPen);
  p.drawEllipse(QRect(2, 2, 12, 12));
  p.end();
  Put("FunctionVessel/Userlist/dot.bmp", dot);
  SampleWnd w;
  ASSERT_EQ(w.skin.LoadTransparent(SkinFilePath("FunctionVessel\\Userlist\\dot.bmp"), kMagenta), 1);
  ASSERT_TRUE(w.Create("", WS_POPUP | WS_VISIBLE, CRect(0, 0, 260, 120), nullptr, 0));
  const QImage shot = w.grab().toImage();
  ASSERT_EQ(shot.size(), QSize(260, 120));
  EXPECT_EQ(PixelRef(shot, 255, 3), RGB(58, 110, 165));
  EXPECT_EQ(PixelRef(shot, 12, 120 - 26), kWhite) << "the key colour of the skin picture";
  EXPECT_EQ(PixelRef(shot, 20, 120 - 18), RGB(80, 170, 90));
  QDir().mkpath(QStringLiteral(UI_SAMPLE_DIR));
  const QString out = QStringLiteral(UI_SAMPLE_DIR) + QStringLiteral("/sample-window.png");
  EXPECT_TRUE(shot.save(out, "PNG"));
}

}  // namespace

namespace {

TEST(UiBitmapLoader, PicturesFromMemoryDecodeByContent) {
  QImage pic(6, 4, QImage::Format_ARGB32);
  pic.fill(QColor(255, 0, 0));
  pic.setPixel(0, 0, qRgba(0, 0, 0, 0));
  for (const char* format : {"PNG", "BMP", "JPEG"}) {
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    ASSERT_TRUE(pic.save(&buf, format)) << format;
    CEnBitmap bmp;
    ASSERT_TRUE(bmp.LoadResourcePicture(bytes.constData(), size_t(bytes.size()), kGreen)) << format;
    EXPECT_EQ(bmp.GetWidth(), 6) << format;
    EXPECT_GT(GetRValue(PixelRef(bmp.Image(), 3, 2)), 200) << format;
    if (std::string(format) == "PNG") EXPECT_EQ(PixelRef(bmp.Image(), 0, 0), kGreen);
    // Only when no bitmap is held.
    EXPECT_FALSE(bmp.LoadResourcePicture(bytes.constData(), size_t(bytes.size()), kGreen));
  }
  const std::string gif = uitest::GifOf(pic);
  CEnBitmap g;
  EXPECT_TRUE(g.LoadResourcePicture(gif.data(), gif.size(), kWhite));
  // Bytes that are no picture, a truncated one, nothing: no bitmap, no crash.
  CEnBitmap bad;
  const char junk[] = "not a picture at all";
  EXPECT_FALSE(bad.LoadResourcePicture(junk, sizeof junk));
  EXPECT_FALSE(bad.LoadResourcePicture(gif.data(), 10));
  EXPECT_FALSE(bad.LoadResourcePicture(nullptr, 0));
  EXPECT_EQ(bad.GetWidth(), 0);
}

TEST(UiBitmapLoader, FadeToGreyStepsEveryPixelTowardsItsGreyOnTheProgramClock) {
  ScopedTestClock clock;
  QImage img(2, 1, QImage::Format_RGB32);
  img.setPixel(0, 0, qRgb(200, 100, 0));  // grey (6000 + 5900) / 100 = 119
  img.setPixel(1, 0, qRgb(10, 20, 30));   // grey (300 + 1180 + 330) / 100 = 18
  CEnBitmap bmp;
  bmp.Attach(img);
  // Step 1 of 4: value - (value - grey) * 1 / 4.
  const QImage quarter = bmp.FadeStep(1, 4);
  EXPECT_EQ(quarter.pixel(0, 0), qRgb(200 - 81 / 4, 100 - (-19) / 4, 0 - (-119) / 4));
  EXPECT_EQ(bmp.FadeStep(0, 4).pixel(1, 0), qRgb(10, 20, 30));
  EXPECT_EQ(bmp.FadeStep(4, 4).pixel(0, 0), qRgb(119, 119, 119));
  EXPECT_EQ(bmp.FadeStep(4, 4).pixel(1, 0), qRgb(18, 18, 18));

  // Four steps of 30 ms each: the fade waits 120 ms of the program clock and
  // ends in grey at the given point.
  CImageDC dc(6, 3);
  dc.FillSolidRect(0, 0, 6, 3, kWhite);
  const uint64_t start = clock.clock().NowMs();
  std::atomic<bool> done{false};
  std::thread advancer([&] {
    // Time moves only while the fade sleeps on the program clock.
    while (!done) {
      if (clock.clock().Sleepers() > 0) clock.Advance(10);
      std::this_thread::yield();
    }
  });
  EXPECT_TRUE(bmp.FadeToGrey(&dc, 3, 1, 4, 30));
  done = true;
  advancer.join();
  EXPECT_GE(clock.clock().NowMs() - start, 120u);
  EXPECT_EQ(dc.Image().pixel(3, 1) | 0xFF000000u, qRgb(119, 119, 119));
  EXPECT_EQ(dc.Image().pixel(4, 1) | 0xFF000000u, qRgb(18, 18, 18));
  EXPECT_EQ(dc.Image().pixel(2, 1) | 0xFF000000u, qRgb(255, 255, 255));
  CEnBitmap empty;
  EXPECT_FALSE(empty.FadeToGrey(&dc, 0, 0, 4, 30));
}

TEST(UiBitmapLoader, PaletteKeepsTheMostUsedColoursUpTo236) {
  // 240 colours: the first four used once, the next four three times, the
  // others twice: the palette drops the four rarest.
  QImage img(240, 2, QImage::Format_RGB32);
  for (int x = 0; x < 240; ++x) {
    img.setPixel(x, 0, qRgb(x, 0, 0));
    img.setPixel(x, 1, x < 4 ? qRgb(x + 4, 0, 0) : qRgb(x, 0, 0));
  }
  CEnBitmap bmp;
  bmp.Attach(img);
  const std::vector<COLORREF> palette = bmp.MakePalette();
  ASSERT_EQ(palette.size(), 236u);
  EXPECT_EQ(palette.front(), RGB(4, 0, 0)) << "most used first, in order of first appearance";
  for (int x = 0; x < 4; ++x)
    EXPECT_EQ(std::count(palette.begin(), palette.end(), RGB(x, 0, 0)), 0) << x;
  // Few colours: all of them; more than 256: none.
  CEnBitmap two;
  two.Attach(uitest::Solid(3, 3, kBlue));
  EXPECT_EQ(two.MakePalette(), std::vector<COLORREF>{kBlue});
  QImage many(300, 1, QImage::Format_RGB32);
  for (int x = 0; x < 300; ++x) many.setPixel(x, 0, qRgb(x % 256, x / 256, 0));
  CEnBitmap m;
  m.Attach(many);
  EXPECT_TRUE(m.MakePalette().empty());
}

}  // namespace

// The skin is decoded once: a second load shares the first image, a file
// replaced on disk is read again, and a picture outside the skin and the
// faces (a downloaded photo) is never kept.
TEST_F(SkinFixture, SkinBitmapsAreDecodedOnceUntilTheFileChanges) {
  QImage red(4, 4, QImage::Format_RGB32);
  red.fill(Qt::red);
  Put("Shared.bmp", red);
  const QImage first = LoadSkinBitmap("Shared.bmp", 1);
  const QImage again = LoadSkinBitmap("shared.BMP", 1);
  ASSERT_FALSE(first.isNull());
  EXPECT_EQ(first.cacheKey(), again.cacheKey());

  QImage blue(6, 4, QImage::Format_RGB32);
  blue.fill(Qt::blue);
  Put("Shared.bmp", blue);
  const QImage replaced = LoadSkinBitmap("Shared.bmp", 1);
  EXPECT_EQ(replaced.width(), 6);
  EXPECT_EQ(replaced.pixel(0, 0), QColor(Qt::blue).rgb());
  EXPECT_EQ(first.pixel(0, 0), QColor(Qt::red).rgb());  // the first copy is untouched

  ASSERT_TRUE(uitest::WriteBmp(dir_.path() + "/photo.bmp", red));
  const QImage photo = LoadSkinBitmap("photo.bmp", 0);
  ASSERT_FALSE(photo.isNull());
  EXPECT_NE(photo.cacheKey(), LoadSkinBitmap("photo.bmp", 0).cacheKey());
}

TEST(UiPaths, BackslashesSeparateFoldersButNotInsideDoubleByteCharacters) {
  const struct {
    const char* gbk;
    const char* native;
  } cases[] = {
      {"C:\\a\\b.txt", "C:/a/b.txt"},
      // 0x95 0x5C is one character (U+661E); the backslash after it separates.
      {"d\\\x95\x5c\\x.txt", "d/\xe6\x98\x9e/x.txt"},
      // "文件" then a character whose second byte is 0x5C, last in the path.
      {"\xce\xc4\xbc\xfe\\\x81\x5c", "\xe6\x96\x87\xe4\xbb\xb6/\xe4\xb9\x97"},
  };
  for (const auto& c : cases) EXPECT_EQ(NativePathFromAnsi(c.gbk), c.native) << c.native;
}
