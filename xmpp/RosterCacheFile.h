// roster.db as the roster uses it (the file's layout is in RosterCache.h):
// where it lies for the logged-in user, the roster version of the copy,
// and when a change of the roster is written.
//
// The roster download's answer is written at once (Save). A roster push
// marks the copy changed and waits for the end of its run (MarkPushed): the
// pushes that arrive together are read by the host one after the other, and
// the host tells the end of what it read together (EndRun), which writes
// them all in one write, under the spacing below. A host that never tells
// it has them written by the spacing rule once the run is a second old.
// A stored value that a presence or a vCard changed (nick, avatar,
// signature, photo number), mark the copy changed: it is written at once
// when the last write is a second old or more, else after a later stanza
// once that second has passed (FlushIfDue), and always before the store is
// cleared or destroyed (Flush, at log-off). A change that comes within a
// second of a write and is followed only by silence from the server thus
// waits for the next stanza or the log-off, and a crash meanwhile loses
// it. The copy on disk then has the older version that goes with its
// items, so the next login's roster answer restores the pushed items, and
// the contacts' presence brings their values again.
//
// The file is made and written by the cache's writer on its own thread
// (RosterCacheWriter): a write is handed over, and the host's thread looks
// only at which pieces of the roster changed since the last one (a hash of
// each piece's stored values) and copies the values of those. Flush and
// the log-off wait for the writes handed over; reading the file (the
// version at a download, Load) waits for them too, so what is read is
// what was last handed over.
//
// A write that fails (a full disk, an I/O error, a folder that cannot be
// written) leaves the old file whole and readable: the new copy goes to a
// temporary file that replaces the old one only once it is complete. The
// failure's reason becomes the roster's last error text when the host's
// thread next hands over, flushes or reads (the writer never calls back).
//
// Threads: the host's thread calls everything here; the writer's thread
// only makes the text and writes the file. State ended at the log-off and
// before another account's roster (Forget: the writes finish, the pieces'
// hashes and texts go), and at the destructor (the writes finish, the
// writer's thread is joined).
#pragma once

#include <cstdint>
#include <string>

#include "xmpp/RosterCache.h"
#include "xmpp/RosterCacheWriter.h"
#include "xmpp/RosterLink.h"
#include "xmpp/RosterStore.h"

class RosterCacheFile {
 public:
  static constexpr uint64_t kWriteSpacingMs = 1000;

  RosterCacheFile(RosterLink& link, RosterStore& store);
  RosterCacheFile(const RosterCacheFile&) = delete;
  RosterCacheFile& operator=(const RosterCacheFile&) = delete;

  // The file of the login user in folder (empty: the program's folder);
  // none for a user that is not a login number.
  void SetFolder(const char* folder);
  const std::string& Path() const { return m_szRosterFile; }

  // The version of the file to announce to the service: the header's
  // version when the whole file would load, else 0. What it read is kept
  // for the Load that follows, so a login reads and deciphers the file
  // once.
  int FileVersion();
  // The roster version of the copy in the store.
  int Version() const { return m_nRosterVersion; }
  void SetVersion(int version) { m_nRosterVersion = version; }

  // Hands over a write of the store's roster with version: 1 handed over,
  // 0 not (no file).
  int Save(int version);
  // Writes the store's roster with version and waits for it: 1 written, 0
  // not (no file, or the write failed: the old file stays, the reason is
  // the last error).
  int SaveNow(int version);
  // Appends the file's items to the store and takes the file's version: 1
  // loaded, 0 not. A file that cannot be read is removed and the version
  // drops to 0, so the next download asks for the whole roster.
  int Load();
  // Drops what FileVersion kept for Load: an answer that brings the roster
  // itself does not need it.
  void DropRead();

  void MarkChanged();
  // A roster push changed the store: written at the end of its run.
  void MarkPushed();
  // The host has read the stanzas that arrived together: the pushes among
  // them are written now, or, within a second of the last write, once that
  // second has passed (FlushIfDue).
  void EndRun();
  void FlushIfDue();
  // Hands over what changed and waits until it is written.
  void Flush();
  // Flush, then drops what the writes kept of the roster (log-off, or
  // before another account's roster).
  void Forget();
  unsigned Writes() const { return m_nCacheWrites; }

 private:
  friend struct RosterPeek;

  // The failure of the writes finished since the last look becomes the
  // last error; its error number, 0 when none failed.
  int TakeOutcome();
  // The file as it is now: the kept read when it is still the file's (no
  // write handed over since, the same file unchanged on disk), else a new
  // read. The kept read ends here.
  rostercache::Contents TakeContents();

  // Which file a read saw: a replaced or rewritten file differs.
  struct FileStamp {
    bool exists = false;
    uint64_t dev = 0, ino = 0, size = 0;
    int64_t mtimeNs = 0, ctimeNs = 0;
    bool operator==(const FileStamp&) const = default;
  };
  static FileStamp StampOf(const std::string& path);

  RosterLink& m_link;
  RosterStore& m_store;
  const std::string m_strKey;
  // The hash of each piece's stored values as last handed over (the
  // writer's pieces); empty after Forget.
  std::vector<uint64_t> m_pieceHash;
  std::string m_szRosterFile;  // "" until SetFolder sets it (or refused)
  int m_nRosterVersion = 0;
  bool m_bCacheChanged = false;  // a change not written yet
  // A push waits for the end of its run (EndRun), or for a second from
  // m_tRunStart; every write ends the wait.
  bool m_bRunWaiting = false;
  uint64_t m_tRunStart = 0;
  bool m_bCacheWritten = false;  // written at least once (m_tCacheWrite holds)
  uint64_t m_tCacheWrite = 0;    // program-clock time of the last write
  unsigned m_nCacheWrites = 0;
  // The file as FileVersion read it, for the Load of the download's answer;
  // ended by that Load, by any write handed over, by another user's file
  // or the log-off (Forget), and ignored once the file on disk changed.
  bool m_bReadKept = false;
  FileStamp m_readStamp;
  rostercache::Contents m_read;
  // Last, so that its thread is joined before the rest goes.
  RosterCacheWriter m_writer;
};
