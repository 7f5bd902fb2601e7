/*
 * Gives the program a Windows GDI style of drawing on top of Qt: fonts, pens, brushes, bitmaps and
 * regions hold settings, and a device context turns calls on them into QPainter operations. A
 * context can paint only while a painter is open on a device, which happens when a bitmap with an
 * image is selected or a paint context is built for a window that is painting; text can be
 * measured without one. The context keeps its own clip and origin and hands both to the painter
 * through ApplyClip. Selected objects are held as plain pointers, so they must outlive their
 * selection.
 */
#include "app/ui/Gdi.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/ui/UiText.h"
#include "app/ui/Wnd.h"

// ---------------------------------------------------------------- colours

QColor ColorFromRef(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

COLORREF RefFromColor(const QColor& c) { return RGB(uint8_t(c.red()), uint8_t(c.green()), uint8_t(c.blue())); }

// Coordinates outside the image give CLR_INVALID and never reach QImage::pixel; a null image has
// width and height 0, so every coordinate of it ends here too.
COLORREF PixelRef(const QImage& image, int x, int y) {
  if (x < 0 || y < 0 || x >= image.width() || y >= image.height()) return CLR_INVALID;
  return ArgbToColorref(image.pixel(x, y));
}

// The colours are fixed and do not follow the desktop's theme. An index without a case gets the
// same value as COLOR_BTNFACE.
COLORREF GetSysColor(int index) {
  switch (index) {
    case COLOR_WINDOW: return RGB(255, 255, 255);
    case COLOR_WINDOWTEXT: return RGB(0, 0, 0);
    case COLOR_MENU: return RGB(255, 255, 255);
    case COLOR_MENUTEXT: return RGB(0, 0, 0);
    case COLOR_HIGHLIGHT: return RGB(49, 106, 197);
    case COLOR_HIGHLIGHTTEXT: return RGB(255, 255, 255);
    case COLOR_BTNFACE: return RGB(240, 243, 247);
    case COLOR_BTNSHADOW: return RGB(160, 168, 180);
    case COLOR_GRAYTEXT: return RGB(150, 150, 150);
    case COLOR_BTNTEXT: return RGB(0, 0, 0);
    case COLOR_BTNHIGHLIGHT: return RGB(255, 255, 255);
    case COLOR_3DDKSHADOW: return RGB(105, 105, 105);
    case COLOR_3DLIGHT: return RGB(227, 227, 227);
    default: return RGB(240, 243, 247);
  }
}

// ---------------------------------------------------------------- fonts

namespace {

// char8_t is a type of its own, so the bytes need this cast before QString can decode them.
QString U8(const char8_t* s) { return QString::fromUtf8(reinterpret_cast<const char*>(s)); }

// Empty until InstallFontSubstitutes has chosen a face; SubstituteFamily takes the emptiness as
// the sign that the choice is still to be made.
QString g_substitute;

}  // namespace

namespace {
// Remembers the answer for the last family asked, so a run of fonts built in one face asks the
// font database once. A style counts only when it is named exactly "Bold".
bool HasOwnBold(const QString& family) {
  static QString known;
  static bool bold = false;
  if (known != family) {
    known = family;
    bold = QFontDatabase::styles(family).contains(QStringLiteral("Bold"));
  }
  return bold;
}
// The sizes at which the face brings pixel strikes of its own (drawn
// without antialiasing there, the glyphs come from them).
bool UsesPixelStrikes(const QString& family, int px) {
  // Both ends count: 11 and 16 pixels use the strikes, 10 and 17 do not. The prefix test accepts
  // every family whose name begins this way, not only the CN one listed below.
  return px >= 11 && px <= 16 && family.startsWith(QStringLiteral("AR PL UMing"));
}
}  // namespace

// Never answers an empty name, because the installation falls back to its first preference when
// none of its faces is present.
QString SubstituteFamily() {
  if (g_substitute.isEmpty()) InstallFontSubstitutes();
  return g_substitute;
}

// May be run again: the earlier choice is cleared and the old substitutions are removed before new
// ones are entered.
void InstallFontSubstitutes() {
  // The program's face stands in for 宋体: a Ming face with pixel strikes
  // for the small sizes, drawn from them (no antialiasing) as the system
  // draws 宋体, so dense glyphs such as 删 stay crisp at 12 pixels; Latin
  // letters and digits of its own, half as wide as a Chinese character, and
  // a 12-pixel cell, the widths and heights the windows are laid out for.
  // Chosen by looking at rendered window text: Zen Hei Mono, the former
  // face, smears 删 into a grey block at 12 pixels.
  const QStringList families = QFontDatabase::families();
  // The order is the order of preference; the first family the desktop has wins.
  const QStringList preferred = {QStringLiteral("AR PL UMing CN"), QStringLiteral("Noto Sans Mono CJK SC"),
                                 QStringLiteral("WenQuanYi Zen Hei Mono"), QStringLiteral("WenQuanYi Zen Hei")};
  g_substitute.clear();
  for (const QString& f : preferred) {
    if (families.contains(f)) { g_substitute = f; break; }
  }
  // Keeps the name non-empty even when no preferred face is installed; otherwise SubstituteFamily
  // would repeat the whole installation at each call.
  if (g_substitute.isEmpty()) g_substitute = preferred.front();
  // Every face the windows, the skin and the pages name goes to it.
  const QStringList aliases = {U8(u8"宋体"), U8(u8"新宋体"), U8(u8"黑体"), U8(u8"微软雅黑"), U8(u8"楷体"),
                               U8(u8"楷体_GB2312"), U8(u8"仿宋"), U8(u8"仿宋_GB2312"), U8(u8"幼圆"),
                               QStringLiteral("SimSun"), QStringLiteral("NSimSun"), QStringLiteral("SimHei"),
                               QStringLiteral("Microsoft YaHei"), QStringLiteral("KaiTi"),
                               QStringLiteral("FangSong"), QStringLiteral("MS Shell Dlg"),
                               QStringLiteral("MS Shell Dlg 2"), QStringLiteral("MS Sans Serif"),
                               QStringLiteral("System"), QStringLiteral("Tahoma"), QStringLiteral("Arial"),
                               QStringLiteral("Verdana"), QStringLiteral("Segoe UI"),
                               QStringLiteral("Times New Roman")};
  for (const QString& a : aliases) {
    // insertSubstitution adds to a list, so an entry left from before would stay ahead of the new
    // one. Removing first leaves exactly one substitute for each alias.
    QFont::removeSubstitutions(a);
    QFont::insertSubstitution(a, g_substitute);
  }
  // And every widget that names no face of its own.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    // Only a GUI application has a font to set, hence the cast around this block. The 12 pixels
    // match the height CFont takes when none is given.
    QFont program(g_substitute);
    program.setPixelSize(12);
    program.setHintingPreference(QFont::PreferFullHinting);
    if (UsesPixelStrikes(g_substitute, 12)) program.setStyleStrategy(QFont::NoAntialias);
    QGuiApplication::setFont(program);
  }
}

// Packs the arguments into a LOGFONT for CreateFontIndirect. Build uses the height, weight,
// italic, underline, strike-out and face name; the other values are stored and come back through
// GetLogFont but do not change the drawn font.
BOOL CFont::CreateFont(int nHeight, int nWidth, int nEscapement, int nOrientation, int nWeight,
                       BYTE bItalic, BYTE bUnderline, BYTE cStrikeOut, BYTE nCharSet,
                       BYTE nOutPrecision, BYTE nClipPrecision, BYTE nQuality,
                       BYTE nPitchAndFamily, const char* lpszFacename) {
  LOGFONT lf;
  lf.lfHeight = nHeight;
  lf.lfWidth = nWidth;
  lf.lfEscapement = nEscapement;
  lf.lfOrientation = nOrientation;
  lf.lfWeight = nWeight;
  lf.lfItalic = bItalic;
  lf.lfUnderline = bUnderline;
  lf.lfStrikeOut = cStrikeOut;
  lf.lfCharSet = nCharSet;
  lf.lfOutPrecision = nOutPrecision;
  lf.lfClipPrecision = nClipPrecision;
  lf.lfQuality = nQuality;
  lf.lfPitchAndFamily = nPitchAndFamily;
  if (lpszFacename) {
    // Copies at most one byte less than the array holds; a longer name is cut, and
    // CreateFontIndirect writes the closing zero.
    std::strncpy(lf.lfFaceName, lpszFacename, sizeof(lf.lfFaceName) - 1);
  }
  return CreateFontIndirect(&lf);
}

