// Periodic and one-shot timers. TimerProc runs on the timer's own thread,
// never on the caller's. Periods are measured on the program clock.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class Timer {
 public:
  Timer();
  virtual ~Timer();  // stops the timer (a subclass whose TimerProc uses its
                     // members calls Stop() in its own destructor)
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  // Non-zero when started; 0 when a timer already runs (a fired one-shot
  // timer still counts as running until Stop) or the period is not positive.
  // The expiries keep the phase of the start: one that could not be
  // delivered in time (a long TimerProc, a stalled clock) follows at once,
  // up to ten in a row; further missed ones are dropped.
  int Start(int periodMs, int oneShot);
  // After Stop returns no new expiry starts; from another thread it also
  // waits for a TimerProc under way. Safe from inside TimerProc, where Start
  // may follow (the timer thread then carries on with the new period).
  void Stop();
  bool IsStarted() const { return m_id.load() != 0; }

 protected:
  virtual void TimerProc() = 0;

 private:
  void Loop(unsigned id, int periodMs, bool oneShot);

  std::atomic<unsigned> m_id{0};
  std::mutex m_mu;
  std::condition_variable m_cv;
  std::thread m_thread;
  // Period and kind of the running timer (under m_mu), read by the timer
  // thread when Start is called from inside TimerProc.
  int m_periodMs = 0;
  bool m_oneShot = false;
  uint64_t m_firstMs = 0;  // program-clock time of the first expiry
};
