/*
 * Draws twenty small emoticons with QPainter, encodes them as GIF files by hand and writes them
 * with a tab-separated index. WriteEmoticons walks the kEmoticons table: for each row FramesOf
 * gives the frame count, Picture draws the frames and Gif encodes them, once as a whole and once
 * with the first frame alone. A row's position is the only link between its file name, its drawing
 * and its frame count, so the table and both switches must change together.
 */
#include "tools/skingen/Emoticons.h"

#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "tools/skingen/Paint.h"

using namespace skin;

namespace {

// Picture uses coordinates fixed for 24, so another value would resize the canvas but not the
// drawings.
constexpr int kSize = 24;

struct Emoticon {
  const char* file;
  const char* code;
  const char* tip;  // GBK
};

// The order matters, as Picture and FramesOf switch on the index: heart.gif at 12 is drawn by case
// 12, and the last row, 19, by Picture's default. A row added after it needs a case of its own.
const Emoticon kEmoticons[] = {
    {"smile.gif", "/wx", "微笑"},   {"laugh.gif", "/dx", "大笑"},     {"shy.gif", "/hx", "害羞"},
    {"wink.gif", "/zy", "眨眼"},    {"surprise.gif", "/jy", "惊讶"},  {"sad.gif", "/ng", "难过"},
    {"cry.gif", "/dk", "大哭"},     {"angry.gif", "/sq", "生气"},     {"cool.gif", "/cool", "酷"},
    {"think.gif", "/sk", "思考"},   {"sleepy.gif", "/kun", "困"},     {"dizzy.gif", "/yun", "晕"},
    {"heart.gif", "/ax", "爱心"},   {"broken.gif", "/xs", "心碎"},    {"rose.gif", "/mg", "玫瑰"},
    {"sun.gif", "/ty", "太阳"},     {"moon.gif", "/yl", "月亮"},      {"gift.gif", "/lw", "礼物"},
    {"good.gif", "/zan", "赞"},     {"coffee.gif", "/kf", "咖啡"},
};

// ----- a small GIF writer: a fixed 256-colour palette (6x6x6 cube and
// greys), one image per frame, LZW with a clear code before every pixel so
// that codes stay 9 bits wide.

std::vector<QRgb> Palette() {
  // The loops must yield exactly 256 entries, since the header in Gif announces a full table: 6 *
  // 6 * 6 = 216 cube colours and 40 greys. A cube colour sits at r * 36 + g * 6 + b, so white is
  // 180 + 30 + 5 = 215.
  std::vector<QRgb> pal;
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b) pal.push_back(qRgb(r * 51, g * 51, b * 51));
  for (int i = 0; i < 40; ++i) {
    const int v = 6 + i * 6;
    pal.push_back(qRgb(v, v, v));
  }
  return pal;
}

// Linear search for the smallest weighted squared distance, with green counting most and blue
// least. The largest possible distance is 255 * 255 * 9 = 585225, well below the starting value of
// bestD.
int Nearest(const std::vector<QRgb>& pal, QRgb c) {
  int best = 0;
  long bestD = 1L << 30;
  for (size_t i = 0; i < pal.size(); ++i) {
    const long dr = qRed(pal[i]) - qRed(c), dg = qGreen(pal[i]) - qGreen(c), db = qBlue(pal[i]) - qBlue(c);
    const long d = dr * dr * 3 + dg * dg * 4 + db * db * 2;
    // Strictly less, so a tie keeps the lower index: grey 102 is in the cube at 86 and again at
    // 232, and 86 is returned.
    if (d < bestD) {
      bestD = d;
      best = int(i);
    }
  }
  return best;
}

