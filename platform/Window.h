// Window handles and window messages without a windowing system.
//
// A receiver (a window of the program, or a library's host object in a test)
// registers itself with the dispatcher of the thread it lives on and gets a
// handle. Handles are opaque ids that are never reused, so a stale handle is
// simply dead. PostMessage queues a message for the receiver's thread;
// SendMessage runs the receiver at once when called on that thread and
// otherwise waits for the receiver's thread to handle it.
#pragma once

#include <atomic>
#include <functional>

#include "platform/Types.h"

struct HWND__;
using HWND = HWND__*;

// Message numbers the program uses.
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_SETCURSOR = 0x0020;
constexpr UINT WM_COPYDATA = 0x004A;
constexpr UINT WM_NOTIFY = 0x004E;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_HSCROLL = 0x0114;
constexpr UINT WM_VSCROLL = 0x0115;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_MOUSEWHEEL = 0x020A;
constexpr UINT WM_HOTKEY = 0x0312;
constexpr UINT WM_MOUSELEAVE = 0x02A3;
constexpr UINT WM_USER = 0x0400;
constexpr UINT WM_APP = 0x8000;

// WM_COPYDATA payload.
struct COPYDATASTRUCT {
  uintptr_t dwData;
  DWORD cbData;
  void* lpData;
};

// What a registered handle delivers to.
class MessageReceiver {
 public:
  virtual ~MessageReceiver() = default;
  virtual LRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) = 0;
};

// The event loop of one thread. The Qt program binds the UI thread's loop;
// tests and tools use QueueDispatcher and pump it.
class MessageDispatcher {
 public:
  virtual ~MessageDispatcher() = default;
  // Queues a task to run on the dispatcher's thread. Callable from any thread.
  // The window functions call it (and IsDispatcherThread) with their own lock
  // held: it only queues, and never runs the task or calls them back.
  virtual void Enqueue(std::function<void()> task) = 0;
  // True when called on the dispatcher's thread.
  virtual bool IsDispatcherThread() const = 0;
};

// Registers a receiver on a dispatcher; returns a fresh handle.
HWND RegisterWindow(MessageReceiver* receiver, MessageDispatcher* dispatcher);
// Unregisters a handle: queued messages for it are dropped (their onDrop runs;
// those posted with PostMessageForwarded are forwarded at their turn instead)
// and SendMessage calls waiting on it return 0. Call on the receiver's thread.
void UnregisterWindow(HWND hwnd);

// Unregisters every handle bound to the dispatcher, as UnregisterWindow does
// each (their forwarded messages are dropped too: the loop runs no more). Call it before a loop stops running its tasks or goes away (the Qt
// loop when the application ends; QueueDispatcher's destructor does it too,
// but when other threads may still post or send, call it before destruction
// begins): a task that never runs leaves its message pending and its sender
// waiting until the handle is unregistered.
void UnregisterDispatcher(MessageDispatcher* dispatcher);

BOOL IsWindow(HWND hwnd);

// Queues a message. onDrop runs (on whichever thread finds it dead) when the
// handle is dead now or dies before delivery, so a payload carried in the
// parameters is freed exactly once: by the receiver, or by onDrop. Returns
// FALSE for a dead handle (after running onDrop).
BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                 std::function<void()> onDrop = {});

// Queues a message as PostMessage does, for a receiver that may go while
// the message waits: when its turn comes and its window has gone, forward
// (called then, on that window's loop thread, with no lock held) names the
// window it goes to instead. That window gets it at the same turn, ahead of
// what was posted to it later, when it is served by the same loop (else it
// is posted to it then). Posted to a window already gone, it goes at once to
// the window forward names. onDrop runs when no live window takes it
// (forward gives none, or a window that is gone too), or when the loop of
// its window stops (UnregisterDispatcher).
BOOL PostMessageForwarded(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                          std::function<HWND()> forward, std::function<void()> onDrop = {});

// Queues work for the receiver's thread as message msg, its lParam owning
// the task; the receiver runs it with RunPostedTask(lParam). Work for a dead
// handle, or one that dies before delivery, is freed unrun. Any thread.
BOOL PostTask(HWND hwnd, UINT msg, std::function<void()> task);
void RunPostedTask(LPARAM lParam);

// Delivers a message and returns the receiver's result: a direct call on the
// receiver's thread; from another thread it waits until the receiver's thread
// has handled it. 0 for a dead handle, or when the handle dies while waiting.
// While it waits, the calling thread handles messages sent to its own windows
// from other threads, so two threads sending to each other do not deadlock.
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// SendMessage for a worker that must stay stoppable while it waits for a
// busy receiver: once *cancel turns true, a message the receiver has not
// started handling is withdrawn and 0 returned. A receiver's thread may then
// stop and join the worker without waiting for itself.
LRESULT SendMessageUnlessCancelled(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                   const std::atomic<bool>* cancel);
