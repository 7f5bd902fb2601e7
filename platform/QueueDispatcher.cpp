#include "platform/QueueDispatcher.h"

#include <algorithm>
#include <chrono>
#include <utility>

QueueDispatcher::QueueDispatcher() : owner_(std::this_thread::get_id()) {}

QueueDispatcher::~QueueDispatcher() {
  // Windows bound to this loop die with it; their queued posts are dropped
  // (onDrop runs) and their waiting senders get 0.
  UnregisterDispatcher(this);
  std::deque<std::function<void()>> left;
  {
    std::lock_guard<std::mutex> lock(mu_);
    left.swap(tasks_);
  }
  // Destroyed outside the lock: a task's captures may do anything on release.
  left.clear();
}

void QueueDispatcher::Enqueue(std::function<void()> task) {
  if (!task) return;
  {
    std::lock_guard<std::mutex> lock(mu_);
    tasks_.push_back(std::move(task));
  }
  cv_.notify_all();
}

bool QueueDispatcher::IsDispatcherThread() const {
  std::lock_guard<std::mutex> lock(mu_);
  return owner_ == std::this_thread::get_id();
}

void QueueDispatcher::BindToCurrentThread() {
  std::lock_guard<std::mutex> lock(mu_);
  owner_ = std::this_thread::get_id();
}

int QueueDispatcher::PumpPending() {
  // Runs the tasks that are queued now, one by one in order; tasks they queue
  // wait for the next pump. A task may pump again (a nested loop): it then
  // takes the following tasks, and the order still holds.
  size_t budget;
  {
    std::lock_guard<std::mutex> lock(mu_);
    budget = tasks_.size();
  }
  int ran = 0;
  while (budget-- > 0) {
    std::function<void()> task;
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (tasks_.empty()) break;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
    ++ran;
  }
  return ran;
}

bool QueueDispatcher::PumpUntil(const std::function<bool()>& pred, unsigned timeoutMs) {
  using Steady = std::chrono::steady_clock;
  const auto deadline = Steady::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    PumpPending();
    if (pred && pred()) return true;
    if (Steady::now() >= deadline) return false;
    // Wake for new tasks; a predicate that turns true without a task (another
    // thread's flag) is seen within a few milliseconds.
    const auto slice = Steady::now() + std::chrono::milliseconds(pred ? 2 : 50);
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait_until(lock, std::min(slice, deadline), [&] { return !tasks_.empty(); });
  }
}
