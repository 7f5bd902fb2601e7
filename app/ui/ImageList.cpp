/*
 * Keeps skin bitmaps in indexed lists and paints them on a CDC, with key-colour pixels turned into
 * zero alpha ahead of drawing. ImageList records a file's name and size when it is loaded and
 * decodes the pixels when GetEntry is first asked for them. CImageList cuts bitmaps into equal
 * cells and needs a successful Create before Add accepts anything. CIconMap reads a manifest,
 * fills one CImageList from it and remembers which index belongs to which name. CImageHolder works
 * apart from these, holding a single decoded picture that it shrinks to fit when drawn.
 */
#include "app/ui/ImageList.h"

#include <QBuffer>
#include <QImageReader>
#include <cstdio>
#include <cstring>

#include "app/ui/Skin.h"
#include "app/ui/UiText.h"

namespace {

// The bitmap with every pixel of exactly the key colour transparent.
QImage KeyedCopy(const QImage& image, COLORREF key) {
  QImage out = image.convertToFormat(QImage::Format_ARGB32);
  // COLORREF has red in its low byte and QRgb has blue there, so the key is converted before
  // comparing. The top byte is masked off on both sides because alpha must not affect the match.
  const QRgb k = ColorrefToArgb(key) & 0xFFFFFF;
  for (int y = 0; y < out.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x) {
      // A pixel that is not the key becomes fully opaque, so any alpha the source had is lost
      // here.
      line[x] = (line[x] & 0xFFFFFF) == k ? 0u : (line[x] | 0xFF000000u);
    }
  }
  return out;
}

}  // namespace

// ---------------------------------------------------------------- ImageList

ImageList::~ImageList() { Clear(); }

// An entry not yet decoded is copied with its file name, so each list then decodes that bitmap for
// itself. The self-assignment test matters because Clear would otherwise empty the source as well.
ImageList& ImageList::operator=(const ImageList& other) {
  if (this == &other) return *this;
  Clear();
  entries_ = other.entries_;  // the images are shared, released with their last holder
  return *this;
}

void ImageList::Clear() { entries_.clear(); }

// Only the size is read here. A non-empty file name marks the entry as still to be decoded, and
// GetEntry tests for exactly that.
int ImageList::Append(const char* path, COLORREF key, int transparent) {
  Entry e;
  e.key = key & 0xFFFFFF;
  e.transparent = transparent;
  const QSize size = path ? BitmapFileSize(path) : QSize();
  if (!size.isValid() || size.isEmpty()) {
    // The place stays taken so that later entries keep their indices.
    e.transparent = 0;
    entries_.push_back(e);
    return 0;
  }
  e.width = size.width();
  e.height = size.height();
  e.file = path;
  entries_.push_back(std::move(e));
  return 1;
}

// Runs once per entry: the file name is taken out before loading, so a bitmap that fails to load
// is not tried again at each draw. The real dimensions then replace those noted by Append, or
// become 0 by 0 on failure.
void ImageList::Decode(Entry& e) {
  const std::string file = std::move(e.file);
  e.file.clear();
  e.image = LoadBitmapFile(file);
  if (e.image.isNull()) {
    e.transparent = 0;
    e.width = 0;
    e.height = 0;
    return;
  }
  e.width = e.image.width();
  e.height = e.image.height();
  // Draw relies on this: an entry with an image and a non-zero transparent flag also has its keyed
  // copy.
  if (e.transparent) e.keyed = KeyedCopy(e.image, e.key);
}

int ImageList::Load(const char* path) { return Append(path, 0xFFFFFF, 0); }

int ImageList::LoadTransparent(const char* path, COLORREF key) { return Append(path, key, 1); }

// A null image still takes an index, as a failed file does in Append, but the result is 0. No file
// name is set, so GetEntry has nothing to decode.
int ImageList::Add(const QImage& image, COLORREF key, int transparent) {
  Entry e;
  e.key = key & 0xFFFFFF;
  e.transparent = image.isNull() ? 0 : transparent;
  if (!image.isNull()) {
    e.image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                            : QImage::Format_RGB32);
    e.width = e.image.width();
    e.height = e.image.height();
    if (transparent) e.keyed = KeyedCopy(e.image, e.key);
  }
  entries_.push_back(std::move(e));
  return image.isNull() ? 0 : 1;
}

