/*
 * Loads pictures from files or memory, flattens them to opaque 32-bit images, and draws them or
 * derives new ones: grey and faded versions, regions, palettes, tiles and stretched frames. A file
 * goes from LoadFile through LoadPathImage, which picks the reader by name, then PictureToBitmap,
 * and ends in Attach. The drawing and deriving methods work on image_ and leave it unchanged, so
 * they can be called in any order once a picture is loaded. Without a picture they return FALSE or
 * an empty result.
 */
#include "app/ui/EnBitmap.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <unordered_map>

#include "app/ui/Skin.h"
#include "platform/Clock.h"

// Searches the whole path for the extension, not just its end, so the table order decides:
// "a.bmp.png" counts as BMP. A name that starts with its extension, such as ".png", is not
// recognised, and neither is a null path.
int CEnBitmap::ImageKindOfPath(const char* path) {
  if (!path) return kKindOther;
  std::string up(path);
  for (char& c : up) c = char(std::toupper(static_cast<unsigned char>(c)));
  struct K {
    const char* ext;
    int kind;
  };
  static const K kinds[] = {{".BMP", kKindBmp}, {".ICO", kKindIco}, {".JPG", kKindJpg},
                            {".JPEG", kKindJpg}, {".GIF", kKindGif}, {".PNG", kKindPng}};
  for (const K& k : kinds) {
    const size_t at = up.find(k.ext);
    if (at != std::string::npos && at > 0) return k.kind;
  }
  return kKindOther;
}

// The result has no alpha channel, so transparent parts of the picture show background, or black
// when it is CLR_INVALID.
QImage CEnBitmap::PictureToBitmap(const QImage& picture, COLORREF background) {
  if (picture.isNull()) return QImage();
  QImage out(picture.size(), QImage::Format_RGB32);
  out.fill(background == CLR_INVALID ? QColor(0, 0, 0) : ColorFromRef(background));
  QPainter p(&out);
  p.drawImage(0, 0, picture);
  p.end();
  return out;
}

// BMP files go to LoadBitmapFile and do not use background. The other kinds are read by Qt and
// flattened onto it. A null image means an unknown kind, a missing file or unreadable content.
QImage CEnBitmap::LoadPathImage(const char* path, COLORREF background) {
  const int kind = ImageKindOfPath(path);
  if (kind == kKindOther) return QImage();
  if (kind == kKindBmp) return LoadBitmapFile(path);
  const std::string native = ResolveProgramPath(path);
  if (native.empty()) {
    qWarning("picture not found: %s", path);
    return QImage();
  }
  // The format follows the name, so a file whose content does not match its extension fails here
  // instead of being detected.
  const char* format = kind == kKindIco ? "ICO" : kind == kKindJpg ? "JPEG" : kind == kKindGif ? "GIF" : "PNG";
  QImageReader reader(QString::fromUtf8(native.c_str()), format);
  reader.setAutoDetectImageFormat(false);  // only the plug-in of that format is loaded
  const QImage picture = reader.read();  // the first image of an icon or animation
  if (picture.isNull()) {
    qWarning("picture not readable: %s (%s)", native.c_str(), reader.errorString().toUtf8().constData());
    return QImage();
  }
  return PictureToBitmap(picture, background);
}

QImage CEnBitmap::PictureFromBuffer(const void* data, size_t size) {
  // The size is checked against the int range before it is converted for the byte array.
  if (!data || size == 0 || size > size_t(std::numeric_limits<int>::max())) return QImage();
  QByteArray bytes(static_cast<const char*>(data), qsizetype(size));
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);  // the format from the content
  return reader.read();
}

// Refuses to replace a picture already held, unlike LoadFile; the caller must call DeleteObject
// first.
BOOL CEnBitmap::LoadResourcePicture(const void* data, size_t size, COLORREF background) {
  if (!image_.isNull()) return FALSE;
  const QImage picture = PictureFromBuffer(data, size);
  if (picture.isNull()) return FALSE;
  return Attach(PictureToBitmap(picture, background));
}

BOOL CEnBitmap::LoadFile(const char* path, COLORREF background) {
  // The old picture goes first, so a failed load leaves the object empty.
  DeleteObject();
  const QImage img = LoadPathImage(path, background);
  if (img.isNull()) return FALSE;
  return Attach(img);
}

