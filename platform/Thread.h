// Worker threads and the re-entrant lock.
//
// A Thread is idle or running. Start runs Run on a new thread; when Run
// returns the object is idle again before OnTerminate is called, so
// OnTerminate may delete the object. There is no forced end: Terminate asks
// the worker to stop (StopRequested() turns true and OnStopRequested() runs,
// where a subclass shuts its socket or aborts its request), then joins it.
// A subclass whose Run uses the subclass's members calls Terminate() in its
// own destructor; ~Thread joins as a last resort (and, on the worker's own
// thread, lets it finish instead).
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/Types.h"

class Thread {
 public:
  Thread();
  virtual ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Starts a new thread (a running one is stopped and joined first).
  // Non-zero on success; on failure m_dwLastError keeps the error.
  int Start();
  int IsRunning() const { return m_hThread.load() != 0 ? 1 : 0; }
  // Cooperative stop and join; returns 0. From the worker itself it only
  // requests the stop.
  DWORD Terminate();
  // Sleep on the program clock (0 yields).
  static void Sleep(DWORD ms);

  bool StopRequested() const { return m_stop.load(); }
  DWORD ThreadId() const { return m_dwThreadId.load(); }
  DWORD LastError() const { return m_dwLastError; }

 protected:
  virtual DWORD Run() = 0;
  virtual void OnTerminate() {}
  // Called by Terminate on the stopping thread, after StopRequested() turned
  // true: wake whatever Run blocks on.
  virtual void OnStopRequested() {}
  // Sleeps up to ms of program-clock time; returns early (false) when a stop
  // is requested.
  bool SleepUnlessStopped(DWORD ms);

  std::atomic<uintptr_t> m_hThread{0};
  std::atomic<DWORD> m_dwThreadId{0};
  DWORD m_dwLastError = 0;

 private:
  static void ThreadProc(Thread* self, std::shared_ptr<std::thread> me);
  void JoinWorker();

  std::atomic<bool> m_stop{false};
  std::mutex m_joinMu;
  std::shared_ptr<std::thread> m_worker;
  static std::atomic<uintptr_t> s_nextHandle;
  // Start latch: the worker runs Run only once Start has published it.
  std::atomic<bool> m_go{false};
  // Set by ~Thread joining from another thread: OnTerminate is not called on
  // an object being destroyed.
  std::atomic<bool> m_destroying{false};
  // Wakes SleepUnlessStopped when a stop is requested.
  std::mutex m_stopMu;
  std::condition_variable m_stopCv;
};

class CriticalSection {
 public:
  CriticalSection() = default;
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;
  void Lock() { m_mutex.lock(); }
  void Unlock() { m_mutex.unlock(); }
  // For std::lock_guard and friends.
  void lock() { Lock(); }
  void unlock() { Unlock(); }

 private:
  std::recursive_mutex m_mutex;
};
