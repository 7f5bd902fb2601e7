// skingen: draws the program's own skin, avatars, emoticons, sounds and
// icons into a program folder (the build runs it into bin/ beside zavi).
//
//   skingen <program folder>
//
// Every file name, size, slice layout and key colour is the one the windows
// load; INI files are GBK (this source is compiled with GB18030 narrow
// literals, so the Chinese texts below are GBK bytes at run time).
#include <QGuiApplication>
#include <QImageWriter>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/skingen/ControlArt.h"
#include "tools/skingen/Emoticons.h"
#include "tools/skingen/Paint.h"

using namespace skin;
using skin::pal::kMagenta;
using skin::pal::kWhite;

namespace {

// Draws a set of interface bitmaps, icons, avatars and short sounds in memory and writes them,
// with the text files that list them, below one folder. The drawing functions paint on transparent
// canvases, and the Keyed and Save helpers turn the results into files. The three globals here are
// the state of a run: main must set g_root before the first helper runs, the Save helpers count in
// g_files, and Fail clears g_ok. A failed write does not stop the run; it shows in the exit code
// at the end.
std::string g_root;
int g_files = 0;
bool g_ok = true;

// Builds the path on disk and creates its folders on the way, so callers can write into a tree
// that does not exist yet. Names may hold backslashes, because the same text also goes into INI
// files: "Image/Interface\Dialog\Help.bmp" becomes "Image/Interface/Dialog/Help.bmp" below g_root.
// create_directories is called without an error code and so throws if a folder cannot be made;
// that case does not go through Fail.
std::string PathOf(const std::string& rel) {
  std::string p = g_root + "/" + rel;
  for (char& c : p) {
    if (c == '\\') c = '/';
  }
  std::filesystem::create_directories(std::filesystem::path(p).parent_path());
  return p;
}

// Reports the file and lets the run go on, so one run names every failing file that reaches it.
// Once cleared, g_ok is not set again, and main turns it into exit code 1.
void Fail(const std::string& what) {
  std::fprintf(stderr, "skingen: cannot write %s\n", what.c_str());
  g_ok = false;
}

// Expects a picture that is already opaque, from Keyed or Flat or filled by hand: converting to
// RGB32 drops the alpha channel without blending it over anything.
void SaveBmp(const std::string& rel, const QImage& rgb) {
  const std::string path = PathOf(rel);
  // A failed save is still counted below. That does no harm to the printed total, as main prints
  // it only when nothing has failed.
  if (!rgb.convertToFormat(QImage::Format_RGB32).save(QString::fromUtf8(path.c_str()), "BMP")) Fail(rel);
  ++g_files;
}

// A key-colour bitmap from a canvas drawn over `under`.
void Keyed(const std::string& rel, const QImage& canvas, const QColor& key, const QColor& under) {
  // The skin:: prefix picks the function that returns an image; this one shares its name but takes
  // the file name first and writes the result.
  SaveBmp(rel, skin::Keyed(canvas, key, under));
}

// Also writes the WAV files, so the bytes must pass unchanged. Binary mode keeps the "\r\n"
// written out in the INI texts from being expanded again on systems that translate line ends.
void SaveText(const std::string& rel, const std::string& bytes) {
  std::ofstream out(PathOf(rel), std::ios::binary);
  out << bytes;
  if (!out) Fail(rel);
  ++g_files;
}

// Icons keep their alpha channel, so unlike the BMP pictures they need no key colour and no
// backdrop.
void SaveIco(const std::string& rel, const QImage& argb) {
  const std::string path = PathOf(rel);
  QImageWriter w(QString::fromUtf8(path.c_str()), "ICO");
  if (!w.write(argb.convertToFormat(QImage::Format_ARGB32))) Fail(rel);
  ++g_files;
}

// 16-bit mono PCM.
void SaveWav(const std::string& rel, const std::vector<int16_t>& samples, int rate) {
  // The whole file is put together in memory and handed to SaveText, which also does the counting
  // and the error report.
  std::string d;
  // Both writers emit the low byte first by shifting, so the file is little-endian, as WAV
  // requires, whatever the byte order of the machine.
  auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) d += char((v >> (8 * i)) & 0xFF); };
  auto u16 = [&](uint16_t v) { d += char(v & 0xFF); d += char(v >> 8); };
  const uint32_t bytes = uint32_t(samples.size() * 2);
  d += "RIFF";
  // The RIFF size leaves out the first 8 bytes of the file: the remaining header is 36 bytes and
  // the samples follow. 100 samples are 200 bytes, so this field is 236 and the file 244 bytes
  // long.
  u32(36 + bytes);
  d += "WAVEfmt ";
  // The format block: its length of 16 bytes, PCM, one channel, the sample rate, the bytes per
  // second, the bytes per sample frame and the bits per sample. The factor 2 in the byte rate, the
  // 2 and the 16 all follow from 16-bit mono and must change together.
  u32(16);
  u16(1);
  u16(1);
  u32(uint32_t(rate));
  u32(uint32_t(rate * 2));
  u16(2);
  u16(16);
  d += "data";
  u32(bytes);
  // The conversion to unsigned keeps the bit pattern of negative samples: -1 becomes 0xFFFF and is
  // written as two FF bytes.
  for (int16_t s : samples) u16(uint16_t(s));
  SaveText(rel, d);
}

// Blends each channel on its own: t = 0 gives a, t = 1 gives b. Fractions are cut off, not
// rounded, and the result is opaque whatever the alpha of the inputs. t has to stay within 0 and
// 1, or a channel can leave the range QColor accepts.
QColor Mix(const QColor& a, const QColor& b, double t) {
  return QColor(int(a.red() + (b.red() - a.red()) * t), int(a.green() + (b.green() - a.green()) * t),
                int(a.blue() + (b.blue() - a.blue()) * t));
}

// ---------------------------------------------------------------- dialog frame

constexpr int kTitle = 30;
// Goes into Dialog.ini only. The bottom corners in DialogSkin draw their 3-pixel side border with
// a literal 3, so a change here has to be made there too.
constexpr int kBorder = 3;
// The button size feeds the button canvases, the INI file and the widths of the right caption
// corners, so changing it here keeps those three in step.
constexpr int kButtonW = 26;
constexpr int kButtonH = 17;

// The colours of one caption state: top and bottom end the band's gradient, edge is the outermost
// column of a corner piece and the border colour of the bottom corners.
struct CaptionLook {
  QColor top, bottom, edge;
};
// The edge colour stands again as text in Dialog.ini under FocusBorder, and that of kInactive
// under NormalBorder. Change both places together, or the corner bitmaps and the border colours in
// the INI file differ.
const CaptionLook kActive{QColor(96, 164, 230), QColor(42, 112, 192), QColor(52, 112, 186)};
const CaptionLook kInactive{QColor(184, 196, 214), QColor(150, 166, 190), QColor(150, 166, 190)};
const CaptionLook kSmall{QColor(120, 182, 238), QColor(64, 136, 210), QColor(52, 112, 186)};
// Repeated as the BackGround value in Dialog.ini. The bottom corners and the message box icons are
// blended over it, so their edges match only a dialog painted in this colour.
const QColor kDialogBack(240, 245, 251);

// A caption piece: the band's gradient, a light top line, rounded outer
// corners (the window region cuts them anyway).
QImage CaptionPiece(int w, const CaptionLook& look) {
  // The height is fixed at kTitle and the colours vary only from top to bottom, so pieces of
  // different widths made from the same look join without a seam.
  QImage img = Canvas(w, kTitle);
  QPainter p;
  Begin(p, img);
  // Begin switched antialiasing on; the band consists of whole-pixel rectangles, which should fill
  // their rows exactly.
  p.setRenderHint(QPainter::Antialiasing, false);
  QLinearGradient g(0, 0, 0, kTitle);
  g.setColorAt(0, look.top);
  // The middle stop makes the gradient uneven: at 55 percent of the height the colour has already
  // gone 70 percent of the way to the bottom colour, and the rest changes slowly.
  g.setColorAt(0.55, Mix(look.top, look.bottom, 0.7));
  g.setColorAt(1, look.bottom);
  p.fillRect(QRect(0, 0, w, kTitle), g);
  p.fillRect(QRect(0, 0, w, 1), look.top.lighter(118));
  p.fillRect(QRect(0, kTitle - 1, w, 1), look.bottom.darker(112));
  return img;
}

// Draws one caption button. state is 0 at rest, 1 under the mouse and 2 pressed; focus tells
// whether the window is active. A glyph name that matches no branch leaves a button without a
// sign.
QImage CaptionButton(const QString& glyph, int state, bool focus, bool small) {
  QImage img = Canvas(kButtonW, kButtonH);
  QPainter p;
  Begin(p, img);
  // The rectangle runs from y = -4 to 16.5 on a canvas 17 high. Its rounded top corners therefore
  // fall outside the picture and only the bottom ones show, while the half-pixel position lets the
  // 1-pixel outline fill row 16.
  const QRectF r(0.5, -4, kButtonW - 1, kButtonH + 3.5);  // hangs from the top
  const bool close = glyph == QLatin1String("close");
  // An inactive window's buttons and resting buttons get no plate, just the glyph. The close
  // button has opaque reds; the others use translucent colours that tint whatever backdrop Keyed
  // is given.
  if (focus && state > 0) {
    QColor bg = close ? QColor(226, 72, 60) : QColor(255, 255, 255, 70);
    if (state == 2) bg = close ? QColor(180, 44, 36) : QColor(16, 60, 120, 110);
    p.setPen(QPen(close ? QColor(160, 40, 30) : QColor(255, 255, 255, 110), 1));
    p.setBrush(bg);
    p.drawPath(RoundRect(r, 4));
  }
  const QColor ink = focus ? QColor(252, 252, 252) : QColor(236, 240, 246);
  QPen pen(ink, 1.6);
  pen.setCapStyle(Qt::SquareCap);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  // The centre all glyphs are placed around: (13, 9) for the normal caption and (13, 8.5) for the
  // small one, whose glyphs sit half a pixel higher.
  const qreal cx = kButtonW / 2.0, cy = kButtonH / 2.0 + (small ? 0 : 0.5);
  if (glyph == QLatin1String("min")) {
    p.drawLine(QPointF(cx - 4.5, cy + 3), QPointF(cx + 4.5, cy + 3));
  } else if (glyph == QLatin1String("max")) {
    p.drawRect(QRectF(cx - 4.5, cy - 4, 9, 8));
    p.drawLine(QPointF(cx - 4.5, cy - 3.2), QPointF(cx + 4.5, cy - 3.2));
  } else if (glyph == QLatin1String("restore")) {
    // The front window spans x 8.5 to 15.5 and y 7.5 to 13.5 when the centre is (13, 9).
    p.drawRect(QRectF(cx - 4.5, cy - 1.5, 7, 6));
    QPainterPath back;
    // The back window is an open line that starts on the front window's top edge at (11, 7.5) and
    // ends on its right edge at (15.5, 10.5). The hidden part is left out, so no line crosses the
    // front window.
    back.moveTo(cx - 2, cy - 1.5);
    back.lineTo(cx - 2, cy - 4.5);
    back.lineTo(cx + 4.5, cy - 4.5);
    back.lineTo(cx + 4.5, cy + 1.5);
    back.lineTo(cx + 2.5, cy + 1.5);
    p.drawPath(back);
  } else if (close) {
    pen.setWidthF(1.9);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.drawLine(QPointF(cx - 4, cy - 4), QPointF(cx + 4, cy + 4));
    p.drawLine(QPointF(cx + 4, cy - 4), QPointF(cx - 4, cy + 4));
  } else if (glyph == QLatin1String("help")) {
    p.setFont(UiFont(13, true));
    p.drawText(QRectF(0, 0, kButtonW, kButtonH), Qt::AlignCenter, QStringLiteral("?"));
  }
  return img;
}

