#include "app/store/RecordDB.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <cstdio>
#include <cstdlib>
#include <variant>

#include <fcntl.h>
#include <unistd.h>

#include "app/store/StorePaths.h"
#include "core/Text.h"

namespace {

const char* const kCreateRecord =
    "create table record(ID INTEGER PRIMARY KEY AUTOINCREMENT, Sender TEXT, SenderNick TEXT, "
    "Receiver TEXT, ReceiverNick TEXT, CC TEXT, CCNick TEXT, FromType INTEGER, SendDate TEXT, "
    "Type INTEGER, Flag INTEGER, Lock INTEGER, SubType INTEGER, SessionID INTEGER, MessageID "
    "INTEGER, ServerID INTEGER, Message TEXT, Matter TEXT, Key TEXT, DataSize INTEGER, FileName "
    "TEXT);";
const char* const kCreateUserList = "create table userlist(ID INTEGER PRIMARY KEY, JID TEXT, Name TEXT);";
const char* const kCreateConf = "create table conf(ID INTEGER PRIMARY KEY, Name TEXT, Value TEXT)";

const char* const kInsert =
    "insert into record(Sender, SenderNick, Receiver, ReceiverNick, CC, CCNick, FromType, "
    "SendDate, Type, Flag, Lock, SubType, SessionID, MessageID, ServerID, Message, Matter, Key, "
    "DataSize, FileName) values(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?);";
// The same under an ID of the caller's (parameter 21).
const char* const kInsertWithId =
    "insert into record(Sender, SenderNick, Receiver, ReceiverNick, CC, CCNick, FromType, "
    "SendDate, Type, Flag, Lock, SubType, SessionID, MessageID, ServerID, Message, Matter, Key, "
    "DataSize, FileName, ID) values(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?);";

// Every column, in the order the readers below expect. The sender's and
// the receiver's names come back whole up to a length no real name reaches
// (room nicknames, room and service names and aliases included), so that
// the megabyte nicknames of rows stored by older versions cost nothing;
// SQLite counts characters.
static_assert(kStoredNameMaxChars == 256, "the nickname columns below");
#define NICK_COLUMN(name) "substr(" name ", 1, 256)"
#define RECORD_COLUMNS                                                                             \
  "ID, Sender, " NICK_COLUMN("SenderNick") ", Receiver, " NICK_COLUMN("ReceiverNick") ", CC, "    \
  "CCNick, FromType, SendDate, Type, Flag, "                                                     \
  "Lock, SubType, SessionID, MessageID, ServerID, Message, Matter, Key, DataSize, FileName"

enum Col {
  cID, cSender, cSenderNick, cReceiver, cReceiverNick, cCC, cCCNick, cFromType, cSendDate, cType,
  cFlag, cLock, cSubType, cSessionID, cMessageID, cServerID, cMessage, cMatter, cKey, cDataSize,
  cFileName
};

const char* const kVersionName = "RecordDBVer";

void ReadBase(const SqliteStmt& st, MessageRecord& r) {
  r.ID = int32_t(st.ColumnInt64(cID));
  r.Sender = CJabberID(st.ColumnAnsi(cSender).c_str());
  r.SenderNick = st.ColumnAnsi(cSenderNick);
  r.Receiver = CJabberID(st.ColumnAnsi(cReceiver).c_str());
  r.ReceiverNick = st.ColumnAnsi(cReceiverNick);
  r.CC = st.ColumnAnsi(cCC);
  r.CCNick = st.ColumnAnsi(cCCNick);
  r.FromType = st.ColumnInt(cFromType);
  r.SendDate = st.ColumnAnsi(cSendDate);
  r.Type = st.ColumnInt(cType);
  r.Flag = st.ColumnInt(cFlag);
  r.Lock = st.ColumnInt(cLock);
}

// The columns chat and media records both have, after the common ones.
template <class Record>
void ReadMessageColumns(const SqliteStmt& st, Record& r) {
  ReadBase(st, r);
  r.SubType = st.ColumnInt(cSubType);
  r.Message = st.ColumnAnsi(cMessage);
  r.Matter = st.ColumnAnsi(cMatter);
  r.Key = st.ColumnAnsi(cKey);
  r.DataSize = st.ColumnInt(cDataSize);
}

void ReadChat(const SqliteStmt& st, ChatMessageRecord& r) { ReadMessageColumns(st, r); }

void ReadMedia(const SqliteStmt& st, ViewMessageRecord& r) {
  ReadMessageColumns(st, r);
  r.SessionID = st.ColumnInt(cSessionID);
  r.MessageID = uint16_t(st.ColumnInt(cMessageID));
  r.ServerID = st.ColumnInt(cServerID);
  r.FileName = st.ColumnAnsi(cFileName);
  r.Host.clear();
}

// Commits are appended to the write-ahead log and synced to the disk only
// at its checkpoints, not at every record: a stored record survives a crash
// of the program at once (the system holds it), and the file stays sound
// when the machine fails; a power loss or a system crash can take the
// records of the last moments before it. An insert then costs no sync, so a
// burst of received messages is not held up by the disk. The log is kept
// beside the file (record.db-wal) with its permissions; the schema and the
// records are as before. A file another connection holds is left in its
// journal mode.
//
// The connection holds the file to itself (see HoldExclusively), so the
// log's index lives in the connection's own memory and no record.db-shm is
// mapped: a page of a mapped file that a full disk cannot back ends the
// program with SIGBUS at the first write into it, where a write through the
// file answers "disk full" and loses nothing.
void UseWriteAheadLog(SqliteDb& db) {
  db.Exec("pragma journal_mode = WAL;");
  db.Exec("pragma synchronous = NORMAL;");
}

// Set before the first read: from then on the connection keeps its lock on
// record.db until it is closed (at log-off), and another program that has
// the file open makes the open fail as busy.
void HoldExclusively(SqliteDb& db) { db.Exec("pragma locking_mode = EXCLUSIVE;"); }

bool IsRoomJid(const CJabberID& jid) { return jid.Server() == g_gateway_chatroom; }

// The highest ID the history of db has given: its sqlite_sequence, else its
// highest row; 0 when neither can be read (a damaged file), or when it
// holds none (*read then says it could be read).
int64_t HighestIdIn(SqliteDb& db, bool* read = nullptr) {
  if (read) *read = false;
  for (const char* sql : {"select seq from sqlite_sequence where name = 'record';", "select max(ID) from record;"}) {
    SqliteStmt st = db.Prepare(sql);
    if (!st || st.Step() != SQLITE_ROW) continue;
    if (read) *read = true;
    if (!st.ColumnIsNull(0)) return st.ColumnInt64(0);
  }
  return 0;
}

// A bound value of a condition built at run time.
struct BoundValue {
  bool text;
  std::string ansi;
  int64_t number;
};

bool BindAll(SqliteStmt& st, const std::vector<BoundValue>& values) {
  for (size_t i = 0; i < values.size(); ++i) {
    const BoundValue& v = values[i];
    bool ok = v.text ? st.BindAnsi(int(i) + 1, v.ansi) : st.BindInt64(int(i) + 1, v.number);
    if (!ok) return false;
  }
  return true;
}

// The JID part of a condition: Sender or Receiver equals the stored form of
// the JID, or (with includeCC) CC matches it by LIKE.
void AddJidCondition(const char* jid, int includeCC, std::vector<std::string>& parts,
                     std::vector<BoundValue>& values) {
  if (!jid || !*jid) return;
  std::string key = CRecordDB::StoredSender(CJabberID(jid));
  parts.push_back(includeCC ? "(Sender = ? or Receiver = ? or CC like ?)"
                            : "(Sender = ? or Receiver = ?)");
  for (int i = includeCC ? 3 : 2; i > 0; --i) values.push_back({true, key, 0});
}

std::string JoinConditions(const std::vector<std::string>& parts) {
  std::string where;
  for (size_t i = 0; i < parts.size(); ++i) {
    where += i == 0 ? " where " : " and ";
    where += parts[i];
  }
  return where;
}

}  // namespace

