// A burst of 10,000 received chat messages from 100 people through the main
// dialog's receive road (record.db, the pending list, no windows open)
// beside the message store's insert of the same records alone.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <memory>
#include <string>

#include "app/session/Globals.h"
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
    g_data_folder = dir.path();
    g_xmpp_client.SetUser("10001");
    g_jid = CJabberID("10001", "mur", "win");
    g_user_record = UserRecord();
    SetSoundPlayer([](const std::string&, DWORD) { return true; });
    auto dlg = std::make_unique<CMurmoraDlg>(g_data_folder);
    program::BindMainWindow(dlg.get());
    dlg->Create(IDD_MURMORA_DIALOG);
    state.ResumeTiming();
    for (int i = 0; i < kBurst; ++i)
      dlg->OnMessage(From(i).c_str(), "", IKS_TYPE_CHAT, Body(i).c_str(), "", "", "", -1, 0);
    state.PauseTiming();
    if (dlg->PendingCount() != 100) state.SkipWithError("pending list incomplete");
    dlg->DetachAll();
    dlg.reset();
    g_pending_msg_list.Clear();
    SetSoundPlayer({});
    program::BindMainWindow(nullptr);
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
    g_data_folder = dir.path();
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
