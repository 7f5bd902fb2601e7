// The animated picture's costs on the host's clock.
//  - Repaint on 1,000 pictures (the transcript calls it for each every 10 ms)
//    beside a loop that only counts 1,000 times: the step must stay an
//    increment and a comparison (target: at most 3x the counting loop).
//  - Loading one emoticon into 500 controls beside decoding it once: the
//    frames are shared (target: under five decodes' worth).
// Run from bin/ (the skin's emoticons are read from Image/Brow).
#include <benchmark/benchmark.h>

#include <QFile>
#include <QGuiApplication>
#include <cstdlib>
#include <vector>

#include "controls/picture/PictureFrames.h"
#include "controls/picture/PictureObject.h"
#include "platform/Path.h"

namespace {

struct CountingSite : IControlSite {
  void OnViewChange() override { ++views; }
  void OnPosRectChange(int32_t, int32_t) override {}
  int views = 0;
};

const std::u16string& Emoticon() {
  static const std::u16string path =
      QString::fromStdString(PathJoin(ProgramFolder(), "Image/Brow/smile.gif")).toStdU16String();
  return path;
}

void BM_Repaint1000Pictures(benchmark::State& state) {
  CountingSite site;
  std::vector<IPictureObject*> pics;  // called through the interface, as the host does
  for (int i = 0; i < 1000; ++i) {
    auto* p = new CPictureObject;
    if (FAILED(p->LoadPicture(Emoticon()))) {
      state.SkipWithError("no emoticon in Image/Brow");
      return;
    }
    p->SetSite(&site);
    pics.push_back(p);
  }
  for (auto _ : state) {
    for (IPictureObject* p : pics) p->Repaint();
  }
  benchmark::DoNotOptimize(site.views);
  for (auto* p : pics) p->Release();
}
BENCHMARK(BM_Repaint1000Pictures);

// The loop that only counts: 1,000 counters, each allocated on its own as
// the pictures are, each incremented once per round.
void BM_CountTo1000(benchmark::State& state) {
  struct Counter {
    uint32_t n = 0;
    char rest[60];
  };
  std::vector<Counter*> counters;
  for (int i = 0; i < 1000; ++i) counters.push_back(new Counter);
  for (auto _ : state) {
    for (Counter* c : counters) {
      ++c->n;
      benchmark::DoNotOptimize(c->n);
    }
  }
  for (auto* c : counters) delete c;
}
BENCHMARK(BM_CountTo1000);

void BM_Load500Controls(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<CPictureObject*> pics;
    pics.reserve(500);
    for (int i = 0; i < 500; ++i) {
      auto* p = new CPictureObject;
      p->LoadPicture(Emoticon());
      pics.push_back(p);
    }
    state.PauseTiming();  // releasing the last one frees the frames
    for (auto* p : pics) static_cast<IPictureObject*>(p)->Release();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Load500Controls);

void BM_DecodeOnce(benchmark::State& state) {
  QFile file(QString::fromStdU16String(Emoticon()));
  file.open(QIODevice::ReadOnly);
  const QByteArray bytes = file.readAll();
  for (auto _ : state) benchmark::DoNotOptimize(picture::DecodePictureFrames(bytes));
}
BENCHMARK(BM_DecodeOnce);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
