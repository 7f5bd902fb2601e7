// A login of the demo account (100100) of the development service, whose
// roster holds 10,000 generated contacts (half of them online, each
// presence with a signature), from the login form's OK to the roster fully
// loaded in the main window: every contact listed and every online one
// shown online, with the real contact panel. Reported beside the time: the
// roster.db writes the login caused and the resident memory afterwards.
// The service runs as its own process (zavi-devservice), so the memory is
// the client's alone.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "app/contacts/ContactDlg.h"
#include "bench/login/ProcStatus.h"
#include "app/shell/FunctionVessel.h"
#include "app/session/Globals.h"
#include "app/shell/LoginWnd.h"
#include "app/session/Session.h"
#include "app/shell/MurmoraDlg.h"
#include "app/program/ProgramBinding.h"
#include "app/session/Neighbours.h"
#include "app/store/StorePaths.h"
#include "app/ui/Skin.h"
#include "app/ui/UiRuntime.h"
#include "app/ui/UiText.h"
#include "core/ServiceConfig.h"
#include "tests/support/TestSupport.h"

namespace {

// 10,000 contacts; LOGIN_BENCH_CONTACTS asks for another number (a smaller
// roster for a run under a profiler).
int Contacts() {
  static const int n = [] {
    const char* env = std::getenv("LOGIN_BENCH_CONTACTS");
    const int asked = env ? std::atoi(env) : 0;
    return asked > 0 ? asked : 10000;
  }();
  return n;
}

// The development service as a child process, until destroyed.
class DevServiceProcess {
 public:
  explicit DevServiceProcess(const std::string& folder) : conf_(folder + "/murmora.conf") {
    const std::string log = folder + "/devservice.log";
    pid_ = fork();
    if (pid_ == 0) {
      execl(DEVSERVICE_PATH, DEVSERVICE_PATH, "--roster", std::to_string(Contacts()).c_str(), "--write-conf",
            conf_.c_str(), "--log", log.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~DevServiceProcess() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  // Waits for the service's configuration file (written once it listens).
  bool Ready(ServiceConfig& config) {
    for (int i = 0; i < 600; ++i) {
      if (access(conf_.c_str(), R_OK) == 0 && LoadServiceConfigFile(conf_, config)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

 private:
  std::string conf_;
  pid_t pid_ = -1;
};

// Contacts in the roster store, and those shown online.
void RosterCounts(int& listed, int& online) {
  XMPPRoster* roster = g_xmpp_client.GetRoster();
  listed = roster->GetSize();
  online = 0;
  for (int i = 0; i < listed; ++i)
    if (roster->GetShow(i) != 0) ++online;
}

void BM_LoginWithLargeRoster(benchmark::State& state) {
  for (auto _ : state) {
    testsupport::TempDir dir;
    DevServiceProcess service(dir.path());
    const ServiceConfig saved = GetServiceConfig();
    ServiceConfig config = saved;
    if (!service.Ready(config)) {
      state.SkipWithError("the development service did not start");
      return;
    }
    SetServiceConfig(config);
    BuildShellGlobals();
    SetDataFolder(dir.path());
    contacts::InstallContactPanel(&g_xmpp_client);
    auto session = std::make_unique<Session>(GetDataFolder());
    auto dlg = std::make_unique<CMurmoraDlg>(*session);
    program::BindMainWindow(dlg.get(), session.get());
    dlg->Create(IDD_MURMORA_DIALOG);
    dlg->MoveWindow(100, 100, 280, 560);
    dlg->ShowWindow(SW_SHOW);
    PumpUiEvents();

    CLogginDlg& form = dlg->GetLoginPage()->Form();
    form.SetDlgItemText(IDC_LOGIN_PLAIN_NUMBER, "100100");
    form.SetDlgItemText(IDC_LOGIN_PASSWORD, "demo1234");
    const auto start = std::chrono::steady_clock::now();
    form.OnOK();
    int listed = 0, online = 0;
    const bool loaded = PumpUiUntil(
        [&] {
          if (!session->RosterLoaded() || !dlg->GetTopPanel()->IsWindowVisible()) return false;
          RosterCounts(listed, online);
          return listed >= Contacts() && online >= Contacts() / 2;
        },
        300000);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    PumpUiEvents();
    const unsigned writes = g_xmpp_client.GetRoster()->GetRosterCacheWrites();
    state.SetIterationTime(seconds);
    state.counters["contacts"] = listed;
    state.counters["online"] = online;
    state.counters["roster_db_writes"] = writes;
    state.counters["resident_MB"] = benchproc::ResidentMb(getpid());
    if (!loaded) state.SkipWithError("the roster did not load");

    dlg->DetachAll();
    state.counters["roster_db_writes_with_logout"] = g_xmpp_client.GetRoster()->GetRosterCacheWrites();
    dlg.reset();
    session.reset();
    program::BindMainWindow(nullptr, nullptr);
    neighbours::Reset();
    DestroyShellGlobals();
    SetServiceConfig(saved);
  }
}
BENCHMARK(BM_LoginWithLargeRoster)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
  // The programs the benchmark spawns (zavi, the bare window) run on the
  // display it was started on, as a user's would; its own windows stay
  // offscreen.
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  setenv("LOGIN_BENCH_PROGRAM_PLATFORM",
         platform && *platform ? platform : (std::getenv("DISPLAY") ? "xcb" : "offscreen"), 1);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  InitUiRuntime();
  // The program's skin beside the benchmark, as beside zavi.
  SetAppFolder(AnsiPathFromNative(QCoreApplication::applicationDirPath().toStdString()));
  SetSkinFolderName("Image");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  ShutdownUiRuntime();
  return 0;
}