// Writes the dialog frame: the caption bitmaps together with the Dialog.ini that names them, then
// the caption logo, the message box icons and the Interface.ini that points to Dialog.ini.
void DialogSkin() {
  // A button lies on a gradient, but its smooth edges can be blended with just one colour, so a
  // mix from inside the band stands for all of it. For the active caption this gives (77, 145,
  // 216).
  const QColor under = Mix(kActive.top, kActive.bottom, 0.35);
  const QColor underInactive = Mix(kInactive.top, kInactive.bottom, 0.35);
  const QColor underSmall = Mix(kSmall.top, kSmall.bottom, 0.5);
  struct Entry {
    // Used twice: as the key in the [Icon] section and, with ".bmp" added, as the file name.
    const char* key;
    QImage image;
    QColor under;
  };
  auto button = [&](const char* g, int state, bool focus, bool small = false) {
    return CaptionButton(QString::fromLatin1(g), state, focus, small);
  };
  // A caption end 8 pixels wide whose outermost column, 0 on the left or 7 on the right, is
  // painted over in the edge colour.
  auto corner = [&](bool left, const CaptionLook& look) {
    QImage img = CaptionPiece(8, look);
    QPainter p(&img);
    p.fillRect(left ? QRect(0, 0, 1, kTitle) : QRect(7, 0, 1, kTitle), look.edge);
    return img;
  };
  auto bottomCorner = [&](bool left, const QColor& border) {
    // Filled with an opaque colour from the start rather than made by Canvas, so no pixel is empty
    // and none turns into the key colour.
    QImage img(8, 5, QImage::Format_ARGB32);
    img.fill(kDialogBack);
    QPainter p(&img);
    // The result is an L shape: rows 1 to 4 are border all the way across, and in row 0 just the 3
    // outer columns are, with dialog background beside them.
    p.fillRect(QRect(0, 1, 8, 4), border);
    p.fillRect(left ? QRect(0, 0, 3, 5) : QRect(5, 0, 3, 5), border);
    return img;
  };
  // The order here is the order of the lines in the INI file. Five right-corner entries carry a
  // null image, and TopRight a narrow one; the loop below replaces all six by their key. An entry
  // added with a null image needs a branch there as well.
  const std::vector<Entry> entries = {
      {"MaxButtonNofocus", button("max", 0, false), underInactive},
      {"MinButtonNofocus", button("min", 0, false), underInactive},
      {"Max_Normal", button("max", 0, true), under},
      {"Max_Hover", button("max", 1, true), under},
      {"Max_Down", button("max", 2, true), under},
      {"Min_Normal", button("min", 0, true), under},
      {"Min_Hover", button("min", 1, true), under},
      {"Min_Down", button("min", 2, true), under},
      {"Close_Normal", button("close", 0, true), under},
      {"Close_Hover", button("close", 1, true), under},
      {"Close_Down", button("close", 2, true), under},
      {"Resume_Normal", button("restore", 0, true), under},
      {"Resume_Hover", button("restore", 1, true), under},
      {"Resume_Down", button("restore", 2, true), under},
      {"Help", button("help", 0, true), under},
      {"TopLeft", corner(true, kActive), under},
      {"TopMiddle", CaptionPiece(4, kActive), under},
      {"TopRight", corner(false, kActive).copy(0, 0, 8, kTitle), under},
      {"TopRightMid", QImage(), under},
      {"TopLeftSmall", corner(true, kSmall), underSmall},
      {"TopMiddleSmall", CaptionPiece(4, kSmall), underSmall},
      {"TopRightSmall", QImage(), underSmall},
      {"DownLeft", bottomCorner(true, kActive.edge), kDialogBack},
      {"DownRight", bottomCorner(false, kActive.edge), kDialogBack},
      {"CloseSmall_Normal", button("close", 0, true, true), underSmall},
      {"CloseSmall_Hover", button("close", 1, true, true), underSmall},
      {"CloseSmall_Down", button("close", 2, true, true), underSmall},
      {"TopLeftNofocus", corner(true, kInactive), underInactive},
      {"TopMiddleNofocus", CaptionPiece(4, kInactive), underInactive},
      {"TopRightNofocus", QImage(), underInactive},
      {"TopRightMidNofocus", QImage(), underInactive},
      {"TopLeftSmallNofocus", corner(true, kInactive), underInactive},
      {"TopMiddleSmallNofocus", CaptionPiece(4, kInactive), underInactive},
      {"TopRightSmallNofocus", QImage(), underInactive},
      {"DownLeftNofocus", bottomCorner(true, kInactive.edge), kDialogBack},
      {"DownRightNofocus", bottomCorner(false, kInactive.edge), kDialogBack},
      {"CloseButtonNofocus", button("close", 0, false), underInactive},
      {"ResumeButtonNofocus", button("restore", 0, false), underInactive},
      {"CloseSmallButtonNofocus", button("close", 0, false, true), underInactive},
  };
  // The right corners are as wide as the buttons they sit under: three
  // buttons, or the close button alone.
  auto rightCorner = [&](int w, const CaptionLook& look) {
    QImage img = CaptionPiece(w, look);
    QPainter p(&img);
    p.fillRect(QRect(w - 1, 0, 1, kTitle), look.edge);
    return img;
  };
  // The sizes come from the constants above, the colours are typed out. ButtonMask has to stay
  // equal to the magenta that the loop below passes to Keyed.
  std::string ini;
  ini += "; Murmora default skin: the dialog frame.\r\n";
  ini += "[Size]\r\nTitleHieght=" + std::to_string(kTitle) + "\r\nButtonWidth=" + std::to_string(kButtonW) +
         "\r\nButtonHeight=" + std::to_string(kButtonH) + "\r\nBorderWidth=" + std::to_string(kBorder) + "\r\n";
  ini += "\r\n[Font]\r\nTitleFontHeight=12\r\nTitleFontName=宋体\r\n";
  ini += "\r\n[Color]\r\nBackGround=240,245,251\r\nTitleTextColor=255,255,255\r\nFocusBorder=52,112,186\r\n"
         "NormalBorder=150,166,190\r\nButtonMask=255,0,255\r\n";
  ini += "\r\n[Icon]\r\n";
  for (const Entry& e : entries) {
    QImage img = e.image;
    // Copied into a std::string so that the comparisons below compare the text and not the
    // pointers.
    const std::string key = e.key;
    // The wide corner is 3 * (26 + 3) + 6 = 93 pixels, room for three buttons with a gap of 3
    // each; the corners for the close button alone are 26 + 10 = 36.
    if (key == "TopRight") img = rightCorner(3 * (kButtonW + 3) + 6, kActive);
    else if (key == "TopRightMid") img = rightCorner(kButtonW + 10, kActive);
    else if (key == "TopRightSmall") img = rightCorner(kButtonW + 10, kSmall);
    else if (key == "TopRightNofocus") img = rightCorner(3 * (kButtonW + 3) + 6, kInactive);
    else if (key == "TopRightMidNofocus" || key == "TopRightSmallNofocus") img = rightCorner(kButtonW + 10, kInactive);
    // The INI file names the picture relative to the Image folder and with backslashes. On disk
    // the prefix is added and PathOf turns the slashes.
    const std::string rel = "Interface\\Dialog\\" + key + ".bmp";
    Keyed("Image/" + rel, img, kMagenta, e.under);
    ini += key + "=" + rel + "\r\n";
  }
  SaveText("Image/Interface/Dialog.ini", ini);

  // The caption icon of every skinned dialog (white is its key colour).
  QImage logo = Canvas(16, 16);
  QPainter p;
  Begin(p, logo);
  // The bubble is a near-white, not pure white: white is the key colour of this picture, so a pure
  // white bubble would be cut out with the background.
  DrawLogoMark(p, QRectF(0, 1, 16, 14), QColor(248, 250, 252), pal::kBlueDeep);
  p.end();
  Keyed("Image/Interface/Dialog/MinLogo.bmp", logo, kWhite, under);

  // The message boxes' icons (32 by 32, magenta key), drawn over the
  // dialog's background: a round badge in the kind's colour with a white
  // sign, a warning a rounded triangle.
  struct BoxIcon {
    const char* file;
    QColor top, bottom;
    // "x", "!" and "i" are drawn as strokes of their own; any other text gets the question mark.
    QString sign;
    bool triangle;
  };
  const BoxIcon boxIcons[] = {
      {"MsgQuestion", pal::kBlueBright, pal::kBlueDeep, QStringLiteral("?"), false},
      {"MsgInformation", pal::kBlueBright, pal::kBlue, QStringLiteral("i"), false},
      {"MsgWarning", QColor(255, 200, 80), QColor(232, 142, 20), QStringLiteral("!"), true},
      {"MsgError", QColor(240, 110, 96), pal::kBusy.darker(115), QStringLiteral("x"), false},
  };
  for (const BoxIcon& b : boxIcons) {
    QImage img = Canvas(32, 32);
    QPainter q;
    Begin(q, img);
    QPainterPath shape;
    if (b.triangle) {
      // The corners lie 2 pixels inside the canvas on purpose. The stroke of width 4 added below
      // grows the shape by 2 on each side and rounds its corners, so it reaches from x 0 to 32 and
      // from y 1 to 30.
      shape.moveTo(16, 3);
      shape.lineTo(30, 28);
      shape.lineTo(2, 28);
      shape.closeSubpath();
      QPainterPathStroker round;
      round.setWidth(4);
      round.setJoinStyle(Qt::RoundJoin);
      shape = shape.united(round.createStroke(shape));
    } else {
      shape.addEllipse(QRectF(2, 2, 28, 28));
    }
    FillGradient(q, shape, QRectF(0, 2, 32, 28), b.top, b.bottom);
    q.setPen(QPen(b.bottom.darker(118), 1));
    q.setBrush(Qt::NoBrush);
    q.drawPath(shape);
    // A soft highlight on the upper half.
    q.setPen(Qt::NoPen);
    q.setBrush(QColor(255, 255, 255, 60));
    // The triangle is too narrow near its top to hold this ellipse; the highlight would spill out
    // over its sides.
    if (!b.triangle) q.drawEllipse(QRectF(7, 4, 18, 10));
    QPen sign(pal::kOffWhite, 3.2);
    sign.setCapStyle(Qt::RoundCap);
    q.setPen(sign);
    if (b.sign == QLatin1String("x")) {
      q.drawLine(QPointF(11, 11), QPointF(21, 21));
      q.drawLine(QPointF(21, 11), QPointF(11, 21));
    } else if (b.sign == QLatin1String("!")) {
      q.drawLine(QPointF(16, 11), QPointF(16, 19));
      // A point drawn with a round-capped pen becomes a disc as wide as the pen, here 3.2 pixels.
      // The "i" and the question mark get their dots the same way.
      q.drawPoint(QPointF(16, 24));
    } else if (b.sign == QLatin1String("i")) {
      q.drawPoint(QPointF(16, 9.5));
      q.drawLine(QPointF(16, 14.5), QPointF(16, 23));
    } else {
      QPainterPath hook;
      hook.moveTo(11.5, 12.5);
      hook.cubicTo(11.5, 7, 20.5, 7, 20.5, 12.5);
      hook.cubicTo(20.5, 16, 16, 16, 16, 19.5);
      // The translucent highlight brush is still set, and drawPath would fill the open hook with
      // it.
      q.setBrush(Qt::NoBrush);
      q.drawPath(hook);
      q.drawPoint(QPointF(16, 24));
    }
    // The painter is finished before the picture is read by Keyed.
    q.end();
    Keyed(std::string("Image/Interface/Dialog/") + b.file + ".bmp", img, kMagenta, kDialogBack);
  }

  SaveText("Image/Interface/Interface.ini",
           "; Murmora default skin.\r\n[Interface]\r\nName=Murmora 默认皮肤\r\nVersion=1.0\r\n"
           "Dialog=Interface\\Dialog.ini\r\n");
}

