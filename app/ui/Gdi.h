// GDI-shaped drawing over QPainter.
//
// The program's windows describe their painting in Windows terms: COLORREF
// colours (0x00BBGGRR), rectangles whose right and bottom edges are
// exclusive, a device context with a selected font, pen and brush, a text
// colour and a background mode, memory bitmaps copied to the window with one
// BitBlt, TransparentBlt with a key colour and AlphaBlend. CDC keeps those
// rules exactly (pixel for pixel where GDI is exact: fills, lines, blits,
// stretches, key colours, blends) so the pixel arithmetic of the windows can
// be used unchanged, and tests can paint into an image and sample pixels.
//
// Fonts: "宋体" (and its usual aliases) is drawn with the installed CJK font
// that has its advances (6 px for ASCII, 12 px for CJK at 12 px, see
// InstallFontSubstitutes). A font created with a pixel height h measures
// h pixels high for layout (GetTextExtent, DrawText line height), as GDI's
// 宋体 does, whatever the Qt font's own line spacing is.
//
// Everything here is for the UI thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRegion>

#include "app/ui/WinTypes.h"

class CWnd;
class CDC;
class QWidget;

// ----- colours -----
QColor ColorFromRef(COLORREF c);
COLORREF RefFromColor(const QColor& c);
// COLORREF of a pixel of an image (alpha ignored).
COLORREF PixelRef(const QImage& image, int x, int y);

constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

// System colours the windows ask for (one calm, light scheme).
constexpr int COLOR_WINDOW = 5;
constexpr int COLOR_WINDOWTEXT = 8;
constexpr int COLOR_MENU = 4;
constexpr int COLOR_MENUTEXT = 7;
constexpr int COLOR_HIGHLIGHT = 13;
constexpr int COLOR_HIGHLIGHTTEXT = 14;
constexpr int COLOR_BTNFACE = 15;
constexpr int COLOR_BTNSHADOW = 16;
constexpr int COLOR_GRAYTEXT = 17;
constexpr int COLOR_BTNTEXT = 18;
constexpr int COLOR_BTNHIGHLIGHT = 20;
constexpr int COLOR_3DDKSHADOW = 21;
constexpr int COLOR_3DLIGHT = 22;
COLORREF GetSysColor(int index);

// ----- fonts -----
constexpr int FW_DONTCARE = 0;
constexpr int FW_THIN = 100;
constexpr int FW_NORMAL = 400;
constexpr int FW_MEDIUM = 500;
constexpr int FW_BOLD = 700;
constexpr BYTE DEFAULT_CHARSET = 1;
constexpr BYTE GB2312_CHARSET = 134;

struct LOGFONT {
  LONG lfHeight = 0;
  LONG lfWidth = 0;
  LONG lfEscapement = 0;
  LONG lfOrientation = 0;
  LONG lfWeight = 0;
  BYTE lfItalic = 0;
  BYTE lfUnderline = 0;
  BYTE lfStrikeOut = 0;
  BYTE lfCharSet = DEFAULT_CHARSET;
  BYTE lfOutPrecision = 0;
  BYTE lfClipPrecision = 0;
  BYTE lfQuality = 0;
  BYTE lfPitchAndFamily = 0;
  char lfFaceName[32] = {};  // GBK
};

struct TEXTMETRIC {
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  LONG tmInternalLeading;
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
  LONG tmWeight;
};

// Registers the substitutes of the Windows face names the program uses
// ("宋体", "新宋体", "SimSun", "MS Shell Dlg", ...) with the installed CJK font.
// Called once by the UI runtime; safe to call again.
void InstallFontSubstitutes();
// The program's face, that "宋体" and the other faces the windows name resolve
// to (AR PL UMing CN when installed).
QString SubstituteFamily();

