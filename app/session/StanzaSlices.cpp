/*
 * Keeps one queue of stanzas and events and asks for one slice at a time. Take and HandleSlice
 * share scheduled_: the call that turns it on answers true, and its caller schedules the slice.
 */
#include "app/session/StanzaSlices.h"

namespace shell {

bool StanzaSlices::Take(iks* node, std::shared_ptr<void> hold) {
  if (!node) return false;
  queue_.push_back(Entry{node, std::move(hold), {}});
  if (scheduled_) return false;
  scheduled_ = true;
  return true;
}

bool StanzaSlices::Defer(std::function<void()> event) {
  if (queue_.empty()) return false;
  queue_.push_back(Entry{nullptr, nullptr, std::move(event)});
  return true;
}

bool StanzaSlices::HandleSlice(const std::function<void(iks*)>& handle, int sliceMs) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(sliceMs);
  // Cleared before the loop, so a Take from inside a handler can ask for a slice itself; the end
  // then finds scheduled_ set and does not ask for a second.
  scheduled_ = false;
  while (!queue_.empty()) {
    Entry entry = std::move(queue_.front());
    queue_.pop_front();
    if (entry.node) handle(entry.node);
    else if (entry.event) entry.event();
    // entry.hold goes here: the stanza is handled.
    if (!queue_.empty() && Clock::now() >= end) break;
  }
  if (queue_.empty() || scheduled_) return false;
  scheduled_ = true;
  return true;
}

void StanzaSlices::Drop() {
  std::deque<Entry> kept;
  for (Entry& entry : queue_) {
    if (entry.node) iks_delete(entry.node);
    else kept.push_back(std::move(entry));
  }
  queue_.swap(kept);
}

}  // namespace shell
