// How long the window stops answering while a friend's message comes in:
// the real main window logged in to the fake service on loopback, the chat
// window with the friend open (or, for the slide-in notice, closed), and a
// message pushed by the service; then the same message shown in the history
// pane (the history window as the main menu opens it, the record selected).
// The bodies: a short one; ordinary long ones, shown whole (5,000 characters
// of words, 20,000 Chinese characters); and hostile ones, shown as their
// head and a notice where their layout would cost too much (one word of
// 256 KB and of a megabyte, a megabyte of words, 10,000 emoticon codes, a
// megabyte of characters GBK lacks, 400 KB of emoji, a megabyte of
// combining marks, 450 KB of Hebrew and Arabic words mixed with Latin ones).
// Then twelve messages in a row from a friend whose roster name is a
// megabyte (a name the program keeps within its bound of names), beside the
// same from a friend of a short name, and one message alone: the time per
// message stays that of a short name, and twelve cost twelve times one.
// A 5 ms heartbeat on the UI thread measures the longest gap between its
// beats from the push (or the selection) until the message is shown; that
// gap, the longest stall, is reported per case (target: at most 200 ms in a
// plain build), beside the time until the message shows.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTextDocument>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/chat/BrowManage.h"
#include "app/chat/ChatWindows.h"
#include "app/chat/InfoCenterDlg.h"
#include "app/chat/history/ChatRecordDlg.h"
#include "app/chat/history/HistoryLogic.h"
#include "app/program/ProgramBinding.h"
#include "app/session/Globals.h"
#include "app/session/MessageViewList.h"
#include "app/session/Neighbours.h"
#include "app/session/PendingMsgList.h"
#include "app/session/ShellHelpers.h"
#include "app/shell/FunctionVessel.h"
#include "app/shell/LoginWnd.h"
#include "app/session/Session.h"
#include "app/shell/MurmoraDlg.h"
#include "app/store/StorePaths.h"
#include "app/ui/Skin.h"
#include "app/ui/UiRuntime.h"
#include "app/ui/UiText.h"
#include "app/uikit/DialogXP.h"
#include "core/ServiceConfig.h"
#include "tests/fakes/alloc/FakeAllocator.h"
#include "tests/fakes/xmpp/FakeXmppService.h"
#include "tests/support/TestSupport.h"

namespace {

const char* U8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

// The service, the main window logged in as 10001 and the friend 10002.
class LoggedIn {
 public:
  LoggedIn() : saved_(GetServiceConfig()) {
    fakes::AllocAnswer a;
    a.xmppServer = xmpp_.Address();
    a.nevaroIp = "";
    alloc_.SetAnswer(a);
    ServiceConfig c = saved_;
    c.allocHost = "127.0.0.1";
    c.allocTcpPort = alloc_.tcpPort();
    SetServiceConfig(c);
    xmpp_.AddAccount("10001", "secret");
    xmpp_.AddAccount("10002", "pw2");
    fakes::FakeXmppService::VCard me;
    me.nick = U8(u8"小明");
    xmpp_.SetVCard("10001", me);
    fakes::FakeXmppService::VCard friendCard;
    friendCard.nick = U8(u8"小红");
    xmpp_.SetVCard("10002", friendCard);
    xmpp_.AddAccount("10003", "pw3");
    // 10003's roster name: a megabyte of one word.
    xmpp_.SetRoster("10001", {{"10002@mur", U8(u8"小红"), U8(u8"朋友")}, {"10003@mur", std::string(1 << 20, 'n'), U8(u8"朋友")}},
                    1);

    RegisterChatWindows();
    BuildShellGlobals();
    SetDataFolder(dir_.path());
    SetSystemTrayPresence(1);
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
    const bool shown =
        PumpUiUntil([&] { return dlg_->GetTopPanel()->IsWindowVisible() && session_->RosterLoaded(); }, 20000);
    ready_ = shown && PumpUiUntil([&] { return xmpp_.WaitForAvailable("10001", 10); }, 20000);
  }
  ~LoggedIn() {
    session_->WindowList()->CloseAll();
    PumpUiEvents();
    dlg_->DetachAll();
    dlg_.reset();
    session_.reset();
    program::BindMainWindow(nullptr, nullptr);
    SetSystemTrayPresence(-1);
    DestroyShellGlobals();
    neighbours::Reset();
    SetServiceConfig(saved_);
  }
  bool Ready() const { return ready_; }