// Keeps a copy, so the caller's structure may change or go afterwards. A null pointer is the only
// failure and leaves the font as it was.
BOOL CFont::CreateFontIndirect(const LOGFONT* lf) {
  if (!lf) return FALSE;
  lf_ = *lf;
  // The caller's name may fill the whole array without a terminator; this zero bounds the read in
  // Build.
  lf_.lfFaceName[sizeof(lf_.lfFaceName) - 1] = 0;
  Build();
  return TRUE;
}

BOOL CFont::CreatePointFont(int nPointSize, const char* lpszFaceName) {
  // Tenths of a point at 96 dots per inch: 90 gives 12 pixels.
  const int px = MulDiv(nPointSize, 96, 720);
  return Create(px, FW_NORMAL, lpszFaceName);
}

BOOL CFont::Create(int height, int weight, const char* face, bool underline) {
  return CreateFont(height, 0, 0, 0, weight, 0, underline ? 1 : 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0,
                    face);
}

// Derives font_ and cell_ from lf_. The sign of the height makes no difference here: 12 and -12
// both give a 12-pixel font in a 12-pixel cell, and 0 gives 12 as well. The cell height, not Qt's
// own font height, is what the text calls use as line spacing.
void CFont::Build() {
  cell_ = lf_.lfHeight == 0 ? 12 : std::abs(int(lf_.lfHeight));
  QString face = AnsiToQString(lf_.lfFaceName);
  if (face.isEmpty()) face = U8(u8"宋体");
  // A face this desktop lacks would fall back glyph by glyph (Latin from
  // one font, Chinese from another): the program's face stands in whole.
  if (!QFont::substitutes(face).isEmpty() || !QFontDatabase::hasFamily(face)) face = SubstituteFamily();
  // By now the face is either an installed family with no substitute registered or the program's
  // own face, so Qt has no further choice of family to make.
  QFont f(face);
  f.setPixelSize(cell_);
  // A weight of 0 or below means no preference and becomes normal. The clamp then holds the rest
  // within 100 to 900 before the cast: 50 becomes 100, 1000 becomes 900.
  int w = lf_.lfWeight <= 0 ? FW_NORMAL : lf_.lfWeight;
  w = std::clamp(w, 100, 900);
  f.setWeight(QFont::Weight(w));
  f.setItalic(lf_.lfItalic != 0);
  f.setUnderline(lf_.lfUnderline != 0);
  f.setStrikeOut(lf_.lfStrikeOut != 0);
  f.setHintingPreference(QFont::PreferFullHinting);
  // 宋体 has no bold of its own: the system emboldens it and each character
  // comes out one pixel wider. A substitute with a real bold keeps its
  // widths, so the pixel is added as spacing and bold text keeps the widths
  // the windows are laid out for.
  if (w >= 600 && face == SubstituteFamily() && HasOwnBold(face))
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1);
  // The strikes depend on the size, so the antialiasing is decided for each font from its own
  // cell: a 12-pixel font of the strike face goes without, a 20-pixel one keeps it.
  if (UsesPixelStrikes(face, cell_)) f.setStyleStrategy(QFont::NoAntialias);
  font_ = f;
  created_ = true;
}

// Goes back to an empty font with a 12-pixel cell; GetLogFont answers 0 until the font is created
// again.
void CFont::DeleteObject() {
  created_ = false;
  font_ = QFont();
  lf_ = LOGFONT();
  cell_ = 12;
}

// Answers the size of the structure on success, as the system call does, and 0 for a null target
// or a font not created, leaving the target untouched.
int CFont::GetLogFont(LOGFONT* lf) const {
  if (!lf || !created_) return 0;
  *lf = lf_;
  return int(sizeof(LOGFONT));
}

// Built at the first call and never deleted, so the reference stays good to the end of the
// program, even while other static objects are being destroyed.
const CFont& CFont::Default() {
  static CFont* font = [] {
    auto* f = new CFont;
    f->Create(12, FW_NORMAL, "宋体");
    return f;
  }();
  return *font;
}

// ---------------------------------------------------------------- pens, brushes, bitmaps

BOOL CPen::CreatePen(int style, int width, COLORREF color) {
  style_ = style;
  // A width of 0 or less is drawn as one pixel.
  width_ = width < 1 ? 1 : width;
  // Only the low three bytes of a COLORREF are colour; the top byte is dropped.
  color_ = color & 0xFFFFFF;
  created_ = true;
  return TRUE;
}

BOOL CBrush::CreateSolidBrush(COLORREF color) {
  color_ = color & 0xFFFFFF;
  created_ = true;
  return TRUE;
}

// Every bitmap made here has 32 bits per pixel, so there is nothing to take from the context and
// it is ignored.
BOOL CBitmap::CreateCompatibleBitmap(CDC*, int width, int height) { return CreateBitmap(width, height); }

// A failed call also drops the picture held before: with a size of 0 or less, or when the memory
// cannot be had, the bitmap ends up empty.
BOOL CBitmap::CreateBitmap(int width, int height) {
  if (width <= 0 || height <= 0) {
    image_ = QImage();
    return FALSE;
  }
  image_ = QImage(width, height, QImage::Format_RGB32);
  if (image_.isNull()) return FALSE;
  // A new QImage has undefined pixels, so it must be filled before anything is read from or
  // blended onto it.
  image_.fill(QColor(0, 0, 0));
  return TRUE;
}

// Keeps an image in one of two formats only, the same two PaintableFormat picks, so an attached
// bitmap can be selected into a context without another conversion. Pixels are shared with the
// caller's image until one side is written to.
BOOL CBitmap::Attach(const QImage& image) {
  if (image.isNull()) {
    image_ = QImage();
    return FALSE;
  }
  if (image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32_Premultiplied) {
    image_ = image;
  } else {
    image_ = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                           : QImage::Format_RGB32);
  }
  return TRUE;
}

// The local copy shares the pixels and keeps them alive while the member is cleared, so nothing is
// copied.
QImage CBitmap::Detach() {
  QImage out = image_;
  image_ = QImage();
  return out;
}

// The structure describes the layout but gives no access to the pixels: bmBits stays null. The row
// length is that of the QImage, 40 bytes for a width of 10.
int CBitmap::GetBitmap(BITMAP* bm) const {
  if (!bm || image_.isNull()) return 0;
  bm->bmType = 0;
  bm->bmWidth = image_.width();
  bm->bmHeight = image_.height();
  bm->bmWidthBytes = LONG(image_.bytesPerLine());
  bm->bmPlanes = 1;
  bm->bmBitsPixel = 32;
  bm->bmBits = nullptr;
  return int(sizeof(BITMAP));
}

// ---------------------------------------------------------------- regions

QRegion RoundRectRegion(int l, int t, int r, int b, int w, int h) {
  // Corners given in the wrong order are swapped, so the size below is negative in no case and
  // zero only for a flat rectangle.
  if (r < l) std::swap(l, r);
  if (b < t) std::swap(t, b);
  const int width = r - l, height = b - t;
  if (width <= 0 || height <= 0) return QRegion();
  // The corner ellipse can be no larger than the rectangle; when it is as large, the shape is a
  // full ellipse, which CreateEllipticRgn relies on.
  w = std::min(std::max(w, 0), width);
  h = std::min(std::max(h, 0), height);
  // A corner less than two pixels across has no visible rounding, so a plain rectangle is enough.
  if (w < 2 || h < 2) return QRegion(l, t, width, height);
  // a and bb are the half axes of the corner ellipse. The shape is built from one-pixel rows, each
  // drawn in from both sides by what the ellipse leaves free at that height; rows beyond the band
  // next to the top and bottom edges keep the full width.
  const double a = w / 2.0, bb = h / 2.0;
  QRegion region;
  const int band = int(std::ceil(bb));
  for (int row = 0; row < height; ++row) {
    // Distance of the row's centre from the nearer horizontal edge.
    const int fromEdge = std::min(row, height - 1 - row);
    int inset = 0;
    if (fromEdge < band) {
      const double dy = bb - (fromEdge + 0.5);
      const double k = 1.0 - (dy * dy) / (bb * bb);
      const double dx = a * std::sqrt(k > 0 ? k : 0);
      // With w and h of 8 both half axes are 4. Row 0 has dy 3.5 and dx about 1.94, so the inset
      // is 2; row 1 has dy 2.5 and dx about 3.12, inset 1; rows 2 and 3 round to 0. The bottom
      // rows mirror this through fromEdge.
      inset = int(std::lround(a - dx));
    }
    if (width - 2 * inset > 0) region += QRect(l + inset, t + row, width - 2 * inset, 1);
  }
  return region;
}

