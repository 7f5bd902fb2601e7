// A plain message loop that its owner pumps: used by tests, tools and any
// thread that hosts receivers without Qt.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/Window.h"

class QueueDispatcher : public MessageDispatcher {
 public:
  // Bound to the constructing thread.
  QueueDispatcher();
  // Unregisters the windows still bound to it (their queued posts are
  // dropped, their waiting senders get 0). When other threads may still post
  // or send to them, the owner calls UnregisterDispatcher before destroying
  // the loop, so no call into it races its destruction.
  ~QueueDispatcher() override;

  void Enqueue(std::function<void()> task) override;
  bool IsDispatcherThread() const override;

  // Runs every task queued now; returns how many ran.
  int PumpPending();
  // Runs tasks as they arrive until pred() is true or timeoutMs of real time
  // passed; returns pred()'s last value. pred may be empty (pump for the
  // whole time).
  bool PumpUntil(const std::function<bool()>& pred, unsigned timeoutMs);
  // Rebinds the loop to the calling thread.
  void BindToCurrentThread();

 private:
  std::thread::id owner_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> tasks_;
};
