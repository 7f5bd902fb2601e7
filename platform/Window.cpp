// The handle registry and the two ways of delivering a message.
//
// One mutex guards the whole registry: the handle table, each window's queued
// posts and its waiting senders. Receivers, dispatchers' Enqueue and onDrop
// callbacks always run with the mutex released, so a handler may post, send,
// register or unregister freely.

#include "platform/Window.h"

#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

struct Window;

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
  bool running = false;  // the receiver is handling it: its result will come
  bool done = false;
  LRESULT result = 0;
  std::condition_variable cv;
  std::list<std::shared_ptr<Sent>>::iterator where;  // in Window::sends while not running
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
  // Handles count up from a value no small integer cast to a handle reaches,
  // and are never handed out twice.
  uintptr_t next = 0x10000;
  std::unordered_map<uintptr_t, std::shared_ptr<Window>> windows;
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
  for (auto& s : w.sends) {
    s->done = true;
    s->result = 0;
    s->cv.notify_all();
  }
  w.sends.clear();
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

void DeliverSent(const std::shared_ptr<Window>& w, const std::shared_ptr<Sent>& s) {
  Registry& reg = Reg();
  {
    std::lock_guard<std::mutex> lock(reg.mu);
    if (s->done || !w->alive) return;  // the window died; the sender was woken with 0
    s->running = true;
    w->sends.erase(s->where);
  }
  LRESULT r = w->receiver->OnWindowMessage(s->msg, s->wParam, s->lParam);
  std::lock_guard<std::mutex> lock(reg.mu);
  s->result = r;
  s->done = true;
  s->cv.notify_all();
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
  std::shared_ptr<Window> w;
  auto p = std::make_shared<Posted>();
  p->msg = msg;
  p->wParam = wParam;
  p->lParam = lParam;
  {
    std::lock_guard<std::mutex> lock(reg.mu);
    w = FindLocked(reg, hwnd);
    if (w) {
      p->onDrop = std::move(onDrop);
      p->where = w->posts.insert(w->posts.end(), p);
    }
  }
  if (!w) {
    if (onDrop) onDrop();
    return FALSE;
  }
  // The window may die before its dispatcher takes the task; the task then
  // finds the post claimed. A dispatcher that discards tasks unrun must call
  // UnregisterDispatcher first, which drops the posts.
  w->dispatcher->Enqueue([w, p] { DeliverPosted(w, p); });
  return TRUE;
}

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Registry& reg = Reg();
  std::shared_ptr<Window> w;
  bool direct = false;
  {
    std::lock_guard<std::mutex> lock(reg.mu);
    w = FindLocked(reg, hwnd);
    if (!w) return 0;
    direct = w->dispatcher->IsDispatcherThread();
  }
  // On the receiver's own thread the window can only die from this thread,
  // so calling it after the look-up is safe.
  if (direct) return w->receiver->OnWindowMessage(msg, wParam, lParam);

  auto s = std::make_shared<Sent>();
  s->msg = msg;
  s->wParam = wParam;
  s->lParam = lParam;
  {
    std::lock_guard<std::mutex> lock(reg.mu);
    if (!w->alive) return 0;
    s->where = w->sends.insert(w->sends.end(), s);
  }
  w->dispatcher->Enqueue([w, s] { DeliverSent(w, s); });
  std::unique_lock<std::mutex> lock(reg.mu);
  s->cv.wait(lock, [&] { return s->done; });
  return s->result;
}
