// The received stanzas the session has taken from the XMPP library and
// not handled yet, handled in slices: each slice handles them in arrival
// order for at most kSliceMs of real time, and the window's loop runs
// (input, painting, timers) before the next slice. A flood of stanzas then
// never holds the window for long, whatever the library hands over in one
// go.
//
// Each stanza keeps its hold (CXMPPClient::TakeStanzaHold) until it has
// been handled or freed, so the library counts it as waiting and a flood
// waits in the socket rather than here.
//
// Other events of the library that come while stanzas wait are queued
// behind them (Defer), so they keep their order: the end of a session is
// told after the stanzas that came before it.
//
// Threads: the UI thread only. A handler may run the loop (a modal box):
// an entry leaves the queue before it is handled, so a slice run from
// within it goes on with the next one.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>

#include <iksemel.h>

namespace shell {

class StanzaSlices {
 public:
  static constexpr int kSliceMs = 20;

  StanzaSlices() = default;
  ~StanzaSlices() { Drop(); }
  StanzaSlices(const StanzaSlices&) = delete;
  StanzaSlices& operator=(const StanzaSlices&) = delete;

  // Queues a stanza (owned from now on) with its hold. True when a slice
  // has to be scheduled: none is.
  bool Take(iks* node, std::shared_ptr<void> hold);
  // Queues an event behind the waiting stanzas; false (nothing queued)
  // when none waits, and the caller handles it at once.
  bool Defer(std::function<void()> event);
  // Handles waiting entries in order, each stanza through handle (which
  // owns and frees it), until none is left or sliceMs have passed. True
  // when some are left: the caller schedules the next slice.
  bool HandleSlice(const std::function<void(iks*)>& handle, int sliceMs = kSliceMs);
  // Frees the waiting stanzas (the session ended); their events stay.
  void Drop();
  size_t Waiting() const { return queue_.size(); }

 private:
  struct Entry {
    iks* node = nullptr;  // a stanza, or null for an event
    std::shared_ptr<void> hold;
    std::function<void()> event;
  };
  std::deque<Entry> queue_;
  bool scheduled_ = false;
};

}  // namespace shell
