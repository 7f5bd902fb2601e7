/*
 * Draws page content into an off-screen image and copies it to a target in one step. CWinCanvas
 * holds the drawing state, while its CWinCanvasCache keeps the fonts, converted texts, decoded
 * pictures and the off-screen image, so canvases that share a cache reuse them. Create must come
 * first, since it sets the cache that measuring and drawing use. The first drawing call opens a
 * painter on the image through Painter; Flush closes it and copies the pixels to the target.
 */
#include "app/cms/window/WinCanvas.h"

#include <QPainter>
#include <algorithm>

#include "app/ui/Gdi.h"
#include "app/ui/UiText.h"

namespace {

QColor ColorOf(COLORREF c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

int Sign(int v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

}  // namespace

// ---- CWinCanvasCache ----------------------------------------------------

size_t qHash(const CWinCanvasCache::PictureKey& key, size_t seed) {
  return qHashMulti(seed, key.hash, key.length, key.width, key.height);
}

CWinCanvasCache::~CWinCanvasCache() { Clear(); }

// Deletes the font entries, so references from Font, and the pointer a canvas keeps to one, end
// here.
void CWinCanvasCache::Clear() {
  qDeleteAll(m_fonts);
  m_fonts.clear();
  m_texts.clear();
  m_pictures.clear();
  m_ages.clear();
  m_pictureBytes = 0;
}

const CWinCanvasCache::FontEntry& CWinCanvasCache::Font(int pixelHeight, bool bold, bool italic,
                                                         bool underline) {
  // The three low bits hold the style: height 12 in bold and underline gives 96 + 4 + 1 = 101.
  const int key = (pixelHeight << 3) | (bold ? 4 : 0) | (italic ? 2 : 0) | (underline ? 1 : 0);
  auto it = m_fonts.find(key);
  if (it != m_fonts.end()) return **it;
  auto* entry = new FontEntry;
  entry->font = QFont(AnsiToQString("宋体"));
  entry->font.setPixelSize(std::max(1, pixelHeight));
  entry->font.setWeight(bold ? QFont::Bold : QFont::Normal);
  entry->font.setItalic(italic);
  entry->font.setUnderline(underline);
  entry->metrics = QFontMetrics(entry->font);
  m_fonts.insert(key, entry);
  return *entry;
}

QImage CWinCanvasCache::Picture(const uint8_t* data, uint32_t length, int width, int height) {
  if (!data || length == 0 || width <= 0 || height <= 0) return QImage();
  const PictureKey key{qHashBits(data, length), length, width, height};
  auto it = m_pictures.find(key);
  if (it != m_pictures.end()) {
    // Moves the entry to the young end of the age list; splice keeps the stored iterator valid.
    m_ages.splice(m_ages.begin(), m_ages, it->age);
    return it->image;
  }
  ++m_decodes;
  QImage image = QImage::fromData(data, int(std::min<uint32_t>(length, INT32_MAX)));
  if (!image.isNull()) {
    // Shrinks to fit with the proportions kept and never enlarges: 400 x 1000 into 100 x 100
    // becomes 100 x 250, then 40 x 100. The 64-bit product cannot overflow, and a thin side stays
    // at least 1.
    int w = image.width(), h = image.height();
    if (w > width) {
      h = std::max(1, int(int64_t(h) * width / w));
      w = width;
    }
    if (h > height) {
      w = std::max(1, int(int64_t(w) * height / h));
      h = height;
    }
    if (w != image.width() || h != image.height())
      image = image.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  }
  // Failures are kept too, so bytes that are no picture are tried once.
  m_ages.push_front(key);
  m_pictures.insert(key, PictureEntry{image, m_ages.begin()});
  m_pictureBytes += image.sizeInBytes();
  // Drops the oldest entries first. The newest one stays even when it alone exceeds the limit.
  while (m_pictureBytes > kPictureBytes && m_ages.size() > 1) {
    auto old = m_pictures.find(m_ages.back());
    m_pictureBytes -= old->image.sizeInBytes();
    m_pictures.erase(old);
    m_ages.pop_back();
  }
  return image;
}

QString CWinCanvasCache::Text(const char* text, int length) {
  if (!text || length <= 0) return QString();
  if (length > kTextBytes) return AnsiToQString(std::string_view(text, size_t(length)));
  // The lookup key only borrows the caller's bytes; the key stored below is a real copy, since it
  // outlives the call.
  const QByteArray key = QByteArray::fromRawData(text, length);
  auto it = m_texts.constFind(key);
  if (it != m_texts.constEnd()) return *it;
  if (m_texts.size() >= kTexts) m_texts.clear();
  QString converted = AnsiToQString(std::string_view(text, size_t(length)));
  m_texts.insert(QByteArray(text, length), converted);
  return converted;
}

// A new size replaces the image, while the same size keeps the pixels last drawn, so old content
// stays until something covers it.
QImage& CWinCanvasCache::Memory(int width, int height) {
  if (m_memory.width() != width || m_memory.height() != height)
    m_memory = QImage(std::max(1, width), std::max(1, height), QImage::Format_RGB32);
  return m_memory;
}

// ---- CWinCanvas ---------------------------------------------------------

CWinCanvas::CWinCanvas() = default;

CWinCanvas::~CWinCanvas() {
  if (m_painter) m_painter->end();
}

bool CWinCanvas::Create(QImage* target, int x, int y, int width, int height, int baseFontHeight,
                        CWinCanvasCache* cache) {
  if (!cache) {
    m_ownCache = std::make_unique<CWinCanvasCache>();
    cache = m_ownCache.get();
  }
  m_cache = cache;
  m_target = target;
  m_x = x;
  m_y = y;
  m_width = std::max(0, width);
  m_height = std::max(0, height);
  m_baseFontHeight = baseFontHeight;
  m_fontHeight = -baseFontHeight;
  m_bold = m_italic = m_underline = false;
  m_font = nullptr;
  m_color = 0;
  return true;
}

// Base 12 gives -18 for class 1, -11 for class 2 and -12 otherwise. The last line keeps the size
// at 9 pixels or more: base 6 gives -9 in all three cases.
int CWinCanvas::FontHeightFor(int sizeClass, int b) {
  int h;
  switch (sizeClass) {
    case 1: h = -(b + b / 2); break;
    case 2: h = b > 12 ? -12 : b == 12 ? -11 : -9; break;
    default: h = -b; break;
  }
  return h > -9 ? -9 : h;
}

const CWinCanvasCache::FontEntry& CWinCanvas::CurrentFont() {
  // Looked up on first use; SetFont and Create reset the pointer to force a new lookup.
  if (!m_font) m_font = &m_cache->Font(-m_fontHeight, m_bold, m_italic, m_underline);
  return *m_font;
}

QPainter* CWinCanvas::Painter() {
  if (!m_painter) {
    QImage& memory = m_cache->Memory(m_width, m_height);
    m_painter = std::make_unique<QPainter>(&memory);
    m_painter->setRenderHint(QPainter::Antialiasing, false);
    m_painter->setRenderHint(QPainter::TextAntialiasing, true);
    m_painter->setPen(QPen(ColorOf(m_color), 0));
  }
  return m_painter.get();
}

const QImage& CWinCanvas::Memory() const { return m_cache->Memory(m_width, m_height); }

void CWinCanvas::Clear() {
  SetColor(0);
  FillRectangle(0, 0, m_width, m_height, m_back);
}

void CWinCanvas::Flush() {
  if (!m_target || m_target->isNull()) return;
  // The painter has to end before its image is read; the next drawing call opens a new one on the
  // same image.
  if (m_painter) m_painter->end();
  m_painter.reset();
  QPainter p(m_target);
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.drawImage(m_x, m_y, m_cache->Memory(m_width, m_height));
}

int CWinCanvas::GetTextHeight(const char* text, int length) {
  return CurrentFont().metrics.height();
}

int CWinCanvas::GetTextWidth(const char* text, int length) {
  if (!text || length <= 0) return 0;
  return CurrentFont().metrics.horizontalAdvance(m_cache->Text(text, length));
}

void CWinCanvas::SetColor(COLORREF colour) {
  m_color = colour & 0xFFFFFF;
  if (m_painter) m_painter->setPen(QPen(ColorOf(m_color), 0));
}

void CWinCanvas::SetFont(int sizeClass, int bold, int italic, int underline) {
  m_fontHeight = FontHeightFor(sizeClass, m_baseFontHeight);
  m_bold = bold != 0;
  m_italic = italic != 0;
  m_underline = underline != 0;
  m_font = nullptr;
}

void CWinCanvas::DrawLine(int x1, int y1, int x2, int y2) {
  const int dx = x2 - x1, dy = y2 - y1;
  if (dx == 0 && dy == 0) return;
  // The end point itself is not drawn.
  int ex, ey;
  // Steps one pixel back along the longer axis and takes the other coordinate from the slope:
  // (0,0) to (10,4) ends at (9,4), as 3.6 rounds to 4.
  if (std::abs(dx) >= std::abs(dy)) {
    ex = x2 - Sign(dx);
    ey = y1 + (dx ? int(std::lround(double(ex - x1) * dy / dx)) : 0);
  } else {
    ey = y2 - Sign(dy);
    ex = x1 + (dy ? int(std::lround(double(ey - y1) * dx / dy)) : 0);
  }
  Painter()->drawLine(x1, y1, ex, ey);
}

// Each side leaves out its end point, which the next side starts with. The outline reaches x +
// width and y + height, one pixel beyond the plain size.
void CWinCanvas::DrawRect(int x, int y, int width, int height) {
  DrawLine(x, y, x + width, y);
  DrawLine(x + width, y, x + width, y + height);
  DrawLine(x + width, y + height, x, y + height);
  DrawLine(x, y + height, x, y);
}

void CWinCanvas::FillRectangle(int x, int y, int width, int height, COLORREF colour) {
  if (width < 0 || height < 0) return;
  // The extra pixel makes the fill cover the same area as DrawRect's outline.
  Painter()->fillRect(x, y, width + 1, height + 1, ColorOf(colour));
}

void CWinCanvas::FillRoundRect(int x, int y, int width, int height, int corner, COLORREF colour) {
  if (width <= 0 || height <= 0) return;
  QPainter* p = Painter();
  p->setBrush(ColorOf(colour));
  const qreal r = std::max(0, corner) / 2.0;
  // Qt's outline adds one pixel, hence the - 1. The edge takes the current pen colour, not the
  // fill colour.
  p->drawRoundedRect(QRect(x, y, width - 1, height - 1), r, r);
  p->setBrush(Qt::NoBrush);
}

// x and y are the corner of the enclosing square, not the centre.
void CWinCanvas::DrawCircle(int x, int y, int radius) {
  if (radius <= 0) return;
  QPainter* p = Painter();
  p->setBrush(Qt::NoBrush);
  p->drawEllipse(QRect(x, y, 2 * radius - 1, 2 * radius - 1));
}

void CWinCanvas::FillCircle(int x, int y, int radius, COLORREF colour) {
  if (radius <= 0) return;
  QPainter* p = Painter();
  p->setBrush(ColorOf(colour));
  p->drawEllipse(QRect(x, y, 2 * radius - 1, 2 * radius - 1));
  p->setBrush(Qt::NoBrush);
}

void CWinCanvas::DrawString(int x, int y, const char* text, int length) {
  if (!text || length <= 0) return;
  const auto& font = CurrentFont();
  QPainter* p = Painter();
  p->setFont(font.font);
  p->setPen(QPen(ColorOf(m_color), 0));
  // y is the top of the text, while Qt places the baseline, hence the ascent.
  p->drawText(x, y + font.metrics.ascent(), m_cache->Text(text, length));
}

void CWinCanvas::DrawImage(int x, int y, int width, int height, const uint8_t* data,
                           uint32_t length) {
  QImage picture = m_cache->Picture(data, length, width, height);
  if (picture.isNull()) return;
  // The picture may be smaller than the box and is centred: 40 wide in 100 leaves 30 on the left.
  const int px = x + (width - picture.width()) / 2;
  const int py = y + (height - picture.height()) / 2;
  Painter()->drawImage(px, py, picture);
}