// ---------------------------------------------------------------- icons

const char* const kManifestIcons[] = {
    // 0-4: own status; 5-8: contacts' status
    "mur-online", "mur-away", "mur-busy", "mur-offline", "mur-invisible",
    "stat-online", "stat-away", "stat-busy", "stat-offline",
    // 9-18: trees
    "GroupOpen", "GroupClose", "Contact", "Community", "Robot", "Notify", "Stranger", "Blacklist",
    "Member", "NewBlog",
    // 19-26: client and distance
    "pc-audio", "phone-audio", "phone", "Shoes", "Bicycles", "Automotive", "Aircraft", "Earth",
    // 27-32: rooms and check marks of trees
    "chat_room", "info_hall", "chatroom_expand", "chatroom_fold", "Check", "MCheck",
    // 33, 34: the check marks of owner-drawn menus (enabled, disabled)
    "MenuCheck", "MenuCheckGray",
    // 35-: marks and menu pictures
    "MenuSelect", "Moderator", "Admin", "Owner", "Prohibition", "menu_trend", "Find_Friendonline",
    "Examine_log", "menu_Logout"};

// Draws a named picture on a transparent square of its own. The same name can be drawn at any size
// and later laid over any backdrop, which is why 16-pixel list icons and 20-pixel tab pictures
// both come from here.
QImage Icon(const char* name, int size = 16) {
  QImage img = Canvas(size, size);
  QPainter p;
  Begin(p, img);
  DrawIcon(p, QString::fromLatin1(name), QRectF(0, 0, size, size));
  p.end();
  return img;
}

// Writes the icons listed above with a text file that describes them: a first line with the count,
// the size and the key colour, then one line per icon with name and path. For the present list the
// first line starts with 44, 16, 16.
void IconManifest() {
  // The count is taken from the array, so it follows the list by itself. The positions do not: an
  // icon inserted in the middle moves all later ones to a new number, so new icons belong at the
  // end.
  std::string txt = std::to_string(sizeof(kManifestIcons) / sizeof(kManifestIcons[0])) + "\t16\t16\t255\t0\t255\r\n";
  for (const char* name : kManifestIcons) {
    const std::string rel = std::string("FunctionVessel\\Userlist\\Icons\\") + name + ".bmp";
    Keyed("Image/" + rel, Icon(name), kMagenta, kWhite);
    txt += std::string(name) + "\t" + rel + "\r\n";
  }
  SaveText("Image/FunctionVessel/Userlist/Userlist.txt", txt);
  SaveText("Image/FunctionVessel/Userlist/Userlist.ini",
           "; Murmora default skin: the contact list's icons (Userlist.txt).\r\n[Userlist]\r\nIconWidth=16\r\n"
           "IconHeight=16\r\nMask=255,0,255\r\nItemHeight=22\r\n");
  // Pictures loaded on their own, with white as their key colour.
  const char* whiteKeyed[] = {"Contact", "Stranger", "Blacklist", "phone", "phone-audio", "pc-audio"};
  // Some of these icons also stand in the manifest, but with magenta as their key. Here the key
  // and the backdrop are both white, so soft edges fade into white.
  for (const char* name : whiteKeyed) {
    Keyed(std::string("Image/FunctionVessel/Userlist/") + name + ".bmp", Icon(name), kWhite, kWhite);
  }
  Keyed("Image/FunctionVessel/Earth.bmp", Icon("Earth"), kWhite, kWhite);
  Keyed("Image/FunctionVessel/Blog.bmp", Icon("Blog"), kWhite, kWhite);
}

// ---------------------------------------------------------------- panel

const QColor kPanelTop(86, 154, 224);
// The two panel colours are also averaged in Panel to get the backdrop of the pictures that sit on
// the panel.
const QColor kPanelBottom(36, 104, 182);

// Draws a slice of the information panel. roundLeft and roundRight are flags, not radii; the
// radius is fixed at 6. The three slices of a panel need the same height, because the gradient is
// stretched over h.
QImage PanelPiece(int w, int h, int roundLeft, int roundRight) {
  QImage img = Canvas(w, h);
  QPainter p;
  Begin(p, img);
  QPainterPath path;
  const qreal r = 6;
  QRectF box(0, 0, w, h);
  if (roundLeft || roundRight) {
    // Sides that should stay square are pushed 6 pixels beyond the canvas, so their curves fall
    // outside it; the bottom is always pushed out, which leaves only top corners round. A left
    // piece of 8 by 64 uses a rectangle from 0 to 14 across and 0 to 70 down, which the steps
    // below cut back to the canvas.
    path.addRoundedRect(box.adjusted(roundLeft ? 0 : -r, 0, roundRight ? 0 : r, r), r, r);
    path = path.intersected(RoundRect(box.adjusted(-1, 0, 1, 1), 0));
    QPainterPath clip;
    clip.addRect(box);
    path = path.intersected(clip);
  } else {
    path.addRect(box);
  }
  QLinearGradient g(0, 0, 0, h);
  g.setColorAt(0, kPanelTop);
  g.setColorAt(1, kPanelBottom);
  p.fillPath(path, g);
  // A soft light line at the top.
  p.setPen(QPen(QColor(255, 255, 255, 70), 1));
  // On a rounded side the line stops 4 pixels short of the edge, so it does not run out over the
  // curve.
  p.drawLine(QPointF(roundLeft ? 4 : 0, 0.5), QPointF(roundRight ? w - 4 : w, 0.5));
  return img;
}

QImage TabPicture(const char* icon, int state) {
  // state 0 normal (white key), 1 selected, 2 hover (magenta key)
  QImage img = Canvas(32, 38);
  QPainter p;
  Begin(p, img);
  if (state == 1) {
    p.setPen(QPen(pal::kLine, 1));
    p.setBrush(QColor(252, 253, 255));
    // The plate is 34 wide and starts at 1.5, so its right edge lies beyond the 32-pixel canvas.
    // The selected tab thus has no line on its right and looks open to that side.
    p.drawPath(RoundRect(QRectF(1.5, 0.5, 34, 37), 4));
    p.fillRect(QRectF(1, 6, 3, 26), pal::kLime);
  } else if (state == 2) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(222, 236, 252));
    p.drawPath(RoundRect(QRectF(2, 2, 28, 34), 4));
  }
  // A 20-pixel icon at (6, 9) leaves 6 pixels left and right and 9 above and below on the 32 by 38
  // canvas. A different icon size needs a new position below.
  QImage ic = Icon(icon, 20);
  if (state == 0) {
    // Resting tabs show the picture a little paler.
    QPainter q(&ic);
    // SourceAtop paints only where the icon already has pixels. With the default mode the white
    // would fill the whole square around it. This painter ends with the block, before the icon is
    // drawn onto the tab.
    q.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    q.fillRect(ic.rect(), QColor(255, 255, 255, 70));
  }
  p.drawImage(QPointF(6, 9), ic);
  return img;
}

// Draws one slice of a caption strip. With a radius, one end is rounded and the other is pushed
// past the canvas; with a radius of 0 both ends are, so the slice shows just its top and bottom
// border and leftEnd has no effect.
QImage Strip(int w, int h, const QColor& top, const QColor& bottom, const QColor& border, int round, bool leftEnd) {
  QImage img = Canvas(w, h);
  QPainter p;
  Begin(p, img);
  const QRectF full = round ? QRectF(leftEnd ? 0.5 : -10, 0.5, w + 10, h - 1) : QRectF(-2, 0.5, w + 4, h - 1);
  QPainterPath path = RoundRect(full, round);
  QPainterPath clip;
  clip.addRect(QRectF(0, 0, w, h));
  FillGradient(p, path.intersected(clip), QRectF(0, 0, w, h), top, bottom);
  p.setPen(QPen(border, 1));
  p.setBrush(Qt::NoBrush);
  p.setClipRect(QRect(0, 0, w, h));
  // Strokes the whole shape, not the clipped one used for the fill. The clipped path would put a
  // border line along the cut side, which would show as a seam between two slices.
  p.drawPath(path);
  return img;
}