namespace recorddb {

namespace {

// The session's connections, one per thread that uses record.db: opening
// the file costs more than a page of history, so it is opened once per
// session and thread, and closed at log-off.
struct Pooled {
  std::string path;
  std::unique_ptr<SqliteDb> db;
  unsigned generation;
};
std::atomic<unsigned> g_generation{1};
thread_local std::vector<Pooled> t_pool;

std::mutex g_noticeMu;
DamagedHandler g_onDamaged;

// The highest ID each record.db has given in this process (read when it
// opens, raised at each insert), so that a file replaced under the session
// goes on above every ID the session may still name.
std::mutex g_idsMu;
std::map<std::string, int64_t> g_highestId;
// The record.db files whose own counter this session has read while they
// were sound, or which it made: every ID they gave is known here since.
// Between sessions another program may log the account in and give IDs of
// its own: the next session reads the counter, or the mark, again
// (ForgetRecordDbCounters).
std::set<std::string> g_counterRead;

void NoteHighestId(const std::string& path, int64_t id) {
  std::lock_guard<std::mutex> lock(g_idsMu);
  int64_t& highest = g_highestId[path];
  highest = std::max(highest, id);
}

int64_t HighestId(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_idsMu);
  auto it = g_highestId.find(path);
  return it == g_highestId.end() ? 0 : it->second;
}

// Beside each record.db of a user, "record.db.ids" holds a number above
// every ID that record.db has given, in this run or an earlier one: a
// record.db made anew goes on above it even when the file it replaces
// cannot tell its own (a counter damaged, a file gone before the session
// starts). It is raised, and synced, before an ID above it is given, by a
// step ahead, so that a burst of records costs one write in kIdStep.
constexpr int64_t kIdStep = 4096;
constexpr int64_t kIdLimit = 0x7FFFFFFF;  // a record's ID is 32 bits
constexpr size_t kIdMarkWidth = 20;      // digits, zero-padded: the file never changes its size
// As last read or written in this session, by record.db's path.
std::map<std::string, int64_t> g_idMark;

std::string IdMarkPath(const std::string& path) { return path + ".ids"; }

// The number the file holds; 0 when there is none or it is not one.
int64_t ReadIdMark(const std::string& path) {
  const int fd = ::open(NativePath(IdMarkPath(path)).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[kIdMarkWidth + 2] = {0};
  const ssize_t n = ::read(fd, text, kIdMarkWidth + 1);
  ::close(fd);
  if (n <= 0) return 0;
  int64_t value = 0;
  size_t digits = 0;
  for (ssize_t i = 0; i < n && text[i] != '\n'; ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
    value = value * 10 + (text[i] - '0');
    if (value > kIdLimit) return 0;
    ++digits;
  }
  return digits ? value : 0;
}

// Writes the number in place and syncs it (and the folder, for a new file).
bool WriteIdMark(const std::string& path, int64_t value) {
  const std::string native = NativePath(IdMarkPath(path));
  const bool existed = ::access(native.c_str(), F_OK) == 0;
  const int fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  char text[kIdMarkWidth + 2];
  std::snprintf(text, sizeof text, "%020lld\n", static_cast<long long>(value));
  bool ok = ::pwrite(fd, text, kIdMarkWidth + 1, 0) == ssize_t(kIdMarkWidth + 1) && ::fsync(fd) == 0;
  ::close(fd);
  if (ok && !existed) {
    const size_t slash = native.find_last_of('/');
    const int dir = ::open(slash == std::string::npos ? "." : native.substr(0, slash).c_str(),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
      ::fsync(dir);
      ::close(dir);
    }
  }
  return ok;
}

// The mark of record.db at path (read once per session). g_idsMu held.
int64_t& IdMarkLocked(const std::string& path) {
  auto it = g_idMark.find(path);
  if (it == g_idMark.end()) it = g_idMark.emplace(path, ReadIdMark(path)).first;
  return it->second;
}

// Before record.db at path gives (or takes) the ID id: the mark is above it.
// A mark that cannot be written is not tried again before the next step:
// the records are stored all the same.
void RaiseIdMark(const std::string& path, int64_t id) {
  std::lock_guard<std::mutex> lock(g_idsMu);
  int64_t& mark = IdMarkLocked(path);
  if (id <= mark) return;
  mark = std::min(kIdLimit, id + kIdStep);
  WriteIdMark(path, mark);
}

// Before an insert into record.db at path: the next ID it gives is covered.
void CoverNextId(const std::string& path) { RaiseIdMark(path, HighestId(path) + 1); }

// The counter of record.db at path was read: its highest ID is known.
void NoteCounterRead(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_idsMu);
  g_counterRead.insert(path);
}

// What a record.db made anew at path goes on above: every ID known to this
// process, and, where the file before it could not tell its own (damaged,
// or gone before this process read it), the mark of earlier runs.
int64_t IdsAboveForNewFile(const std::string& path) {
  int64_t highest = HighestId(path);
  std::lock_guard<std::mutex> lock(g_idsMu);
  if (!g_counterRead.count(path)) highest = std::max(highest, IdMarkLocked(path));
  return highest;
}

void DropStale() {
  const unsigned now = g_generation.load();
  t_pool.erase(std::remove_if(t_pool.begin(), t_pool.end(),
                              [&](const Pooled& p) { return p.generation != now || !p.db->IsOpen(); }),
               t_pool.end());
}

}  // namespace

