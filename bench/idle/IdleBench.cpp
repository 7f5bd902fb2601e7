// The wake-ups of a program left alone, counted on the program clock: a
// test clock moves from one wake-up of the window timers to the next, so a
// minute of the program runs in a moment and every wake-up is counted.
// - The main window after a login, with the five slide-in notices of the
//   contacts that came online (shown 7 ms apart): the wake-ups a second
//   while notices slide, while all five stand, and once they have gone, and
//   over the minute after the login, with automatic away on. Targets:
//   standing notices wake the program only when one must slide out (0 a
//   second between); sliding ones once a 20 ms step however many slide
//   (about 50 a second); once they have gone, nothing (the idle check
//   waits for the minute the user could be away). Beside them, what the
//   notices ask of the window system over that minute: moves and resizes
//   of the stages (the top-level windows; none), moves of the boxes inside
//   them and new shapes of the stages (one a step of each notice; on a
//   real display the X server answers none of them while the notice
//   slides, which bin/login_bench measures), and paints.
// - A shown transcript with 1, 20 and 200 animated emoticon pictures in
//   view (the skin's pictures in the real picture control), come in 20
//   messages 37 ms apart: the wake-ups a second over ten seconds. Target:
//   as many for 200 pictures as for one (the skin's frames stay 400 ms:
//   2.5 a second).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollBar>
#include <QTextEdit>
#include <QEvent>
#include <QRegion>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/chat/BrowManage.h"
#include "app/chat/ChatWindows.h"
#include "app/chat/MessageEdit.h"
#include "app/program/ProgramBinding.h"
#include "app/session/Globals.h"
#include "app/session/Session.h"
#include "app/shell/MurmoraDlg.h"
#include "app/shell/TitleBox.h"
#include "app/store/StorePaths.h"
#include "app/ui/Services.h"
#include "app/ui/Skin.h"
#include "app/ui/UiRuntime.h"
#include "app/uikit/DialogXP.h"
#include "platform/Clock.h"
#include "tests/support/RecordingChatViews.h"
#include "tests/support/TestSupport.h"
#include "tests/support/qt/QtTestEnv.h"

