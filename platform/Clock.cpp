#include "platform/Clock.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

class SystemClock : public Clock {
 public:
  uint64_t NowMs() override {
    using namespace std::chrono;
    return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
  }
  void SleepMs(uint32_t ms) override {
    if (ms == 0)
      std::this_thread::yield();
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
  uint32_t RealSliceMs(uint32_t ms) override { return ms; }
};

SystemClock g_system_clock;
std::atomic<Clock*> g_clock{nullptr};

}  // namespace

Clock& ProgramClock() {
  Clock* c = g_clock.load(std::memory_order_acquire);
  return c ? *c : g_system_clock;
}

void SetProgramClock(Clock* clock) { g_clock.store(clock, std::memory_order_release); }

DWORD GetTickCount() { return DWORD(ProgramClock().NowMs() & 0xFFFFFFFFu); }

void SleepMs(uint32_t ms) { ProgramClock().SleepMs(ms); }

bool WaitOnClock(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                 uint32_t timeoutMs, const std::function<bool()>& pred) {
  if (timeoutMs == 0xFFFFFFFFu) {
    // No time ends this wait, so no clock is looked at: the waiter sleeps
    // until whoever makes pred true notifies cv.
    cv.wait(lock, pred);
    return true;
  }
  Clock& clock = ProgramClock();
  const uint64_t deadline = clock.NowMs() + timeoutMs;
  while (!pred()) {
    uint64_t now = clock.NowMs();
    if (now >= deadline) return pred();
    // Wait in real-time slices: the system clock slices by the whole
    // remaining time, a test clock by a few milliseconds so that advancing
    // it is noticed promptly.
    uint32_t remaining = uint32_t(std::min<uint64_t>(deadline - now, 0x7FFFFFFF));
    uint32_t slice = std::max<uint32_t>(1, clock.RealSliceMs(remaining));
    cv.wait_for(lock, std::chrono::milliseconds(slice));
  }
  return true;
}

TestClock::TestClock(uint64_t startMs) : now_(startMs) {}

uint64_t TestClock::NowMs() { return now_.load(); }

void TestClock::SleepMs(uint32_t ms) {
  if (ms == 0) {
    std::this_thread::yield();
    return;
  }
  const uint64_t deadline = now_.load() + ms;
  ++sleepers_;
  std::unique_lock<std::mutex> lock(mu_);
  cv_.wait(lock, [&] { return now_.load() >= deadline; });
  --sleepers_;
}

uint32_t TestClock::RealSliceMs(uint32_t ms) { return std::min<uint32_t>(ms, 2); }

void TestClock::Advance(uint64_t ms) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    now_ += ms;
  }
  cv_.notify_all();
}

int TestClock::Sleepers() const { return sleepers_.load(); }
