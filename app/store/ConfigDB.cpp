#include "app/store/ConfigDB.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "app/store/SecretBox.h"
#include "app/store/StorePaths.h"
#include "platform/Path.h"

namespace {

const char* const kCreateContact =
    "create table contact(ID INTEGER PRIMARY KEY, Mur TEXT, Nick TEXT, Gender INTEGER, Age "
    "INTEGER, Province INTEGER, Searched INTEGER, PicKey INTEGER, Ignore INTEGER);";
const char* const kCreateConf = "create table conf(ID INTEGER PRIMARY KEY, Name TEXT, Value TEXT)";
// The declared type of Mur is the two words "TEXT UNIOUE": a type name, not
// a constraint, so the table takes duplicate numbers. Existing files have it.
const char* const kCreateStranger = "create table stranger(ID INTEGER PRIMARY KEY, Mur TEXT UNIOUE)";

const char* const kVersionName = "RecordDBVer";

// The autostart entry that stands for the Run value "Murmora".
const char* const kAutostartName = "Murmora";

// A damaged count must not make the loader run for ever.
constexpr int kMaxReplies = 1024;

const char* Str(const char* s) { return s ? s : ""; }

}  // namespace

CConfigDB::~CConfigDB() { Close(); }

void CConfigDB::Close() { m_db.Close(); }

int CConfigDB::CreateSchema() {
  SqliteTransaction tx(m_db);
  if (!tx.Began()) return 0;
  if (m_db.Exec(kCreateContact) != SQLITE_OK || m_db.Exec(kCreateConf) != SQLITE_OK) return 0;
  if (!SetString(kVersionName, kConfigDbVersion)) return 0;
  if (m_db.Exec(kCreateStranger) != SQLITE_OK) return 0;
  return tx.Commit() ? 1 : 0;
}

// Version "0.0": the stranger table arrives. A table left by an earlier
// attempt is kept.
int CConfigDB::UpgradeFrom00() {
  SqliteTransaction tx(m_db);
  if (!tx.Began()) return 0;
  int rc;
  bool has = m_db.TableExists("stranger", rc);
  if (rc != SQLITE_OK) return 0;
  if (!has && m_db.Exec(kCreateStranger) != SQLITE_OK) return 0;
  if (!SetString(kVersionName, "1.0")) return 0;
  return tx.Commit() ? 1 : 0;
}

// Version "1.0": the contact table gains PicKey and Ignore. Only the columns
// that are missing are added, so an upgrade cut short finishes next time.
int CConfigDB::UpgradeFrom10() {
  SqliteTransaction tx(m_db);
  if (!tx.Began()) return 0;
  const char* const columns[][2] = {{"PicKey", "alter table contact add PicKey INTEGER"},
                                    {"Ignore", "alter table contact add Ignore INTEGER"}};
  for (const auto& c : columns) {
    int rc;
    bool has = m_db.ColumnExists("contact", c[0], rc);
    if (rc != SQLITE_OK) return 0;
    if (!has && m_db.Exec(c[1]) != SQLITE_OK) return 0;
  }
  if (!UpdateString(kVersionName, kConfigDbVersion)) return 0;
  return tx.Commit() ? 1 : 0;
}

int CConfigDB::Open(const char* user) {
  if (m_db.IsOpen()) return 1;
  m_nReadError = SQLITE_OK;
  m_nOpenError = SQLITE_OK;
  if (!user || !*user || !IsSafeUserName(user)) return Fail(SQLITE_MISUSE);
  m_user = user;
  EnsureUserFolder(m_user);
  const std::string path = ConfigDbPath(m_user);

  if (PathExists(path)) {
    if (const int rc = m_db.Open(path, false); rc != SQLITE_OK) return Fail(rc);
    RestrictToOwner(path);
    int rc = SQLITE_OK;
    bool hasConf = m_db.TableExists("conf", rc);
    if (rc == SQLITE_OK && hasConf) {
      std::string version;
      rc = ReadConfValue(m_db, kVersionName, "0.0", version);
      if (rc == SQLITE_OK) {
        // One upgrade step per Open. A failed step leaves the file as it
        // was and Open answers 0; the next Open tries again.
        int ok = 1;
        if (version == "0.0") ok = UpgradeFrom00();
        else if (version == "1.0") ok = UpgradeFrom10();
        if (!ok) {
          const int why = m_db.ErrorCode();
          m_db.Close();
          return Fail(why);
        }
        return ok;
      }
    }
    // Only a conf table that is really missing, or a file that is not a
    // database, is replaced; any other failure leaves the file alone.
    m_db.Close();
    if (rc != SQLITE_OK && !SqliteFileIsDamaged(rc)) return Fail(rc);
    if (FileSizeOf(path) != 0 && !MoveAside(path)) return Fail(SQLITE_CANTOPEN);
  }
  if (!PathExists(path)) CreatePrivateFile(path);
  if (const int rc = m_db.Open(path, true); rc != SQLITE_OK) return Fail(rc);
  RestrictToOwner(path);
  if (!CreateSchema()) {
    const int why = m_db.ErrorCode();
    m_db.Close();
    return Fail(why);
  }
  return 1;
}

