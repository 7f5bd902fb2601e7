// What the program keeps, in the main window logged in to the fake service
// on loopback (offscreen):
//  - a flood of 10,000 presences sent over the socket (5,000 from strangers
//    with their cards and photo numbers, 5,000 of 200 contacts going off and
//    on): the resident memory and the heap in use that stay once the flood
//    has been handled, per presence;
//  - 100 chat commands (as the single-instance socket hands them over), each
//    opening a chat window: resident memory and heap per window.
// The counters are the figures; the times only say how long it took.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <QApplication>
#include <memory>
#include <string>
#include <vector>

#include "app/chat/ChatWindows.h"
#include "app/session/Globals.h"
#include "app/session/MessageViewList.h"
#include "app/session/Session.h"
#include "app/shell/MurmoraDlg.h"
#include "app/session/Neighbours.h"
#include "app/session/PendingMsgList.h"
#include "app/session/PictureManage.h"
#include "app/session/ShellHelpers.h"
#include "app/store/StorePaths.h"
#include "app/ui/Services.h"
#include "app/ui/Skin.h"
#include "app/ui/UiRuntime.h"
#include "app/ui/UiText.h"
#include "app/uikit/DialogXP.h"
#include "bench/login/ProcStatus.h"
#include "tests/fakes/nevaro/FakeNevaroService.h"
#include "tests/mainwnd/ServiceSite.h"
#include "tests/support/TestSupport.h"

namespace {

using fakes::U8;

constexpr int kStrangers = 5000;
constexpr int kContactPresences = 5000;
constexpr int kContacts = 200;
constexpr int kChats = 100;

std::string Contact(int i) { return std::to_string(30000001 + i) + "@mur"; }

double HeapInUseMb() { return double(mallinfo2().uordblks) / (1024.0 * 1024.0); }
double ResidentMb() { return benchproc::ResidentMb(getpid()); }

// The fake service of the main-window tests, the user 10001 with a roster of
// kContacts, and the main window logged in to it.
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
    ok_ = PumpUiUntil([&] { return dlg_->GetTopPanel()->IsWindowVisible() && session_->RosterLoaded(); }, 20000) &&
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
  CMurmoraDlg& dlg() { return *dlg_; }
  size_t ChatWindows() { return session_->WindowList()->GetCount(); }
  fakes::FakeXmppService& xmpp() { return site_.xmpp; }

 private:
  mainwndtest::Site site_;
  testsupport::TempDir dir_;
  std::unique_ptr<Session> session_;
  std::unique_ptr<CMurmoraDlg> dlg_;
  bool ok_ = false;
};

std::string FloodBytes() {
  std::string bytes;
  for (int i = 0; i < kStrangers; ++i) {
    const std::string number = std::to_string(40000001 + i);
    bytes += "<presence from='" + number + "@mur/win' to='10001@mur/win'><vCard xmlns='vcard-temp'><NICKNAME>" +
             U8(u8"路人") + number + "</NICKNAME><ICON>" + std::to_string(i % 30) + "</ICON><SIGN>" +
             U8(u8"签名 ") + number + "</SIGN><PIC>" + std::to_string(1 + i % 9) + "</PIC></vCard></presence>";
  }
  for (int i = 0; i < kContactPresences; ++i) {
    const std::string jid = Contact((i / 2) % kContacts);
    if (i % 2 == 0)
      bytes += "<presence from='" + jid + "/win' to='10001@mur/win' type='unavailable'/>";
    else
      bytes += "<presence from='" + jid + "/win' to='10001@mur/win'><vCard xmlns='vcard-temp'><ICON>3</ICON><SIGN>" +
               std::to_string(i) + "</SIGN></vCard></presence>";
  }
  // The last word: contact 0 says "end", so the flood is known handled.
  bytes += "<presence from='" + Contact(0) + "/win' to='10001@mur/win'><vCard xmlns='vcard-temp'><SIGN>end</SIGN>"
           "</vCard></presence>";
  return bytes;
}

// A logged-in session for one run, or null with the run marked failed.
std::unique_ptr<Rig> LoggedIn(benchmark::State& state) {
  auto session = std::make_unique<Rig>();
  if (session->ok()) return session;
  state.SkipWithError("no login");
  return nullptr;
}

bool FloodHandled() {
  XMPPRoster* roster = g_xmpp_client.GetRoster();
  const int index = roster->Find(Contact(0).c_str(), 0);
  const char* mood = index >= 0 ? roster->GetMood(index) : nullptr;
  return mood && std::string(mood) == "end";
}

void BM_PresenceFloodKept(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto session = LoggedIn(state);
    if (!session) break;
    const std::string bytes = FloodBytes();
    PumpUiEvents();
    const double rss0 = ResidentMb(), heap0 = HeapInUseMb();
    state.ResumeTiming();
    session->xmpp().PushTo("10001", bytes);
    if (!PumpUiUntil(FloodHandled, 120000)) state.SkipWithError("the flood was not handled");
    state.PauseTiming();
    PumpUiEvents();
    const double presences = kStrangers + kContactPresences;
    state.counters["rss_kept_mb"] = ResidentMb() - rss0;
    state.counters["rss_kept_kb_per_presence"] = (ResidentMb() - rss0) * 1024.0 / presences;
    state.counters["heap_kept_b_per_presence"] = (HeapInUseMb() - heap0) * 1024.0 * 1024.0 / presences;
    CPictureManage* photos = neighbours::ChatHost().Photos();
    state.counters["photo_requests"] = photos ? photos->QueueLength() : -1;
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PresenceFloodKept)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ChatWindowCost(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto session = LoggedIn(state);
    if (!session) break;
    // One window first, so the shared pictures and fonts are loaded.
    session->dlg().HandleCommandLine("murmora:chat?jid=50000000");
    PumpUiEvents();
    const double rss0 = ResidentMb(), heap0 = HeapInUseMb();
    state.ResumeTiming();
    for (int i = 1; i <= kChats; ++i) {
      session->dlg().HandleCommandLine("murmora:chat?jid=" + std::to_string(50000000 + i));
      PumpUiEvents();
    }
    state.PauseTiming();
    if (session->ChatWindows() < size_t(kChats)) state.SkipWithError("not every chat window opened");
    state.counters["rss_mb_per_window"] = (ResidentMb() - rss0) / kChats;
    state.counters["heap_kb_per_window"] = (HeapInUseMb() - heap0) * 1024.0 / kChats;
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ChatWindowCost)->Unit(benchmark::kMillisecond)->Iterations(1);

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