// Decoding happens inside a const method, which is why entries_ is mutable. The pointer leads into
// the vector, so it must not be kept across Load, Add, Clear or an assignment to the list.
const ImageList::Entry* ImageList::GetEntry(int index) const {
  if (index < 0 || index >= int(entries_.size())) return nullptr;
  Entry& e = entries_[size_t(index)];
  if (!e.file.empty()) Decode(e);
  return &e;
}

int ImageList::Draw(CDC* dc, int index, const RECT& dst, BOOL useTransparency,
                    const POINT* srcOrigin) const {
  const Entry* e = GetEntry(index);
  if (!dc || !e || e->image.isNull()) return 0;
  const CRect r(dst);
  const CPoint src = srcOrigin ? CPoint(*srcOrigin) : CPoint(0, 0);
  if (!useTransparency || !e->transparent) {
    return dc->BitBlt(r.left, r.top, r.Width(), r.Height(), e->image, src.x, src.y, SRCCOPY) ? 1 : 0;
  }
  // The order of the three steps matters. Take a destination byte 0x0F and an image byte 0x33: the
  // first XOR gives 0x3C. Where the mask is all ones, the last XOR restores 0x0F; where it is
  // zero, the AND leaves 0 and the last XOR yields 0x33, the image.
  if (!e->mask.isNull()) {
    // Image XOR, mask AND, image XOR.
    dc->BitBlt(r.left, r.top, r.Width(), r.Height(), e->image, src.x, src.y, SRCINVERT);
    dc->BitBlt(r.left, r.top, r.Width(), r.Height(), e->mask, src.x, src.y, SRCAND);
    dc->BitBlt(r.left, r.top, r.Width(), r.Height(), e->image, src.x, src.y, SRCINVERT);
    return 1;
  }
  // The whole bitmap (from the origin) stretched onto the destination.
  return dc->DrawImageNearest(r, e->keyed, QRect(src.x, src.y, e->width, e->height)) ? 1 : 0;
}

int ImageList::DrawAt(CDC* dc, int index, int x, int y, BOOL useTransparency) const {
  // Fetching the entry first decodes it, so the rectangle is built from the bitmap's real size.
  const Entry* e = GetEntry(index);
  if (!e) return 0;
  return Draw(dc, index, CRect(x, y, x + e->width, y + e->height), useTransparency, nullptr);
}

int ImageList::StretchDraw(CDC* dc, int index, const RECT& dst, const RECT& src) const {
  const Entry* e = GetEntry(index);
  if (!dc || !e || e->image.isNull()) return 0;
  const CRect d(dst), s(src);
  return dc->StretchBlt(d.left, d.top, d.Width(), d.Height(), e->image, s.left, s.top, s.Width(),
                        s.Height(), SRCCOPY)
             ? 1
             : 0;
}

// Before decoding this reports the size noted by Append; if decoding later fails, the same index
// reports 0 by 0. An empty entry still returns 1, since its index is valid.
int ImageList::GetSize(int index, int& width, int& height) const {
  // The size is known without decoding the bitmap.
  const Entry* e = index >= 0 && index < int(entries_.size()) ? &entries_[size_t(index)] : nullptr;
  if (!e) {
    width = 0;
    height = 0;
    return 0;
  }
  width = e->width;
  height = e->height;
  return 1;
}

// Either pointer may be null when the caller wants one dimension only.
int ImageList::GetSize(int index, int* width, int* height) const {
  int w = 0, h = 0;
  const int ok = GetSize(index, w, h);
  if (width) *width = w;
  if (height) *height = h;
  return ok;
}

// ---------------------------------------------------------------- CImageList

BOOL CImageList::Create(int cx, int cy, UINT, int, int) {
  // A refused size leaves the existing images untouched. Add divides by cx_, so zero must never
  // get past this point.
  if (cx <= 0 || cy <= 0) return FALSE;
  images_.clear();
  cx_ = cx;
  cy_ = cy;
  created_ = true;
  return TRUE;
}

BOOL CImageList::DeleteImageList() {
  if (!created_) return FALSE;
  images_.clear();
  created_ = false;
  return TRUE;
}

