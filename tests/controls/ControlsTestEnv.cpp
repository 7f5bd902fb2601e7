/*
 * Sets up the Qt environment for the control tests and renders a control into an in-memory image
 * that tests can probe by pixel or save as a sample.
 */
#include "tests/controls/ControlsTestEnv.h"

#include <gtest/gtest.h>

#include <QPainter>

#include "tests/support/qt/QtTestEnv.h"

namespace controlstest {

// The controls are drawn without the window layer: only the program's font
// substitutes.
[[maybe_unused]] ::testing::Environment* const g_env =
    testsupport::AddQtTestEnvironment({.name = "controls_tests", .uiRuntime = false});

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
  // Painting ends before the image is returned, so no painter is still active on it.
  p.end();
  return img;
}

void SaveSample(const QImage& image, const std::string& name) {
  testsupport::SaveSample(image, "controls/" + name);
}

}  // namespace controlstest