SqliteDb* Borrow(const std::string& path) {
  DropStale();
  for (Pooled& p : t_pool)
    if (p.path == path) return p.db.get();
  return nullptr;
}

SqliteDb* Keep(const std::string& path, std::unique_ptr<SqliteDb> db) {
  DropStale();
  t_pool.push_back({path, std::move(db), g_generation.load()});
  return t_pool.back().db.get();
}

void Forget(const std::string& path) {
  t_pool.erase(std::remove_if(t_pool.begin(), t_pool.end(), [&](const Pooled& p) { return p.path == path; }),
               t_pool.end());
  // Other threads drop theirs at their next use.
  ++g_generation;
}

void NotifyDamaged(const std::string& user, const std::string& keptAs) {
  DamagedHandler handler;
  {
    std::lock_guard<std::mutex> lock(g_noticeMu);
    handler = g_onDamaged;
  }
  if (handler) handler(user, keptAs);
}

}  // namespace recorddb

void CloseRecordDatabases() {
  recorddb::t_pool.clear();
  ++recorddb::g_generation;
}

void ForgetRecordDbCounters() {
  std::lock_guard<std::mutex> lock(recorddb::g_idsMu);
  recorddb::g_counterRead.clear();
  recorddb::g_idMark.clear();
}

std::string RecordDbDamagedNotice(const std::string& keptAs) {
  return "聊天记录文件已损坏，无法继续使用。原文件已保留为：\r\n" + keptAs +
         "\r\n新的聊天记录从现在起保存在新文件中。";
}

void SetRecordDbDamagedHandler(RecordDbDamagedHandler handler) {
  std::lock_guard<std::mutex> lock(recorddb::g_noticeMu);
  recorddb::g_onDamaged = std::move(handler);
}

CRecordDB::CRecordDB(HWND notify) : m_notify(notify) {}

CRecordDB::~CRecordDB() { Close(); }

std::string CRecordDB::StoredSender(const CJabberID& sender) {
  if (IsRoomJid(sender)) {
    std::string full = sender.Full();
    XmlEscape(full);
    return full;
  }
  return sender.Partial();
}

std::string CRecordDB::StoredCC(const std::string& cc) {
  std::string out;
  out.reserve(cc.size());
  bool inResource = false;
  for (char c : cc) {
    if (c == ';') inResource = false;
    else if (c == '/') inResource = true;
    if (!inResource) out += c;
  }
  return out;
}

int CRecordDB::ReadVersion(std::string& version, const char* def, int* rc) {
  const int result = ReadConfValue(Db(), kVersionName, def, version);
  if (rc) *rc = result;
  return result == SQLITE_OK ? 1 : 0;
}

int CRecordDB::CreateSchema(int64_t idsAbove) {
  SqliteTransaction tx(Db());
  if (!tx.Began()) return 0;
  for (const char* sql : {kCreateRecord, kCreateUserList, kCreateConf}) {
    if (Db().Exec(sql) != SQLITE_OK) return 0;
  }
  if (!SetString(kVersionName, kRecordDbVersion)) return 0;
  if (idsAbove > 0) {
    // The first record gets the ID after idsAbove.
    SqliteStmt st = Db().Prepare("insert into sqlite_sequence(name, seq) values('record', ?);");
    if (!st || !st.BindInt64(1, idsAbove) || !st.Run()) return 0;
  }
  return tx.Commit() ? 1 : 0;
}

int CRecordDB::Open(const char* user, HWND notify) {
  if (IsOpen()) return 1;
  if (!user || !*user || !IsSafeUserName(user)) return 0;
  m_user = user;
  m_filesUser = user;
  m_notify = notify;
  const std::string path = RecordDbPath(m_user);
  m_path = path;
  // The session's connection of this thread, when it has one.
  if ((m_pDb = recorddb::Borrow(path))) return 1;
  auto db = std::make_unique<SqliteDb>();
  if (!OpenFile(*db, path)) return 0;
  m_pDb = recorddb::Keep(path, std::move(db));
  return 1;
}

