/*
 * Counts the living controls, maintains the registration lines and draws with fixed pixel rules.
 * Registration goes from a code address to the library's file, then writes the class line and
 * after it the ProgID lines, each by rewriting the registration file through SetKeyLine. For
 * drawing, BeginGdi comes first because the helpers expect antialiasing to be off; DrawPlaceholder
 * builds on the rectangle and text helpers.
 */
#include "controls/common/ControlCommon.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <QFontMetrics>
#include <QPainter>
#include <vector>

#include "platform/Path.h"

namespace controls {

namespace {
std::atomic<int> g_living{0};

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  // The root's slash is kept: "/x" gives "/", "/a/x" gives "/a", and a bare name gives ".".
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

std::string RealPath(const std::string& path) {
  char buf[PATH_MAX];
  // A path that cannot be resolved, for example because it does not exist, comes back unchanged.
  return ::realpath(path.c_str(), buf) ? std::string(buf) : path;
}

// Replaces the lines "<key>=..." of the registration file by one line
// "<key>=<value>" (none when value is empty). Other lines stay as they are.
bool SetKeyLine(const std::string& file, const std::string& key, const std::string& value,
                bool* removed) {
  std::string text;
  ReadWholeFile(file, &text);
  std::string out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t lf = text.find('\n', pos);
    // A last line without a newline runs to the end of the text and gains one when written back.
    if (lf == std::string::npos) lf = text.size();
    std::string line = text.substr(pos, lf - pos);
    pos = lf + 1;
    // The "=" is part of the comparison, so the key "A.B" leaves a line "A.B.1=..." alone.
    if (line.compare(0, key.size() + 1, key + "=") == 0) {
      if (removed) *removed = true;
      continue;
    }
    out += line + "\n";
  }
  if (!value.empty()) out += key + "=" + value + "\n";
  return WriteFileAtomic(file, out, 0644);
}
}  // namespace

void ModuleLock() { ++g_living; }
void ModuleUnlock() { --g_living; }
int ModuleLockCount() { return g_living.load(); }

HRESULT RegisterServer(const CLSID& clsid, const char* progId, const char* progIdIndependent,
                       const void* moduleAddress) {
  Dl_info info{};
  if (!::dladdr(moduleAddress, &info) || !info.dli_fname || !*info.dli_fname) return E_FAIL;
  std::string library = RealPath(info.dli_fname);
  const std::string file = ControlRegistryFile();
  // Both folders are compared in resolved form, so a symbolic link does not make one folder look
  // like two.
  const std::string folder = RealPath(FolderOf(file));
  if (FolderOf(library) == folder) library = library.substr(library.rfind('/') + 1);
  const HRESULT hr = RegisterControlClass(clsid, library);
  // Stopping here means that no ProgID line is written for a class that failed to register.
  if (FAILED(hr)) return hr;
  const std::string id = ClsidToString(clsid);
  for (const char* prog : {progId, progIdIndependent}) {
    if (prog && *prog && !SetKeyLine(file, prog, id, nullptr)) return E_FAIL;
  }
  return S_OK;
}

HRESULT UnregisterServer(const CLSID& clsid, const char* progId, const char* progIdIndependent) {
  const HRESULT hr = UnregisterControlClass(clsid);
  const std::string file = ControlRegistryFile();
  bool removed = false;
  for (const char* prog : {progId, progIdIndependent}) {
    // The ProgID lines are removed even when the class itself was not registered. The existence
    // check avoids writing a registration file where there is none.
    if (prog && *prog && FileExists(file) && !SetKeyLine(file, prog, std::string(), &removed))
      return E_FAIL;
  }
  return hr;
}

QFont ControlFont() {
  QFont f(QString::fromUtf16(u"宋体"));
  f.setPixelSize(kTextCell);
  f.setWeight(QFont::Normal);
  f.setItalic(false);
  f.setUnderline(false);
  f.setStrikeOut(false);
  f.setHintingPreference(QFont::PreferFullHinting);
  return f;
}

int BeginGdi(QPainter& p) {
  const int hints = int(p.renderHints());
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setRenderHint(QPainter::SmoothPixmapTransform, false);
  return hints;
}

void RestoreHints(QPainter& p, int hints) {
  // setRenderHints touches only the flags it is given, so one call turns the saved hints on and a
  // second turns all others off.
  p.setRenderHints(QPainter::RenderHints(hints), true);
  p.setRenderHints(~QPainter::RenderHints(hints), false);
}

void GdiRectangle(QPainter& p, const QRect& b) {
  if (b.width() <= 0 || b.height() <= 0) return;
  if (p.brush().style() != Qt::NoBrush) p.fillRect(b, p.brush());
  if (p.pen().style() == Qt::NoPen) return;
  // Qt's outline of (x, y, w - 1, h - 1) covers x .. x + w - 1 with a
  // one-pixel pen: the pixels GDI's Rectangle covers.
  const QBrush saved = p.brush();
  // The inside is already filled; with the brush still set, drawRect would fill it again, which
  // shows with a translucent brush.
  p.setBrush(Qt::NoBrush);
  p.drawRect(b.adjusted(0, 0, -1, -1));
  p.setBrush(saved);
}

void GdiPolyline(QPainter& p, const QPoint* pts, int count) {
  for (int i = 0; i + 1 < count; ++i) {
    const QPoint a = pts[i], b = pts[i + 1];
    if (a == b) continue;
    QPoint end = b;
    // Qt draws both ends of a line, so the end is pulled back one pixel towards the start: (2, 5)
    // to (10, 5) covers x 2 to 9, and the reverse direction covers 10 to 3.
    if (a.y() == b.y()) end.rx() += a.x() < b.x() ? -1 : 1;
    else if (a.x() == b.x()) end.ry() += a.y() < b.y() ? -1 : 1;
    p.drawLine(a, end);
  }
}

void GdiFillRect(QPainter& p, int left, int top, int right, int bottom, const QColor& c) {
  if (right <= left || bottom <= top) return;
  p.fillRect(QRect(left, top, right - left, bottom - top), c);
}

void GdiTextBaseline(QPainter& p, int x, int y, const QString& text) {
  p.drawText(QPoint(x, y), text);
}

void DrawPlaceholder(QPainter& p, const QRect& b, const QString& text) {
  GdiRectangle(p, b);
  const int cx = b.left() + b.width() / 2;
  const int cy = b.top() + b.height() / 2;
  // Inside the outline, above the baseline at the centre.
  const int roomX = b.width() - 4, roomY = b.height() / 2 - 1;
  if (roomX <= 0 || roomY <= 0) return;
  QFont font = p.font();
  // A font sized in points reports a pixel size of -1, so shrinking then starts from kTextCell.
  if (font.pixelSize() <= 0) font.setPixelSize(kTextCell);
  // Goes down one pixel per round. The last round tests 7 and, if that does not fit, sets 6,
  // leaving any excess width to the elision below.
  for (int px = font.pixelSize(); px > kPlaceholderMinPixels; --px) {
    const QFontMetrics m(font);
    if (m.horizontalAdvance(text) <= roomX && m.ascent() <= roomY) break;
    font.setPixelSize(px - 1);
  }
  // The font stays set on the painter afterwards, so a caller that needs its own must save and
  // restore, as the tile's Draw does.
  p.setFont(font);
  const QFontMetrics m(font);
  const QString shown = m.elidedText(text, Qt::ElideRight, roomX);
  const int w = m.horizontalAdvance(shown);
  GdiTextBaseline(p, cx - w / 2, cy, shown);
}

}  // namespace controls