class CFont {
 public:
  CFont() = default;
  // The Windows CreateFont: a height below 0 is the character height, above
  // 0 the cell height (the same for 宋体, which has no internal leading), 0
  // the default 12 pixels. The face name is GBK.
  BOOL CreateFont(int nHeight, int nWidth, int nEscapement, int nOrientation, int nWeight,
                  BYTE bItalic, BYTE bUnderline, BYTE cStrikeOut, BYTE nCharSet,
                  BYTE nOutPrecision, BYTE nClipPrecision, BYTE nQuality, BYTE nPitchAndFamily,
                  const char* lpszFacename);
  BOOL CreateFontIndirect(const LOGFONT* lf);
  // Point size in tenths (90 = 9 pt, which is 12 pixels at 96 dpi).
  BOOL CreatePointFont(int nPointSize, const char* lpszFaceName);
  // Short form: pixel height, weight, GBK face, underline.
  BOOL Create(int height, int weight, const char* face, bool underline = false);
  void DeleteObject();
  bool IsNull() const { return !created_; }
  const void* GetSafeHandle() const { return created_ ? this : nullptr; }
  int GetLogFont(LOGFONT* lf) const;
  const QFont& GetQFont() const { return font_; }
  // Height in pixels used for layout (line height, text extent height).
  int GetCellHeight() const { return cell_; }

  // The font a DC starts with: 宋体, 12 pixels, normal weight.
  static const CFont& Default();

 private:
  void Build();
  LOGFONT lf_;
  QFont font_;
  int cell_ = 12;
  bool created_ = false;
};

// ----- pens and brushes -----
constexpr int PS_SOLID = 0;
constexpr int PS_DASH = 1;
constexpr int PS_DOT = 2;
constexpr int PS_NULL = 5;

class CPen {
 public:
  CPen() = default;
  CPen(int style, int width, COLORREF color) { CreatePen(style, width, color); }
  BOOL CreatePen(int style, int width, COLORREF color);
  void DeleteObject() { created_ = false; }
  bool IsNull() const { return !created_; }
  const void* GetSafeHandle() const { return created_ ? this : nullptr; }
  int style() const { return style_; }
  int width() const { return width_; }
  COLORREF color() const { return color_; }

 private:
  int style_ = PS_SOLID;
  int width_ = 1;
  COLORREF color_ = 0;
  bool created_ = false;
};

class CBrush {
 public:
  CBrush() = default;
  explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
  BOOL CreateSolidBrush(COLORREF color);
  void DeleteObject() { created_ = false; }
  bool IsNull() const { return !created_; }
  const void* GetSafeHandle() const { return created_ ? this : nullptr; }
  COLORREF color() const { return color_; }

 private:
  COLORREF color_ = 0xFFFFFF;
  bool created_ = false;
};

// ----- bitmaps -----
struct BITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  void* bmBits;
};

// A device-dependent bitmap: a 32-bit image. Copies share pixels until one is
// painted on (Qt's implicit sharing), so a bitmap held by two lists is kept
// once and released with its last holder.
class CBitmap {
 public:
  CBitmap() = default;
  explicit CBitmap(const QImage& image) { Attach(image); }
  virtual ~CBitmap() = default;
  // A black bitmap of the size (what a new compatible bitmap holds).
  BOOL CreateCompatibleBitmap(CDC* dc, int width, int height);
  BOOL CreateBitmap(int width, int height);
  BOOL Attach(const QImage& image);
  QImage Detach();
  void DeleteObject() { image_ = QImage(); }
  bool IsNull() const { return image_.isNull(); }
  const void* GetSafeHandle() const { return image_.isNull() ? nullptr : this; }
  int GetBitmap(BITMAP* bm) const;
  int GetWidth() const { return image_.width(); }
  int GetHeight() const { return image_.height(); }
  QImage& Image() { return image_; }
  const QImage& Image() const { return image_; }

 protected:
  QImage image_;
};

// ----- regions -----
constexpr int RGN_AND = 1;
constexpr int RGN_OR = 2;
constexpr int RGN_XOR = 3;
constexpr int RGN_DIFF = 4;
constexpr int RGN_COPY = 5;
constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;
constexpr int COMPLEXREGION = 3;
constexpr int RGN_ERROR = 0;

