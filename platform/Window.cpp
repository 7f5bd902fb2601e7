// The handle registry and the two ways of delivering a message.
//
// One mutex guards the whole registry: the handle table, each window's queued
// posts and its waiting senders. A dispatcher's Enqueue is called with it held
// (so a dispatcher that unregisters itself cannot go away in the middle of
// one); receivers and onDrop callbacks always run with it released, so a
// handler may post, send, register or unregister freely.

#include "platform/Window.h"

#include <chrono>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// A posted message between PostMessage and its delivery or drop. Exactly one
// of the two happens: whoever sets `claimed` (under the registry mutex) does it.
struct Posted {
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  std::function<void()> onDrop;
  bool claimed = false;
  std::list<std::shared_ptr<Posted>>::iterator where;  // in Window::posts while unclaimed
};

// A SendMessage from another thread, waiting for the receiver's thread.
struct Sent {
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  bool taken = false;  // a thread is handling it (or it was cancelled)
  bool done = false;
  LRESULT result = 0;
  std::list<std::shared_ptr<Sent>>::iterator where;  // in Window::sends while not taken
};

struct Window {
  MessageReceiver* receiver;
  MessageDispatcher* dispatcher;
  bool alive = true;
  std::list<std::shared_ptr<Posted>> posts;
  std::list<std::shared_ptr<Sent>> sends;
};

struct Registry {
  std::mutex mu;
  // Wakes waiting senders: an answer is ready, a window died, or a send
  // arrived that a waiting sender's own thread must handle.
  std::condition_variable cv;
  // Handles count up from a value no small integer cast to a handle reaches,
  // and are never handed out twice.
  uintptr_t next = 0x10000;
  std::unordered_map<uintptr_t, std::shared_ptr<Window>> windows;
  // Windows with sends not yet taken, for waiting senders to look through.
  int pendingSends = 0;
};

Registry& Reg() {
  // Never destroyed: handles may be used from static destructors and from
  // threads that outlive main.
  static Registry* registry = new Registry;
  return *registry;
}

uintptr_t Id(HWND hwnd) { return reinterpret_cast<uintptr_t>(hwnd); }

std::shared_ptr<Window> FindLocked(Registry& reg, HWND hwnd) {
  auto it = reg.windows.find(Id(hwnd));
  return it == reg.windows.end() ? nullptr : it->second;
}

void TakeSendLocked(Registry& reg, Window& w, Sent& s) {
  s.taken = true;
  w.sends.erase(s.where);
  --reg.pendingSends;
}

// Marks the window dead and takes its queued posts and waiting senders out,
// with the registry mutex held. The caller runs the drops outside it.
void KillLocked(Registry& reg, uintptr_t id, Window& w,
                std::vector<std::function<void()>>* drops) {
  reg.windows.erase(id);
  w.alive = false;
  for (auto& p : w.posts) {
    p->claimed = true;
    if (p->onDrop) drops->push_back(std::move(p->onDrop));
  }
  w.posts.clear();
  while (!w.sends.empty()) {
    std::shared_ptr<Sent> s = w.sends.front();
    TakeSendLocked(reg, w, *s);
    s->done = true;
    s->result = 0;
  }
  reg.cv.notify_all();
}

void RunDrops(std::vector<std::function<void()>>& drops) {
  for (auto& d : drops) d();
}

void DeliverPosted(const std::shared_ptr<Window>& w, const std::shared_ptr<Posted>& p) {
  Registry& reg = Reg();
  std::function<void()> drop;
  bool alive;
  {
    std::lock_guard<std::mutex> lock(reg.mu);
    if (p->claimed) return;  // dropped when its window died
    p->claimed = true;
    w->posts.erase(p->where);
    alive = w->alive;
    if (!alive) drop = std::move(p->onDrop);
  }
  if (alive)
    w->receiver->OnWindowMessage(p->msg, p->wParam, p->lParam);
  else if (drop)
    drop();
}

// Runs a taken send on the receiver's thread and hands the answer back.
void RunSent(const std::shared_ptr<Window>& w, const std::shared_ptr<Sent>& s) {
  LRESULT r = w->receiver->OnWindowMessage(s->msg, s->wParam, s->lParam);
  Registry& reg = Reg();
  std::lock_guard<std::mutex> lock(reg.mu);
  s->result = r;
  s->done = true;
  reg.cv.notify_all();
}

void DeliverSent(const std::shared_ptr<Window>& w, const std::shared_ptr<Sent>& s) {
  Registry& reg = Reg();
  {
    std::lock_guard<std::mutex> lock(reg.mu);
    // Taken already: handled by a waiting sender on this thread, or cancelled
    // when the window died (its sender got 0).
    if (s->taken || !w->alive) return;
    TakeSendLocked(reg, *w, *s);
  }
  RunSent(w, s);
}

// A send waiting for a window of the calling thread, taken for it to run.
bool TakeInboundLocked(Registry& reg, std::shared_ptr<Window>* w, std::shared_ptr<Sent>* s) {
  if (reg.pendingSends == 0) return false;
  for (auto& [id, win] : reg.windows) {
    if (win->sends.empty() || !win->dispatcher->IsDispatcherThread()) continue;
    *w = win;
    *s = win->sends.front();
    TakeSendLocked(reg, *win, **s);
    return true;
  }
  return false;
}

}  // namespace

