// The gate every listener call of the location client passes (internal).
//
// A call carries the session generation it belongs to; it reaches the
// listener only while that generation is current. Close() starts a new
// generation and waits until the calls under way on other threads have
// returned, so that nothing reaches the listener after it.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "nevaro/NevaroListener.h"

namespace nevaro {

class ListenerGate {
 public:
  uint64_t Generation() const {
    std::lock_guard<std::mutex> lock(m_mu);
    return m_generation;
  }

  // A new generation: calls of older ones are dropped from now on.
  uint64_t Advance() {
    std::lock_guard<std::mutex> lock(m_mu);
    return ++m_generation;
  }

  // Replaces the listener (null: none) and waits for the calls under way.
  void SetListener(NevaroListener* listener) {
    {
      std::lock_guard<std::mutex> lock(m_mu);
      m_listener = listener;
    }
    WaitIdle();
  }

  // Advance() and wait for the calls under way on other threads.
  void Close() {
    Advance();
    WaitIdle();
  }

  // Calls fn with the listener when generation is still current.
  void Call(uint64_t generation, const std::function<void(NevaroListener*)>& fn) {
    NevaroListener* listener;
    {
      std::lock_guard<std::mutex> lock(m_mu);
      if (generation != m_generation || !m_listener) return;
      listener = m_listener;
      m_inCall.push_back(std::this_thread::get_id());
    }
    struct Leave {
      ListenerGate* gate;
      ~Leave() { gate->Leave(); }
    } leave{this};
    fn(listener);
  }

 private:
  void Leave() {
    std::lock_guard<std::mutex> lock(m_mu);
    auto it = std::find(m_inCall.begin(), m_inCall.end(), std::this_thread::get_id());
    if (it != m_inCall.end()) m_inCall.erase(it);
    m_cv.notify_all();
  }

  // Waits until every call under way is one of this thread's own (a listener
  // that disconnects from inside a call cannot wait for itself).
  void WaitIdle() {
    std::unique_lock<std::mutex> lock(m_mu);
    const auto me = std::this_thread::get_id();
    m_cv.wait(lock, [&] {
      return std::all_of(m_inCall.begin(), m_inCall.end(), [&](auto id) { return id == me; });
    });
  }

  mutable std::mutex m_mu;
  std::condition_variable m_cv;
  uint64_t m_generation = 1;
  NevaroListener* m_listener = nullptr;
  std::vector<std::thread::id> m_inCall;
};

}  // namespace nevaro
