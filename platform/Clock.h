// The program clock. Every wait of the program (time-outs, back-offs,
// heartbeats) reads this clock, so tests can replace it with a TestClock and
// move time forward without sleeping.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "platform/Types.h"

class Clock {
 public:
  virtual ~Clock() = default;
  // Monotonic milliseconds since an arbitrary origin.
  virtual uint64_t NowMs() = 0;
  // Blocks the calling thread for ms of clock time.
  virtual void SleepMs(uint32_t ms) = 0;
  // The longest real-time slice a blocking wait (a socket readiness wait, a
  // condition variable) should take before it looks at the clock again.
  // The system clock returns ms; the test clock returns a few milliseconds.
  virtual uint32_t RealSliceMs(uint32_t ms) = 0;
};

// The clock in use: the system's monotonic clock unless a test installed one.
Clock& ProgramClock();
// Installs a clock (nullptr restores the system clock). Not owned.
void SetProgramClock(Clock* clock);

// GetTickCount: 32-bit milliseconds of the program clock; wraps after 49.7
// days, so compare ticks by unsigned difference.
DWORD GetTickCount();
// Sleep of the program clock (0 yields).
void SleepMs(uint32_t ms);

// Waits on cv until pred() or until timeoutMs of program-clock time passed
// (INFINITE: 0xFFFFFFFF waits for ever, and then only a notify of cv wakes
// the waiter: whoever makes pred true must notify). Returns pred()'s last
// value.
bool WaitOnClock(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                 uint32_t timeoutMs, const std::function<bool()>& pred);

// A clock that only moves when the test says so. Sleepers and waiters wake
// as soon as Advance moves time past their deadline.
class TestClock : public Clock {
 public:
  explicit TestClock(uint64_t startMs = 1000);
  uint64_t NowMs() override;
  void SleepMs(uint32_t ms) override;
  uint32_t RealSliceMs(uint32_t ms) override;
  void Advance(uint64_t ms);
  // Number of threads currently inside SleepMs: a test can wait for a worker
  // to reach its sleep before advancing.
  int Sleepers() const;

 private:
  std::atomic<uint64_t> now_;
  std::atomic<int> sleepers_{0};
  mutable std::mutex mu_;
  std::condition_variable cv_;
};

// Installs a TestClock for the lifetime of the object.
class ScopedTestClock {
 public:
  explicit ScopedTestClock(uint64_t startMs = 1000) : clock_(startMs) { SetProgramClock(&clock_); }
  ~ScopedTestClock() { SetProgramClock(nullptr); }
  TestClock& clock() { return clock_; }
  void Advance(uint64_t ms) { clock_.Advance(ms); }

 private:
  TestClock clock_;
};