int CRecordDB::OpenHeld(const char* user) {
  if (IsOpen()) return 1;
  if (!user || !IsSafeUserName(user)) return Fail(SQLITE_CANTOPEN);
  const std::string path = HeldRecordsPath(user);
  if (path.empty()) return Fail(SQLITE_CANTOPEN);
  // No user folder is made for it, and a damaged one is not replaced in use.
  m_user.clear();
  m_path.clear();
  // The voice file of a record deleted from it is the user's.
  m_filesUser = user;
  auto db = std::make_unique<SqliteDb>();
  if (!OpenFile(*db, path)) return 0;
  m_own = std::move(db);
  m_pDb = m_own.get();
  return 1;
}

int CRecordDB::OpenFile(SqliteDb& db, const std::string& path) {
  if (!m_user.empty()) EnsureUserFolder(m_user);
  // Only the window's thread uses these files: a lock another program holds
  // fails the operation at once, and the message store tries again later.
  db.DoNotWait();
  SqliteDb* const saved = m_pDb;
  m_pDb = &db;  // the helpers below work on Db()
  struct Restore {
    CRecordDB* self;
    SqliteDb* saved;
    ~Restore() { self->m_pDb = saved; }
  } restore{this, saved};

  if (PathExists(path)) {
    if (const int rc = db.Open(path, false); rc != SQLITE_OK) return Fail(rc);
    HoldExclusively(db);
    RestrictToOwner(path);
    // Only a version table that is really missing, or a version actually
    // read below 1.0, replaces the file. A busy, locked or unreadable
    // database is left alone and Open fails.
    bool rebuild = false;
    int rc = SQLITE_OK;
    std::string version;
    if (ReadVersion(version, "0.0", &rc)) {
      rebuild = std::atof(version.c_str()) < 1.0;
    } else if (rc == SQLITE_ERROR) {
      // The version query could not be prepared: see whether conf is there.
      if (!db.TableExists("conf", rc) && rc == SQLITE_OK) rebuild = true;
      else if (rc == SQLITE_OK) rc = SQLITE_ERROR;
    }
    const bool damaged = rc != SQLITE_OK && SqliteFileIsDamaged(rc);
    // The IDs the file gave, read where they can be: a file that replaces
    // it goes on above them.
    if (!m_path.empty()) {
      bool read = false;
      recorddb::NoteHighestId(path, HighestIdIn(db, &read));
      // What a damaged file answers is no count of what it gave.
      if (read && rc == SQLITE_OK) recorddb::NoteCounterRead(path);
    }
    if (rc != SQLITE_OK) {
      db.Close();
      if (!damaged) return Fail(rc);
      rebuild = true;
    }
    if (!rebuild) {
      UseWriteAheadLog(db);
      return 1;
    }
    db.Close();
    // An empty file holds nothing to keep; anything else is kept beside.
    std::string keptAs;
    if (FileSizeOf(path) != 0) {
      if (!MoveAside(path, &keptAs)) return Fail(SQLITE_CANTOPEN);
      // The user hears of a damaged history, and where the old file is.
      if (damaged && !m_user.empty()) recorddb::NotifyDamaged(m_user, keptAs);
    }
  }
  if (!PathExists(path)) CreatePrivateFile(path);
  if (const int rc = db.Open(path, true); rc != SQLITE_OK) return Fail(rc);
  HoldExclusively(db);
  RestrictToOwner(path);
  // A new file goes on above every ID a file before it gave: the session
  // may still name records by them (cached, shown, deleted), and so may
  // what an earlier run kept (the mark beside it).
  if (!CreateSchema(m_path.empty() ? 0 : recorddb::IdsAboveForNewFile(path))) {
    const int rc = db.ErrorCode();
    db.Close();
    return Fail(rc);
  }
  // Made here: every ID it gives is known from now on.
  if (!m_path.empty()) recorddb::NoteCounterRead(path);
  UseWriteAheadLog(db);
  return 1;
}

bool CRecordDB::Recover(int rc) {
  if (!SqliteFileIsDamaged(rc & 0xFF) || m_user.empty()) return false;
  // Damaged inside a table while its header is sound: every insert would
  // fail for as long as the file stays. It is kept beside, a new one
  // starts, and the user is told once.
  const std::string path = RecordDbPath(m_user);
  // Its sqlite_sequence, where the damage lets it be read; the IDs it gave
  // in this session are known anyway.
  if (m_pDb) recorddb::NoteHighestId(path, HighestIdIn(*m_pDb));
  m_pDb = nullptr;
  recorddb::Forget(path);
  std::string keptAs;
  if (!MoveAside(path, &keptAs)) return false;
  recorddb::NotifyDamaged(m_user, keptAs);
  auto db = std::make_unique<SqliteDb>();
  if (!OpenFile(*db, path)) return false;
  m_pDb = recorddb::Keep(path, std::move(db));
  return true;
}

void CRecordDB::Close() {
  m_pDb = nullptr;
  m_own.reset();
}

void CRecordDB::NoteRead(int64_t id) {
  if (!m_path.empty() && id > 0) recorddb::NoteHighestId(m_path, id);
}

void CRecordDB::NoteRead(const std::vector<int>& ids) {
  if (!ids.empty()) NoteRead(*std::max_element(ids.begin(), ids.end()));
}

int CRecordDB::Fail(int rc) {
  m_nLastError = rc == SQLITE_OK ? SQLITE_ERROR : rc & 0xFF;
  return 0;
}

int CRecordDB::DeleteDatabase(const char* user) {
  Close();
  if (!user || !*user || !IsSafeUserName(user)) return 0;
  const std::string path = RecordDbPath(user);
  recorddb::Forget(path);
  if (!RemoveFile(path)) return 0;
  // A log left beside would be read into the next file of that name.
  for (const char* suffix : {"-wal", "-shm", "-journal"}) RemoveFile(path + suffix);
  return 1;
}