  // The chat with the friend (10002 unless told), opened as the command
  // line opens it and shown.
  CMessageView* OpenChat(const std::string& user = "10002") {
    const CJabberID peer((user + "@mur").c_str());
    dlg_->HandleCommandLine(("murmora:chat?jid=" + user).c_str());
    IMessageView* view = nullptr;
    PumpUiUntil([&] { return (view = session_->WindowList()->Find(peer, 6, 0)) != nullptr && view->IsShown(); }, 10000);
    if (auto* v = static_cast<CMessageView*>(view)) {
      CWnd::FromHandle(v->GetFrame())->MoveWindow(60, 60, 560, 470);
      PumpUiEvents();
      return v;
    }
    return nullptr;
  }
  void CloseChats() {
    session_->WindowList()->CloseAll();
    PumpUiEvents();
  }
  bool Push(const std::string& utf8Body, const std::string& from = "10002") {
    return xmpp_.PushTo("10001", "<message from='" + from + "@mur/win' to='10001@mur/win' type='chat'><body>" +
                                     utf8Body + "</body></message>");
  }
  // The history window as the main menu opens it, on the friend's records.
  CChatRecordDlg* OpenHistory() {
    dlg_->GetTopPanel()->SendMessage(WM_COMMAND, ID_MENU_HISTORY, 0);
    CChatRecordDlg* history = nullptr;
    PumpUiUntil(
        [&] {
          for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = dynamic_cast<CChatRecordDlg*>(w); d && d->isVisible()) history = d;
          return history != nullptr;
        },
        10000);
    if (!history) return nullptr;
    history->MoveWindow(40, 40, 760, 560);
    history->m_strPeer = "10002@mur";
    history->m_bRecordMode = 1;
    history->Reload();
    PumpUiEvents();
    history_ = history;
    return history;
  }
  void CloseHistory() {
    if (history_) history_->DestroyWindow();
    delete history_.data();
    PumpUiEvents();
  }
  int Pending() const { return dlg_->PendingCount(); }
  void ClearPending() { session_->Pending().Clear(); }

 private:
  ServiceConfig saved_;
  fakes::FakeAllocator alloc_;
  fakes::FakeXmppService xmpp_;
  testsupport::TempDir dir_;
  std::unique_ptr<Session> session_;
  std::unique_ptr<CMurmoraDlg> dlg_;
  QPointer<CChatRecordDlg> history_;
  bool ready_ = false;
};

LoggedIn* g_loggedIn = nullptr;

// Beats every 5 ms on the UI thread; the longest gap between two beats.
class Heartbeat {
 public:
  Heartbeat() {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Beat(); });
    clock_.start();
    last_ = 0;
    timer_.start();
  }
  void Beat() {
    const qint64 now = clock_.nsecsElapsed();
    longest_ = std::max(longest_, now - last_);
    last_ = now;
  }
  // The longest gap so far, the one running now included, in milliseconds.
  double LongestMs() {
    Beat();
    return double(longest_) / 1e6;
  }

 private:
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 last_ = 0;
  qint64 longest_ = 0;
};

enum Body {
  kShort,
  kWords5000,
  kChinese20000,
  kWord256K,
  kWord1M,
  kWords1M,
  kCodes10000,
  kOutsideGbk1M,
  kEmoji400K,
  kCombining1M,
  kRightToLeft450K,
};
const char* const kBodyNames[] = {"short message",
                                  "5,000 characters of words",
                                  "20,000 Chinese characters",
                                  "one word of 256 KB",
                                  "one word of 1 MB",
                                  "1 MB of words",
                                  "10,000 emoticon codes",
                                  "1 MB outside GBK",
                                  "400 KB of emoji",
                                  "1 MB of combining marks",
                                  "450 KB of mixed right-to-left words"};

// Repeats unit after the marker until the body holds bytes bytes (UTF-8).
std::string Fill(const std::string& marker, const std::string& unit, size_t bytes) {
  std::string s = marker;
  s.reserve(bytes + unit.size());
  while (s.size() < bytes) s += unit;
  return s;
}

