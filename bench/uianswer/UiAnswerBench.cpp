// How soon the main window answers while a flood from the service is
// handled: the main window logged in to the fake service on loopback
// (offscreen), a timer of the UI thread ticking every 2 ms, and the longest
// gap between two ticks (the longest time the window could not answer
// input or paint) reported as "longest_stall_ms", beside the time spent in
// stalls of 200 ms or more, the time the whole flood took, and the resident
// memory and heap the flood left behind, the writes of roster.db it caused
// and how long one write of the roster then takes until it is on disk (made
// and written on the cache's writer thread; the UI thread waits for it only
// at the log-off). The target is a longest stall of 200 ms or less.
// The flood takes the program's whole road: the service's socket, the
// session's stanza slices, the roster store, the contact panel's tree and
// roster.db. A roster flood counts until the contacts are in the store and
// the panel's title counts them, and roster.db was written with them (at
// most once a second, after a stanza: the service keeps a contact's
// presence coming meanwhile, as a live session would).
//  - a roster push of 10,000, 30,000, 50,000 and 100,000 new contacts of
//    one group in one iq; of 10,000 and 100,000 new contacts each in a
//    group of its own; of 10,000 and 100,000 contacts of one group onto a
//    roster of 5,000 groups, of 100,000 onto one of 100,000 groups, and of
//    1,000 onto one of 200,000; of one contact whose group name is 1 MB long;
//  - pushes of 1,000 new contacts each in a new group onto a roster of
//    100,000 groups, one push and 20 at once;
//  - a push of 10,000 or 100,000 followed by as many pushes of one (the
//    development service's --push);
//  - the push of 30,000 after presences from 2,000 strangers (their early
//    records wait for roster items that never come);
//  - 2,000 and 50,000 roster pushes of one new contact each, all at once,
//    and 50,000 in writes of 20 pushes 5 ms apart (a slow link);
//  - 100,000 presences: 50,000 from strangers with their cards, 50,000 of
//    the 200 contacts going off and on;
//  - 1,000 subscription requests from strangers.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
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
#include "xmpp/RosterCache.h"
#include "tests/mainwnd/ServiceSite.h"
#include "tests/support/TestSupport.h"

namespace {

using mainwndtest::U8;

constexpr int kContacts = 200;
constexpr int kStrangers = 2000;
constexpr int kRequests = 1000;
constexpr int kStrangerPresences = 50000;
constexpr int kContactPresences = 50000;

std::string Contact(int i) { return std::to_string(30000001 + i) + "@mur"; }

// The longest gap between the ticks of a 2 ms timer of the UI thread while
// it runs, and the time spent in gaps of 200 ms or more; beside them, the
// most processor time the UI thread used within one gap (what a stall
// costs the thread itself, which a busy machine does not lengthen).
class StallMeter {
 public:
  StallMeter() {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(2);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
  }
  void Start() {
    longest_ = 0;
    stalled_ = 0;
    longestCpu_ = 0;
    clock_.start();
    last_ = 0;
    lastCpu_ = ThreadCpuNs();
    timer_.start();
  }
  void Stop() {
    Tick();
    timer_.stop();
  }
  double LongestMs() const { return double(longest_) / 1e6; }
  double StalledMs() const { return double(stalled_) / 1e6; }
  double LongestCpuMs() const { return double(longestCpu_) / 1e6; }

 private:
  static qint64 ThreadCpuNs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
  }
  void Tick() {
    const qint64 now = clock_.nsecsElapsed();
    const qint64 cpu = ThreadCpuNs();
    longest_ = std::max(longest_, now - last_);
    longestCpu_ = std::max(longestCpu_, cpu - lastCpu_);
    if (now - last_ >= 200'000'000) stalled_ += now - last_;
    last_ = now;
    lastCpu_ = cpu;
  }
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 last_ = 0;
  qint64 longest_ = 0;
  qint64 stalled_ = 0;
  qint64 lastCpu_ = 0;
  qint64 longestCpu_ = 0;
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
  // The contacts the panel's title counts (-1 when it reads otherwise).
  int ShownContacts() {
    auto* panel = dynamic_cast<CContactDlg*>(dlg_->ContactPanel().GetWnd());
    const std::string title = panel ? panel->PaneTitleText(0) : std::string();
    const size_t paren = title.rfind('(');
    int online = 0, total = -1;
    if (paren == std::string::npos || std::sscanf(title.c_str() + paren, "(%d/%d)", &online, &total) != 2) return -1;
    return total;
  }