// An empty rectangle is still a success: the region counts as created and holds no pixel.
BOOL CRgn::CreateRectRgn(int l, int t, int r, int b) {
  CRect rc(l, t, r, b);
  rc.NormalizeRect();
  region_ = rc.IsRectEmpty() ? QRegion() : QRegion(rc.ToQRect());
  created_ = true;
  return TRUE;
}

BOOL CRgn::CreateRectRgnIndirect(const RECT* rc) {
  return rc ? CreateRectRgn(rc->left, rc->top, rc->right, rc->bottom) : FALSE;
}

BOOL CRgn::CreateRoundRectRgn(int l, int t, int r, int b, int w, int h) {
  region_ = RoundRectRegion(l, t, r, b, w, h);
  created_ = true;
  return TRUE;
}

// An ellipse is a rounded rectangle whose corners are as wide and high as the whole; abs allows
// for swapped edges.
BOOL CRgn::CreateEllipticRgn(int l, int t, int r, int b) {
  return CreateRoundRectRgn(l, t, r, b, std::abs(r - l), std::abs(b - t));
}

BOOL CRgn::CreateFromQRegion(const QRegion& region) {
  region_ = region;
  created_ = true;
  return TRUE;
}

// Both operands are copied before the result is stored, so this region may itself be one of them.
// A missing second operand counts as empty: AND then gives nothing, while OR, XOR and DIFF give
// the first operand. An unknown mode leaves the region unchanged.
int CRgn::CombineRgn(const CRgn* a, const CRgn* b, int mode) {
  if (!a) return RGN_ERROR;
  const QRegion ra = a->region_;
  const QRegion rb = b ? b->region_ : QRegion();
  switch (mode) {
    case RGN_AND: region_ = ra.intersected(rb); break;
    case RGN_OR: region_ = ra.united(rb); break;
    case RGN_XOR: region_ = ra.xored(rb); break;
    case RGN_DIFF: region_ = ra.subtracted(rb); break;
    case RGN_COPY: region_ = ra; break;
    default: return RGN_ERROR;
  }
  created_ = true;
  // NULLREGION tells of an empty result, not of a failure; that is RGN_ERROR.
  if (region_.isEmpty()) return NULLREGION;
  return region_.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

BOOL CRgn::PtInRegion(int x, int y) const { return region_.contains(QPoint(x, y)) ? TRUE : FALSE; }

int CRgn::GetRgnBox(RECT* rc) const {
  if (!rc) return RGN_ERROR;
  *rc = CRect::FromQRect(region_.boundingRect());
  if (region_.isEmpty()) {
    *rc = CRect();
    return NULLREGION;
  }
  return region_.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

int CRgn::OffsetRgn(int dx, int dy) {
  region_.translate(dx, dy);
  if (region_.isEmpty()) return NULLREGION;
  return region_.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// ---------------------------------------------------------------- the device context

namespace {

// Text, blits and raster operations are drawn in one of these two formats; a palette image, for
// instance, cannot be painted on at all.
QImage::Format PaintableFormat(const QImage& img) {
  return img.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
}

// Ascent used to place text in its cell (10 of 12 pixels for 宋体 12).
int CellAscent(int cell) { return (cell * 5 + 3) / 6; }

// Removes the mnemonic marks without underlining anything: "A&&B(&F)" becomes "A&B(F)", and a lone
// & at the end disappears.
QString ProcessPrefix(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (c == QLatin1Char('&')) {
      if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('&')) {
        out.append(c);
        ++i;
      }
      continue;
    }
    out.append(c);
  }
  return out;
}

// U+2E80 is where the East Asian blocks begin; everything from there up counts as a character a
// line may break beside.
bool IsWide(QChar c) { return c.unicode() >= 0x2E80; }

// A one-line cell drawn with an ellipsis at its end shows its text up to the
// first line break, and no glyph is narrower than a pixel: what lies beyond
// width + 1 characters can never be seen. Measuring and eliding only what
// may be seen keeps the cost of a cell that of its width, whatever the text
// (a stored message of megabytes in one list cell).
bool EndsInEllipsis(UINT fmt) {
  // Two cases need the whole text and are left out: a path ellipsis keeps the end of the text
  // visible, and DT_CALCRECT measures it in full.
  return (fmt & DT_SINGLELINE) && (fmt & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS)) && !(fmt & DT_PATH_ELLIPSIS) &&
         !(fmt & DT_CALCRECT);
}

bool IsLineBreak(uint32_t c) { return c == '\r' || c == '\n'; }

// The characters a cell of the width can show; a text cut here gets an
// ellipsis so that the elided line still says there is more.
size_t CellChars(int width) { return size_t(std::max(width, 0)) + 2; }

// The part of a GBK text a one-line cell can show, as the cell draws it.
QString CellText(std::string_view gbk, int width) {
  // One less than the QString overload allows, to leave room for the ellipsis. For a width of 10
  // at most 11 characters are taken; with the ellipsis these are 12, which the later pass in
  // DrawText accepts unchanged.
  const size_t most = CellChars(width) - 1;
  size_t i = 0;
  while (i < gbk.size() && IsLineBreak(uint8_t(gbk[i]))) ++i;  // a leading break ends nothing
  const size_t start = i;
  size_t chars = 0;
  while (i < gbk.size() && chars < most && !IsLineBreak(uint8_t(gbk[i]))) {
    // A GBK lead byte, 0x81 or above, takes its second byte along, so a character is never cut in
    // half. A lead byte that is the last byte of the text counts alone.
    i += (uint8_t(gbk[i]) >= 0x81 && i + 1 < gbk.size()) ? 2 : 1;
    ++chars;
  }
  // Decoding only this stretch is what makes a very long text cheap.
  QString text = AnsiToQString(gbk.substr(start, i - start));
  while (i < gbk.size() && IsLineBreak(uint8_t(gbk[i]))) ++i;  // nor does a trailing one
  // Something other than line breaks follows, be it the rest of a long line or a second line, so
  // the cell has to show that there is more.
  if (i < gbk.size()) text.append(QChar(0x2026));
  return text;
}

// The same rule for text already decoded. "abc" followed by a line break gives "abc", while "abc",
// a break and "d" gives "abc" with an ellipsis.
QString CellText(const QString& text, int width) {
  const qsizetype most = qsizetype(CellChars(width));
  qsizetype start = 0;
  while (start < text.size() && IsLineBreak(text.at(start).unicode())) ++start;
  qsizetype end = start;
  while (end < text.size() && end - start < most && !IsLineBreak(text.at(end).unicode())) ++end;
  // The usual short text comes back as it is, without building a new string.
  if (start == 0 && end == text.size()) return text;
  qsizetype rest = end;
  while (rest < text.size() && IsLineBreak(text.at(rest).unicode())) ++rest;
  if (rest == text.size()) return text.mid(start, end - start);
  // A character outside the basic plane takes two units; stepping back one keeps the cut from
  // leaving half of it.
  if (end > start && text.at(end - 1).isHighSurrogate()) --end;
  return text.mid(start, end - start) + QChar(0x2026);
}

// Greedy wrapping: breaks after blanks and between wide characters; a word
// longer than the width stays whole on its line, as DrawText does.
QStringList WrapLine(const QString& line, const QFontMetrics& fm, int width) {
  // Tokens are single blanks, single wide characters and runs of anything else; joined in order
  // they give the line back. "ab 删除" gives "ab", a blank, "删" and "除", so a break may come before
  // either Chinese character.
  QStringList out;
  QStringList tokens;
  QString cur;
  for (QChar c : line) {
    if (c == QLatin1Char(' ') || IsWide(c)) {
      if (!cur.isEmpty()) { tokens << cur; cur.clear(); }
      tokens << QString(c);
    } else {
      cur.append(c);
    }
  }
  if (!cur.isEmpty()) tokens << cur;
  // A line ends without its trailing blanks.
  auto trimmed = [](QString r) {
    while (r.endsWith(QLatin1Char(' '))) r.chop(1);
    return r;
  };
  QString row;
  for (const QString& tok : tokens) {
    const QString trial = row + tok;
    // The row is measured without its trailing blanks, so blanks alone never force a break. An
    // empty row takes its token whatever the width, which is how an overlong word stays whole and
    // why the loop needs no special case for it.
    if (!row.isEmpty() && tok != QLatin1String(" ") && fm.horizontalAdvance(trimmed(trial)) > width) {
      out << trimmed(row);
      row = tok;
    } else if (row.isEmpty() && tok == QLatin1String(" ") && !out.isEmpty()) {
      continue;  // no blank at the start of a wrapped line
    } else {
      row = trial;
    }
  }
  // Added even when empty, so a blank line of the text still takes up one line of height.
  out << trimmed(row);
  return out;
}

}  // namespace

