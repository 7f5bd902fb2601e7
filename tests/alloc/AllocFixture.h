// Shared by the allocation tests: a configuration pointing at the fakes.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "core/AlloterList.h"
#include "core/ServiceConfig.h"
#include "platform/Clock.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WatchedClock.h"

// Installs a configuration for the test and puts the previous one back.
class ScopedConfig {
 public:
  ScopedConfig() : saved_(GetServiceConfig()), config_(saved_) {}
  ~ScopedConfig() { SetServiceConfig(saved_); }
  ServiceConfig& operator*() { return config_; }
  ServiceConfig* operator->() { return &config_; }
  void Apply() { SetServiceConfig(config_); }

 private:
  ServiceConfig saved_;
  ServiceConfig config_;
};

// Runs fn on a thread while the test clock moves forward in steps, until fn
// has returned; gives up after maxClockMs. The clock moves only once fn (or
// a fake) waits on it, and each move is taken in before the next: what fn
// does in between (a connect, a read from a fake) is never cut short by
// time it did not wait for. Returns false when fn did not end.
inline bool RunWhileAdvancing(testsupport::WatchedClock& clock, const std::function<void()>& fn,
                              uint64_t stepMs = 100, uint64_t maxClockMs = 120000) {
  std::atomic<bool> done{false};
  std::thread t([&] {
    fn();
    done = true;
  });
  clock.AdvanceWhileWaited([&] { return done.load(); }, stepMs, maxClockMs);
  bool ok = done;
  t.join();
  return ok;
}

// UTF-8 test data is written u8"..."; plain narrow literals are GBK.
inline std::string U8(const char8_t* s) { return reinterpret_cast<const char*>(s); }
