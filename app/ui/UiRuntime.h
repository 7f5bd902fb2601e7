// The UI layer bound to Qt's event loop.
//
// InitUiRuntime (once, on the UI thread, after the QApplication exists) sets
// up:
// - the UI dispatcher: the MessageDispatcher of platform/Window.h whose
//   tasks run on the UI thread in Qt's event loop, in the order they were
//   queued (from any thread);
// - the mouse and key routing of the window layer (Windows rules: no
//   implicit mouse grab, SetCapture, leave tracking, PreTranslateMessage);
// - the timers of the windows, on the program clock;
// - the font files' pages that drawing read, handed back once nothing has
//   been drawn for a few seconds (FontPages.h);
// - text carets that blink until 10 s after the last key or mouse input and
//   then stand still, shown, until the next;
// - the "宋体" font substitutes, and a program that does not quit when its
//   last window hides (the main dialog hides to the tray).
// ShutdownUiRuntime undoes it before the QApplication goes; windows still
// registered keep working until then.
//
// Tests create a QApplication in main and a ScopedUiRuntime (or call
// InitUiRuntime) before making windows.
#pragma once

#include <cstdint>

#include "platform/Window.h"

class QObject;
class CWnd;

void InitUiRuntime();
void ShutdownUiRuntime();
bool IsUiRuntimeUp();

// The dispatcher windows register with. Valid between Init and Shutdown.
MessageDispatcher* UiDispatcher();
// True on the UI thread.
bool IsUiThread();

// The window timers' wake-ups: how many times they woke the program to
// deliver WM_TIMER (one wake-up delivers every timer due by then), and the
// program-clock time they wake it next (UINT64_MAX: no timer runs). On a
// test clock a benchmark moves the clock from one wake-up to the next.
uint64_t TimerWakeups();
uint64_t NextTimerWakeMs();

// Runs the Qt event loop until pred() or timeoutMs of real time (tests).
bool PumpUiUntil(const std::function<bool()>& pred, unsigned timeoutMs);
// Processes what is queued now (tests).
void PumpUiEvents();

class ScopedUiRuntime {
 public:
  ScopedUiRuntime() { InitUiRuntime(); }
  ~ScopedUiRuntime() { ShutdownUiRuntime(); }
  ScopedUiRuntime(const ScopedUiRuntime&) = delete;
  ScopedUiRuntime& operator=(const ScopedUiRuntime&) = delete;
};

// ----- internals shared by the window layer -----
namespace uiinternal {

// Timers of windows, on the program clock.
void SetWindowTimer(CWnd* wnd, uintptr_t id, unsigned elapseMs);
void SetWindowTimerOnBeat(CWnd* wnd, uintptr_t id, unsigned periodMs, uint64_t atMs);
bool KillWindowTimer(CWnd* wnd, uintptr_t id);
void KillAllWindowTimers(CWnd* wnd);

// Mouse state of the router.
CWnd* CaptureWindow();
void SetCaptureWindow(CWnd* wnd);
void NoteMouseWindow(CWnd* wnd);
void ForgetWindow(CWnd* wnd);
void SetLastCursorPos(int x, int y);
void LastCursorPos(int* x, int* y);
// Last input seen by the program (program clock milliseconds).
uint64_t LastInputMs();

}  // namespace uiinternal
