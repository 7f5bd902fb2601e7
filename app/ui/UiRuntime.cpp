#include "app/ui/UiRuntime.h"

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QStyleHints>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <mutex>
#include <vector>

#include "app/ui/FontPages.h"
#include "app/ui/Gdi.h"
#include "app/ui/Wnd.h"
#include "platform/Clock.h"

namespace {

// ---------------------------------------------------------------- dispatcher

class QtDispatcher : public MessageDispatcher {
 public:
  explicit QtDispatcher(QObject* host) : host_(host) {}

  void Enqueue(std::function<void()> task) override {
    std::lock_guard<std::mutex> lock(mu_);
    if (!host_) return;  // the UI is gone: the task is dropped
    QMetaObject::invokeMethod(host_, std::move(task), Qt::QueuedConnection);
  }

  bool IsDispatcherThread() const override {
    std::lock_guard<std::mutex> lock(mu_);
    return host_ && QThread::currentThread() == host_->thread();
  }

  void Detach() {
    std::lock_guard<std::mutex> lock(mu_);
    host_ = nullptr;
  }

 private:
  mutable std::mutex mu_;
  QObject* host_;
};

// ---------------------------------------------------------------- timers

class UiTimers : public QObject {
 public:
  UiTimers() {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { Fire(); });
  }

  // A timer due one period from now, then every period after its ticks.
  void Set(CWnd* wnd, uintptr_t id, unsigned period) {
    period = std::max(period, kShortestMs);
    Put(Entry{wnd, id, period, ProgramClock().NowMs() + period, false});
  }

  // A timer that ticks on the beats of its period (the program clock's
  // multiples of it): first at the first beat at or after atMs (0: one
  // period from now), then at every beat.
  void SetOnBeat(CWnd* wnd, uintptr_t id, unsigned period, uint64_t atMs) {
    period = std::max(period, kShortestMs);
    const uint64_t at = atMs ? atMs : ProgramClock().NowMs() + period;
    Put(Entry{wnd, id, period, (at + period - 1) / period * period, true});
  }

  bool Kill(CWnd* wnd, uintptr_t id) {
    const auto it = std::find_if(entries_.begin(), entries_.end(),
                                 [&](const Entry& e) { return e.wnd == wnd && e.id == id; });
    if (it == entries_.end()) return false;
    entries_.erase(it);
    Arm();
    return true;
  }

  void KillAll(CWnd* wnd) {
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [&](const Entry& e) { return e.wnd == wnd; }),
                   entries_.end());
    Arm();
  }

  // When the timers wake the program next (UINT64_MAX: never), and how
  // many times they woke it.
  uint64_t NextDue() const {
    uint64_t due = UINT64_MAX;
    for (const Entry& e : entries_) due = std::min(due, e.due);
    return due;
  }
  uint64_t Wakeups() const { return wakeups_; }

 private:
  static constexpr unsigned kShortestMs = 10;  // the system's shortest timer

  struct Entry {
    CWnd* wnd;
    uintptr_t id;
    unsigned period;
    uint64_t due;
    bool onBeat;
  };

  void Put(const Entry& entry) {
    for (Entry& e : entries_) {
      if (e.wnd == entry.wnd && e.id == entry.id) {
        e = entry;
        Arm();
        return;
      }
    }
    entries_.push_back(entry);
    Arm();
  }

  void Arm() {
    if (entries_.empty()) {
      timer_.stop();
      return;
    }
    const uint64_t due = NextDue();
    const uint64_t now = ProgramClock().NowMs();
    const uint64_t left = due > now ? due - now : 0;
    const uint32_t slice = ProgramClock().RealSliceMs(uint32_t(std::min<uint64_t>(left, 0x7FFFFFFF)));
    timer_.start(int(std::min<uint32_t>(slice, 0x7FFFFFFF)));
  }

  void Fire() {
    const uint64_t now = ProgramClock().NowMs();
    std::vector<std::pair<CWnd*, uintptr_t>> due;
    for (Entry& e : entries_) {
      if (e.due <= now) {
        // Periods missed while the program was busy give one tick.
        e.due = e.onBeat ? (now / e.period + 1) * e.period : now + e.period;
        due.emplace_back(e.wnd, e.id);
      }
    }
    if (!due.empty()) ++wakeups_;
    for (const auto& [wnd, id] : due) {
      // A handler may kill timers or destroy windows: look again before each.
      const bool live = std::any_of(entries_.begin(), entries_.end(),
                                    [&](const Entry& e) { return e.wnd == wnd && e.id == id; });
      if (live && wnd->m_hWnd) {
        const CWnd::DispatchScope scope(wnd);
        wnd->WindowProc(WM_TIMER, id, 0);
      }
    }
    Arm();
  }

  std::vector<Entry> entries_;
  QTimer timer_;
  uint64_t wakeups_ = 0;
};

