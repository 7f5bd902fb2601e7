// record.db: the message history of one user. A thin synchronous wrapper: one
// object per operation (open, run, close). Search results go row by row to a
// notify window with WM_RECORD_ROW, sent synchronously. UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/store/Records.h"
#include "app/store/Sqlite.h"
#include "platform/Window.h"

// Sent during Search: wParam kRecordTypeMedia with a ViewMessageRecord*,
// kRecordTypeChat with a ChatMessageRecord* of Type 1 or 5 (valid only during
// the call), 0 after the last row.
constexpr UINT WM_RECORD_ROW = WM_USER + 106;

// Schema version of a new record.db.
inline constexpr const char* kRecordDbVersion = "2.0";

// Told once when a record.db found damaged (when it is opened, or in use:
// an insert or a query reported corruption) was moved aside (to keptAs) and
// replaced by a new one; the program shows the user a notice. Called on the
// thread that found the damage.
using RecordDbDamagedHandler = std::function<void(const std::string& user, const std::string& keptAs)>;
void SetRecordDbDamagedHandler(RecordDbDamagedHandler handler);
// The text for the user when that happened.
std::string RecordDbDamagedNotice(const std::string& keptAs);

// record.db stays open for the session: each thread that uses it keeps one
// connection, which CRecordDB objects borrow. At log-off the connections
// are closed (this thread's at once, the others' at their next use).
void CloseRecordDatabases();
// A session begins: which files' counters were read before, and the marks
// beside them, are read again. Between two sessions another program may
// log the account in and give IDs of its own.
void ForgetRecordDbCounters();

namespace recorddb {
using DamagedHandler = RecordDbDamagedHandler;
// The calling thread's connection to path, when it has one.
SqliteDb* Borrow(const std::string& path);
SqliteDb* Keep(const std::string& path, std::unique_ptr<SqliteDb> db);
// Drops every connection to path (this thread's now, the others' later).
void Forget(const std::string& path);
void NotifyDamaged(const std::string& user, const std::string& keptAs);
}  // namespace recorddb

class CRecordDB {
 public:
  explicit CRecordDB(HWND notify = nullptr);
  CRecordDB(const CRecordDB&) = delete;
  CRecordDB& operator=(const CRecordDB&) = delete;
  virtual ~CRecordDB();

  // Opens (creating it when missing) record.db of the user. A database that
  // is busy, locked or cannot be read makes Open answer 0 and stays as it
  // is (a lock of another program is not waited for); a file that is not a
  // database is moved aside and replaced, and the damaged handler told.
  // A file made anew (replacing one, here or in use, or one gone) gives
  // IDs above every ID the file before it gave: its sqlite_sequence where
  // that could be read, every ID handed out or read in this process, and,
  // where this session never read the file's own counter (damaged when
  // first opened, or gone), the mark kept beside it ("record.db.ids",
  // raised ahead of the IDs given) for what earlier runs, or another
  // program between two sessions, gave.
  // The connection is the session's (see CloseRecordDatabases): Close only
  // gives it back.
  int Open(const char* user, HWND notify);
  // Opens (creating it when missing) the file of the user's held messages
  // (HeldRecordsPath) with record.db's schema, on a connection of this
  // object's own.
  int OpenHeld(const char* user);
  void Close();
  // Why the last Open or insert that failed did (an SQLite primary code).
  int LastError() const { return m_nLastError; }
  bool IsOpen() const { return m_pDb && m_pDb->IsOpen(); }
  // Closes and deletes that user's record.db.
  int DeleteDatabase(const char* user);

  int InsertChatRecord(ChatMessageRecord& record, int& rowId);
  int InsertMediaRecord(ViewMessageRecord& record, int& rowId);
  // The same under the ID id (a row of a transaction that was rolled back
  // goes back under the ID it had); fails when a row has that ID.
  int InsertChatRecordAs(ChatMessageRecord& record, int id, int& rowId);
  int InsertMediaRecordAs(ViewMessageRecord& record, int id, int& rowId);

  // Inserts every row of source's records (oldest first) as new rows of
  // this one, each column as source stores it (nothing converted or escaped
  // again); rows receives (source ID, new ID) for each. Answers 1 when all
  // of source was read, 2 when reading it stopped early (what was read went
  // across), 0 when an insert failed (LastError says why). A record.db
  // found damaged by an insert is moved aside and replaced (the damaged
  // handler told), and the copy starts over in the new file, in a
  // transaction of its own when one was open.
  int CopyRecordsFrom(CRecordDB& source, std::vector<std::pair<int, int>>& rows);

