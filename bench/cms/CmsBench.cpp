// Content pages: decoding speed against a plain copy of the same bytes,
// layout of a large page at two view widths, and wrapping cost against the
// length of a paragraph (it must grow linearly).
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/cms/engine/CMSBrowser.h"
#include "tests/cms/support/FakeHost.h"
#include "tests/cms/support/PageBuilder.h"

using namespace cmstest;

namespace {

// About 200 KiB of mixed text (ASCII and Chinese), links, lists, tables and
// a few inline pictures.
const std::string& MixedPage() {
  static const std::string page = [] {
    PageBuilder p;
    p.Begin("bench");
    const char* chinese = reinterpret_cast<const char*>(u8"这是一个用于测试的中文段落，");
    int i = 0;
    while (p.Size() < 200 * 1024) {
      p.Style(static_cast<uint8_t>(i % 4), {uint8_t(i), 0, 0});
      p.Text(std::string("Paragraph ") + std::to_string(i) + " with plain words and " + chinese +
             "mixed into one line of text that wraps.");
      p.Link(1, "http://content/page?id=" + std::to_string(i), "caption").Text("a link").End();
      p.Break();
      if (i % 10 == 0) {
        p.Table(2, 3);
        for (int c = 0; c < 6; ++c) p.Cell(c % 3 == 2 ? 0 : 70, 1).Text("cell " + std::to_string(c)).End();
      }
      if (i % 15 == 0) {
        p.List(4, 0, 0);
        for (int k = 0; k < 4; ++k) p.ListItem().Text(chinese).End();
      }
      if (i % 50 == 0) p.Image(1, static_cast<uint32_t>(i), 40, 30, "pic" + std::to_string(i), std::string(600, 'P'));
      ++i;
    }
    p.EndPage();
    return p.Bytes();
  }();
  return page;
}

struct Host {
  RecordingHost host;
  CCMSBrowser browser{&host, &host};
  Host() { host.optionByte = 0; }
  void Decode(const std::string& bytes) {
    browser.Decoder()->Begin(&browser);
    browser.Decoder()->Feed(reinterpret_cast<const uint8_t*>(bytes.data()),
                            static_cast<uint32_t>(bytes.size()));
  }
};

void BM_DecodePage(benchmark::State& state) {
  const std::string& page = MixedPage();
  Host h;
  for (auto _ : state) {
    h.Decode(page);
    benchmark::DoNotOptimize(h.browser.Document());
  }
  if (!h.browser.Decoder()->IsComplete()) state.SkipWithError("page did not decode");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * int64_t(page.size()));
  state.counters["page_KiB"] = double(page.size()) / 1024;
}
BENCHMARK(BM_DecodePage)->Unit(benchmark::kMillisecond);

void BM_MemcpyPage(benchmark::State& state) {
  const std::string& page = MixedPage();
  std::vector<char> copy(page.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), page.data(), page.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * int64_t(page.size()));
}
BENCHMARK(BM_MemcpyPage)->Unit(benchmark::kMicrosecond);

void BM_LayoutPage(benchmark::State& state) {
  Host h;
  h.Decode(MixedPage());
  FakeCanvas canvas(static_cast<int>(state.range(0)), 245);
  canvas.record = false;
  CCMSNavigator* nav = h.browser.Navigator();
  nav->Layout(&canvas, 0, -1);
  for (auto _ : state) benchmark::DoNotOptimize(nav->Relayout(&canvas));
  state.counters["content_px"] = h.browser.Document()->Block(0)->contentHeight;
}
BENCHMARK(BM_LayoutPage)->Arg(240)->Arg(1024)->Unit(benchmark::kMillisecond);

// One paragraph of n bytes (ASCII words and Chinese characters; a text of a
// page holds at most 65535 bytes) wrapped in a
// 240-pixel view.
void BM_WrapParagraph(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  std::string text;
  const char* chinese = reinterpret_cast<const char*>(u8"汉字 ");
  while (text.size() < n) text += (text.size() / 7) % 2 ? "words " : chinese;
  PageBuilder p;
  p.Begin("wrap").Text(text).EndPage();
  Host h;
  h.Decode(p.Bytes());
  FakeCanvas canvas(240, 245);
  canvas.record = false;
  CCMSNavigator* nav = h.browser.Navigator();
  nav->Layout(&canvas, 0, -1);
  for (auto _ : state) benchmark::DoNotOptimize(nav->Relayout(&canvas));
  state.SetComplexityN(static_cast<int64_t>(n));
}
BENCHMARK(BM_WrapParagraph)->Arg(6000)->Arg(20000)->Arg(60000)->Complexity(benchmark::oN)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
