// The writer of roster.db: the roster's text is made and the file written
// on the writer's own thread, so that a change of a large roster costs the
// host's thread only the look at what changed.
//
// The roster is cut into pieces of kItemsPerPiece contacts in the store's
// order. The writer keeps the text of every piece; a write brings the
// stored values of the pieces that changed since the last write (all of
// them the first time, or after Forget), and the number of pieces the
// roster has now. The writer makes the text of those pieces again, and
// then the file from all of them: the whole text is made only when it fits
// the file (rostercache::kMaxBodyBytes); a roster that does not fit has its
// file removed instead, as rostercache::Write does.
//
// A write handed over while another is under way waits behind it; a later
// one merges into the one waiting (its pieces replace those of the same
// number, its version and count of pieces are the newer ones), so a run of
// changes during a long write costs one more write, and none is lost.
//
// Threads: the owner's thread calls everything below; the writer's thread
// (started at the first Write, joined by the destructor; it keeps the
// program's priority, since the window's thread waits for it at a log-off,
// a login and a load) makes the text and writes. Lock: m_mu guards the waiting write, the outcome and the flags;
// it is never held while the text is made or the file written. The piece
// texts belong to the writer's thread while a write is under way, and to
// the owner once Wait has returned.
// Cancellation: the destructor lets the write under way and the one
// waiting finish (they are the roster's last changes), then the thread
// ends and is joined. Writes are bounded (one file of at most
// kMaxBodyBytes), so nothing waits without end.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "xmpp/RosterCache.h"

class RosterCacheWriter {
 public:
  static constexpr int kItemsPerPiece = 256;

  struct Piece {
    int index = 0;
    std::vector<rostercache::StoredItem> items;
  };

  explicit RosterCacheWriter(std::string keyText);
  // Finishes what was handed over and joins the thread.
  ~RosterCacheWriter();
  RosterCacheWriter(const RosterCacheWriter&) = delete;
  RosterCacheWriter& operator=(const RosterCacheWriter&) = delete;

  // Hands over a write of path with version, for a roster of pieces pieces
  // of which changed ones are given. Returns at once.
  void Write(std::string path, uint32_t version, int pieces, std::vector<Piece> changed);
  // Waits until nothing is waiting or being written.
  void Wait();
  // Waits (Wait), then drops the texts of the pieces: the next write must
  // bring every piece (the roster of a log-off, or of another account).
  void Forget();
  // The outcome of the writes finished since the last call: false when none
  // finished; error is 0 when the last of them was written, else the
  // system's error number of rostercache::Write.
  bool TakeOutcome(int& error);

 private:
  struct Job {
    std::string path;
    uint32_t version = 0;
    int pieces = 0;
    std::map<int, std::vector<rostercache::StoredItem>> changed;
  };

  void Run();
  // The writer's thread: the pieces' texts made again, the file written.
  int Perform(Job& job);

  const std::string m_strKey;
  std::mutex m_mu;
  std::condition_variable m_cv;  // a job waits, or the writer went idle
  Job m_job;
  bool m_bJobWaiting = false;
  bool m_bWriting = false;
  bool m_bOutcome = false;
  int m_nError = 0;
  bool m_bQuit = false;
  std::thread m_thread;
  // The text of each piece as last made (see Threads above).
  std::vector<std::string> m_pieceText;
};