 private:
  mainwndtest::Site site_;
  testsupport::TempDir dir_;
  std::unique_ptr<Session> session_;
  std::unique_ptr<CMurmoraDlg> dlg_;
  bool ok_ = false;
};

// A roster push of the given version with pushed new contacts numbered
// from first, contact i in the group group(i) (UTF-8); by default all in the
// group of the roster's own contacts.
std::string PushBytes(int pushed, const std::function<std::string(int)>& group = {}, int first = 50000001,
                      int version = 2) {
  const std::string friends = U8(u8"朋友");
  std::string bytes = "<iq type='set' id='push1' to='10001@mur/win'><query xmlns='jabber:iq:roster' version='" +
                      std::to_string(version) + "'>";
  for (int i = 0; i < pushed; ++i)
    bytes += "<item jid='" + std::to_string(first + i) + "@mur' name='" + U8(u8"新朋友") + std::to_string(i) +
             "' subscription='both'><group>" + (group ? group(i) : friends) + "</group></item>";
  return bytes + "</query></iq>";
}

// A group of its own for each contact.
std::string OwnGroup(int i) { return U8(u8"分组") + std::to_string(i); }

// A group name of about bytes bytes of UTF-8 (Chinese, as a user would
// type one).
std::string LongGroupName(size_t bytes) {
  const std::string piece = U8(u8"分组名称");
  std::string name;
  name.reserve(bytes + piece.size());
  while (name.size() < bytes) name += piece;
  return name;
}

// pushes roster pushes of one new contact each, the versions 2 up, perWrite
// pushes to a piece.
std::vector<std::string> SinglePushPieces(int pushes, int perWrite) {
  std::vector<std::string> pieces;
  for (int i = 0; i < pushes; ++i) {
    if (i % perWrite == 0) pieces.emplace_back();
    pieces.back() += "<iq type='set' id='push" + std::to_string(i) + "' to='10001@mur/win'><query xmlns='jabber:iq:roster'"
             " version='" + std::to_string(2 + i) + "'><item jid='" + std::to_string(60000001 + i) + "@mur' name='" +
             U8(u8"新朋友") + std::to_string(i) + "' subscription='both'><group>" + U8(u8"朋友") +
             "</group></item></query></iq>";
  }
  return pieces;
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

// Presences of kStrangers strangers with their cards, then contact 0's
// "strangers".
std::string StrangerBytes() {
  std::string bytes;
  for (int i = 0; i < kStrangers; ++i) {
    const std::string number = std::to_string(80000001 + i);
    bytes += "<presence from='" + number + "@mur/win' to='10001@mur/win'><vCard xmlns='vcard-temp'><NICKNAME>" +
             U8(u8"路人") + number + "</NICKNAME><ICON>1</ICON></vCard></presence>";
  }
  return bytes + "<presence from='" + Contact(0) + "/win' to='10001@mur/win'><vCard xmlns='vcard-temp'>"
                 "<SIGN>strangers</SIGN></vCard></presence>";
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

// roster.db of the user holds the roster of this version.
bool RosterFileHas(int version) {
  return int(rostercache::ReadVersion(rostercache::FilePath(GetDataFolder(), "10001"))) == version;
}

// How the service sends a flood: its pieces, gapMs apart (0: at once);
// when live, then until the end a presence of contact 0 every 50 ms (what
// makes the client write roster.db when a write is due); before, when
// given, is sent and handled (until ready holds) ahead of the measured
// flood.
struct FloodPlan {
  std::vector<std::string> pieces;
  int gapMs = 0;
  bool live = false;
  std::string before;
  std::function<bool()> ready;
};

class ServiceSide {
 public:
  ServiceSide(fakes::FakeXmppService& xmpp, const FloodPlan& plan)
      : thread_([this, &xmpp, &plan] {
          for (const std::string& piece : plan.pieces) {
            if (stop_.load()) return;
            xmpp.PushTo("10001", piece);
            if (plan.gapMs > 0) Wait(plan.gapMs);
          }
          for (int i = 0; plan.live && !stop_.load(); ++i) {
            xmpp.PushTo("10001", "<presence from='" + Contact(0) + "/win' to='10001@mur/win'><vCard xmlns='vcard-temp'>"
                                 "<SIGN>live " + std::to_string(i % 2) + "</SIGN></vCard></presence>");
            Wait(50);
          }
        }) {}
  void Wait(int ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stop_.load(); });
  }
  ~ServiceSide() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::condition_variable wake_;
  std::thread thread_;
};

