// Windows of the UI layer: messages across threads, timers by id on the
// program clock, mouse routing with and without capture, leave tracking and
// tooltips.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QTest>
#include <QToolTip>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/ui/UiRuntime.h"
#include "app/ui/UiText.h"
#include "app/ui/Wnd.h"
#include "platform/Clock.h"
#include "tests/support/TestSupport.h"
#include "tests/support/qt/QtTestEnv.h"

namespace {

constexpr UINT kMsgA = WM_USER + 1;
constexpr UINT kMsgB = WM_USER + 2;
constexpr UINT kMsgDouble = WM_USER + 5;

// Records the user messages it receives and the thread they arrive on.
class Recorder : public CWnd {
 public:
  std::vector<std::pair<UINT, WPARAM>> got;
  bool offThread = false;

  LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override {
    if (msg >= WM_USER && msg < WM_APP) {
      if (!IsUiThread()) offThread = true;
      got.emplace_back(msg, w);
      return msg == kMsgDouble ? LRESULT(w * 2) : 0;
    }
    return CWnd::WindowProc(msg, w, l);
  }
};

bool CreatePopup(CWnd& w, const CRect& rc = CRect(0, 0, 20, 20), DWORD visible = 0) {
  return w.Create("", WS_POPUP | visible, rc, nullptr, 0) != FALSE;
}

TEST(UiMessages, PostsFromWorkersArriveInOrderOnTheUiThread) {
  Recorder wnd;
  ASSERT_TRUE(CreatePopup(wnd));
  const HWND h = wnd.m_hWnd;
  constexpr int kEach = 400;
  std::thread a([h] {
    for (int i = 0; i < kEach; ++i) ::PostMessage(h, kMsgA, WPARAM(i), 0);
  });
  std::thread b([h] {
    for (int i = 0; i < kEach; ++i) ::PostMessage(h, kMsgB, WPARAM(i), 0);
  });
  a.join();
  b.join();
  ASSERT_TRUE(PumpUiUntil([&] { return wnd.got.size() == 2 * kEach; }, testsupport::kLongWaitMs));
  EXPECT_FALSE(wnd.offThread);
  // Each sender's messages keep their order.
  WPARAM nextA = 0, nextB = 0;
  for (const auto& [msg, w] : wnd.got) {
    if (msg == kMsgA) EXPECT_EQ(w, nextA++);
    else EXPECT_EQ(w, nextB++);
  }
  EXPECT_EQ(nextA, WPARAM(kEach));
  EXPECT_EQ(nextB, WPARAM(kEach));
}

TEST(UiMessages, PostsToADestroyedWindowAreDroppedWithTheirPayload) {
  auto wnd = std::make_unique<Recorder>();
  ASSERT_TRUE(CreatePopup(*wnd));
  const HWND h = wnd->m_hWnd;
  std::atomic<int> dropped{0};
  for (int i = 0; i < 10; ++i) {
    auto* payload = new std::string("payload");
    ::PostMessage(h, kMsgA, WPARAM(i), reinterpret_cast<LPARAM>(payload), [payload, &dropped] {
      delete payload;
      ++dropped;
    });
  }
  wnd->DestroyWindow();  // before the queue ran
  PumpUiUntil([] { return false; }, 50);
  EXPECT_TRUE(wnd->got.empty());
  EXPECT_EQ(dropped.load(), 10);
  EXPECT_FALSE(IsWindow(h));
  EXPECT_FALSE(::PostMessage(h, kMsgA, 0, 0, [&dropped] { ++dropped; }));
  EXPECT_EQ(dropped.load(), 11);
  EXPECT_EQ(wnd->SendMessage(kMsgDouble, 4), 0);

  // A window object that goes while a worker keeps posting: every message is
  // either delivered or dropped, once.
  auto busy = std::make_unique<Recorder>();
  ASSERT_TRUE(CreatePopup(*busy));
  const HWND hb = busy->m_hWnd;
  std::atomic<int> drops{0};
  std::atomic<bool> stop{false};
  std::atomic<int> posted{0};
  std::thread worker([&] {
    while (!stop) {
      ::PostMessage(hb, kMsgA, 0, 0, [&drops] { ++drops; });
      ++posted;
    }
  });
  PumpUiUntil([&] { return busy->got.size() > 50; }, 5000);
  const size_t delivered = [&] {
    const size_t n = busy->got.size();
    busy.reset();
    return n;
  }();
  stop = true;
  worker.join();
  PumpUiUntil([] { return false; }, 20);
  EXPECT_EQ(size_t(posted.load()), delivered + size_t(drops.load()));
}

TEST(UiMessages, SendMessageFromAWorkerWaitsForTheUiThread) {
  Recorder wnd;
  ASSERT_TRUE(CreatePopup(wnd));
  const HWND h = wnd.m_hWnd;
  std::atomic<LRESULT> result{-1};
  std::atomic<bool> done{false};
  std::thread t([&] {
    result = ::SendMessage(h, kMsgDouble, 21, 0);
    done = true;
  });
  ASSERT_TRUE(PumpUiUntil([&] { return done.load(); }, testsupport::kLongWaitMs));
  t.join();
  EXPECT_EQ(result.load(), 42);
  EXPECT_FALSE(wnd.offThread);
  // On the UI thread it is a direct call.
  EXPECT_EQ(::SendMessage(h, kMsgDouble, 5, 0), 10);

  // A window destroyed while a sender waits answers 0.
  auto gone = std::make_unique<Recorder>();
  ASSERT_TRUE(CreatePopup(*gone));
  const HWND hg = gone->m_hWnd;
  std::atomic<LRESULT> late{-1};
  std::thread s([&] { late = ::SendMessage(hg, kMsgDouble, 8, 0); });
  gone->DestroyWindow();
  PumpUiUntil([&] { return late.load() != -1; }, 5000);
  s.join();
  EXPECT_EQ(late.load(), 0);
}

class TimerWnd : public CWnd {
 public:
  std::map<UINT_PTR, int> ticks;
  void OnTimer(UINT_PTR id) override { ++ticks[id]; }
};

TEST(UiTimers, FireByIdOnTheProgramClock) {
  ScopedTestClock clock;
  TimerWnd wnd;
  ASSERT_TRUE(CreatePopup(wnd));
  EXPECT_EQ(wnd.SetTimer(1, 100), UINT_PTR(1));
  wnd.SetTimer(203, 300);
  auto settle = [] { PumpUiUntil([] { return false; }, 30); };

  settle();
  EXPECT_TRUE(wnd.ticks.empty()) << "no tick before the clock moves";
  clock.Advance(100);
  ASSERT_TRUE(PumpUiUntil([&] { return wnd.ticks[1] == 1; }, testsupport::kLongWaitMs));
  EXPECT_EQ(wnd.ticks[203], 0);
  clock.Advance(200);
  ASSERT_TRUE(PumpUiUntil([&] { return wnd.ticks[203] == 1 && wnd.ticks[1] == 2; }, testsupport::kLongWaitMs));

  // A long pause gives one tick, not one per missed period.
  clock.Advance(1000);
  settle();
  EXPECT_EQ(wnd.ticks[1], 3);
  EXPECT_EQ(wnd.ticks[203], 2);

  // Killing stops one id; setting an id again replaces its period.
  EXPECT_TRUE(wnd.KillTimer(1));
  EXPECT_FALSE(wnd.KillTimer(1));
  wnd.SetTimer(203, 50);
  clock.Advance(50);
  ASSERT_TRUE(PumpUiUntil([&] { return wnd.ticks[203] == 3; }, testsupport::kLongWaitMs));
  clock.Advance(500);
  settle();
  EXPECT_EQ(wnd.ticks[1], 3);

  // A destroyed window has no timers left.
  wnd.DestroyWindow();
  clock.Advance(1000);
  settle();
  EXPECT_EQ(wnd.ticks[203], 4);
}

// Windows' timers of one period, set at moments that are not a period
// apart: on beats they tick together, once a beat; otherwise each wakes the
// program on its own.
TEST(UiTimers, TimersOnABeatTickTogether) {
  struct Case {
    bool onBeat;
    uint64_t wakeups;  // over one second of 20 ms timers
  };
  for (const Case c : {Case{true, 50}, Case{false, 250}}) {
    ScopedTestClock clock(1003);
    struct BeatWnd : CWnd {
      std::vector<uint64_t> at;
      void OnTimer(UINT_PTR) override { at.push_back(ProgramClock().NowMs()); }
    } wnds[5];
    for (BeatWnd& w : wnds) {
      ASSERT_TRUE(CreatePopup(w));
      if (c.onBeat)
        w.SetTimerOnBeat(1, 20);
      else
        w.SetTimer(1, 20);
      clock.Advance(3);
    }
    // Skip to the first tick of the last window, then count.
    bool ok = false;
    testsupport::RunWindowTimers(clock.clock(), 40, &ok);
    ASSERT_TRUE(ok);
    for (BeatWnd& w : wnds) w.at.clear();
    EXPECT_EQ(testsupport::RunWindowTimers(clock.clock(), 1000, &ok), c.wakeups) << c.onBeat;
    ASSERT_TRUE(ok);
    for (BeatWnd& w : wnds) {
      EXPECT_EQ(w.at.size(), 50u);
      if (c.onBeat) {
        for (uint64_t t : w.at) EXPECT_EQ(t % 20, 0u) << t;
      }
    }
  }
  // The first beat can be named; a busy program misses beats and gets one
  // tick, then the beats go on.
  ScopedTestClock clock(1000);
  TimerWnd w;
  ASSERT_TRUE(CreatePopup(w));
  w.SetTimerOnBeat(7, 10, 1234);
  EXPECT_EQ(NextTimerWakeMs(), 1240u);
  clock.Advance(240);
  ASSERT_TRUE(PumpUiUntil([&] { return w.ticks[7] == 1; }, testsupport::kLongWaitMs));
  clock.Advance(95);
  ASSERT_TRUE(PumpUiUntil([&] { return w.ticks[7] == 2; }, testsupport::kLongWaitMs));
  EXPECT_EQ(NextTimerWakeMs(), 1340u);
  w.DestroyWindow();
  EXPECT_EQ(NextTimerWakeMs(), UINT64_MAX);
}

class MouseWnd : public CWnd {
 public:
  std::vector<std::string> log;
  bool captureOnDown = false;
  CPoint lastMove;