CDC::CDC() = default;

CDC::~CDC() { EndPainting(); }

// Closes the painter and forgets the bitmap. Pens, brushes, fonts, colours, clip and origin stay
// as they were.
BOOL CDC::CreateCompatibleDC(CDC*) {
  EndPainting();
  bitmap_ = nullptr;
  return TRUE;
}

BOOL CDC::DeleteDC() {
  EndPainting();
  bitmap_ = nullptr;
  return TRUE;
}

// Closes any earlier painter first, since a device takes only one at a time. When begin fails,
// painter and device are both cleared: the drawing methods test nothing but painter_, so a painter
// that is set has to be an active one.
void CDC::BeginOn(QPaintDevice* device) {
  EndPainting();
  if (!device) return;
  device_ = device;
  painter_ = std::make_unique<QPainter>();
  if (!painter_->begin(device)) {
    painter_.reset();
    device_ = nullptr;
    return;
  }
  // Shapes and scaled pictures must keep hard pixel edges. Text smoothing stays on here and is
  // turned off by the font itself where it uses pixel strikes.
  painter_->setRenderHint(QPainter::Antialiasing, false);
  painter_->setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter_->setRenderHint(QPainter::TextAntialiasing, true);
  // A new painter knows neither clip nor origin; those set on the context earlier are carried over
  // here.
  ApplyClip();
}

// May be called repeatedly. The bitmap stays selected, so GetPixel and blits that use this context
// as their source still read it.
void CDC::EndPainting() {
  if (painter_) {
    if (painter_->isActive()) painter_->end();
    painter_.reset();
  }
  device_ = nullptr;
}

void CDC::ApplyClip() {
  if (!painter_) return;
  // The clip is stored in device pixels, so it has to be set with no translation in force; the
  // origin comes back afterwards. In the other order the clip would be shifted by the origin.
  painter_->resetTransform();
  if (hasClip_) {
    // An empty clip region with hasClip_ set means that nothing is drawn, which differs from
    // having no clip.
    painter_->setClipRegion(clip_);
  } else {
    painter_->setClipping(false);
  }
  painter_->setTransform(QTransform::fromTranslate(origin_.x, origin_.y));
}

QPainter* CDC::GetPainter() { return painter_.get(); }

// The painter is opened on the bitmap's own image, not on a copy. While the bitmap is selected it
// must stay alive and keep that image. Selecting null, or a bitmap without an image, leaves the
// context without a painter.
CBitmap* CDC::SelectObject(CBitmap* bitmap) {
  CBitmap* prev = bitmap_;
  EndPainting();
  bitmap_ = bitmap;
  if (bitmap_ && !bitmap_->Image().isNull()) {
    QImage& img = bitmap_->Image();
    const QImage::Format f = PaintableFormat(img);
    // Converting replaces the pixel buffer, so it has to happen before the painter opens. The new
    // format stays with the bitmap after it is deselected.
    if (img.format() != f) img = img.convertToFormat(f);
    BeginOn(&img);
  }
  return prev;
}

CFont* CDC::SelectObject(CFont* font) {
  CFont* prev = font_;
  font_ = font;
  return prev;
}

// Cancels a stock or null pen chosen before. A null pointer here does not mean no pen: lines are
// then solid, black and one pixel wide.
CPen* CDC::SelectObject(CPen* pen) {
  CPen* prev = pen_;
  pen_ = pen;
  nullPen_ = false;
  stockPenSel_ = false;
  return prev;
}

// Works like the pen: a null pointer cancels the stock choice and fills come out white; only
// NULL_BRUSH turns filling off.
CBrush* CDC::SelectObject(CBrush* brush) {
  CBrush* prev = brush_;
  brush_ = brush;
  nullBrush_ = false;
  stockBrushSel_ = false;
  return prev;
}

// Each brush or pen case sets the pointer, the null flag and the stock flag together, because the
// drawing code looks at all three. Nothing is returned, so SaveDC and RestoreDC are the way back
// to the former object.
void CDC::SelectStockObject(int index) {
  switch (index) {
    case NULL_BRUSH: brush_ = nullptr; nullBrush_ = true; stockBrushSel_ = false; break;
    case WHITE_BRUSH: brush_ = nullptr; nullBrush_ = false; stockBrushSel_ = true; stockBrush_ = 0xFFFFFF; break;
    case BLACK_BRUSH: brush_ = nullptr; nullBrush_ = false; stockBrushSel_ = true; stockBrush_ = 0; break;
    case NULL_PEN: pen_ = nullptr; nullPen_ = true; stockPenSel_ = false; break;
    case WHITE_PEN: pen_ = nullptr; nullPen_ = false; stockPenSel_ = true; stockPen_ = 0xFFFFFF; break;
    case BLACK_PEN: pen_ = nullptr; nullPen_ = false; stockPenSel_ = true; stockPen_ = 0; break;
    case SYSTEM_FONT:
    case DEFAULT_GUI_FONT: font_ = nullptr; break;
    default: break;
  }
}

COLORREF CDC::SetTextColor(COLORREF c) {
  const COLORREF prev = textColor_;
  textColor_ = c & 0xFFFFFF;
  return prev;
}

COLORREF CDC::SetBkColor(COLORREF c) {
  const COLORREF prev = bkColor_;
  bkColor_ = c & 0xFFFFFF;
  return prev;
}

// A value other than TRANSPARENT or OPAQUE changes nothing; the answer is still the current mode.
int CDC::SetBkMode(int mode) {
  const int prev = bkMode_;
  if (mode == TRANSPARENT || mode == OPAQUE) bkMode_ = mode;
  return prev;
}

// Takes logical coordinates; the painter's translation adds the origin.
void CDC::FillPixels(const QRect& r, COLORREF c) {
  if (!painter_ || r.isEmpty()) return;
  painter_->fillRect(r, ColorFromRef(c));
}

// Also sets the background colour, so opaque text drawn afterwards stands on the same colour.
// Sizes may be negative: the rectangle is put in order first, so a width of -1 fills the column
// left of x.
void CDC::FillSolidRect(const RECT& rc, COLORREF c) {
  CRect r(rc);
  r.NormalizeRect();
  bkColor_ = c & 0xFFFFFF;
  FillPixels(r.ToQRect(), c);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF c) {
  FillSolidRect(CRect(x, y, x + cx, y + cy), c);
}

// Unlike FillSolidRect this neither puts swapped edges in order nor touches the background colour.
void CDC::FillRect(const RECT* rc, CBrush* brush) {
  if (!rc || !brush || brush->IsNull()) return;
  CRect r(*rc);
  if (r.IsRectEmpty()) return;
  FillPixels(r.ToQRect(), brush->color());
}

// The frame lies inside the rectangle, one pixel thick, and uses the brush, not the pen.
void CDC::FrameRect(const RECT* rc, CBrush* brush) {
  if (!rc || !brush || brush->IsNull()) return;
  const CRect r(*rc);
  if (r.IsRectEmpty()) return;
  const COLORREF c = brush->color();
  FillPixels(QRect(r.left, r.top, r.Width(), 1), c);
  FillPixels(QRect(r.left, r.bottom - 1, r.Width(), 1), c);
  FillPixels(QRect(r.left, r.top, 1, r.Height()), c);
  FillPixels(QRect(r.right - 1, r.top, 1, r.Height()), c);
}

