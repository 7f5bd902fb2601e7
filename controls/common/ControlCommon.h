// What the two control libraries share: the reference count and the module's
// count of living controls, registration in the registration file (what
// DllRegisterServer does), and drawing with the pixel rules of the Windows
// drawing layer: no antialiasing, a rectangle's outline inside its bounds, a
// line without its end point.
//
// Threads: controls are created, called, drawn and released on the UI
// thread; only the reference count and the module count are atomic, so that
// a release from elsewhere does not corrupt them.
#pragma once

#include <QFont>
#include <QPoint>
#include <QRect>
#include <QString>
#include <atomic>
#include <string>

#include "platform/ControlFactory.h"

class QPainter;

namespace controls {

// ---------------------------------------------------------------- lifetime

// The count of living controls of this library (DllCanUnloadNow).
void ModuleLock();
void ModuleUnlock();
int ModuleLockCount();

class RefCount {
 public:
  ULONG Add() { return ++n_; }
  ULONG Drop() { return --n_; }

 private:
  std::atomic<ULONG> n_{1};
};

// ---------------------------------------------------------------- registration

// Registers the class as its library's DllRegisterServer does: the line
// "{clsid}=<library>" and one line "<ProgID>={clsid}" for each ProgID. The
// library is the module holding moduleAddress, named by its file name alone
// when it sits beside the registration file. S_OK, E_FAIL when the module or
// the file cannot be found or written.
HRESULT RegisterServer(const CLSID& clsid, const char* progId, const char* progIdIndependent,
                       const void* moduleAddress);
// Removes what RegisterServer wrote. S_OK, or S_FALSE when the class was not
// registered.
HRESULT UnregisterServer(const CLSID& clsid, const char* progId, const char* progIdIndependent);

// ---------------------------------------------------------------- texts

inline QString ToQString(const std::u16string& s) { return QString::fromStdU16String(s); }
inline std::u16string ToU16(const QString& s) { return s.toStdU16String(); }

// ---------------------------------------------------------------- drawing

// "宋体" at -12 pixels, weight 400: the font of the controls' texts. The
// program substitutes an installed CJK font for the face.
QFont ControlFont();
// The height of a text line of that font as the drawing layer reports it
// (the cell height, 12) and the ascent that places its baseline (10).
constexpr int kTextCell = 12;
constexpr int kTextAscent = 10;

// Starts drawing as the Windows drawing layer does: no antialiasing of lines
// and shapes. Returns the painter's previous hints for RestoreHints.
int BeginGdi(QPainter& p);
void RestoreHints(QPainter& p, int hints);

// Rectangle(l, t, r, b): the outline with the painter's pen along the inside
// of the bounds (the right and bottom edges are r - 1 and b - 1), the inside
// filled with its brush.
void GdiRectangle(QPainter& p, const QRect& bounds);
// Polyline: each segment drawn without its end point (exact for horizontal
// and vertical segments, which are all the controls draw).
void GdiPolyline(QPainter& p, const QPoint* points, int count);
// FillRect(l, t, r, b): right and bottom excluded.
void GdiFillRect(QPainter& p, int left, int top, int right, int bottom, const QColor& c);
// Text with its baseline at y, starting at x (TA_LEFT | TA_BASELINE).
void GdiTextBaseline(QPainter& p, int x, int y, const QString& text);

// The picture of a control that has nothing to show: a rectangle around the
// bounds with the painter's pen and brush, and the text centred on the
// bounds' centre, its baseline there (TA_CENTER | TA_BASELINE), in the
// painter's font, made smaller (down to kPlaceholderMinPixels) until it
// fits inside the outline, and shortened with "…" when even that is too wide.
constexpr int kPlaceholderMinPixels = 6;
void DrawPlaceholder(QPainter& p, const QRect& bounds, const QString& text);

}  // namespace controls
