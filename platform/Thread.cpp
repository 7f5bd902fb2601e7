#include "platform/Thread.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/Clock.h"

std::atomic<uintptr_t> Thread::s_nextHandle{0};

namespace {

// The object whose body runs on this thread, and whether it was destroyed
// while its body ran (the thread then never touches it again).
thread_local Thread* t_self = nullptr;
thread_local bool t_selfGone = false;

DWORD CurrentThreadId() { return DWORD(::gettid()); }

}  // namespace

Thread::Thread() = default;

Thread::~Thread() {
  if (t_self == this) {
    // Destroyed on its own worker (inside Run or OnTerminate): nothing to
    // join; the thread finishes without touching the object again.
    t_selfGone = true;
    JoinWorker();  // detaches this thread (or joins one OnTerminate started)
    return;
  }
  // Last resort: the subclass part is gone already, so only the base's stop
  // flag can be raised before joining, and OnTerminate is left out.
  m_destroying.store(true);
  {
    std::lock_guard<std::mutex> lock(m_stopMu);
    m_stop.store(true);
  }
  m_stopCv.notify_all();
  JoinWorker();
}

int Thread::Start() {
  if (t_self == this && m_hThread.load() != 0) {
    // Run asking to restart its own thread: it cannot wait for itself.
    m_dwLastError = EDEADLK;
    return 0;
  }
  if (m_hThread.load() != 0)
    Terminate();
  else
    JoinWorker();  // a finished thread may still be in OnTerminate

  std::lock_guard<std::mutex> lock(m_joinMu);
  m_stop.store(false);
  m_go.store(false);
  m_dwThreadId.store(0);
  const uintptr_t handle = ++s_nextHandle;
  m_hThread.store(handle);
  auto me = std::make_shared<std::thread>();
  try {
    *me = std::thread(&Thread::ThreadProc, this, me);
  } catch (const std::system_error& e) {
    m_hThread.store(0);
    m_dwLastError = DWORD(e.code().value());
    return 0;
  }
  m_worker = me;
  // Handle and id are both in place before the body may run (and end).
  m_dwThreadId.wait(0);
  m_go.store(true);
  m_go.notify_one();
  return 1;
}

void Thread::ThreadProc(Thread* self, std::shared_ptr<std::thread> me) {
  t_self = self;
  t_selfGone = false;
  self->m_dwThreadId.store(CurrentThreadId());
  self->m_dwThreadId.notify_one();
  self->m_go.wait(false);

  self->Run();
  if (t_selfGone) return;  // destroyed inside Run

  // Idle before OnTerminate, so that OnTerminate may restart or delete the
  // object; after it the object is not touched again.
  self->m_dwThreadId.store(0);
  self->m_hThread.store(0);
  if (self->m_destroying.load()) return;
  self->OnTerminate();
  (void)me;  // keeps this thread's std::thread alive if the object went
}

DWORD Thread::Terminate() {
  if (m_hThread.load() != 0) {
    {
      std::lock_guard<std::mutex> lock(m_stopMu);
      m_stop.store(true);
    }
    m_stopCv.notify_all();
    OnStopRequested();
  }
  if (t_self == this) return 0;  // the worker itself: only a request
  JoinWorker();
  return 0;
}

void Thread::JoinWorker() {
  std::shared_ptr<std::thread> worker;
  {
    std::lock_guard<std::mutex> lock(m_joinMu);
    worker.swap(m_worker);
  }
  if (!worker || !worker->joinable()) return;
  if (worker->get_id() == std::this_thread::get_id())
    worker->detach();  // restarted from OnTerminate: this thread ends by itself
  else
    worker->join();
}

void Thread::Sleep(DWORD ms) { SleepMs(ms); }

bool Thread::SleepUnlessStopped(DWORD ms) {
  std::unique_lock<std::mutex> lock(m_stopMu);
  return !WaitOnClock(lock, m_stopCv, ms, [this] { return m_stop.load(); });
}