// A filled triangle that points down or to the right. Its corners are fractions of the size, so it
// keeps its form at the 7, 9 and 10 pixels it is used in.
QImage Arrow(int size, bool down, const QColor& c) {
  QImage img = Canvas(size, size);
  QPainter p;
  Begin(p, img);
  QPainterPath t;
  const qreal s = size;
  if (down) {
    t.moveTo(s * 0.1, s * 0.28);
    t.lineTo(s * 0.9, s * 0.28);
    t.lineTo(s * 0.5, s * 0.78);
  } else {
    t.moveTo(s * 0.28, s * 0.1);
    t.lineTo(s * 0.78, s * 0.5);
    t.lineTo(s * 0.28, s * 0.9);
  }
  t.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  p.drawPath(t);
  return img;
}

QImage NavGlyph(const QString& what, int state) {
  // state 0 normal, 1 hover, 2 disabled; drawn on the blue selected strip
  QImage img = Canvas(22, 22);
  QPainter p;
  Begin(p, img);
  if (state == 1) {
    p.setPen(QPen(QColor(255, 255, 255, 150), 1));
    p.setBrush(QColor(255, 255, 255, 60));
    p.drawEllipse(QRectF(1, 1, 20, 20));
  }
  // An off-white, because the hover pictures are written with white as their key and a pure white
  // glyph would vanish.
  const QColor ink = state == 2 ? QColor(150, 180, 214) : QColor(250, 251, 253);
  QPen pen(ink, 2);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  if (what == QLatin1String("back") || what == QLatin1String("go")) {
    // A shaft with its head at the left end (back) or the right end (go).
    const bool back = what == QLatin1String("back");
    // The shaft runs from x 6 to 16 in both cases; the head sits at its tip and its barbs go back
    // 4 pixels: from 6 to 10 for back, from 16 to 12 for go.
    const qreal tip = back ? 6 : 16;
    const qreal barb = back ? 10 : 12;
    p.drawLine(QPointF(6, 11), QPointF(16, 11));
    p.drawLine(QPointF(tip, 11), QPointF(barb, 7));
    p.drawLine(QPointF(tip, 11), QPointF(barb, 15));
  } else if (what == QLatin1String("stop")) {
    p.drawLine(QPointF(7, 7), QPointF(15, 15));
    p.drawLine(QPointF(15, 7), QPointF(7, 15));
  } else if (what == QLatin1String("refresh")) {
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock. The
    // arc starts at 60 degrees and covers 280, which leaves a gap of 80 at the upper right, where
    // the arrow head below sits on the arc's starting end.
    p.drawArc(QRectF(5.5, 5.5, 11, 11), 60 * 16, 280 * 16);
    p.setBrush(ink);
    p.setPen(Qt::NoPen);
    QPainterPath head;
    head.moveTo(14.5, 3.5);
    head.lineTo(16.5, 8.5);
    head.lineTo(11.5, 7.8);
    head.closeSubpath();
    p.drawPath(head);
  } else {  // home
    QPainterPath h;
    // One path with two separate lines, the roof and then the walls with the floor. The second
    // moveTo keeps them from being joined.
    h.moveTo(5, 11);
    h.lineTo(11, 5.5);
    h.lineTo(17, 11);
    h.moveTo(7, 10);
    h.lineTo(7, 16.5);
    h.lineTo(15, 16.5);
    h.lineTo(15, 10);
    p.drawPath(h);
    p.drawLine(QPointF(10, 16.5), QPointF(10, 13));
    p.drawLine(QPointF(12, 16.5), QPointF(12, 13));
  }
  return img;
}

// Draws a status badge as a disc with a white rim and sign. "away" gets clock hands, "busy" a bar,
// and any other kind a ring; "hide" also replaces the colour passed in with its own grey.
QImage Overlay(int size, const QColor& c, const QString& kind) {
  QImage img = Canvas(size, size);
  QPainter p;
  Begin(p, img);
  const qreal s = size;
  // The line widths grow with the size but have a lower limit, so the small badges stay readable:
  // at size 14 the rim is about 1.6 wide, at size 8 it would be 0.9 and is held at 1.
  p.setPen(QPen(kWhite, std::max<qreal>(1, s / 9)));
  if (kind == QLatin1String("hide")) {
    p.setBrush(QColor(120, 128, 140));
  } else {
    p.setBrush(c);
  }
  p.drawEllipse(QRectF(0.5, 0.5, s - 1, s - 1));
  QPen pen(kWhite, std::max<qreal>(1.2, s / 7));
  pen.setCapStyle(Qt::RoundCap);
  p.setPen(pen);
  if (kind == QLatin1String("away")) {
    p.drawLine(QPointF(s / 2, s * 0.25), QPointF(s / 2, s / 2));
    p.drawLine(QPointF(s / 2, s / 2), QPointF(s * 0.72, s * 0.62));
  } else if (kind == QLatin1String("busy")) {
    p.drawLine(QPointF(s * 0.27, s / 2), QPointF(s * 0.73, s / 2));
  } else {
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(s * 0.3, s * 0.3, s * 0.4, s * 0.4));
  }
  return img;
}

