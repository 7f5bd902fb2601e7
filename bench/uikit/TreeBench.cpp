// The owner-drawn tree with 10,000 lines in 50 groups: inserting, sorting
// everything, expanding every group and painting the client area once,
// each reported per line (per_item, in seconds).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/ui/UiRuntime.h"
#include "app/uikit/TreeCtrlEx.h"

namespace {

// Times four operations on one shared tree widget: filling it, sorting it, expanding its groups
// and painting it off screen. The fixture is built on first use, so main must have created the
// QApplication and started the UI runtime before the benchmarks run. Work that only restores the
// starting state is kept out of the timing, either by pausing the timer or by doing it before the
// loop.
constexpr int kGroups = 50;
constexpr int kPerGroup = 200;
constexpr int kItems = kGroups * kPerGroup;

class BenchTree : public CTreeCtrlEx {
 public:
  // Item data is unsigned, so the order comes from comparisons; a difference such as 1 - 2 would
  // wrap to a huge value.
  int CompareItems(DWORD_PTR a, DWORD_PTR b) override {
    return a < b ? -1 : (a > b ? 1 : 0);
  }
};

struct Fixture {
  CWnd host;
  BenchTree tree;
  std::vector<HTREEITEM> groups;
  std::vector<DWORD> order;
  Fixture() {
    host.Create(nullptr, WS_OVERLAPPED, CRect(0, 0, 300, 600), nullptr, 0);
    tree.Create(WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_LINESATROOT, CRect(0, 0, 300, 600),
                &host, 1);
    tree.SetItemHeight(22);
    order.resize(kItems);
    // The data values are 100000 to 109999, shuffled with a fixed seed so that runs sort the same
    // input.
    for (int i = 0; i < kItems; ++i) order[size_t(i)] = DWORD(100000 + i);
    std::mt19937 rng(7);
    std::shuffle(order.begin(), order.end(), rng);
  }
  void Fill() {
    tree.DeleteAllItems();
    groups.clear();
    for (int g = 0; g < kGroups; ++g) {
      // Groups carry 50 down to 1, the reverse of ascending data order.
      HTREEITEM group = tree.InsertItem(TVIF_TEXT | TVIF_PARAM, ("组 " + std::to_string(g)).c_str(),
                                        0, 0, 0, 0, LPARAM(kGroups - g), TVI_ROOT, TVI_LAST);
      groups.push_back(group);
      for (int i = 0; i < kPerGroup; ++i) {
        // Group 3, contact 5 takes order[3 * 200 + 5], so no value is used twice.
        const DWORD data = order[size_t(g * kPerGroup + i)];
        tree.InsertItem(TVIF_TEXT | TVIF_PARAM, ("联系人" + std::to_string(data)).c_str(), 0, 0, 0, 0,
                        LPARAM(data), group, TVI_LAST);
      }
    }
  }
};

Fixture& Shared() {
  // Never deleted, so the windows are not torn down during static destruction, after the
  // QApplication has gone.
  static Fixture* f = new Fixture;
  return *f;
}

void PerItem(benchmark::State& state) {
  // The inverted rate is time divided by iterations times 10,000: a 20 ms pass reads as 2
  // microseconds.
  state.counters["per_item"] = benchmark::Counter(
      double(kItems), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_TreeInsert(benchmark::State& state) {
  Fixture& f = Shared();
  for (auto _ : state) {
    f.Fill();
    state.PauseTiming();
    f.tree.DeleteAllItems();
    state.ResumeTiming();
  }
  PerItem(state);
}
BENCHMARK(BM_TreeInsert)->Unit(benchmark::kMillisecond);

void BM_TreeSortAll(benchmark::State& state) {
  Fixture& f = Shared();
  for (auto _ : state) {
    state.PauseTiming();
    // Sorting changes the tree, so the shuffled order is put back before the next pass.
    f.Fill();
    state.ResumeTiming();
    f.tree.SortAll();
  }
  PerItem(state);
}
BENCHMARK(BM_TreeSortAll)->Unit(benchmark::kMillisecond);

void BM_TreeExpandAll(benchmark::State& state) {
  Fixture& f = Shared();
  f.Fill();
  for (auto _ : state) {
    state.PauseTiming();
    for (HTREEITEM g : f.groups) f.tree.Expand(g, TVE_COLLAPSE);
    // Asking for the row count here keeps any row work left by the collapse outside the timed
    // part.
    f.tree.GetRowCount();
    state.ResumeTiming();
    for (HTREEITEM g : f.groups) f.tree.Expand(g, TVE_EXPAND);
    benchmark::DoNotOptimize(f.tree.GetRowCount());
  }
  PerItem(state);
}
BENCHMARK(BM_TreeExpandAll)->Unit(benchmark::kMillisecond);

void BM_TreePaint(benchmark::State& state) {
  Fixture& f = Shared();
  f.Fill();
  f.tree.ExpandAll();
  // Selections are named by item data, so these values must lie within 100000 to 109999.
  f.tree.SelectOnly(100010);
  f.tree.AddToSelection(100020);
  f.tree.SetTopRow(5000);
  CImageDC dc(300, 600);
  for (auto _ : state) {
    f.tree.PaintTree(dc);
    benchmark::ClobberMemory();
  }
  PerItem(state);
  state.counters["rows_painted"] = double(f.tree.GetVisibleCount() + 1);
}
BENCHMARK(BM_TreePaint)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // Must precede the QApplication constructor, which picks the platform plugin; a value already
  // set is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  InitUiRuntime();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  ShutdownUiRuntime();
  return 0;
}
