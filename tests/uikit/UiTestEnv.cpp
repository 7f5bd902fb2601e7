/*
 * Fills a temporary skin folder with flat-coloured bitmaps, so that a test can tell which picture
 * was painted by sampling one pixel. A namespace-scope object registers the Qt test environment
 * before the tests run; its set-up callback points the program folder at the temporary one and
 * then writes the pictures. The bitmap and text writers share one path helper, so their files land
 * under the same Image folder. The rest sends mouse messages and answers popup menus for the
 * tests.
 */
#include "tests/uikit/UiTestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "app/ui/Skin.h"
#include "app/ui/UiText.h"
#include "tests/support/TestSupport.h"

namespace uikittest {
namespace {

// Declared ahead because the set-up lambda below calls it before its definition.
void WriteKitSkin();

// The kit draws on a synthetic skin written at start (no dialogs' frame
// skin: the dialog tests load the one they need).
[[maybe_unused]] ::testing::Environment* const g_env =
    testsupport::AddQtTestEnvironment({.name = "uikit_tests", .dialogSkin = false, .setUp = [] {
                                         SetAppFolder(SkinRoot());
                                         WriteKitSkin();
                                       }});

void WriteKitSkin() {
  const char* states[] = {"Normal", "Hover", "Down", "Pick"};
  const COLORREF colours[] = {skin::kRubricNormal, skin::kRubricHover, skin::kRubricDown,
                              skin::kRubricPick};
  // The two arrays are paired by index: s = 1 writes the three Hover pieces in kRubricHover.
  for (int s = 0; s < 4; ++s) {
    const std::string base = std::string("FunctionVessel\\FriendBackGround_") + states[s];
    WriteSkinBitmap(base + "_Left.bmp", 4, 25, colours[s]);
    WriteSkinBitmap(base + "_Middle.bmp", 10, 25, colours[s]);
    WriteSkinBitmap(base + "_Right.bmp", 4, 25, colours[s]);
  }
  WriteSkinBitmap("FunctionVessel\\CloseShrink.bmp", 10, 10, skin::kCloseShrink);
  WriteSkinBitmap("FunctionVessel\\OpenExpand.bmp", 10, 10, skin::kOpenExpand);
  const char* nav[] = {"Back", "BackOn", "Go", "GoOn", "Stop", "StopOn", "Refresh", "RefreshOn",
                       "Space", "SpaceOn", "BackGray ", "GoGray"};
  // The order of the names fixes the colours: "Back" gets Nav(14) and "GoGray", at i = 11, gets
  // Nav(25).
  for (int i = 0; i < 12; ++i)
    WriteSkinBitmap(std::string("FunctionVessel\\") + nav[i] + ".bmp", 20, 18, skin::Nav(14 + i));
  // The frames share one colour, so a sampled pixel shows that a frame was drawn but not which
  // one.
  for (int i = 1; i <= 5; ++i)
    WriteSkinBitmap("FunctionVessel\\Progress_" + std::to_string(i) + ".bmp", 8, 8,
                    skin::kProgressFrame);
  WriteSkinBitmap("FunctionVessel\\Progress_BK.bmp", 20, 16, skin::kProgressBack);
  WriteSkinBitmap("FunctionVessel\\progress_cur.bmp", 10, 10, skin::kProgressFill);
  for (const char* side : {"Left", "Right", "Middle"}) {
    WriteSkinBitmap(std::string("InfoCenter\\ButtonVessel_Hover_") + side + ".bmp", 3, 20,
                    skin::kVesselHover);
    WriteSkinBitmap(std::string("InfoCenter\\ButtonVessel_Down_") + side + ".bmp", 3, 20,
                    skin::kVesselDown);
  }
  WriteSkinBitmap("Menubmp\\MenuBackGround.bmp", 24, 24, skin::kMenuStrip);
  WriteSkinBitmap("Interface\\Dialog\\MinLogo.bmp", 16, 16, RGB(1, 2, 3));
}

QString NativeSkinPath(const std::string& relative) {
  std::string rel = relative;
  for (char& c : rel)
    if (c == '\\') c = '/';
  return AnsiToQString(SkinRoot() + "/Image/" + rel);
}

}  // namespace

// Red alone tells the pictures apart: 14 gives 20 and 25 gives 240. From 26 on the value would
// wrap in the byte.
COLORREF skin::Nav(int index) { return RGB(uint8_t(20 * (index - 13)), 90, 40); }

const std::string& SkinRoot() {
  static testsupport::TempDir dir;
  return dir.path();
}

// The empty rectangle makes the inner loops run zero times, leaving a plain fill.
void WriteSkinBitmap(const std::string& relative, int w, int h, COLORREF c) {
  WriteSkinBitmap(relative, w, h, c, RECT{0, 0, 0, 0}, c);
}

void WriteSkinBitmap(const std::string& relative, int w, int h, COLORREF c, const RECT& inner,
                     COLORREF innerColour) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(ColorFromRef(c));
  // Right and bottom are exclusive and clipped to the image: {1, 1, 3, 3} recolours four pixels.
  for (int y = inner.top; y < inner.bottom && y < h; ++y)
    for (int x = inner.left; x < inner.right && x < w; ++x)
      image.setPixelColor(x, y, ColorFromRef(innerColour));
  const QString path = NativeSkinPath(relative);
  // QImage::save does not create missing folders.
  QDir().mkpath(QFileInfo(path).absolutePath());
  image.save(path, "BMP");
}

void WriteSkinFile(const std::string& relative, const std::string& bytes) {
  const QString path = NativeSkinPath(relative);
  QDir().mkpath(QFileInfo(path).absolutePath());
  testsupport::WriteFile(path.toStdString(), bytes);
}

COLORREF Pixel(const QImage& image, int x, int y) { return PixelRef(image, x, y); }

MenuPicker::MenuPicker(std::function<UINT(const PopupMenuRequest&)> pick) {
  SetPopupMenuHandler(std::move(pick));
}

// Installs a null handler, not the one set earlier, so nested pickers do not restore each other.
MenuPicker::~MenuPicker() { SetPopupMenuHandler(nullptr); }

LRESULT Mouse(CWnd& wnd, UINT msg, int x, int y, UINT keys) {
  return wnd.SendMessage(msg, keys, MAKELPARAM(x, y));
}

}  // namespace uikittest