// Gives the region of the pixels that do not match the key colour. The tolerance works per channel
// and only upwards: key (250, 0, 0) with tolerance (16, 16, 16) matches red 250 to 255 and green
// and blue 0 to 16.
QRegion CEnBitmap::BitmapToRegion(COLORREF key, COLORREF tolerance) const {
  if (image_.isNull()) return QRegion();
  const QImage img = image_.convertToFormat(QImage::Format_RGB32);
  const int lo[3] = {GetRValue(key), GetGValue(key), GetBValue(key)};
  const int hi[3] = {std::min(255, lo[0] + GetRValue(tolerance)), std::min(255, lo[1] + GetGValue(tolerance)),
                     std::min(255, lo[2] + GetBValue(tolerance))};
  auto matches = [&](QRgb p) {
    const int r = qRed(p), g = qGreen(p), b = qBlue(p);
    return r >= lo[0] && r <= hi[0] && g >= lo[1] && g <= hi[1] && b >= lo[2] && b <= hi[2];
  };
  QVector<QRect> rects;
  for (int y = 0; y < img.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    int x = 0;
    while (x < img.width()) {
      const int x0 = x;
      while (x < img.width() && !matches(line[x])) ++x;
      // Each run of kept pixels becomes a rectangle one pixel high. In a row 6 wide where only
      // pixel 2 matches, the runs are 0 to 1 and 3 to 5.
      if (x > x0) rects.append(QRect(x0, y, x - x0, 1));
      ++x;  // the matching pixel ends the run
    }
  }
  QRegion region;
  // setRects needs rectangles sorted by row and then column, without overlap, which the scan order
  // provides. Changing the order of the loops would break the region.
  region.setRects(rects.constData(), int(rects.size()));
  return region;
}

BOOL CEnBitmap::BitmapToRegion(CRgn* out, COLORREF key, COLORREF tolerance) const {
  if (!out || image_.isNull()) return FALSE;
  return out->CreateFromQRegion(BitmapToRegion(key, tolerance));
}

BOOL CEnBitmap::Draw(CDC* dc, const RECT& rc) const {
  if (!dc || image_.isNull()) return FALSE;
  const CRect r(rc);
  dc->BitBlt(r.left, r.top, r.Width(), r.Height(), image_, 0, 0, SRCCOPY);
  return TRUE;
}

// The whole picture is fitted to rc, and pixels of the key colour are left out.
BOOL CEnBitmap::DrawTransparent(CDC* dc, const RECT& rc, COLORREF key) const {
  if (!dc || image_.isNull()) return FALSE;
  const CRect r(rc);
  return dc->TransparentBlt(r.left, r.top, r.Width(), r.Height(), image_, 0, 0, GetWidth(), GetHeight(), key);
}

BOOL CEnBitmap::StretchDraw(CDC* dc, const RECT& dst, const RECT* src) const {
  if (!dc || image_.isNull()) return FALSE;
  const CRect d(dst);
  // Without src the whole picture is stretched.
  const CRect s = src ? CRect(*src) : GetBounds();
  return dc->StretchBlt(d.left, d.top, d.Width(), d.Height(), image_, s.left, s.top, s.Width(), s.Height(), SRCCOPY);
}

// The weights add up to 100, so the result stays within 0 to 255: white gives 255 and pure red 30
// * 255 / 100 = 76.
int CEnBitmap::GreyLevel(COLORREF c) {
  return (30 * GetRValue(c) + 59 * GetGValue(c) + 11 * GetBValue(c)) / 100;
}

QImage CEnBitmap::GreyImage() const {
  if (image_.isNull()) return QImage();
  QImage g = image_.convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < g.height(); ++y) {
    // The non-const scanLine detaches the shared pixel data, so writing here does not change
    // image_.
    auto* line = reinterpret_cast<QRgb*>(g.scanLine(y));
    for (int x = 0; x < g.width(); ++x) {
      const int v = GreyLevel(ArgbToColorref(line[x]));
      line[x] = qRgb(v, v, v);
    }
  }
  return g;
}

BOOL CEnBitmap::DrawGrey(CDC* dc) const {
  if (!dc || image_.isNull()) return FALSE;
  const QImage g = GreyImage();
  return dc->BitBlt(0, 0, g.width(), g.height(), g, 0, 0, SRCCOPY);
}

// Moves each channel towards the pixel's grey level by step / steps. For a channel of 200 with
// grey 100, step 1 of 4 gives 175 and step 4 gives exactly 100. A step past the end is cut to the
// last one, and a step or count of 0 or less returns the picture unfaded.
QImage CEnBitmap::FadeStep(int step, int steps) const {
  if (image_.isNull()) return QImage();
  QImage out = image_.convertToFormat(QImage::Format_RGB32);
  if (steps <= 0 || step <= 0) return out;
  if (step > steps) step = steps;
  for (int y = 0; y < out.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x) {
      const QRgb p = line[x];
      const int grey = GreyLevel(ArgbToColorref(p));
      auto toward = [&](int v) { return v - (v - grey) * step / steps; };
      line[x] = qRgb(toward(qRed(p)), toward(qGreen(p)), toward(qBlue(p)));
    }
  }
  return out;
}