std::string MakeBody(Body kind, int n) {
  const std::string marker = "m" + std::to_string(n) + " ";
  switch (kind) {
    case kShort: return marker + U8(u8"周末一起去爬山吗？");
    case kWords5000: return Fill(marker, "words ", 5000);
    case kChinese20000: {
      const std::string passage =
          U8(u8"周末我们一起去爬山吧，山上的风景很好，空气也新鲜。记得带上水和吃的，早上八点在学校门口见面。");
      return Fill(marker, passage, marker.size() + 20000 * 3);
    }
    case kWord256K: return marker + std::string(256 << 10, 'w');
    case kWord1M: return marker + std::string(1 << 20, 'w');
    case kWords1M: return Fill(marker, "words ", 1 << 20);
    case kCodes10000: return Fill(marker, "/wx", marker.size() + 10000 * 3);
    case kOutsideGbk1M: return Fill(marker, U8(u8"\u0905\u0906\u0907"), 1 << 20);  // Devanagari
    case kEmoji400K: return Fill(marker, U8(u8"😀🎉👍"), 400 << 10);
    case kCombining1M: return Fill(marker, U8(u8"a\u0301\u0302"), 1 << 20);
    case kRightToLeft450K: return Fill(marker, U8(u8"שלום hello مرحبا world "), 450 << 10);
  }
  return marker;
}

std::map<std::string, double> g_longest;  // case name: longest stall over its runs

void Record(benchmark::State& state, const std::string& name, double stallMs, double shownSeconds) {
  state.SetIterationTime(shownSeconds);
  double& worst = g_longest[name];
  worst = std::max(worst, stallMs);
  state.counters["longest_stall_ms"] = worst;
}

// The chat with the friend, open in the logged-in session; null (the case
// skipped) when the session or the window is not there.
CMessageView* OpenChat(benchmark::State& state) {
  if (!g_loggedIn || !g_loggedIn->Ready()) {
    state.SkipWithError("the session did not log in");
    return nullptr;
  }
  CMessageView* view = g_loggedIn->OpenChat();
  if (!view) state.SkipWithError("the chat window did not open");
  return view;
}

// Waits until a transcript shows the message that begins with marker.
bool WaitShown(CMessageView& view, const std::string& marker) {
  const QString m = QString::fromUtf8(marker.c_str());
  return PumpUiUntil([&] { return view.Transcript().Document()->toPlainText().contains(m); }, 120000);
}

// The chat window is open: from the push until the transcript shows it.
void BM_ChatWindowReceives(benchmark::State& state) {
  const auto kind = Body(state.range(0));
  CMessageView* view = OpenChat(state);
  if (!view) return;
  static int n = 0;
  for (auto _ : state) {
    view->ClearTranscript();
    PumpUiEvents();
    const std::string marker = "m" + std::to_string(++n) + " ";
    const std::string body = MakeBody(kind, n);
    QElapsedTimer shown;
    Heartbeat beat;
    shown.start();
    g_loggedIn->Push(body);
    const bool ok = WaitShown(*view, marker);
    const double seconds = shown.nsecsElapsed() / 1e9;
    PumpUiEvents();  // what the arrival left queued (painting) counts too
    Record(state, std::string("chat window, ") + kBodyNames[kind], beat.LongestMs(), seconds);
    if (!ok) state.SkipWithError("the message was not shown");
  }
}
BENCHMARK(BM_ChatWindowReceives)
    ->ArgName("body")
    ->DenseRange(kShort, kRightToLeft450K)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// Twelve messages (or one) of a megabyte of words in a row, from the friend
