// What the control tests share: the application (offscreen) with the
// program's font substitutes, a recording site, tiny GIF files, and drawing
// a control into an image.
#pragma once

#include <QImage>
#include <QSize>
#include <string>
#include <vector>

#include "controls/include/ControlView.h"

namespace controlstest {

class RecordingSite : public IControlSite {
 public:
  void OnViewChange() override { ++views; }
  void OnPosRectChange(int32_t cx, int32_t cy) override { sizes.emplace_back(cx, cy); }
  int views = 0;
  std::vector<QSize> sizes;
};

// A GIF of frames of w x h pixels, each frame one colour of the palette
// (index into {white, red, green, blue}); delays[i] < 0 leaves frame i
// without a graphic-control extension.
std::string MakeGif(int w, int h, const std::vector<int>& colours, const std::vector<int>& delays);
constexpr QRgb kGifColours[4] = {0xFFFFFFFF, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF};

// The control drawn at its extent (or the given size) on white, with the
// painter's default black pen and no brush.
QImage DrawControl(IControlView* view, QSize size = QSize());

// ui-samples/controls/<name>.png
void SaveSample(const QImage& image, const std::string& name);

}  // namespace controlstest
