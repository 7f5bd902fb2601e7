/*
 * Painting helpers over QPainter: blank canvases, opaque and colour-keyed copies, reusable shapes,
 * icons chosen by name and numbered face pictures. A picture starts with Canvas, Begin attaches
 * the painter, the drawing functions add to it, and the painter is ended before the image is used;
 * DrawFace goes through these steps itself. Flat and Keyed turn such a picture into one without
 * alpha. DrawIcon works in sixteenths of its box, and its private helpers expect that scale to be
 * set already. The painter is the shared state: outside DrawIcon, a pen or brush set by a helper
 * stays set.
 */
#include "tools/skingen/Paint.h"

#include <QFont>
#include <QLinearGradient>
#include <QRadialGradient>
#include <cmath>

namespace skin {

// A new QImage holds undefined pixels, so the fill is needed before anything is blended onto it.
// Both sides must be positive, or the image is null and cannot be painted on.
QImage Canvas(int w, int h) {
  QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  return img;
}

// The painter keeps a pointer to img, so the image must stay alive until the caller has called
// p.end().
void Begin(QPainter& p, QImage& img) {
  p.begin(&img);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  p.setRenderHint(QPainter::SmoothPixmapTransform, true);
}

// Blends the picture over a solid ground: white at alpha 128 over black comes out as a grey near
// 128. RGB32 pixels carry 255 in their fourth byte, which Keyed relies on when it compares whole
// pixels with the key.
QImage Flat(const QImage& argb, const QColor& under) {
  QImage out(argb.size(), QImage::Format_RGB32);
  out.fill(under);
  QPainter p(&out);
  p.drawImage(0, 0, argb);
  return out;
}

// Replaces smooth transparency by a single colour that stands for see-through. Soft edges are
// first mixed with under, so that should be close to the ground the picture will lie on; then the
// source's alpha decides which pixels become the key.
QImage Keyed(const QImage& argb, const QColor& key, const QColor& under) {
  QImage out = Flat(argb, under);
  // Alpha has to come from the source, because Flat has lost it. The conversion ensures the QRgb
  // layout that the casts below depend on, whatever format was passed in.
  const QImage a = argb.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < out.height(); ++y) {
    auto* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
    const auto* src = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    for (int x = 0; x < out.width(); ++x) {
      // Alpha 0 to 109 becomes the key, 110 and above stays in its blended colour. A higher limit
      // would thin the outlines, a lower one would keep more of the under colour as a fringe. The
      // second branch flips the lowest bit of red and blue: with a key of 255, 0, 255 a drawn
      // pixel of that colour becomes 254, 0, 254.
      if (qAlpha(src[x]) < 110) {
        dst[x] = key.rgb();
      } else if (dst[x] == key.rgb()) {
        // A drawn pixel must never be read as the key.
        dst[x] = qRgb(qRed(dst[x]) ^ 1, qGreen(dst[x]), qBlue(dst[x]) ^ 1);
      }
    }
  }
  return out;
}

QPainterPath RoundRect(const QRectF& r, qreal radius) {
  QPainterPath path;
  path.addRoundedRect(r, radius, radius);
  return path;
}

// The box sets where the colours start and end, independently of the path's own size. fillPath
// neither uses nor changes the current pen and brush, so an outline needs its own drawPath, which
// also fills with whatever brush is set at that time.
void FillGradient(QPainter& p, const QPainterPath& path, const QRectF& box, const QColor& top,
                  const QColor& bottom) {
  QLinearGradient g(box.topLeft(), box.bottomLeft());
  g.setColorAt(0, top);
  g.setColorAt(1, bottom);
  p.fillPath(path, g);
}

// The size is in pixels, not points, so it does not depend on the device's resolution. Inside
// DrawIcon it counts design units and grows with the box. When the family is not installed, Qt
// picks another font.
QFont UiFont(int px, bool bold) {
  QFont f(QStringLiteral("WenQuanYi Zen Hei"));
  f.setPixelSize(px);
  f.setBold(bold);
  f.setHintingPreference(QFont::PreferFullHinting);
  return f;
}

