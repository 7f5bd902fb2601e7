// The history window on a contact with twelve stored messages of 4 MB each
// (first argument: the size in MB): choosing the contact in the tree (its
// first page read from record.db, the list filled, the first record shown)
// and painting the window, as the user does it again and again (second
// argument 1), or painting alone (0). Each iteration is what the window's
// thread does at once, without answering the user: it should stay within
// the chat window's stall target (200 ms in a plain build).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "app/chat/history/ChatRecordDlg.h"
#include "app/store/MessageStore.h"
#include "app/store/StorePaths.h"
#include "app/ui/Controls.h"
#include "app/ui/Skin.h"
#include "app/ui/UiRuntime.h"
#include "app/uikit/DialogXP.h"
#include "app/uikit/TreeCtrl.h"
#include "tests/support/LongRecords.h"
#include "app/ui/UiText.h"
#include "app/session/Globals.h"
#include "app/session/Neighbours.h"
#include "core/Xml.h"
#include "xmpp/XMPPClient.h"
#include "xmpp/XMPPRoster.h"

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

// The window opened from the main menu (contacts mode) and in records mode
// (the scope list of every contact's name), with a roster of range(0)
// contacts: a name and a group of its own each, every tenth name the head
// of the one before it. Each iteration is an opening: the roster read, the
// scope list, the tree and the list built (the first one) or, on the same
// roster, put back as new (the reopening). Target: 200 ms.
struct BigRosterHost : ClientHistoryHost {
  // The XMPP client's stores, made once as a login fills them; an opening
  // reads them entry by entry as the program's host does.
  history::Snapshot held;
  void Fill(int contacts) {
    held.roster.reserve(size_t(contacts));
    for (int i = 0; i < contacts; ++i) {
      const std::string user = std::to_string(30000001 + i);
      std::string nick = "联系人" + std::to_string(i / 10 * 10) + (i % 10 == 0 ? "" : "号" + std::to_string(i));
      held.roster.push_back({DWORD(0x100 + i), user + "@mur", user + "@mur/win", user, std::move(nick),
                             "分组" + std::to_string(i), "both", i % 3});
    }
  }
  history::Snapshot TakeSnapshot() override { return held; }
  bool RefreshPresence(history::Snapshot& now, std::vector<size_t>& shows) override {
    return IHistoryHost::RefreshPresence(now, shows);
  }
  bool IsService(const std::string&) override { return false; }
};