class CRgn {
 public:
  CRgn() = default;
  BOOL CreateRectRgn(int l, int t, int r, int b);
  BOOL CreateRectRgnIndirect(const RECT* rc);
  // A rectangle with rounded corners, each corner a quarter of an ellipse of
  // w by h pixels, built row by row as the Windows region is.
  BOOL CreateRoundRectRgn(int l, int t, int r, int b, int w, int h);
  BOOL CreateEllipticRgn(int l, int t, int r, int b);
  BOOL CreateFromQRegion(const QRegion& region);
  int CombineRgn(const CRgn* a, const CRgn* b, int mode);
  BOOL PtInRegion(int x, int y) const;
  int GetRgnBox(RECT* rc) const;
  int OffsetRgn(int dx, int dy);
  void DeleteObject() { region_ = QRegion(); created_ = false; }
  bool IsNull() const { return !created_; }
  const void* GetSafeHandle() const { return created_ ? this : nullptr; }
  const QRegion& GetQRegion() const { return region_; }

 private:
  QRegion region_;
  bool created_ = false;
};

QRegion RoundRectRegion(int l, int t, int r, int b, int w, int h);

// ----- raster operations, modes, DrawText flags -----
constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr DWORD SRCPAINT = 0x00EE0086;
constexpr DWORD SRCAND = 0x008800C6;
constexpr DWORD SRCINVERT = 0x00660046;
constexpr DWORD PATCOPY = 0x00F00021;
constexpr DWORD BLACKNESS = 0x00000042;
constexpr DWORD WHITENESS = 0x00FF0062;
constexpr DWORD DSTINVERT = 0x00550009;

constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

constexpr UINT DT_TOP = 0x00000000;
constexpr UINT DT_LEFT = 0x00000000;
constexpr UINT DT_CENTER = 0x00000001;
constexpr UINT DT_RIGHT = 0x00000002;
constexpr UINT DT_VCENTER = 0x00000004;
constexpr UINT DT_BOTTOM = 0x00000008;
constexpr UINT DT_WORDBREAK = 0x00000010;
constexpr UINT DT_SINGLELINE = 0x00000020;
constexpr UINT DT_EXPANDTABS = 0x00000040;
constexpr UINT DT_NOCLIP = 0x00000100;
constexpr UINT DT_CALCRECT = 0x00000400;
constexpr UINT DT_NOPREFIX = 0x00000800;
constexpr UINT DT_EDITCONTROL = 0x00002000;
constexpr UINT DT_PATH_ELLIPSIS = 0x00004000;
constexpr UINT DT_END_ELLIPSIS = 0x00008000;
constexpr UINT DT_WORD_ELLIPSIS = 0x00040000;

// Stock objects for SelectStockObject.
constexpr int WHITE_BRUSH = 0;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int HOLLOW_BRUSH = 5;
constexpr int WHITE_PEN = 6;
constexpr int BLACK_PEN = 7;
constexpr int NULL_PEN = 8;
constexpr int SYSTEM_FONT = 13;
constexpr int DEFAULT_GUI_FONT = 17;

constexpr BYTE AC_SRC_OVER = 0x00;
constexpr BYTE AC_SRC_ALPHA = 0x01;
struct BLENDFUNCTION {
  BYTE BlendOp = AC_SRC_OVER;
  BYTE BlendFlags = 0;
  BYTE SourceConstantAlpha = 255;
  BYTE AlphaFormat = 0;
};

// ----- the device context -----
class CDC {
 public:
  // A context without a surface: it measures text with its font; drawing
  // calls do nothing.
  CDC();
  virtual ~CDC();
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;

  // A memory context. It draws nothing until a bitmap is selected into it.
  BOOL CreateCompatibleDC(CDC* dc);
  BOOL DeleteDC();
  // Non-null while the context has a surface (a selected bitmap or a window
  // being painted).
  const void* GetSafeHdc() const { return painter_ ? this : nullptr; }

  // Selection returns what was selected before (nullptr for the defaults).
  CBitmap* SelectObject(CBitmap* bitmap);
  CFont* SelectObject(CFont* font);
  CPen* SelectObject(CPen* pen);
  CBrush* SelectObject(CBrush* brush);
  void SelectStockObject(int index);
  CFont* GetCurrentFont() const { return font_; }
  const CFont& CurrentFont() const { return font_ ? *font_ : CFont::Default(); }
  CBitmap* GetCurrentBitmap() const { return bitmap_; }

  COLORREF SetTextColor(COLORREF c);
  COLORREF GetTextColor() const { return textColor_; }
  COLORREF SetBkColor(COLORREF c);
  COLORREF GetBkColor() const { return bkColor_; }
  int SetBkMode(int mode);
  int GetBkMode() const { return bkMode_; }

