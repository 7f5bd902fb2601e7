// Shared helpers of the tests.
#pragma once

#include <functional>
#include <string>
#include <thread>
#include <utility>

#include "platform/Clock.h"
#include "platform/QueueDispatcher.h"

namespace testsupport {

// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A TCP port on 127.0.0.1 that nobody listens on: a connect to it is
// refused. It stays reserved (bound, not listening) until the test process
// ends, so a server of another test running meanwhile never gets it.
// Servers of the tests bind port 0 instead.
int FreeLoopbackPort();

// Writes and reads whole files.
bool WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);

// The default bound of every wait for a state, real milliseconds: far
// above any plausible run, also on a machine busy with other builds or
// under a sanitizer, so it is reached only when the awaited state never
// comes (the test fails). A wait that expects nothing to happen names its
// own short bound.
constexpr unsigned kLongWaitMs = 60000;

// Polls pred every millisecond of real time for up to timeoutMs.
bool WaitFor(const std::function<bool()>& pred, unsigned timeoutMs = kLongWaitMs);

// A thread of a test that is always joined, also when an assertion leaves
// the test early: the destructor first calls stop (which must release
// whatever the thread may be waiting for: a cancel, a flag, a shutdown),
// then joins. A thread never outlives its test, so a failing test reports
// its failure instead of ending the process.
class JoinedThread {
 public:
  JoinedThread(std::function<void()> body, std::function<void()> stop)
      : stop_(std::move(stop)), thread_(std::move(body)) {}
  ~JoinedThread() { Join(); }
  JoinedThread(const JoinedThread&) = delete;
  JoinedThread& operator=(const JoinedThread&) = delete;
  // Stops and joins now (once).
  void Join() {
    if (!thread_.joinable()) return;
    if (stop_) stop_();
    thread_.join();
  }
  // Joins without stopping: the thread ends by itself.
  void Wait() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::function<void()> stop_;
  std::thread thread_;
};

// Advances a test clock in steps until pred() holds, pumping the dispatcher
// (when given) between steps; after maxMs of clock time it waits a few real
// seconds more without moving the clock, then gives up.
bool AdvanceUntil(TestClock& clock, const std::function<bool()>& pred, uint64_t stepMs,
                  uint64_t maxMs, QueueDispatcher* pump = nullptr);

}  // namespace testsupport