// Builds the whole file in memory. Each frame must measure kSize by kSize and be opaque, because
// alpha is ignored here. delay counts hundredths of a second, so 40 shows a frame for 0.4 s.
std::string Gif(const std::vector<QImage>& frames, int delay) {
  const std::vector<QRgb> pal = Palette();
  std::string g = "GIF89a";
  auto u16 = [&](int v) {
    g += char(v & 0xFF);
    g += char((v >> 8) & 0xFF);
  };
  u16(kSize);
  u16(kSize);
  g += char(0xF7);  // global table of 256 colours
  g += char(215);   // background: white
  g += char(0);
  for (QRgb c : pal) {
    g += char(qRed(c));
    g += char(qGreen(c));
    g += char(qBlue(c));
  }
  // A single picture gets no loop block. The length 19 is passed because the block holds zero
  // bytes, at which a plain C string would end.
  if (frames.size() > 1) {
    g += std::string("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);  // loop for ever
  }
  for (const QImage& f : frames) {
    g += std::string("\x21\xF9\x04", 3);
    g += char(0x04);  // keep the frame
    u16(delay);
    g += char(0);
    g += char(0);
    g += char(0x2C);
    u16(0);
    u16(0);
    u16(kSize);
    u16(kSize);
    // No local colour table and no interlacing. The 8 that follows is the LZW minimum code size,
    // which makes 256 the clear code, 257 the end code and 9 bits the starting width.
    g += char(0);
    g += char(8);
    std::string data;
    uint32_t acc = 0;
    int bits = 0;
    // Packs codes from the low bit up. At most 7 bits wait between calls, so acc never holds more
    // than 16.
    auto put = [&](int code) {
      acc |= uint32_t(code) << bits;
      bits += 9;
      while (bits >= 8) {
        data += char(acc & 0xFF);
        acc >>= 8;
        bits -= 8;
      }
    };
    for (int y = 0; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x) {
        // The first code after a clear adds nothing to the decoder's table, so the width cannot
        // grow to 10 bits. The price is size: 24 * 24 * 2 codes and the end code make 1153 * 9 =
        // 10377 bits a frame.
        put(256);
        put(Nearest(pal, f.pixel(x, y)));
      }
    }
    put(257);
    // Those 10377 bits fill 1297 bytes and leave 1 bit over; without this flush the end code would
    // be cut short.
    if (bits > 0) data += char(acc & 0xFF);
    // A sub-block's length byte can say at most 255, so the 1298 bytes go out as five blocks of
    // 255 and one of 23. The zero after the loop ends the chain.
    for (size_t at = 0; at < data.size(); at += 255) {
      const size_t n = std::min<size_t>(255, data.size() - at);
      g += char(n);
      g += data.substr(at, n);
    }
    g += char(0);
  }
  g += char(0x3B);
  return g;
}

// ----- the pictures

void FaceBase(QPainter& p, qreal dy, const QColor& a = QColor(255, 226, 110), const QColor& b = QColor(248, 180, 40)) {
  QRadialGradient g(QPointF(9, 8 + dy), 16);
  g.setColorAt(0, a);
  g.setColorAt(1, b);
  p.setPen(QPen(QColor(200, 130, 20), 1));
  p.setBrush(g);
  p.drawEllipse(QRectF(2, 2 + dy, 20, 20));
}

// The pen, and for open eyes the brush, stay changed afterwards, so whatever is drawn next must
// set its own.
void Eyes(QPainter& p, qreal dy, bool closed) {
  const QColor ink(100, 60, 10);
  if (closed) {
    QPen pen(ink, 1.4);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.drawLine(QPointF(7, 10 + dy), QPointF(10, 10 + dy));
    p.drawLine(QPointF(14, 10 + dy), QPointF(17, 10 + dy));
  } else {
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawEllipse(QPointF(8.5, 9.5 + dy), 1.5, 2);
    p.drawEllipse(QPointF(15.5, 9.5 + dy), 1.5, 2);
  }
}

// Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. The smile runs
// from -20 by -140 along the bottom of its ellipse, the sad mouth from 20 by 140 along the top.
void Mouth(QPainter& p, qreal dy, int kind) {
  QPen pen(QColor(120, 60, 10), 1.4);
  pen.setCapStyle(Qt::RoundCap);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  switch (kind) {
    case 0: p.drawArc(QRectF(7, 9 + dy, 10, 8), -20 * 16, -140 * 16); break;           // smile
    case 1:                                                                               // open laugh
      p.setBrush(QColor(170, 50, 40));
      p.drawChord(QRectF(7, 10 + dy, 10, 8), 0, -180 * 16);
      break;
    case 2: p.drawArc(QRectF(7, 15 + dy, 10, 6), 20 * 16, 140 * 16); break;             // sad
    case 3: p.setBrush(QColor(170, 50, 40)); p.drawEllipse(QRectF(10, 14 + dy, 4, 5)); break;  // o
    default: p.drawLine(QPointF(9, 16 + dy), QPointF(15, 16 + dy)); break;              // flat
  }
}