  void OnLButtonDown(UINT, CPoint p) override {
    log.push_back("down");
    if (captureOnDown) SetCapture();
  }
  void OnLButtonUp(UINT, CPoint) override {
    log.push_back("up");
    if (GetCapture() == this) ReleaseCapture();
  }
  void OnMouseMove(UINT flags, CPoint p) override {
    if (log.empty() || log.back() != "move") log.push_back("move");
    lastMove = p;
  }
  void OnMouseLeave() override { log.push_back("leave"); }
};

// A top-level window with two children side by side: A (0..99) and B
// (100..199).
struct MouseScene {
  CWnd host;
  MouseWnd a, b;
  MouseScene() {
    host.Create("", WS_POPUP | WS_VISIBLE, CRect(10, 10, 210, 110), nullptr, 0);
    a.Create("", WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 100), &host, 1);
    b.Create("", WS_CHILD | WS_VISIBLE, CRect(100, 0, 200, 100), &host, 2);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&host));
  }
};

TEST(UiMouse, WithoutCaptureTheWindowUnderTheCursorGetsMovesAndRelease) {
  MouseScene s;
  QTest::mouseMove(&s.a, QPoint(10, 10));
  QTest::mousePress(&s.a, Qt::LeftButton, {}, QPoint(10, 10));
  s.a.log.clear();
  QTest::mouseMove(&s.b, QPoint(20, 10));
  QTest::mouseRelease(&s.b, Qt::LeftButton, {}, QPoint(20, 10));
  EXPECT_EQ(s.a.log, std::vector<std::string>{}) << "no implicit grab by the pressed window";
  EXPECT_EQ(s.b.log, (std::vector<std::string>{"move", "up"}));
  EXPECT_EQ(s.b.lastMove, CPoint(20, 10));
}

