// Periodic and one-shot timers. TimerProc runs on the timer's own thread,
// never on the caller's. Periods are measured on the program clock.
#pragma once

#include <atomic>
#include <condition_variable>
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
  // timer still counts as running until Stop).
  int Start(int periodMs, int oneShot);
  // After Stop returns no new expiry starts. Safe from inside TimerProc.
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
};