// ---------------------------------------------------------------- rests

// Calls rest once quietMs of the program clock have passed since the last
// Note, once a quiet spell; the first Note after it calls wake. Its one
// timer runs only while a spell is open, and wakes at most once a quietMs
// however often Note comes.
class QuietSpell : public QObject {
 public:
  QuietSpell(uint64_t quietMs, std::function<void()> rest, std::function<void()> wake = {})
      : quietMs_(quietMs), rest_(std::move(rest)), wake_(std::move(wake)) {
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { Check(); });
  }
  ~QuietSpell() override { Wake(); }

  void Note(uint64_t now) {
    const bool otherClock = now < last_;  // tests install clocks of their own
    last_ = now;
    Wake();
    if (otherClock || !timer_.isActive()) Arm(now);
  }

 private:
  void Wake() {
    if (!resting_) return;
    resting_ = false;
    if (wake_) wake_();
  }

  void Check() {
    const uint64_t now = ProgramClock().NowMs();
    if (now < last_) last_ = now;  // another clock was installed
    if (now - last_ < quietMs_) {
      Arm(now);
      return;
    }
    resting_ = true;
    rest_();
  }

  void Arm(uint64_t now) {
    const uint64_t due = last_ + quietMs_;
    const uint64_t left = due > now ? due - now : 0;
    timer_.start(int(ProgramClock().RealSliceMs(uint32_t(std::min<uint64_t>(left, 0x7FFFFFFF)))));
  }

  const uint64_t quietMs_;
  std::function<void()> rest_, wake_;
  uint64_t last_ = 0;
  bool resting_ = false;
  QTimer timer_;
};

// The text carets blink until kCaretBlinkMs after the last input and then
// stand still, shown, until the next, as the desktop toolkits' carets do:
// a program left alone with a chat's input box in focus does not wake twice
// a second to blink it.
constexpr uint64_t kCaretBlinkMs = 10000;

class CaretRest {
 public:
  CaretRest() : spell_(kCaretBlinkMs, [this] { Rest(); }, [this] { Blink(); }) {}
  void Input(uint64_t now) { spell_.Note(now); }

 private:
  void Rest() {
    flashMs_ = QGuiApplication::styleHints()->cursorFlashTime();
    if (flashMs_ > 0) QGuiApplication::styleHints()->setCursorFlashTime(0);
  }
  void Blink() {
    if (flashMs_ > 0) QGuiApplication::styleHints()->setCursorFlashTime(flashMs_);
  }

  int flashMs_ = 0;
  QuietSpell spell_;
};

// Once nothing was drawn for kFontSettleMs, the pages of the font files the
// drawing read are handed back (FontPages.h).
constexpr uint64_t kFontSettleMs = 5000;

}  // namespace

// ---------------------------------------------------------------- routing

class UiEventRouter : public QObject {
 public:
  bool eventFilter(QObject* obj, QEvent* e) override;

  CWnd* capture = nullptr;
  CWnd* mouseWnd = nullptr;
  QPoint lastCursor;
  bool sawMouse = false;
  uint64_t lastInput = 0;
  CaretRest caret;
  QuietSpell drawing{kFontSettleMs, [] { ReleaseFontPages(); }};

 private:
  void Resend(QWidget* to, QMouseEvent* me);
  bool forwarding_ = false;
  // The key event last seen and its receiver: Qt hands an unaccepted key
  // event on to the receiver's parents, which must not see it as new.
  const QEvent* lastKey_ = nullptr;
  QPointer<QObject> lastKeyReceiver_;
};

namespace {

QObject* g_host = nullptr;
QtDispatcher* g_dispatcher = nullptr;
UiTimers* g_timers = nullptr;
UiEventRouter* g_router = nullptr;

}  // namespace

