// Helpers of the UI tests.
#pragma once

#include <QImage>
#include <QRect>
#include <string>

#include "app/ui/Gdi.h"

namespace uitest {

// The bounding box of the pixels that differ from the background colour.
QRect InkBounds(const QImage& image, COLORREF background);
// Writes a BMP file (creating its folders); the path is native.
bool WriteBmp(const std::string& path, const QImage& image);
// A solid image.
QImage Solid(int w, int h, COLORREF c);
// A GIF file of a picture of at most 4 colours; alpha 0 is transparent.
std::string GifOf(const QImage& image);
// A fresh white 32-bit image context.
inline void Clear(CDC& dc, int w, int h, COLORREF c = 0xFFFFFF) { dc.FillSolidRect(0, 0, w, h, c); }

}  // namespace uitest
