// The hand-over of received stanzas from the engine thread to the host
// window, with the hold-back that keeps the host's thread from being flooded
// by single posts: a stanza that arrives within 10 ms of the previous post
// waits 150 ms, and everything that arrives meanwhile is posted together
// when the hold-back ends, in arrival order. Two stanzas 10 ms apart thus
// still reach the host about 150 ms apart.
//
// A hold-back ends early once it holds a full batch (kFullBatch stanzas):
// that many in one go are worth a post, and holding them longer only delays
// the session. A burst (stanzas each within 10 ms of the one before) that
// keeps filling batches goes out one full batch after the other, and the
// hold-back that follows a full batch ends when the burst does, 10 ms
// after its last stanza, so the rest of a burst is not held 150 ms either.
// Posts stay few: at most one per full batch, or per hold-back.
//
// The stanzas taken and not yet handled by the host (queued here, or posted
// and waiting in the host's queue) are bounded (kMaxBacklog): past the
// bound, Push waits until the host has handled some, so the engine stops
// reading and the rest of a flood waits in the socket, on the server's
// side. Nothing is dropped for it; a cancel ends the wait (the stanza is
// then dropped with its session).
//
// Threads: the engine thread pushes and flushes; the poster's own thread
// waits out the hold-backs and posts; any thread may cancel. The poster
// never waits on the host's thread (posts are PostMessage), so cancelling
// and destroying it from the host's thread is safe.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "xmpp/XMPPNotify.h"

class StanzaPoster {
 public:
  static constexpr uint32_t kCloseMs = 10;     // "close behind the previous post"
  static constexpr uint32_t kHoldBackMs = 150;  // the hold-back
  static constexpr size_t kFullBatch = 1024;    // ends a hold-back early
  static constexpr size_t kMaxBacklog = 8 * kFullBatch;  // taken, not yet handled

  explicit StanzaPoster(XMPPNotifier& notifier);
  // Drops what is queued and joins the thread.
  ~StanzaPoster();
  StanzaPoster(const StanzaPoster&) = delete;
  StanzaPoster& operator=(const StanzaPoster&) = delete;

  // A new session: stanzas are taken from now on (the thread starts on the
  // first call).
  void Begin();
  // Takes a received stanza (engine thread), first waiting while the
  // backlog is full. Dropped and freed when the session was cancelled.
  void Push(iks* node);
  // Posts at once, in order, what is still queued (the engine, before it
  // tells the host that the session ended).
  void Flush();
  // Ends the session: what is queued is freed, and once this returns
  // nothing more is posted until the next Begin.
  void Cancel();
  // Program-clock time at which the current hold-back ends as things stand
  // (a burst's quiet end moves with each stanza once the poster has looked
  // again); 0 when none (tests).
  uint64_t HoldDeadline() const { return m_holdDeadline.load(); }
  // Stanzas taken and not yet handled by the host or freed (tests).
  size_t Backlog() const;

 private:
  // The count of the backlog; shared with the posts, which may outlive
  // the poster.
  struct Count {
    std::mutex mu;
    std::condition_variable cv;
    size_t taken = 0;
  };
  struct Queued {
    iks* node;
    DWORD tick;                  // arrival
    std::shared_ptr<void> hold;  // counts in the backlog until released
  };
  // Waits for room in the backlog and takes a place in it; null when the
  // session was cancelled meanwhile.
  std::shared_ptr<void> Reserve();
  // Wakes a Push waiting for room (after m_enabled or m_quit changed).
  void WakeWaiting();
  void Run();
  // Waits out the hold-back of the stanzas queued (m_mu held); false when
  // the poster is quitting.
  bool HoldBack(std::unique_lock<std::mutex>& lock);
  // Posts a batch; the caller holds m_postMu and not m_mu. Stanzas of a
  // cancelled session are freed instead.
  void PostBatch(std::deque<Queued>& batch);
  void DropLocked();

  XMPPNotifier& m_notifier;
  std::mutex m_mu;  // guards m_queue, m_quit and m_burst
  std::condition_variable m_cv;
  std::deque<Queued> m_queue;
  bool m_quit = false;
  // Written after a batch while m_postMu is held, so it takes no m_mu: the
  // two locks are always taken m_mu first.
  std::atomic<DWORD> m_lastPostTick{0};
  std::atomic<bool> m_enabled{false};
  std::atomic<uint64_t> m_holdDeadline{0};
  std::shared_ptr<Count> m_count = std::make_shared<Count>();
  // The last post carried a full batch: a burst is under way.
  bool m_burst = false;
  // Held while a batch is being posted; taken after m_mu, never before it.
  std::mutex m_postMu;
  std::thread m_thread;
};