// The shape is built from fractions of b, so one figure serves both small icons and faces. In a
// box of 100 by 100 the head spans 6 to 46 from the top and the shoulders 50 to 96.
void DrawPerson(QPainter& p, const QRectF& b, const QColor& body, const QColor& outline) {
  const qreal w = b.width(), h = b.height();
  QPainterPath head;
  head.addEllipse(QRectF(b.left() + w * 0.31, b.top() + h * 0.06, w * 0.38, h * 0.40));
  QPainterPath shoulders;
  shoulders.moveTo(b.left() + w * 0.08, b.bottom() - h * 0.04);
  shoulders.cubicTo(b.left() + w * 0.08, b.top() + h * 0.52, b.left() + w * 0.30, b.top() + h * 0.50,
                    b.left() + w * 0.5, b.top() + h * 0.50);
  shoulders.cubicTo(b.left() + w * 0.70, b.top() + h * 0.50, b.right() - w * 0.08, b.top() + h * 0.52,
                    b.right() - w * 0.08, b.bottom() - h * 0.04);
  shoulders.closeSubpath();
  // A sixteenth of the width, but at least 1: a box 12 wide gets 1, one 64 wide gets 4. Under
  // DrawIcon's scale these are units, not pixels.
  QPen pen(outline, std::max<qreal>(1.0, w / 16.0));
  pen.setJoinStyle(Qt::RoundJoin);
  p.setPen(pen);
  // One gradient over the whole box colours both shapes, which makes the head lighter than the
  // shoulders.
  QLinearGradient g(b.topLeft(), b.bottomLeft());
  g.setColorAt(0, body.lighter(125));
  g.setColorAt(1, body);
  p.setBrush(g);
  p.drawPath(shoulders);
  p.drawPath(head);
}

void DrawDot(QPainter& p, const QRectF& b, const QColor& c) {
  // The light spot sits up and left of the middle by 15 percent of the box.
  QRadialGradient g(b.center() - QPointF(b.width() * 0.15, b.height() * 0.15), b.width() * 0.6);
  g.setColorAt(0, c.lighter(140));
  g.setColorAt(1, c);
  p.setPen(QPen(c.darker(130), std::max<qreal>(1.0, b.width() / 10)));
  p.setBrush(g);
  // Half a unit inside the box, so an outline of width 1 ends exactly at its edge.
  p.drawEllipse(b.adjusted(0.5, 0.5, -0.5, -0.5));
}

// In a box of 100 by 100 the bubble spans 4 to 96 across and 4 to 78 down, and the tail reaches
// 98.
void DrawLogoMark(QPainter& p, const QRectF& b, const QColor& bubble, const QColor& letter) {
  const qreal w = b.width(), h = b.height();
  QPainterPath path;
  const QRectF body(b.left() + w * 0.04, b.top() + h * 0.04, w * 0.92, h * 0.74);
  path.addRoundedRect(body, w * 0.22, h * 0.22);
  QPainterPath tail;
  tail.moveTo(b.left() + w * 0.22, body.bottom() - h * 0.06);
  tail.lineTo(b.left() + w * 0.16, b.bottom() - h * 0.02);
  tail.lineTo(b.left() + w * 0.46, body.bottom() - h * 0.04);
  tail.closeSubpath();
  // The tail's upper corners lie inside the bubble. Merely adding it as a second outline would
  // leave the overlap as a hole under Qt's default odd-even fill, so the two are merged.
  path = path.united(tail);
  p.setPen(Qt::NoPen);
  FillGradient(p, path, b, bubble.lighter(112), bubble);
  QPen pen(letter, std::max<qreal>(1.6, w * 0.12));
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  QPainterPath z;
  // The insets leave room for the thick round-ended pen: in a box of 100 by 100 the letter's
  // strokes run from about 30 to 70 across and 24 to 58 down.
  const qreal l = body.left() + body.width() * 0.28, r = body.right() - body.width() * 0.28;
  const qreal t = body.top() + body.height() * 0.27, bt = body.bottom() - body.height() * 0.27;
  z.moveTo(l, t);
  z.lineTo(r, t);
  z.lineTo(l, bt);
  z.lineTo(r, bt);
  p.drawPath(z);
}