int CRecordDB::Insert(MessageRecord& record, bool media, int& rowId, int asId, bool retried) {
  rowId = -1;
  if (!IsOpen()) return Fail(SQLITE_MISUSE);
  // Prepared once per connection and kept: a burst of messages pays for
  // the statement once.
  SqliteStmt* kept = Db().Kept(asId > 0 ? kInsertWithId : kInsert);
  if (!kept) {
    const int rc = Db().ErrorCode();
    if (!retried && Recover(rc)) return Insert(record, media, rowId, asId, true);
    return Fail(rc);
  }
  SqliteStmt& st = *kept;
  if (!m_path.empty()) {
    if (asId > 0) recorddb::RaiseIdMark(m_path, asId);
    else recorddb::CoverNextId(m_path);
  }
  std::string receiver = IsRoomJid(record.Sender) ? record.Receiver.Full() : record.Receiver.Partial();
  bool ok = st.BindAnsi(1, StoredSender(record.Sender)) && st.BindAnsi(2, record.SenderNick) &&
            st.BindAnsi(3, receiver) && st.BindAnsi(4, record.ReceiverNick) &&
            st.BindAnsi(5, StoredCC(record.CC)) && st.BindAnsi(6, record.CCNick) &&
            st.BindInt(7, record.FromType) && st.BindAnsi(8, record.SendDate) &&
            st.BindInt(9, record.Type) && st.BindInt(10, record.Flag) && st.BindInt(11, record.Lock);
  if (ok && media) {
    auto& r = static_cast<ViewMessageRecord&>(record);
    ok = st.BindInt(12, r.SubType) && st.BindInt(13, r.SessionID) && st.BindInt(14, r.MessageID) &&
         st.BindInt(15, r.ServerID) && st.BindAnsi(16, r.Message) && st.BindAnsi(17, r.Matter) &&
         st.BindAnsi(18, r.Key) && st.BindInt(19, r.DataSize) && st.BindAnsi(20, r.FileName);
  } else if (ok) {
    auto& r = static_cast<ChatMessageRecord&>(record);
    // FileName stays NULL for a chat record (the kept statement may hold a
    // media record's name from before).
    ok = st.BindInt(12, r.SubType) && st.BindInt(13, 0) && st.BindInt(14, 0) &&
         st.BindInt(15, 0) && st.BindAnsi(16, r.Message) && st.BindAnsi(17, r.Matter) &&
         st.BindAnsi(18, r.Key) && st.BindInt(19, r.DataSize) && st.BindNull(20);
  }
  if (ok && asId > 0) ok = st.BindInt(21, asId);
  if (!ok) {
    const int rc = Db().ErrorCode();
    st.Reset();
    return Fail(rc);
  }
  const int step = st.Step();
  st.Reset();
  if (step != SQLITE_DONE) {
    // A damaged file is replaced and the record goes into the new one.
    if (!retried && Recover(step)) return Insert(record, media, rowId, asId, true);
    return Fail(step);
  }
  rowId = int(Db().LastInsertRowId());
  record.ID = rowId;
  if (!m_path.empty()) {
    recorddb::NoteHighestId(m_path, rowId);
    // A file whose counter said less than it gave.
    recorddb::RaiseIdMark(m_path, rowId);
  }
  return 1;
}

int CRecordDB::InsertChatRecord(ChatMessageRecord& record, int& rowId) {
  return Insert(record, false, rowId, -1);
}

int CRecordDB::InsertMediaRecord(ViewMessageRecord& record, int& rowId) {
  return Insert(record, true, rowId, -1);
}

int CRecordDB::InsertChatRecordAs(ChatMessageRecord& record, int id, int& rowId) {
  return Insert(record, false, rowId, id);
}

int CRecordDB::InsertMediaRecordAs(ViewMessageRecord& record, int id, int& rowId) {
  return Insert(record, true, rowId, id);
}

int CRecordDB::CopyRecordsFrom(CRecordDB& source, std::vector<std::pair<int, int>>& rows) {
  return CopyRecordsFrom(source, rows, false);
}

int CRecordDB::CopyRecordsFrom(CRecordDB& source, std::vector<std::pair<int, int>>& rows, bool retried) {
  rows.clear();
  if (!IsOpen() || !source.IsOpen()) return Fail(SQLITE_MISUSE);
  const bool inTransaction = Db().InTransaction();
  // Every column as it is stored: the escaped room sender, the names and
  // the texts go across byte for byte, and a NULL stays NULL.
  SqliteStmt read = source.Db().Prepare(
      "select ID, Sender, SenderNick, Receiver, ReceiverNick, CC, CCNick, FromType, SendDate, Type, "
      "Flag, Lock, SubType, SessionID, MessageID, ServerID, Message, Matter, Key, DataSize, FileName "
      "from record order by ID;");
  if (!read) return Fail(source.Db().ErrorCode());
  SqliteStmt* write = Db().Kept(kInsert);
  if (!write) return Fail(Db().ErrorCode());
  int rc;
  while ((rc = read.Step()) == SQLITE_ROW) {
    bool ok = true;
    if (!m_path.empty()) recorddb::CoverNextId(m_path);
    for (int c = 1; ok && c <= 20; ++c) ok = write->BindColumn(c, read, c);
    const int step = ok ? write->Step() : Db().ErrorCode();
    write->Reset();
    if (step != SQLITE_DONE) {
      // A record.db damaged inside its table refuses every row, for as
      // long as it stays: it is kept beside and replaced, as an insert
      // that meets the damage does, and the rows go into the new one (in
      // a transaction of their own when the caller had begun one; what
      // the damaged file took of them went with it).
      if (!retried && Recover(step) && (!inTransaction || Begin())) return CopyRecordsFrom(source, rows, true);
      return Fail(step == SQLITE_OK ? SQLITE_ERROR : step);
    }
    rows.emplace_back(int(read.ColumnInt64(0)), int(Db().LastInsertRowId()));
    if (!m_path.empty()) {
      recorddb::NoteHighestId(m_path, rows.back().second);
      recorddb::RaiseIdMark(m_path, rows.back().second);
    }
  }
  // Reading stopped early: what was read went across, the rest did not.
  return rc == SQLITE_DONE ? 1 : 2;
}

