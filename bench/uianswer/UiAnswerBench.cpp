// How soon the main window answers while a flood from the service is
// handled: the main window logged in to the fake service on loopback
// (offscreen), a timer of the UI thread ticking every 2 ms, and the longest
// gap between two ticks (the longest time the window could not answer
// input or paint) reported as "longest_stall_ms", beside the time the
// whole flood took, and the resident memory and heap the flood left behind.
// The target is a longest stall of 200 ms or less.
//  - a roster push of 10,000 (and of 30,000) new contacts in one iq;
//  - 2,000 roster pushes of one new contact each;
//  - 100,000 presences: 50,000 from strangers with their cards, 50,000 of
//    the 200 contacts going off and on;
//  - 1,000 subscription requests from strangers.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/chat/ChatWindows.h"
#include "app/contacts/ContactDlg.h"
#include "app/session/Globals.h"
#include "app/session/MessageViewList.h"
#include "app/session/Neighbours.h"
#include "app/session/PendingMsgList.h"
#include "app/session/ShellHelpers.h"
#include "app/session/Session.h"
#include "app/shell/MurmoraDlg.h"
#include "app/store/StorePaths.h"
#include "app/ui/Services.h"
#include "app/ui/Skin.h"
#include "app/ui/UiRuntime.h"
#include "app/ui/UiText.h"
#include "bench/login/ProcStatus.h"
#include "app/uikit/DialogXP.h"
#include "tests/mainwnd/ServiceSite.h"
#include "tests/support/TestSupport.h"

namespace {

using mainwndtest::U8;

constexpr int kContacts = 200;
constexpr int kSinglePushes = 2000;
constexpr int kRequests = 1000;
constexpr int kStrangerPresences = 50000;
constexpr int kContactPresences = 50000;

std::string Contact(int i) { return std::to_string(30000001 + i) + "@mur"; }

// The longest gap between the ticks of a 2 ms timer of the UI thread while
// it runs.
class StallMeter {
 public:
  StallMeter() {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(2);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
  }
  void Start() {
    longest_ = 0;
    clock_.start();
    last_ = 0;
    timer_.start();
  }
  void Stop() {
    Tick();
    timer_.stop();
  }
  double LongestMs() const { return double(longest_) / 1e6; }

