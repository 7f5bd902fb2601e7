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
  // PostMessageForwarded: names the window that gets it when its own is gone.
  std::function<HWND()> forward;
  bool claimed = false;
  // While unclaimed: the list that holds it at `where`, its window's posts,
  // or, once that window is gone, the registry's posts waiting to be
  // forwarded.
  std::list<std::shared_ptr<Posted>>* list = nullptr;
  std::list<std::shared_ptr<Posted>>::iterator where;
  MessageDispatcher* loop = nullptr;  // whose turn delivers it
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
  // Posts to be forwarded whose window is gone, until their turn.
  std::list<std::shared_ptr<Posted>> forwarding;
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
// with the registry mutex held. The caller runs the drops outside it. Posts
// to be forwarded stay queued, unclaimed, while the loop goes on running
// (keepForwarded): their turn forwards them.
void KillLocked(Registry& reg, uintptr_t id, Window& w,
                std::vector<std::function<void()>>* drops, bool keepForwarded) {
  reg.windows.erase(id);
  w.alive = false;
  for (auto& p : w.posts) {
    if (keepForwarded && p->forward) {
      p->list = &reg.forwarding;
      p->where = reg.forwarding.insert(reg.forwarding.end(), p);
      continue;
    }
    p->list = nullptr;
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

BOOL PostForwarded(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, std::function<HWND()> forward,
                   std::function<void()> onDrop, int hops);

void DeliverPosted(const std::shared_ptr<Window>& w, const std::shared_ptr<Posted>& p) {
  Registry& reg = Reg();
  std::function<void()> drop;
  std::function<HWND()> forward;
  bool alive;
  {
    std::lock_guard<std::mutex> lock(reg.mu);
    if (p->claimed) return;  // dropped when its window died
    p->claimed = true;
    if (p->list) p->list->erase(p->where);
    p->list = nullptr;
    alive = w->alive;
    if (!alive) {
      drop = std::move(p->onDrop);
      forward = std::move(p->forward);
    }
  }
  if (alive) {
    w->receiver->OnWindowMessage(p->msg, p->wParam, p->lParam);
    return;
  }
  if (!forward) {
    if (drop) drop();
    return;
  }
  // Its window went while it waited: at this same turn, to the window named
  // now when this loop serves it.
  const HWND to = forward();
  std::shared_ptr<Window> next;
  {
    std::lock_guard<std::mutex> lock(reg.mu);
    next = FindLocked(reg, to);
  }
  if (next && next->dispatcher == w->dispatcher)
    next->receiver->OnWindowMessage(p->msg, p->wParam, p->lParam);
  else if (next)
    PostForwarded(to, p->msg, p->wParam, p->lParam, std::move(forward), std::move(drop), 1);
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
    KillLocked(reg, Id(hwnd), *w, &drops, true);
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
    for (auto& [id, w] : doomed) KillLocked(reg, id, *w, &drops, false);
    for (auto it = reg.forwarding.begin(); it != reg.forwarding.end();) {
      const std::shared_ptr<Posted> p = *it;
      if (p->loop != dispatcher) {
        ++it;
        continue;
      }
      it = reg.forwarding.erase(it);
      p->list = nullptr;
      p->claimed = true;
      if (p->onDrop) drops.push_back(std::move(p->onDrop));
    }
  }
  RunDrops(drops);
}

BOOL IsWindow(HWND hwnd) {
  Registry& reg = Reg();
  std::lock_guard<std::mutex> lock(reg.mu);
  return FindLocked(reg, hwnd) ? TRUE : FALSE;
}

namespace {

// Queues the post when the window lives; false (nothing run) when it does not.
bool QueuePost(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, std::function<void()>& onDrop,
               std::function<HWND()>& forward) {
  Registry& reg = Reg();
  std::lock_guard<std::mutex> lock(reg.mu);
  std::shared_ptr<Window> w = FindLocked(reg, hwnd);
  if (!w) return false;
  auto p = std::make_shared<Posted>();
  p->msg = msg;
  p->wParam = wParam;
  p->lParam = lParam;
  p->onDrop = std::move(onDrop);
  p->forward = std::move(forward);
  p->list = &w->posts;
  p->where = w->posts.insert(w->posts.end(), p);
  p->loop = w->dispatcher;
  // If the window dies before its loop runs the task, the task finds the
  // post claimed and does nothing (or forwards it).
  w->dispatcher->Enqueue([w, p] { DeliverPosted(w, p); });
  return true;
}

// hops: forwards made so far; one window gone after another does not
// send the message round for ever.
BOOL PostForwarded(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, std::function<HWND()> forward,
                   std::function<void()> onDrop, int hops) {
  if (QueuePost(hwnd, msg, wParam, lParam, onDrop, forward)) return TRUE;
  const HWND to = forward && hops < 2 ? forward() : nullptr;
  if (to && to != hwnd) return PostForwarded(to, msg, wParam, lParam, std::move(forward), std::move(onDrop), hops + 1);
  if (onDrop) onDrop();
  return FALSE;
}

}  // namespace

BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                 std::function<void()> onDrop) {
  std::function<HWND()> none;
  if (QueuePost(hwnd, msg, wParam, lParam, onDrop, none)) return TRUE;
  if (onDrop) onDrop();
  return FALSE;
}

BOOL PostMessageForwarded(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                          std::function<HWND()> forward, std::function<void()> onDrop) {
  return PostForwarded(hwnd, msg, wParam, lParam, std::move(forward), std::move(onDrop), 0);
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