int CRecordDB::Begin() {
  if (!IsOpen()) return Fail(SQLITE_MISUSE);
  if (Db().InTransaction()) return 1;
  if (const int rc = Db().Exec("begin immediate;"); rc != SQLITE_OK) return Fail(rc);
  return 1;
}

int CRecordDB::Commit() {
  if (!IsOpen()) return Fail(SQLITE_MISUSE);
  // Rolled back already (a failure inside it, or the connection replaced).
  if (!Db().InTransaction()) return Fail(SQLITE_ABORT);
  if (const int rc = Db().Exec("commit;"); rc != SQLITE_OK) {
    if (Db().InTransaction()) Db().Exec("rollback;");
    return Fail(rc);
  }
  return 1;
}

void CRecordDB::Rollback() {
  if (IsOpen() && Db().InTransaction()) Db().Exec("rollback;");
}

bool CRecordDB::InTransaction() { return IsOpen() && Db().InTransaction(); }

int CRecordDB::GetRecord(int id, MessageRecord& record) {
  SqliteStmt st = Db().Prepare("select " RECORD_COLUMNS " from record where ID = ?;");
  if (!st || !st.BindInt(1, id) || st.Step() != SQLITE_ROW) return 0;
  ReadBase(st, record);
  NoteRead(record.ID);
  return 1;
}

int CRecordDB::GetChatRecord(int id, ChatMessageRecord& record) {
  SqliteStmt st = Db().Prepare("select " RECORD_COLUMNS " from record where ID = ?;");
  if (!st || !st.BindInt(1, id) || st.Step() != SQLITE_ROW) return 0;
  int type = st.ColumnInt(cType);
  if (type != kRecordTypeChat && type != kRecordTypeSystem) return 0;
  ReadChat(st, record);
  NoteRead(record.ID);
  return 1;
}

int CRecordDB::GetMediaRecord(int id, ViewMessageRecord& record) {
  SqliteStmt st = Db().Prepare("select " RECORD_COLUMNS " from record where ID = ?;");
  if (!st || !st.BindInt(1, id) || st.Step() != SQLITE_ROW) return 0;
  if (st.ColumnInt(cType) != kRecordTypeMedia) return 0;
  ReadMedia(st, record);
  NoteRead(record.ID);
  return 1;
}

int CRecordDB::Search(const char* jid, int includeCC, const char* text, int& cursor, int lowerId,
                      int limit, int typeBits) {
  if (!IsOpen()) return 0;
  // Rows are read a chunk at a time and the statement is finished before
  // they are delivered, so a window that writes to the history from its row
  // handler (on this same thread) never waits on this search's read lock.
  constexpr int kChunk = 256;
  if (limit < 0) limit = -1;  // SQL takes any negative limit as none
  using Row = std::variant<ChatMessageRecord, ViewMessageRecord, int>;  // int: unknown Type
  int delivered = 0;
  bool complete = true;
  for (bool first = true;; first = false) {
    int want = limit == -1 ? kChunk : std::min(kChunk, limit - delivered);
    if (want <= 0) break;
    std::vector<std::string> parts;
    std::vector<BoundValue> values;
    AddJidCondition(jid, includeCC, parts, values);
    if (typeBits) {
      std::string types;
      const auto add = [&types](int type) { types += (types.empty() ? "" : ", ") + std::to_string(type); };
      if (typeBits & kTypeBitsChat) add(kRecordTypeChat);
      if (typeBits & kTypeBitsMedia) add(kRecordTypeMedia);
      if (typeBits & kTypeBitsSystem) add(kRecordTypeSystem);
      if (!types.empty()) parts.push_back("Type in (" + types + ")");
    }
    if (text && *text) {
      parts.push_back("Message like ?");
      values.push_back({true, std::string("%") + text + "%", 0});
    }
    if (cursor != -1) {
      parts.push_back("ID < ?");
      values.push_back({false, {}, cursor});
    }
    if (lowerId != -1) {
      parts.push_back("ID >= ?");
      values.push_back({false, {}, lowerId});
    }
    std::string sql = "select " RECORD_COLUMNS " from record" + JoinConditions(parts) + " order by ID desc";
    sql += " limit ?";
    values.push_back({false, {}, want});
    std::vector<std::pair<int, Row>> rows;
    int rc;
    {
      SqliteStmt st = Db().Prepare(sql.c_str());
      if (!st || !BindAll(st, values)) {
        if (first) return 0;
        complete = false;
        break;
      }
      while ((rc = st.Step()) == SQLITE_ROW) {
        int id = int(st.ColumnInt64(cID));
        int type = st.ColumnInt(cType);
        if (type == kRecordTypeMedia) {
          ViewMessageRecord r;
          ReadMedia(st, r);
          rows.emplace_back(id, std::move(r));
        } else if (type == kRecordTypeChat || type == kRecordTypeSystem) {
          ChatMessageRecord r;
          ReadChat(st, r);
          rows.emplace_back(id, std::move(r));
        } else {
          rows.emplace_back(id, type);
          break;
        }
      }
    }
    if (!rows.empty()) NoteRead(rows.front().first);  // the highest, newest first
    bool stopped = false;
    for (auto& [id, row] : rows) {
      cursor = id;
      if (auto* chat = std::get_if<ChatMessageRecord>(&row)) {
        OnChatRow(*chat);
      } else if (auto* media = std::get_if<ViewMessageRecord>(&row)) {
        OnMediaRow(*media);
      } else {
        stopped = true;  // a row of an unknown Type ends the delivery
      }
    }
    if (stopped || (rc != SQLITE_DONE && rc != SQLITE_ROW)) {
      complete = false;
      if (!stopped) Recover(rc);  // a damaged file is kept beside and replaced
      break;
    }
    delivered += int(rows.size());
    if (int(rows.size()) < want) break;
  }
  // The end message goes even when delivery stopped early, so that a
  // window waiting for it is never left waiting.
  OnSearchEnd();
  return complete ? 1 : 0;
}