// Draws around its own origin, so scale grows the heart from the middle: at 1.15 the tip lands at
// 12.5 + 8 * 1.15 = 21.7, still inside 24. Save and restore keep the transform from the caller.
void Heart(QPainter& p, qreal scale, const QColor& c, bool broken) {
  p.save();
  p.translate(12, 12.5);
  p.scale(scale, scale);
  QPainterPath h;
  h.moveTo(0, 8);
  h.cubicTo(-10, 1, -8, -8, 0, -3.5);
  h.cubicTo(8, -8, 10, 1, 0, 8);
  p.setPen(QPen(c.darker(140), 1));
  QRadialGradient g(QPointF(-3, -3), 10);
  g.setColorAt(0, c.lighter(150));
  g.setColorAt(1, c);
  p.setBrush(g);
  p.drawPath(h);
  if (broken) {
    p.setPen(QPen(QColor(255, 255, 255), 1.6));
    p.drawLine(QPointF(0, -3.5), QPointF(-2, 0));
    p.drawLine(QPointF(-2, 0), QPointF(1.5, 2.5));
    p.drawLine(QPointF(1.5, 2.5), QPointF(-0.5, 6.5));
  }
  p.restore();
}

QImage Picture(int index, int frame) {
  QImage img(kSize, kSize, QImage::Format_ARGB32);
  // Soft edges blend into this opaque white now, since Gif would drop their alpha.
  img.fill(QColor(255, 255, 255));
  QPainter p;
  Begin(p, img);
  const qreal bounce = (frame % 2) ? -1.0 : 0.0;
  switch (index) {
    case 0: FaceBase(p, 0); Eyes(p, 0, frame == 2); Mouth(p, 0, 0); break;
    case 1: FaceBase(p, bounce); Eyes(p, bounce, true); Mouth(p, bounce, 1); break;
    case 2:
      FaceBase(p, 0);
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(250, 120, 110, frame ? 200 : 130));
      p.drawEllipse(QRectF(4.5, 12, 5, 3));
      p.drawEllipse(QRectF(14.5, 12, 5, 3));
      Eyes(p, 0, true);
      Mouth(p, 0, 0);
      break;
    case 3:
      FaceBase(p, 0);
      Eyes(p, 0, false);
      if (frame == 1) {
        // The open eye is already there, so a patch in a face colour hides it before the lid is
        // drawn. The eye spans 14 to 17 by 7.5 to 11.5, the patch 13 to 18 by 7 to 12.
        p.setBrush(QColor(255, 214, 90));
        p.setPen(Qt::NoPen);
        p.drawRect(QRectF(13, 7, 5, 5));
        QPen pen(QColor(100, 60, 10), 1.4);
        p.setPen(pen);
        p.drawLine(QPointF(14, 10), QPointF(17, 10));
      }
      Mouth(p, 0, 0);
      break;
    case 4: FaceBase(p, 0); Eyes(p, 0, false); Mouth(p, 0, 3); break;
    case 5: FaceBase(p, 0, QColor(250, 226, 140), QColor(232, 186, 80)); Eyes(p, 0, false); Mouth(p, 0, 2); break;
    case 6:
      FaceBase(p, 0, QColor(250, 226, 140), QColor(232, 186, 80));
      Eyes(p, 0, true);
      Mouth(p, 0, 2);
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(90, 170, 240));
      // The tears run one step apart: the left one goes through 12, 15, 18 and the right one
      // through 15, 18, 12.
      p.drawEllipse(QRectF(6, 12 + frame * 3, 3, 4));
      p.drawEllipse(QRectF(15, 12 + ((frame + 1) % 3) * 3, 3, 4));
      break;
    case 7:
      FaceBase(p, 0, QColor(255, 160, 120), QColor(230, 80, 60));
      {
        QPen pen(QColor(110, 30, 20), 1.4);
        p.setPen(pen);
        p.drawLine(QPointF(6, 7), QPointF(10, 9));
        p.drawLine(QPointF(18, 7), QPointF(14, 9));
      }
      Eyes(p, 0.5, false);
      Mouth(p, 0, frame ? 4 : 2);
      break;
    case 8:
      FaceBase(p, 0);
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(30, 34, 44));
      p.drawRoundedRect(QRectF(4.5, 7.5, 7, 4.5), 1.5, 1.5);
      p.drawRoundedRect(QRectF(12.5, 7.5, 7, 4.5), 1.5, 1.5);
      p.drawRect(QRectF(10, 8.5, 5, 1.2));
      if (frame == 1) {
        p.setBrush(QColor(255, 255, 255));
        p.drawEllipse(QRectF(6, 8.3, 1.6, 1.6));
      }
      Mouth(p, 0, 0);
      break;
    case 9:
      FaceBase(p, 0);
      Eyes(p, 0, false);
      Mouth(p, 0, 4);
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(150, 170, 200));
      for (int i = 0; i <= frame; ++i) p.drawEllipse(QRectF(17 + i * 2, 4 - i * 1.5, 1.6 + i * 0.6, 1.6 + i * 0.6));
      break;
    case 10:
      FaceBase(p, 0);
      Eyes(p, 0, true);
      Mouth(p, 0, 3);
      p.setFont(UiFont(7, true));
      p.setPen(QColor(70, 120, 200));
      p.drawText(QRectF(14, 0 - frame, 10, 9), Qt::AlignCenter, QStringLiteral("z"));
      break;
    case 11:
      FaceBase(p, 0);
      {
        QPen pen(QColor(100, 60, 10), 1.1);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // Each frame turns both arcs by 90 degrees, so the four frames set in FramesOf make one
        // full turn and the loop closes evenly.
        p.drawArc(QRectF(6, 7, 5, 5), frame * 90 * 16, 270 * 16);
        p.drawArc(QRectF(13, 7, 5, 5), frame * 90 * 16 + 180 * 16, 270 * 16);
      }
      Mouth(p, 0, 4);
      break;
    case 12: Heart(p, frame ? 1.15 : 1.0, QColor(235, 60, 80), false); break;
    case 13: Heart(p, 1.0, QColor(160, 70, 90), true); break;
    case 14: {
      p.setPen(QPen(QColor(40, 130, 50), 1.6));
      p.drawLine(QPointF(12, 12), QPointF(12, 22));
      p.setBrush(QColor(80, 170, 80));
      p.setPen(Qt::NoPen);
      p.drawEllipse(QRectF(12, 15, 6, 3));
      QRadialGradient g(QPointF(11, 7), 8);
      g.setColorAt(0, QColor(255, 120, 130));
      g.setColorAt(1, QColor(210, 30, 60));
      p.setBrush(g);
      p.drawEllipse(QRectF(6.5, 2 + (frame ? 0.5 : 0), 11, 10));
      p.setPen(QPen(QColor(150, 20, 40), 1));
      p.setBrush(Qt::NoBrush);
      p.drawArc(QRectF(9, 4.5, 6, 5), 0, 270 * 16);
      break;
    }
    case 15: {
      // Only the rays are rotated; the restore comes before the disc, which uses plain picture
      // coordinates.
      p.save();
      p.translate(12, 12);
      p.rotate(frame * 15);
      QPen pen(QColor(250, 170, 20), 1.8);
      pen.setCapStyle(Qt::RoundCap);
      p.setPen(pen);
      for (int i = 0; i < 8; ++i) {
        p.drawLine(QPointF(0, 7.5), QPointF(0, 10.5));
        p.rotate(45);
      }
      p.restore();
      QRadialGradient g(QPointF(10, 10), 8);
      g.setColorAt(0, QColor(255, 240, 140));
      g.setColorAt(1, QColor(255, 190, 30));
      p.setPen(Qt::NoPen);
      p.setBrush(g);
      p.drawEllipse(QRectF(6, 6, 12, 12));
      break;
    }
    case 16: {
      QPainterPath moon;
      moon.addEllipse(QRectF(4, 3, 17, 17));
      QPainterPath cut;
      cut.addEllipse(QRectF(9, 0, 16, 16));
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(250, 210, 70));
      p.drawPath(moon.subtracted(cut));
      p.setBrush(QColor(250, 230, 140, frame ? 255 : 120));
      p.drawEllipse(QRectF(18, 16, 2.4, 2.4));
      p.drawEllipse(QRectF(20, 8, 1.8, 1.8));
      break;
    }
    case 17: {
      p.setPen(QPen(QColor(40, 90, 160), 1));
      p.setBrush(QColor(90, 150, 225));
      p.drawRect(QRectF(4.5, 10.5, 15, 10));
      p.setBrush(QColor(120, 180, 240));
      p.drawRect(QRectF(3.5, 7.5 - (frame ? 1 : 0), 17, 4));
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(235, 70, 80));
      p.drawRect(QRectF(11, 7.5 - (frame ? 1 : 0), 2.4, 13));
      p.drawEllipse(QRectF(7, 3 - (frame ? 1 : 0), 5, 4));
      p.drawEllipse(QRectF(12.4, 3 - (frame ? 1 : 0), 5, 4));
      break;
    }
    case 18: {
      p.save();
      p.translate(0, frame ? -1 : 0);
      p.setPen(QPen(QColor(190, 120, 20), 1));
      p.setBrush(QColor(255, 204, 80));
      QPainterPath t;
      t.moveTo(9, 11);
      t.lineTo(12, 3.5);
      t.cubicTo(14, 3, 15, 4, 14.5, 6);
      t.lineTo(14, 9.5);
      t.lineTo(19, 9.5);
      t.cubicTo(21, 9.5, 21, 12, 19.5, 12.5);
      t.lineTo(18.5, 19);
      t.cubicTo(18, 20.5, 17, 21, 15.5, 21);
      t.lineTo(9, 21);
      t.closeSubpath();
      p.drawPath(t);
      p.setBrush(QColor(60, 130, 210));
      p.drawRect(QRectF(4, 10.5, 5, 11));
      p.restore();
      break;
    }
    default: {
      p.setPen(QPen(QColor(120, 80, 50), 1));
      p.setBrush(QColor(250, 250, 250));
      p.drawRoundedRect(QRectF(4, 9, 13, 11), 2, 2);
      p.setBrush(Qt::NoBrush);
      p.drawArc(QRectF(14, 11, 6, 6), -90 * 16, 180 * 16);
      p.setBrush(QColor(130, 80, 40));
      p.setPen(Qt::NoPen);
      p.drawRect(QRectF(5, 10.5, 11, 3));
      QPen steam(QColor(170, 170, 180), 1.2);
      steam.setCapStyle(Qt::RoundCap);
      p.setPen(steam);
      const qreal s = frame ? 1.0 : -1.0;
      p.drawLine(QPointF(8 + s, 7), QPointF(8 - s, 3));
      p.drawLine(QPointF(12 - s, 7), QPointF(12 + s, 3));
      break;
    }
  }
  p.end();
  return img;
}

