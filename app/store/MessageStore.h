// The main dialog's front to the message history: record.db of the logged-in
// user plus a cache of the most recently stored records (512), so that the
// conversation windows can show and update the items of the session without
// reading them back. Every database access opens a fresh CRecordDB, runs one
// operation and closes it. UI thread only.
//
// When record.db cannot be written (a full disk, a read-only data folder,
// an I/O error), a record to be stored is kept in memory instead, under an
// id of the session's own (from kSessionIdBase on), so that it is shown and
// its flags kept like any other; AddRecord then answers -1, since it was not
// stored. Each later store first stores those kept records, oldest first,
// and their session ids go on naming them. The user is told once, through
// the write-failure handler, until a store works again. At most kMaxKept
// records are kept in memory: then they go to the held file (below) and
// keep their session ids. The held file is then the history as record.db
// is: the search, a transfer's look-up, every per-id read and update and a
// deletion reach the records in it. They go into record.db from there,
// before anything newer, row by row as the held file stores them (nothing
// escaped or cut again). Where the held file
// cannot take them either, a record past the bound still gets a session id
// and is cached (shown and readable while it is), but is no longer kept to
// be stored; the held file is tried again after kRetryIntervalMs, and takes
// the kept records once it has room. The user is told, also through that
// handler, when such a run of losses begins (KeptFullNotice) and, with how
// many it lost (LostNotice), when it ends: at the next record kept or
// stored, or at the end of the session; each run anew.
// After a store that failed, record.db is tried again only once
// kRetryIntervalMs have passed on the program clock: what comes meanwhile
// is kept at once, so that a disk that refuses writes costs each message
// nothing. A held file another program holds locked is not waited for; it
// is tried again after the same interval, and its records wait in it.
// Without a logged-in user nothing is stored or kept. What is still kept
// when the session ends (Clear) is written to the held file of the user
// (HeldRecordsPath, as a rule on another file system), and goes into
// record.db, before anything else, at the first store of a later session
// that works (or at TakeBackHeld); until then that session gives those
// records session ids of its own, as to those it spilled itself. Where the
// held file cannot be written
// either, those records are lost, and the user is told so through the
// write-failure handler.
//
// A notice a service sends again at every login until the user answers it
// (a user's friend request, a room's invitation: IsStandingNotice) is one
// entry of the history while it waits: AddRecord of such a notice finds
// the newest one of the same kind from the same sender that still waits
// for an answer (new: it still offers its answer, Flag kRecordFlagNew) and
// keeps that one instead of storing another; it takes the newer text, when
// the repeat brings one (one without words keeps the stored ones). Once
// the user has acted on it (answered, or read it: kRecordFlagShown, and its
// answer links are gone), the next one is a new entry.
//
// Received records of one batch (BeginBatch ... EndBatch) are inserted in
// one transaction, committed at EndBatch (or after kMaxBatch records, or at
// Clear). Until then they are named by their row ids like any stored
// record. When the transaction does not last (the disk fills up at the
// commit, say), its records are kept as above under those row ids, and go
// back into record.db under them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "app/store/RecordDB.h"

class CMessageStore {
 public:
  static constexpr size_t kCapacity = 512;
  static constexpr int kSessionIdBase = 0x40000000;
  static constexpr size_t kMaxKept = 2000;
  static constexpr size_t kMaxBatch = 1024;
  // How long a history that refused a write is left alone (program-clock ms).
  static constexpr uint64_t kRetryIntervalMs = 5000;

  // userSource names the logged-in user (the XMPP client's user name).
  using UserSource = std::function<std::string()>;
  // The display name of a JID, without length limit.
  using NameSource = std::function<std::string(const CJabberID&)>;

  explicit CMessageStore(UserSource userSource = {}, NameSource nameSource = {});
  // Commits an open batch and stores what is kept, when it can.
  ~CMessageStore();
  CMessageStore(const CMessageStore&) = delete;
  CMessageStore& operator=(const CMessageStore&) = delete;

  void SetUserSource(UserSource source) { m_userSource = std::move(source); }
  void SetNameSource(NameSource source) { m_nameSource = std::move(source); }
  // Told (with the text for the user) when the history cannot be written;
  // once, until a store works again.
  using WriteFailureHandler = std::function<void(const std::string& notice)>;
  void SetWriteFailureHandler(WriteFailureHandler handler) { m_onWriteFailure = std::move(handler); }
  // The text for the user when record.db cannot be written, and why (an
  // SQLite code).
  static std::string WriteFailureNotice(int rc);
  // The text for the user when kMaxKept records wait and more come that
  // the held file cannot take either (a run of losses begins).
  static std::string KeptFullNotice(int rc);
  // The text for the user when count records are lost at the end of the
  // session while neither record.db nor the held file takes what waits
  // (with them, those a run of losses it cuts short gave up).
  static std::string LostNotice(int rc, size_t count);
  // The text for the user when a run of losses ends, with how many it
  // lost: stored, record.db took the record that ended it (saving goes
  // on); else records are kept to be stored again (in memory or in the
  // held file) while record.db still refuses them.
  static std::string LossRunEndedNotice(size_t count, bool stored);
  // How many a run of losses gave up, said alone: where nothing that
  // waits is lost with them (the end of the session, whatever the disk
  // takes by then).
  static std::string RunLostNotice(size_t count);