void CDC::Draw3dRect(const RECT& rc, COLORREF topLeft, COLORREF bottomRight) {
  const CRect r(rc);
  Draw3dRect(r.left, r.top, r.Width(), r.Height(), topLeft, bottomRight);
}

// For 0, 0, 10, 10 the first two strips cover columns 0 to 8 of row 0 and rows 0 to 8 of column 0.
// The strips of size -1 then fill column 9 and row 9 over their full length, so the top-right and
// bottom-left corners get the second colour, which also remains as the background colour.
void CDC::Draw3dRect(int x, int y, int cx, int cy, COLORREF topLeft, COLORREF bottomRight) {
  FillSolidRect(x, y, cx - 1, 1, topLeft);
  FillSolidRect(x, y, 1, cy - 1, topLeft);
  FillSolidRect(x + cx, y, -1, cy, bottomRight);
  FillSolidRect(x, y + cy, cx, -1, bottomRight);
}

BOOL CDC::Rectangle(int l, int t, int r, int b) {
  CRect rc(l, t, r, b);
  rc.NormalizeRect();
  const bool haveBrush = !nullBrush_;
  // A selected brush comes first, then a stock brush, then white.
  const COLORREF brushColor = brush_ ? brush_->color() : stockBrushSel_ ? stockBrush_ : 0xFFFFFF;
  const bool havePen = !nullPen_ && !(pen_ && pen_->style() == PS_NULL);
  if (!havePen) {
    // Without a pen the shape is one pixel smaller each way, as in GDI: 0, 0, 10, 10 fills columns
    // and rows 0 to 8.
    if (haveBrush) FillPixels(QRect(rc.left, rc.top, rc.Width() - 1, rc.Height() - 1), brushColor);
    return TRUE;
  }
  const int w = pen_ ? pen_->width() : 1;
  const COLORREF pc = pen_ ? pen_->color() : stockPenSel_ ? stockPen_ : 0;
  if (haveBrush) {
    // When the border takes up the whole rectangle, this inner one has no size left and FillPixels
    // skips it.
    FillPixels(QRect(rc.left + w, rc.top + w, rc.Width() - 2 * w, rc.Height() - 2 * w), brushColor);
  }
  FillPixels(QRect(rc.left, rc.top, rc.Width(), w), pc);
  FillPixels(QRect(rc.left, rc.bottom - w, rc.Width(), w), pc);
  FillPixels(QRect(rc.left, rc.top, w, rc.Height()), pc);
  FillPixels(QRect(rc.right - w, rc.top, w, rc.Height()), pc);
  return TRUE;
}

BOOL CDC::RoundRect(int l, int t, int r, int b, int w, int h) {
  if (!painter_) return FALSE;
  const QRegion region = RoundRectRegion(l, t, r, b, w, h);
  const bool havePen = !nullPen_ && !(pen_ && pen_->style() == PS_NULL);
  const COLORREF pc = pen_ ? pen_->color() : stockPenSel_ ? stockPen_ : 0;
  const COLORREF bc = brush_ ? brush_->color() : stockBrushSel_ ? stockBrush_ : 0xFFFFFF;
  if (havePen) {
    for (const QRect& rr : region) painter_->fillRect(rr, ColorFromRef(pc));
    if (!nullBrush_) {
      // Painted over the full shape, this leaves a ring of one pixel in the pen's colour. The
      // corner diameters shrink by two, one pixel for each side, so that a corner of 8 gets an
      // inner corner of 6 and the curves run side by side.
      const QRegion inner = RoundRectRegion(l + 1, t + 1, r - 1, b - 1, std::max(w - 2, 0), std::max(h - 2, 0));
      for (const QRect& rr : inner) painter_->fillRect(rr, ColorFromRef(bc));
    }
  } else if (!nullBrush_) {
    for (const QRect& rr : region) painter_->fillRect(rr, ColorFromRef(bc));
  }
  return TRUE;
}

BOOL CDC::Ellipse(int l, int t, int r, int b) {
  return RoundRect(l, t, r, b, std::abs(r - l), std::abs(b - t));
}

CPoint CDC::MoveTo(int x, int y) {
  const CPoint prev = pos_;
  pos_ = CPoint(x, y);
  return prev;
}

// Leaves out the end point on the one-pixel solid paths, as GDI does, so lines that follow one
// another do not paint a joint twice.
void CDC::PlotLine(int x0, int y0, int x1, int y1) {
  if (!painter_) return;
  if (nullPen_ || (pen_ && pen_->style() == PS_NULL)) return;
  const COLORREF pc = pen_ ? pen_->color() : stockPenSel_ ? stockPen_ : 0;
  const int width = pen_ ? pen_->width() : 1;
  const int style = pen_ ? pen_->style() : PS_SOLID;
  // Wide and patterned lines are left to Qt; a style other than dash or dot is drawn solid. The
  // flat cap keeps a wide line from reaching past its ends.
  if (width > 1 || style != PS_SOLID) {
    QPen qp(ColorFromRef(pc), width, style == PS_DASH ? Qt::DashLine : style == PS_DOT ? Qt::DotLine : Qt::SolidLine);
    qp.setCapStyle(Qt::FlatCap);
    painter_->setPen(qp);
    painter_->drawLine(QPoint(x0, y0), QPoint(x1, y1));
    return;
  }
  const QColor qc = ColorFromRef(pc);
  if (y0 == y1) {
    if (x0 == x1) return;
    // Going left the filled strip starts one pixel after the end point: from 5 to 2 it starts at 3
    // with a length of 3, covering 3, 4 and 5.
    const int a = x0 < x1 ? x0 : x1 + 1;
    const int n = std::abs(x1 - x0);
    painter_->fillRect(QRect(a, y0, n, 1), qc);
    return;
  }
  if (x0 == x1) {
    const int a = y0 < y1 ? y0 : y1 + 1;
    const int n = std::abs(y1 - y0);
    painter_->fillRect(QRect(x0, a, 1, n), qc);
    return;
  }
  // Bresenham, the end point left out.
  int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
  int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  int x = x0, y = y0;
  while (!(x == x1 && y == y1)) {
    painter_->fillRect(QRect(x, y, 1, 1), qc);
    // Both tests use the value from before either step, so one pass can move in x and y together.
    // From 0,0 to 3,1 the pixels are 0,0 then 1,0 then 2,1, and the loop stops on reaching 3,1.
    const int e2 = 2 * err;
    if (e2 >= dy) { err += dy; x += sx; }
    if (e2 <= dx) { err += dx; y += sy; }
  }
}

// The current position moves even when nothing could be drawn.
BOOL CDC::LineTo(int x, int y) {
  PlotLine(pos_.x, pos_.y, x, y);
  pos_ = CPoint(x, y);
  return TRUE;
}

// Each inner point is drawn as the start of the next segment, and the last point is left out.
// Unlike LineTo, the current position stays where it was.
BOOL CDC::Polyline(const POINT* points, int count) {
  if (!points || count < 2) return FALSE;
  const CPoint saved = pos_;
  for (int i = 1; i < count; ++i) PlotLine(points[i - 1].x, points[i - 1].y, points[i].x, points[i].y);
  pos_ = saved;
  return TRUE;
}

// Answers the colour asked for, without its top byte, even if the clip kept the pixel from being
// drawn.
COLORREF CDC::SetPixel(int x, int y, COLORREF c) {
  if (!painter_) return CLR_INVALID;
  painter_->fillRect(QRect(x, y, 1, 1), ColorFromRef(c));
  return c & 0xFFFFFF;
}

COLORREF CDC::GetPixel(int x, int y) const {
  if (!bitmap_) return CLR_INVALID;
  // The image is read directly and not through the painter, so the origin has to be added by hand.
  // A context without a bitmap, such as one for a window, has nothing to read.
  return PixelRef(bitmap_->Image(), x + origin_.x, y + origin_.y);
}

// ----- text

int CDC::DrawText(const std::string& text, RECT* rc, UINT format) {
  // Shortens the text while it is still GBK bytes, so the hidden rest is never decoded.
  if (rc && EndsInEllipsis(format)) return DrawText(CellText(text, rc->right - rc->left), rc, format);
  return DrawText(AnsiToQString(text), rc, format);
}

