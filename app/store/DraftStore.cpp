#include "app/store/DraftStore.h"

#include "app/store/Sqlite.h"
#include "app/store/StorePaths.h"

namespace drafts {
namespace {

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS draft(conversation TEXT PRIMARY KEY, text TEXT NOT NULL)";

std::string DraftsPath(const std::string& user) { return UserFolderPath(user) + "/drafts.db"; }

// Opens the user's drafts.db; with create a missing file is made, and a
// file that is not a database is moved aside for a new one.
bool OpenDrafts(SqliteDb& db, const std::string& user, bool create) {
  if (user.empty() || !IsSafeUserName(user.c_str())) return false;
  const std::string path = DraftsPath(user);
  if (!PathExists(path)) {
    if (!create || !EnsureUserFolder(user)) return false;
    CreatePrivateFile(path);
  }
  if (db.Open(path, false) == SQLITE_OK) {
    int rc = SQLITE_OK;
    if (db.TableExists("draft", rc)) return true;
    if (rc == SQLITE_OK && create && db.Exec(kSchema) == SQLITE_OK) return true;
    if (rc == SQLITE_OK) rc = db.ErrorCode();
    db.Close();
    if (!create || !SqliteFileIsDamaged(rc)) return false;
  } else {
    const int rc = db.ErrorCode();
    db.Close();
    if (!create || !SqliteFileIsDamaged(rc)) return false;
  }
  // Not a database: kept aside, and a new file takes its place.
  if (!MoveAside(path)) return false;
  CreatePrivateFile(path);
  if (db.Open(path, false) != SQLITE_OK) return false;
  if (db.Exec(kSchema) == SQLITE_OK) return true;
  db.Close();
  return false;
}

}  // namespace

std::string Load(const std::string& user, const std::string& conversation) {
  if (conversation.empty()) return {};
  SqliteDb db;
  if (!OpenDrafts(db, user, false)) return {};
  SqliteStmt q = db.Prepare("SELECT text FROM draft WHERE conversation = ?");
  if (!q || !q.BindAnsi(1, conversation)) return {};
  return q.Step() == SQLITE_ROW ? q.ColumnAnsi(0) : std::string();
}

bool Save(const std::string& user, const std::string& conversation, const std::string& text) {
  if (conversation.empty()) return false;
  SqliteDb db;
  // Nothing to forget in a file that is not there.
  if (text.empty() && !PathExists(DraftsPath(user))) return true;
  if (!OpenDrafts(db, user, true)) return false;
  SqliteStmt q = text.empty() ? db.Prepare("DELETE FROM draft WHERE conversation = ?")
                              : db.Prepare("INSERT OR REPLACE INTO draft(conversation, text) VALUES(?, ?)");
  if (!q || !q.BindAnsi(1, conversation)) return false;
  if (!text.empty() && !q.BindAnsi(2, text)) return false;
  return q.Run();
}

}  // namespace drafts