namespace {

// Draws in a 16 by 16 design space mapped onto the box.
struct Unit {
  // Moves before scaling, so that the box's corner is not scaled itself. With a 32 by 32 box at
  // 10, 20 the point 8, 8 lands at 10 + 8 * 2 = 26 and 20 + 8 * 2 = 36. The axes scale separately,
  // so a box that is not square stretches the icon.
  Unit(QPainter& p, const QRectF& b) : p_(p) {
    p_.save();
    p_.translate(b.topLeft());
    p_.scale(b.width() / 16.0, b.height() / 16.0);
  }
  // Also brings back the pen, brush and font, so an icon leaves the caller's painter as it was.
  ~Unit() { p_.restore(); }
  QPainter& p_;
};

// The width scales with the drawing: 1.2 gives 1.2 pixels in a box of 16 and 2.4 in one of 32.
QPen Pen(const QColor& c, qreal w = 1.2) {
  QPen pen(c, w);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  return pen;
}

// Points down when down is set, otherwise to the right.
void Triangle(QPainter& p, bool down, const QColor& c) {
  QPainterPath t;
  if (down) {
    t.moveTo(3.5, 5.5);
    t.lineTo(12.5, 5.5);
    t.lineTo(8, 11);
  } else {
    t.moveTo(5.5, 3.5);
    t.lineTo(11, 8);
    t.lineTo(5.5, 12.5);
  }
  t.closeSubpath();
  p.setPen(Pen(c.darker(115), 1));
  p.setBrush(c);
  p.drawPath(t);
}

// Covers 8.5 to 15.5 in the lower right corner, centred on 12, 12. Call it after the figure, so
// that the white ring separates the two. A kind not listed here gives a bare disc.
void Badge(QPainter& p, const QColor& c, const QString& kind) {
  const QRectF r(8.5, 8.5, 7, 7);
  p.setPen(QPen(pal::kWhite, 1.2));
  p.setBrush(c);
  p.drawEllipse(r);
  p.setPen(Pen(pal::kWhite, 1.3));
  if (kind == QLatin1String("clock")) {
    p.drawLine(QPointF(12, 10), QPointF(12, 12));
    p.drawLine(QPointF(12, 12), QPointF(13.6, 12.8));
  } else if (kind == QLatin1String("minus")) {
    p.drawLine(QPointF(10.3, 12), QPointF(13.7, 12));
  } else if (kind == QLatin1String("question")) {
    p.setFont(UiFont(7, true));
    p.setPen(pal::kWhite);
    p.drawText(r, Qt::AlignCenter, QStringLiteral("?"));
  } else if (kind == QLatin1String("no")) {
    p.drawLine(QPointF(10.2, 10.2), QPointF(13.8, 13.8));
  }
}

void Tick(QPainter& p, const QColor& c, qreal w = 2.0) {
  p.setPen(Pen(c, w));
  // Without this the open path would be filled as if it were closed, using the brush of an earlier
  // shape such as the dot of MenuSelect.
  p.setBrush(Qt::NoBrush);
  QPainterPath t;
  t.moveTo(3.5, 8.5);
  t.lineTo(6.5, 11.5);
  t.lineTo(12.5, 4.5);
  p.drawPath(t);
}

void Star(QPainter& p, const QColor& c) {
  QPainterPath s;
  // Ten corners 36 degrees apart, at radius 7 and 3 in turn, make five points. y grows downwards,
  // so the start at minus 90 degrees aims the first one up, at 8, 8.5 - 7 = 1.5.
  for (int i = 0; i < 10; ++i) {
    const double a = -M_PI / 2 + i * M_PI / 5;
    const double r = (i % 2) ? 3.0 : 7.0;
    const QPointF pt(8 + r * std::cos(a), 8.5 + r * std::sin(a));
    if (i == 0) s.moveTo(pt);
    else s.lineTo(pt);
  }
  s.closeSubpath();
  p.setPen(Pen(c.darker(135), 0.9));
  p.setBrush(c);
  p.drawPath(s);
}

void Globe(QPainter& p, const QColor& sea, const QColor& land) {
  p.setPen(Pen(sea.darker(140), 1));
  QRadialGradient g(QPointF(6, 6), 9);
  g.setColorAt(0, sea.lighter(140));
  g.setColorAt(1, sea);
  p.setBrush(g);
  p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
  p.setPen(Qt::NoPen);
  p.setBrush(land);
  // Both patches share one path. The second needs no close call, since its last curve returns to
  // its start at 10, 8.
  QPainterPath l;
  l.moveTo(4, 5);
  l.cubicTo(6, 3, 8, 4, 8, 6);
  l.cubicTo(8, 8, 6, 8, 6, 10);
  l.cubicTo(5, 11, 4, 9, 3.5, 8);
  l.closeSubpath();
  l.moveTo(10, 8);
  l.cubicTo(12, 7, 13, 9, 12, 11);
  l.cubicTo(11, 12.5, 10, 11, 10, 8);
  p.drawPath(l);
}

}  // namespace