  // Fills with a colour. Like the Windows helper it leaves the colour as the
  // context's background colour.
  void FillSolidRect(const RECT& rc, COLORREF c);
  void FillSolidRect(int x, int y, int cx, int cy, COLORREF c);
  void FillRect(const RECT* rc, CBrush* brush);
  void FrameRect(const RECT* rc, CBrush* brush);
  // Top and left edges in one colour, right and bottom (inside the
  // rectangle) in the other.
  void Draw3dRect(const RECT& rc, COLORREF topLeft, COLORREF bottomRight);
  void Draw3dRect(int x, int y, int cx, int cy, COLORREF topLeft, COLORREF bottomRight);
  // Outline with the pen inside (l, t, r, b), interior with the brush. With
  // the null pen the filled area is one pixel smaller on the right and the
  // bottom, as in GDI.
  BOOL Rectangle(int l, int t, int r, int b);
  BOOL Rectangle(const RECT* rc) { return Rectangle(rc->left, rc->top, rc->right, rc->bottom); }
  BOOL RoundRect(int l, int t, int r, int b, int w, int h);
  BOOL Ellipse(int l, int t, int r, int b);
  CPoint MoveTo(int x, int y);
  CPoint MoveTo(const POINT& p) { return MoveTo(p.x, p.y); }
  // Draws from the current position to (x, y), without the end point.
  BOOL LineTo(int x, int y);
  BOOL LineTo(const POINT& p) { return LineTo(p.x, p.y); }
  BOOL Polyline(const POINT* points, int count);
  COLORREF SetPixel(int x, int y, COLORREF c);
  COLORREF GetPixel(int x, int y) const;

  // Text (GBK, or QString for texts already converted).
  int DrawText(const std::string& text, RECT* rc, UINT format);
  int DrawText(const char* text, int count, RECT* rc, UINT format);
  int DrawText(const QString& text, RECT* rc, UINT format);
  BOOL TextOut(int x, int y, const std::string& text);
  BOOL TextOut(int x, int y, const QString& text);
  CSize GetTextExtent(const std::string& text) const;
  CSize GetTextExtent(const char* text, int count) const;
  CSize GetTextExtent(const QString& text) const;
  CSize GetOutputTextExtent(const std::string& text) const { return GetTextExtent(text); }
  BOOL GetTextMetrics(TEXTMETRIC* tm) const;
  // Disabled (embossed grey) text, as the system draws disabled menu items.
  void DrawDisabledText(int x, int y, const QString& text);

  // Blits. The source is another context's selected bitmap or an image.
  BOOL BitBlt(int x, int y, int w, int h, CDC* src, int xs, int ys, DWORD rop);
  BOOL BitBlt(int x, int y, int w, int h, const QImage& src, int xs, int ys, DWORD rop = SRCCOPY);
  BOOL StretchBlt(int x, int y, int w, int h, CDC* src, int xs, int ys, int ws, int hs,
                  DWORD rop);
  BOOL StretchBlt(int x, int y, int w, int h, const QImage& src, int xs, int ys, int ws, int hs,
                  DWORD rop = SRCCOPY);
  // Copies the source rectangle stretched onto the destination rectangle;
  // source pixels of exactly the key colour leave the destination unchanged.
  BOOL TransparentBlt(int x, int y, int w, int h, CDC* src, int xs, int ys, int ws, int hs,
                      COLORREF key);
  BOOL TransparentBlt(int x, int y, int w, int h, const QImage& src, int xs, int ys, int ws,
                      int hs, COLORREF key);
  // Constant alpha, and with AC_SRC_ALPHA the source's own (premultiplied)
  // alpha, as Windows blends.
  BOOL AlphaBlend(int x, int y, int w, int h, CDC* src, int xs, int ys, int ws, int hs,
                  BLENDFUNCTION blend);
  BOOL AlphaBlend(int x, int y, int w, int h, const QImage& src, int xs, int ys, int ws, int hs,
                  BLENDFUNCTION blend);
  // Part of an image with its own alpha, stretched pixel for pixel (nearest
  // neighbour) onto the destination: how key-colour copies are drawn once
  // the key pixels were made transparent.
  BOOL DrawImageNearest(const RECT& dst, const QImage& image, const QRect& src);
  // An image (with its own alpha) at its size or stretched (smoothly).
  void DrawImage(int x, int y, const QImage& image);
  void DrawImage(const RECT& dst, const QImage& image, bool smooth = true);

