// The contacts tree's model at size: a full load of 1,000 and 10,000
// contacts in 50 groups (ten times the contacts should cost at most about
// 13 times as much; BM_LoadRatio gives the figure), and one contact's
// update at 10,000 contacts beside a full load (well under a hundredth of
// it).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "app/contacts/ContactTree.h"
#include "xmpp/XMPPChannel.h"
#include "xmpp/XMPPRoster.h"
#include "bench/support/QuietChannel.h"

namespace {

using benchsupport::QuietChannel;

class FilledRoster : public XMPPRoster {
 public:
  FilledRoster(XMPPChannel* channel, int contacts) : XMPPRoster(channel) {
    for (int i = 0; i < contacts; ++i) {
      const std::string jid = "u" + std::to_string(i) + "@mur";
      const std::string nick = "联系人" + std::to_string((i * 7919) % contacts);
      const std::string group = "组" + std::to_string(i % 50);
      Add(jid, nick, group, "both", 0);
      if (i % 3 == 0) SetShow(i, ikshowtype(1));
    }
  }
};

class Tree : public TreeModel {
 public:
  Tree() { SetModelClientSize(200, 600); }
  LRESULT OnTreeEvent(TreeEvent&) override { return 0; }
};

void BM_LoadRoster(benchmark::State& state) {
  QuietChannel channel;
  FilledRoster roster(&channel, int(state.range(0)));
  Tree tree;
  contacts::ContactTree model(tree, roster, {});
  for (auto _ : state) {
    model.LoadRoster();
    benchmark::DoNotOptimize(tree.GetCount());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LoadRoster)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Both sizes loaded in turn within each iteration, so that both meet the
// same machine (a loaded machine slows the larger working set more when the
// two are measured minutes apart); "ratio" is the time of the 10,000-contact
// load over the 1,000-contact one.
void BM_LoadRatio(benchmark::State& state) {
  QuietChannel channel;
  FilledRoster smallRoster(&channel, 1000), largeRoster(&channel, 10000);
  Tree smallTree, largeTree;
  contacts::ContactTree small(smallTree, smallRoster, {}), large(largeTree, largeRoster, {});
  using Clock = std::chrono::steady_clock;
  Clock::duration smallTime{}, largeTime{};
  for (auto _ : state) {
    for (int k = 0; k < 10; ++k) {
      const auto t0 = Clock::now();
      small.LoadRoster();
      smallTime += Clock::now() - t0;
    }
    const auto t1 = Clock::now();
    large.LoadRoster();
    largeTime += Clock::now() - t1;
    benchmark::DoNotOptimize(smallTree.GetCount() + largeTree.GetCount());
  }
  // Ten small loads stand beside each large one.
  state.counters["ratio"] = 10.0 * double(largeTime.count()) / double(std::max<Clock::rep>(smallTime.count(), 1));
}
BENCHMARK(BM_LoadRatio)->Unit(benchmark::kMillisecond);

void BM_UpdateOneContact(benchmark::State& state) {
  QuietChannel channel;
  FilledRoster roster(&channel, int(state.range(0)));
  Tree tree;
  contacts::ContactTree model(tree, roster, {});
  model.LoadRoster();
  int i = 0;
  for (auto _ : state) {
    // A presence: one contact goes on- or offline and its line is redone.
    const int index = (i++ * 37) % roster.GetSize();
    roster.SetShow(index, roster.GetShow(index) ? ikshowtype(0) : ikshowtype(1));
    model.UpdateContact(roster.GetID(index));
    int total = 0, online = 0;
    model.GetLabelTotals(&total, &online);
    benchmark::DoNotOptimize(total + online);
  }
}
BENCHMARK(BM_UpdateOneContact)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