int CRecordDB::SetFlags(const char* jid, int includeCC, int lowestId, int highestId, int flag) {
  if (!IsOpen()) return 0;
  std::vector<std::string> parts;
  std::vector<BoundValue> values{{false, {}, flag}};
  AddJidCondition(jid, includeCC, parts, values);
  if (lowestId != -1) {
    parts.push_back("ID >= ?");
    values.push_back({false, {}, lowestId});
  }
  if (highestId != -1) {
    parts.push_back("ID <= ?");
    values.push_back({false, {}, highestId});
  }
  std::string sql = "update record set Flag = ?" + JoinConditions(parts) + ";";
  SqliteStmt st = Db().Prepare(sql.c_str());
  if (!st || !BindAll(st, values)) return 0;
  return st.Run() ? 1 : 0;
}

int CRecordDB::FindBySessionMessage(int32_t session, uint16_t message, std::vector<int>& ids) {
  ids.clear();
  SqliteStmt st = Db().Prepare("select ID from record where SessionID = ? and MessageID = ?;");
  if (!st || !st.BindInt(1, session) || !st.BindInt(2, message)) return 1;
  while (st.Step() == SQLITE_ROW) ids.push_back(int(st.ColumnInt64(0)));
  NoteRead(ids);
  return 1;
}

int CRecordDB::FindNotices(const CJabberID& sender, int type, int subType, int flag, std::vector<int>& ids) {
  ids.clear();
  if (!IsOpen()) return 0;
  SqliteStmt st = Db().Prepare(
      "select ID from record where Sender = ? and Type = ? and SubType = ? and Flag = ? order by ID desc;");
  if (!st || !st.BindAnsi(1, StoredSender(sender)) || !st.BindInt(2, type) || !st.BindInt(3, subType) ||
      !st.BindInt(4, flag))
    return 0;
  int rc;
  while ((rc = st.Step()) == SQLITE_ROW) ids.push_back(int(st.ColumnInt64(0)));
  NoteRead(ids);
  return rc == SQLITE_DONE ? 1 : 0;
}

// The single-column reads and writes of one row come in bursts (a flag for
// each message received): their statements are prepared once per
// connection and kept, as the insert's is, and reset after each use so
// that none holds the file.
int CRecordDB::ListIds(std::vector<int>& ids) {
  ids.clear();
  if (!IsOpen()) return 0;
  SqliteStmt st = Db().Prepare("select ID from record order by ID;");
  if (!st) return 0;
  int rc;
  while ((rc = st.Step()) == SQLITE_ROW) ids.push_back(int(st.ColumnInt64(0)));
  NoteRead(ids);
  return rc == SQLITE_DONE ? 1 : 0;
}

int CRecordDB::GetColumn(const char* sql, int id, int& value) {
  SqliteStmt* st = IsOpen() ? Db().Kept(sql) : nullptr;
  if (!st) return 0;
  const bool found = st->BindInt(1, id) && st->Step() == SQLITE_ROW;
  if (found) value = st->ColumnInt(0);
  st->Reset();
  return found ? 1 : 0;
}

int CRecordDB::SetColumn(const char* sql, int id, int value) {
  SqliteStmt* st = IsOpen() ? Db().Kept(sql) : nullptr;
  if (!st) return 0;
  const bool ok = st->BindInt(1, value) && st->BindInt(2, id) && st->Run();
  st->Reset();
  return ok ? 1 : 0;
}

int CRecordDB::SetText(const char* sql, int id, const char* text) {
  SqliteStmt* st = IsOpen() ? Db().Kept(sql) : nullptr;
  if (!st) return 0;
  const bool ok = st->BindAnsi(1, text ? text : "") && st->BindInt(2, id) && st->Run();
  st->Reset();
  return ok ? 1 : 0;
}

int CRecordDB::GetFlag(int id, int& v) { return GetColumn("select Flag from record where ID = ?;", id, v); }
int CRecordDB::GetType(int id, int& v) { return GetColumn("select Type from record where ID = ?;", id, v); }
int CRecordDB::GetLock(int id, int& v) { return GetColumn("select Lock from record where ID = ?;", id, v); }
int CRecordDB::GetDataSize(int id, int& v) {
  return GetColumn("select DataSize from record where ID = ?;", id, v);
}
int CRecordDB::SetFlag(int id, int v) { return SetColumn("update record set Flag = ? where ID = ?;", id, v); }
int CRecordDB::SetLock(int id, int v) { return SetColumn("update record set Lock = ? where ID = ?;", id, v); }
int CRecordDB::SetDataSize(int id, int v) {
  return SetColumn("update record set DataSize = ? where ID = ?;", id, v);
}
int CRecordDB::SetFileName(int id, const char* t) {
  return SetText("update record set FileName = ? where ID = ?;", id, t);
}
int CRecordDB::SetMessage(int id, const char* t) {
  return SetText("update record set Message = ? where ID = ?;", id, t);
}
int CRecordDB::SetMatter(int id, const char* t) {
  return SetText("update record set Matter = ? where ID = ?;", id, t);
}

int CRecordDB::SetSendFailed(int id, const char* reason) {
  return SetText("update record set FromType = 1, Matter = ? where ID = ?;", id, reason);
}