void UiEventRouter::Resend(QWidget* to, QMouseEvent* me) {
  const QPointF global = me->globalPosition();
  const QPointF local = to->mapFromGlobal(global);
  QMouseEvent copy(me->type(), local, local, global, me->button(), me->buttons(), me->modifiers(),
                   me->pointingDevice());
  forwarding_ = true;
  QCoreApplication::sendEvent(to, &copy);
  forwarding_ = false;
}

bool UiEventRouter::eventFilter(QObject* obj, QEvent* e) {
  const QEvent::Type type = e->type();
  switch (type) {
    case QEvent::Paint: drawing.Note(ProgramClock().NowMs()); break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::InputMethod: caret.Input(ProgramClock().NowMs()); break;
    default: break;
  }
  if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
      type == QEvent::MouseButtonDblClick || type == QEvent::MouseMove) {
    auto* w = qobject_cast<QWidget*>(obj);
    if (!w) return false;
    auto* me = static_cast<QMouseEvent*>(e);
    lastCursor = me->globalPosition().toPoint();
    sawMouse = true;
    lastInput = ProgramClock().NowMs();
    if (forwarding_) return false;

    QWidget* under = QApplication::widgetAt(lastCursor);
    // A press tells where the cursor is as a move does (a tap, or a pointer
    // resting where a window appeared, brings no move first).
    if (type == QEvent::MouseMove || type == QEvent::MouseButtonPress)
      uiinternal::NoteMouseWindow(CWnd::FromWidget(under));

    if (capture && capture != obj) {
      // Every mouse message goes to the capture window.
      Resend(capture, me);
      return true;
    }
    if (!capture && (type == QEvent::MouseMove || type == QEvent::MouseButtonRelease)) {
      // No implicit grab: while a button is held the window under the
      // cursor gets the moves and the release, as on Windows.
      auto* target = qobject_cast<CWnd*>(obj);
      if (target && (type == QEvent::MouseButtonRelease || me->buttons() != Qt::NoButton) &&
          under != w) {
        if (under) Resend(under, me);
        return true;
      }
    }
    return false;
  }
  if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
    lastInput = ProgramClock().NowMs();
    auto* w = qobject_cast<QWidget*>(obj);
    if (!w) return false;
    if (e == lastKey_ && lastKeyReceiver_) {
      auto* prev = qobject_cast<QWidget*>(lastKeyReceiver_.data());
      if (prev && prev != w && w->isAncestorOf(prev)) return false;  // the same event, handed on
    }
    lastKey_ = e;
    lastKeyReceiver_ = obj;
    auto* ke = static_cast<QKeyEvent*>(e);
    // Keys belong to the window they were typed in: a popup menu, a file
    // chooser or another top-level widget without a window of its own does
    // not hand them to the window that opened it (Escape closes a menu, not
    // its owner).
    CWnd* inner = nullptr;
    for (QWidget* x = w; x; x = x->parentWidget()) {
      if ((inner = qobject_cast<CWnd*>(x))) break;
      if (x->isWindow()) break;
    }
    if (!inner) return false;
    MSG msg{};
    msg.hwnd = inner->m_hWnd;
    msg.message = type == QEvent::KeyPress ? WM_KEYDOWN : WM_KEYUP;
    msg.wParam = VirtualKeyFromQt(ke->key());
    // Bit 30: an auto-repeated press, or the release that X11 sends within an
    // auto-repeat (a held key), so press-to-talk can tell them from real ones.
    msg.lParam = LPARAM(MAKELPARAM(1, 0) | (ke->isAutoRepeat() ? (1u << 30) : 0u));
    // The window system's time of the key (milliseconds, 0 when unknown):
    // an auto-repeat's release and press carry one time under X11.
    msg.time = DWORD(ke->timestamp());
    msg.pt = POINT{lastCursor.x(), lastCursor.y()};
    if (msg.wParam == 0) return false;
    for (CWnd* c = inner; c; c = c->isWindow() ? nullptr : CWnd::FromWidget(c->parentWidget())) {
      if (c->m_hWnd && c->PreTranslateMessage(&msg)) return true;
    }
    return false;
  }
  return false;
}