int CConfigDB::Fail(int rc) {
  m_nOpenError = rc == SQLITE_OK ? SQLITE_ERROR : rc & 0xFF;
  return 0;
}

int CConfigDB::LoadContact(const char* number, ContactInfo& info) {
  info.Number = Str(number);
  info.Nick = Str(number);
  info.Gender = 1;
  info.Age = 20;
  info.Province = 1;
  info.Searched = 1;
  info.PicKey = 0;
  info.Ignore = 0;
  SqliteStmt st = m_db.Prepare(
      "select Nick, Gender, Age, Province, Searched, PicKey, Ignore from contact where Mur = ?;");
  if (!Found(st, number)) return 0;
  info.Nick = st.ColumnAnsi(0);
  info.Gender = st.ColumnInt(1);
  info.Age = st.ColumnInt(2);
  info.Province = st.ColumnInt(3);
  info.Searched = st.ColumnInt(4);
  info.PicKey = st.ColumnInt(5);
  info.Ignore = st.ColumnInt(6);
  return 1;
}

int CConfigDB::SaveContact(const ContactInfo& info) {
  if (!m_db.IsOpen()) return 0;
  if (ContactExists(info.Number.c_str())) return UpdateContact(info);
  SqliteStmt st = m_db.Prepare(
      "insert into contact(Mur, Nick, Gender, Age, Province, Searched, PicKey, Ignore) "
      "values(?, ?, ?, ?, ?, ?, ?, ?);");
  if (!st) return 0;
  bool ok = st.BindAnsi(1, info.Number) && st.BindAnsi(2, info.Nick) && st.BindInt(3, info.Gender) &&
            st.BindInt(4, info.Age) && st.BindInt(5, info.Province) &&
            st.BindInt(6, info.Searched) && st.BindInt(7, info.PicKey) && st.BindInt(8, info.Ignore);
  return ok && st.Run() ? 1 : 0;
}

int CConfigDB::UpdateContact(const ContactInfo& info) {
  SqliteStmt st = m_db.Prepare(
      "update contact set Nick = ?, Gender = ?, Age = ?, Province = ?, Searched = ?, PicKey = ?, "
      "Ignore = ? where Mur = ?;");
  if (!st) return 0;
  bool ok = st.BindAnsi(1, info.Nick) && st.BindInt(2, info.Gender) && st.BindInt(3, info.Age) &&
            st.BindInt(4, info.Province) && st.BindInt(5, info.Searched) &&
            st.BindInt(6, info.PicKey) && st.BindInt(7, info.Ignore) && st.BindAnsi(8, info.Number);
  return ok && st.Run() ? 1 : 0;
}

int CConfigDB::ContactExists(const char* number) {
  SqliteStmt st = m_db.Prepare("select 1 from contact where Mur = ?;");
  return Found(st, number) ? 1 : 0;
}

bool CConfigDB::Found(SqliteStmt& st, const char* key) {
  // The busy handler has already waited the busy time-out when a step
  // answers "busy" or "locked": that is a failed read, never "not set".
  if (!st) return NoteReadError(m_db.ErrorCode());
  if (!st.BindAnsi(1, Str(key))) return NoteReadError(m_db.ErrorCode());
  const int step = st.Step();
  if (step == SQLITE_ROW) return true;
  if (step != SQLITE_DONE) NoteReadError(step & 0xFF);
  return false;
}

bool CConfigDB::NoteReadError(int rc) {
  if (m_nReadError == SQLITE_OK) m_nReadError = rc == SQLITE_OK ? SQLITE_ERROR : rc;
  return false;
}

std::string CConfigDB::GetString(const char* name, const char* def) {
  SqliteStmt st = m_db.Prepare("select Value from conf where Name = ?;");
  if (Found(st, name)) return st.ColumnAnsi(0);
  return Str(def);
}

