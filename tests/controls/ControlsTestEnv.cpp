#include "tests/controls/ControlsTestEnv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <memory>

#include "app/ui/Gdi.h"

namespace controlstest {
namespace {

class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "controls_tests";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QApplication>(argc, argv);
    InstallFontSubstitutes();
  }
  void TearDown() override { app_.reset(); }

 private:
  std::unique_ptr<QApplication> app_;
};

[[maybe_unused]] ::testing::Environment* const g_env =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace

QImage DrawControl(IControlView* view, QSize size) {
  if (size.isEmpty()) {
    int32_t cx = 0, cy = 0;
    view->GetExtent(&cx, &cy);
    size = QSize(cx, cy);
  }
  QImage img(size, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  p.setBrush(Qt::NoBrush);
  view->Draw(&p, QRect(QPoint(0, 0), size));
  p.end();
  return img;
}

void SaveSample(const QImage& image, const std::string& name) {
  const QString dir = QStringLiteral(UI_SAMPLE_DIR "/controls");
  QDir().mkpath(dir);
  image.save(dir + QLatin1Char('/') + QString::fromStdString(name) + QStringLiteral(".png"), "PNG");
}

}  // namespace controlstest