int CImageList::Add(const QImage& bitmap, COLORREF maskColor) {
  if (!created_ || bitmap.isNull()) return -1;
  const QImage keyed = KeyedCopy(bitmap, maskColor);
  // Columns left over on the right are dropped: a width of 50 with cx_ 16 gives 3 images and
  // ignores 2 columns. A width of 10 divides to 0, so max raises it to one image.
  const int count = std::max(1, keyed.width() / cx_);
  const int first = int(images_.size());
  for (int i = 0; i < count; ++i) {
    QImage cell(cx_, cy_, QImage::Format_ARGB32);
    cell.fill(Qt::transparent);
    const QImage part = keyed.copy(i * cx_, 0, std::min(cx_, keyed.width() - i * cx_), std::min(cy_, keyed.height()));
    for (int y = 0; y < part.height(); ++y) {
      // Copied row by row because the two images may have different row strides. Both are ARGB32,
      // hence 4 bytes per pixel.
      std::memcpy(cell.scanLine(y), part.constScanLine(y), size_t(part.width()) * 4);
    }
    images_.push_back(cell);
  }
  return first;
}

// A picture larger than the cell is clipped at the right and bottom, not scaled.
int CImageList::Add(const QImage& picture) {
  if (!created_ || picture.isNull()) return -1;
  QImage cell(cx_, cy_, QImage::Format_ARGB32);
  cell.fill(Qt::transparent);
  QPainter p(&cell);
  p.drawImage(0, 0, picture.convertToFormat(QImage::Format_ARGB32));
  // Painting has to end before the cell is copied into the list.
  p.end();
  images_.push_back(cell);
  return int(images_.size()) - 1;
}

BOOL CImageList::GetIconSize(int& cx, int& cy) const {
  if (!created_) return FALSE;
  cx = cx_;
  cy = cy_;
  return TRUE;
}

BOOL CImageList::Draw(CDC* dc, int index, POINT at, UINT) const {
  if (!dc || index < 0 || index >= int(images_.size())) return FALSE;
  // Add makes each stored image exactly cx_ by cy_, so source and destination match and nothing is
  // scaled.
  return dc->DrawImageNearest(CRect(at.x, at.y, at.x + cx_, at.y + cy_), images_[size_t(index)],
                              QRect(0, 0, cx_, cy_));
}

BOOL CImageList::DrawDisabled(CDC* dc, int index, POINT at) const {
  if (!dc || index < 0 || index >= int(images_.size())) return FALSE;
  QImage grey = images_[size_t(index)].copy();
  for (int y = 0; y < grey.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(grey.scanLine(y));
    for (int x = 0; x < grey.width(); ++x) {
      const QRgb p = line[x];
      if (qAlpha(p) == 0) continue;
      // Weighted brightness, then halfway to white: pure red gives 7650 / 100 = 76, then 76 + 179
      // / 2 = 165. Black becomes 127 and white stays 255. Alpha is carried over, so soft edges
      // survive.
      const int g = (30 * qRed(p) + 59 * qGreen(p) + 11 * qBlue(p)) / 100;
      const int light = g + (255 - g) / 2;  // paler, as disabled pictures look
      line[x] = qRgba(light, light, light, qAlpha(p));
    }
  }
  return dc->DrawImageNearest(CRect(at.x, at.y, at.x + cx_, at.y + cy_), grey, QRect(0, 0, cx_, cy_));
}

QImage CImageList::GetImage(int index) const {
  if (index < 0 || index >= int(images_.size())) return QImage();
  return images_[size_t(index)];
}

// ---------------------------------------------------------------- CIconMap

