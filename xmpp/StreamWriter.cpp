/*
 * Moves texts from callers to the TCP stream through a queue drained by one thread. Begin opens a
 * session and starts the thread if none runs, Write queues a text and wakes it, and Run sends with
 * the lock released. End and Shutdown discard what is queued; Shutdown also stops the thread, and
 * no session can begin after it.
 */
#include "xmpp/StreamWriter.h"

StreamWriter::~StreamWriter() { Shutdown(); }

void StreamWriter::Shutdown() {
  {
    std::lock_guard<std::mutex> lock(m_mu);
    m_quit = true;
    m_open = false;
    ++m_session;
    m_queue.clear();
    m_queuedBytes = 0;
  }
  m_cv.notify_all();
  if (m_thread.joinable()) m_thread.join();
}

void StreamWriter::Begin(iksparser* prs) {
  std::lock_guard<std::mutex> lock(m_mu);
  if (m_quit) return;
  m_queue.clear();
  m_queuedBytes = 0;
  m_parser = prs;
  ++m_session;
  m_open = true;
  if (!m_thread.joinable()) m_thread = std::thread([this] { Run(); });
}

bool StreamWriter::Write(std::string text) {
  {
    std::lock_guard<std::mutex> lock(m_mu);
    if (!m_open || text.empty()) return false;
    if (m_queuedBytes + m_writingBytes + text.size() > kMaxQueuedBytes) return false;
    m_queuedBytes += text.size();
    m_queue.push_back(std::move(text));
  }
  m_cv.notify_all();
  return true;
}

void StreamWriter::End() {
  std::lock_guard<std::mutex> lock(m_mu);
  m_open = false;
  ++m_session;
  m_queue.clear();
  m_queuedBytes = 0;
}

size_t StreamWriter::PendingBytes() {
  std::lock_guard<std::mutex> lock(m_mu);
  return m_queuedBytes + m_writingBytes;
}

void StreamWriter::Run() {
  std::unique_lock<std::mutex> lock(m_mu);
  for (;;) {
    m_cv.wait(lock, [&] { return m_quit || (m_open && !m_queue.empty()); });
    if (m_quit) return;
    std::string text = std::move(m_queue.front());
    m_queue.pop_front();
    m_queuedBytes -= text.size();
    m_writingBytes = text.size();
    const unsigned session = m_session;
    iksparser* prs = m_parser;
    lock.unlock();
    const int r = parvel::iks_send_raw(prs, text.c_str());
    lock.lock();
    m_writingBytes = 0;
    // A failure counts only for the session the write began in. If session 1 ends and another
    // begins during the write, m_session is 3, so the late error leaves the new queue alone.
    if (r != parvel::IKS_R_OK && session == m_session && m_open) {
      // The connection is broken or was shut down for a server that took
      // nothing: the reader ends the session; nothing more goes out on it.
      m_open = false;
      m_queue.clear();
      m_queuedBytes = 0;
    }
  }
}