// Blocks the calling thread while it runs: 10 steps of 50 ms take at least half a second. With
// steps at 0 or below only the original picture is drawn.
BOOL CEnBitmap::FadeToGrey(CDC* dc, int x, int y, int steps, int delayMs) const {
  if (!dc || image_.isNull()) return FALSE;
  dc->BitBlt(x, y, GetWidth(), GetHeight(), image_, 0, 0, SRCCOPY);
  for (int step = 1; step <= steps; ++step) {
    // Each frame starts from the original, so rounding does not build up from step to step.
    const QImage frame = FadeStep(step, steps);
    dc->BitBlt(x, y, frame.width(), frame.height(), frame, 0, 0, SRCCOPY);
    if (delayMs > 0) SleepMs(uint32_t(delayMs));
  }
  return TRUE;
}

// Lists the picture's colours, the most used first. The result is empty when there is no picture
// or when it has more than 256 colours.
std::vector<COLORREF> CEnBitmap::MakePalette() const {
  if (image_.isNull()) return {};
  struct Use {
    COLORREF colour;
    size_t count;
    size_t first;
  };
  std::vector<Use> uses;
  std::unordered_map<QRgb, size_t> index;
  const QImage img = image_.convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < img.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    for (int x = 0; x < img.width(); ++x) {
      // The top byte of an RGB32 pixel carries no meaning, so it is forced to one value; otherwise
      // equal colours could count as different.
      const QRgb p = line[x] | 0xFF000000u;
      const auto it = index.find(p);
      if (it != index.end()) {
        ++uses[it->second].count;
        continue;
      }
      if (uses.size() == 256) return {};  // more than 256 colours: no palette
      index.emplace(p, uses.size());
      uses.push_back(Use{ArgbToColorref(p), 1, uses.size()});
    }
  }
  // The list is in order of first appearance, and the stable sort keeps that order among colours
  // used equally often.
  std::stable_sort(uses.begin(), uses.end(), [](const Use& a, const Use& b) { return a.count > b.count; });
  // Drops the least used colours: of 250, the last 14 go.
  if (uses.size() > 236) uses.resize(236);
  std::vector<COLORREF> palette;
  palette.reserve(uses.size());
  for (const Use& u : uses) palette.push_back(u.colour);
  return palette;
}

// Draws at the origin in original size; alpha 0 leaves the target as it was and 255 draws the
// picture opaque.
BOOL CEnBitmap::DrawAlpha(CDC* dc, BYTE alpha) const {
  if (!dc || image_.isNull()) return FALSE;
  BLENDFUNCTION bf;
  bf.SourceConstantAlpha = alpha;
  return dc->AlphaBlend(0, 0, GetWidth(), GetHeight(), image_, 0, 0, GetWidth(), GetHeight(), bf);
}

// Draws the shape of a bitmap as if pressed into a button face. Pixels that differ from background
// form the shape, and their own colours are not used.
BOOL CEnBitmap::DrawEmbossed(CDC* dc, int x, int y, int width, int height, const QImage& bitmap, int srcX,
                             int srcY, COLORREF background) {
  if (!dc || bitmap.isNull() || width <= 0 || height <= 0) return FALSE;
  // The copied area may reach past the bitmap. QImage fills that part with zeros, which would look
  // like black pixels of the shape, so the loop below tests the coordinates as well.
  const QImage part = bitmap.copy(srcX, srcY, width, height).convertToFormat(QImage::Format_RGB32);
  auto shape = [&](COLORREF colour) {
    QImage m(part.size(), QImage::Format_ARGB32);
    const QRgb c = ColorrefToArgb(colour);
    for (int row = 0; row < part.height(); ++row) {
      const auto* src = reinterpret_cast<const QRgb*>(part.constScanLine(row));
      auto* dst = reinterpret_cast<QRgb*>(m.scanLine(row));
      for (int col = 0; col < part.width(); ++col) {
        // Outside the bitmap, and the background colour, stay untouched.
        const bool inside = srcX + col >= 0 && srcX + col < bitmap.width() && srcY + row >= 0 && srcY + row < bitmap.height();
        dst[col] = inside && ArgbToColorref(src[col]) != (background & 0xFFFFFF) ? c : 0u;
      }
    }
    return m;
  };
  dc->FillSolidRect(x, y, width, height, GetSysColor(COLOR_BTNFACE));
  const QImage light = shape(GetSysColor(COLOR_BTNHIGHLIGHT));
  const QImage dark = shape(GetSysColor(COLOR_BTNSHADOW));
  // The light copy goes first, one pixel down and right, and the dark one covers it except along
  // those edges. The light copy therefore reaches one pixel beyond the filled rectangle.
  dc->DrawImageNearest(CRect(x + 1, y + 1, x + 1 + width, y + 1 + height), light, light.rect());
  dc->DrawImageNearest(CRect(x, y, x + width, y + height), dark, dark.rect());
  return TRUE;
}

