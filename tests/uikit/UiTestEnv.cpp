#include "tests/uikit/UiTestEnv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <memory>

#include "app/ui/Skin.h"
#include "app/ui/UiRuntime.h"
#include "app/ui/UiText.h"
#include "tests/support/TestSupport.h"

namespace uikittest {
namespace {

class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "uikit_tests";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QApplication>(argc, argv);
    InitUiRuntime();
    SetAppFolder(SkinRoot());
  }
  void TearDown() override {
    ShutdownUiRuntime();
    app_.reset();
  }

 private:
  std::unique_ptr<QApplication> app_;
};

[[maybe_unused]] ::testing::Environment* const g_env =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

QString NativeSkinPath(const std::string& relative) {
  std::string rel = relative;
  for (char& c : rel)
    if (c == '\\') c = '/';
  return AnsiToQString(SkinRoot() + "/Image/" + rel);
}

}  // namespace

const std::string& SkinRoot() {
  static testsupport::TempDir dir;
  return dir.path();
}

void WriteSkinBitmap(const std::string& relative, int w, int h, COLORREF c) {
  WriteSkinBitmap(relative, w, h, c, RECT{0, 0, 0, 0}, c);
}

void WriteSkinBitmap(const std::string& relative, int w, int h, COLORREF c, const RECT& inner,
                     COLORREF innerColour) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(ColorFromRef(c));
  for (int y = inner.top; y < inner.bottom && y < h; ++y)
    for (int x = inner.left; x < inner.right && x < w; ++x)
      image.setPixelColor(x, y, ColorFromRef(innerColour));
  const QString path = NativeSkinPath(relative);
  QDir().mkpath(QFileInfo(path).absolutePath());
  image.save(path, "BMP");
}

void WriteSkinFile(const std::string& relative, const std::string& bytes) {
  const QString path = NativeSkinPath(relative);
  QDir().mkpath(QFileInfo(path).absolutePath());
  testsupport::WriteFile(path.toStdString(), bytes);
}

QImage Grab(CWnd& wnd) { return wnd.grab().toImage().convertToFormat(QImage::Format_RGB32); }

COLORREF Pixel(const QImage& image, int x, int y) { return PixelRef(image, x, y); }

BoxRecorder::BoxRecorder() {
  SetMessageBoxHandler([this](const MessageBoxRequest& r) {
    boxes.push_back(r);
    return IDOK;
  });
}

BoxRecorder::~BoxRecorder() { SetMessageBoxHandler(nullptr); }

MenuPicker::MenuPicker(std::function<UINT(const PopupMenuRequest&)> pick) {
  SetPopupMenuHandler(std::move(pick));
}

MenuPicker::~MenuPicker() { SetPopupMenuHandler(nullptr); }

LRESULT Mouse(CWnd& wnd, UINT msg, int x, int y, UINT keys) {
  return wnd.SendMessage(msg, keys, MAKELPARAM(x, y));
}

}  // namespace uikittest