// Runs one flood, the UI thread run until done holds.
void Flood(benchmark::State& state, const FloodPlan& plan, const std::function<bool(Rig&)>& done) {
  for (auto _ : state) {
    state.PauseTiming();
    auto session = std::make_unique<Rig>();
    if (!session->ok()) {
      state.SkipWithError("no login");
      break;
    }
    if (!plan.before.empty()) {
      session->xmpp().PushTo("10001", plan.before);
      if (!RunUntil(plan.ready, 10 * 60 * 1000)) {
        state.SkipWithError("what comes before the flood was not handled");
        break;
      }
    }
    StallMeter meter;
    QElapsedTimer took;
    PumpUiEvents();
    XMPPRoster* roster = g_xmpp_client.GetRoster();
    const unsigned writes0 = roster->GetRosterCacheWrites();
    const double rss0 = benchproc::ResidentMb(getpid());
    const double heap0 = double(mallinfo2().uordblks) / (1024.0 * 1024.0);
    state.ResumeTiming();
    meter.Start();
    took.start();
    bool handled = false;
    {
      // The service writes from a thread of its own: a flood larger than
      // the socket's buffers waits there for the client to read.
      ServiceSide service(session->xmpp(), plan);
      handled = RunUntil([&] { return done(*session); }, 30 * 60 * 1000);
      // What the window does after the last stanza (a refresh put off to
      // the end of a flood) counts too.
      QElapsedTimer after;
      after.start();
      if (handled) RunUntil([&] { return after.elapsed() >= 500; }, 60 * 1000);
      meter.Stop();
      state.PauseTiming();
    }
    if (!handled) state.SkipWithError("the flood was not handled");
    state.counters["longest_stall_ms"] = meter.LongestMs();
    state.counters["longest_stall_cpu_ms"] = meter.LongestCpuMs();
    state.counters["stalls_over_200ms_ms"] = meter.StalledMs();
    state.counters["flood_ms"] = double(took.elapsed());
    // What the flood left behind once handled (the roster's own growth
    // included).
    state.counters["rss_kept_mb"] = benchproc::ResidentMb(getpid()) - rss0;
    state.counters["heap_kept_mb"] = double(mallinfo2().uordblks) / (1024.0 * 1024.0) - heap0;
    // The writes of roster.db the flood caused, and one write of the roster
    // as it stands, handed over and waited for as the log-off does.
    state.counters["roster_db_writes"] = double(roster->GetRosterCacheWrites() - writes0);
    QElapsedTimer save;
    save.start();
    roster->MarkRosterCacheChanged();
    roster->FlushRosterCache();
    state.counters["roster_db_save_ms"] = double(save.nsecsElapsed()) / 1e6;
    session.reset();
    state.ResumeTiming();
  }
}

// The store and the panel hold count contacts, and roster.db was written
// since: it holds the version, or a write came after the roster was
// complete (a roster too large for the file is not kept in it).
std::function<bool(Rig&)> RosterShown(int count, int version) {
  auto writesThen = std::make_shared<long>(-1);
  return [=](Rig& rig) {
    XMPPRoster* roster = g_xmpp_client.GetRoster();
    if (*writesThen < 0) {
      if (roster->GetSize() != count || rig.ShownContacts() != count) return false;
      *writesThen = long(roster->GetRosterCacheWrites());
    }
    return RosterFileHas(version) || long(roster->GetRosterCacheWrites()) > *writesThen;
  };
}

