// CEnBitmap: a bitmap that loads pictures of several formats (BMP, ICO,
// JPEG, GIF, PNG) into one bitmap of the picture's pixel size, turns a
// bitmap into a window region by a key colour, and draws with a few effects.
#pragma once

#include <QImage>
#include <QRegion>
#include <string>
#include <vector>

#include "app/ui/Gdi.h"

class CEnBitmap : public CBitmap {
 public:
  // File kinds, from the path alone.
  static constexpr int kKindBmp = 0;
  static constexpr int kKindIco = 1;
  static constexpr int kKindJpg = 2;
  static constexpr int kKindGif = 3;
  static constexpr int kKindOther = 4;  // not loaded
  static constexpr int kKindPng = 5;

  CEnBitmap() = default;
  ~CEnBitmap() override = default;

  // The kind of a path: its upper-case copy is searched, in this order, for
  // ".BMP", ".ICO", ".JPG", ".JPEG", ".GIF", ".PNG"; the first found at a
  // position above 0 decides (anywhere in the path, not only at its end);
  // else kKindOther.
  static int ImageKindOfPath(const char* path);
  // Replaces the held bitmap by the picture of the file; non-zero when a
  // bitmap was attached. Pictures other than BMP are drawn over the
  // background colour (CLR_INVALID: over black, what a new bitmap holds).
  BOOL LoadFile(const char* path, COLORREF background = 0);
  static QImage LoadPathImage(const char* path, COLORREF background);
  // A picture drawn upright over the background into a bitmap of its size.
  static QImage PictureToBitmap(const QImage& picture, COLORREF background);
  // A picture held in memory (the bytes of a resource or a stream: BMP,
  // ICO, JPEG, GIF, PNG, told apart by their content); null when they do not
  // decode.
  static QImage PictureFromBuffer(const void* data, size_t size);
  // Only when no bitmap is held: attaches the picture of the bytes, drawn
  // over the background colour. Non-zero when a bitmap was attached.
  BOOL LoadResourcePicture(const void* data, size_t size, COLORREF background = 0);

  // The region of every pixel that does not match the key: a pixel matches
  // when each of its red, green and blue lies between the key's and the
  // key's plus the tolerance's (at most 255). Empty without a bitmap.
  QRegion BitmapToRegion(COLORREF key, COLORREF tolerance = 0) const;
  BOOL BitmapToRegion(CRgn* out, COLORREF key, COLORREF tolerance = 0) const;

  // Copies the bitmap to the rectangle's top-left (rectangle-sized).
  BOOL Draw(CDC* dc, const RECT& rc) const;
  BOOL DrawTransparent(CDC* dc, const RECT& rc, COLORREF key) const;
  BOOL StretchDraw(CDC* dc, const RECT& dst, const RECT* src = nullptr) const;
  // In grey levels at 0,0.
  BOOL DrawGrey(CDC* dc) const;
  // Draws the bitmap at x, y and fades it to its grey levels in the number
  // of steps, drawing each step and waiting delayMs of the program clock
  // after it (every device here has true colour: every pixel moves towards
  // its grey level, value - (value - grey) * step / steps).
  BOOL FadeToGrey(CDC* dc, int x, int y, int steps, int delayMs) const;
  // The picture of one step of that fade (step 0: the bitmap; steps: grey).
  QImage FadeStep(int step, int steps) const;
  // The palette of the bitmap's colours, most used first: empty above 256
  // colours; more than 236 colours are reduced to the 236 most used
  // (counted over the pixels; equal counts in order of first appearance).
  std::vector<COLORREF> MakePalette() const;
  // With a constant alpha at 0,0.
  BOOL DrawAlpha(CDC* dc, BYTE alpha) const;
  // The disabled look: the pixels of the bitmap part that are not the
  // background colour, as a button-highlight copy one pixel right and down
  // and a button-shadow copy over it, on the button-face colour.
  static BOOL DrawEmbossed(CDC* dc, int x, int y, int width, int height, const QImage& bitmap, int srcX,
                           int srcY, COLORREF background = 0xFFFFFF);
  static QRegion RegionFromRects(int count, const RECT* rects);
  static QRegion InflateRegion(const QRegion& region, int dx, int dy);
  // Copies tile (column, row), counted from 1, of a columns by rows grid.
  BOOL CutTile(CBitmap& target, int column, int row, int columns, int rows) const;
  // A bitmap of the size whose corners are copied and whose edges and centre
  // are stretched from one-pixel strips; with only a border width (height)
  // three vertical (horizontal) slices; with neither a plain stretch.
  BOOL StretchNineSlice(CBitmap& target, int width, int height, int borderW, int borderH) const;
  BOOL DrawNineSlice(CDC* dc, const RECT& rc, int borderW, int borderH) const;
  BOOL CopyFromHandle(const CBitmap& other);
  CRect GetBounds() const { return CRect(0, 0, GetWidth(), GetHeight()); }
  // (30 red + 59 green + 11 blue) / 100.
  static int GreyLevel(COLORREF c);
  QImage GreyImage() const;
};