// Names are compared exactly, including case, and one branch runs. Within a branch later shapes
// cover earlier ones, so the order of the calls is the stacking order.
void DrawIcon(QPainter& p, const QString& n, const QRectF& box) {
  // Lives until the function ends, so each branch draws in 16 units and the painter is restored on
  // the way out.
  Unit u(p, box);
  // As large as the box of the figure without a badge, but one unit further left to make room for
  // Badge.
  const QRectF personBox(1, 1, 12, 14);
  auto is = [&](const char* s) { return n == QLatin1String(s); };
  // An empty badge means the plain, centred figure. Otherwise the text picks both the sign and its
  // colour, and a text other than clock or minus gets the offline colour.
  auto statusPerson = [&](const QColor& c, const QString& badge) {
    DrawPerson(p, badge.isEmpty() ? QRectF(2, 1, 12, 14) : personBox, c, c.darker(150));
    if (!badge.isEmpty()) {
      const QColor bc = badge == QLatin1String("clock") ? pal::kAway
                        : badge == QLatin1String("minus") ? pal::kBusy
                                                          : pal::kOffline;
      Badge(p, bc, badge);
    }
  };
  if (is("mur-online") || is("stat-online")) {
    statusPerson(pal::kOnline, QString());
  } else if (is("mur-away") || is("stat-away")) {
    // Away and busy keep the online body colour; only the badge tells them apart.
    statusPerson(pal::kOnline, QStringLiteral("clock"));
  } else if (is("mur-busy") || is("stat-busy")) {
    statusPerson(pal::kOnline, QStringLiteral("minus"));
  } else if (is("mur-offline") || is("stat-offline")) {
    statusPerson(pal::kOffline, QString());
  } else if (is("mur-invisible")) {
    // Head and shoulders are drawn by hand here, because DrawPerson sets a solid pen and this
    // figure needs a dashed one.
    QPen pen(pal::kOffline.darker(120), 1.1, Qt::DashLine);
    p.setPen(pen);
    p.setBrush(QColor(230, 233, 238));
    p.drawEllipse(QRectF(5, 1.5, 6, 6.3));
    QPainterPath s;
    s.moveTo(2.5, 15);
    s.cubicTo(2.5, 9, 5, 8.5, 8, 8.5);
    s.cubicTo(11, 8.5, 13.5, 9, 13.5, 15);
    s.closeSubpath();
    p.drawPath(s);
  } else if (is("GroupOpen") || is("chatroom_fold")) {
    // Mind the direction: GroupOpen gets the triangle pointing right and GroupClose the one
    // pointing down.
    Triangle(p, false, pal::kBlueDeep);
  } else if (is("GroupClose") || is("chatroom_expand")) {
    Triangle(p, true, pal::kBlueDeep);
  } else if (is("Contact")) {
    // The paler figure comes first, so that the front one overlaps it.
    DrawPerson(p, QRectF(5, 2, 10, 12), pal::kBlueLight, pal::kBlue);
    DrawPerson(p, QRectF(1, 3, 11, 13), pal::kBlueBright, pal::kBlueDeep);
  } else if (is("Member")) {
    DrawPerson(p, QRectF(2, 1, 12, 14), pal::kBlueBright, pal::kBlueDeep);
  } else if (is("Stranger")) {
    DrawPerson(p, personBox, QColor(176, 186, 200), QColor(110, 120, 136));
    Badge(p, pal::kBlue, QStringLiteral("question"));
  } else if (is("Blacklist")) {
    DrawPerson(p, personBox, QColor(90, 96, 108), QColor(50, 54, 62));
    Badge(p, pal::kBusy, QStringLiteral("no"));
  } else if (is("Community") || is("chat_room")) {
    p.setPen(Pen(pal::kBlueDeep, 1));
    p.setBrush(pal::kBlueLight);
    p.drawPath(RoundRect(QRectF(5.5, 1.5, 9.5, 7), 2.5));
    FillGradient(p, RoundRect(QRectF(1, 5.5, 10, 7.5), 2.5), QRectF(1, 5, 10, 8), pal::kBlueBright, pal::kBlue);
    p.drawPath(RoundRect(QRectF(1, 5.5, 10, 7.5), 2.5));
    QPainterPath tail;
    tail.moveTo(3, 12.5);
    tail.lineTo(2.5, 15);
    tail.lineTo(6, 12.5);
    p.setBrush(pal::kBlue);
    p.drawPath(tail);
    p.setPen(Qt::NoPen);
    p.setBrush(pal::kWhite);
    for (int i = 0; i < 3; ++i) p.drawEllipse(QPointF(3.5 + i * 2.5, 9.3), 0.9, 0.9);
    // The two names share a picture except for this lime dot.
    if (is("chat_room")) {
      p.setBrush(pal::kLime);
      p.drawEllipse(QRectF(11.5, 10.5, 4, 4));
    }
  } else if (is("Robot")) {
    p.setPen(Pen(pal::kBlueDeep, 1));
    FillGradient(p, RoundRect(QRectF(2, 4, 12, 10), 3), QRectF(2, 4, 12, 10), pal::kBlueLight, pal::kBlueBright);
    p.drawPath(RoundRect(QRectF(2, 4, 12, 10), 3));
    p.drawLine(QPointF(8, 4), QPointF(8, 1.8));
    p.setBrush(pal::kLime);
    p.drawEllipse(QPointF(8, 1.6), 1.2, 1.2);
    p.setPen(Qt::NoPen);
    p.setBrush(pal::kWhite);
    p.drawEllipse(QPointF(5.5, 8.5), 1.6, 1.6);
    p.drawEllipse(QPointF(10.5, 8.5), 1.6, 1.6);
    p.setBrush(pal::kBlueDeep);
    p.drawEllipse(QPointF(5.5, 8.5), 0.8, 0.8);
    p.drawEllipse(QPointF(10.5, 8.5), 0.8, 0.8);
    p.setPen(Pen(pal::kBlueDeep, 1));
    p.drawLine(QPointF(6, 11.7), QPointF(10, 11.7));
  } else if (is("Notify")) {
    QPainterPath bell;
    bell.moveTo(3, 12);
    bell.cubicTo(4.5, 10.5, 4, 5, 8, 3.5);
    bell.cubicTo(12, 5, 11.5, 10.5, 13, 12);
    bell.closeSubpath();
    p.setPen(Pen(QColor(176, 110, 10), 1));
    FillGradient(p, bell, QRectF(3, 3, 10, 9), QColor(255, 214, 90), pal::kAway);
    p.drawPath(bell);
    p.setBrush(pal::kAway.darker(120));
    p.drawEllipse(QPointF(8, 13.3), 1.5, 1.5);
    p.drawEllipse(QPointF(8, 2.8), 0.9, 0.9);
  } else if (is("NewBlog")) {
    p.setPen(Pen(QColor(120, 130, 150), 1));
    p.setBrush(pal::kOffWhite);
    p.drawRect(QRectF(2.5, 2.5, 9, 11));
    p.setPen(Pen(QColor(160, 170, 190), 1));
    for (int i = 0; i < 3; ++i) p.drawLine(QPointF(4.5, 5.5 + i * 2.5), QPointF(9.5, 5.5 + i * 2.5));
    p.setPen(Pen(QColor(200, 90, 20), 1));
    p.setBrush(QColor(255, 150, 40));
    QPainterPath pencil;
    pencil.moveTo(8, 14);
    pencil.lineTo(8.6, 11.6);
    pencil.lineTo(14, 6.2);
    pencil.lineTo(15.4, 7.6);
    pencil.lineTo(10, 13);
    pencil.closeSubpath();
    p.drawPath(pencil);
  } else if (is("pc-audio")) {
    p.setPen(Pen(QColor(60, 72, 96), 1));
    FillGradient(p, RoundRect(QRectF(1.5, 2.5, 13, 9), 1.2), QRectF(1, 2, 13, 9), pal::kBlueBright, pal::kBlueDeep);
    p.drawPath(RoundRect(QRectF(1.5, 2.5, 13, 9), 1.2));
    p.setBrush(QColor(120, 130, 150));
    p.drawRect(QRectF(6.5, 11.5, 3, 2));
    p.drawRect(QRectF(4, 13.5, 8, 1.2));
  } else if (is("phone") || is("phone-audio")) {
    p.setPen(Pen(QColor(60, 72, 96), 1));
    p.setBrush(QColor(84, 96, 120));
    p.drawPath(RoundRect(QRectF(4.5, 1.5, 7, 13), 1.6));
    p.setPen(Qt::NoPen);
    p.setBrush(pal::kBlueLight);
    p.drawRect(QRectF(5.7, 3.2, 4.6, 7.5));
    p.setBrush(pal::kWhite);
    p.drawEllipse(QPointF(8, 12.6), 0.8, 0.8);
    if (is("phone-audio")) {
      p.setPen(Pen(pal::kOnline, 1.1));
      p.setBrush(Qt::NoBrush);
      // Each arc sweeps from -60 to 60 degrees, the right side of its ellipse, so the waves open
      // away from the phone.
      p.drawArc(QRectF(10.5, 4, 4, 6), -60 * 16, 120 * 16);
      p.drawArc(QRectF(11, 2.5, 5, 9), -60 * 16, 120 * 16);
    }
  } else if (is("Shoes")) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(150, 100, 60));
    p.drawEllipse(QRectF(2, 3, 4.5, 7));
    p.drawEllipse(QRectF(2.6, 10.5, 3.4, 3.2));
    p.drawEllipse(QRectF(9.5, 1.5, 4.5, 7));
    p.drawEllipse(QRectF(10.1, 9, 3.4, 3.2));
  } else if (is("Bicycles")) {
    p.setPen(Pen(QColor(40, 120, 60), 1.2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(0.8, 8, 6, 6));
    p.drawEllipse(QRectF(9.2, 8, 6, 6));
    // Each moveTo starts a separate stroke, which lets one path hold the frame, its inner struts
    // and the short bar on top. The brush is off, so none of it is filled.
    QPainterPath f;
    f.moveTo(3.8, 11);
    f.lineTo(6.5, 6);
    f.lineTo(11, 6);
    f.lineTo(12.2, 11);
    f.moveTo(6.5, 6);
    f.lineTo(8.5, 11);
    f.lineTo(11, 6);
    f.moveTo(5.5, 4.5);
    f.lineTo(7.5, 4.5);
    p.drawPath(f);
  } else if (is("Automotive")) {
    p.setPen(Pen(QColor(150, 40, 30), 1));
    QPainterPath car;
    car.moveTo(1, 11.5);
    car.lineTo(1.5, 8.2);
    car.lineTo(4, 7.5);
    car.lineTo(6, 4.5);
    car.lineTo(11, 4.5);
    car.lineTo(13, 7.5);
    car.lineTo(15, 8.2);
    car.lineTo(15, 11.5);
    car.closeSubpath();
    FillGradient(p, car, QRectF(1, 4, 14, 8), QColor(240, 100, 80), pal::kBusy);
    p.drawPath(car);
    p.setBrush(pal::kBlueLight);
    p.drawRect(QRectF(6.5, 5.5, 4, 2));
    p.setBrush(QColor(50, 56, 66));
    p.drawEllipse(QRectF(2.8, 10, 3.4, 3.4));
    p.drawEllipse(QRectF(9.8, 10, 3.4, 3.4));
  } else if (is("Aircraft")) {
    p.setPen(Pen(pal::kBlueDeep, 0.8));
    p.setBrush(pal::kBlueBright);
    QPainterPath a;
    // Runs down the right side and back up the left, mirrored about x = 8: the wing tip at 15, 9
    // answers the one at 1, 9. Move such points in pairs to keep the shape even.
    a.moveTo(8, 1);
    a.cubicTo(9, 1, 9, 3, 9, 5);
    a.lineTo(15, 9);
    a.lineTo(15, 10.5);
    a.lineTo(9, 8.5);
    a.lineTo(9, 12);
    a.lineTo(11, 13.8);
    a.lineTo(11, 15);
    a.lineTo(8, 14);
    a.lineTo(5, 15);
    a.lineTo(5, 13.8);
    a.lineTo(7, 12);
    a.lineTo(7, 8.5);
    a.lineTo(1, 10.5);
    a.lineTo(1, 9);
    a.lineTo(7, 5);
    a.cubicTo(7, 3, 7, 1, 8, 1);
    p.drawPath(a);
  } else if (is("Earth")) {
    Globe(p, QColor(70, 140, 220), QColor(90, 180, 90));
  } else if (is("info_hall")) {
    p.setPen(Pen(pal::kBlueDeep, 1));
    QRadialGradient g(QPointF(6, 6), 9);
    g.setColorAt(0, pal::kBlueBright.lighter(130));
    g.setColorAt(1, pal::kBlue);
    p.setBrush(g);
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    p.setPen(Qt::NoPen);
    p.setBrush(pal::kWhite);
    p.drawEllipse(QPointF(8, 4.8), 1.2, 1.2);
    p.drawRoundedRect(QRectF(6.9, 6.8, 2.2, 6), 0.8, 0.8);
  } else if (is("Check") || is("MenuCheck")) {
    Tick(p, pal::kBlueDeep);
  } else if (is("MenuCheckGray")) {
    Tick(p, QColor(168, 172, 180));
  } else if (is("MCheck")) {
    p.setPen(Pen(pal::kBlueDeep, 1.6));
    QPainterPath t;
    // Two ticks in one path. The second starts at 6.5, 9.5, partway down its short arm, so it
    // seems to lie behind the first.
    t.moveTo(1.5, 8.5);
    t.lineTo(4, 11);
    t.lineTo(9, 5);
    t.moveTo(6.5, 9.5);
    t.lineTo(8, 11);
    t.lineTo(14.5, 3.5);
    p.setBrush(Qt::NoBrush);
    p.drawPath(t);
  } else if (is("MenuSelect")) {
    DrawDot(p, QRectF(1.5, 1.5, 13, 13), pal::kOnline);
    Tick(p, pal::kWhite, 1.7);
  } else if (is("Moderator")) {
    QPainterPath sh;
    sh.moveTo(8, 1.2);
    sh.lineTo(14, 3.4);
    sh.cubicTo(14, 9, 11.5, 12.8, 8, 14.8);
    sh.cubicTo(4.5, 12.8, 2, 9, 2, 3.4);
    sh.closeSubpath();
    p.setPen(Pen(pal::kBlueDeep, 1));
    FillGradient(p, sh, QRectF(2, 1, 12, 14), pal::kBlueBright, pal::kBlue);
    p.drawPath(sh);
    p.setPen(Pen(pal::kWhite, 1.4));
    p.drawLine(QPointF(8, 4.5), QPointF(8, 10.5));
  } else if (is("Admin")) {
    Star(p, QColor(250, 170, 40));
  } else if (is("Owner")) {
    QPainterPath c;
    // The zigzag closes along y = 12.5, exactly where the band drawn below begins.
    c.moveTo(1.5, 12.5);
    c.lineTo(1.5, 4.5);
    c.lineTo(5, 8);
    c.lineTo(8, 2.5);
    c.lineTo(11, 8);
    c.lineTo(14.5, 4.5);
    c.lineTo(14.5, 12.5);
    c.closeSubpath();
    p.setPen(Pen(QColor(170, 110, 0), 1));
    FillGradient(p, c, QRectF(1, 2, 14, 11), QColor(255, 226, 100), QColor(236, 170, 20));
    p.drawPath(c);
    p.setBrush(QColor(236, 170, 20));
    p.drawRect(QRectF(1.5, 12.5, 13, 1.8));
  } else if (is("Prohibition")) {
    p.setPen(Pen(pal::kBusy, 2));
    p.setBrush(pal::kOffWhite);
    p.drawEllipse(QRectF(2, 2, 12, 12));
    p.drawLine(QPointF(4.2, 4.2), QPointF(11.8, 11.8));
  } else if (is("menu_trend") || is("maps")) {
    QPainterPath pin;
    // The curves go round from the tip at 8, 15 and end there again, so the path is closed without
    // a call.
    pin.moveTo(8, 15);
    pin.cubicTo(5, 10.5, 3, 8.5, 3, 6);
    pin.cubicTo(3, 3, 5.3, 1, 8, 1);
    pin.cubicTo(10.7, 1, 13, 3, 13, 6);
    pin.cubicTo(13, 8.5, 11, 10.5, 8, 15);
    p.setPen(Pen(pal::kBusy.darker(130), 1));
    FillGradient(p, pin, QRectF(3, 1, 10, 14), QColor(250, 110, 90), pal::kBusy);
    p.drawPath(pin);
    p.setPen(Qt::NoPen);
    p.setBrush(pal::kOffWhite);
    p.drawEllipse(QPointF(8, 6), 2, 2);
  } else if (is("Find_Friendonline")) {
    DrawPerson(p, QRectF(1, 1, 10, 12), pal::kOnline, pal::kOnline.darker(150));
    p.setPen(Pen(pal::kBlueDeep, 1.5));
    // At alpha 120 the lens lets the figure behind it show through.
    p.setBrush(QColor(255, 255, 255, 120));
    p.drawEllipse(QRectF(7.5, 7.5, 5.5, 5.5));
    p.drawLine(QPointF(12.3, 12.3), QPointF(15, 15));
  } else if (is("Examine_log")) {
    p.setPen(Pen(QColor(110, 120, 140), 1));
    p.setBrush(pal::kOffWhite);
    p.drawRect(QRectF(2.5, 1.5, 10, 13));
    p.setPen(Pen(pal::kBlue, 1));
    for (int i = 0; i < 4; ++i) p.drawLine(QPointF(4.5, 4.5 + i * 2.6), QPointF(10.5, 4.5 + i * 2.6));
    DrawDot(p, QRectF(9.5, 9.5, 6, 6), pal::kAway);
  } else if (is("menu_Logout")) {
    p.setPen(Pen(pal::kBusy, 1.8));
    p.setBrush(Qt::NoBrush);
    // Starts at 125 degrees and runs for 290, ending at 415, which is 55. The gap of 70 degrees is
    // centred on the top, where the upright stroke passes.
    p.drawArc(QRectF(2.5, 3, 11, 11), 125 * 16, 290 * 16);
    p.drawLine(QPointF(8, 1.5), QPointF(8, 8));
  } else if (is("Blog")) {
    p.setPen(Pen(QColor(110, 120, 140), 1));
    p.setBrush(pal::kOffWhite);
    p.drawPath(RoundRect(QRectF(1.5, 2.5, 13, 11), 1.5));
    p.setPen(Pen(pal::kAway, 1.3));
    for (int i = 0; i < 3; ++i) p.drawLine(QPointF(4, 5.5 + i * 2.7), QPointF(12, 5.5 + i * 2.7));
  } else if (is("AddNews")) {
    DrawPerson(p, QRectF(0.5, 2, 11, 13), pal::kBlueBright, pal::kBlueDeep);
    p.setPen(Pen(pal::kOnline, 2));
    p.drawLine(QPointF(12.5, 2), QPointF(12.5, 8));
    p.drawLine(QPointF(9.5, 5), QPointF(15.5, 5));
  } else if (is("MoreNews")) {
    // A gear.
    QPainterPath g;
    // Sixteen corners 22.5 degrees apart, at radius 7 and 5.2 in turn, give eight teeth. It is
    // built like Star, but the first corner points right.
    for (int i = 0; i < 16; ++i) {
      const double a = i * M_PI / 8;
      const double r = (i % 2) ? 5.2 : 7.0;
      const QPointF pt(8 + r * std::cos(a), 8 + r * std::sin(a));
      if (i == 0) g.moveTo(pt);
      else g.lineTo(pt);
    }
    g.closeSubpath();
    p.setPen(Pen(QColor(70, 80, 100), 0.8));
    FillGradient(p, g, QRectF(1, 1, 14, 14), QColor(170, 180, 196), QColor(112, 124, 146));
    p.drawPath(g);
    p.setBrush(pal::kOffWhite);
    p.drawEllipse(QPointF(8, 8), 2.4, 2.4);
  } else if (is("changeline")) {
    // Off-white without an outline, so it shows only on a darker ground.
    p.setPen(Qt::NoPen);
    p.setBrush(pal::kOffWhite);
    QPainterPath t;
    t.moveTo(3.5, 6);
    t.lineTo(12.5, 6);
    t.lineTo(8, 11);
    t.closeSubpath();
    p.drawPath(t);
  } else {
    // Unknown names get a neutral dot, never an empty square.
    DrawDot(p, QRectF(3, 3, 10, 10), pal::kBlue);
  }
}