 private:
  void Tick() {
    const qint64 now = clock_.nsecsElapsed();
    longest_ = std::max(longest_, now - last_);
    last_ = now;
  }
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 last_ = 0;
  qint64 longest_ = 0;
};

// The UI thread runs as the program's loop would until done holds.
bool RunUntil(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

// The fake service, the user 10001 with a roster of kContacts, and the main
// window logged in to it.
class Rig {
 public:
  Rig() {
    std::vector<fakes::FakeXmppService::Contact> roster;
    for (int i = 0; i < kContacts; ++i) roster.push_back({Contact(i), "c" + std::to_string(i), U8(u8"朋友")});
    site_.xmpp.SetRoster("10001", roster, 1);

    BuildShellGlobals();
    SetDataFolder(dir_.path());
    g_user_record = UserRecord();
    SetSoundPlayer([](const std::string&, DWORD) { return true; });
    SetMessageBoxHandler([](const MessageBoxRequest&) { return IDOK; });
    SetSystemTrayPresence(1);
    RegisterChatWindows();
    contacts::InstallContactPanel(&g_xmpp_client);
    session_ = std::make_unique<Session>(GetDataFolder());
    dlg_ = std::make_unique<CMurmoraDlg>(*session_);
    program::BindMainWindow(dlg_.get(), session_.get());
    dlg_->Create(IDD_MURMORA_DIALOG);
    dlg_->MoveWindow(100, 100, 280, 560);
    dlg_->ShowWindow(SW_SHOW);
    PumpUiEvents();
    CLogginDlg& form = dlg_->GetLoginPage()->Form();
    form.SetDlgItemText(IDC_LOGIN_PLAIN_NUMBER, "10001");
    form.SetDlgItemText(IDC_LOGIN_PASSWORD, "secret");
    form.OnOK();
    ok_ = PumpUiUntil([&] { return dlg_->GetTopPanel()->IsWindowVisible() && session_->RosterLoaded(); }, 60000) &&
          site_.xmpp.WaitForAvailable("10001");
    g_user_record.OnLine = 1;  // contacts coming online slide in
    PumpUiEvents();
  }
  ~Rig() {
    session_->WindowList()->CloseAll();
    PumpUiEvents();
    dlg_->DetachAll();
    dlg_.reset();
    session_.reset();
    program::BindMainWindow(nullptr, nullptr);
    neighbours::Reset();
    SetSoundPlayer({});
    SetMessageBoxHandler({});
    SetSystemTrayPresence(-1);
    DestroyShellGlobals();
  }
  bool ok() const { return ok_; }
  fakes::FakeXmppService& xmpp() { return site_.xmpp; }

 private:
  mainwndtest::Site site_;
  testsupport::TempDir dir_;
  std::unique_ptr<Session> session_;
  std::unique_ptr<CMurmoraDlg> dlg_;
  bool ok_ = false;
};

std::string PushBytes(int pushed) {
  std::string bytes = "<iq type='set' id='push1' to='10001@mur/win'><query xmlns='jabber:iq:roster' version='2'>";
  for (int i = 0; i < pushed; ++i)
    bytes += "<item jid='" + std::to_string(50000001 + i) + "@mur' name='" + U8(u8"新朋友") + std::to_string(i) +
             "' subscription='both'><group>" + U8(u8"朋友") + "</group></item>";
  return bytes + "</query></iq>";
}

// kSinglePushes pushes of one new contact each.
std::string SinglePushBytes() {
  std::string bytes;
  for (int i = 0; i < kSinglePushes; ++i)
    bytes += "<iq type='set' id='push" + std::to_string(i) + "' to='10001@mur/win'><query xmlns='jabber:iq:roster'"
             " version='" + std::to_string(2 + i) + "'><item jid='" + std::to_string(60000001 + i) + "@mur' name='" +
             U8(u8"新朋友") + std::to_string(i) + "' subscription='both'><group>" + U8(u8"朋友") +
             "</group></item></query></iq>";
  return bytes;
}

// kRequests subscription requests from strangers, then contact 0's "end".
std::string RequestBytes() {
  std::string bytes;
  for (int i = 0; i < kRequests; ++i)
    bytes += "<presence type='subscribe' from='" + std::to_string(70000001 + i) + "@mur/win' to='10001@mur'><status>" +
             U8(u8"请加我") + std::to_string(i) + "</status></presence>";
  bytes += "<presence from='" + Contact(0) + "/win' to='10001@mur/win'><vCard xmlns='vcard-temp'><SIGN>end</SIGN>"
           "</vCard></presence>";
  return bytes;
}

std::string FloodBytes() {
  std::string bytes;
  for (int i = 0; i < kStrangerPresences; ++i) {
    const std::string number = std::to_string(40000001 + i);
    bytes += "<presence from='" + number + "@mur/win' to='10001@mur/win'><vCard xmlns='vcard-temp'><NICKNAME>" +
             U8(u8"路人") + number + "</NICKNAME><ICON>" + std::to_string(i % 30) + "</ICON><SIGN>" +
             U8(u8"签名 ") + number + "</SIGN></vCard></presence>";
  }
  for (int i = 0; i < kContactPresences; ++i) {
    const std::string jid = Contact((i / 2) % kContacts);
    if (i % 2 == 0)
      bytes += "<presence from='" + jid + "/win' to='10001@mur/win' type='unavailable'/>";
    else
      bytes += "<presence from='" + jid + "/win' to='10001@mur/win'><vCard xmlns='vcard-temp'><ICON>3</ICON><SIGN>" +
               std::to_string(i) + "</SIGN></vCard></presence>";
  }
  bytes += "<presence from='" + Contact(0) + "/win' to='10001@mur/win'><vCard xmlns='vcard-temp'><SIGN>end</SIGN>"
           "</vCard></presence>";
  return bytes;
}

bool SignOfFirstIs(const char* text) {
  XMPPRoster* roster = g_xmpp_client.GetRoster();
  const int index = roster->Find(Contact(0).c_str(), 0);
  const char* mood = index >= 0 ? roster->GetMood(index) : nullptr;
  return mood && std::string(mood) == text;
}

// Runs one flood: bytes pushed, the UI thread run until done holds.
void Flood(benchmark::State& state, const std::string& bytes, const std::function<bool()>& done) {
  for (auto _ : state) {
    state.PauseTiming();
    auto session = std::make_unique<Rig>();
    if (!session->ok()) {
      state.SkipWithError("no login");
      break;
    }
    StallMeter meter;
    QElapsedTimer took;
    PumpUiEvents();
    const double rss0 = benchproc::ResidentMb(getpid());
    const double heap0 = double(mallinfo2().uordblks) / (1024.0 * 1024.0);
    state.ResumeTiming();
    meter.Start();
    took.start();
    // The service writes from a thread of its own: a flood larger than the
    // socket's buffers waits there for the client to read.
    std::thread service([&] { session->xmpp().PushTo("10001", bytes); });
    bool handled = RunUntil(done, 30 * 60 * 1000);
    // What the window does after the last stanza (a refresh put off to the
    // end of a flood) counts too.
    QElapsedTimer after;
    after.start();
    if (handled) RunUntil([&] { return after.elapsed() >= 500; }, 60 * 1000);
    meter.Stop();
    state.PauseTiming();
    service.join();
    if (!handled) state.SkipWithError("the flood was not handled");
    state.counters["longest_stall_ms"] = meter.LongestMs();
    state.counters["flood_ms"] = double(took.elapsed());
    // What the flood left behind once handled (the roster's own growth
    // included).
    state.counters["rss_kept_mb"] = benchproc::ResidentMb(getpid()) - rss0;
    state.counters["heap_kept_mb"] = double(mallinfo2().uordblks) / (1024.0 * 1024.0) - heap0;
    session.reset();
    state.ResumeTiming();
  }
}

void BM_RosterPush(benchmark::State& state) {
  const int pushed = int(state.range(0));
  const std::string bytes = PushBytes(pushed);
  Flood(state, bytes, [pushed] { return g_xmpp_client.GetRoster()->GetSize() == kContacts + pushed; });
}
BENCHMARK(BM_RosterPush)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_RosterPushes2000(benchmark::State& state) {
  const std::string bytes = SinglePushBytes();
  Flood(state, bytes, [] { return g_xmpp_client.GetRoster()->GetSize() == kContacts + kSinglePushes; });
}
BENCHMARK(BM_RosterPushes2000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_PresenceFlood100000(benchmark::State& state) {
  const std::string bytes = FloodBytes();
  Flood(state, bytes, [] { return SignOfFirstIs("end"); });
}
BENCHMARK(BM_PresenceFlood100000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SubscriptionRequests1000(benchmark::State& state) {
  const std::string bytes = RequestBytes();
  Flood(state, bytes, [] { return SignOfFirstIs("end"); });
}
BENCHMARK(BM_SubscriptionRequests1000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  InitUiRuntime();
  SetAppTitle("Zavi");
  SetAppFolder(AnsiPathFromNative(UI_SKIN_DIR));
  SetSkinFolderName("Image");
  CDialogXPSkin dialogSkin;
  dialogSkin.Load("Interface\\Dialog.ini");
  SetDialogSkin(&dialogSkin);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  SetDialogSkin(nullptr);
  ShutdownUiRuntime();
  return 0;
}
