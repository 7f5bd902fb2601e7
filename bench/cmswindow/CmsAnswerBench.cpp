// How long the browser window keeps the UI thread while it opens a very big
// content page: the real CChildView on the offscreen platform opens a page
// of the fake content server, and a 1 ms timer of the UI thread notes the
// longest time it was not served until the page is on screen.
//
// BM_OpenBigPage/<kind>: 0 a page of 100,000 text items, 1 of 100,000 links,
// 2 of 20,000 pictures the page does not carry (each looked up in the image
// cache and asked for), 3 of 20,000 small pictures carried inline, 4 of
// texts up to nearly the largest reply the window takes (8 MiB).
// Counters: longest_stall_ms (the target is at most 200 ms in a plain
// build), open_ms (from the click to the whole page on screen), items (laid
// out), page_KiB.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <string>

#include "app/cms/engine/CMSDocument.h"
#include "app/cms/window/ChildView.h"
#include "app/store/StorePaths.h"
#include "app/ui/UiRuntime.h"
#include "platform/Path.h"
#include "tests/cms/support/PageBuilder.h"
#include "tests/fakes/content/FakeContentServer.h"
#include "tests/support/TestSupport.h"

using cmstest::PageBuilder;

namespace {

// A 2 x 2 uncompressed bitmap.
const std::string& TinyPicture() {
  static const std::string bmp = fakes::BmpPicture(2, 2, 200, 40, 40);
  return bmp;
}

std::string BigPage(int kind) {
  PageBuilder p;
  p.Begin("big" + std::to_string(kind));
  const char* chinese = reinterpret_cast<const char*>(u8"条目");
  switch (kind) {
    case 0:
      for (int i = 0; i < 100000; ++i) {
        p.Text(std::string(chinese) + std::to_string(i));
        if (i % 4 == 3) p.Break();
      }
      break;
    case 1:
      for (int i = 0; i < 100000; ++i) {
        p.Link(1, "big/" + std::to_string(i)).Text("link " + std::to_string(i)).End();
        if (i % 4 == 3) p.Break();
      }
      break;
    case 2:
      for (int i = 0; i < 20000; ++i) {
        p.Image(0, uint32_t(i), 16, 16, "far" + std::to_string(i), "pic");
        if (i % 8 == 7) p.Break();
      }
      break;
    case 3:
      for (int i = 0; i < 20000; ++i) {
        p.Image(1, uint32_t(i), 2, 2, "near" + std::to_string(i), TinyPicture());
        if (i % 8 == 7) p.Break();
      }
      break;
    default:
      // Texts up to nearly the largest reply the window takes.
      for (int i = 0; p.Size() < CChildView::kMaxReplyBytes - 1024; ++i) {
        p.Text(std::string(chinese) + std::to_string(i));
        if (i % 4 == 3) p.Break();
      }
      break;
  }
  p.EndPage();
  return p.Bytes();
}

// Notes the longest gap between two turns of the UI thread's event loop.
class StallProbe {
 public:
  StallProbe() {
    timer_.setInterval(1);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const qint64 now = clock_.nsecsElapsed();
      longest_ = std::max(longest_, now - last_);
      last_ = now;
    });
  }
  void Start() {
    longest_ = 0;
    clock_.start();
    last_ = clock_.nsecsElapsed();
    timer_.start();
  }
  double Stop() {
    timer_.stop();
    const qint64 now = clock_.nsecsElapsed();
    longest_ = std::max(longest_, now - last_);
    return double(longest_) / 1e6;
  }

 private:
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 last_ = 0;
  qint64 longest_ = 0;
};

void BM_OpenBigPage(benchmark::State& state) {
  const int kind = int(state.range(0));
  const std::string bytes = BigPage(kind);
  testsupport::TempDir dir;
  const std::string savedDataFolder = GetDataFolder();
  SetDataFolder(dir.path());
  fakes::FakeContentServer cms;
  const std::string address = "big" + std::to_string(kind);
  cms.Page(address, bytes);
  CWnd parent;
  parent.Create(nullptr, WS_POPUP | WS_VISIBLE, CRect(0, 0, 300, 340), nullptr, 0);
  double longest = 0, open = 0;
  size_t items = 0;
  int opened = 0;
  for (auto _ : state) {
    auto view = std::make_unique<CChildView>();
    view->Create(CRect(0, 0, 280, 320), &parent, 1);
    view->SetServer(cms.host(), cms.port());
    view->CreateCache();
    view->Cache()->Clear();
    StallProbe probe;
    QElapsedTimer took;
    probe.Start();
    took.start();
    view->BrowseUrl(address.c_str(), 0);
    // Until the whole page is laid out and painted.
    PumpUiUntil(
        [&] {
          CCMSDocument* doc = view->Navigator()->Document();
          return !view->IsBusy() && view->LiveRequests() == 0 && doc && doc->PageName() &&
                 address == doc->PageName() && view->Browser()->Decoder()->IsComplete() &&
                 !view->IsLoadingPage();
        },
        600000);
    view->repaint();
    open += double(took.nsecsElapsed()) / 1e6;
    longest = std::max(longest, probe.Stop());
    if (CCMSDocument* doc = view->Navigator()->Document()) items = doc->Items().Count();
    ++opened;
    view.reset();
    QApplication::processEvents();
  }
  parent.DestroyWindow();
  SetDataFolder(savedDataFolder);
  state.counters["longest_stall_ms"] = longest;
  state.counters["open_ms"] = opened ? open / opened : 0;
  state.counters["items"] = double(items);
  state.counters["page_KiB"] = double(bytes.size()) / 1024;
}
BENCHMARK(BM_OpenBigPage)
    ->ArgName("kind")
    ->DenseRange(0, 4)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  InitUiRuntime();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  ShutdownUiRuntime();
  return 0;
}