HWND RegisterWindow(MessageReceiver* receiver, MessageDispatcher* dispatcher) {
  if (!receiver || !dispatcher) return nullptr;
  auto w = std::make_shared<Window>();
  w->receiver = receiver;
  w->dispatcher = dispatcher;
  Registry& reg = Reg();
  std::lock_guard<std::mutex> lock(reg.mu);
  uintptr_t id = reg.next++;
  reg.windows.emplace(id, std::move(w));
  return reinterpret_cast<HWND>(id);
}

void UnregisterWindow(HWND hwnd) {
  Registry& reg = Reg();
  std::vector<std::function<void()>> drops;
  {
    std::lock_guard<std::mutex> lock(reg.mu);
    auto w = FindLocked(reg, hwnd);
    if (!w) return;
    KillLocked(reg, Id(hwnd), *w, &drops);
  }
  RunDrops(drops);
}

void UnregisterDispatcher(MessageDispatcher* dispatcher) {
  if (!dispatcher) return;
  Registry& reg = Reg();
  std::vector<std::function<void()>> drops;
  {
    std::lock_guard<std::mutex> lock(reg.mu);
    std::vector<std::pair<uintptr_t, std::shared_ptr<Window>>> doomed;
    for (auto& [id, w] : reg.windows)
      if (w->dispatcher == dispatcher) doomed.emplace_back(id, w);
    for (auto& [id, w] : doomed) KillLocked(reg, id, *w, &drops);
  }
  RunDrops(drops);
}

BOOL IsWindow(HWND hwnd) {
  Registry& reg = Reg();
  std::lock_guard<std::mutex> lock(reg.mu);
  return FindLocked(reg, hwnd) ? TRUE : FALSE;
}

BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                 std::function<void()> onDrop) {
  Registry& reg = Reg();
  {
    std::lock_guard<std::mutex> lock(reg.mu);
    std::shared_ptr<Window> w = FindLocked(reg, hwnd);
    if (w) {
      auto p = std::make_shared<Posted>();
      p->msg = msg;
      p->wParam = wParam;
      p->lParam = lParam;
      p->onDrop = std::move(onDrop);
      p->where = w->posts.insert(w->posts.end(), p);
      // If the window dies before its loop runs the task, the task finds the
      // post claimed and does nothing.
      w->dispatcher->Enqueue([w, p] { DeliverPosted(w, p); });
      return TRUE;
    }
  }
  if (onDrop) onDrop();
  return FALSE;
}

BOOL PostTask(HWND hwnd, UINT msg, std::function<void()> task) {
  auto* owned = new std::function<void()>(std::move(task));
  return PostMessage(hwnd, msg, 0, reinterpret_cast<LPARAM>(owned), [owned] { delete owned; });
}

void RunPostedTask(LPARAM lParam) {
  std::unique_ptr<std::function<void()>> task(reinterpret_cast<std::function<void()>*>(lParam));
  if (task && *task) (*task)();
}

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return SendMessageUnlessCancelled(hwnd, msg, wParam, lParam, nullptr);
}

LRESULT SendMessageUnlessCancelled(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                   const std::atomic<bool>* cancel) {
  Registry& reg = Reg();
  std::unique_lock<std::mutex> lock(reg.mu);
  std::shared_ptr<Window> w = FindLocked(reg, hwnd);
  if (!w) return 0;
  if (w->dispatcher->IsDispatcherThread()) {
    // On the receiver's own thread the window can only die from this thread,
    // so calling it after the look-up is safe.
    lock.unlock();
    return w->receiver->OnWindowMessage(msg, wParam, lParam);
  }

  auto s = std::make_shared<Sent>();
  s->msg = msg;
  s->wParam = wParam;
  s->lParam = lParam;
  s->where = w->sends.insert(w->sends.end(), s);
  ++reg.pendingSends;
  w->dispatcher->Enqueue([w, s] { DeliverSent(w, s); });
  reg.cv.notify_all();  // the receiver's thread may itself be waiting in a send

  // While waiting, this thread handles sends aimed at its own windows, as a
  // waiting Windows thread does; two threads sending to each other's windows
  // then never deadlock.
  while (!s->done) {
    std::shared_ptr<Window> inW;
    std::shared_ptr<Sent> inS;
    if (TakeInboundLocked(reg, &inW, &inS)) {
      lock.unlock();
      RunSent(inW, inS);
      lock.lock();
      continue;
    }
    if (cancel) {
      if (cancel->load() && !s->taken) {
        // Not yet taken by the receiver: withdraw it. One already being
        // handled is waited for, since its handler is running.
        TakeSendLocked(reg, *w, *s);
        s->done = true;
        return 0;
      }
      reg.cv.wait_for(lock, std::chrono::milliseconds(5));
    } else {
      reg.cv.wait(lock);
    }
  }
  return s->result;
}
