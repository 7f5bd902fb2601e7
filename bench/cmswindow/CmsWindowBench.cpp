// Drawing content pages through the Qt canvas.
//
// BM_DrawPictures: a laid-out page of about 200 KiB holding 100 pictures,
// drawn with a fresh canvas cache (every picture decoded: the first draw of
// a page) and with a warm one (the pictures decoded once before: every later
// draw, on each key, tick and repaint). The warm draw must take at most half
// the time of the cold one.
//
// BM_WrapParagraph: one paragraph wrapped in a 240-pixel view through the Qt
// canvas; ten times the text must cost about ten times as much.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <memory>
#include <random>

#include "app/cms/engine/CMSBrowser.h"
#include "app/cms/window/WinCanvas.h"
#include "tests/cms/support/FakeHost.h"
#include "tests/cms/support/PageBuilder.h"

using namespace cmstest;

namespace {

constexpr int kWidth = 240;
constexpr int kHeight = 6000;

// A 40 x 30 picture with some noise: a PNG of about 1.5 KiB.
std::string Picture(int seed) {
  QImage image(40, 30, QImage::Format_RGB32);
  std::mt19937 rng{uint32_t(seed)};
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      image.setPixel(x, y, qRgb(int(rng() % 24) + seed, int(rng() % 24) + 100, 200 - (x + y) % 64));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

const std::string& PicturePage() {
  static const std::string page = [] {
    PageBuilder p;
    p.Begin("pictures");
    const char* chinese = reinterpret_cast<const char*>(u8"图片下面的说明文字，");
    for (int i = 0; i < 100; ++i) {
      p.Image(1, uint32_t(i), 40, 30, "pic" + std::to_string(i), Picture(i));
      if (i % 4 == 3) p.Break().Text(std::string(chinese) + std::to_string(i)).Break();
    }
    while (p.Size() < 200 * 1024) p.Text(std::string("Filler text ") + chinese).Break();
    p.EndPage();
    return p.Bytes();
  }();
  return page;
}

struct Page {
  RecordingHost host;
  CCMSBrowser browser{&host, &host};
  explicit Page(const std::string& bytes, uint16_t height = kHeight) {
    host.optionByte = 0;
    host.viewHeight = height;
    browser.Decoder()->Begin(&browser);
    browser.Decoder()->Feed(reinterpret_cast<const uint8_t*>(bytes.data()),
                            static_cast<uint32_t>(bytes.size()));
  }
};

void BM_DrawPictures(benchmark::State& state) {
  const bool warm = state.range(0) != 0;
  Page page(PicturePage());
  QImage target(kWidth, kHeight, QImage::Format_RGB32);
  CCMSNavigator* nav = page.browser.Navigator();
  {
    CWinCanvas canvas;
    canvas.Create(nullptr, 0, 0, kWidth, kHeight, 12);
    nav->Layout(&canvas, 0, -1);
  }
  auto cache = std::make_unique<CWinCanvasCache>();
  cache->Memory(kWidth, kHeight);
  if (warm) {
    CWinCanvas canvas;
    canvas.Create(&target, 0, 0, kWidth, kHeight, 12, cache.get());
    nav->Draw(&canvas);
  }
  const int before = cache->Decodes();
  for (auto _ : state) {
    if (!warm) {
      state.PauseTiming();
      cache = std::make_unique<CWinCanvasCache>();
      cache->Memory(kWidth, kHeight);
      state.ResumeTiming();
    }
    CWinCanvas canvas;
    canvas.Create(&target, 0, 0, kWidth, kHeight, 12, cache.get());
    nav->Draw(&canvas);
    canvas.Flush();
  }
  state.counters["page_KiB"] = double(PicturePage().size()) / 1024;
  state.counters["range_px"] = nav->ScrollRange();
  state.counters["decodes_per_draw"] =
      warm ? double(cache->Decodes() - before) / double(state.iterations()) : cache->Decodes();
}
BENCHMARK(BM_DrawPictures)->ArgName("warm")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_WrapParagraph(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  std::string text;
  const char* chinese = reinterpret_cast<const char*>(u8"汉字 ");
  while (text.size() < n) text += (text.size() / 7) % 2 ? "words " : chinese;
  PageBuilder p;
  p.Begin("wrap").Text(text).EndPage();
  Page page(p.Bytes(), 245);
  CWinCanvasCache cache;
  CCMSNavigator* nav = page.browser.Navigator();
  {
    CWinCanvas canvas;
    canvas.Create(nullptr, 0, 0, kWidth, 245, 12, &cache);
    nav->Layout(&canvas, 0, -1);
  }
  for (auto _ : state) {
    CWinCanvas canvas;
    canvas.Create(nullptr, 0, 0, kWidth, 245, 12, &cache);
    benchmark::DoNotOptimize(nav->Relayout(&canvas));
  }
  state.SetComplexityN(static_cast<int64_t>(n));
}
BENCHMARK(BM_WrapParagraph)->Arg(6000)->Arg(60000)->Complexity(benchmark::oN)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