// Writes the pictures of the main panel group by group: background and badges, tabs, the pane
// frame, the menu button, caption strips, navigation buttons and progress pictures. Nothing is
// passed between the groups except blueMid.
void Panel() {
  // The panel's average blue, (61, 129, 203), stands for its gradient wherever a picture that sits
  // on the panel needs one backdrop.
  const QColor blueMid = Mix(kPanelTop, kPanelBottom, 0.5);
  Keyed("Image/FunctionVessel/InfoBackground_Left.bmp", PanelPiece(8, 64, 1, 0), kMagenta, kWhite);
  Keyed("Image/FunctionVessel/InfoBackground_Middle.bmp", PanelPiece(4, 64, 0, 0), kMagenta, kWhite);
  Keyed("Image/FunctionVessel/InfoBackground_Right.bmp", PanelPiece(8, 64, 0, 1), kMagenta, kWhite);
  {
    QImage img = Canvas(56, 56);
    QPainter p;
    Begin(p, img);
    p.setPen(Qt::NoPen);
    // The shadow is painted first and lies a little lower and further right than the plate, which
    // then covers all of it but a thin line at the right and the bottom.
    p.setBrush(QColor(0, 0, 0, 40));
    p.drawPath(RoundRect(QRectF(1, 2, 54, 54), 7));
    p.setPen(QPen(QColor(200, 218, 240), 1));
    p.setBrush(QColor(252, 253, 255));
    p.drawPath(RoundRect(QRectF(0.5, 0.5, 54, 54), 7));
    p.end();
    Keyed("Image/FunctionVessel/NormalHead_Background.bmp", img, kMagenta, blueMid);
  }
  {
    QImage img = Canvas(11, 11);
    QPainter p;
    Begin(p, img);
    DrawIcon(p, QStringLiteral("changeline"), QRectF(0, 0, 11, 11));
    p.end();
    Keyed("Image/FunctionVessel/changeline.bmp", img, kMagenta, blueMid);
  }
  Keyed("Image/FunctionVessel/maps.bmp", Icon("maps"), kMagenta, blueMid);
  Keyed("Image/FunctionVessel/AddNews.bmp", Icon("AddNews"), kMagenta, kWhite);
  Keyed("Image/FunctionVessel/MoreNews.bmp", Icon("MoreNews"), kMagenta, kWhite);
  Keyed("Image/FunctionVessel/head_away.bmp", Overlay(14, pal::kAway, QStringLiteral("away")), kMagenta, kWhite);
  Keyed("Image/FunctionVessel/head_busy.bmp", Overlay(14, pal::kBusy, QStringLiteral("busy")), kMagenta, kWhite);
  Keyed("Image/FunctionVessel/head_hide.bmp", Overlay(14, pal::kOffline, QStringLiteral("hide")), kMagenta, kWhite);
  Keyed("Image/FunctionVessel/away.bmp", Overlay(8, pal::kAway, QStringLiteral("away")), kMagenta, kWhite);
  Keyed("Image/FunctionVessel/busy.bmp", Overlay(8, pal::kBusy, QStringLiteral("busy")), kMagenta, kWhite);
  // Tab pictures: contacts, and rooms (which the community tab shares).
  Keyed("Image/FunctionVessel/ContactList.bmp", Icon("Contact", 20), kWhite, kWhite);
  Keyed("Image/FunctionVessel/ChatRoomList.bmp", Icon("chat_room", 20), kWhite, kWhite);
  Keyed("Image/FunctionVessel/CommunityList.bmp", Icon("info_hall", 20), kWhite, kWhite);
  Keyed("Image/FunctionVessel/Community.bmp", Icon("Community", 20), kWhite, kWhite);
  // The three tab states go to three files: the plain name is state 0, "2" is the selected tab and
  // "_move" the hover. The white key of state 0 and the magenta of the others must match what is
  // passed here, as the key is not written into any list.
  Keyed("Image/FunctionVessel/ContainerFrame/cantactbg.bmp", TabPicture("Contact", 0), kWhite, kWhite);
  Keyed("Image/FunctionVessel/ContainerFrame/cantactbg2.bmp", TabPicture("Contact", 1), kMagenta, kWhite);
  Keyed("Image/FunctionVessel/ContainerFrame/cantactbg_move.bmp", TabPicture("Contact", 2), kMagenta, kWhite);
  Keyed("Image/FunctionVessel/ContainerFrame/chatroombg.bmp", TabPicture("chat_room", 0), kWhite, kWhite);
  Keyed("Image/FunctionVessel/ContainerFrame/chatroombg2.bmp", TabPicture("chat_room", 1), kMagenta, kWhite);
  Keyed("Image/FunctionVessel/ContainerFrame/chatroom_move.bmp", TabPicture("chat_room", 2), kMagenta, kWhite);
  {
    // The strip's right edge: a soft shadow line, stretched along it.
    QImage img = Canvas(3, 20);
    QPainter p(&img);
    p.fillRect(QRect(0, 0, 1, 20), QColor(226, 232, 242));
    p.fillRect(QRect(1, 0, 1, 20), pal::kLine);
    p.fillRect(QRect(2, 0, 1, 20), QColor(236, 241, 248));
    p.end();
    Keyed("Image/FunctionVessel/ContainerFrame/left_tabbg.bmp", img, kMagenta, kWhite);
  }
  // Corner pieces of the pane frame (white is their key).
  auto frameCorner = [&](bool right, bool top) {
    QImage img = Canvas(5, 5);
    QPainter p;
    Begin(p, img);
    p.setPen(QPen(pal::kLine, 1));
    p.setBrush(Qt::NoBrush);
    // A 10-pixel rounded rectangle placed so that one of its corners lies in the 5 by 5 picture
    // and the rest outside. On the right it spans x -5.5 to 4.5, which puts the line in column 4,
    // the outermost one.
    QRectF r(right ? -5.5 : 0.5, top ? 0.5 : -5.5, 10, 10);
    p.drawRoundedRect(r, 4, 4);
    p.end();
    return img;
  };
  Keyed("Image/FunctionVessel/ContainerFrame/corner_l.bmp", frameCorner(false, true), kWhite, kWhite);
  Keyed("Image/FunctionVessel/ContainerFrame/corner_lt.BMP", frameCorner(false, true), kWhite, kWhite);
  Keyed("Image/FunctionVessel/ContainerFrame/corner_r.bmp", frameCorner(true, false), kWhite, kWhite);
  Keyed("Image/FunctionVessel/ContainerFrame/corner_t.bmp", frameCorner(true, true), kWhite, kWhite);

  // The main-menu button: the brand mark and a down arrow.
  for (int state = 0; state < 3; ++state) {
    QImage img = Canvas(62, 24);
    QPainter p;
    Begin(p, img);
    // At rest the button has no plate, so most of it stays empty and takes the key colour. States
    // 1 and 2 are hover and pressed, the same order as the names below.
    if (state > 0) {
      p.setPen(QPen(state == 1 ? pal::kBlueBright : pal::kBlue, 1));
      p.setBrush(state == 1 ? QColor(230, 241, 253) : QColor(204, 224, 248));
      p.drawPath(RoundRect(QRectF(0.5, 0.5, 61, 23), 5));
    }
    DrawLogoMark(p, QRectF(5, 3, 18, 17), pal::kBlue, pal::kOffWhite);
    p.setFont(UiFont(12, true));
    p.setPen(pal::kBlueDeep);
    p.drawText(QRectF(26, 0, 28, 24), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Zavi"));
    p.drawImage(QPointF(53, 8), Arrow(7, true, pal::kBlueDeep));
    p.end();
    static const char* const names[] = {"MenuButton_Normal", "MenuButton_Hover", "MenuButton_Down"};
    Keyed(std::string("Image/FunctionVessel/") + names[state] + ".bmp", img, kMagenta, kWhite);
  }

  // Pane caption strips and the settings dialog's buttons: three slices a state.
  struct Look {
    const char* name;
    QColor top, bottom, border, key;
  };
  // The key colour belongs to the state: the hover pictures are cut by white, the others by
  // magenta. None of the fills is pure white, so neither key cuts into a strip.
  const Look looks[] = {
      {"Normal", QColor(250, 252, 255), QColor(226, 235, 247), pal::kLine, kMagenta},
      {"Hover", QColor(238, 247, 255), QColor(203, 226, 249), pal::kBlueBright, kWhite},
      {"Down", QColor(200, 221, 245), QColor(176, 204, 238), pal::kBlue, kMagenta},
      {"Pick", QColor(96, 164, 230), QColor(42, 112, 192), pal::kBlueDeep, kMagenta}};
  for (const Look& l : looks) {
    const std::string base = std::string("Image/FunctionVessel/FriendBackGround_") + l.name;
    Keyed(base + "_Left.bmp", Strip(5, 25, l.top, l.bottom, l.border, 4, true), l.key, kWhite);
    Keyed(base + "_Middle.bmp", Strip(2, 25, l.top, l.bottom, l.border, 0, true), l.key, kWhite);
    // The right end is the left end mirrored, so the two stay symmetric whatever changes in Strip.
    // The pale-to-dark gradient runs downward and is not affected by the flip.
    QImage right = Strip(5, 25, l.top, l.bottom, l.border, 4, true).mirrored(true, false);
    Keyed(base + "_Right.bmp", right, l.key, kWhite);
  }
  // The two arrows get different backdrops, a pale one for the dark blue arrow and a blue one for
  // the off-white arrow, so that their smooth edges suit the strip each is meant for.
  Keyed("Image/FunctionVessel/CloseShrink.bmp", Arrow(9, false, pal::kBlueDeep), kMagenta, QColor(238, 243, 250));
  Keyed("Image/FunctionVessel/OpenExpand.bmp", Arrow(9, true, pal::kOffWhite), kMagenta, pal::kBlue);
  // The navigation bar of the content page (drawn on the blue open caption).
  struct Nav {
    const char* file;
    const char* glyph;
    int state;
    QColor key;
  };
  // A button's resting picture has state 0 and a magenta key, its "On" picture state 1 and a white
  // key. Just back and go have a disabled picture.
  const Nav navs[] = {{"Back", "back", 0, kMagenta},       {"BackOn", "back", 1, kWhite},
                      {"Go", "go", 0, kMagenta},           {"GoOn", "go", 1, kWhite},
                      {"Stop", "stop", 0, kMagenta},       {"StopOn", "stop", 1, kWhite},
                      {"Refresh", "refresh", 0, kMagenta}, {"RefreshOn", "refresh", 1, kWhite},
                      {"Space", "home", 0, kMagenta},      {"SpaceOn", "home", 1, kWhite},
                      {"BackGray ", "back", 2, kMagenta},  {"GoGray", "go", 2, kMagenta}};
  for (const Nav& n : navs) {
    Keyed(std::string("Image/FunctionVessel/") + n.file + ".bmp", NavGlyph(QString::fromLatin1(n.glyph), n.state),
          n.key, pal::kBlue);
  }

  // The progress bar: five spinner frames, its background and its fill.
  for (int f = 0; f < 5; ++f) {
    QImage img = Canvas(16, 16);
    QPainter p;
    Begin(p, img);
    p.setPen(Qt::NoPen);
    for (int d = 0; d < 5; ++d) {
      // Five dots stand 72 degrees apart, and subtracting a quarter turn puts the first at the
      // top. Each frame turns the whole ring by one place: in frame 0 the lime dot is at (8, 2.8),
      // in frame 1 it is 72 degrees further clockwise.
      const double a = (d * 72 + f * 72) * M_PI / 180.0 - M_PI / 2;
      const int age = (d - 0 + 5) % 5;
      QColor c = Mix(pal::kLime, QColor(226, 234, 244), age / 5.0);
      p.setBrush(c);
      // Dots shrink as they pale: the first has radius 1.4 + 4 * 0.35 = 2.8 and full lime, the
      // last has 1.4 and is four fifths of the way to grey.
      const qreal r = 1.4 + (4 - age) * 0.35;
      p.drawEllipse(QPointF(8 + 5.2 * std::cos(a), 8 + 5.2 * std::sin(a)), r, r);
    }
    p.end();
    // The frames are counted from 0 here but numbered from 1 in the file names.
    Keyed("Image/FunctionVessel/Progress_" + std::to_string(f + 1) + ".bmp", img, kMagenta, kWhite);
  }
  {
    QImage img = Canvas(120, 20);
    QPainter p;
    Begin(p, img);
    p.setPen(QPen(pal::kLine, 1));
    FillGradient(p, RoundRect(QRectF(0.5, 0.5, 119, 19), 5), QRectF(0, 0, 120, 20), QColor(250, 252, 255),
                 QColor(232, 239, 248));
    p.drawPath(RoundRect(QRectF(0.5, 0.5, 119, 19), 5));
    p.end();
    Keyed("Image/FunctionVessel/Progress_BK.bmp", img, kMagenta, kWhite);
    // An opaque 4 by 8 piece without rounding or outline, so copies of it set side by side show no
    // joints.
    QImage fill = Canvas(4, 8);
    QPainter q;
    Begin(q, fill);
    FillGradient(q, RoundRect(QRectF(0, 0, 4, 8), 0), QRectF(0, 0, 4, 8), QColor(150, 220, 80), QColor(24, 169, 0));
    q.end();
    Keyed("Image/FunctionVessel/progress_cur.bmp", fill, kMagenta, kWhite);
  }
  {
    // The contact card's head frame: a 48-pixel face or photo sits in it,
    // 4 pixels in, on the card's white.
    QImage img = Canvas(56, 56);
    QPainter p;
    Begin(p, img);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 30));
    p.drawPath(RoundRect(QRectF(1, 2, 54, 54), 6));
    p.setPen(QPen(QColor(170, 196, 228), 1));
    FillGradient(p, RoundRect(QRectF(0.5, 0.5, 54, 54), 6), QRectF(0, 0, 55, 55), QColor(236, 244, 253),
                 QColor(208, 226, 247));
    p.drawPath(RoundRect(QRectF(0.5, 0.5, 54, 54), 6));
    p.end();
    Keyed("Image/FunctionVessel/UserInfoHead_Background.bmp", img, kMagenta, kWhite);
  }
}

// ---------------------------------------------------------------- chat window

