// The writer of the TCP stream: stanzas the host and the engine hand over
// are queued and written to the stream by the writer's own thread, one text
// at a time, in the order they were queued. No caller ever waits for the
// network: a server that stops reading fills the queue, not the host's
// thread.
//
// A write waits at most kSendTimeoutMs (program-clock time) for the server
// to take its bytes; then the stream layer shuts the connection down, so the
// engine's reader ends the session as on a lost connection. The writer
// gives up with it: what is queued is dropped and nothing more is taken
// until the next session. The queue is bounded (kMaxQueuedBytes): a text
// that does not fit is refused, the queue is not grown without end.
//
// Threads: any thread calls Write, Begin and End; the writer's thread (started
// at the first Begin, joined by Shutdown or the destructor) takes texts off the queue and
// writes them. It waits on a condition while the queue is empty: an idle
// writer never wakes.
// Lock: m_mu guards the queue, its byte count, the session number and the
// flags; it is never held while writing, so End and Write never wait for a
// write under way.
// Cancellation: End drops the queue at once; a write under way ends when the
// connection is shut down (the engine's disconnect), and its result is then
// ignored because its session is over.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "xmpp/IksStream.h"

class StreamWriter {
 public:
  static constexpr size_t kMaxQueuedBytes = 16u << 20;

  StreamWriter() = default;
  // Drops what is queued and joins the thread (Shutdown).
  ~StreamWriter();
  StreamWriter(const StreamWriter&) = delete;
  StreamWriter& operator=(const StreamWriter&) = delete;

  // A new session on prs: texts are taken from now on.
  void Begin(iksparser* prs);
  // Queues a text (UTF-8, one whole stanza or header). false when no session
  // runs, the writer gave up on it, or the queue has no room for the text.
  bool Write(std::string text);
  // Ends the session: the queue is dropped, nothing more is written.
  void End();
  // Ends the session and joins the thread; the stream may be deleted
  // afterwards. A write under way must be able to end (the connection shut
  // down, or the server taking its bytes).
  void Shutdown();
  // Bytes queued and not yet written out, the text being written included
  // (tests).
  size_t PendingBytes();

 private:
  void Run();

  std::mutex m_mu;
  std::condition_variable m_cv;
  std::deque<std::string> m_queue;
  size_t m_queuedBytes = 0;   // bytes in m_queue
  size_t m_writingBytes = 0;  // the text being written
  iksparser* m_parser = nullptr;
  unsigned m_session = 0;  // counts Begin and End
  bool m_open = false;     // a session takes texts
  bool m_quit = false;
  std::thread m_thread;
};