// The same arguments give the same picture each time. index must not be negative, as its remainder
// picks an entry of kHues, and size must be positive for Canvas. Offline changes the colours
// alone, so a face keeps its motif.
QImage DrawFace(int index, int size, bool offline) {
  static const QColor kHues[] = {
      QColor(94, 160, 230),  QColor(240, 140, 110), QColor(110, 190, 130), QColor(246, 190, 70),
      QColor(160, 130, 220), QColor(90, 190, 200),  QColor(236, 120, 160), QColor(130, 170, 80),
      QColor(230, 110, 80),  QColor(100, 130, 210), QColor(200, 160, 110), QColor(120, 200, 180)};
  // The 12 here and in the motif below is the number of hues, so it has to change with the list.
  const QColor base = offline ? QColor(176, 180, 188) : kHues[index % 12];
  QImage img = Canvas(size, size);
  QPainter p;
  Begin(p, img);
  const qreal s = size;
  const qreal radius = s / 5.0;
  const QRectF box(0, 0, s, s);
  // Pixels outside the rounded corners stay transparent, as Canvas left them. The radius is a
  // fifth of the side: 8 for a face of 40.
  FillGradient(p, RoundRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius), box, base.lighter(135), base);
  // Adding index / 12 moves the motif on by one after each round of hues; index % 3 alone would
  // tie each hue to one motif, because 12 is a multiple of 3. Index 0 gives 0, 12 gives 13 % 3 = 1
  // and 24 gives 26 % 3 = 2, so the first 36 online faces differ in hue or motif.
  const int motif = (index / 12 + index) % 3;
  const QColor light = offline ? QColor(236, 238, 242) : QColor(255, 250, 240);
  const QColor shade = base.darker(160);
  if (motif == 0) {
    // The box ends at the lower edge, as 0.16 + 0.84 = 1, so the shoulders reach almost to the
    // bottom of the picture.
    DrawPerson(p, QRectF(s * 0.12, s * 0.16, s * 0.76, s * 0.84), light, shade);
  } else if (motif == 1) {
    // A round smiling face.
    p.setPen(QPen(shade, std::max<qreal>(1, s / 24)));
    p.setBrush(light);
    p.drawEllipse(QRectF(s * 0.16, s * 0.16, s * 0.68, s * 0.68));
    p.setBrush(shade);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(s * 0.38, s * 0.44), s * 0.05, s * 0.06);
    p.drawEllipse(QPointF(s * 0.62, s * 0.44), s * 0.05, s * 0.06);
    p.setPen(QPen(shade, std::max<qreal>(1, s / 20), Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Runs clockwise from -20 to -160 degrees, along the bottom of the ellipse, which makes a
    // smile.
    p.drawArc(QRectF(s * 0.34, s * 0.42, s * 0.32, s * 0.24), -20 * 16, -140 * 16);
  } else {
    // A cat.
    QPainterPath head;
    head.moveTo(s * 0.2, s * 0.78);
    head.lineTo(s * 0.2, s * 0.22);
    head.lineTo(s * 0.38, s * 0.38);
    head.lineTo(s * 0.62, s * 0.38);
    head.lineTo(s * 0.8, s * 0.22);
    head.lineTo(s * 0.8, s * 0.78);
    // The control points at 0.86 round off the chin; the curve itself dips to 0.84, halfway
    // between the cheeks.
    head.cubicTo(s * 0.8, s * 0.86, s * 0.2, s * 0.86, s * 0.2, s * 0.78);
    p.setPen(QPen(shade, std::max<qreal>(1, s / 24)));
    p.setBrush(light);
    p.drawPath(head);
    p.setPen(Qt::NoPen);
    p.setBrush(shade);
    p.drawEllipse(QPointF(s * 0.38, s * 0.56), s * 0.045, s * 0.07);
    p.drawEllipse(QPointF(s * 0.62, s * 0.56), s * 0.045, s * 0.07);
    p.drawEllipse(QPointF(s * 0.5, s * 0.68), s * 0.04, s * 0.03);
  }
  // Painting has to be finished before the image is handed to the caller.
  p.end();
  return img;
}

}  // namespace skin
