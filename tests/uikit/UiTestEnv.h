// What the kit's tests share: the one Qt environment of the window tests
// (offscreen, the UI runtime), a synthetic skin folder, and helpers to paint a
// window into an image and to answer message boxes and popup menus.
#pragma once

#include <QImage>
#include <string>
#include <vector>

#include "app/ui/Menu.h"
#include "app/ui/Services.h"
#include "app/ui/Wnd.h"
#include "tests/support/qt/QtTestEnv.h"

namespace uikittest {

// The program folder of the synthetic skin (GBK path); made once.
const std::string& SkinRoot();
// Writes a BMP of w x h filled with colour c into the skin folder at the
// relative path (backslashes allowed); an inner rectangle may be given a
// second colour (a key-colour border around a coloured centre and so on).
void WriteSkinBitmap(const std::string& relative, int w, int h, COLORREF c);
void WriteSkinBitmap(const std::string& relative, int w, int h, COLORREF c, const RECT& inner,
                     COLORREF innerColour);
// Writes a text file (GBK bytes) into the skin folder.
void WriteSkinFile(const std::string& relative, const std::string& bytes);

// The colours of the kit's synthetic skin pictures (what the kit tests
// sample), written once at start-up.
namespace skin {
constexpr COLORREF kRubricNormal = RGB(200, 200, 200);
constexpr COLORREF kRubricHover = RGB(150, 200, 250);
constexpr COLORREF kRubricDown = RGB(100, 150, 200);
constexpr COLORREF kRubricPick = RGB(50, 100, 150);
constexpr COLORREF kCloseShrink = RGB(10, 200, 10);
constexpr COLORREF kOpenExpand = RGB(10, 10, 200);
// Navigation pictures 14..25 (Back, BackOn, Go, GoOn, ..., BackGray, GoGray).
COLORREF Nav(int index);
constexpr COLORREF kProgressFrame = RGB(0, 128, 0);
constexpr COLORREF kProgressBack = RGB(220, 220, 220);
constexpr COLORREF kProgressFill = RGB(0, 200, 100);
constexpr COLORREF kVesselHover = RGB(250, 220, 100);
constexpr COLORREF kVesselDown = RGB(250, 150, 50);
constexpr COLORREF kMenuStrip = RGB(230, 240, 250);
}  // namespace skin

// Paints the window as the screen would show it (its paint handlers run).
using testsupport::Grab;
COLORREF Pixel(const QImage& image, int x, int y);

// Message boxes are answered with IDOK and recorded while one lives.
using testsupport::BoxRecorder;

// Popup menus are answered with the command chosen by the callback while
// one lives.
class MenuPicker {
 public:
  explicit MenuPicker(std::function<UINT(const PopupMenuRequest&)> pick);
  ~MenuPicker();
};

// Mouse messages as the window layer delivers them.
LRESULT Mouse(CWnd& wnd, UINT msg, int x, int y, UINT keys = 0);

}  // namespace uikittest
