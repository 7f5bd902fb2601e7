// A burst of 10,000 received chat messages from 100 people through the main
// dialog's receive road (record.db, the pending list, no windows open)
// beside the message store's insert of the same records alone, one at a
// time and in the batches the main window hands over.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <memory>
#include <string>

#include "app/session/Globals.h"
#include "app/session/Session.h"
#include "app/shell/MurmoraDlg.h"
#include "app/program/ProgramBinding.h"
#include "app/session/PendingMsgList.h"
#include "app/store/MessageStore.h"
#include "app/store/StorePaths.h"
#include "app/ui/UiRuntime.h"
#include "tests/support/TestSupport.h"

namespace {

constexpr int kBurst = 10000;

std::string From(int i) { return std::to_string(30000 + i % 100) + "@mur/win"; }
std::string Body(int i) { return "message number " + std::to_string(i) + " of the burst"; }

void BM_OnMessageBurst(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    testsupport::TempDir dir;
    BuildShellGlobals();
    SetDataFolder(dir.path());
    g_xmpp_client.SetUser("10001");
    g_jid = CJabberID("10001", "mur", "win");
    g_user_record = UserRecord();
    SetSoundPlayer([](const std::string&, DWORD) { return true; });
    auto session = std::make_unique<Session>(GetDataFolder());
    auto dlg = std::make_unique<CMurmoraDlg>(*session);
    program::BindMainWindow(dlg.get(), session.get());
    dlg->Create(IDD_MURMORA_DIALOG);
    state.ResumeTiming();
    // Handed over as the stanza poster hands a burst over: a full batch
    // at a time, each stored in one transaction.
    for (int i = 0; i < kBurst; ++i) {
      if (i % 1024 == 0) session->MessageStore().BeginBatch();
      session->OnMessage(ReceivedMessage{.from = From(i), .subtype = IKS_TYPE_CHAT, .body = Body(i)});
      if (i % 1024 == 1023 || i == kBurst - 1) session->MessageStore().EndBatch();
    }
    state.PauseTiming();
    if (dlg->PendingCount() != 100) state.SkipWithError("pending list incomplete");
    dlg->DetachAll();
    dlg.reset();
    session.reset();
    SetSoundPlayer({});
    program::BindMainWindow(nullptr, nullptr);
    DestroyShellGlobals();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kBurst);
}
BENCHMARK(BM_OnMessageBurst)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_AddRecordAlone(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    testsupport::TempDir dir;
    SetDataFolder(dir.path());
    CMessageStore store([] { return std::string("10001"); });
    state.ResumeTiming();
    for (int i = 0; i < kBurst; ++i) {
      ChatMessageRecord r;
      r.Sender = CJabberID(From(i).c_str());
      r.Receiver = CJabberID("10001@mur/win");
      r.Type = 1;
      r.Flag = 2;
      r.Message = Body(i);
      store.AddRecord(r, 1);
    }
  }
  state.SetItemsProcessed(state.iterations() * kBurst);
}
BENCHMARK(BM_AddRecordAlone)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same records handed over as the stanza poster hands a burst to the
// main window, a full batch at a time: one transaction each.
void BM_AddRecordBatched(benchmark::State& state) {
  constexpr int kBatch = 1024;
  for (auto _ : state) {
    state.PauseTiming();
    testsupport::TempDir dir;
    SetDataFolder(dir.path());
    CMessageStore store([] { return std::string("10001"); });
    state.ResumeTiming();
    for (int i = 0; i < kBurst; ++i) {
      if (i % kBatch == 0) store.BeginBatch();
      ChatMessageRecord r;
      r.Sender = CJabberID(From(i).c_str());
      r.Receiver = CJabberID("10001@mur/win");
      r.Type = 1;
      r.Flag = 2;
      r.Message = Body(i);
      store.AddRecord(r, 1);
      if (i % kBatch == kBatch - 1 || i == kBurst - 1) store.EndBatch();
    }
    state.PauseTiming();
    if (store.KeptCount() != 0) state.SkipWithError("records kept, not stored");
    store.Clear(0);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kBurst);
}
BENCHMARK(BM_AddRecordBatched)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  InitUiRuntime();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  ShutdownUiRuntime();
  return 0;
}
