// Drawing helpers of the skin generator: the palette, canvases that become
// key-colour bitmaps, and the pictures (icons, bars, faces) the skin is made
// of. Everything is drawn with antialiasing on a transparent canvas, laid
// over the colour the piece will sit on, and only then given its key colour,
// so edges are smooth and free of key-colour fringes.
#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>

namespace skin {

// One calm palette: a deep blue with light blue surfaces, lime highlights
// (the colour of selections and hover frames) and clear status colours.
namespace pal {
const QColor kBlueDeep(24, 88, 160);
const QColor kBlue(46, 118, 196);
const QColor kBlueBright(88, 158, 226);
const QColor kBlueLight(160, 208, 232);
const QColor kBlueMist(233, 240, 250);
const QColor kSurface(244, 247, 252);
const QColor kLine(193, 205, 222);
const QColor kInk(57, 69, 99);
const QColor kLime(170, 200, 30);
const QColor kLimeLight(214, 230, 143);
const QColor kOnline(64, 176, 84);
const QColor kAway(240, 160, 32);
const QColor kBusy(220, 68, 56);
const QColor kOffline(150, 156, 164);
const QColor kWhite(255, 255, 255);
const QColor kOffWhite(250, 251, 253);  // white that a white key does not cut
const QColor kMagenta(255, 0, 255);
const QColor kBlack(0, 0, 0);
}  // namespace pal

// A transparent canvas.
QImage Canvas(int w, int h);
// Starts an antialiased painter.
void Begin(QPainter& p, QImage& img);

// The canvas laid over `under`; pixels the drawing left (mostly) empty take
// the key colour. The result is an opaque 32-bit picture for a BMP file.
QImage Keyed(const QImage& argb, const QColor& key, const QColor& under);
// The canvas laid over a colour, fully opaque.
QImage Flat(const QImage& argb, const QColor& under);

// Vertical gradient fill of a path or rectangle.
void FillGradient(QPainter& p, const QPainterPath& path, const QRectF& box, const QColor& top,
                  const QColor& bottom);
QPainterPath RoundRect(const QRectF& r, qreal radius);

// Pictures of the icon manifest and the panels, drawn into a box (usually
// 16 by 16, but any size works).
void DrawIcon(QPainter& p, const QString& name, const QRectF& box);

// A person: head and shoulders.
void DrawPerson(QPainter& p, const QRectF& box, const QColor& body, const QColor& outline);
// A presence dot with a soft rim.
void DrawDot(QPainter& p, const QRectF& box, const QColor& c);
// A rounded avatar picture of size s (index chooses colours and motif).
QImage DrawFace(int index, int size, bool offline);

// The brand mark: a speech bubble with a "Z".
void DrawLogoMark(QPainter& p, const QRectF& box, const QColor& bubble, const QColor& letter);

// The UI font at a pixel size.
QFont UiFont(int px, bool bold = false);

}  // namespace skin