int CConfigDB::GetInt(const char* name, int def) {
  SqliteStmt st = m_db.Prepare("select Value from conf where Name = ?;");
  if (Found(st, name) && !st.ColumnIsNull(0)) return std::atoi(st.ColumnUtf8(0).c_str());
  return def;
}

int CConfigDB::SetString(const char* name, const char* value) {
  if (!m_db.IsOpen()) return 0;
  const int before = m_nReadError;
  m_nReadError = SQLITE_OK;
  const int exists = ConfExists(name);
  const int failed = m_nReadError;
  m_nReadError = before == SQLITE_OK ? failed : before;
  if (failed != SQLITE_OK) return 0;  // unknown whether to insert or update
  if (exists) return UpdateString(name, value);
  SqliteStmt st = m_db.Prepare("insert into conf(Name, Value) values(?, ?);");
  if (!st || !st.BindAnsi(1, Str(name)) || !st.BindAnsi(2, Str(value))) return 0;
  return st.Run() ? 1 : 0;
}

int CConfigDB::SetInt(const char* name, int value) {
  return SetString(name, std::to_string(value).c_str());
}

int CConfigDB::ConfExists(const char* name) {
  SqliteStmt st = m_db.Prepare("select 1 from conf where Name = ?;");
  return Found(st, name) ? 1 : 0;
}

int CConfigDB::UpdateString(const char* name, const char* value) {
  SqliteStmt st = m_db.Prepare("update conf set Value = ? where Name = ?;");
  if (!st || !st.BindAnsi(1, Str(value)) || !st.BindAnsi(2, Str(name))) return 0;
  return st.Run() ? 1 : 0;
}

int CConfigDB::UpdateInt(const char* name, int value) {
  return UpdateString(name, std::to_string(value).c_str());
}

int CConfigDB::SetSecret(const char* name, const char* plain) {
  if (!m_db.IsOpen()) return 0;
  std::string stored;
  // An empty secret protects nothing; it is kept empty.
  if (plain && *plain && !ProtectSecret(SecretKeyPath(m_user), plain, stored)) return 0;
  return SetString(name, stored.c_str());
}

std::string CConfigDB::GetSecret(const char* name, const char* def) {
  std::string stored = GetString(name, def);
  if (!m_db.IsOpen() || stored.empty()) return stored;
  return UnprotectOrPlain(SecretKeyPath(m_user), stored);
}

void CConfigDB::Reset(const char* path) {
  Close();
  if (!path || !*path) return;
  int fd = open(NativePath(path).c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd >= 0) close(fd);
}

int CConfigDB::ListStrangers(std::vector<CJabberID>& list) {
  list.clear();
  SqliteStmt st = m_db.Prepare("select Mur from stranger;");
  if (!st) return 0;
  while (st.Step() == SQLITE_ROW) {
    std::string mur = st.ColumnAnsi(0);
    if (!mur.empty()) list.emplace_back(mur.c_str());
  }
  return 1;
}

int CConfigDB::AddStranger(const char* number) {
  SqliteStmt st = m_db.Prepare("insert into stranger(Mur) values(?);");
  if (!st || !st.BindAnsi(1, Str(number))) return 0;
  return st.Run() ? 1 : 0;
}

int CConfigDB::DeleteStranger(const char* number) {
  SqliteStmt st = m_db.Prepare("delete from stranger where Mur = ?;");
  if (!st || !st.BindAnsi(1, Str(number))) return 0;
  return st.Run() ? 1 : 0;
}

std::string CConfigDB::LoadFailureNotice(int rc) {
  return "无法读取您的设置（" + StoreFailureReason(rc) + "），本次登录使用默认设置。";
}

