// A small SQLite helper for the stores: a connection with a busy time-out on
// the program clock, statements that finalize themselves, and texts bound
// from GBK as UTF-8 and read back as GBK. Outside text reaches SQL only
// through the Bind functions.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <list>
#include <string>
#include <string_view>
#include <utility>

// How long a statement waits for another connection's lock before it
// answers SQLITE_BUSY (program-clock milliseconds; default 2000).
void SetSqliteBusyTimeoutMs(uint32_t ms);
uint32_t SqliteBusyTimeoutMs();

class SqliteStmt {
 public:
  SqliteStmt() = default;
  explicit SqliteStmt(sqlite3_stmt* stmt) : m_stmt(stmt) {}
  SqliteStmt(SqliteStmt&& other) noexcept : m_stmt(other.m_stmt) { other.m_stmt = nullptr; }
  SqliteStmt& operator=(SqliteStmt&& other) noexcept;
  SqliteStmt(const SqliteStmt&) = delete;
  SqliteStmt& operator=(const SqliteStmt&) = delete;
  ~SqliteStmt() { Finalize(); }

  explicit operator bool() const { return m_stmt != nullptr; }

  // Parameters are numbered from 1. Each answers true on SQLITE_OK.
  bool BindInt(int index, int32_t value);
  bool BindInt64(int index, int64_t value);
  bool BindNull(int index);
  // NULL into the parameters index to count.
  bool BindNullFrom(int index, int count);
  // The value of a column of another statement's current row, as it is
  // stored (its type and bytes unchanged).
  bool BindColumn(int index, const SqliteStmt& from, int column);
  // A GBK text, stored as UTF-8.
  bool BindAnsi(int index, std::string_view ansi);
  bool BindUtf8(int index, std::string_view utf8);

  // SQLITE_ROW, SQLITE_DONE or an error code.
  int Step();
  // Steps to the end; true when the statement completed.
  bool Run();

  // Columns are numbered from 0.
  int32_t ColumnInt(int column) const;
  int64_t ColumnInt64(int column) const;
  bool ColumnIsNull(int column) const;
  // A stored UTF-8 text read back as GBK (NULL gives an empty text).
  std::string ColumnAnsi(int column) const;
  std::string ColumnUtf8(int column) const;

  void Reset();
  // Finalizes now; answers the finalize result (SQLITE_OK when nothing failed).
  int Finalize();

 private:
  sqlite3_stmt* m_stmt = nullptr;
};

class SqliteDb {
 public:
  SqliteDb() = default;
  SqliteDb(const SqliteDb&) = delete;
  SqliteDb& operator=(const SqliteDb&) = delete;
  ~SqliteDb() { Close(); }

  // Opens (and with create, creates) the database at a GBK path. Answers the
  // SQLite result; the connection is closed again on failure.
  int Open(const std::string& ansiPath, bool create);
  // A lock another connection holds is not waited for: a statement that
  // meets it answers SQLITE_BUSY at once (for the files only the window's
  // thread uses, which must never stall on another program).
  void DoNotWait() { m_noWait = true; }
  void Close();
  bool IsOpen() const { return m_db != nullptr; }
  sqlite3* Handle() const { return m_db; }

  // A statement, empty when it cannot be prepared (see ErrorCode).
  SqliteStmt Prepare(const char* sql);
  // The statement of a fixed SQL text (a literal: the pointer names it),
  // prepared at its first use and kept, reset, until the connection closes;
  // null when it cannot be prepared.
  SqliteStmt* Kept(const char* sql);
  // Inside a transaction (BEGIN ran, and no COMMIT or ROLLBACK ended it,
  // nor a failure that rolled it back).
  bool InTransaction() const;
  // Runs fixed SQL (never outside text); answers the SQLite result.
  int Exec(const char* sql);

  int64_t LastInsertRowId() const;
  int Changes() const;
  int ErrorCode() const;  // primary result code of the last failure
  std::string ErrorText() const;

  // Whether a table exists; rc receives the result of the look-up.
  bool TableExists(const char* name, int& rc);
  // Whether a table has a column; rc receives the result of the look-up.
  bool ColumnExists(const char* table, const char* column, int& rc);

 private:
  static int BusyHandler(void* self, int count);

  sqlite3* m_db = nullptr;
  uint64_t m_busySince = 0;
  bool m_noWait = false;
  std::list<std::pair<const char*, SqliteStmt>> m_kept;
};

// BEGIN IMMEDIATE ... COMMIT; rolled back when not committed.
class SqliteTransaction {
 public:
  explicit SqliteTransaction(SqliteDb& db);
  ~SqliteTransaction();
  SqliteTransaction(const SqliteTransaction&) = delete;
  SqliteTransaction& operator=(const SqliteTransaction&) = delete;
  bool Began() const { return m_began; }
  bool Commit();

 private:
  SqliteDb& m_db;
  bool m_began = false;
  bool m_done = false;
};

// Whether an error code means the file is not (or no longer) a usable
// database, as opposed to a passing or access problem.
bool SqliteFileIsDamaged(int rc);

// The Value of the row Name = name in the stores' conf(Name, Value) table;
// def (null: empty) when there is no such row. Answers SQLITE_OK, or the
// primary code of the failure with value unchanged.
int ReadConfValue(SqliteDb& db, const char* name, const char* def, std::string& value);

// Why a store cannot be written or read, for the user (GBK), from an
// SQLite code: a full disk, a folder that cannot be written, an I/O error,
// a file another program holds, a damaged file.
std::string StoreFailureReason(int rc);
