/*
 * Keeps a flag under a mutex and lets waiters sleep until it is set, so a Set that comes before
 * the Wait is not lost.
 */
#include "platform/Event.h"

#include "platform/Clock.h"

Event::Event(bool manualReset, bool initiallySet) : manual_(manualReset), set_(initiallySet) {}

void Event::Set() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    set_ = true;
  }
  if (manual_)
    cv_.notify_all();
  else
    cv_.notify_one();
}

void Event::Reset() {
  std::lock_guard<std::mutex> lock(mu_);
  set_ = false;
}

bool Event::IsSet() const {
  std::lock_guard<std::mutex> lock(mu_);
  return set_;
}

DWORD Event::Wait(DWORD timeoutMs) {
  std::unique_lock<std::mutex> lock(mu_);
  if (!WaitOnClock(lock, cv_, timeoutMs, [this] { return set_; })) return WAIT_TIMEOUT;
  // Cleared under the same lock, so one Set releases one waiter.
  if (!manual_) set_ = false;
  return WAIT_OBJECT_0;
}