TEST(UiMouse, WithCaptureTheCapturingWindowGetsEverything) {
  MouseScene s;
  s.a.captureOnDown = true;
  QTest::mouseMove(&s.a, QPoint(10, 10));
  s.a.log.clear();
  QTest::mousePress(&s.a, Qt::LeftButton, {}, QPoint(10, 10));
  QTest::mouseMove(&s.b, QPoint(20, 10));
  QTest::mouseRelease(&s.b, Qt::LeftButton, {}, QPoint(20, 10));
  EXPECT_EQ(s.a.log, (std::vector<std::string>{"down", "move", "up"}));
  EXPECT_EQ(s.a.lastMove, CPoint(120, 10)) << "coordinates stay the capturing window's";
  EXPECT_TRUE(s.b.log.empty());
  EXPECT_EQ(GetCapture(), nullptr);

  // While captured, a press over another window goes to the capture too.
  s.a.log.clear();
  s.a.SetCapture();
  QTest::mouseClick(&s.b, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(s.a.log, (std::vector<std::string>{"down", "up"}));
  EXPECT_TRUE(s.b.log.empty());
}

TEST(UiMouse, LeaveArrivesOnceWhenTracked) {
  MouseScene s;
  QTest::mouseMove(&s.a, QPoint(50, 50));
  ASSERT_TRUE(s.a.TrackMouseLeave());
  QTest::mouseMove(&s.a, QPoint(60, 50));
  QTest::mouseMove(&s.b, QPoint(10, 50));
  QTest::mouseMove(&s.b, QPoint(20, 50));
  EXPECT_EQ(std::count(s.a.log.begin(), s.a.log.end(), "leave"), 1);
  // Untracked: no leave for B.
  QTest::mouseMove(&s.a, QPoint(10, 10));
  EXPECT_EQ(std::count(s.b.log.begin(), s.b.log.end(), "leave"), 0);
  POINT p;
  GetCursorPos(&p);
  EXPECT_EQ(CPoint(p), CPoint(20, 20)) << "the cursor position the windows see";
}

class TipWnd : public CWnd {
 public:
  std::string tip;
  char buffer[160] = {};
  INT_PTR OnToolHitTest(CPoint point, TOOLINFO* info) const override {
    if (point.x >= 50) return -1;
    info->uId = 7;
    info->rect = CRect(0, 0, 50, 20);
    info->textCallback = true;
    return 7;
  }
  BOOL OnNotify(WPARAM, LPARAM lParam, LRESULT* result) override {
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    if (hdr->code != TTN_NEEDTEXTA || hdr->idFrom != 7) return FALSE;
    auto* info = reinterpret_cast<NMTTDISPINFOA*>(lParam);
    std::strncpy(buffer, tip.c_str(), sizeof(buffer) - 1);
    info->lpszText = buffer;
    *result = 0;
    return TRUE;
  }
};

TEST(UiTooltips, TextComesFromTheWindowAndShowsAsPlainText) {
  TipWnd w;
  ASSERT_TRUE(CreatePopup(w, CRect(0, 0, 100, 20), WS_VISIBLE));
  w.EnableToolTips(TRUE);
  // A peer's text with markup and the program's "\r&&" form of "&".
  w.tip = "<b>\r&&\xd6\xd0</b>";  // "<b>&中</b>"
  QHelpEvent ev(QEvent::ToolTip, QPoint(5, 5), w.mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(&w, &ev);
  EXPECT_EQ(QToolTip::text(), PlainTextForTooltip(QString::fromUtf8(u8"<b>&中</b>")));
  EXPECT_TRUE(QToolTip::text().contains(QStringLiteral("&lt;b&gt;&amp;")));
  QToolTip::hideText();
  // No tool under the point: nothing shows.
  QHelpEvent none(QEvent::ToolTip, QPoint(80, 5), w.mapToGlobal(QPoint(80, 5)));
  QApplication::sendEvent(&w, &none);
  EXPECT_TRUE(PumpUiUntil([] { return !QToolTip::isVisible(); }, testsupport::kLongWaitMs));
}

TEST(UiWindows, HandlesStayDeadAndChildrenGoWithTheirParent) {
  CWnd parent;
  ASSERT_TRUE(CreatePopup(parent));
  Recorder child;
  ASSERT_TRUE(child.Create("", WS_CHILD, CRect(0, 0, 5, 5), &parent, 1234));
  EXPECT_EQ(parent.GetDlgItem(1234), &child);
  EXPECT_EQ(CWnd::FromHandle(child.m_hWnd), &child);
  const HWND hc = child.m_hWnd;
  parent.DestroyWindow();
  EXPECT_EQ(child.m_hWnd, nullptr);
  EXPECT_FALSE(IsWindow(hc));
  EXPECT_EQ(CWnd::FromHandle(hc), nullptr);
  // A new window never gets an old handle.
  Recorder again;
  ASSERT_TRUE(CreatePopup(again));
  EXPECT_NE(again.m_hWnd, hc);
}

}  // namespace