void InfoCenter() {
  // The tool bar's colour, the backdrop for the button slices and tool pictures below.
  const QColor toolBack(238, 243, 250);
  auto slice = [&](int w, const QColor& fill, const QColor& border, int end) {
    // end: -1 left piece, 0 middle, 1 right piece
    QImage img = Canvas(w, 22);
    QPainter p;
    Begin(p, img);
    // The missing sides are pushed out of the canvas instead of being left undrawn. A left piece
    // of width 4 spans 0.5 to 12.5 and a right one -8.5 to 3.5, so each shows one rounded end; the
    // middle spans -4 to w + 4 and shows top and bottom lines only.
    const QRectF r = end < 0 ? QRectF(0.5, 0.5, w + 8, 21) : end > 0 ? QRectF(-8.5, 0.5, w + 8, 21) : QRectF(-4, 0.5, w + 8, 21);
    p.setClipRect(QRect(0, 0, w, 22));
    p.setPen(QPen(border, 1));
    p.setBrush(fill);
    p.drawPath(RoundRect(r, 3.5));
    p.end();
    return img;
  };
  const QColor hover(224, 238, 253), hoverLine(136, 184, 236), down(198, 221, 247), downLine(70, 130, 200);
  Keyed("Image/InfoCenter/ButtonVessel_Hover_Left.bmp", slice(4, hover, hoverLine, -1), kMagenta, toolBack);
  Keyed("Image/InfoCenter/ButtonVessel_Hover_Right.bmp", slice(4, hover, hoverLine, 1), kMagenta, toolBack);
  Keyed("Image/InfoCenter/ButtonVessel_Hover_Middle.bmp", slice(2, hover, hoverLine, 0), kMagenta, toolBack);
  Keyed("Image/InfoCenter/ButtonVessel_Down_Left.bmp", slice(4, down, downLine, -1), kMagenta, toolBack);
  Keyed("Image/InfoCenter/ButtonVessel_Down_Right.bmp", slice(4, down, downLine, 1), kMagenta, toolBack);
  Keyed("Image/InfoCenter/ButtonVessel_Down_Middle.bmp", slice(2, down, downLine, 0), kMagenta, toolBack);

  // Draws one tool picture by name on an 18-pixel canvas. A name that matches no branch gets the
  // key, so a misspelt name gives a wrong picture and no error.
  auto tool = [&](const QString& what) {
    QImage img = Canvas(18, 18);
    QPainter p;
    Begin(p, img);
    if (what == QLatin1String("brow")) {
      p.setPen(QPen(QColor(200, 130, 10), 1));
      QRadialGradient g(QPointF(7, 6), 10);
      g.setColorAt(0, QColor(255, 230, 120));
      g.setColorAt(1, QColor(250, 186, 40));
      p.setBrush(g);
      p.drawEllipse(QRectF(1.5, 1.5, 15, 15));
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(110, 70, 10));
      p.drawEllipse(QPointF(6.5, 7), 1.2, 1.5);
      p.drawEllipse(QPointF(11.5, 7), 1.2, 1.5);
      QPen m(QColor(110, 70, 10), 1.3);
      m.setCapStyle(Qt::RoundCap);
      p.setPen(m);
      p.setBrush(Qt::NoBrush);
      // Negative angles go clockwise: the arc starts 20 degrees below the right end and sweeps 140
      // degrees along the bottom, which makes a smile.
      p.drawArc(QRectF(5, 7, 8, 6), -20 * 16, -140 * 16);
    } else if (what == QLatin1String("revert")) {
      p.setPen(QPen(pal::kBlueDeep, 1));
      FillGradient(p, RoundRect(QRectF(1.5, 2.5, 15, 10), 3), QRectF(1, 2, 16, 11), pal::kBlueBright, pal::kBlue);
      p.drawPath(RoundRect(QRectF(1.5, 2.5, 15, 10), 3));
      QPainterPath t;
      t.moveTo(4, 12.5);
      t.lineTo(3.5, 16);
      t.lineTo(8, 12.5);
      p.setBrush(pal::kBlue);
      // The tail's path is left open: the fill closes it, but the outline is drawn on its two
      // outer sides only.
      p.drawPath(t);
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(255, 236, 120));
      QPainterPath bolt;
      bolt.moveTo(10, 3.5);
      bolt.lineTo(6.5, 8.3);
      bolt.lineTo(9, 8.3);
      bolt.lineTo(8, 11.8);
      bolt.lineTo(11.7, 6.8);
      bolt.lineTo(9.2, 6.8);
      bolt.closeSubpath();
      p.drawPath(bolt);
    } else if (what == QLatin1String("attach")) {
      QPen pen(QColor(90, 100, 120), 1.6);
      pen.setCapStyle(Qt::RoundCap);
      p.setPen(pen);
      // The paper clip is one long open line; with a brush set, drawPath would fill the area it
      // winds around.
      p.setBrush(Qt::NoBrush);
      QPainterPath c;
      c.moveTo(11.5, 5);
      c.lineTo(6, 10.5);
      c.cubicTo(4.5, 12, 6, 13.5, 7.5, 12);
      c.lineTo(13.5, 6);
      c.cubicTo(16, 3.5, 12.5, 0.5, 10, 3);
      c.lineTo(3.8, 9.2);
      c.cubicTo(0.8, 12.2, 4.8, 16.2, 7.8, 13.2);
      c.lineTo(12.5, 8.5);
      p.drawPath(c);
    } else if (what == QLatin1String("micOn") || what == QLatin1String("micOff")) {
      const bool on = what == QLatin1String("micOn");
      // On and off share one drawing. Off takes a grey in place of the blue, and the red stroke at
      // the end of the branch is added.
      const QColor c = on ? pal::kBlue : QColor(150, 156, 166);
      p.setPen(QPen(c.darker(130), 1));
      FillGradient(p, RoundRect(QRectF(6, 1.5, 6, 9.5), 3), QRectF(6, 1, 6, 10), c.lighter(140), c);
      p.drawPath(RoundRect(QRectF(6, 1.5, 6, 9.5), 3));
      QPen pen(c.darker(120), 1.3);
      pen.setCapStyle(Qt::RoundCap);
      p.setPen(pen);
      p.setBrush(Qt::NoBrush);
      // From 200 degrees over 140 counter-clockwise gives the lower part of the oval, the holder
      // under the microphone.
      p.drawArc(QRectF(3.5, 4, 11, 10), 200 * 16, 140 * 16);
      p.drawLine(QPointF(9, 14), QPointF(9, 16));
      p.drawLine(QPointF(6, 16.3), QPointF(12, 16.3));
      if (!on) {
        QPen slash(pal::kBusy, 1.8);
        slash.setCapStyle(Qt::RoundCap);
        p.setPen(slash);
        p.drawLine(QPointF(3, 3), QPointF(15, 15));
      }
    } else if (what == QLatin1String("forbidWord")) {
      p.setPen(QPen(QColor(110, 120, 140), 1));
      // The light fills are just off white, because this picture is saved with white as its key;
      // pure white would leave holes.
      p.setBrush(QColor(248, 248, 250));
      p.drawPath(RoundRect(QRectF(1.5, 2.5, 13, 10), 3));
      p.setPen(QPen(pal::kBusy, 1.6));
      p.setBrush(QColor(250, 250, 252));
      p.drawEllipse(QRectF(9, 9, 7.5, 7.5));
      p.drawLine(QPointF(10.3, 10.3), QPointF(15.2, 15.2));
    } else {  // rights: a key
      QPen pen(QColor(196, 140, 20), 1.8);
      pen.setCapStyle(Qt::RoundCap);
      p.setPen(pen);
      p.setBrush(QColor(255, 214, 90));
      p.drawEllipse(QRectF(2, 2, 7, 7));
      p.drawLine(QPointF(8, 8), QPointF(15, 15));
      p.drawLine(QPointF(12, 12), QPointF(14, 10));
      p.drawLine(QPointF(14, 14), QPointF(16, 12));
    }
    p.end();
    return img;
  };
  Keyed("Image/InfoCenter/Brow.bmp", tool(QStringLiteral("brow")), kMagenta, toolBack);
  Keyed("Image/InfoCenter/Revert.bmp", tool(QStringLiteral("revert")), kMagenta, toolBack);
  Keyed("Image/InfoCenter/Attachment.bmp", tool(QStringLiteral("attach")), kMagenta, toolBack);
  Keyed("Image/InfoCenter/MicroPhoneOff.bmp", tool(QStringLiteral("micOff")), kMagenta, toolBack);
  Keyed("Image/InfoCenter/MicroPhoneOn.bmp", tool(QStringLiteral("micOn")), kMagenta, toolBack);
  Keyed("Image/InfoCenter/ForbidWord.bmp", tool(QStringLiteral("forbidWord")), kWhite, toolBack);
  Keyed("Image/InfoCenter/ForbidJID.bmp", tool(QStringLiteral("rights")), kWhite, toolBack);
  // The send button.
  for (int state = 0; state < 3; ++state) {
    QImage img = Canvas(64, 24);
    QPainter p;
    Begin(p, img);
    const QColor top = state == 1 ? QColor(110, 178, 240) : state == 2 ? QColor(40, 104, 180) : QColor(88, 158, 226);
    const QColor bottom = state == 1 ? QColor(56, 130, 210) : state == 2 ? QColor(30, 86, 156) : QColor(42, 112, 192);
    p.setPen(QPen(pal::kBlueDeep, 1));
    FillGradient(p, RoundRect(QRectF(0.5, 0.5, 63, 23), 5), QRectF(0, 0, 64, 24), top, bottom);
    p.drawPath(RoundRect(QRectF(0.5, 0.5, 63, 23), 5));
    p.setFont(UiFont(12, true));
    p.setPen(pal::kOffWhite);
    // The u8 prefix keeps these bytes UTF-8 although plain literals in this source are GB18030,
    // and fromUtf8 depends on it. The cast is needed where u8 literals have the type char8_t.
    // Pressed, the text moves down by one pixel.
    p.drawText(QRectF(0, state == 2 ? 1 : 0, 64, 24), Qt::AlignCenter, QString::fromUtf8(reinterpret_cast<const char*>(u8"发送")));
    p.end();
    static const char* const names[] = {"SendNormal", "SendFocus", "SendDown"};
    Keyed(std::string("Image/InfoCenter/") + names[state] + ".bmp", img, kMagenta, kWhite);
  }
  {
    QImage img = Canvas(8, 23);
    QPainter p;
    Begin(p, img);
    // Radius 0 and full size make the strip opaque from edge to edge. Its lightest colour is (246,
    // 249, 253), so the white key does not cut into it.
    FillGradient(p, RoundRect(QRectF(0, 0, 8, 23), 0), QRectF(0, 0, 8, 23), QColor(246, 249, 253), QColor(230, 237, 247));
    p.fillRect(QRectF(0, 22, 8, 1), QColor(210, 220, 234));
    p.end();
    Keyed("Image/InfoCenter/ToolBackground.bmp", img, kWhite, kWhite);
  }
  auto header = [&](int w, int end) {
    QImage img = Canvas(w, 24);
    QPainter p;
    Begin(p, img);
    // The same scheme as the button slices: the side that joins the next piece is pushed out of
    // the canvas, so a piece has round corners on its outer end only.
    const QRectF r = end < 0 ? QRectF(0, 0, w + 10, 24) : end > 0 ? QRectF(-10, 0, w + 10, 24) : QRectF(-4, 0, w + 8, 24);
    p.setClipRect(QRect(0, 0, w, 24));
    // The message view writes the partner's name on it in white.
    FillGradient(p, RoundRect(r, 5), QRectF(0, 0, w, 24), QColor(96, 164, 230), QColor(52, 122, 200));
    p.fillRect(QRectF(0, 23, w, 1), QColor(40, 100, 170));
    p.end();
    return img;
  };
  Keyed("Image/InfoCenter/TitleBackground_Left.bmp", header(6, -1), kMagenta, kWhite);
  Keyed("Image/InfoCenter/TitleBackground_Right.bmp", header(6, 1), kMagenta, kWhite);
  Keyed("Image/InfoCenter/TitleBackground_Middle.bmp", header(2, 0), kMagenta, kWhite);
  {
    QImage img = Canvas(104, 104);
    QPainter p;
    Begin(p, img);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 36));
    p.drawPath(RoundRect(QRectF(1, 2, 102, 102), 8));
    p.setPen(QPen(QColor(196, 212, 234), 1));
    p.setBrush(QColor(252, 253, 255));
    p.drawPath(RoundRect(QRectF(0.5, 0.5, 102, 102), 8));
    p.end();
    Keyed("Image/InfoCenter/BigHead_Background.bmp", img, kMagenta, kWhite);
  }
  auto tab = [&](int w, int end) {
    QImage img = Canvas(w, 24);
    QPainter p;
    Begin(p, img);
    // The shape is 30 high on a canvas of 24, so its bottom edge and lower corners fall outside.
    // The tab has lines at the top and on its outer side and is open below.
    const QRectF r = end < 0 ? QRectF(0.5, 0.5, w + 8, 30) : end > 0 ? QRectF(-8.5, 0.5, w + 8, 30) : QRectF(-4, 0.5, w + 8, 30);
    p.setClipRect(QRect(0, 0, w, 24));
    p.setPen(QPen(pal::kLine, 1));
    p.setBrush(QColor(244, 248, 253));
    p.drawPath(RoundRect(r, 4));
    p.end();
    return img;
  };
  Keyed("Image/InfoCenter/lie_lefttab.bmp", tab(6, -1), kWhite, kWhite);
  Keyed("Image/InfoCenter/lie_righttab.bmp", tab(6, 1), kWhite, kWhite);
  Keyed("Image/InfoCenter/lie_centertab.bmp", tab(2, 0), kWhite, kWhite);
  Keyed("Image/InfoCenter/System.bmp", Icon("Notify"), kWhite, QColor(120, 170, 225));
  {
    // A light band: the picker and the quick-reply list write their own
    // titles on it in black, the picker's 12-pixel title from y = 10 down
    // and its first row of cells from y = 29: the band ends between them,
    // so its bottom line keeps clear of the title.
    QImage img = Canvas(150, 26);
    QPainter p;
    Begin(p, img);
    FillGradient(p, RoundRect(QRectF(0, 0, 150, 26), 0), QRectF(0, 0, 150, 26), QColor(236, 244, 252), QColor(206, 226, 246));
    p.setPen(QColor(176, 204, 232));
    p.drawLine(0, 25, 149, 25);
    p.end();
    Keyed("Image/InfoCenter/RevertTitle.bmp", img, kMagenta, kWhite);
  }
  // Two flat arrows, a grey one to the right for out and a red one to the left for in. They are
  // laid on white and saved without a key colour, so the white square belongs to the picture.
  auto arrow = [&](bool out) {
    QImage img = Canvas(12, 12);
    QPainter p;
    Begin(p, img);
    const QColor c = out ? QColor(84, 84, 84) : QColor(247, 48, 21);
    QPen pen(c, 1.8);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    if (out) {
      p.drawLine(QPointF(2, 6), QPointF(10, 6));
      p.drawLine(QPointF(10, 6), QPointF(6.5, 2.5));
      p.drawLine(QPointF(10, 6), QPointF(6.5, 9.5));
    } else {
      p.drawLine(QPointF(10, 6), QPointF(2, 6));
      p.drawLine(QPointF(2, 6), QPointF(5.5, 2.5));
      p.drawLine(QPointF(2, 6), QPointF(5.5, 9.5));
    }
    p.end();
    return Flat(img, kWhite);
  };
  SaveBmp("Image/InfoCenter/Out.bmp", arrow(true));
  SaveBmp("Image/InfoCenter/in.bmp", arrow(false));
  {
    QImage img(320, 6, QImage::Format_RGB32);
    img.fill(kWhite);
    // A dotted line in row 3: two pixels on, two off. The last step starts at 316 and writes 316
    // and 317, inside the width of 320. As 320 is a multiple of 4, the pattern also runs on evenly
    // if the picture is repeated.
    for (int x = 0; x < 320; x += 4) {
      img.setPixel(x, 3, QColor(190, 204, 222).rgb());
      img.setPixel(x + 1, 3, QColor(190, 204, 222).rgb());
    }
    SaveBmp("Image/InfoCenter/Separator.bmp", img);
  }
}

