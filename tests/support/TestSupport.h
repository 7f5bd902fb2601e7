// Shared helpers of the tests.
#pragma once

#include <functional>
#include <string>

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

// Polls pred every millisecond of real time for up to timeoutMs.
bool WaitFor(const std::function<bool()>& pred, unsigned timeoutMs = 5000);

// Advances a test clock in steps until pred() holds, pumping the dispatcher
// (when given) between steps; after maxMs of clock time it waits a few real
// seconds more without moving the clock, then gives up.
bool AdvanceUntil(TestClock& clock, const std::function<bool()>& pred, uint64_t stepMs,
                  uint64_t maxMs, QueueDispatcher* pump = nullptr);

}  // namespace testsupport
