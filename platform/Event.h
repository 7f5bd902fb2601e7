// Manual- and auto-reset events with time-outs measured on the program clock.
#pragma once

#include <condition_variable>
#include <mutex>

#include "platform/Types.h"

constexpr DWORD INFINITE = 0xFFFFFFFF;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 258;

class Event {
 public:
  explicit Event(bool manualReset = false, bool initiallySet = false);
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void Set();
  void Reset();
  bool IsSet() const;
  // WAIT_OBJECT_0 when set (an auto-reset event is then reset), WAIT_TIMEOUT
  // when timeoutMs of clock time passed. INFINITE waits for ever.
  DWORD Wait(DWORD timeoutMs = INFINITE);

 private:
  const bool manual_;
  bool set_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
};