int CDC::DrawText(const char* text, int count, RECT* rc, UINT format) {
  if (!text) return 0;
  // The count is in bytes, two for a Chinese character; a negative count means the text ends with
  // a zero.
  const size_t n = count < 0 ? std::strlen(text) : size_t(count);
  if (rc && EndsInEllipsis(format)) return DrawText(CellText(std::string_view(text, n), rc->right - rc->left), rc, format);
  return DrawText(AnsiToQString(std::string_view(text, n)), rc, format);
}

// Marks, cell cut, tabs, lines and ellipses are settled in this order before anything is measured,
// so DT_CALCRECT and a real drawing with the same width and flags agree on the lines. Measuring
// needs no painter.
int CDC::DrawText(const QString& textIn, RECT* rcp, UINT fmt) {
  if (!rcp) return 0;
  CRect rc(*rcp);
  const CFont& font = CurrentFont();
  const QFontMetrics fm(font.GetQFont());
  const int lineH = font.GetCellHeight();
  QString text = (fmt & DT_NOPREFIX) ? textIn : ProcessPrefix(textIn);
  // Texts that arrive as QString have not been shortened yet, and removing the marks may have
  // changed the length of the others.
  if (EndsInEllipsis(fmt)) text = CellText(text, rc.Width());
  if (fmt & DT_EXPANDTABS) text.replace(QLatin1Char('\t'), QStringLiteral("        "));

  QStringList lines;
  if (fmt & DT_SINGLELINE) {
    // Line breaks are dropped, not turned into blanks: the two parts of a broken text are drawn
    // directly side by side.
    text.remove(QLatin1Char('\r'));
    text.remove(QLatin1Char('\n'));
    lines << text;
  } else {
    QString t = text;
    // The pair must go first; replacing the single \r beforehand would turn each \r\n into two
    // breaks.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList raw = t.split(QLatin1Char('\n'));
    for (const QString& l : raw) {
      if (fmt & DT_WORDBREAK) lines << WrapLine(l, fm, rc.Width());
      else lines << l;
    }
  }
  if (fmt & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS | DT_PATH_ELLIPSIS)) {
    // DT_WORD_ELLIPSIS is treated like DT_END_ELLIPSIS and may cut inside a word. The path form
    // wins when several are set.
    const Qt::TextElideMode mode = (fmt & DT_PATH_ELLIPSIS) ? Qt::ElideMiddle : Qt::ElideRight;
    for (QString& l : lines) {
      if (fm.horizontalAdvance(l) > rc.Width()) l = fm.elidedText(l, mode, std::max(rc.Width(), 0));
    }
  }
  int maxW = 0;
  for (const QString& l : lines) maxW = std::max(maxW, int(fm.horizontalAdvance(l)));
  const int total = int(lines.size()) * lineH;

  if (fmt & DT_CALCRECT) {
    // Only the right and bottom edges change. With DT_WORDBREAK the lines were wrapped at the
    // width passed in, so the caller must set that width beforehand; the answer may be narrower,
    // or wider if a single word does not fit.
    rcp->right = rcp->left + maxW;
    rcp->bottom = rcp->top + total;
    return total;
  }

  int y = rc.top;
  if (fmt & DT_SINGLELINE) {
    // In a rectangle 20 high a 12-pixel line starts 4 below the top. One lower than the line gives
    // a negative offset and cuts the text above and below. Text of several lines stays at the top
    // whatever these flags say.
    if (fmt & DT_VCENTER) y = rc.top + (rc.Height() - lineH) / 2;
    else if (fmt & DT_BOTTOM) y = rc.bottom - lineH;
  }
  const int firstY = y;
  if (painter_) {
    const bool clip = !(fmt & DT_NOCLIP);
    if (clip) {
      // Saving the painter lets the clip to the rectangle be undone after the lines; intersecting
      // keeps the context's own clip in force meanwhile.
      painter_->save();
      painter_->setClipRect(rc.ToQRect(), Qt::IntersectClip);
    }
    for (const QString& l : lines) {
      const int tw = fm.horizontalAdvance(l);
      int x = rc.left;
      if (fmt & DT_CENTER) x = rc.left + (rc.Width() - tw) / 2;
      else if (fmt & DT_RIGHT) x = rc.right - tw;
      DrawTextLine(x, y, l);
      y += lineH;
    }
    if (clip) painter_->restore();
  }
  // For a placed single line the answer is the distance from the rectangle's top to the bottom of
  // the text: 4 + 12 = 16 in the example of a 20-pixel rectangle.
  if ((fmt & DT_SINGLELINE) && (fmt & (DT_VCENTER | DT_BOTTOM))) return firstY - rc.top + lineH;
  return total;
}

// y is the top of the cell, while Qt places text by its baseline, so the ascent is added: 10 for a
// cell of 12, 13 for one of 16.
void CDC::DrawTextLine(int x, int y, const QString& text) {
  if (!painter_ || text.isEmpty()) return;
  const CFont& font = CurrentFont();
  const int cell = font.GetCellHeight();
  const QFontMetrics fm(font.GetQFont());
  if (bkMode_ == OPAQUE) {
    // The background is exactly one cell high, whatever height Qt gives the face, so stacked lines
    // do not paint over each other.
    painter_->fillRect(QRect(x, y, fm.horizontalAdvance(text), cell), ColorFromRef(bkColor_));
  }
  painter_->setFont(font.GetQFont());
  painter_->setPen(ColorFromRef(textColor_));
  painter_->drawText(QPoint(x, y + CellAscent(cell)), text);
}

BOOL CDC::TextOut(int x, int y, const std::string& text) { return TextOut(x, y, AnsiToQString(text)); }

BOOL CDC::TextOut(int x, int y, const QString& text) {
  DrawTextLine(x, y, text);
  return TRUE;
}

CSize CDC::GetTextExtent(const std::string& text) const { return GetTextExtent(AnsiToQString(text)); }

CSize CDC::GetTextExtent(const char* text, int count) const {
  // A null text has no width but still the height of a line.
  if (!text) return CSize(0, CurrentFont().GetCellHeight());
  const size_t n = count < 0 ? std::strlen(text) : size_t(count);
  return GetTextExtent(AnsiToQString(std::string_view(text, n)));
}

// Measures the text as one line, with & signs counted as drawn characters; DrawText with
// DT_CALCRECT is the one that treats marks and line breaks.
CSize CDC::GetTextExtent(const QString& text) const {
  const CFont& font = CurrentFont();
  const QFontMetrics fm(font.GetQFont());
  return CSize(fm.horizontalAdvance(text), font.GetCellHeight());
}

BOOL CDC::GetTextMetrics(TEXTMETRIC* tm) const {
  if (!tm) return FALSE;
  const CFont& font = CurrentFont();
  const QFontMetrics fm(font.GetQFont());
  const int cell = font.GetCellHeight();
  tm->tmHeight = cell;
  // Ascent and descent come from the cell and add up to it, 10 and 2 for a cell of 12, so they
  // agree with where DrawTextLine puts the baseline.
  tm->tmAscent = CellAscent(cell);
  tm->tmDescent = cell - tm->tmAscent;
  tm->tmInternalLeading = 0;
  tm->tmExternalLeading = 0;
  tm->tmAveCharWidth = fm.horizontalAdvance(QLatin1Char('x'));
  tm->tmMaxCharWidth = fm.maxWidth();
  tm->tmWeight = font.GetQFont().weight();
  return TRUE;
}

// The light copy goes first, one pixel right and down, and the grey one over it. The mode must be
// transparent, or the background of the second copy would wipe out the first. Colour and mode are
// put back at the end.
void CDC::DrawDisabledText(int x, int y, const QString& text) {
  const COLORREF savedText = textColor_;
  const int savedMode = bkMode_;
  bkMode_ = TRANSPARENT;
  textColor_ = GetSysColor(COLOR_BTNHIGHLIGHT);
  DrawTextLine(x + 1, y + 1, text);
  textColor_ = GetSysColor(COLOR_GRAYTEXT);
  DrawTextLine(x, y, text);
  textColor_ = savedText;
  bkMode_ = savedMode;
}

// ----- blits

QImage CDC::SourceImage(CDC* src) const {
  // The image returned shares its pixels with the bitmap. A missing context or bitmap gives a null
  // image, which the blits then refuse.
  if (!src || !src->bitmap_) return QImage();
  return src->bitmap_->Image();
}