int CRecordDB::MarkSenderFlags(const CJabberID& jid, int oldFlag, int newFlag) {
  SqliteStmt st = Db().Prepare("update record set Flag = ? where Sender = ? and Flag = ?;");
  if (!st || !st.BindInt(1, newFlag) || !st.BindAnsi(2, jid.Partial()) || !st.BindInt(3, oldFlag))
    return 0;
  return st.Run() ? 1 : 0;
}

void CRecordDB::DeleteMediaFile(int subType, int32_t session, uint16_t message,
                                const std::string& fileName) {
  // Voice messages live in the user's Media folder, each in the file its
  // record names (a record of an earlier version: the pair's file). Nothing
  // outside that folder goes, whatever FileName holds. A received
  // attachment was saved by the user into a folder of their choice and
  // stays theirs.
  if (subType != kMediaVoice || m_filesUser.empty()) return;
  const std::string path = VoiceFilePath(m_filesUser, session, message, fileName);
  if (!path.empty()) RemoveFile(path);
}

namespace {
struct MediaKey {
  int subType;
  int32_t session;
  uint16_t message;
  std::string fileName;
};
}  // namespace

int CRecordDB::DeleteRecord(int id) {
  if (!IsOpen()) return 0;
  std::vector<MediaKey> files;
  {
    SqliteStmt st = Db().Prepare(
        "select SubType, SessionID, MessageID, FileName from record where Type = ? and ID = ?;");
    if (!st || !st.BindInt(1, kRecordTypeMedia) || !st.BindInt(2, id)) return 0;
    int rc;
    while ((rc = st.Step()) == SQLITE_ROW)
      files.push_back({st.ColumnInt(0), st.ColumnInt(1), uint16_t(st.ColumnInt(2)), st.ColumnAnsi(3)});
    if (rc != SQLITE_DONE) return 0;
  }
  SqliteStmt del = Db().Prepare("delete from record where ID = ?;");
  if (!del || !del.BindInt(1, id) || !del.Run()) return 0;
  // The files go only once their rows are gone.
  for (const MediaKey& f : files) DeleteMediaFile(f.subType, f.session, f.message, f.fileName);
  return 1;
}

int CRecordDB::DeleteUnlocked() {
  if (!IsOpen()) return 0;
  std::vector<MediaKey> files;
  SqliteTransaction tx(Db());
  if (!tx.Began()) return 0;
  {
    SqliteStmt st =
        Db().Prepare("select SubType, SessionID, MessageID, FileName from record where Type = ? and Lock = 0;");
    if (!st || !st.BindInt(1, kRecordTypeMedia)) return 0;
    int rc;
    while ((rc = st.Step()) == SQLITE_ROW)
      files.push_back({st.ColumnInt(0), st.ColumnInt(1), uint16_t(st.ColumnInt(2)), st.ColumnAnsi(3)});
    if (rc != SQLITE_DONE) return 0;
  }
  if (Db().Exec("delete from record where Lock = 0;") != SQLITE_OK) return 0;
  if (!tx.Commit()) return 0;
  for (const MediaKey& f : files) DeleteMediaFile(f.subType, f.session, f.message, f.fileName);
  return 1;
}

int CRecordDB::ListByFlagType(std::vector<int>& ids, int flag, int type) {
  ids.clear();
  if (!IsOpen()) return 0;
  std::string version;
  // A version that cannot be read changes nothing (it is not taken as old).
  if (!ReadVersion(version, "0.0")) return 0;
  if (std::atof(version.c_str()) < 2.0) {
    // Items left new by an older version count as shown.
    SqliteTransaction tx(Db());
    if (!tx.Began()) return 0;
    SqliteStmt st = Db().Prepare("update record set Flag = ? where Flag = ?;");
    if (!st || !st.BindInt(1, kRecordFlagShown) || !st.BindInt(2, kRecordFlagNew) || !st.Run())
      return 0;
    st.Finalize();
    if (!UpdateString(kVersionName, kRecordDbVersion)) return 0;
    return tx.Commit() ? 1 : 0;
  }
  SqliteStmt st = Db().Prepare("select ID from record where Flag = ? and Type = ?;");
  if (!st || !st.BindInt(1, flag) || !st.BindInt(2, type)) return 0;
  while (st.Step() == SQLITE_ROW) ids.push_back(int(st.ColumnInt64(0)));
  NoteRead(ids);
  return 1;
}

std::string CRecordDB::GetString(const char* name, const char* def) {
  std::string value;
  if (IsOpen()) {
    SqliteStmt st = Db().Prepare("select Value from conf where Name = ?;");
    if (st && st.BindAnsi(1, name ? name : "") && st.Step() == SQLITE_ROW) return st.ColumnAnsi(0);
  }
  return def ? def : "";
}

int CRecordDB::SetString(const char* name, const char* value) {
  SqliteStmt st = Db().Prepare("insert into conf(Name, Value) values(?, ?);");
  if (!st || !st.BindAnsi(1, name ? name : "") || !st.BindAnsi(2, value ? value : "")) return 0;
  return st.Run() ? 1 : 0;
}

int CRecordDB::UpdateString(const char* name, const char* value) {
  SqliteStmt st = Db().Prepare("update conf set Value = ? where Name = ?;");
  if (!st || !st.BindAnsi(1, value ? value : "") || !st.BindAnsi(2, name ? name : "")) return 0;
  return st.Run() ? 1 : 0;
}

void CRecordDB::OnMediaRow(ViewMessageRecord& record) {
  if (m_notify) SendMessage(m_notify, WM_RECORD_ROW, kRecordTypeMedia, reinterpret_cast<LPARAM>(&record));
}

void CRecordDB::OnChatRow(ChatMessageRecord& record) {
  if (m_notify) SendMessage(m_notify, WM_RECORD_ROW, kRecordTypeChat, reinterpret_cast<LPARAM>(&record));
}

void CRecordDB::OnSearchEnd() {
  if (m_notify) SendMessage(m_notify, WM_RECORD_ROW, 0, 0);
}