void BM_RosterPush(benchmark::State& state) {
  const int pushed = int(state.range(0));
  Flood(state, FloodPlan{{PushBytes(pushed)}, 0, true}, RosterShown(kContacts + pushed, 2));
}
BENCHMARK(BM_RosterPush)
    ->Arg(10000)
    ->Arg(30000)
    ->Arg(50000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// One push whose every contact is in a group of its own: as many new group
// lines as contacts.
void BM_RosterPushGroups(benchmark::State& state) {
  const int pushed = int(state.range(0));
  Flood(state, FloodPlan{{PushBytes(pushed, OwnGroup)}, 0, true}, RosterShown(kContacts + pushed, 2));
}
BENCHMARK(BM_RosterPushGroups)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

// A push of range 1 new contacts of one group onto a roster that holds
// range 0 groups already (an earlier push of one contact each).
void BM_RosterPushAfterGroups(benchmark::State& state) {
  const int groups = int(state.range(0));
  const int pushed = int(state.range(1));
  Flood(state,
        FloodPlan{{PushBytes(pushed, {}, 50000001, 3)}, 0, true, PushBytes(groups, OwnGroup, 90000001, 2),
                  [groups] { return g_xmpp_client.GetRoster()->GetSize() == kContacts + groups; }},
        RosterShown(kContacts + groups + pushed, 3));
}
BENCHMARK(BM_RosterPushAfterGroups)
    ->Args({5000, 10000})
    ->Args({5000, 100000})
    ->Args({100000, 100000})
    ->Args({200000, 1000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// Pushes of range 1 new contacts each in a group of its own, range 2 of
// them all at once, onto a roster that holds range 0 groups already (an
// earlier push of one contact each).
void BM_RosterGroupPushesAfterGroups(benchmark::State& state) {
  const int groups = int(state.range(0));
  const int pushed = int(state.range(1));
  const int pushes = int(state.range(2));
  std::string bytes;
  for (int p = 0; p < pushes; ++p) {
    const int first = groups + p * pushed;
    bytes += PushBytes(pushed, [first](int i) { return OwnGroup(first + i); }, 50000001 + p * pushed, 3 + p);
  }
  Flood(state,
        FloodPlan{{bytes}, 0, true, PushBytes(groups, OwnGroup, 90000001, 2),
                  [groups] { return g_xmpp_client.GetRoster()->GetSize() == kContacts + groups; }},
        RosterShown(kContacts + groups + pushed * pushes, 2 + pushes));
}
BENCHMARK(BM_RosterGroupPushesAfterGroups)
    ->Args({100000, 1000, 1})
    ->Args({100000, 1000, 20})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// One push of one contact whose group name is range 0 bytes long (UTF-8).
void BM_RosterPushLongGroupName(benchmark::State& state) {
  const std::string name = LongGroupName(size_t(state.range(0)));
  Flood(state, FloodPlan{{PushBytes(1, [&](int) { return name; })}, 0, true}, RosterShown(kContacts + 1, 2));
}
BENCHMARK(BM_RosterPushLongGroupName)->Arg(1 << 20)->Unit(benchmark::kMillisecond)->Iterations(1);

// What the development service's --push sends: one push of range 0 new
// contacts, then range 0 pushes of one, in one write.
void BM_RosterPushThenPushesOfOne(benchmark::State& state) {
  const int pushed = int(state.range(0));
  Flood(state, FloodPlan{{PushBytes(pushed) + SinglePushPieces(pushed, pushed).front()}, 0, true},
        RosterShown(kContacts + 2 * pushed, 2 + pushed - 1));
}
BENCHMARK(BM_RosterPushThenPushesOfOne)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_RosterPushAfterStrangers(benchmark::State& state) {
  const int pushed = int(state.range(0));
  Flood(state, FloodPlan{{PushBytes(pushed)}, 0, true, StrangerBytes(), [] { return SignOfFirstIs("strangers"); }},
        RosterShown(kContacts + pushed, 2));
}
BENCHMARK(BM_RosterPushAfterStrangers)->Arg(30000)->Unit(benchmark::kMillisecond)->Iterations(1);

// Pushes of one contact each, all at once (range 1 = 0) or in writes of
// range 1 pushes 5 ms apart, as a slow link delivers them.
void BM_RosterPushes(benchmark::State& state) {
  const int pushes = int(state.range(0));
  const int perWrite = state.range(1) > 0 ? int(state.range(1)) : pushes;
  Flood(state, FloodPlan{SinglePushPieces(pushes, perWrite), state.range(1) > 0 ? 5 : 0, true},
        RosterShown(kContacts + pushes, 2 + pushes - 1));
}
BENCHMARK(BM_RosterPushes)
    ->Args({2000, 0})
    ->Args({50000, 0})
    ->Args({50000, 20})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_PresenceFlood100000(benchmark::State& state) {
  Flood(state, FloodPlan{{FloodBytes()}}, [](Rig&) { return SignOfFirstIs("end"); });
}
BENCHMARK(BM_PresenceFlood100000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SubscriptionRequests1000(benchmark::State& state) {
  Flood(state, FloodPlan{{RequestBytes()}}, [](Rig&) { return SignOfFirstIs("end"); });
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
