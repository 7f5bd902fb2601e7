// config.db: the settings, the contact profiles and the strangers of one
// user. Used through short-lived objects: open, a few operations, close.
// UI thread only.
#pragma once

#include <string>
#include <vector>

#include "app/store/Records.h"
#include "app/store/Sqlite.h"
#include "core/JabberID.h"

// Schema version of a new config.db.
inline constexpr const char* kConfigDbVersion = "1.1";

class CConfigDB {
 public:
  CConfigDB() = default;
  CConfigDB(const CConfigDB&) = delete;
  CConfigDB& operator=(const CConfigDB&) = delete;
  ~CConfigDB();

  // Opens (creating or upgrading it) config.db of the user. A database that
  // is busy, locked or cannot be read makes Open answer 0 and stays as it
  // is; a file that is not a database is moved aside and replaced.
  int Open(const char* user);
  void Close();
  bool IsOpen() const { return m_db.IsOpen(); }

  // Opens, fills the record from the stored settings and defaults, closes.
  // Answers 0 when a setting could not be read, or the database could not
  // be opened (then every setting is its default); ReadError() then says
  // why, and the record must not be saved back over the stored values.
  // The default sounds are those under appFolder, the program's folder.
  int LoadSettings(const char* user, UserRecord& record, const std::string& appFolder);
  // The text for the user when the settings could not be read (why: an
  // SQLite code).
  static std::string LoadFailureNotice(int rc);
  // Opens, writes the own profile and every setting, closes.
  int SaveSettings(const char* user, const UserRecord& record);

  int LoadContact(const char* number, ContactInfo& info);
  int SaveContact(const ContactInfo& info);
  int UpdateContact(const ContactInfo& info);
  int ContactExists(const char* number);

  // Reads answer def (0 for LoadContact) when the value is not stored. A
  // read that fails (the database still busy or locked after the busy
  // time-out, a damaged file) answers the same but is recorded: ReadError()
  // then gives its SQLite code until the next Open, and LoadSettings
  // answers 0.
  int ReadError() const { return m_nReadError; }
  // Why the last Open failed (SQLITE_OK after one that worked).
  int OpenError() const { return m_nOpenError; }
  std::string GetString(const char* name, const char* def);
  int GetInt(const char* name, int def);
  int SetString(const char* name, const char* value);
  int SetInt(const char* name, int value);
  int ConfExists(const char* name);
  int UpdateString(const char* name, const char* value);
  int UpdateInt(const char* name, int value);

  // A secret setting (an other-network password): stored protected under
  // the user's key, read back through it; a stored value that does not
  // unprotect is returned as it stands.
  int SetSecret(const char* name, const char* plain);
  std::string GetSecret(const char* name, const char* def);

  // Closes and truncates the file at path.
  void Reset(const char* path);

  int ListStrangers(std::vector<CJabberID>& list);
  int AddStranger(const char* number);
  int DeleteStranger(const char* number);

 private:
  int CreateSchema();
  int UpgradeFrom00();
  int UpgradeFrom10();
  // Binds key as parameter 1 and steps once: true with a row; a failure
  // other than "no row" is recorded.
  bool Found(SqliteStmt& st, const char* key);
  // Records the first failed read since Open; answers false.
  bool NoteReadError(int rc);
  // Records why Open fails; answers 0.
  int Fail(int rc);

  SqliteDb m_db;
  std::string m_user;
  int m_nReadError = 0;  // SQLITE_OK
  int m_nOpenError = 0;  // SQLITE_OK
};