namespace {

const CRect kWork(0, 0, 1280, 860);

// Where the notices are: 0 gone, 1 one slides at least, 2 all that are
// shown stand.
int NoticeState(CMurmoraDlg& dlg) {
  int state = 0;
  for (int slot = 1; slot <= 5; ++slot) {
    const int phase = dlg.NoticeSlot(slot)->Phase();
    if (phase == 1 || phase == 3) return 1;
    if (phase == 2) state = 2;
  }
  return state;
}

// What the notices ask of the window system: moves and resizes of their
// windows, paints, and new shapes; each is traffic to the display server
// and an event back to the program on a real display.
struct WindowWork : QObject {
  uint64_t moves = 0, resizes = 0, paints = 0;
  // Of the top-level windows alone.
  uint64_t stageMoves = 0, stageResizes = 0;
  std::vector<QObject*> stages;
  bool eventFilter(QObject* o, QEvent* e) override {
    const bool stage = std::find(stages.begin(), stages.end(), o) != stages.end();
    switch (e->type()) {
      case QEvent::Move: ++(stage ? stageMoves : moves); break;
      case QEvent::Resize: ++(stage ? stageResizes : resizes); break;
      case QEvent::Paint: ++paints; break;
      default: break;
    }
    return false;
  }
};

void BM_LoginNotices(benchmark::State& state) {
  // Wake-ups and milliseconds by notice state.
  uint64_t wakes[3] = {}, ms[3] = {}, minute = 0;
  WindowWork work;
  uint64_t shapes = 0;
  for (auto _ : state) {
    ScopedTestClock clock;
    testsupport::TempDir dir;
    testsupport::BuildLoggedInGlobals(dir.path());
    SetWorkAreaOverride(&kWork);
    auto session = std::make_unique<Session>(GetDataFolder());
    auto dlg = std::make_unique<CMurmoraDlg>(*session);
    program::BindMainWindow(dlg.get(), session.get());
    dlg->Create(IDD_MURMORA_DIALOG);
    // Automatic away on, as a login starts its idle check.
    g_user_record.AutoAway = 1;
    g_user_record.AutoAwayMinute = 10;
    dlg->RestartIdleTimer();
    testsupport::RunWindowTimers(clock.clock(), 5000);  // the window's own start-up
    for (int i = 1; i <= 5; ++i) {
      dlg->ShowOnlineNotice("3000" + std::to_string(i) + "@mur/win", 0, "上线了。");
      clock.Advance(7);
    }
    // Every window of the five notices: the box, its view and its stage
    // (the top-level window the box's own window lives in).
    std::vector<QWidget*> stages;
    for (int slot = 1; slot <= 5; ++slot) {
      CTitleBox* box = dlg->NoticeSlot(slot);
      stages.push_back(box->parentWidget());
      work.stages.push_back(box->parentWidget());
      for (QWidget* w : {static_cast<QWidget*>(box), static_cast<QWidget*>(&box->View()), box->parentWidget()})
        w->installEventFilter(&work);
    }
    std::vector<QRegion> lastShape;
    for (QWidget* stage : stages) lastShape.push_back(stage->mask());
    for (int t = 0; t < 60000; t += 20) {
      // A wake-up counts where the notices were before and after it: while
      // all stand only when they stood before and still do.
      const int before = NoticeState(*dlg);
      const uint64_t n = testsupport::RunWindowTimers(clock.clock(), 20);
      const int after = NoticeState(*dlg);
      const int s = before == 1 || after == 1 ? 1 : std::max(before, after);
      wakes[s] += n;
      ms[s] += 20;
      minute += n;
      for (size_t i = 0; i < stages.size(); ++i)
        if (stages[i]->mask() != lastShape[i]) ++shapes, lastShape[i] = stages[i]->mask();
    }
    for (QWidget* stage : stages) stage->removeEventFilter(&work);
    work.stages.clear();
    for (int slot = 1; slot <= 5; ++slot) {
      dlg->NoticeSlot(slot)->removeEventFilter(&work);
      dlg->NoticeSlot(slot)->View().removeEventFilter(&work);
    }
    dlg->DetachAll();
    dlg.reset();
    session.reset();
    program::BindMainWindow(nullptr, nullptr);
    SetWorkAreaOverride(nullptr);
    DestroyShellGlobals();
  }
  auto perSecond = [](uint64_t n, uint64_t t) { return t ? 1000.0 * double(n) / double(t) : 0.0; };
  const double sliding = perSecond(wakes[1], ms[1]), standing = perSecond(wakes[2], ms[2]);
  const double gone = perSecond(wakes[0], ms[0]), overMinute = perSecond(minute, 60000 * uint64_t(state.iterations()));
  state.counters["sliding_per_s"] = sliding;
  state.counters["standing_per_s"] = standing;
  state.counters["gone_per_s"] = gone;
  state.counters["minute_per_s"] = overMinute;
  const double runs = double(state.iterations());
  state.counters["box_moves"] = double(work.moves) / runs;
  state.counters["stage_moves"] = double(work.stageMoves) / runs;
  state.counters["stage_resizes"] = double(work.stageResizes) / runs;
  state.counters["window_paints"] = double(work.paints) / runs;
  state.counters["window_shapes"] = double(shapes) / runs;
  std::printf("notices of a login, over the minute: %.0f moves and %.0f resizes of their top-level windows "
              "(target: 0), %.0f moves of the boxes inside them and %.0f new shapes (target: one a step of each "
              "notice), %.0f paints\n",
              double(work.stageMoves) / runs, double(work.stageResizes) / runs, double(work.moves) / runs,
              double(shapes) / runs, double(work.paints) / runs);
  std::printf("notices of a login: %.1f wake-ups a second while they slide (target: about 50, a step for all and "
              "the stays' ends), %.1f while all stand (target: 0), %.1f once gone (target: 0), %.2f over the minute\n",
              sliding, standing, gone, overMinute);
}
BENCHMARK(BM_LoginNotices)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_AnimatedPictures(benchmark::State& state) {
  const int pictures = int(state.range(0));
  const int messages = std::min(pictures, 20);
  uint64_t woken = 0;
  for (auto _ : state) {
    ScopedTestClock clock;
    // A transcript as the chat window makes it, wide enough to show them all.
    CWnd host;
    host.Create(nullptr, WS_OVERLAPPED, CRect(0, 0, 1000, 700), nullptr, 0);
    CMessageEdit edit;
    edit.Create("", WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_READONLY, CRect(0, 0, 1000, 700), &host,
                IDC_TRANSCRIPT_EDIT);
    edit.StartAnimation();
    host.ShowWindow(SW_SHOW);
    const int count = ChatEmoticons().GetCount();
    for (int m = 0; m < messages; ++m) {
      std::string codes;
      for (int k = 0; k < pictures / messages; ++k) codes += ChatEmoticons().GetShortcut((m + k) % count);
      edit.AppendText(codes.c_str(), RGB(0, 0, 0), 1, 0, 95);
      PumpUiEvents();
      clock.Advance(37);
    }
    testsupport::RunWindowTimers(clock.clock(), 2000);
    if (int(edit.HeldObjectCount()) != pictures) state.SkipWithError("pictures missing");
    if (edit.Editor()->verticalScrollBar()->maximum() > 0) state.SkipWithError("pictures out of view");
    woken += testsupport::RunWindowTimers(clock.clock(), 10000);
  }
  const double perSecond = double(woken) / 10.0 / double(state.iterations());
  state.counters["wakeups_per_s"] = perSecond;
  std::printf("%d animated pictures in view: %.1f wake-ups a second (target: as for one)\n", pictures, perSecond);
}
BENCHMARK(BM_AnimatedPictures)->Arg(1)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  InitUiRuntime();
  SetAppFolder(UI_SKIN_DIR);
  CDialogXPSkin dialogSkin;
  dialogSkin.Load("Interface\\Dialog.ini");
  SetDialogSkin(&dialogSkin);
  BrowManage emoticons;
  SetChatEmoticons(&emoticons);
  const std::string base = std::string(UI_SKIN_DIR) + "\\Image\\Brow";
  emoticons.Load((base + "\\brow.ini").c_str(), base.c_str());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  SetChatEmoticons(nullptr);
  SetDialogSkin(nullptr);
  ShutdownUiRuntime();
  return 0;
}