// Must match the way Picture uses frame, and must stay at 1 or more because WriteEmoticons takes
// frames.front().
int FramesOf(int index) {
  switch (index) {
    case 0: return 3;
    case 6: return 3;
    case 9: return 3;
    case 10: return 3;
    case 11: return 4;
    case 15: return 4;
    default: return 2;
  }
}

// Binary mode keeps the GIF bytes and the index's own line ends unchanged. Existing folders are
// accepted, but one that cannot be made throws, while a file that cannot be opened gives false.
bool Save(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  return bool(out);
}

}  // namespace

// Gives 41 when each save succeeds: two GIFs for each of 20 rows, and brow.ini. A save that
// returns false is left out of the count and the loop goes on.
int WriteEmoticons(const std::string& root) {
  int files = 0;
  const int count = int(sizeof(kEmoticons) / sizeof(kEmoticons[0]));
  std::string ini = std::to_string(count) + "\t" + std::to_string(kSize + 4) + "\t" + std::to_string(kSize + 4) + "\r\n";
  for (int i = 0; i < count; ++i) {
    std::vector<QImage> frames;
    for (int f = 0; f < FramesOf(i); ++f) frames.push_back(Picture(i, f));
    if (Save(root + "/Image/Brow/" + kEmoticons[i].file, Gif(frames, 40))) ++files;
    if (Save(root + "/Image/Brow/Static/" + kEmoticons[i].file, Gif({frames.front()}, 0))) ++files;
    ini += std::string(kEmoticons[i].file) + "\t" + kEmoticons[i].code + "\t" + kEmoticons[i].tip + "\r\n";
  }
  if (Save(root + "/Image/Brow/brow.ini", ini)) ++files;
  return files;
}
