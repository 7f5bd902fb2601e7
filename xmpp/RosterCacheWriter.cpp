/*
 * Turns handed-over pieces of the roster into one text and writes it to disk on a background
 * thread. The owner fills a single job slot under the mutex; the thread empties it, works
 * unlocked, then posts the error number for the owner to collect. One condition variable serves
 * both directions, hence notify_all throughout.
 */
#include "xmpp/RosterCacheWriter.h"

#include <unistd.h>

#include <cerrno>

#include "platform/Path.h"

RosterCacheWriter::RosterCacheWriter(std::string keyText) : m_strKey(std::move(keyText)) {}

RosterCacheWriter::~RosterCacheWriter() {
  {
    std::lock_guard<std::mutex> lock(m_mu);
    m_bQuit = true;
  }
  m_cv.notify_all();
  if (m_thread.joinable()) m_thread.join();
}

void RosterCacheWriter::Write(std::string path, uint32_t version, int pieces, std::vector<Piece> changed) {
  {
    std::lock_guard<std::mutex> lock(m_mu);
    // A job still waiting keeps its map, which is what merges writes: pieces 0 and 2 followed by 2
    // and 5 leave 0, 2 and 5, with the newer 2.
    if (!m_bJobWaiting) m_job = Job{};
    m_job.path = std::move(path);
    m_job.version = version;
    m_job.pieces = pieces;
    for (Piece& p : changed) m_job.changed[p.index] = std::move(p.items);
    m_bJobWaiting = true;
    if (!m_thread.joinable()) m_thread = std::thread([this] { Run(); });
  }
  m_cv.notify_all();
}

void RosterCacheWriter::Wait() {
  std::unique_lock<std::mutex> lock(m_mu);
  // Both flags count, since a job already taken is no longer waiting but its file is unfinished.
  m_cv.wait(lock, [this] { return !m_bJobWaiting && !m_bWriting; });
}

void RosterCacheWriter::Forget() {
  Wait();
  m_pieceText.clear();
  m_pieceText.shrink_to_fit();
}

bool RosterCacheWriter::TakeOutcome(int& error) {
  std::lock_guard<std::mutex> lock(m_mu);
  if (!m_bOutcome) return false;
  m_bOutcome = false;
  // Only the last result is kept, so a later success hides an earlier failure.
  error = m_nError;
  return true;
}

void RosterCacheWriter::Run() {
  std::unique_lock<std::mutex> lock(m_mu);
  for (;;) {
    m_cv.wait(lock, [this] { return m_bJobWaiting || m_bQuit; });
    // What was handed over is written before the thread ends: it is the
    // roster's last change.
    if (!m_bJobWaiting) return;
    Job job = std::move(m_job);
    m_job = Job{};
    m_bJobWaiting = false;
    m_bWriting = true;
    lock.unlock();
    const int error = Perform(job);
    lock.lock();
    m_bWriting = false;
    m_bOutcome = true;
    m_nError = error;
    m_cv.notify_all();
  }
}

int RosterCacheWriter::Perform(Job& job) {
  m_pieceText.resize(size_t(job.pieces));
  for (auto& [index, items] : job.changed) {
    // A merged job can hold pieces past the newer count when the roster shrank meanwhile.
    if (index < 0 || index >= job.pieces) continue;
    std::string& text = m_pieceText[size_t(index)];
    text.clear();
    for (const rostercache::StoredItem& item : items) rostercache::AppendItemText(text, item);
  }
  // An empty roster is the element closed at once.
  const bool empty = job.pieces == 0;
  // The length is summed first and rounded up to whole 16-byte blocks, so 17 counts as 32.
  size_t length = empty ? std::string_view("<roster/>").size() : std::string_view("<roster></roster>").size();
  for (const std::string& text : m_pieceText) length += text.size();
  // The whole text is made only for a file that is written.
  if ((length + 15) / 16 * 16 > rostercache::kMaxBodyBytes) {
    ::unlink(job.path.c_str());
    return E2BIG;
  }
  std::string text;
  text.reserve(length);
  if (empty) {
    text = "<roster/>";
  } else {
    text = "<roster>";
    for (const std::string& piece : m_pieceText) text += piece;
    text += "</roster>";
  }
  int error = 0;
  rostercache::Write(job.path, job.version, text, m_strKey, &error);
  return error;
}
