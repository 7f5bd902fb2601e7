#include "core/Timer.h"

#include <algorithm>
#include <system_error>

#include "platform/Clock.h"

namespace {

std::atomic<unsigned> s_lastId{0};

unsigned NextId() {
  unsigned id;
  do id = ++s_lastId;
  while (id == 0);
  return id;
}

// The timer whose thread this is, and whether it was destroyed from inside
// its own TimerProc (the thread then never touches it again).
thread_local Timer* t_timer = nullptr;
thread_local bool t_timerGone = false;

constexpr uint64_t kMaxLateExpiries = 10;

}  // namespace

Timer::Timer() = default;

Timer::~Timer() {
  if (t_timer == this) {
    // Destroyed by its own TimerProc: the thread ends after the call.
    t_timerGone = true;
    m_id.store(0);
    if (m_thread.joinable()) m_thread.detach();
    return;
  }
  Stop();
}

int Timer::Start(int periodMs, int oneShot) {
  if (periodMs <= 0) return 0;
  if (t_timer == this) {
    // From inside TimerProc after a Stop: this thread goes on with the new
    // period once the call returns.
    std::lock_guard<std::mutex> lock(m_mu);
    if (m_id.load() != 0) return 0;
    m_periodMs = periodMs;
    m_oneShot = oneShot != 0;
    m_firstMs = ProgramClock().NowMs() + uint64_t(periodMs);
    m_id.store(NextId());
    return 1;
  }

  std::thread old;
  {
    std::lock_guard<std::mutex> lock(m_mu);
    if (m_id.load() != 0) return 0;
    old = std::move(m_thread);  // stopped from inside its TimerProc, ending
  }
  if (old.joinable()) old.join();

  std::lock_guard<std::mutex> lock(m_mu);
  if (m_id.load() != 0 || m_thread.joinable()) return 0;  // another Start won
  const unsigned id = NextId();
  m_periodMs = periodMs;
  m_oneShot = oneShot != 0;
  // The period counts from the call, not from when the thread gets going.
  m_firstMs = ProgramClock().NowMs() + uint64_t(periodMs);
  m_id.store(id);
  try {
    m_thread = std::thread(&Timer::Loop, this, id, periodMs, oneShot != 0);
  } catch (const std::system_error&) {
    m_id.store(0);
    return 0;
  }
  return 1;
}

void Timer::Stop() {
  std::thread worker;
  {
    std::lock_guard<std::mutex> lock(m_mu);
    m_id.store(0);
    if (t_timer != this) worker = std::move(m_thread);
  }
  m_cv.notify_all();
  // Waits for a TimerProc under way; from inside TimerProc the thread ends
  // by itself once the call returns.
  if (worker.joinable()) worker.join();
}

void Timer::Loop(unsigned id, int periodMs, bool oneShot) {
  t_timer = this;
  t_timerGone = false;
  std::unique_lock<std::mutex> lock(m_mu);
  uint64_t next = m_firstMs;
  for (;;) {
    const uint64_t now = ProgramClock().NowMs();
    const uint32_t wait = next > now ? uint32_t(std::min<uint64_t>(next - now, 0xFFFFFFFEu)) : 0;
    // The wait ends at the expiry itself, not only after `wait` counted from
    // the wait's own start: time that moved since `now` was read is not lost.
    bool stopped = false;
    WaitOnClock(lock, m_cv, wait, [&] {
      stopped = m_id.load() != id;
      return stopped || ProgramClock().NowMs() >= next;
    });
    if (stopped) return;
    if (ProgramClock().NowMs() < next) continue;

    lock.unlock();
    TimerProc();
    if (t_timerGone) return;
    lock.lock();

    const unsigned current = m_id.load();
    if (current == 0) return;  // stopped inside TimerProc
    if (current != id) {
      // Stopped and started again inside TimerProc: the new period counts
      // from now.
      id = current;
      periodMs = m_periodMs;
      oneShot = m_oneShot;
      next = m_firstMs;
      continue;
    }
    if (oneShot) return;  // keeps its id until Stop
    next += uint64_t(periodMs);
    const uint64_t after = ProgramClock().NowMs();
    if (after >= next + kMaxLateExpiries * uint64_t(periodMs)) {
      // Far behind: drop the missed expiries, keep the phase.
      const uint64_t missed = (after - next) / uint64_t(periodMs);
      next += (missed + 1) * uint64_t(periodMs);
    }
  }
}