BOOL CDC::BitBlt(int x, int y, int w, int h, CDC* src, int xs, int ys, DWORD rop) {
  // These operations read no source, so they work even when src is null.
  if (rop == BLACKNESS || rop == WHITENESS || rop == DSTINVERT || rop == PATCOPY) {
    return BitBlt(x, y, w, h, QImage(), 0, 0, rop);
  }
  if (!src) return FALSE;
  QImage img = SourceImage(src);
  // When a context copies within itself, source and target may overlap; reading from a separate
  // copy keeps pixels already moved from being read again.
  if (src == this && !img.isNull()) img = img.copy();
  // The source position is logical in the source context; adding its origin gives the pixel in its
  // bitmap.
  return BitBlt(x, y, w, h, img, xs + src->origin_.x, ys + src->origin_.y, rop);
}

BOOL CDC::BitBlt(int x, int y, int w, int h, const QImage& src, int xs, int ys, DWORD rop) {
  if (!painter_ || w <= 0 || h <= 0) return FALSE;
  const QRect dst(x, y, w, h);
  switch (rop) {
    case BLACKNESS: painter_->fillRect(dst, Qt::black); return TRUE;
    case WHITENESS: painter_->fillRect(dst, Qt::white); return TRUE;
    case PATCOPY: {
      const COLORREF bc = brush_ ? brush_->color() : stockBrushSel_ ? stockBrush_ : 0xFFFFFF;
      if (!nullBrush_) painter_->fillRect(dst, ColorFromRef(bc));
      return TRUE;
    }
    case DSTINVERT:
      painter_->save();
      painter_->setCompositionMode(QPainter::RasterOp_NotDestination);
      // The fill colour has no effect here, since the operation only inverts what is already
      // there.
      painter_->fillRect(dst, Qt::black);
      painter_->restore();
      return TRUE;
    default: break;
  }
  if (src.isNull()) return FALSE;
  // Only the part of the source rectangle inside the bitmap is copied.
  QRect srcRect(xs, ys, w, h);
  const QRect inside = srcRect.intersected(src.rect());
  // A source rectangle wholly outside the bitmap is a success that draws nothing.
  if (inside.isEmpty()) return TRUE;
  // Moves the target by as much as was cut off: with xs of -3 the copy starts at bitmap column 0
  // and at target column x + 3, so the remaining pixels land where they belong.
  const QPoint at(x + (inside.left() - xs), y + (inside.top() - ys));
  painter_->save();
  switch (rop) {
    case SRCAND: painter_->setCompositionMode(QPainter::RasterOp_SourceAndDestination); break;
    case SRCPAINT: painter_->setCompositionMode(QPainter::RasterOp_SourceOrDestination); break;
    case SRCINVERT: painter_->setCompositionMode(QPainter::RasterOp_SourceXorDestination); break;
    default: painter_->setCompositionMode(QPainter::CompositionMode_Source); break;
  }
  if (src.hasAlphaChannel() && rop == SRCCOPY) {
    // A bitmap copy ignores the alpha of its pixels.
    painter_->drawImage(at, src.copy(inside).convertToFormat(QImage::Format_RGB32));
  } else {
    painter_->drawImage(at, src, inside);
  }
  painter_->restore();
  return TRUE;
}

BOOL CDC::StretchBlt(int x, int y, int w, int h, CDC* src, int xs, int ys, int ws, int hs, DWORD rop) {
  if (!src) return FALSE;
  QImage img = SourceImage(src);
  if (src == this && !img.isNull()) img = img.copy();
  return StretchBlt(x, y, w, h, img, xs + src->origin_.x, ys + src->origin_.y, ws, hs, rop);
}

BOOL CDC::StretchBlt(int x, int y, int w, int h, const QImage& src, int xs, int ys, int ws, int hs,
                     DWORD rop) {
  if (!painter_ || src.isNull() || w <= 0 || h <= 0 || ws <= 0 || hs <= 0) return FALSE;
  // Equal sizes need no scaling, and BitBlt also trims a source rectangle that reaches outside the
  // bitmap.
  if (ws == w && hs == h) return BitBlt(x, y, w, h, src, xs, ys, rop);
  painter_->save();
  painter_->setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter_->setCompositionMode(QPainter::CompositionMode_Source);
  // The copy mode would carry the alpha into the target, so it is removed first.
  const QImage opaque = src.hasAlphaChannel() ? src.convertToFormat(QImage::Format_RGB32) : src;
  painter_->drawImage(QRect(x, y, w, h), opaque, QRect(xs, ys, ws, hs));
  painter_->restore();
  return TRUE;
}

BOOL CDC::TransparentBlt(int x, int y, int w, int h, CDC* src, int xs, int ys, int ws, int hs,
                         COLORREF key) {
  if (!src) return FALSE;
  return TransparentBlt(x, y, w, h, SourceImage(src), xs + src->origin_.x, ys + src->origin_.y, ws,
                        hs, key);
}

BOOL CDC::TransparentBlt(int x, int y, int w, int h, const QImage& src, int xs, int ys, int ws,
                         int hs, COLORREF key) {
  if (!painter_ || src.isNull() || w <= 0 || h <= 0 || ws <= 0 || hs <= 0) return FALSE;
  QRect srcRect(xs, ys, ws, hs);
  if (!src.rect().contains(srcRect)) return FALSE;  // as the system refuses it
  QImage part = src.copy(srcRect).convertToFormat(QImage::Format_ARGB32);
  // A COLORREF holds red in its lowest byte and a QRgb holds it in the third, so the key is
  // converted before it is compared; alpha is masked off on both sides.
  const QRgb keyRgb = ColorrefToArgb(key) & 0xFFFFFF;
  for (int row = 0; row < part.height(); ++row) {
    auto* line = reinterpret_cast<QRgb*>(part.scanLine(row));
    for (int col = 0; col < part.width(); ++col) {
      // Pixels of the key colour become fully transparent and all others fully opaque, whatever
      // alpha the source had. The match is exact. It is done before scaling, and smoothing is off,
      // so no mixture of key and picture shows at the edges.
      line[col] = (line[col] & 0xFFFFFF) == keyRgb ? 0 : (line[col] | 0xFF000000u);
    }
  }
  painter_->save();
  painter_->setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter_->setCompositionMode(QPainter::CompositionMode_SourceOver);
  painter_->drawImage(QRect(x, y, w, h), part);
  painter_->restore();
  return TRUE;
}

BOOL CDC::AlphaBlend(int x, int y, int w, int h, CDC* src, int xs, int ys, int ws, int hs,
                     BLENDFUNCTION blend) {
  if (!src) return FALSE;
  return AlphaBlend(x, y, w, h, SourceImage(src), xs + src->origin_.x, ys + src->origin_.y, ws, hs,
                    blend);
}

BOOL CDC::AlphaBlend(int x, int y, int w, int h, const QImage& src, int xs, int ys, int ws, int hs,
                     BLENDFUNCTION blend) {
  if (!painter_ || src.isNull() || w <= 0 || h <= 0 || ws <= 0 || hs <= 0) return FALSE;
  const QRect srcRect(xs, ys, ws, hs);
  // The source rectangle has to lie wholly inside the picture; it is refused, not trimmed as in
  // BitBlt.
  if (!src.rect().contains(srcRect)) return FALSE;
  QImage part = src.copy(srcRect);
  // The alpha of the pixels counts only when the caller asks for it. Otherwise the conversion
  // makes each pixel opaque and the constant alpha alone decides.
  part = (blend.AlphaFormat & AC_SRC_ALPHA) ? part.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                                            : part.convertToFormat(QImage::Format_RGB32);
  painter_->save();
  painter_->setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter_->setCompositionMode(QPainter::CompositionMode_SourceOver);
  // Scales 0 to 255 to Qt's 0 to 1 and multiplies with any pixel alpha: 255 leaves the picture as
  // it is, 0 draws nothing visible.
  painter_->setOpacity(blend.SourceConstantAlpha / 255.0);
  painter_->drawImage(QRect(x, y, w, h), part);
  painter_->restore();
  return TRUE;
}

// Unlike StretchBlt this respects the alpha of the picture, and a source part reaching outside the
// image is refused.
BOOL CDC::DrawImageNearest(const RECT& dst, const QImage& image, const QRect& src) {
  const CRect r(dst);
  if (!painter_ || image.isNull() || r.IsRectEmpty() || src.isEmpty()) return FALSE;
  if (!image.rect().contains(src)) return FALSE;
  painter_->save();
  painter_->setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter_->setCompositionMode(QPainter::CompositionMode_SourceOver);
  painter_->drawImage(r.ToQRect(), image, src);
  painter_->restore();
  return TRUE;
}