int CConfigDB::LoadSettings(const char* user, UserRecord& record, const std::string& appFolder) {
  // A database that cannot be opened gives the defaults (every read below
  // answers its default), and the reason as the read error.
  if (!Open(user)) {
    if (!user || !*user) return 0;
    m_nReadError = m_nOpenError;
  }
  ContactInfo& own = record;
  if (!LoadContact(user, own) && m_nReadError == SQLITE_OK) {
    own.SetDefaults(user);
    SaveContact(own);
  }
  const std::string& app = appFolder;
  const std::string docs = DocumentsFolder();
  record.AutoRun = IsAutostart(kAutostartName) ? 1 : 0;

  for (size_t i = 0; i < kIntSettingCount; ++i)
    record.*kIntSettings[i].field = GetInt(kIntSettings[i].key, kIntSettings[i].def);
  record.HotKey = GetString(config_key::HotKey, "");
  record.MsgPrompt = GetString(config_key::MsgPrompt, DefaultMsgPrompt(app).c_str());
  record.SysMsgPrompt = GetString(config_key::SysMsgPrompt, DefaultSysMsgPrompt(app).c_str());
  record.PresencePrompt = GetString(config_key::PresencePrompt, DefaultPresencePrompt(app).c_str());
  record.FileSavePath = GetString(config_key::FileSavePath, DefaultFileSavePath(docs).c_str());

  record.OtherAccounts.clear();
  for (const char* network : kOtherImNetworks) {
    OtherImAccount a;
    a.Name = network;
    a.Account = GetString((a.Name + config_key::AccountSuffix).c_str(), "");
    a.Password = GetSecret((a.Name + config_key::PasswordSuffix).c_str(), "");
    a.AutoLogin = GetInt((a.Name + config_key::AutoLoginSuffix).c_str(), 0);
    record.OtherAccounts.push_back(a);
  }

  record.AutoRevertContents.clear();
  record.AutoRevert = GetInt(config_key::AutoRevert, 1);
  int count = GetInt(config_key::AutoRevertCount, 0);
  if (count != 0) {
    count = std::min(count, kMaxReplies);
    for (int i = 0; i < count; ++i) {
      std::string key = config_key::AutoRevertContent + std::to_string(i);
      record.AutoRevertContents.push_back(GetString(key.c_str(), ""));
    }
  } else {
    record.AutoRevertContents.assign(std::begin(kBuiltInReplies), std::end(kBuiltInReplies));
  }
  record.BlockStranger = GetInt(config_key::BlockStranger, 0);
  const bool failed = m_nReadError != SQLITE_OK;
  Close();
  // A read that failed filled its field with the default: the record must
  // not be taken, nor saved back over the user's values.
  if (failed) return 0;
  // The autostart entry was just read from where it is kept, so setting it
  // to the same value would change nothing.
  return 1;
}

int CConfigDB::SaveSettings(const char* user, const UserRecord& record) {
  if (!Open(user)) return 0;
  int ok = 1;
  {
    SqliteTransaction tx(m_db);
    if (!tx.Began()) {
      Close();
      return 0;
    }
    // All or nothing: after the first write that fails (a full disk, an I/O
    // error) nothing more is written, and nothing is committed, so the
    // stored settings stay as they were. SQLite may already have rolled the
    // whole transaction back on such an error: a later write would then be
    // stored on its own, half of a save.
    auto write = [&ok](const auto& step) {
      if (ok && !step()) ok = 0;
    };
    write([&] { return SaveContact(record); });
    for (size_t i = 0; i < kIntSettingCount; ++i)
      write([&] { return SetInt(kIntSettings[i].key, record.*kIntSettings[i].field); });
    write([&] { return SetInt(config_key::AutoRun, record.AutoRun); });
    write([&] { return SetString(config_key::HotKey, record.HotKey.c_str()); });
    write([&] { return SetString(config_key::MsgPrompt, record.MsgPrompt.c_str()); });
    write([&] { return SetString(config_key::SysMsgPrompt, record.SysMsgPrompt.c_str()); });
    write([&] { return SetString(config_key::PresencePrompt, record.PresencePrompt.c_str()); });
    write([&] { return SetString(config_key::FileSavePath, record.FileSavePath.c_str()); });
    for (const OtherImAccount& a : record.OtherAccounts) {
      write([&] { return SetString((a.Name + config_key::AccountSuffix).c_str(), a.Account.c_str()); });
      write([&] { return SetSecret((a.Name + config_key::PasswordSuffix).c_str(), a.Password.c_str()); });
      write([&] { return SetInt((a.Name + config_key::AutoLoginSuffix).c_str(), a.AutoLogin); });
    }
    write([&] { return SetInt(config_key::AutoRevert, record.AutoRevert); });
    write([&] { return SetInt(config_key::AutoRevertCount, int(record.AutoRevertContents.size())); });
    for (size_t i = 0; i < record.AutoRevertContents.size(); ++i) {
      const std::string key = config_key::AutoRevertContent + std::to_string(i);
      write([&] { return SetString(key.c_str(), record.AutoRevertContents[i].c_str()); });
    }
    write([&] { return SetInt(config_key::BlockStranger, record.BlockStranger); });
    if (ok && !tx.Commit()) ok = 0;
  }
  Close();
  return ok;
}
