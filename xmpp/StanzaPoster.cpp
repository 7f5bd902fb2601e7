#include "xmpp/StanzaPoster.h"

#include <algorithm>

#include "platform/Clock.h"

StanzaPoster::StanzaPoster(XMPPNotifier& notifier) : m_notifier(notifier) {}

StanzaPoster::~StanzaPoster() {
  {
    std::lock_guard<std::mutex> lock(m_mu);
    m_quit = true;
    m_enabled.store(false);
    DropLocked();
  }
  m_cv.notify_all();
  WakeWaiting();
  if (m_thread.joinable()) m_thread.join();
}

size_t StanzaPoster::Backlog() const {
  std::lock_guard<std::mutex> lock(m_count->mu);
  return m_count->taken;
}

void StanzaPoster::WakeWaiting() {
  // Taking the count's lock orders the flag's change before a waiter's
  // next look at it.
  { std::lock_guard<std::mutex> lock(m_count->mu); }
  m_count->cv.notify_all();
}

std::shared_ptr<void> StanzaPoster::Reserve() {
  std::shared_ptr<Count> count = m_count;
  std::unique_lock<std::mutex> lock(count->mu);
  count->cv.wait(lock, [&] { return !m_enabled.load() || count->taken < kMaxBacklog; });
  if (!m_enabled.load()) return nullptr;
  ++count->taken;
  // Released when the stanza has been handled by the host, or freed.
  return std::shared_ptr<void>(count.get(), [count](void*) {
    {
      std::lock_guard<std::mutex> released(count->mu);
      --count->taken;
    }
    count->cv.notify_all();
  });
}

void StanzaPoster::DropLocked() {
  for (Queued& q : m_queue) iks_delete(q.node);
  m_queue.clear();
}

void StanzaPoster::Begin() {
  std::lock_guard<std::mutex> lock(m_mu);
  DropLocked();
  m_lastPostTick.store(0);
  m_burst = false;
  m_enabled.store(true);
  if (!m_thread.joinable()) m_thread = std::thread([this] { Run(); });
}

void StanzaPoster::Push(iks* node) {
  if (!node) return;
  bool wake = false;
  if (std::shared_ptr<void> hold = Reserve()) {
    std::lock_guard<std::mutex> lock(m_mu);
    if (m_enabled.load()) {
      // Only an empty queue has the thread waiting for a stanza; during a
      // hold-back it waits for the time, or for a full batch.
      wake = m_queue.empty() || m_queue.size() + 1 == kFullBatch;
      m_queue.push_back({node, GetTickCount(), std::move(hold)});
      node = nullptr;
    }
  }
  if (node) {
    iks_delete(node);
    return;
  }
  if (wake) m_cv.notify_all();
}

void StanzaPoster::PostBatch(std::deque<Queued>& batch) {
  bool posted = false;
  for (Queued& q : batch) {
    if (m_enabled.load()) {
      // Frees the node when it cannot go; the hold goes once it is handled.
      posted = m_notifier.PostStanza(q.node, std::move(q.hold)) || posted;
    } else {
      iks_delete(q.node);
    }
  }
  batch.clear();
  if (posted) m_lastPostTick.store(GetTickCount());
}

void StanzaPoster::Flush() {
  std::unique_lock<std::mutex> lock(m_mu);
  // A batch the thread took earlier is posted first: it holds m_postMu
  // from before it let go of m_mu.
  std::unique_lock<std::mutex> post(m_postMu);
  std::deque<Queued> batch;
  batch.swap(m_queue);
  lock.unlock();
  PostBatch(batch);
}

void StanzaPoster::Cancel() {
  {
    std::lock_guard<std::mutex> lock(m_mu);
    m_enabled.store(false);
    DropLocked();
  }
  m_cv.notify_all();
  WakeWaiting();
  // Waits for a batch being posted, which frees what it has not posted yet.
  std::lock_guard<std::mutex> post(m_postMu);
}

bool StanzaPoster::HoldBack(std::unique_lock<std::mutex>& lock) {
  Clock& clock = ProgramClock();
  const DWORD arrival = m_queue.front().tick;
  const bool burst = m_burst;
  auto stop = [&] { return m_quit || !m_enabled.load() || m_queue.size() >= kFullBatch; };
  for (;;) {
    if (stop() || m_queue.empty()) break;
    const DWORD now = GetTickCount();
    const DWORD held = now - arrival;
    if (held >= kHoldBackMs) break;
    DWORD wait = kHoldBackMs - held;
    if (burst) {
      // Following a full batch: the hold-back ends with the burst.
      const DWORD quiet = now - m_queue.back().tick;
      if (quiet >= kCloseMs) break;
      wait = std::min<DWORD>(wait, kCloseMs - quiet);
    }
    m_holdDeadline.store(clock.NowMs() + wait);
    WaitOnClock(lock, m_cv, wait, stop);
  }
  m_holdDeadline.store(0);
  return !m_quit;
}

void StanzaPoster::Run() {
  std::unique_lock<std::mutex> lock(m_mu);
  for (;;) {
    m_cv.wait(lock, [&] { return m_quit || !m_queue.empty(); });
    if (m_quit) return;
    const DWORD arrival = m_queue.front().tick;
    const DWORD now = GetTickCount();
    const DWORD last = m_lastPostTick.load();
    if (DWORD(arrival - last) < kCloseMs || DWORD(now - last) < kCloseMs) {
      // Close behind the previous post: wait out the hold-back, taking in
      // whatever else arrives meanwhile.
      if (!HoldBack(lock)) return;
      if (m_queue.empty()) continue;  // cancelled meanwhile
    }
    std::unique_lock<std::mutex> post(m_postMu);
    std::deque<Queued> batch;
    batch.swap(m_queue);
    m_burst = batch.size() >= kFullBatch;
    lock.unlock();
    PostBatch(batch);
    post.unlock();
    lock.lock();
  }
}
