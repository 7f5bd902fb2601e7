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
// has returned; gives up after maxClockMs. Returns false when fn did not end.
inline bool RunWhileAdvancing(TestClock& clock, const std::function<void()>& fn,
                              uint64_t stepMs = 100, uint64_t maxClockMs = 120000) {
  std::atomic<bool> done{false};
  std::thread t([&] {
    fn();
    done = true;
  });
  for (uint64_t moved = 0; !done && moved < maxClockMs; moved += stepMs) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (!done) clock.Advance(stepMs);
  }
  // A last grace period in real time.
  testsupport::WaitFor([&] { return done.load(); }, 2000);
  bool ok = done;
  t.join();
  return ok;
}

// UTF-8 test data is written u8"..."; plain narrow literals are GBK.
inline std::string U8(const char8_t* s) { return reinterpret_cast<const char*>(s); }