// ---------------------------------------------------------------- menus, login, banners

void Menus() {
  // The icon band: the 16-pixel icons stand at x 2 and the text at 26
  // (the icon width and 10), so the band ends a few pixels before the text.
  // It holds the icon with a pixel to spare and leaves the text six pixels
  // of room, as far from it as the separators start.
  QImage img = Canvas(20, 20);
  QPainter p;
  Begin(p, img);
  QLinearGradient g(0, 0, 20, 0);
  g.setColorAt(0, QColor(240, 245, 252));
  g.setColorAt(1, QColor(218, 230, 246));
  // The gradient fills columns 0 to 18 and the line below takes column 19, so the whole picture is
  // opaque.
  p.fillRect(QRect(0, 0, 19, 20), g);
  p.fillRect(QRect(19, 0, 1, 20), QColor(203, 220, 147));
  p.end();
  Keyed("Image/Menubmp/MenuBackGround.bmp", img, kMagenta, kWhite);
}

void Login() {
  // Eight overlays: each adds one dot, so the row builds up frame by frame.
  for (int i = 0; i < 8; ++i) {
    QImage img = Canvas(150, 20);
    QPainter p;
    Begin(p, img);
    // The colour runs from lime for the first dot to blue for the last; dividing by 7, not 8, lets
    // the eighth dot reach the full blue.
    const QColor c = Mix(pal::kLime, pal::kBlue, i / 7.0);
    // Dots are 14 wide and 18 apart. The last one starts at 3 + 7 * 18 = 129 and ends at 143, so
    // the row fits in 150; more dots or a wider step need a wider canvas.
    DrawDot(p, QRectF(3 + i * 18, 3, 14, 14), c);
    p.end();
    Keyed("Image/Login/gif" + std::to_string(i + 1) + ".bmp", img, kWhite, kWhite);
  }
  {
    QImage img = Canvas(8, 94);
    QPainter p;
    Begin(p, img);
    QLinearGradient g(0, 0, 0, 94);
    g.setColorAt(0, QColor(96, 164, 230));
    // The band turns from light to deeper blue over the upper three quarters, about 70 of 94 rows,
    // and then fades to a pale colour in the last quarter.
    g.setColorAt(0.75, QColor(46, 118, 196));
    g.setColorAt(0.76, QColor(46, 118, 196));
    g.setColorAt(1, QColor(236, 243, 251));
    p.fillRect(QRect(0, 0, 8, 94), g);
    p.end();
    Keyed("Image/Login/MaxLogoBackground.bmp", img, kMagenta, kWhite);
  }
  {
    QImage img = Canvas(170, 80);
    QPainter p;
    Begin(p, img);
    DrawLogoMark(p, QRectF(10, 14, 52, 46), pal::kOffWhite, pal::kBlue);
    p.setFont(UiFont(34, true));
    p.setPen(pal::kOffWhite);
    p.drawText(QRectF(70, 8, 100, 48), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Zavi"));
    p.setFont(UiFont(12));
    p.setPen(QColor(220, 234, 250));
    p.drawText(QRectF(72, 48, 100, 18), Qt::AlignVCenter | Qt::AlignLeft,
               QString::fromUtf8(reinterpret_cast<const char*>(u8"随时随地 畅所欲言")));
    p.end();
    // The backdrop is one blue from the range of the band above, since the smooth edges of the
    // letters can be blended with one colour only.
    Keyed("Image/Login/MaxLogo.bmp", img, kMagenta, QColor(70, 140, 214));
  }
  auto bottom = [&](int w, int end) {
    QImage img = Canvas(w, 10);
    QPainter p;
    Begin(p, img);
    p.setPen(QPen(pal::kLine, 1));
    p.setBrush(Qt::NoBrush);
    if (end == 0) {
      p.drawLine(QPointF(0, 6.5), QPointF(w, 6.5));
    } else {
      // Each end shows one lower corner of a rectangle that begins above the canvas and continues
      // past its inner side. Its bottom edge lies at y = 6.5, the same as the middle piece's line,
      // so the three join into one.
      const QRectF r = end < 0 ? QRectF(0.5, -6, 14, 12.5) : QRectF(w - 14.5, -6, 14, 12.5);
      p.setClipRect(QRect(0, 0, w, 10));
      p.drawRoundedRect(r, 5, 5);
    }
    p.end();
    return img;
  };
  Keyed("Image/Login/IMLeft_Down_Corner.bmp", bottom(10, -1), kMagenta, kWhite);
  Keyed("Image/Login/IMMiddle_Down_Middle.bmp", bottom(2, 0), kMagenta, kWhite);
  Keyed("Image/Login/IMRight_Down_Corner.bmp", bottom(10, 1), kMagenta, kWhite);
}

// Draws the tall side picture of a dialog: a person with either a plus badge or a magnifier, and a
// caption chosen by the same flag. Most places are fractions of w and h, but the badge, the lens
// and the text have fixed pixel sizes, so a much smaller picture would not fit them.
QImage Illustration(int w, int h, const char* icon, bool plus) {
  QImage img = Canvas(w, h);
  QPainter p;
  Begin(p, img);
  FillGradient(p, RoundRect(QRectF(0, 0, w, h), 6), QRectF(0, 0, w, h), QColor(236, 244, 253), QColor(200, 222, 246));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 90));
  p.drawEllipse(QRectF(-w * 0.3, h * 0.55, w * 1.2, h * 0.6));
  p.setBrush(QColor(255, 255, 255, 60));
  p.drawEllipse(QRectF(w * 0.35, -h * 0.1, w * 0.9, h * 0.35));
  DrawPerson(p, QRectF(w * 0.18, h * 0.22, w * 0.64, h * 0.4), pal::kBlueBright, pal::kBlueDeep);
  if (plus) {
    DrawDot(p, QRectF(w * 0.58, h * 0.45, 26, 26), pal::kOnline);
    QPen pen(pal::kOffWhite, 3);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    // The centre of the 26-pixel badge drawn above; its position is repeated here, so the two have
    // to move together.
    const QPointF c(w * 0.58 + 13, h * 0.45 + 13);
    p.drawLine(c - QPointF(6, 0), c + QPointF(6, 0));
    p.drawLine(c - QPointF(0, 6), c + QPointF(0, 6));
  } else {
    QPen pen(pal::kBlueDeep, 4);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(QColor(255, 255, 255, 110));
    const QRectF lens(w * 0.5, h * 0.42, 34, 34);
    p.drawEllipse(lens);
    // The handle starts 13 pixels right and down of the centre, a distance of about 18.4, just
    // beyond the lens radius of 17, so it does not run into the glass.
    p.drawLine(lens.center() + QPointF(13, 13), lens.center() + QPointF(26, 26));
  }
  p.setFont(UiFont(13, true));
  p.setPen(pal::kBlueDeep);
  p.drawText(QRectF(0, h * 0.78, w, 24), Qt::AlignCenter,
             QString::fromUtf8(reinterpret_cast<const char*>(plus ? u8"添加联系人" : u8"查找联系人")));
  (void)icon;
  p.end();
  return img;
}