  // store non-zero: inserts the record (setting its ID). Answers the row id,
  // or -1; a record with an id other than -1 is cached. A standing notice
  // while an earlier one of its kind and sender still waits is not stored
  // again: the record becomes that earlier one (its ID, its stamp, the
  // newer text unless the repeat has none), and the answer is as that
  // one's store was.
  int AddRecord(ChatMessageRecord& record, int store);
  // A notice the service repeats until it is answered: a user's friend
  // request, or a room's invitation (a system notice from a room's own
  // address, not a member's).
  static bool IsStandingNotice(const ChatMessageRecord& record);
  int AddMediaRecord(ViewMessageRecord& record, int store);

  int GetRecord(int id, MessageRecord& record);
  int GetChatRecord(int id, ChatMessageRecord& record);
  int GetMediaRecord(int id, ViewMessageRecord& record);
  int GetType(int id, int& value);
  int GetFlag(int id, int& value);
  int GetDataSize(int id, int& value);

  void SetFlag(int id, int flag);
  int SetDataSize(int id, int size);
  int SetFileName(int id, const char* text);
  void SetMatter(int id, const char* text);
  // An own text or voice message that went out but, as it turned out, not
  // (whole) to the server: it is kept and shown as a failed send
  // (FromType 1) with the reason.
  void SetSendFailed(int id, const char* reason);

  // The ids of the media records of that transfer: rows of record.db, and
  // records kept in memory or spilled to the held file (under the ids the
  // session gave them).
  int FindBySessionMessage(int32_t session, uint16_t message, std::vector<int>& ids);
  // Delivers to notify as CRecordDB::Search does; the records held under
  // the session's own ids (see above) come first, as the newest.
  int Search(const char* jid, int includeCC, const char* text, int& cursor, int lowerId, int limit,
             HWND notify, int typeBits);
  int SetFlags(const char* jid, int includeCC, int lowestId, int highestId, int flag);

  // Drops the cached copy; with deleteRow also deletes the row (and its
  // voice file), in record.db or in the held file, or the record kept.
  void Remove(int id, int deleteRow);
  // deleteRows non-zero: deletes the unlocked rows first. Empties the cache
  // (storing what waits, when it can) and closes the session's
  // connections to record.db: the session ends.
  void Clear(int deleteRows);
  // What the end of the session would lose: the records that wait and
  // that neither record.db nor the held file takes, and those a run of
  // losses going on has given up already.
  struct Losses {
    size_t waiting = 0;  // still kept: ending the session now loses them
    size_t lost = 0;     // given up already
    int rc = 0;          // why those waiting are (an SQLite code)
    size_t Whole() const { return waiting + lost; }
  };
  // Before the session ends: stores what waits, in record.db or else in
  // the held file, as the end of the session does, and answers what the
  // end of the session would lose. The waiting records stay kept (nothing
  // is lost here).
  Losses KeepWaiting();
  // The user has been told (and asked) what the end of the session loses,
  // count records as KeepWaiting counted them (the program's end asks
  // before it ends the session): the end of the session tells no more
  // unless more are lost by then.
  void LossesTold(size_t count) { m_lossesTold = count; }
  // Records kept in memory because they could not be stored yet.
  size_t KeptCount() const { return m_kept.size(); }
  // Whether the record of an id is stored, or kept to be stored as soon as
  // the disk takes writes (false for one given up past kMaxKept).
  bool WillBeStored(int id) const;

  // A batch of received records: true when this call opened it (the caller
  // then ends it with EndBatch once the batch is handled); false when one
  // is open already.
  bool BeginBatch();
  // Commits the batch's records; those of a transaction that did not last
  // are kept. Also stores what is kept, when it can.
  void EndBatch();
  bool InBatch() const { return m_batch; }
  // Stores what waits: the open batch, then the kept records (at the end of
  // the program, before it goes), whenever a store failed last.
  void Flush();
  // Stores the messages a former session could not store (the held file),
  // when there are any and record.db takes them; the file goes then.
  void TakeBackHeld() { TakeBack(false); }

  // Fills empty display names from the JIDs; names already present stay.
  void FillNames(MessageRecord& record);

  // What the cache holds (for the session views and tests).
  size_t CachedCount() const { return m_cache.size(); }
  bool IsCached(int id) const { return m_cache.count(id) != 0; }

 private:
  using Cached = std::variant<ChatMessageRecord, ViewMessageRecord>;
  class HeldFile;

