#include "app/store/DraftStore.h"

#include "app/store/Sqlite.h"
#include "app/store/StorePaths.h"

namespace drafts {
namespace {

TroubleHandler g_onTrouble;
bool g_failing = false;  // a failed save was told; quiet until one works

void Tell(const std::string& text) {
  if (g_onTrouble) g_onTrouble(text);
}

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS draft(conversation TEXT PRIMARY KEY, text TEXT NOT NULL)";

std::string DraftsPath(const std::string& user) { return UserFolderPath(user) + "/drafts.db"; }

// Opens the user's drafts.db; with create a missing file is made. A file
// that is not a database, or whose draft table is not ours, is moved aside
// (and the user told) for a new one. why receives the SQLite code of a
// failure.
bool OpenDrafts(SqliteDb& db, const std::string& user, bool create, int& why) {
  why = SQLITE_CANTOPEN;
  if (user.empty() || !IsSafeUserName(user.c_str())) return false;
  const std::string path = DraftsPath(user);
  if (!PathExists(path)) {
    if (!create || !EnsureUserFolder(user)) return false;
    CreatePrivateFile(path);
  }
  if (const int opened = db.Open(path, false); opened == SQLITE_OK) {
    int rc = SQLITE_OK;
    bool foreign = false;  // a draft table of other columns
    if (db.TableExists("draft", rc)) {
      int rcText = SQLITE_OK;
      const bool ours = db.ColumnExists("draft", "conversation", rc) && db.ColumnExists("draft", "text", rcText);
      if (ours) return true;
      if (rc == SQLITE_OK) rc = rcText;
      foreign = rc == SQLITE_OK;
    } else if (rc == SQLITE_OK && create) {
      if (db.Exec(kSchema) == SQLITE_OK) return true;
      rc = db.ErrorCode();
    }
    db.Close();
    if (rc != SQLITE_OK) why = rc;
    if (!foreign && (!create || !SqliteFileIsDamaged(rc))) return false;
  } else {
    why = opened & 0xFF;
    db.Close();
    if (!create || !SqliteFileIsDamaged(why)) return false;
  }
  // Not a database, or not ours: kept aside (the user is told where), and
  // a new file takes its place.
  std::string keptAs;
  why = SQLITE_CANTOPEN;
  if (!MoveAside(path, &keptAs)) return false;
  Tell(SetAsideNotice(keptAs));
  if (!create) return false;
  CreatePrivateFile(path);
  if (const int opened = db.Open(path, false); opened != SQLITE_OK) {
    why = opened & 0xFF;
    return false;
  }
  if (db.Exec(kSchema) == SQLITE_OK) return true;
  why = db.ErrorCode();
  db.Close();
  return false;
}

}  // namespace

void SetTroubleHandler(TroubleHandler handler) {
  g_onTrouble = std::move(handler);
  g_failing = false;
}

std::string SetAsideNotice(const std::string& keptAs) {
  return "草稿文件无法使用，未发送的草稿无法读取。原文件已保留为：\r\n" + keptAs +
         "\r\n新的草稿从现在起保存在新文件中。";
}

std::string SaveFailedNotice(int rc) {
  return "输入框中未发送的文字无法保存为草稿（" + StoreFailureReason(rc) +
         "）。文字仍留在输入框中，恢复可写后会自动保存。";
}

std::string Load(const std::string& user, const std::string& conversation) {
  if (conversation.empty()) return {};
  SqliteDb db;
  int why = SQLITE_OK;
  if (!OpenDrafts(db, user, false, why)) return {};
  SqliteStmt q = db.Prepare("SELECT text FROM draft WHERE conversation = ?");
  if (!q || !q.BindAnsi(1, conversation)) return {};
  return q.Step() == SQLITE_ROW ? q.ColumnAnsi(0) : std::string();
}

namespace {

// Answers SQLITE_OK, or why the text was not written.
int Write(const std::string& user, const std::string& conversation, const std::string& text) {
  SqliteDb db;
  int why = SQLITE_OK;
  if (!OpenDrafts(db, user, true, why)) return why == SQLITE_OK ? SQLITE_CANTOPEN : why;
  SqliteStmt q = text.empty() ? db.Prepare("DELETE FROM draft WHERE conversation = ?")
                              : db.Prepare("INSERT OR REPLACE INTO draft(conversation, text) VALUES(?, ?)");
  const bool ok = q && q.BindAnsi(1, conversation) && (text.empty() || q.BindAnsi(2, text)) && q.Run();
  if (ok) return SQLITE_OK;
  const int rc = db.ErrorCode();
  return rc == SQLITE_OK ? SQLITE_ERROR : rc;
}

}  // namespace

bool Save(const std::string& user, const std::string& conversation, const std::string& text) {
  if (conversation.empty() || user.empty() || !IsSafeUserName(user.c_str())) return false;
  // Nothing to forget in a file that is not there.
  if (text.empty() && !PathExists(DraftsPath(user))) return true;
  const int rc = Write(user, conversation, text);
  if (rc == SQLITE_OK) {
    g_failing = false;
    return true;
  }
  // Told once; again only after a save has worked since.
  if (!g_failing) {
    g_failing = true;
    Tell(SaveFailedNotice(rc));
  }
  return false;
}

}  // namespace drafts