// A null array gives an empty region; empty rectangles are skipped and overlapping ones merge.
QRegion CEnBitmap::RegionFromRects(int count, const RECT* rects) {
  QRegion r;
  for (int i = 0; rects && i < count; ++i) {
    const CRect c(rects[i]);
    if (!c.IsRectEmpty()) r += c.ToQRect();
  }
  return r;
}

QRegion CEnBitmap::InflateRegion(const QRegion& region, int dx, int dy) {
  QRegion out;
  // Each rectangle of the region is grown on its own and the results are united. Negative values
  // shrink each rectangle separately, which can open gaps inside the region.
  for (const QRect& r : region) out += r.adjusted(-dx, -dy, dx, dy);
  return out;
}

// Columns and rows count from 1, and numbers outside the grid are refused.
BOOL CEnBitmap::CutTile(CBitmap& target, int column, int row, int columns, int rows) const {
  if (image_.isNull() || columns <= 0 || rows <= 0 || column < 1 || row < 1 || column > columns || row > rows) {
    return FALSE;
  }
  // The remainder is left over at the right and bottom: a width of 100 in 3 columns gives tiles of
  // 33, with column 2 starting at 33 and the last pixel unused.
  const int w = GetWidth() / columns, h = GetHeight() / rows;
  if (w <= 0 || h <= 0) return FALSE;
  return target.Attach(image_.copy((column - 1) * w, (row - 1) * h, w, h));
}

// Stretches a picture to a new size while its corners keep theirs; the edges and the middle are
// filled from strips one pixel wide or high.
BOOL CEnBitmap::StretchNineSlice(CBitmap& target, int width, int height, int bw, int bh) const {
  if (image_.isNull() || width <= 0 || height <= 0) return FALSE;
  const int sw = GetWidth(), sh = GetHeight();
  QImage out(width, height, QImage::Format_RGB32);
  out.fill(Qt::black);
  QPainter p(&out);
  // Smoothing is off so that the stretched strips repeat their pixels and do not blend with their
  // neighbours.
  p.setRenderHint(QPainter::SmoothPixmapTransform, false);
  auto put = [&](int dx, int dy, int dw, int dh, int sx, int sy, int sW, int sH) {
    if (dw > 0 && dh > 0 && sW > 0 && sH > 0) p.drawImage(QRect(dx, dy, dw, dh), image_, QRect(sx, sy, sW, sH));
  };
  // A border may take at most half of the source and half of the target, so opposite corners do
  // not overlap: with a source width of 20 and a target width of 100, a border of 15 becomes 10.
  bw = std::clamp(bw, 0, std::min(sw / 2, width / 2));
  bh = std::clamp(bh, 0, std::min(sh / 2, height / 2));
  // Columns: [0, bw) copied, a one-pixel strip at bw stretched, [sw - bw, sw) copied.
  const int xs[3] = {0, bw, sw - bw}, xw[3] = {bw, bw > 0 ? 1 : sw, bw};
  // With width 100 and bw 10, the target columns start at 0, 10 and 90 and are 10, 80 and 10 wide.
  // With bw 0 the outer columns are empty, put skips them, and the middle one takes the full
  // source width.
  const int xd[3] = {0, bw, width - bw}, xdw[3] = {bw, width - 2 * bw, bw};
  const int ys[3] = {0, bh, sh - bh}, yh[3] = {bh, bh > 0 ? 1 : sh, bh};
  const int yd[3] = {0, bh, height - bh}, ydh[3] = {bh, height - 2 * bh, bh};
  for (int cy = 0; cy < 3; ++cy) {
    for (int cx = 0; cx < 3; ++cx) put(xd[cx], yd[cy], xdw[cx], ydh[cy], xs[cx], ys[cy], xw[cx], yh[cy]);
  }
  p.end();
  return target.Attach(out);
}

// Builds the stretched picture in a temporary bitmap and draws that, so image_ keeps its size. An
// empty rectangle returns FALSE.
BOOL CEnBitmap::DrawNineSlice(CDC* dc, const RECT& rc, int borderW, int borderH) const {
  const CRect r(rc);
  CEnBitmap tmp;
  if (!dc || !StretchNineSlice(tmp, r.Width(), r.Height(), borderW, borderH)) return FALSE;
  return tmp.Draw(dc, rc);
}

BOOL CEnBitmap::CopyFromHandle(const CBitmap& other) {
  if (other.IsNull()) return FALSE;
  // The explicit copy gives this object pixels of its own, apart from those of other.
  return Attach(other.Image().copy());
}