  bool OpenDb(CRecordDB& db, HWND notify = nullptr);
  // Inserts the record (asId > 0: under that ID); rc receives why it failed.
  bool Insert(Cached& record, int& id, int& rc, int asId = -1);
  // Inserts the record in the batch's transaction (begun when none is).
  bool InsertInBatch(Cached& record, int& id, int& rc);
  // The batch's transaction did not last: its records are kept.
  void KeepUncommitted();
  // Stores a record, or keeps it (answers -1 then; record.ID is its id).
  template <class Record>
  int Store(Record& record);
  // Stores the kept records, oldest first, until one fails.
  bool StoreKept();
  // Stores what waits, oldest first: the held file, then the kept records;
  // true when nothing waits any more. Unless now is set, nothing is tried
  // before the retry interval after a failure has passed.
  bool CatchUp(bool now);
  // Takes the held file into record.db (see TakeBackHeld); false only when
  // record.db refused it. A held file that cannot be opened is tried again
  // after the retry interval (unless now is set).
  bool TakeBack(bool now);
  // The held file, open on a connection of the store's own (null when it
  // cannot be opened); CloseHeld gives it back.
  HeldFile* Held();
  void CloseHeld();
  // Commits the open transaction of the batch: true when it held.
  bool CommitBatch();
  // Writes the kept records to the held file (at the end of a session);
  // true when they are there. rows, when given, receives the held row of
  // each session id.
  bool SaveHeld(std::map<int, int>* rows = nullptr);
  // The bound is reached: the kept records go to the held file, and no
  // longer take memory (false when they cannot).
  bool MoveKeptToHeld();
  // MoveKeptToHeld, unless the held file refused them less than the retry
  // interval ago (false then).
  bool SpillKept();
  // A run of records given up is over: the user is told how many it lost,
  // and whether the record that ended it was stored (else it is kept).
  void EndLossRun(bool stored);
  // A write failed (why: an SQLite code): told once, tried again later.
  void ReportFailure(int rc);
  // A write went through: a failure is told anew, and nothing waits for the
  // retry interval.
  void Succeeded();
  // The record.db row of an id: itself, the row a kept record went to, or
  // -1 for a record still kept or spilled to the held file.
  int RowOf(int id) const;
  // Runs op(db, row) on the row of an id outside memory: in record.db, or
  // in the held file for a record spilled there. Answers op's answer, 0
  // when the id has no such row.
  template <class Op>
  int OnRow(int id, Op op);
  // The session id of each row of the held file that has one.
  std::map<int, int> SpilledByHeldRow() const;
  // The held file stays for now (record.db refuses it): the rows a former
  // session left in it get session ids, so that they are found, read,
  // updated and deleted like those spilled in this one.
  void AdoptHeld(CRecordDB& held);
  // The newest record of a standing notice's kind and sender that still
  // waits for an answer, here or in record.db; -1 when none.
  int WaitingNotice(const ChatMessageRecord& record);
  // A standing notice while an earlier one still waits: the record becomes
  // that one (with the newer text, when it brings any); false when none
  // waits.
  bool KeepWaitingNotice(ChatMessageRecord& record);
  // Whether a record held here matches a search's JID key and type bits.
  static bool Matches(const MessageRecord& r, const std::string& key, int includeCC, int typeBits);
  // Reads the row of an id that is not held here; the record keeps the id.
  template <class Record, class Read>
  int ReadRow(int id, Record& record, Read read) {
    if (!OnRow(id, [&](CRecordDB& db, int row) { return read(db, row, record); })) return 0;
    record.ID = id;
    return 1;
  }
  void Cache(int id, Cached&& record);
  MessageRecord* Find(int id);
  ChatMessageRecord* FindChat(int id);
  ViewMessageRecord* FindMedia(int id);

  UserSource m_userSource;
  NameSource m_nameSource;
  std::map<int, Cached> m_cache;
  std::deque<int> m_order;  // oldest first
  std::map<int, Cached> m_kept;  // not stored yet, by session id (oldest first)
  std::map<int, int> m_storedAs;  // kept id -> row once stored, where the two differ
  std::map<int, int> m_spilled;   // session id -> its row in the held file
  // Inserted in the batch's transaction, not committed yet, by row id.
  std::map<int, Cached> m_uncommitted;
  int m_nextSessionId = kSessionIdBase;
  bool m_failing = false;  // told; quiet until a store works
  // Records given up in the run of losses going on (neither file took
  // them); told when it begins and when it ends (the next record kept or
  // stored, or the session's end).
  size_t m_lostInRun = 0;
  size_t m_lossesTold = 0;  // see LossesTold; until the session's end
  uint64_t m_spillRetryAt = 0;  // the held file refused the kept records: left alone until then
  bool m_batch = false;     // a batch is open
  bool m_batchTx = false;   // its transaction was begun
  int m_lastError = 0;      // why the last write failed (an SQLite code)
  uint64_t m_retryAt = 0;      // record.db is left alone until then (0: not)
  uint64_t m_heldRetryAt = 0;  // the held file is left alone until then
  bool m_heldDone = false;  // no held file waits (looked, or taken back)
  bool m_heldAdopted = false;  // every row of the held file has a session id
  // Spilled ids deleted by the user that the held file did not let go:
  // hidden, and deleted from record.db once they are there.
  std::set<int> m_removedHeld;
  std::unique_ptr<HeldFile> m_held;
  WriteFailureHandler m_onWriteFailure;
};
