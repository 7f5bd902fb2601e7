// The history window on a contact with twelve stored messages of 4 MB each
// (first argument: the size in MB): choosing the contact in the tree (its
// first page read from record.db, the list filled, the first record shown)
// and painting the window, as the user does it again and again (second
// argument 1), or painting alone (0). Each iteration is what the window's
// thread does at once, without answering the user: it should stay within
// the chat window's stall target (200 ms in a plain build).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "app/chat/history/ChatRecordDlg.h"
#include "app/store/MessageStore.h"
#include "app/store/StorePaths.h"
#include "app/ui/Skin.h"
#include "app/ui/UiRuntime.h"
#include "app/uikit/DialogXP.h"
#include "app/uikit/TreeCtrl.h"
#include "tests/support/LongRecords.h"
#include "app/ui/UiText.h"

namespace {

constexpr const char* kUser = "10001";

struct Host : ClientHistoryHost {
  CMessageStore* store = nullptr;
  history::Snapshot TakeSnapshot() override {
    history::Snapshot s;
    s.roster.push_back({0x100, "20002@mur", "20002@mur/win", "20002", "小明", "同学", "both", 1});
    return s;
  }
  bool IsService(const std::string&) override { return false; }
  bool IsGateway(const std::string&) override { return false; }
  std::string NameOf(const CJabberID& j) override { return j.User(); }
  CMessageStore* Store() override { return store; }
};

void BM_ChooseContactWithHugeMessages(benchmark::State& state) {
  std::string folder = (std::filesystem::temp_directory_path() / "murmora-history-XXXXXX").string();
  if (!mkdtemp(folder.data())) std::exit(1);
  SetDataFolder(folder);
  EnsureUserFolder(kUser);
  {
    CMessageStore store{[] { return std::string(kUser); }, [](const CJabberID& j) { return j.User(); }};
    Host host;
    host.store = &store;
    for (int i = 0; i < 12; ++i) {
      ChatMessageRecord r = testsupport::LongChatRecord("20002@mur", "10001@mur", "第" + std::to_string(i) + "段 ",
                                                        size_t(state.range(0)) << 20);
      store.AddRecord(r, 1);
    }
    CChatRecordDlg dlg(host, nullptr);
    dlg.m_strPeer = "20002@mur";
    dlg.m_bRecordMode = 1;
    dlg.Reload();
    dlg.MoveWindow(40, 40, 760, 560);
    QApplication::processEvents();
    HTREEITEM leaf = dlg.Tree()->GetSelectedItem();
    for (auto _ : state) {
      if (state.range(1)) dlg.OnTreeItem(leaf);
      benchmark::DoNotOptimize(dlg.grab());
    }
    state.counters["rows"] = double(dlg.Records()->GetItemCount());
    dlg.DestroyWindow();
  }
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}
BENCHMARK(BM_ChooseContactWithHugeMessages)->Args({4, 1})->Args({4, 0})->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  InitUiRuntime();
  // The skin drawn for the build, as the program finds it beside itself.
  SetSkinFolderName("Image");
  SetAppFolder(AnsiPathFromNative(UI_SKIN_DIR));
  DialogSkin().Load("Interface\\Dialog.ini");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  ShutdownUiRuntime();
  return 0;
}