void BM_OpenWithManyContacts(benchmark::State& state) {
  std::string folder = (std::filesystem::temp_directory_path() / "murmora-history-XXXXXX").string();
  if (!mkdtemp(folder.data())) std::exit(1);
  SetDataFolder(folder);
  EnsureUserFolder(kUser);
  {
    BigRosterHost host;
    host.Fill(int(state.range(0)));
    CChatRecordDlg dlg(host, nullptr);
    std::vector<double> ms;
    for (auto _ : state) {
      const auto start = std::chrono::steady_clock::now();
      dlg.ResetState();
      dlg.m_bRecordMode = state.range(1);
      dlg.m_strPeer = state.range(1) ? "30000002@mur" : "";
      dlg.Reload();
      ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["tree_items"] = double(dlg.Tree()->GetCount());
    // The scope list is made when the user first opens it.
    if (auto* scope = dynamic_cast<CComboBox*>(dlg.GetDlgItem(1072))) {
      const auto start = std::chrono::steady_clock::now();
      state.counters["scope_entries"] = double(scope->GetCount());
      state.counters["scope_made_ms"] =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    // The first opening and the reopenings on the same roster apart.
    if (!ms.empty()) state.counters["first_open_ms"] = ms.front();
    if (ms.size() > 1) state.counters["reopen_ms"] = ms.back();
    dlg.DestroyWindow();
  }
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}
BENCHMARK(BM_OpenWithManyContacts)
    ->Args({20000, 0})
    ->Args({20000, 1})
    ->Args({200000, 0})
    ->Args({200000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// The window opened as the main menu's 查看聊天记录 opens it in the program,
// on the program's host of the XMPP client's roster of range(0) contacts,
// pushed by the service: from the click to the window painted. range(1)
// is the roster's shape: 0 names and groups as above (a group each), 1 the
// development service's demo account grown large, as the program is timed
// on it (tools/devservice --roster N --push M): a few groups of thousands,
// the last 100,000 contacts pushed into one group, every other one of the
// others online. The first iteration makes the window and shows it;
// the others open it again after it was closed, on the same roster, while
// 200 contacts came online or went off meanwhile, as a session's presence
// traffic has it. Target: 200 ms.
class PaintSeen : public QObject {
 public:
  bool seen = false;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) seen = true;
    return false;
  }
};

// The wire's UTF-8 of a literal (the program's own literals are ANSI).
std::string Wire(const char8_t* text) { return reinterpret_cast<const char*>(text); }

void FillClientRoster(int contacts, int shape) {
  const std::string name = Wire(u8"联系人"), number = Wire(u8"号"), group = Wire(u8"分组");
  const std::string serviceGroups[] = {Wire(u8"客户"), Wire(u8"客户/华东"), Wire(u8"客户/华南"), Wire(u8"供应商"),
                                       Wire(u8"网友")};
  const std::string pushedName = Wire(u8"新朋友");
  // The service's account: its generated contacts first, then the pushed
  // ones (all but 100,000 generated).
  const int generated = shape == 1 ? std::max(0, contacts - 100000) : contacts;
  std::string push = "<iq type='set'><query xmlns='jabber:iq:roster' version='2'>";
  push.reserve(size_t(contacts) * 120);
  for (int i = 0; i < contacts; ++i) {
    const std::string user = std::to_string(30000001 + i);
    if (shape == 0) {
      push += "<item jid='" + user + "@mur' name='" + name + std::to_string(i / 10 * 10) +
              (i % 10 == 0 ? std::string() : number + std::to_string(i)) + "' subscription='both'><group>" + group +
              std::to_string(i) + "</group></item>";
    } else if (i < generated) {
      push += "<item jid='" + user + "@mur' name='" + name + std::to_string(i + 1) + "' subscription='both'><group>" +
              serviceGroups[i % 5] + "</group></item>";
    } else {
      push += "<item jid='" + user + "@mur' name='" + pushedName + std::to_string(i - generated) +
              "' subscription='both'><group>" + pushedName + "</group></item>";
    }
  }
  push += "</query></iq>";
  g_xmpp_client.Parse(ParseXml(push).release());
  if (shape == 1)
    for (int i = 0; i < generated; i += 2)
      g_xmpp_client.Parse(ParseXml("<presence from='" + std::to_string(30000001 + i) + "@mur/win'/>").release());
}

void BM_OpenFromMenuWithManyContacts(benchmark::State& state) {
  std::string folder = (std::filesystem::temp_directory_path() / "murmora-history-XXXXXX").string();
  if (!mkdtemp(folder.data())) std::exit(1);
  SetDataFolder(folder);
  EnsureUserFolder(kUser);
  BuildShellGlobals();
  g_xmpp_client.SetUser(kUser);
  FillClientRoster(int(state.range(0)), int(state.range(1)));
  if (g_xmpp_client.GetRoster()->GetSize() != int(state.range(0))) state.SkipWithError("the roster was not filled");
  RegisterHistoryDialog();
  PaintSeen painted;
  std::vector<double> ms, cpuMs;
  CWnd* wnd = nullptr;
  // The processor time of the window's thread, which a busy machine does
  // not lengthen, beside the time on the clock.
  const auto threadCpuMs = [] {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
  };
  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    const double cpu0 = threadCpuMs();
    // What the main window's menu command does.
    IChatHistory* history = neighbours::CreateChatHistory(nullptr);
    if (!history) {
      state.SkipWithError("no history window");
      break;
    }
    wnd = history->GetWnd();
    wnd->installEventFilter(&painted);
    painted.seen = false;
    history->ResetState();
    history->ClearSearch();
    history->Reload();
    // Until the window has painted.
    while (!painted.seen && clock.elapsed() < 10000) QApplication::processEvents(QEventLoop::AllEvents, 5);
    ms.push_back(double(clock.nsecsElapsed()) / 1e6);
    cpuMs.push_back(threadCpuMs() - cpu0);
    wnd->ShowWindow(SW_HIDE);
    QApplication::processEvents();
    state.PauseTiming();
    // Presence between two openings: 200 contacts online or off in turn.
    const bool on = ms.size() % 2 == 1;
    for (int i = 0; i < 200; ++i) {
      const std::string jid = std::to_string(30000001 + i * 997 % int(state.range(0))) + "@mur/win";
      g_xmpp_client.Parse(
          ParseXml(on ? "<presence from='" + jid + "'/>" : "<presence from='" + jid + "' type='unavailable'/>")
              .release());
    }
    state.ResumeTiming();
  }
  if (!ms.empty()) state.counters["first_open_ms"] = ms.front();
  if (ms.size() > 1) state.counters["reopen_ms"] = ms.back();
  if (!cpuMs.empty()) state.counters["first_open_cpu_ms"] = cpuMs.front();
  if (cpuMs.size() > 1) state.counters["reopen_cpu_ms"] = cpuMs.back();
  if (wnd) wnd->DestroyWindow();
  // The window and its tree go now, not in the next case's first opening.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  g_xmpp_client.GetRoster()->Clear();
  DestroyShellGlobals();
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}
BENCHMARK(BM_OpenFromMenuWithManyContacts)
    ->Args({20000, 0})
    ->Args({200010, 0})
    ->Args({200010, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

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
