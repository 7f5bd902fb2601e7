/*
 * Wraps libsqlite3, loaded at run time, in connections, statements and transactions that release
 * themselves. SqliteDb::Open loads the library and makes the connection, Prepare or Kept gives
 * statements on it, and SqliteTransaction brackets writes with begin, commit and rollback. Calls
 * go through one shared function table, and Open turns a missing library into SQLITE_CANTOPEN, so
 * the table is not used without it. An empty statement or a closed database answers with an error,
 * false or zero instead of reaching SQLite.
 */
#include "app/store/Sqlite.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "app/store/StorePaths.h"
#include "core/Text.h"
#include "platform/Clock.h"

namespace {
std::atomic<uint32_t> g_busy_timeout_ms{2000};

// libsqlite3 is opened by the first database a store opens (after the login,
// for the history and the roster cache), not with the program: a start that
// shows only the login page does not bind its symbols. Calls go through the
// functions found in it; a statement or a connection exists only once they
// are there.
constexpr const char* kSqliteFile = "libsqlite3.so.0";

// Each name here becomes a typed member of SqliteFunctions and a look-up of sqlite3_ plus that
// name in LoadSqlite, so a new call needs only its name added. One name the library lacks makes
// the whole load fail.
#define MURMORA_SQLITE_FUNCTIONS(X) \
  X(bind_int) \
  X(bind_int64) \
  X(bind_null) \
  X(bind_text64) \
  X(bind_value) \
  X(busy_handler) \
  X(changes) \
  X(close) \
  X(close_v2) \
  X(column_bytes) \
  X(column_int) \
  X(column_int64) \
  X(column_text) \
  X(column_type) \
  X(column_value) \
  X(errcode) \
  X(errmsg) \
  X(exec) \
  X(extended_result_codes) \
  X(finalize) \
  X(get_autocommit) \
  X(last_insert_rowid) \
  X(open_v2) \
  X(prepare_v2) \
  X(reset) \
  X(step)

struct SqliteFunctions {
#define MURMORA_SQLITE_MEMBER(name) decltype(&::sqlite3_##name) name = nullptr;
  MURMORA_SQLITE_FUNCTIONS(MURMORA_SQLITE_MEMBER)
#undef MURMORA_SQLITE_MEMBER
};

const SqliteFunctions* LoadSqlite() {
  void* lib = ::dlopen(kSqliteFile, RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    std::fprintf(stderr, "zavi: cannot load %s: %s\n", kSqliteFile, ::dlerror());
    return nullptr;
  }
  static SqliteFunctions functions;
#define MURMORA_SQLITE_RESOLVE(name)                                                            \
  functions.name = reinterpret_cast<decltype(functions.name)>(::dlsym(lib, "sqlite3_" #name)); \
  if (!functions.name) {                                                                        \
    std::fprintf(stderr, "zavi: cannot load %s: %s\n", kSqliteFile, ::dlerror());               \
    ::dlclose(lib);                                                                             \
    return nullptr;                                                                             \
  }
  MURMORA_SQLITE_FUNCTIONS(MURMORA_SQLITE_RESOLVE)
#undef MURMORA_SQLITE_RESOLVE
  return &functions;
}

// The library's functions; null when it cannot be loaded.
const SqliteFunctions* Sqlite() {
  // The static runs the load once, and a failure is kept too: after a null no later call tries
  // again.
  static const SqliteFunctions* const functions = LoadSqlite();
  return functions;
}

// Once a connection or a statement exists, the library is there.
const SqliteFunctions& Api() { return *Sqlite(); }
}  // namespace

void SetSqliteBusyTimeoutMs(uint32_t ms) { g_busy_timeout_ms = ms; }
uint32_t SqliteBusyTimeoutMs() { return g_busy_timeout_ms; }

// The statement held so far is finalized before the other one is taken over, and the source is
// left empty so that only one object finalizes it.
SqliteStmt& SqliteStmt::operator=(SqliteStmt&& other) noexcept {
  if (this != &other) {
    Finalize();
    m_stmt = other.m_stmt;
    other.m_stmt = nullptr;
  }
  return *this;
}

bool SqliteStmt::BindInt(int index, int32_t value) {
  return m_stmt && Api().bind_int(m_stmt, index, value) == SQLITE_OK;
}
bool SqliteStmt::BindInt64(int index, int64_t value) {
  return m_stmt && Api().bind_int64(m_stmt, index, value) == SQLITE_OK;
}
bool SqliteStmt::BindNull(int index) {
  return m_stmt && Api().bind_null(m_stmt, index) == SQLITE_OK;
}
bool SqliteStmt::BindColumn(int index, const SqliteStmt& from, int column) {
  return m_stmt && from.m_stmt &&
         Api().bind_value(m_stmt, index, Api().column_value(from.m_stmt, column)) == SQLITE_OK;
}
// The converted text is a temporary that dies with this statement; SQLITE_TRANSIENT in BindUtf8
// makes SQLite take its own copy.
bool SqliteStmt::BindAnsi(int index, std::string_view ansi) {
  return BindUtf8(index, AnsiToUtf8(ansi));
}
bool SqliteStmt::BindUtf8(int index, std::string_view utf8) {
  if (!m_stmt) return false;
  return Api().bind_text64(m_stmt, index, utf8.data(), utf8.size(), SQLITE_TRANSIENT, SQLITE_UTF8) ==
         SQLITE_OK;
}

int SqliteStmt::Step() { return m_stmt ? Api().step(m_stmt) : SQLITE_MISUSE; }

// Rows are stepped over unread, and an error code ends the loop as SQLITE_DONE does, but gives
// false.
bool SqliteStmt::Run() {
  int rc;
  while ((rc = Step()) == SQLITE_ROW) {
  }
  return rc == SQLITE_DONE;
}

// An empty statement reads as SQLite reads a null one: 0, NULL, no text.
int32_t SqliteStmt::ColumnInt(int column) const { return m_stmt ? Api().column_int(m_stmt, column) : 0; }
int64_t SqliteStmt::ColumnInt64(int column) const { return m_stmt ? Api().column_int64(m_stmt, column) : 0; }
bool SqliteStmt::ColumnIsNull(int column) const {
  return !m_stmt || Api().column_type(m_stmt, column) == SQLITE_NULL;
}
std::string SqliteStmt::ColumnUtf8(int column) const {
  if (!m_stmt) return std::string();
  const unsigned char* text = Api().column_text(m_stmt, column);
  if (!text) return std::string();
  // The length is asked for after column_text, which may convert the value to UTF-8; it then
  // counts the converted bytes, embedded NULs included.
  return std::string(reinterpret_cast<const char*>(text), size_t(Api().column_bytes(m_stmt, column)));
}
std::string SqliteStmt::ColumnAnsi(int column) const { return Utf8ToAnsi(ColumnUtf8(column)); }

// Parameters keep their values across a reset, so a reused statement must bind each one whose
// value changes.
void SqliteStmt::Reset() {
  if (m_stmt) Api().reset(m_stmt);
}

// count is the last parameter's number, not how many there are: BindNullFrom(3, 5) sets 3, 4 and
// 5. With index above count nothing is bound and the answer is true.
bool SqliteStmt::BindNullFrom(int index, int count) {
  for (int i = index; i <= count; ++i)
    if (!BindNull(i)) return false;
  return true;
}

int SqliteStmt::Finalize() {
  if (!m_stmt) return SQLITE_OK;
  int rc = Api().finalize(m_stmt);
  m_stmt = nullptr;
  return rc;
}

// SQLite calls this each time it meets a lock, with count 0 at the start of a new wait; returning
// 0 gives up with SQLITE_BUSY. With a limit of 2000 and 1998 ms waited, the sleep is 2 ms and not
// 5, so the wait ends close to the limit.
int SqliteDb::BusyHandler(void* self, int count) {
  auto* db = static_cast<SqliteDb*>(self);
  if (db->m_noWait) return 0;
  Clock& clock = ProgramClock();
  uint64_t now = clock.NowMs();
  if (count == 0) db->m_busySince = now;
  uint64_t waited = now - db->m_busySince;
  uint32_t limit = g_busy_timeout_ms;
  if (waited >= limit) return 0;
  clock.SleepMs(uint32_t(std::min<uint64_t>(5, limit - waited)));
  return 1;
}

int SqliteDb::Open(const std::string& ansiPath, bool create) {
  Close();
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
  if (create) flags |= SQLITE_OPEN_CREATE;
  if (!Sqlite()) return SQLITE_CANTOPEN;
  sqlite3* db = nullptr;
  int rc = Api().open_v2(NativePath(ansiPath).c_str(), &db, flags, nullptr);
  // SQLite can hand out a connection even when opening fails, and it has to be closed.
  if (rc != SQLITE_OK) {
    if (db) Api().close(db);
    return rc;
  }
  Api().extended_result_codes(db, 0);
  // SQLite keeps this pointer for the life of the connection, so the object must stay at its
  // address.
  Api().busy_handler(db, &SqliteDb::BusyHandler, this);
  // No file is read through a memory map: a map of a file whose pages a
  // full disk cannot back ends the program with SIGBUS, where a read or a
  // write through the file answers an error the stores report.
  Api().exec(db, "pragma mmap_size = 0;", nullptr, nullptr, nullptr);
  m_db = db;
  return SQLITE_OK;
}

void SqliteDb::Close() {
  m_kept.clear();  // finalized before the connection goes
  if (m_db) {
    // close_v2 lets a statement that outlives the connection be finalized later; the library frees
    // the connection after the last one.
    Api().close_v2(m_db);
    m_db = nullptr;
  }
}

SqliteStmt SqliteDb::Prepare(const char* sql) {
  if (!m_db) return SqliteStmt();
  sqlite3_stmt* stmt = nullptr;
  if (Api().prepare_v2(m_db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
    if (stmt) Api().finalize(stmt);
    return SqliteStmt();
  }
  return SqliteStmt(stmt);
}

SqliteStmt* SqliteDb::Kept(const char* sql) {
  if (!m_db) return nullptr;
  // The address of the text is compared, not its characters. The list keeps its elements in place
  // as it grows, so pointers given out earlier stay valid until Close. Asking again resets the
  // statement and so ends a read still running on it.
  for (auto& [text, st] : m_kept)
    if (text == sql) {
      st.Reset();
      return &st;
    }
  SqliteStmt st = Prepare(sql);
  if (!st) return nullptr;
  m_kept.emplace_back(sql, std::move(st));
  return &m_kept.back().second;
}

bool SqliteDb::InTransaction() const { return m_db && Api().get_autocommit(m_db) == 0; }

int SqliteDb::Exec(const char* sql) {
  if (!m_db) return SQLITE_MISUSE;
  return Api().exec(m_db, sql, nullptr, nullptr, nullptr);
}

int64_t SqliteDb::LastInsertRowId() const { return m_db ? Api().last_insert_rowid(m_db) : 0; }
int SqliteDb::Changes() const { return m_db ? Api().changes(m_db) : 0; }
// The mask leaves the primary code: 266 & 0xFF is 10, SQLITE_IOERR.
int SqliteDb::ErrorCode() const { return m_db ? (Api().errcode(m_db) & 0xFF) : SQLITE_MISUSE; }
std::string SqliteDb::ErrorText() const { return m_db ? Api().errmsg(m_db) : "not open"; }

namespace {

// Steps a look-up statement: whether it finds a row; rc receives SQLITE_OK,
// or the primary code of a failure.
bool FindsRow(SqliteStmt& st, int& rc) {
  int step = st.Step();
  rc = step == SQLITE_ROW || step == SQLITE_DONE ? SQLITE_OK : (step & 0xFF);
  return step == SQLITE_ROW;
}

}  // namespace

bool SqliteDb::TableExists(const char* name, int& rc) {
  SqliteStmt st = Prepare("select 1 from sqlite_master where type = 'table' and name = ?;");
  if (!st) {
    rc = ErrorCode();
    return false;
  }
  st.BindUtf8(1, name);
  return FindsRow(st, rc);
}

bool SqliteDb::ColumnExists(const char* table, const char* column, int& rc) {
  SqliteStmt st = Prepare("select 1 from pragma_table_info(?) where name = ?;");
  if (!st) {
    rc = ErrorCode();
    return false;
  }
  st.BindUtf8(1, table);
  st.BindUtf8(2, column);
  return FindsRow(st, rc);
}

SqliteTransaction::SqliteTransaction(SqliteDb& db) : m_db(db) {
  // Immediate takes the write lock here, so waiting for another writer happens before the first
  // change. If it fails, Commit answers false and the destructor does nothing; Began tells the
  // caller.
  m_began = m_db.Exec("begin immediate;") == SQLITE_OK;
}

SqliteTransaction::~SqliteTransaction() {
  if (m_began && !m_done) m_db.Exec("rollback;");
}

bool SqliteTransaction::Commit() {
  if (!m_began || m_done) return false;
  // A failed commit leaves m_done false, so the destructor still rolls back.
  if (m_db.Exec("commit;") != SQLITE_OK) return false;
  m_done = true;
  return true;
}

bool SqliteFileIsDamaged(int rc) {
  rc &= 0xFF;
  return rc == SQLITE_NOTADB || rc == SQLITE_CORRUPT;
}

int ReadConfValue(SqliteDb& db, const char* name, const char* def, std::string& value) {
  SqliteStmt st = db.Prepare("select Value from conf where Name = ?;");
  if (!st) return db.ErrorCode();
  st.BindUtf8(1, name);
  const int step = st.Step();
  if (step == SQLITE_ROW) {
    value = st.ColumnAnsi(0);
  } else if (step == SQLITE_DONE) {
    value = def ? def : "";
  } else {
    return step & 0xFF;
  }
  return SQLITE_OK;
}

std::string StoreFailureReason(int rc) {
  switch (rc & 0xFF) {
    case SQLITE_FULL:
      return "磁盘已满";
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_CANTOPEN:
    case SQLITE_AUTH:
      return "数据文件夹不能写入";
    case SQLITE_IOERR:
      return "磁盘读写出错";
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return "数据文件正被其他程序使用";
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      return "数据文件已损坏";
    default:
      return "数据库错误 " + std::to_string(rc & 0xFF);
  }
}
