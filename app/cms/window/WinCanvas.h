// CWinCanvas: the drawing surface of the content-page engine on a QImage,
// with the pixel rules of the engine's canvas interface (fills cover
// width + 1 by height + 1 pixels, lines leave out their end point, no
// anti-aliasing of shapes), fonts by size class and pictures fitted into
// their rectangle.
//
// A canvas serves one engine operation: the browser window makes one for
// each layout, draw, decode and animation step. What is worth keeping
// between them (fonts, their metrics, decoded and scaled pictures, the
// memory image) lives in a CWinCanvasCache that the window owns, so a page
// that is drawn again decodes none of its pictures again.
//
// UI thread (or any one thread at a time: QImage painting only).
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QImage>
#include <list>
#include <memory>

#include "app/cms/engine/CMSHost.h"

class QPainter;

class CWinCanvasCache {
 public:
  // Decoded pictures are kept up to this many bytes of pixels.
  static constexpr qsizetype kPictureBytes = 32 << 20;

  CWinCanvasCache() = default;
  ~CWinCanvasCache();
  CWinCanvasCache(const CWinCanvasCache&) = delete;
  CWinCanvasCache& operator=(const CWinCanvasCache&) = delete;

  struct FontEntry {
    QFont font;
    QFontMetrics metrics{QFont()};
  };
  // The font of a pixel height and style, made once.
  const FontEntry& Font(int pixelHeight, bool bold, bool italic, bool underline);
  // The encoded picture fitted into width x height (scaled down only,
  // aspect kept); null when the bytes are no picture.
  QImage Picture(const uint8_t* data, uint32_t length, int width, int height);
  // The GBK bytes as a QString (conversions are kept: a page's texts are
  // measured and drawn again and again).
  QString Text(const char* text, int length);
  // The memory image of a canvas of this size (reused).
  QImage& Memory(int width, int height);
  int Decodes() const { return m_decodes; }
  void Clear();

 private:
  struct PictureKey {
    size_t hash;
    uint32_t length;
    int width, height;
    bool operator==(const PictureKey& o) const {
      return hash == o.hash && length == o.length && width == o.width && height == o.height;
    }
  };
  friend size_t qHash(const PictureKey& key, size_t seed);
  struct PictureEntry {
    QImage image;
    std::list<PictureKey>::iterator age;
  };

  // At most this many texts of at most kTextBytes bytes are kept.
  static constexpr qsizetype kTexts = 20000;
  static constexpr int kTextBytes = 256;
  QHash<int, FontEntry*> m_fonts;
  QHash<QByteArray, QString> m_texts;
  QHash<PictureKey, PictureEntry> m_pictures;
  std::list<PictureKey> m_ages;  // most recent first
  qsizetype m_pictureBytes = 0;
  QImage m_memory;
  int m_decodes = 0;
};

class CWinCanvas : public CanvasSink {
 public:
  CWinCanvas();
  ~CWinCanvas() override;
  CWinCanvas(const CWinCanvas&) = delete;
  CWinCanvas& operator=(const CWinCanvas&) = delete;

  // A canvas of width x height that Flush copies to (x, y) of target (which
  // may be null for a layout). cache may be null (a private one is used).
  bool Create(QImage* target, int x, int y, int width, int height, int baseFontHeight,
              CWinCanvasCache* cache = nullptr);

  // The GDI font height (negative: character height) of a size class for a
  // base font height: 0 -b, 1 -(b + b / 2), 2 -12, -11 or -9; never above -9.
  static int FontHeightFor(int sizeClass, int baseFontHeight);
  int CurrentFontHeight() const { return m_fontHeight; }
  COLORREF TextColor() const { return m_color; }
  COLORREF BackColor() const { return m_back; }
  const QImage& Memory() const;

  int GetWidth() override { return m_width; }
  int GetHeight() override { return m_height; }
  void SetBackColor(COLORREF colour) override { m_back = colour; }
  void Clear() override;
  void Flush() override;
  int GetTextHeight(const char* text, int length) override;
  int GetTextWidth(const char* text, int length) override;
  void SetColor(COLORREF colour) override;
  void SetFont(int sizeClass, int bold, int italic, int underline) override;
  void DrawLine(int x1, int y1, int x2, int y2) override;
  void DrawRect(int x, int y, int width, int height) override;
  void FillRectangle(int x, int y, int width, int height, COLORREF colour) override;
  void FillRoundRect(int x, int y, int width, int height, int corner, COLORREF colour) override;
  void DrawCircle(int x, int y, int radius) override;
  void FillCircle(int x, int y, int radius, COLORREF colour) override;
  void DrawString(int x, int y, const char* text, int length) override;
  void DrawImage(int x, int y, int width, int height, const uint8_t* data,
                 uint32_t length) override;

 private:
  QPainter* Painter();
  const CWinCanvasCache::FontEntry& CurrentFont();

  std::unique_ptr<CWinCanvasCache> m_ownCache;
  CWinCanvasCache* m_cache = nullptr;
  QImage* m_target = nullptr;
  std::unique_ptr<QPainter> m_painter;
  int m_x = 0, m_y = 0;
  int m_width = 0, m_height = 0;
  int m_baseFontHeight = 12;
  int m_fontHeight = -12;
  bool m_bold = false, m_italic = false, m_underline = false;
  const CWinCanvasCache::FontEntry* m_font = nullptr;
  COLORREF m_color = 0;
  COLORREF m_back = 0xFFFFFF;
};