// Drawn in the painter's normal mode, so transparent pixels let the target show through; BitBlt is
// the one that ignores alpha.
void CDC::DrawImage(int x, int y, const QImage& image) {
  if (!painter_ || image.isNull()) return;
  painter_->drawImage(QPoint(x, y), image);
}

void CDC::DrawImage(const RECT& dst, const QImage& image, bool smooth) {
  if (!painter_ || image.isNull()) return;
  const CRect r(dst);
  if (r.IsRectEmpty()) return;
  painter_->save();
  painter_->setRenderHint(QPainter::SmoothPixmapTransform, smooth);
  painter_->drawImage(r.ToQRect(), image);
  painter_->restore();
}

// ----- clipping and origin

int CDC::IntersectClipRect(int l, int t, int r, int b) {
  CRect rc(l, t, r, b);
  rc.NormalizeRect();
  // The clip is kept in device pixels, so the logical rectangle is shifted by the origin now; a
  // later change of origin then leaves the clip where it is.
  rc.OffsetRect(origin_.x, origin_.y);
  const QRegion add = rc.IsRectEmpty() ? QRegion() : QRegion(rc.ToQRect());
  // A clip can only shrink this way. With none set, the rectangle itself becomes the clip.
  clip_ = hasClip_ ? clip_.intersected(add) : add;
  hasClip_ = true;
  ApplyClip();
  return clip_.isEmpty() ? NULLREGION : SIMPLEREGION;
}

int CDC::ExcludeClipRect(int l, int t, int r, int b) {
  CRect rc(l, t, r, b);
  rc.NormalizeRect();
  rc.OffsetRect(origin_.x, origin_.y);
  if (!hasClip_) {
    // A hole can only be cut out of an existing region, so one covering the whole device is made
    // first, or a very large one while no device is open.
    const QRect all = device_ ? QRect(0, 0, device_->width(), device_->height()) : QRect(0, 0, 32767, 32767);
    clip_ = QRegion(all);
    hasClip_ = true;
  }
  clip_ = clip_.subtracted(QRegion(rc.ToQRect()));
  ApplyClip();
  return clip_.isEmpty() ? NULLREGION : COMPLEXREGION;
}

// The region is taken in device pixels and, unlike the rectangles above, is not shifted by the
// origin. It is copied, so the caller may change or delete it afterwards. Null removes the clip
// altogether.
int CDC::SelectClipRgn(CRgn* rgn) {
  if (!rgn) {
    hasClip_ = false;
    clip_ = QRegion();
  } else {
    clip_ = rgn->GetQRegion();
    hasClip_ = true;
  }
  ApplyClip();
  return hasClip_ ? (clip_.isEmpty() ? NULLREGION : COMPLEXREGION) : SIMPLEREGION;
}

int CDC::GetClipBox(RECT* rc) const {
  if (!rc) return RGN_ERROR;
  QRect box;
  if (hasClip_) box = clip_.boundingRect();
  else if (device_) box = QRect(0, 0, device_->width(), device_->height());
  // Turns device pixels back into logical ones: with an origin of 10, a clip from 10 to 30 is
  // reported as 0 to 20. With neither clip nor device the box is empty.
  box.translate(-origin_.x, -origin_.y);
  *rc = CRect::FromQRect(box);
  return box.isEmpty() ? NULLREGION : SIMPLEREGION;
}

// Moves the drawing that follows but not the clip, nor anything already drawn.
CPoint CDC::SetViewportOrg(int x, int y) {
  const CPoint prev = origin_;
  origin_ = CPoint(x, y);
  ApplyClip();
  return prev;
}

CPoint CDC::OffsetViewportOrg(int dx, int dy) { return SetViewportOrg(origin_.x + dx, origin_.y + dy); }

// Saves the drawing state but not the selected bitmap or the painter. The answer is the level to
// hand to RestoreDC, counted from 1. The values must stand in the order of the fields of Saved.
int CDC::SaveDC() {
  saved_.push_back(Saved{font_, pen_, brush_, nullPen_, nullBrush_, stockPenSel_, stockBrushSel_,
                         stockPen_, stockBrush_, textColor_, bkColor_, bkMode_, pos_, origin_,
                         hasClip_, clip_});
  return int(saved_.size());
}

BOOL CDC::RestoreDC(int saved) {
  // Negative values count back from the newest: with three saved states, -1 gives level 3 and -3
  // gives level 1.
  if (saved < 0) saved = int(saved_.size()) + 1 + saved;
  if (saved <= 0 || saved > int(saved_.size())) return FALSE;
  // Copied out first, because the resize destroys this entry along with all those saved after it.
  const Saved s = saved_[size_t(saved - 1)];
  saved_.resize(size_t(saved - 1));
  font_ = s.font;
  pen_ = s.pen;
  brush_ = s.brush;
  nullPen_ = s.nullPen;
  nullBrush_ = s.nullBrush;
  stockPenSel_ = s.stockPenSel;
  stockBrushSel_ = s.stockBrushSel;
  stockPen_ = s.stockPen;
  stockBrush_ = s.stockBrush;
  textColor_ = s.textColor;
  bkColor_ = s.bkColor;
  bkMode_ = s.bkMode;
  pos_ = s.pos;
  origin_ = s.origin;
  hasClip_ = s.hasClip;
  clip_ = s.clip;
  // The painter still has the clip and origin from before the restore, so they are set again.
  ApplyClip();
  return TRUE;
}

// ---------------------------------------------------------------- image, paint and client contexts

CImageDC::CImageDC(int width, int height) : own_(std::make_unique<CBitmap>()) {
  // At least one pixel each way, since a bitmap of size 0 would be refused and leave the context
  // without a painter.
  own_->CreateBitmap(std::max(width, 1), std::max(height, 1));
  SelectObject(own_.get());
}

CImageDC::CImageDC(const QImage& image) : own_(std::make_unique<CBitmap>(image)) {
  SelectObject(own_.get());
}

// own_ is destroyed before the base class destructor runs, so the painter has to be closed here
// while its bitmap still exists.
CImageDC::~CImageDC() { EndPainting(); }

CPaintDC::CPaintDC(CWnd* wnd) {
  if (!wnd) return;
  // Taken before the painting check, so text can be measured in the window's font even when
  // nothing may be drawn.
  if (wnd->FontPtr()) font_ = wnd->FontPtr();
  if (!wnd->IsPainting()) return;  // a paint context outside painting draws nothing
  m_rcPaint = wnd->PaintRect();
  BeginOn(wnd);
}

CPaintDC::~CPaintDC() { EndPainting(); }

// The picture is composed in memory and reaches the window in one copy, so no half-drawn state
// shows. wnd must not be null. The memory bitmap starts out black and without the window's font,
// so paint has to cover the whole client area and select its own font.
void PaintBuffered(CWnd* wnd, const std::function<void(CDC&)>& paint) {
  CPaintDC screen(wnd);
  CRect rc;
  wnd->GetClientRect(&rc);
  CImageDC mem(std::max(1, rc.Width()), std::max(1, rc.Height()));
  paint(mem);
  screen.BitBlt(0, 0, rc.Width(), rc.Height(), &mem, 0, 0, SRCCOPY);
}

// Opens no painter, so this context serves for measuring text in the window's font; drawing calls
// on it have no effect.
CClientDC::CClientDC(CWnd* wnd) {
  if (wnd && wnd->FontPtr()) font_ = wnd->FontPtr();
}

// ---------------------------------------------------------------- geometry conversions

QPoint CPoint::ToQPoint() const { return QPoint(x, y); }
CPoint CPoint::FromQPoint(const QPoint& p) { return CPoint(p.x(), p.y()); }
// right and bottom lie just outside a CRect, while QRect::right() is the last column inside. Both
// conversions therefore go by width and height: 10 to 30 becomes a QRect of width 20, whose
// right() is 29.
QRect CRect::ToQRect() const { return QRect(left, top, right - left, bottom - top); }
CRect CRect::FromQRect(const QRect& r) {
  return CRect(r.x(), r.y(), r.x() + r.width(), r.y() + r.height());
}