// of the short name or from the one whose roster name is a megabyte, into
// his open chat window: from the first push until the last shows. The time
// reported is per message.
void BM_ChatWindowMessagesFromName(benchmark::State& state) {
  const bool longName = state.range(0) != 0;
  const int count = int(state.range(1));
  const std::string from = longName ? "10003" : "10002";
  if (!g_loggedIn || !g_loggedIn->Ready()) {
    state.SkipWithError("the session did not log in");
    return;
  }
  CMessageView* view = g_loggedIn->OpenChat(from);
  if (!view) {
    state.SkipWithError("the chat window did not open");
    return;
  }
  static int n = 3000;
  for (auto _ : state) {
    view->ClearTranscript();
    PumpUiEvents();
    std::vector<std::string> bodies;
    for (int i = 0; i < count; ++i) bodies.push_back(MakeBody(kWords1M, ++n));
    const std::string last = "m" + std::to_string(n) + " ";
    QElapsedTimer shown;
    Heartbeat beat;
    shown.start();
    for (const std::string& body : bodies) g_loggedIn->Push(body, from);
    const bool ok = WaitShown(*view, last);
    const double seconds = shown.nsecsElapsed() / 1e9;
    PumpUiEvents();
    state.SetIterationTime(seconds / count);
    const std::string name = std::string("chat window, ") + std::to_string(count) + " x 1 MB of words from " +
                             (longName ? "a name of 1 MB" : "a short name");
    double& worst = g_longest[name];
    worst = std::max(worst, beat.LongestMs());
    state.counters["longest_stall_ms"] = worst;
    if (!ok) state.SkipWithError("the messages were not shown");
  }
  g_loggedIn->CloseChats();
}
BENCHMARK(BM_ChatWindowMessagesFromName)
    ->ArgNames({"long_name", "messages"})
    ->ArgsProduct({{0, 1}, {1, 12}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// The history pane: the message is in record.db (it came in through the
// chat window); from the selection of its row until the pane shows it.
void BM_HistoryPaneShows(benchmark::State& state) {
  const auto kind = Body(state.range(0));
  CMessageView* view = OpenChat(state);
  if (!view) return;
  static int n = 5000;
  const std::string marker = "m" + std::to_string(++n) + " ";
  view->ClearTranscript();
  g_loggedIn->Push(MakeBody(kind, n));
  if (!WaitShown(*view, marker)) {
    state.SkipWithError("the message was not shown");
    return;
  }
  view->ClearTranscript();
  CChatRecordDlg* history = g_loggedIn->OpenHistory();
  if (!history) {
    state.SkipWithError("the history window did not open");
    return;
  }
  int row = -1;
  for (int i = 0; i < history->Records()->GetItemCount() && row < 0; ++i) {
    const history::Record* r = history->Pager().RowRecord(i);
    const auto* chat = r ? std::get_if<ChatMessageRecord>(r) : nullptr;
    if (chat && chat->Message.starts_with(marker)) row = i;
  }
  if (row < 0) {
    state.SkipWithError("the message is not in the history");
    return;
  }
  for (auto _ : state) {
    history->View().ClearTranscript();
    PumpUiEvents();
    QElapsedTimer shown;
    Heartbeat beat;
    shown.start();
    history->OnRecordSelected(row);
    const bool ok = WaitShown(history->View(), marker);
    const double seconds = shown.nsecsElapsed() / 1e9;
    PumpUiEvents();
    Record(state, std::string("history pane, ") + kBodyNames[kind], beat.LongestMs(), seconds);
    if (!ok) state.SkipWithError("the record was not shown");
  }
  g_loggedIn->CloseHistory();
}
BENCHMARK(BM_HistoryPaneShows)
    ->ArgName("body")
    ->DenseRange(kShort, kRightToLeft450K)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// No chat window: the message waits in the pending list and the slide-in
// notice shows its head.
void BM_SlideInReceives(benchmark::State& state) {
  const auto kind = Body(state.range(0));
  if (!g_loggedIn || !g_loggedIn->Ready()) {
    state.SkipWithError("the session did not log in");
    return;
  }
  g_loggedIn->CloseChats();
  static int n = 1000;
  for (auto _ : state) {
    g_loggedIn->ClearPending();
    PumpUiEvents();
    const std::string body = MakeBody(kind, ++n);
    QElapsedTimer shown;
    Heartbeat beat;
    shown.start();
    g_loggedIn->Push(body);
    const bool ok = PumpUiUntil([&] { return g_loggedIn->Pending() > 0; }, 120000);
    const double seconds = shown.nsecsElapsed() / 1e9;
    PumpUiEvents();
    Record(state, std::string("slide-in notice, ") + kBodyNames[kind], beat.LongestMs(), seconds);
    if (!ok) state.SkipWithError("the message did not arrive");
  }
  g_loggedIn->ClearPending();
}
BENCHMARK(BM_SlideInReceives)
    ->ArgName("body")
    ->Arg(kShort)
    ->Arg(kWord1M)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// Prints as the console does, then the longest stall of each case beside
// the target.
class StallReporter : public benchmark::ConsoleReporter {
 public:
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const auto& [name, ms] : g_longest)
      std::printf("%s: longest stall of the UI thread %.1f ms (target: at most 200 ms)%s\n", name.c_str(), ms,
                  ms > 200 ? "  OVER" : "");
  }
};

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  InitUiRuntime();
  SetAppTitle("Zavi");
  SetSkinFolderName("Image");
  SetAppFolder(AnsiPathFromNative(UI_SKIN_DIR));
  CDialogXPSkin dialogSkin;
  dialogSkin.Load("Interface\\Dialog.ini");
  SetDialogSkin(&dialogSkin);
  benchmark::Initialize(&argc, argv);
  {
    // The emoticon table the program keeps: codes become pictures.
    BrowManage emoticons;
    SetChatEmoticons(&emoticons);
    LoggedIn session;
    g_loggedIn = &session;
    StallReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    g_loggedIn = nullptr;
    SetChatEmoticons(nullptr);
  }
  benchmark::Shutdown();
  SetDialogSkin(nullptr);
  ShutdownUiRuntime();
  return 0;
}
