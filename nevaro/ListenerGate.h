// The gate every listener call of the location client passes (internal).
//
// A call carries the session generation it belongs to; it reaches the
// listener only while that generation is current. Close() starts a new
// generation and waits until the calls under way on other threads have
// returned, so that nothing reaches the listener after it.
//
// Threads: any. Lock: m_mu guards the generation, the listener and the
// threads inside a call; it is never held during a call, and it is the last
// lock the client takes (nothing is locked under it).
// Cancellation: Close() and SetListener() wait for the calls under way on
// other threads; a call on the waiting thread itself is not waited for.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "nevaro/NevaroListener.h"

namespace nevaro {

// Listener calls collected while a lock of the client is held and made
// after it is released (ListenerGate::Fire), each with its generation.
struct ListenerCalls {
  std::vector<std::pair<uint64_t, std::function<void(NevaroListener*)>>> list;
  void Add(uint64_t generation, std::function<void(NevaroListener*)> fn) {
    list.emplace_back(generation, std::move(fn));
  }
};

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

  // Makes the collected calls in order (those of a past generation are
  // dropped) and empties the list. No lock of the client may be held.
  void Fire(ListenerCalls& calls) {
    for (auto& [generation, fn] : calls.list) Call(generation, fn);
    calls.list.clear();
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