// ---------------------------------------------------------------- public

void InitUiRuntime() {
  if (g_host) return;
  g_host = new QObject;
  g_host->setObjectName(QStringLiteral("murmora-ui-dispatcher"));
  g_dispatcher = new QtDispatcher(g_host);
  g_timers = new UiTimers;
  g_router = new UiEventRouter;
  g_router->lastInput = ProgramClock().NowMs();
  g_router->caret.Input(g_router->lastInput);
  if (qApp) {
    qApp->installEventFilter(g_router);
    if (auto* app = qobject_cast<QApplication*>(qApp)) app->setQuitOnLastWindowClosed(false);
  }
  InstallFontSubstitutes();
}

void ShutdownUiRuntime() {
  if (!g_host) return;
  if (qApp) qApp->removeEventFilter(g_router);
  // Every window still registered dies now: messages queued for them are
  // dropped with their payloads, and no handle points at a gone loop.
  UnregisterDispatcher(g_dispatcher);
  g_dispatcher->Detach();
  delete g_router;
  g_router = nullptr;
  delete g_timers;
  g_timers = nullptr;
  delete g_host;  // what is left in Qt's queue goes with it
  g_host = nullptr;
  delete g_dispatcher;
  g_dispatcher = nullptr;
}

bool IsUiRuntimeUp() { return g_host != nullptr; }

MessageDispatcher* UiDispatcher() { return g_dispatcher; }

bool IsUiThread() { return qApp && QThread::currentThread() == qApp->thread(); }

void PumpUiEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

uint64_t TimerWakeups() { return g_timers ? g_timers->Wakeups() : 0; }

uint64_t NextTimerWakeMs() { return g_timers ? g_timers->NextDue() : UINT64_MAX; }

bool PumpUiUntil(const std::function<bool()>& pred, unsigned timeoutMs) {
  QElapsedTimer t;
  t.start();
  for (;;) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (pred && pred()) return true;
    if (t.elapsed() >= qint64(timeoutMs)) return pred ? pred() : true;
    QThread::usleep(200);
  }
}

namespace uiinternal {

void SetWindowTimer(CWnd* wnd, uintptr_t id, unsigned elapseMs) {
  if (g_timers) g_timers->Set(wnd, id, elapseMs);
}

void SetWindowTimerOnBeat(CWnd* wnd, uintptr_t id, unsigned periodMs, uint64_t atMs) {
  if (g_timers) g_timers->SetOnBeat(wnd, id, periodMs, atMs);
}

bool KillWindowTimer(CWnd* wnd, uintptr_t id) { return g_timers && g_timers->Kill(wnd, id); }

void KillAllWindowTimers(CWnd* wnd) {
  if (g_timers) g_timers->KillAll(wnd);
}

CWnd* CaptureWindow() { return g_router ? g_router->capture : nullptr; }

void SetCaptureWindow(CWnd* wnd) {
  if (g_router) g_router->capture = wnd;
}

void NoteMouseWindow(CWnd* wnd) {
  if (!g_router) return;
  CWnd* prev = g_router->mouseWnd;
  if (prev == wnd) return;
  g_router->mouseWnd = wnd;
  if (prev && prev->m_hWnd && prev->IsTrackingLeave()) {
    prev->CancelLeaveTracking();
    prev->WindowProc(WM_MOUSELEAVE, 0, 0);
  }
}

void ForgetWindow(CWnd* wnd) {
  if (!g_router) return;
  if (g_router->capture == wnd) g_router->capture = nullptr;
  if (g_router->mouseWnd == wnd) g_router->mouseWnd = nullptr;
}

void SetLastCursorPos(int x, int y) {
  if (!g_router) return;
  g_router->lastCursor = QPoint(x, y);
  g_router->sawMouse = true;
}

void LastCursorPos(int* x, int* y) {
  // Before the program saw the mouse, ask the desktop.
  const QPoint p = g_router && g_router->sawMouse ? g_router->lastCursor : QCursor::pos();
  *x = p.x();
  *y = p.y();
}

uint64_t LastInputMs() { return g_router ? g_router->lastInput : ProgramClock().NowMs(); }

CWnd* MouseWindow() { return g_router ? g_router->mouseWnd : nullptr; }

}  // namespace uiinternal