  // Clipping and origin.
  int IntersectClipRect(int l, int t, int r, int b);
  int IntersectClipRect(const RECT* rc) {
    return IntersectClipRect(rc->left, rc->top, rc->right, rc->bottom);
  }
  int ExcludeClipRect(int l, int t, int r, int b);
  int SelectClipRgn(CRgn* rgn);
  int GetClipBox(RECT* rc) const;
  CPoint SetViewportOrg(int x, int y);
  CPoint OffsetViewportOrg(int dx, int dy);
  CPoint GetViewportOrg() const { return origin_; }
  int SaveDC();
  BOOL RestoreDC(int saved);

  // The painter, for code that draws with Qt directly (nullptr without a
  // surface). Coordinates are the context's (origin applied).
  QPainter* GetPainter();
  // The selected bitmap's pixels of a memory context.
  QImage* GetImage() { return bitmap_ ? &bitmap_->Image() : nullptr; }

 protected:
  // Starts drawing on a device (used by the window and image contexts).
  void BeginOn(QPaintDevice* device);
  void EndPainting();
  QImage SourceImage(CDC* src) const;
  void ApplyClip();
  void FillPixels(const QRect& r, COLORREF c);
  void DrawTextLine(int x, int y, const QString& text);
  void PlotLine(int x0, int y0, int x1, int y1);

  std::unique_ptr<QPainter> painter_;
  QPaintDevice* device_ = nullptr;
  CBitmap* bitmap_ = nullptr;
  CFont* font_ = nullptr;
  CPen* pen_ = nullptr;
  CBrush* brush_ = nullptr;
  bool nullPen_ = false;
  bool nullBrush_ = false;
  COLORREF stockPen_ = 0;          // colour of a selected stock pen
  COLORREF stockBrush_ = 0xFFFFFF;  // colour of a selected stock brush
  bool stockPenSel_ = false;
  bool stockBrushSel_ = false;
  COLORREF textColor_ = 0;
  COLORREF bkColor_ = 0xFFFFFF;
  int bkMode_ = OPAQUE;
  CPoint pos_;
  CPoint origin_;
  bool hasClip_ = false;
  QRegion clip_;  // in device coordinates

  struct Saved {
    CFont* font;
    CPen* pen;
    CBrush* brush;
    bool nullPen, nullBrush, stockPenSel, stockBrushSel;
    COLORREF stockPen, stockBrush, textColor, bkColor;
    int bkMode;
    CPoint pos, origin;
    bool hasClip;
    QRegion clip;
  };
  std::vector<Saved> saved_;
};

// Paints into an image of its own (or a caller's image): memory drawing and
// tests. The image starts black, like a new compatible bitmap.
class CImageDC : public CDC {
 public:
  CImageDC(int width, int height);
  explicit CImageDC(const QImage& image);
  ~CImageDC() override;
  // The pixels drawn so far.
  const QImage& Image() const { return bitmap_->Image(); }
  CBitmap& Bitmap() { return *bitmap_; }

 private:
  std::unique_ptr<CBitmap> own_;
};

// The context of a window's painting; create it only inside OnPaint (or in
// the erase handler), as BeginPaint would be.
class CPaintDC : public CDC {
 public:
  explicit CPaintDC(CWnd* wnd);
  ~CPaintDC() override;
  CRect m_rcPaint;  // the area to repaint, client coordinates
};

// A window's painting without flicker: paint draws into an image the size of
// the client area (at least 1x1), which is then copied to the window in one
// go. Call it only inside OnPaint, as CPaintDC.
void PaintBuffered(CWnd* wnd, const std::function<void(CDC&)>& paint);

// A context on a window for measuring text with the window's font outside
// painting. Drawing through it does nothing: windows repaint by invalidating.
class CClientDC : public CDC {
 public:
  explicit CClientDC(CWnd* wnd);
};