namespace {

// Tokens end at a blank, tab, CR or LF.
std::vector<std::string> Tokens(const char* line) {
  std::vector<std::string> out;
  std::string cur;
  for (const char* p = line; *p; ++p) {
    const char c = *p;
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      if (!cur.empty()) {
        out.push_back(cur);
        cur.clear();
      }
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

}  // namespace

// Reloading drops the former names and images together, since the stored indices are meaningful
// only for the list they came from.
int CIconMap::Load(const char* manifestPath) {
  if (images_.GetSafeHandle()) {
    names_.clear();
    images_.DeleteImageList();
  }
  if (!manifestPath) return 0;
  const std::string native = ResolveProgramPath(manifestPath);
  if (native.empty()) {
    qWarning("icon manifest not found: %s", NativePathFromAnsi(manifestPath).c_str());
    return 0;
  }
  FILE* f = std::fopen(native.c_str(), "rb");
  if (!f) return 0;
  char line[1024];
  if (!std::fgets(line, 1023, f)) {
    std::fclose(f);
    return 0;
  }
  const std::vector<std::string> head = Tokens(line);
  // A missing or non-numeric header field counts as 0.
  auto num = [&](size_t i) { return i < head.size() ? std::atoi(head[i].c_str()) : 0; };
  const int count = num(0);
  width_ = num(1);
  height_ = num(2);
  const COLORREF key = RGB(uint8_t(num(3) & 0xFF), uint8_t(num(4) & 0xFF), uint8_t(num(5) & 0xFF));
  // Falls back to 16 for a size that is not positive; Create would refuse it, and each later Add
  // would then return -1.
  images_.Create(width_ > 0 ? width_ : 16, height_ > 0 ? height_ : 16, ILC_COLOR24 | ILC_MASK, 7, 7);
  int read = 0;
  do {
    if (!std::fgets(line, 1023, f)) break;
    ++read;
    const std::vector<std::string> t = Tokens(line);
    const std::string name = t.empty() ? std::string() : t[0];
    const std::string path = t.size() > 1 ? t[1] : std::string();
    const QImage bmp = path.empty() ? QImage() : LoadSkinBitmap(path, 1);
    // A bitmap that did not load keeps its name with -1, which Find returns just as for an unknown
    // name. A repeated name takes the later index, and for a bitmap cut into several images the
    // index is that of the first.
    names_[name] = bmp.isNull() ? -1 : images_.Add(bmp, key);
  } while (read < count);
  std::fclose(f);
  return 1;
}

int CIconMap::Find(const char* name) const {
  if (!name) return -1;
  const auto it = names_.find(name);
  return it == names_.end() ? -1 : it->second;
}

// ---------------------------------------------------------------- CImageHolder

int CImageHolder::LoadFromMemory(const void* data, size_t size) {
  Free();
  if (!data || size == 0) return 0;
  QByteArray bytes(static_cast<const char*>(data), qsizetype(size));
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setDecideFormatFromContent(true);
  image_ = reader.read();
  result_ = image_.isNull() ? -1 : 0;
  return image_.isNull() ? 0 : 1;
}

int CImageHolder::LoadFromFile(const char* path) {
  Free();
  if (!path) return 0;
  const std::string native = ResolveProgramPath(path);
  if (native.empty()) return 0;
  QImageReader reader(QString::fromUtf8(native.c_str()));
  // The format is judged from the file's content, so a misleading extension does no harm.
  reader.setDecideFormatFromContent(true);
  image_ = reader.read();
  return image_.isNull() ? 0 : 1;
}

int CImageHolder::Draw(CDC* dc, const RECT* rc) const {
  if (!dc) return 0;
  if (!image_.isNull()) {
    const int w = image_.width(), h = image_.height();
    if (!rc) {
      dc->DrawImage(CRect(0, 0, w, h), image_, true);
      return 1;
    }
    const CRect r(*rc);
    int dw = w, dh = h;
    if (w > 0 && h > 0) {
      // Width is fitted first, then height if still too tall, both from the original proportions.
      // A 200 by 100 picture in a 100 by 20 rectangle becomes 100 by 50, then 40 by 20, and is
      // centred 30 pixels from the left.
      if (r.Width() < dw) {
        dw = r.Width();
        dh = r.Width() * h / w;
      }
      if (r.Height() < dh) {
        dh = r.Height();
        dw = r.Height() * w / h;
      }
    }
    const int x = r.left + (r.Width() - dw) / 2;
    const int y = r.top + (r.Height() - dh) / 2;
    dc->DrawImage(CRect(x, y, x + dw, y + dh), image_, true);
    return 1;
  }
  if (!bitmap_.isNull()) {
    if (rc) {
      const CRect r(*rc);
      dc->StretchBlt(r.left, r.top, r.Width(), r.Height(), bitmap_, 0, 0, bitmap_.width(), bitmap_.height());
    } else {
      dc->BitBlt(0, 0, bitmap_.width(), bitmap_.height(), bitmap_, 0, 0);
    }
    return 1;
  }
  return 0;
}

// Checks the two images in the same order as Draw, so the size belongs to the picture that would
// be drawn.
CSize CImageHolder::GetSize() const {
  if (!image_.isNull()) return CSize(image_.width(), image_.height());
  if (!bitmap_.isNull()) return CSize(bitmap_.width(), bitmap_.height());
  return CSize(0, 0);
}

// An inch is 2540 HIMETRIC units, so 2540 gives 96 and 1000 gives 38, as MulDiv rounds to nearest.
// The device context is only tested for null; its own resolution is not consulted.
CPoint CImageHolder::HimetricToPixels(CDC* dc, CPoint p) {
  if (!dc) return CPoint(0, 0);
  return CPoint(MulDiv(p.x, 96, 2540), MulDiv(p.y, 96, 2540));
}

void CImageHolder::Free() {
  image_ = QImage();
  bitmap_ = QImage();
  result_ = 0;
}
