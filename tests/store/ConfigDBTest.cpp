/*
 * Runs CConfigDB against real config.db files in a scratch data folder and checks both what it
 * answers and what it leaves on disk. A case either lets the class create the file or first lays
 * down an older or damaged one with raw SQL, then opens it, which is when upgrades and
 * replacements happen. Results are mostly read back over a separate raw connection, usually after
 * the CConfigDB is closed or gone, so they show stored rows and not cached values. Other cases
 * hold a lock from a second connection to see that a busy file is reported as a failure and left
 * as it was.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "app/store/ConfigDB.h"
#include "app/store/StorePaths.h"
#include "tests/store/StoreTestUtil.h"

using testsupport::ReadFile;
using testsupport::WriteFile;
namespace fs = std::filesystem;

namespace {

const char* const kUser = "20002";

class ConfigDBTest : public StoreTest {
 protected:
  std::string DbPath() const { return UserFile(kUser, "config.db"); }
  // A config.db as an older version left it.
  void MakeFile(const std::string& sql) {
    // SQLite creates a missing database file but not its folder, so the user's folder has to exist
    // first.
    fs::create_directories(GetDataFolder() + "/" + kUser);
    RawDb raw(DbPath());
    // A failed ASSERT in a helper leaves only the helper; the calling case runs on, with the SQL
    // error already recorded.
    ASSERT_EQ(raw.Exec(sql), SQLITE_OK) << sqlite3_errmsg(raw.handle());
  }
  // The common base of the old files: it has no stranger table and no RecordDBVer row, and each
  // case appends what its version should have. The values differ from the defaults (Age 30, not
  // 20; Province 44, not 1), so a rebuilt file cannot pass for an upgraded one.
  static constexpr const char* kContact10 =
      "create table contact(ID INTEGER PRIMARY KEY, Mur TEXT, Nick TEXT, Gender INTEGER, Age INTEGER, "
      "Province INTEGER, Searched INTEGER);"
      "create table conf(ID INTEGER PRIMARY KEY, Name TEXT, Value TEXT);"
      "insert into contact(Mur, Nick, Gender, Age, Province, Searched) values('20002', 'me', 0, 30, 44, 0);"
      "insert into conf(Name, Value) values('AutoAwayMinute', '25');";
  // Names come in table order, so a comparison checks the position of the columns as well as their
  // presence.
  std::vector<std::string> ContactColumns() {
    RawDb raw(DbPath());
    return raw.Column("select name from pragma_table_info('contact')");
  }
  std::string Version() {
    RawDb raw(DbPath());
    return raw.Text("select Value from conf where Name = 'RecordDBVer'");
  }
};

// PicKey and Ignore stand last because ALTER TABLE appends columns; a new file and an upgraded one
// end up with the same order.
const std::vector<std::string> kCurrentColumns = {"ID", "Mur", "Nick", "Gender", "Age", "Province",
                                                  "Searched", "PicKey", "Ignore"};

TEST_F(ConfigDBTest, LoadSettingsForNewUserCreatesFileAndFillsDefaults) {
  // The record starts out wrong on purpose: a stale reply that loading must replace, and no
  // accounts, so that the three expected below can only come from LoadSettings.
  UserRecord r;
  r.AutoRevertContents = {"stale"};
  r.OtherAccounts.clear();
  ASSERT_EQ(CConfigDB().LoadSettings(kUser, r, AppFolder()), 1);
  EXPECT_EQ(FileMode(DbPath()), 0600u);
  {
    RawDb raw(DbPath());
    // sqlite_master keeps the text of each CREATE TABLE, so a changed type or column order shows
    // here; rowid order is the order in which the tables were made.
    EXPECT_EQ(raw.Column("select sql from sqlite_master where type = 'table' order by rowid"),
              (std::vector<std::string>{
                  "CREATE TABLE contact(ID INTEGER PRIMARY KEY, Mur TEXT, Nick TEXT, Gender INTEGER, Age "
                  "INTEGER, Province INTEGER, Searched INTEGER, PicKey INTEGER, Ignore INTEGER)",
                  "CREATE TABLE conf(ID INTEGER PRIMARY KEY, Name TEXT, Value TEXT)",
                  "CREATE TABLE stranger(ID INTEGER PRIMARY KEY, Mur TEXT UNIOUE)"}));
    // In SQL, joining with NULL gives NULL, so this one string also proves that no column of the
    // new row was left unset, PicKey and Ignore included.
    EXPECT_EQ(raw.Text("select Mur || ',' || Nick || ',' || Gender || ',' || Age || ',' || Province || ',' || "
                       "Searched || ',' || PicKey || ',' || Ignore from contact"),
              "20002,20002,1,20,1,1,0,0");
  }
  EXPECT_EQ(Version(), "1.1");
  EXPECT_EQ(r.Number, kUser);
  EXPECT_EQ(r.Nick, kUser);
  EXPECT_EQ(r.Image, -1);
  EXPECT_EQ(r.AutoRun, 0);
  UserRecord defaults;
  defaults.SetSettingDefaults(AppFolder(), DocumentsFolder());
  // Walks the settings table itself, so a setting added there is checked against its default
  // without a change here.
  for (size_t i = 0; i < kIntSettingCount; ++i)
    EXPECT_EQ(r.*kIntSettings[i].field, kIntSettings[i].def) << kIntSettings[i].key;
  EXPECT_EQ(r.MsgPrompt, AppFolder() + "/Sound/default.WAV");
  EXPECT_EQ(r.SysMsgPrompt, defaults.SysMsgPrompt);
  EXPECT_EQ(r.PresencePrompt, defaults.PresencePrompt);
  EXPECT_EQ(r.FileSavePath, m_dir.File("docs") + "/My Zavi Files");
  EXPECT_EQ(r.AutoRevertContents, defaults.AutoRevertContents);
  ASSERT_EQ(r.OtherAccounts.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(r.OtherAccounts[i].Name, kOtherImNetworks[i]);
    EXPECT_TRUE(r.OtherAccounts[i].Account.empty());
    EXPECT_TRUE(r.OtherAccounts[i].Password.empty());
    EXPECT_EQ(r.OtherAccounts[i].AutoLogin, 0);
  }
}

TEST_F(ConfigDBTest, Version10GainsMissingColumnsKeepingRows) {
  MakeFile(std::string(kContact10) +
           "create table stranger(ID INTEGER PRIMARY KEY, Mur TEXT UNIOUE);"
           "insert into conf(Name, Value) values('RecordDBVer', '1.0');");
  CConfigDB db;
  ASSERT_EQ(db.Open(kUser), 1);
  ContactInfo me;
  ASSERT_EQ(db.LoadContact(kUser, me), 1);
  EXPECT_EQ(me.Nick, "me");
  EXPECT_EQ(me.Age, 30);
  EXPECT_EQ(me.Province, 44);
  EXPECT_EQ(me.PicKey, 0);  // NULL in the new column
  EXPECT_EQ(me.Ignore, 0);
  EXPECT_EQ(db.GetInt("AutoAwayMinute", 10), 25);
  // Closed before the raw connections below look at the file.
  db.Close();
  EXPECT_EQ(ContactColumns(), kCurrentColumns);
  EXPECT_EQ(Version(), "1.1");
}

TEST_F(ConfigDBTest, UpgradeCutShortFinishesAtNextOpen) {
  // PicKey was added but the run stopped before Ignore and the version.
  MakeFile(std::string(kContact10) +
           "create table stranger(ID INTEGER PRIMARY KEY, Mur TEXT UNIOUE);"
           "insert into conf(Name, Value) values('RecordDBVer', '1.0');"
           "alter table contact add PicKey INTEGER;"
           "update contact set PicKey = 6;");
  CConfigDB db;
  ASSERT_EQ(db.Open(kUser), 1);
  ContactInfo me;
  ASSERT_EQ(db.LoadContact(kUser, me), 1);
  // SQLite refuses to add a column that exists, so the upgrade has to look at each column rather
  // than trust the version. The 6 shows that the column already there was kept with its data.
  EXPECT_EQ(me.PicKey, 6);
  db.Close();
  EXPECT_EQ(ContactColumns(), kCurrentColumns);
  EXPECT_EQ(Version(), "1.1");
}

// With no RecordDBVer row the file counts as 0.0. Each Open takes one step here: the first leaves
// 1.0 and the second 1.1, which is where the missing contact columns are expected.
TEST_F(ConfigDBTest, Version00TakesTwoOpensAndKeepsAStrangerTableLeftBehind) {
  for (bool strangerLeft : {false, true}) {
    SCOPED_TRACE(strangerLeft ? "stranger table already there" : "fresh 0.0");
    // Both passes use the same user, so the first pass's file has to go before the second builds
    // its own.
    fs::remove_all(GetDataFolder());
    MakeFile(std::string(kContact10) +
             (strangerLeft ? "create table stranger(ID INTEGER PRIMARY KEY, Mur TEXT UNIOUE);"
                             "insert into stranger(Mur) values('555');"
                           : ""));
    {
      CConfigDB db;
      ASSERT_EQ(db.Open(kUser), 1);
    }
    EXPECT_EQ(Version(), "1.0");
    {
      CConfigDB db;
      ASSERT_EQ(db.Open(kUser), 1);
      std::vector<CJabberID> strangers;
      EXPECT_EQ(db.ListStrangers(strangers), 1);
      // One row when the table was there before with '555' in it, none when the upgrade made the
      // table: the step must neither fail on an existing table nor empty it.
      EXPECT_EQ(strangers.size(), strangerLeft ? 1u : 0u);
      EXPECT_EQ(db.GetInt("AutoAwayMinute", 10), 25);
    }
    EXPECT_EQ(Version(), "1.1");
    EXPECT_EQ(ContactColumns(), kCurrentColumns);
  }
}

TEST_F(ConfigDBTest, MissingConfTableOrForeignFileIsReplacedAndKeptBeside) {
  struct Case {
    const char* name;
    std::string content;  // empty: a database without conf
  } cases[] = {{"no conf table", ""}, {"not a database", std::string(2048, 'z')}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(GetDataFolder());
    if (c.content.empty()) {
      MakeFile("create table contact(ID INTEGER PRIMARY KEY, Mur TEXT);");
    } else {
      fs::create_directories(GetDataFolder() + "/" + kUser);
      WriteFile(DbPath(), c.content);
    }
    // Read before Open, which moves the file aside; these are the bytes the kept copy must match.
    std::string before = ReadFile(DbPath());
    CConfigDB db;
    ASSERT_EQ(db.Open(kUser), 1);
    db.Close();
    EXPECT_EQ(Version(), "1.1");
    int kept = 0;
    for (const auto& e : fs::directory_iterator(GetDataFolder() + "/" + kUser)) {
      std::string f = e.path().filename().string();
      // The name after the prefix varies, so only the prefix is compared; a journal moved along
      // with the database is not counted as a second copy.
      if (f.rfind("config.db.bad-", 0) == 0 && f.find("journal") == std::string::npos) {
        ++kept;
        EXPECT_EQ(ReadFile(e.path().string()), before);
      }
    }
    EXPECT_EQ(kept, 1);
  }
}

TEST_F(ConfigDBTest, LockedDatabaseIsNeverRebuilt) {
  // An old file that needs its upgrade while another connection writes.
  MakeFile(std::string(kContact10) + "insert into conf(Name, Value) values('RecordDBVer', '1.0');"
           "create table stranger(ID INTEGER PRIMARY KEY, Mur TEXT UNIOUE);");
  const std::string before = ReadFile(DbPath());
  {
    RawDb other(DbPath());
    // An exclusive transaction keeps Open from reading even the version. That must count as busy,
    // not as a damaged file, or the user's settings would be replaced by defaults.
    ASSERT_EQ(other.Exec("begin exclusive; insert into conf(Name, Value) values('x', 'y');"), SQLITE_OK);
    CConfigDB db;
    EXPECT_EQ(db.Open(kUser), 0);
    UserRecord r;
    EXPECT_EQ(db.LoadSettings(kUser, r, AppFolder()), 0);
    // Equal bytes show that the file was neither replaced nor partly upgraded.
    EXPECT_EQ(ReadFile(DbPath()), before);
    other.Exec("rollback;");
  }
  {
    // A reserved lock lets the version be read, but the upgrade cannot
    // write: Open fails, the file stays at 1.0, and the next Open upgrades.
    RawDb other(DbPath());
    ASSERT_EQ(other.Exec("begin immediate; insert into conf(Name, Value) values('x', 'y');"), SQLITE_OK);
    CConfigDB db;
    EXPECT_EQ(db.Open(kUser), 0);
    other.Exec("rollback;");
  }
  EXPECT_EQ(ReadFile(DbPath()), before);
  // With the locks gone the same file upgrades normally and still has its 25.
  CConfigDB db;
  ASSERT_EQ(db.Open(kUser), 1);
  EXPECT_EQ(db.GetInt("AutoAwayMinute", 0), 25);
  db.Close();
  EXPECT_EQ(Version(), "1.1");
}

TEST_F(ConfigDBTest, ValuesAndStrangers) {
  CConfigDB db;
  ASSERT_EQ(db.Open(kUser), 1);
  EXPECT_EQ(db.SetString("ValidateType", "abc"), 1);
  EXPECT_EQ(db.GetInt("ValidateType", 1), 0);  // decimal conversion, not the default
  EXPECT_EQ(db.GetInt("Missing", 7), 7);
  EXPECT_EQ(db.GetString("Missing", "def"), "def");
  EXPECT_EQ(db.SetInt("HotKeyType", 1), 1);
  EXPECT_EQ(db.SetInt("HotKeyType", 2), 1);
  EXPECT_EQ(db.GetInt("HotKeyType", 0), 2);
  EXPECT_EQ(db.ConfExists("HotKeyType"), 1);
  EXPECT_EQ(db.UpdateInt("HotKeyType", 3), 1);
  // The quote would end a string literal if the name were pasted into the SQL text; reading the
  // value back under the same name shows it is handled as data.
  EXPECT_EQ(db.SetString("名字' or 1=1 --", "值"), 1);
  EXPECT_EQ(db.GetString("名字' or 1=1 --", ""), "值");
  // Success means that the delete ran, not that a row was there to remove.
  EXPECT_EQ(db.DeleteStranger("999"), 1);
  EXPECT_EQ(db.AddStranger("777"), 1);
  EXPECT_EQ(db.AddStranger("777"), 1);  // the table takes duplicates
  EXPECT_EQ(db.AddStranger(""), 1);
  std::vector<CJabberID> list;
  EXPECT_EQ(db.ListStrangers(list), 1);
  // Two, not three: both rows for 777 are listed, and the empty name added above does not appear
  // although adding it answered 1.
  EXPECT_EQ(list.size(), 2u);
  // One call removes both duplicates.
  EXPECT_EQ(db.DeleteStranger("777"), 1);
  db.ListStrangers(list);
  EXPECT_TRUE(list.empty());
  db.Close();
  RawDb raw(DbPath());
  // Two SetInt calls and an UpdateInt left a single row holding the last value, 3.
  EXPECT_EQ(raw.Text("select count(*) from conf where Name = 'HotKeyType'"), "1");
  EXPECT_EQ(raw.Text("select Value from conf where Name = 'HotKeyType'"), "3");
}

TEST_F(ConfigDBTest, StoredRepliesAndContacts) {
  CConfigDB db;
  ASSERT_EQ(db.Open(kUser), 1);
  // The count decides how many replies are loaded. It says 2 but only number 0 is stored, so the
  // second comes back as an empty string instead of shortening the list.
  db.SetInt("AutoRevertCount", 2);
  db.SetString("AutoRevertContent_0", "在开会");
  db.SetInt("AutoRevert", 0);
  ContactInfo friendInfo;
  friendInfo.SetDefaults("30003");
  friendInfo.Nick = "老王";
  friendInfo.PicKey = 4;
  EXPECT_EQ(db.ContactExists("30003"), 0);
  EXPECT_EQ(db.SaveContact(friendInfo), 1);
  friendInfo.Nick = "小王";
  // Saving the same number again changes its row instead of adding one; the count of 1 below
  // checks that.
  EXPECT_EQ(db.SaveContact(friendInfo), 1);
  ContactInfo back;
  back.Face = 9;
  EXPECT_EQ(db.LoadContact("30003", back), 1);
  EXPECT_EQ(back.Nick, "小王");
  EXPECT_EQ(back.PicKey, 4);
  EXPECT_EQ(back.Face, 9);  // not a stored field: left alone
  ContactInfo unknown;
  EXPECT_EQ(db.LoadContact("40004", unknown), 0);
  // A contact that is not stored answers 0 but still gets its number as nick, so the caller has
  // something to show.
  EXPECT_EQ(unknown.Nick, "40004");
  db.Close();

  UserRecord r;
  ASSERT_EQ(CConfigDB().LoadSettings(kUser, r, AppFolder()), 1);
  EXPECT_EQ(r.AutoRevertContents, (std::vector<std::string>{"在开会", ""}));
  EXPECT_EQ(r.AutoRevert, 0);
  RawDb raw(DbPath());
  EXPECT_EQ(raw.Text("select count(*) from contact where Mur = '30003'"), "1");
  raw.Exec("update conf set Value = '-3' where Name = 'AutoRevertCount'");
  ASSERT_EQ(CConfigDB().LoadSettings(kUser, r, AppFolder()), 1);
  // The same record held two replies from the load before, so a negative count must clear the
  // list, not just add nothing.
  EXPECT_TRUE(r.AutoRevertContents.empty());
}

TEST_F(ConfigDBTest, SaveAndLoadRoundTripWithProtectedPasswords) {
  UserRecord r;
  ASSERT_EQ(CConfigDB().LoadSettings(kUser, r, AppFolder()), 1);
  r.Nick = "我的昵称";
  r.HotKey = "Ctrl + Alt + Z";
  r.AutoAwayMinute = 15;
  r.FileSavePath = "/home/用户/下载";
  r.OtherAccounts[0].Account = "me@msn.example";
  r.OtherAccounts[0].Password = "msn-秘密";
  r.OtherAccounts[2].Account = "12345";
  r.OtherAccounts[2].Password = "qq-pass";
  r.OtherAccounts[2].AutoLogin = 1;
  r.AutoRevertContents = {"忙", "稍后"};
  ASSERT_EQ(CConfigDB().SaveSettings(kUser, r), 1);

  const std::string keyFile = UserFile(kUser, "secret.key");
  EXPECT_EQ(FileMode(keyFile), 0600u);
  {
    RawDb raw(DbPath());
    std::string stored = raw.Text("select Value from conf where Name = 'MSN_Password'");
    // The prefix marks a protected value; loading uses it to tell such values from plain ones.
    EXPECT_EQ(stored.rfind("MZP1:", 0), 0u);
    EXPECT_EQ(stored.find("msn"), std::string::npos);
    // An account without a password stores an empty value, not a protected empty string.
    EXPECT_EQ(raw.Text("select Value from conf where Name = 'yahoo_Password'"), "");
    EXPECT_EQ(raw.Text("select Value from conf where Name = 'HotKey'"), "Ctrl + Alt + Z");
    EXPECT_EQ(raw.Text("select Nick from contact where Mur = '20002'"), U8(u8"我的昵称"));
  }
  UserRecord back;
  ASSERT_EQ(CConfigDB().LoadSettings(kUser, back, AppFolder()), 1);
  EXPECT_EQ(back.Nick, "我的昵称");
  EXPECT_EQ(back.HotKey, r.HotKey);
  EXPECT_EQ(back.AutoAwayMinute, 15);
  EXPECT_EQ(back.FileSavePath, "/home/用户/下载");
  EXPECT_EQ(back.OtherAccounts[0].Password, "msn-秘密");
  EXPECT_EQ(back.OtherAccounts[2].Password, "qq-pass");
  EXPECT_EQ(back.OtherAccounts[2].AutoLogin, 1);
  EXPECT_EQ(back.AutoRevertContents, r.AutoRevertContents);

  // Plain values written before protection existed still read; a value that
  // does not unprotect (damaged, or from another key) is taken as it stands.
  {
    RawDb raw(DbPath());
    raw.Exec("update conf set Value = 'plain-old' where Name = 'QQ_Password'");
    std::string stored = raw.Text("select Value from conf where Name = 'MSN_Password'");
    // Always changes the last character: a '0' becomes '1', anything else becomes '0'.
    stored[stored.size() - 1] = stored.back() == '0' ? '1' : '0';
    raw.Exec("update conf set Value = '" + stored + "' where Name = 'MSN_Password'");
  }
  ASSERT_EQ(CConfigDB().LoadSettings(kUser, back, AppFolder()), 1);
  EXPECT_EQ(back.OtherAccounts[2].Password, "plain-old");
  // The damaged value comes back as the stored text, prefix included, not as an empty password.
  EXPECT_EQ(back.OtherAccounts[0].Password.rfind("MZP1:", 0), 0u);

  // Without its key file nothing unprotects, and no key is made by reading.
  fs::remove(keyFile);
  CConfigDB db;
  ASSERT_EQ(db.Open(kUser), 1);
  EXPECT_EQ(db.GetSecret("QQ_Password", ""), "plain-old");
  // Has to be checked before SetSecret, which makes a new key file when there is none.
  EXPECT_FALSE(fs::exists(keyFile));
  EXPECT_EQ(db.SetSecret("QQ_Password", "again"), 1);
  EXPECT_EQ(db.GetSecret("QQ_Password", ""), "again");
  EXPECT_TRUE(fs::exists(keyFile));
}

}  // namespace

namespace {

// A database that stays locked past the busy time-out is a failed read,
// never "not set": the reads answer their defaults but report the failure,
// and LoadSettings gives nothing to save back over the user's values.
TEST_F(ConfigDBTest, LockedReadsAreErrorsNotDefaults) {
  {
    CConfigDB db;
    UserRecord r;
    ASSERT_EQ(db.LoadSettings(kUser, r, AppFolder()), 1);
    ASSERT_EQ(db.Open(kUser), 1);
    ASSERT_EQ(db.SetInt("AutoAwayMinute", 25), 1);
    db.Close();
  }
  // Keeps the locked calls below short: each gives up after about 20 ms.
  SetSqliteBusyTimeoutMs(20);
  CConfigDB db;
  // Opened before the lock is taken, so the failures below come from the reads and writes, not
  // from Open.
  ASSERT_EQ(db.Open(kUser), 1);
  EXPECT_EQ(db.ReadError(), SQLITE_OK);
  {
    RawDb other(DbPath());
    ASSERT_EQ(other.Exec("begin exclusive; insert into conf(Name, Value) values('x', 'y');"), SQLITE_OK);
    // The answer is the default 5 although 25 is stored; only ReadError tells this apart from a
    // value that was never set.
    EXPECT_EQ(db.GetInt("AutoAwayMinute", 5), 5);
    EXPECT_EQ(db.ReadError(), SQLITE_BUSY);
    ContactInfo info;
    EXPECT_EQ(db.LoadContact(kUser, info), 0);
    EXPECT_EQ(db.SetInt("AutoAwayMinute", 5), 0);
    other.Exec("rollback;");
  }
  // The same connection works again after the rollback, and 25 shows that the refused SetInt
  // changed nothing.
  EXPECT_EQ(db.GetInt("AutoAwayMinute", 5), 25);
  db.Close();
  ASSERT_EQ(db.Open(kUser), 1);
  // Opening again starts with no read error.
  EXPECT_EQ(db.ReadError(), SQLITE_OK);
  db.Close();
  // The time-out is not tied to db, so it is set back for the cases that follow.
  SetSqliteBusyTimeoutMs(2000);
}

}  // namespace