void Banners() {
  {
    QImage img = Canvas(460, 56);
    QPainter p;
    Begin(p, img);
    FillGradient(p, RoundRect(QRectF(0, 0, 460, 56), 0), QRectF(0, 0, 460, 56), QColor(238, 245, 253), QColor(212, 228, 247));
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 5; ++i) {
      p.setBrush(QColor(255, 255, 255, 40 + i * 8));
      // The circles overlap and grow more opaque to the right, from alpha 40 to 72. The last one
      // reaches x = 510 and is cut off by the canvas at 460.
      p.drawEllipse(QRectF(300 + i * 30, -30 + i * 6, 90, 90));
    }
    p.fillRect(QRectF(0, 55, 460, 1), QColor(186, 204, 228));
    p.end();
    Keyed("Image/Propagandize/Bar_BG.bmp", img, kMagenta, kWhite);
  }
  {
    // Its key colour is black.
    QImage img = Canvas(16, 16);
    QPainter p;
    Begin(p, img);
    QPen pen(QColor(250, 251, 253), 2);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(QColor(255, 255, 255, 70));
    p.drawEllipse(QRectF(1.5, 1.5, 9, 9));
    p.drawLine(QPointF(9.5, 9.5), QPointF(14.5, 14.5));
    p.end();
    // With a black key the white strokes need no off-white tone. The backdrop is the same blue as
    // for the note picture below.
    Keyed("Image/Propagandize/Examine.bmp", img, pal::kBlack, QColor(70, 140, 214));
  }
  Keyed("Image/Propagandize/ChatNote.bmp", Icon("Examine_log"), kMagenta, QColor(70, 140, 214));
  // Flat fills what the rounded corners leave empty with white, so the two pictures are saved
  // whole, without a key colour.
  SaveBmp("Image/Propagandize/Find_Left_img.bmp", Flat(Illustration(110, 250, "find", false), kWhite));
  SaveBmp("Image/Propagandize/AddContact.bmp", Flat(Illustration(110, 250, "add", true), kWhite));
  {
    QImage img = Canvas(20, 20);
    QPainter p;
    Begin(p, img);
    p.setPen(QPen(pal::kLine, 1));
    FillGradient(p, RoundRect(QRectF(0.5, 0.5, 19, 19), 4), QRectF(0, 0, 20, 20), QColor(250, 252, 255), QColor(226, 235, 247));
    p.drawPath(RoundRect(QRectF(0.5, 0.5, 19, 19), 4));
    p.drawImage(QPointF(5, 6), Arrow(10, true, pal::kBlueDeep));
    p.end();
    SaveBmp("Image/Botton/FaceSelect.bmp", Flat(img, kWhite));
  }
}

// ---------------------------------------------------------------- tray and program icons

QImage TrayIcon(const QColor& status, bool hollow, const QString& badge) {
  // Drawn in layers: first the bubble, filled with the status colour or as a dashed outline, then
  // a badge in the lower right corner if one is named. "away" gets clock hands; any other text
  // gets the red badge with a bar.
  QImage img = Canvas(32, 32);
  QPainter p;
  Begin(p, img);
  if (hollow) {
    p.setPen(QPen(QColor(120, 130, 146), 2, Qt::DashLine));
    p.setBrush(QColor(255, 255, 255, 160));
    p.drawPath(RoundRect(QRectF(3, 3, 26, 21), 6));
  } else {
    DrawLogoMark(p, QRectF(1, 2, 30, 28), status, pal::kOffWhite);
  }
  if (!badge.isEmpty()) {
    DrawDot(p, QRectF(17, 17, 14, 14), badge == QLatin1String("away") ? pal::kAway : pal::kBusy);
    QPen pen(pal::kOffWhite, 2);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    if (badge == QLatin1String("away")) {
      p.drawLine(QPointF(24, 20), QPointF(24, 24));
      p.drawLine(QPointF(24, 24), QPointF(27, 25.5));
    } else {
      p.drawLine(QPointF(20.5, 24), QPointF(27.5, 24));
    }
  }
  p.end();
  return img;
}

void Icons() {
  SaveIco("Image/Tray/online.ico", TrayIcon(pal::kBlue, false, QString()));
  SaveIco("Image/Tray/offline.ico", TrayIcon(pal::kOffline, false, QString()));
  SaveIco("Image/Tray/away.ico", TrayIcon(pal::kBlue, false, QStringLiteral("away")));
  // The file is called dnd, but the badge it asks for is "busy".
  SaveIco("Image/Tray/dnd.ico", TrayIcon(pal::kBlue, false, QStringLiteral("busy")));
  SaveIco("Image/Tray/invisible.ico", TrayIcon(pal::kOffline, true, QString()));
  // Program icons: the program, a new message, and the empty blink phase.
  SaveIco("res/icon_128.ico", TrayIcon(pal::kBlue, false, QString()));
  // The same drawing as the program icon, reduced from 32 to 16 pixels with smoothing instead of
  // being drawn anew at the small size.
  SaveIco("res/icon_133.ico", TrayIcon(pal::kBlue, false, QString()).scaled(16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
  {
    QImage img = Canvas(32, 32);
    QPainter p;
    Begin(p, img);
    p.setPen(QPen(QColor(176, 110, 10), 1.5));
    FillGradient(p, RoundRect(QRectF(3, 7, 26, 19), 3), QRectF(3, 7, 26, 19), QColor(255, 230, 130), QColor(250, 180, 40));
    p.drawPath(RoundRect(QRectF(3, 7, 26, 19), 3));
    QPainterPath flap;
    flap.moveTo(4, 8.5);
    flap.lineTo(16, 18);
    flap.lineTo(28, 8.5);
    p.setBrush(Qt::NoBrush);
    p.drawPath(flap);
    p.end();
    SaveIco("res/icon_189.ico", img);
  }
  // An untouched canvas is fully transparent, and the ICO format keeps that, so this icon shows
  // nothing.
  SaveIco("res/icon_135.ico", Canvas(32, 32));
}

// ---------------------------------------------------------------- avatars

void Faces() {
  constexpr int kCount = 24;  // files 0 to COUNT; the last is the offline face
  const int sizes[] = {16, 48, 96};
  for (int size : sizes) {
    // The loop includes kCount itself, so there are 25 pictures in each size, 0 to 24, and 75
    // files in all. Adding an avatar moves the offline face to a new number, and the COUNT written
    // below follows it.
    for (int i = 0; i <= kCount; ++i) {
      const QImage face = DrawFace(i, size, i == kCount);
      // The name is the size and then the index, as in 48_24.bmp for the middle size of the
      // offline face.
      Keyed("Face/" + std::to_string(size) + "_" + std::to_string(i) + ".bmp", face, kMagenta, kWhite);
    }
  }
  // MASK is the magenta used as the key above, written out as text; change both together.
  SaveText("Face/face.ini", "; Murmora default avatars: COUNT is the last picture's number.\r\n[FACE]\r\nCOUNT=" +
                                std::to_string(kCount) + "\r\nMASK=255, 0, 255\r\n");
}

// ---------------------------------------------------------------- sounds

std::vector<int16_t> Tones(const std::vector<std::pair<double, double>>& notes, double gap, int rate) {
  // Plays the notes one after another, each a pair of frequency in hertz and length in seconds,
  // with a pause of gap seconds after each note, the last one included.
  std::vector<int16_t> out;
  for (const auto& [freq, dur] : notes) {
    const int n = int(dur * rate);
    for (int i = 0; i < n; ++i) {
      const double t = double(i) / rate;
      // The volume rises from 0 to full in 1/80 second, so the note does not start with a click,
      // and fades exponentially at the same time. t starts again at 0 for each note, so each is
      // struck anew.
      const double env = std::min(1.0, t * 80) * std::exp(-t * 7.0);
      // The base tone and a quieter one an octave higher. Together they stay below 0.93, so a
      // sample is at most about 11160 and cannot overflow 16 bits.
      const double v = std::sin(2 * M_PI * freq * t) * 0.75 + std::sin(4 * M_PI * freq * t) * 0.18;
      out.push_back(int16_t(v * env * 12000));
    }
    out.insert(out.end(), size_t(gap * rate), 0);
  }
  return out;
}

void Sounds() {
  constexpr int kRate = 22050;
  // The rate is passed twice, to make the samples and to describe them in the header. The two must
  // be equal, or the sound plays at the wrong pitch and speed.
  SaveWav("Sound/default.WAV", Tones({{880, 0.16}, {1174.7, 0.32}}, 0.02, kRate), kRate);
  {
    // A soft bubble: a quick rising sweep.
    std::vector<int16_t> s;
    const int n = int(0.16 * kRate);
    double phase = 0;
    for (int i = 0; i < n; ++i) {
      const double t = double(i) / kRate;
      const double f = 420 + 900 * (t / 0.16);
      // The phase is summed step by step because the frequency changes. Putting the current f into
      // sin(2 * pi * f * t) would make the pitch rise twice as fast, to 2220 Hz at the end instead
      // of the 1320 intended by the line above.
      phase += 2 * M_PI * f / kRate;
      // The rise takes 1/120 second, and by the end of the 0.16 seconds the volume has fallen to
      // about 6 percent, so the sound stops without an audible cut.
      const double env = std::min(1.0, t * 120) * std::exp(-t * 18.0);
      s.push_back(int16_t(std::sin(phase) * env * 13000));
    }
    SaveWav("Sound/bubble.WAV", s, kRate);
  }
  SaveWav("Sound/click.WAV", Tones({{1568, 0.06}, {2093, 0.09}}, 0.01, kRate), kRate);
}

}  // namespace

// Runs all the generators in turn. The exit code is 2 without a folder argument, 1 if a write was
// reported as failed and 0 otherwise, so a build step can stop on it.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: skingen <program folder>\n");
    return 2;
  }
  // Has to come before the application object, which picks its platform plugin when it is built.
  // Offscreen lets the tool run on a machine without a display; the last argument, 0, keeps a
  // value the caller has already set.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Must exist before anything is drawn, because Qt's fonts need it and several pictures contain
  // text.
  QGuiApplication app(argc, argv);
  // PathOf puts this in front of every name, so it is set before the first generator. The folder
  // need not exist yet, as PathOf creates what is missing.
  g_root = argv[1];
  DialogSkin();
  IconManifest();
  Panel();
  InfoCenter();
  Menus();
  Login();
  Banners();
  Icons();
  Faces();
  Sounds();
  g_files += WriteEmoticons(g_root);
  // A negative result means failure and must not be added to the count; zero or more is the number
  // of files. The two writers called here get the folder as an argument and do not use the helpers
  // above, so their counts are added by hand.
  if (const int n = WriteControlArt(g_root); n < 0) Fail("Image/Attachment"); else g_files += n;
  if (!g_ok) return 1;
  std::printf("skingen: %d files in %s\n", g_files, g_root.c_str());
  return 0;
}