  // A transaction on the session's connection, across CRecordDB objects:
  // Begin (nothing when one is open already), then Commit, which answers 0
  // (LastError says why) when the transaction did not last, with nothing of
  // it kept. Rollback drops it.
  int Begin();
  int Commit();
  void Rollback();
  bool InTransaction();

  int GetRecord(int id, MessageRecord& record);
  int GetChatRecord(int id, ChatMessageRecord& record);
  int GetMediaRecord(int id, ViewMessageRecord& record);

  // jid and text may be null; cursor is the exclusive upper bound of ID
  // (-1 none) and receives the lowest ID delivered; lowerId inclusive (-1
  // none); limit -1 none; typeBits an OR of kTypeBitsChat, kTypeBitsMedia and kTypeBitsSystem.
  int Search(const char* jid, int includeCC, const char* text, int& cursor, int lowerId, int limit,
             int typeBits);
  int SetFlags(const char* jid, int includeCC, int lowestId, int highestId, int flag);
  int FindBySessionMessage(int32_t session, uint16_t message, std::vector<int>& ids);
  // The IDs of the records from that sender (compared in its stored form,
  // StoredSender) with that Type, SubType and Flag, newest first; 0 when
  // they cannot be read.
  int FindNotices(const CJabberID& sender, int type, int subType, int flag, std::vector<int>& ids);
  // The ID of every record, oldest first; 0 when they cannot be read.
  int ListIds(std::vector<int>& ids);

  int GetFlag(int id, int& value);
  int GetType(int id, int& value);
  int GetLock(int id, int& value);
  int GetDataSize(int id, int& value);
  int SetFlag(int id, int value);
  int SetLock(int id, int value);
  int SetDataSize(int id, int value);
  int SetFileName(int id, const char* text);
  int SetMessage(int id, const char* text);
  int SetMatter(int id, const char* text);
  // An own text that did not go: FromType 1 (a failed send) with its reason.
  int SetSendFailed(int id, const char* reason);
  int MarkSenderFlags(const CJabberID& jid, int oldFlag, int newFlag);

  int DeleteRecord(int id);
  int DeleteUnlocked();
  int ListByFlagType(std::vector<int>& ids, int flag, int type);

  std::string GetString(const char* name, const char* def);
  int SetString(const char* name, const char* value);
  int UpdateString(const char* name, const char* value);

  // How a JID is kept in the Sender column (and compared by Search).
  static std::string StoredSender(const CJabberID& sender);
  // The CC text without resources.
  static std::string StoredCC(const std::string& cc);

 protected:
  virtual void OnMediaRow(ViewMessageRecord& record);
  virtual void OnChatRow(ChatMessageRecord& record);
  virtual void OnSearchEnd();

 private:
  // idsAbove > 0: the first record's ID is the one after it.
  int CreateSchema(int64_t idsAbove);
  // asId > 0: under that ID.
  int Insert(MessageRecord& record, bool media, int& rowId, int asId, bool retried = false);
  int CopyRecordsFrom(CRecordDB& source, std::vector<std::pair<int, int>>& rows, bool retried);
  // Opens (creating or rebuilding) the file at path on db.
  int OpenFile(SqliteDb& db, const std::string& path);
  // After a failure with rc: a damaged file is moved aside, a new one is
  // opened, and the user told; true when a new database is open.
  bool Recover(int rc);
  // Records why an Open or an insert fails; answers 0.
  int Fail(int rc);
  // IDs read from record.db: the session may name them from now on, so a
  // file that replaces it goes on above them (see Open).
  void NoteRead(int64_t id);
  void NoteRead(const std::vector<int>& ids);
  SqliteDb& Db() {
    static thread_local SqliteDb closed;
    return m_pDb ? *m_pDb : closed;
  }
  int GetColumn(const char* sql, int id, int& value);
  int SetColumn(const char* sql, int id, int value);
  int SetText(const char* sql, int id, const char* text);
  void DeleteMediaFile(int subType, int32_t session, uint16_t message, const std::string& fileName);
  // Reads the version row: 1 with the text (def when missing), 0 on error.
  int ReadVersion(std::string& version, const char* def, int* rc = nullptr);

  SqliteDb* m_pDb = nullptr;  // borrowed from this thread's session connections
  std::unique_ptr<SqliteDb> m_own;  // OpenHeld's
  HWND m_notify = nullptr;
  std::string m_user;
  std::string m_path;  // record.db's (empty for the held file)
  std::string m_filesUser;  // whose voice files a deleted row takes along
  int m_nLastError = 0;  // SQLITE_OK
};
