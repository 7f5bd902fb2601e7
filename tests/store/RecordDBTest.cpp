/*
 * Runs CRecordDB against real SQLite files below the data folder and checks both what its calls
 * answer and what ends up on disk. The usual path is to build records with Chat or Media, insert
 * them, read them back through CRecordDB or through RawDb, and then compare rows, file modes or
 * moved-aside files. Searches deliver their rows to a window object, which has to be declared
 * before the CRecordDB that uses its handle. Closing a CRecordDB does not end the session, so
 * tests that lock or damage the file from outside, or want a new session, call
 * CloseRecordDatabases first. FailingDisk makes writes fail in the middle of a test until it is
 * healed.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "app/store/RecordDB.h"
#include "app/store/StorePaths.h"
#include "tests/store/FailingDisk.h"
#include "tests/store/StoreTestUtil.h"

using testsupport::ReadFile;
using testsupport::WriteFile;
namespace fs = std::filesystem;

namespace {

// Serves as the folder name under the data folder and as the local part of 10001@mur, the address
// most records below are sent to.
const char* const kUser = "10001";

// The record starts without an ID, a CC or nicknames; tests that need them set them afterwards.
// Type is a plain int so that a test can pass a value CRecordDB does not know, such as 7.
ChatMessageRecord Chat(const char* from, const char* to, const std::string& text, int type = kRecordTypeChat) {
  ChatMessageRecord r;
  r.Sender = CJabberID(from);
  r.Receiver = CJabberID(to);
  r.SendDate = "[2024-01-02] 03:04:05";
  r.Type = type;
  r.FromType = kFromTypeChat;
  r.Flag = kRecordFlagNew;
  // Anything that is not a system record gets the text subtype, the unknown type included.
  r.SubType = type == kRecordTypeSystem ? kNoticeInfo : kChatSubTypeText;
  r.Message = text;
  r.DataSize = -1;
  return r;
}

// Leaves Message, FileName and Lock alone, because the voice file tests depend on setting FileName
// and Lock themselves.
ViewMessageRecord Media(const char* from, const char* to, int subType, int32_t session,
                        uint16_t message) {
  ViewMessageRecord r;
  r.Sender = CJabberID(from);
  r.Receiver = CJabberID(to);
  r.Type = kRecordTypeMedia;
  r.FromType = kFromTypeChat;
  r.Flag = kRecordFlagNew;
  r.SubType = subType;
  // Session and message together are the pair that FindBySessionMessage looks up and that names a
  // voice file: -7 and 2 give "-7_2".
  r.SessionID = session;
  r.MessageID = message;
  r.ServerID = 3;
  // The record table has no column for Host. It is set here so that a test can show it comes back
  // empty.
  r.Host = "media.example:8080";
  r.Key = "k3y";
  r.DataSize = 4096;
  return r;
}

class RecordDBTest : public StoreTest {
 protected:
  std::string DbPath() const { return UserFile(kUser, "record.db"); }
  // Takes the record by value because InsertChatRecord writes the new ID into the record it is
  // given; the caller's copy stays as it was and can be inserted again. It uses EXPECT, since a
  // gtest ASSERT cannot stand in a function that returns a value. A failed insert hands back -1.
  int Insert(CRecordDB& db, ChatMessageRecord r) {
    int id = -1;
    EXPECT_EQ(db.InsertChatRecord(r, id), 1);
    return id;
  }
  // An older record.db: the record table with one row, and conf as the case wants.
  void MakeOldFile(const char* confSql, const char* versionRowSql) {
    // The raw connection creates the file but not its folder, and no CRecordDB has been opened yet
    // to make it.
    fs::create_directories(GetDataFolder() + "/" + kUser);
    RawDb raw(DbPath());
    // The columns are the same as in a new file, so only the conf table and its version row tell
    // CRecordDB how old the file is. A failing ASSERT leaves just this helper, not the test that
    // called it.
    ASSERT_EQ(raw.Exec("create table record(ID INTEGER PRIMARY KEY AUTOINCREMENT, Sender TEXT, "
                       "SenderNick TEXT, Receiver TEXT, ReceiverNick TEXT, CC TEXT, CCNick TEXT, "
                       "FromType INTEGER, SendDate TEXT, Type INTEGER, Flag INTEGER, Lock INTEGER, "
                       "SubType INTEGER, SessionID INTEGER, MessageID INTEGER, ServerID INTEGER, "
                       "Message TEXT, Matter TEXT, Key TEXT, DataSize INTEGER, FileName TEXT);"),
              SQLITE_OK);
    // The rows get IDs 1 and 2. The first has flag 2, which is kRecordFlagNew, so the upgrade test
    // can watch it change. Columns that are not named stay NULL.
    ASSERT_EQ(raw.Exec("insert into record(Sender, Type, Flag, Lock, Message) values('old@mur', 1, 2, 0, 'old');"
                       "insert into record(Sender, Type, Flag, Lock, Message) values('old@mur', 1, 4, 0, 'older');"),
              SQLITE_OK);
    // A null argument skips its statement. A version row needs confSql as well, because the insert
    // goes into the table that confSql creates.
    if (confSql) { ASSERT_EQ(raw.Exec(confSql), SQLITE_OK); }
    if (versionRowSql) { ASSERT_EQ(raw.Exec(versionRowSql), SQLITE_OK); }
  }
};

TEST_F(RecordDBTest, OpenForNewUserCreatesFolderFileSchemaAndVersion) {
  CRecordDB db;
  ASSERT_EQ(db.Open(kUser, nullptr), 1);
  // Returns 1 although the name differs, so success here does not mean that the user was switched;
  // the checks below still find the folder of kUser.
  EXPECT_EQ(db.Open("another", nullptr), 1);  // already open: keeps the first
  db.Close();
  ASSERT_TRUE(fs::is_directory(GetDataFolder() + "/" + kUser));
  EXPECT_EQ(FileMode(GetDataFolder() + "/" + kUser), 0700u);
  EXPECT_EQ(FileMode(DbPath()), 0600u);
  RawDb raw(DbPath());
  // SQLite creates sqlite_sequence by itself for the AUTOINCREMENT column, so it is left out.
  // Ordering by rowid gives the tables in the order they were created.
  std::vector<std::string> sql = raw.Column(
      "select sql from sqlite_master where type = 'table' and name != 'sqlite_sequence' order by rowid");
  ASSERT_EQ(sql.size(), 3u);
  // SQLite keeps the statement text, so comparing the whole string pins column names, types and
  // order. A change to the schema has to be made here as well.
  EXPECT_EQ(sql[0],
            "CREATE TABLE record(ID INTEGER PRIMARY KEY AUTOINCREMENT, Sender TEXT, SenderNick TEXT, "
            "Receiver TEXT, ReceiverNick TEXT, CC TEXT, CCNick TEXT, FromType INTEGER, SendDate TEXT, "
            "Type INTEGER, Flag INTEGER, Lock INTEGER, SubType INTEGER, SessionID INTEGER, MessageID "
            "INTEGER, ServerID INTEGER, Message TEXT, Matter TEXT, Key TEXT, DataSize INTEGER, FileName TEXT)");
  EXPECT_EQ(sql[1], "CREATE TABLE userlist(ID INTEGER PRIMARY KEY, JID TEXT, Name TEXT)");
  EXPECT_EQ(sql[2], "CREATE TABLE conf(ID INTEGER PRIMARY KEY, Name TEXT, Value TEXT)");
  EXPECT_EQ(raw.Text("select Value from conf where Name = 'RecordDBVer'"), "2.0");
  // The version is the only setting in a new file.
  EXPECT_EQ(raw.Text("select count(*) from conf"), "1");
}

TEST_F(RecordDBTest, UnsafeUserNamesAreRefused) {
  // An empty name or "." would resolve to the data folder itself, ".." would climb out of it, and
  // the separators would reach other folders. The backslash counts as a separator here too, and a
  // control character is refused.
  for (const char* name : {"", "..", ".", "a/b", "..\\x", "a\nb"}) {
    CRecordDB db;
    EXPECT_EQ(db.Open(name, nullptr), 0) << name;
  }
  EXPECT_EQ(CRecordDB().Open(nullptr, nullptr), 0);
  // This is where the file would land if an empty name were simply joined into the path.
  EXPECT_FALSE(fs::exists(GetDataFolder() + "/record.db"));
}

// Without a conf table, without a version row or with version 0.5 the file is set aside and a new
// one started; versions 1.0 and 1.5 keep their rows. Opening a kept file does not raise its
// version; that happens at the first listing, which the next test covers.
TEST_F(RecordDBTest, VersionDecidesBetweenKeepingAndRebuilding) {
  struct Case {
    const char* name;
    const char* conf;
    const char* version;
    bool rebuilt;
  } cases[] = {
      {"no conf table", nullptr, nullptr, true},
      {"no version row", "create table conf(ID INTEGER PRIMARY KEY, Name TEXT, Value TEXT)", nullptr, true},
      {"version 0.5", "create table conf(ID INTEGER PRIMARY KEY, Name TEXT, Value TEXT)",
       "insert into conf(Name, Value) values('RecordDBVer', '0.5')", true},
      {"version 1.0", "create table conf(ID INTEGER PRIMARY KEY, Name TEXT, Value TEXT)",
       "insert into conf(Name, Value) values('RecordDBVer', '1.0')", false},
      {"version 1.5", "create table conf(ID INTEGER PRIMARY KEY, Name TEXT, Value TEXT)",
       "insert into conf(Name, Value) values('RecordDBVer', '1.5')", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CloseRecordDatabases();  // each case is a new session
    // Clears files moved aside by the case before, so that the count of bad files belongs to this
    // case alone.
    fs::remove_all(GetDataFolder());
    MakeOldFile(c.conf, c.version);
    CRecordDB db;
    ASSERT_EQ(db.Open(kUser, nullptr), 1);
    db.Close();
    {
      RawDb raw(DbPath());
      // A file set aside stays in the user's folder, where BadFiles finds it by the name it had.
      std::vector<std::string> bad = BadFiles(GetDataFolder() + "/" + kUser, "record.db");
      if (c.rebuilt) {
        EXPECT_EQ(raw.Text("select count(*) from record"), "0");
        EXPECT_EQ(raw.Text("select Value from conf where Name = 'RecordDBVer'"), "2.0");
        // The old history is kept beside the new file, not truncated.
        ASSERT_EQ(bad.size(), 1u);
        RawDb old(bad[0]);
        EXPECT_EQ(old.Text("select count(*) from record"), "2");
      } else {
        EXPECT_EQ(raw.Text("select count(*) from record"), "2");
        EXPECT_TRUE(bad.empty());
      }
    }
    // Either way a new record's ID is above those the old file gave.
    ASSERT_EQ(db.Open(kUser, nullptr), 1);
    // The two old rows hold IDs 1 and 2. A rebuilt file is empty and would count from 1 on its
    // own, so a result above 2 shows that the numbering was carried over.
    EXPECT_GT(Insert(db, Chat("a@mur/r", "10001@mur/r", "new")), 2);
  }
}

// Opening a 1.5 file leaves it at 1.5; the first ListByFlagType does the upgrade. It turns rows
// marked new into shown ones, so the old history is not reported as unread, and sets the version
// to 2.0. Both changes have to happen together or not at all.
TEST_F(RecordDBTest, FirstListAfterVersion15UpgradesFlagsAndVersion) {
  MakeOldFile("create table conf(ID INTEGER PRIMARY KEY, Name TEXT, Value TEXT)",
              "insert into conf(Name, Value) values('RecordDBVer', '1.5')");
  FailingDisk disk;
  CRecordDB db;
  ASSERT_EQ(db.Open(kUser, nullptr), 1);
  // The 99 is a marker: it must be gone after a successful listing, which proves that the list is
  // replaced and not appended to.
  std::vector<int> ids{99};
  {
    // An upgrade that cannot write changes nothing at all; the next one runs.
    disk.FailWrites(SQLITE_IOERR_WRITE);
    EXPECT_EQ(db.ListByFlagType(ids, kRecordFlagNew, kRecordTypeChat), 0);
    disk.Heal();
    // With the version still 1.5, the next listing knows that the upgrade is still to be done. Had
    // the version gone up alone, row 1 would have stayed new for good.
    EXPECT_EQ(db.GetString("RecordDBVer", "0.0"), "1.5");
    int flag = 0;
    ASSERT_EQ(db.GetFlag(1, flag), 1);
    EXPECT_EQ(flag, kRecordFlagNew);
  }
  EXPECT_EQ(db.ListByFlagType(ids, kRecordFlagNew, kRecordTypeChat), 1);
  // Row 1 was new until this call, so an empty result shows that the upgrade runs before the rows
  // are selected.
  EXPECT_TRUE(ids.empty());
  EXPECT_EQ(db.GetString("RecordDBVer", "0.0"), "2.0");
  int flag = 0;
  ASSERT_EQ(db.GetFlag(1, flag), 1);
  EXPECT_EQ(flag, kRecordFlagShown);
  // From now on new rows are listed.
  int id = Insert(db, Chat("a@mur/r", "10001@mur/r", "new"));
  EXPECT_EQ(db.ListByFlagType(ids, kRecordFlagNew, kRecordTypeChat), 1);
  EXPECT_EQ(ids, std::vector<int>{id});
}

TEST_F(RecordDBTest, FileThatIsNotADatabaseIsMovedAsideNotTruncated) {
  fs::create_directories(GetDataFolder() + "/" + kUser);
  std::string garbage(4096, 'x');
  // An SQLite file begins with the text "SQLite format 3" and a zero byte. These twelve characters
  // replace twelve others, so the size stays 4096 and only the content is wrong.
  garbage.replace(0, 12, "not sqlite!!");
  ASSERT_TRUE(WriteFile(DbPath(), garbage));
  CRecordDB db;
  ASSERT_EQ(db.Open(kUser, nullptr), 1);
  // Reading the version through the same object shows that Open has already put a working new file
  // in place.
  EXPECT_EQ(db.GetString("RecordDBVer", ""), "2.0");
  db.Close();
  std::vector<std::string> bad = BadFiles(GetDataFolder() + "/" + kUser, "record.db");
  ASSERT_EQ(bad.size(), 1u);
  EXPECT_EQ(ReadFile(bad[0]), garbage);
}

TEST_F(RecordDBTest, LockedDatabaseIsLeftUntouched) {
  {
    CRecordDB db;
    ASSERT_EQ(db.Open(kUser, nullptr), 1);
    Insert(db, Chat("a@mur/r", "10001@mur/r", "keep me"));
  }
  CloseRecordDatabases();  // the next session finds the file locked
  // The bytes are taken while no connection is open, so the comparison below can show that a
  // refused Open wrote nothing into the file.
  const std::string before = ReadFile(DbPath());
  {
    // record.db keeps a write-ahead log, which lets readers in beside a
    // writer: only a connection in exclusive locking mode shuts them out.
    RawDb other(DbPath());
    ASSERT_EQ(other.Exec("pragma locking_mode = exclusive; begin exclusive; "
                         "insert into conf(Name, Value) values('x', 'y');"),
              SQLITE_OK);
    CRecordDB db;
    // A lock must not be taken for damage. Open fails, but the file keeps its name and nothing is
    // set aside; otherwise another program's lock would cost the user the history.
    EXPECT_EQ(db.Open(kUser, nullptr), 0);
    EXPECT_FALSE(db.IsOpen());
    EXPECT_EQ(ReadFile(DbPath()), before);
    EXPECT_TRUE(BadFiles(GetDataFolder() + "/" + kUser, "record.db").empty());
    // Takes back the extra conf row and ends the exclusive transaction; the connection itself goes
    // at the end of the block, before the next one opens the file.
    other.Exec("rollback;");
  }
  {
    // A writer holding only its reserved lock keeps Open out as well: the
    // session's connection takes the file to itself.
    RawDb other(DbPath());
    ASSERT_EQ(other.Exec("begin immediate; insert into conf(Name, Value) values('x', 'y');"), SQLITE_OK);
    CRecordDB db;
    EXPECT_EQ(db.Open(kUser, nullptr), 0);
    // The error code lets a caller tell a busy file from a broken one.
    EXPECT_EQ(db.LastError(), SQLITE_BUSY);
    other.Exec("rollback;");
  }
  {
    // An insert that fails reports it and leaves the record's ID alone.
    FailingDisk disk;
    CRecordDB db;
    ASSERT_EQ(db.Open(kUser, nullptr), 1);
    // Armed only after Open, which may itself have to write.
    disk.FailWrites(SQLITE_IOERR_WRITE);
    ChatMessageRecord r = Chat("a@mur/r", "10001@mur/r", "later");
    // Two separate outcomes are checked: the out parameter turns from 0 to -1, while the record
    // keeps the ID it came with.
    r.ID = 77;
    int id = 0;
    EXPECT_EQ(db.InsertChatRecord(r, id), 0);
    EXPECT_EQ(id, -1);
    EXPECT_EQ(r.ID, 77);
    disk.Heal();
  }
  CloseRecordDatabases();
  CRecordDB db;
  ASSERT_EQ(db.Open(kUser, nullptr), 1);
  ChatMessageRecord back;
  // ID 1 is the row from the first block, still there after two refused opens and a failed insert.
  ASSERT_EQ(db.GetChatRecord(1, back), 1);
  EXPECT_EQ(back.Message, "keep me");
}

// Values read raw are compared with u8 literals and values read through CRecordDB with plain ones,
// so the two sides of the conversion are checked apart. This needs the plain literals to be
// compiled as GBK. A private message from a room keeps the resource on both addresses, while the
// message to a room and the voice record are stored with bare addresses.
TEST_F(RecordDBTest, InsertStoresUtf8AndTheStoredFormsAndReadsBackGbk) {
  CRecordDB db;
  ASSERT_EQ(db.Open(kUser, nullptr), 1);
  ChatMessageRecord roomPrivate = Chat("房间@conference.mur/Tom&Jerry", "10001@mur/win", "你好，世界");
  // Each entry is cut at its first slash, so c@mur/x/y is stored as c@mur, and the separators
  // stay.
  roomPrivate.CC = "a@mur/pc;b@mur;c@mur/x/y";
  roomPrivate.CCNick = "甲;乙;丙";
  roomPrivate.SenderNick = "汤姆";
  roomPrivate.Key = "http://example.com/页";
  // Zero is a size of its own and has to come back as 0, not as the -1 that Chat uses.
  roomPrivate.DataSize = 0;
  int chatId = -1;
  ASSERT_EQ(db.InsertChatRecord(roomPrivate, chatId), 1);
  EXPECT_EQ(roomPrivate.ID, chatId);

  ChatMessageRecord toRoom = Chat("10001@mur/win", "房间@conference.mur/Tom", "hi");
  int toRoomId = Insert(db, toRoom);

  // A negative session and 65535, the largest value of a uint16_t, show that neither sign nor
  // range is lost in the INTEGER columns.
  ViewMessageRecord voice = Media("b@mur/pc", "10001@mur/win", kMediaVoice, -5, 65535);
  voice.Message = "";
  voice.FileName = "语音.wav";
  int mediaId = -1;
  ASSERT_EQ(db.InsertMediaRecord(voice, mediaId), 1);
  db.Close();

  // Opens a connection of its own for each value. Text answers "<null>" for an SQL NULL, which
  // keeps an unset column apart from an empty string.
  auto col = [&](const char* c, int id) {
    RawDb raw(DbPath());
    return raw.Text(std::string("select ") + c + " from record where ID = " + std::to_string(id));
  };
  EXPECT_EQ(col("Sender", chatId), U8(u8"房间@conference.mur/Tom&amp;Jerry"));
  EXPECT_EQ(col("Receiver", chatId), "10001@mur/win");
  EXPECT_EQ(col("CC", chatId), "a@mur;b@mur;c@mur");
  EXPECT_EQ(col("Message", chatId), U8(u8"你好，世界"));
  EXPECT_EQ(col("SenderNick", chatId), U8(u8"汤姆"));
  // A chat record has no file, and its column is NULL rather than empty.
  EXPECT_EQ(col("FileName", chatId), "<null>");
  EXPECT_EQ(col("SessionID", chatId), "0");
  EXPECT_EQ(col("Receiver", toRoomId), U8(u8"房间@conference.mur"));
  EXPECT_EQ(col("Sender", toRoomId), "10001@mur");
  EXPECT_EQ(col("Sender", mediaId), "b@mur");
  EXPECT_EQ(col("SessionID", mediaId), "-5");
  EXPECT_EQ(col("MessageID", mediaId), "65535");
  EXPECT_EQ(col("FileName", mediaId), U8(u8"语音.wav"));

  ASSERT_EQ(db.Open(kUser, nullptr), 1);
  ChatMessageRecord back;
  ASSERT_EQ(db.GetChatRecord(chatId, back), 1);
  EXPECT_EQ(back.Message, "你好，世界");
  EXPECT_EQ(back.Sender.Full(), "房间@conference.mur/Tom&amp;Jerry");  // stays escaped
  EXPECT_EQ(back.CCNick, "甲;乙;丙");
  EXPECT_EQ(back.Key, "http://example.com/页");
  EXPECT_EQ(back.DataSize, 0);
  EXPECT_EQ(back.ID, chatId);

  ViewMessageRecord media;
  ASSERT_EQ(db.GetMediaRecord(mediaId, media), 1);
  EXPECT_EQ(media.SessionID, -5);
  EXPECT_EQ(media.MessageID, 65535);
  EXPECT_EQ(media.ServerID, 3);
  EXPECT_EQ(media.Key, "k3y");
  EXPECT_EQ(media.FileName, "语音.wav");
  EXPECT_TRUE(media.Host.empty());

  // The wrong kind answers 0 and leaves the record as it was.
  ChatMessageRecord untouched;
  untouched.Message = "unchanged";
  EXPECT_EQ(db.GetChatRecord(mediaId, untouched), 0);
  EXPECT_EQ(untouched.Message, "unchanged");
  EXPECT_EQ(db.GetMediaRecord(chatId, media), 0);
  EXPECT_EQ(db.GetChatRecord(9999, untouched), 0);

  MessageRecord base;
  // GetRecord reads the common part of a record whatever its kind, so a caller can look at Type
  // first and then choose GetChatRecord or GetMediaRecord.
  ASSERT_EQ(db.GetRecord(mediaId, base), 1);
  EXPECT_EQ(base.Type, kRecordTypeMedia);
  EXPECT_EQ(base.Sender.Full(), "b@mur");

  std::vector<int> ids;
  EXPECT_EQ(db.FindBySessionMessage(-5, 65535, ids), 1);
  EXPECT_EQ(ids, std::vector<int>{mediaId});
  // The sign of the session counts: 5 does not find -5. No match is still a success with the list
  // emptied, so a caller has to look at the list and not at the answer.
  EXPECT_EQ(db.FindBySessionMessage(5, 65535, ids), 1);
  EXPECT_TRUE(ids.empty());
}

// Stored names read back whole as long as any real name is (a room
// nickname, a room's or a service's name, an alias longer than the
// nickname field); only a row stored with a name of any length (before the
// program bounded what it keeps) reads back cut, at kStoredNameMaxChars
// characters; the row itself is left as it is.
TEST_F(RecordDBTest, StoredNamesReadBackWholeUpToTheBound) {
  const auto repeat = [](const std::string& s, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += s;
    return out;
  };
  // One such character takes more than one byte, so a bound counted in bytes would cut this name
  // too early and fail the case.
  const std::string bound = repeat("阿", kStoredNameMaxChars);
  const struct {
    const char* what;
    std::string stored;
    std::string read;
  } cases[] = {
      {"a room nickname of 21", repeat("阿", 21), repeat("阿", 21)},
      {"a service name of 40 mixed", repeat("Zavi客服", 10), repeat("Zavi客服", 10)},
      {"a name of the bound", bound, bound},
      {"one more than the bound", bound + "阿", bound},
      {"a megabyte of an older version", bound + std::string(1 << 20, 'x'), bound},
  };
  CRecordDB db;
  ASSERT_EQ(db.Open(kUser, nullptr), 1);
  for (const auto& c : cases) {
    ChatMessageRecord r = Chat("555@conference.mur/x", "10001@mur/win", "hi");
    r.SenderNick = c.stored;
    r.ReceiverNick = c.stored;
    const int id = Insert(db, r);
    ChatMessageRecord back;
    ASSERT_EQ(db.GetChatRecord(id, back), 1) << c.what;
    EXPECT_EQ(back.SenderNick, c.read) << c.what;
    EXPECT_EQ(back.ReceiverNick, c.read) << c.what;
    // GetRecord has to apply the same cut as GetChatRecord.
    MessageRecord base;
    ASSERT_EQ(db.GetRecord(id, base), 1) << c.what;
    EXPECT_EQ(base.SenderNick, c.read) << c.what;
  }
  db.Close();
  RawDb raw(DbPath());
  // SQLite's length counts characters in a text value, so the longest row is the bound plus
  // 1048576. This shows that neither the insert nor the reads shortened what is stored.
  EXPECT_EQ(raw.Text("select max(length(SenderNick)) from record"),
            std::to_string(kStoredNameMaxChars + (1 << 20)));
}

TEST_F(RecordDBTest, SearchPagesNewestFirstAndEndsEveryPage) {
  CRecordDB db;
  ASSERT_EQ(db.Open(kUser, nullptr), 1);
  std::vector<int> peerIds;
  for (int i = 0; i < 50; ++i) {
    peerIds.push_back(Insert(db, Chat("peer@mur/pc", "10001@mur/win", "消息" + std::to_string(i))));
    // Ten rows of another sender lie between the peer's, so the IDs have gaps and a page cannot be
    // worked out by counting IDs.
    if (i % 5 == 0) Insert(db, Chat("other@mur/pc", "10001@mur/win", "x"));
  }
  db.Close();

  // Declared before the search so that it is destroyed after it and the handle stays valid while
  // rows can arrive.
  RowCollector window;
  CRecordDB search(window.hwnd());
  ASSERT_EQ(search.Open(kUser, window.hwnd()), 1);
  // A cursor of -1 starts at the newest row. Search leaves the ID of the last delivered row in it,
  // and the next call goes on below that ID, so the same variable has to be passed through all
  // pages.
  int cursor = -1;
  std::vector<int> seen;
  for (int page = 0; page < 4; ++page) {
    window.order.clear();
    window.ends = 0;
    // The resource in the address is ignored: the rows are stored as peer@mur.
    ASSERT_EQ(search.Search("peer@mur/whatever", 0, nullptr, cursor, -1, 20, 0), 1);
    EXPECT_EQ(window.ends, 1);
    // Fifty rows in pages of 20 give 20, 20, 10 and then 0. The empty page also answers 1 and
    // sends its end message, which is how a window learns that nothing more is coming.
    size_t expected = page < 2 ? 20u : page == 2 ? 10u : 0u;
    ASSERT_EQ(window.order.size(), expected) << "page " << page;
    if (!window.order.empty()) { EXPECT_EQ(cursor, window.order.back()); }
    seen.insert(seen.end(), window.order.begin(), window.order.end());
  }
  EXPECT_EQ(seen, std::vector<int>(peerIds.rbegin(), peerIds.rend()));
  // Unlike order, chats is not cleared between pages, so its front is still the first row of the
  // first page.
  EXPECT_EQ(window.chats.front().Message, "消息49");
}

// The inserts follow each other in one new file, so the IDs are consecutive: text, system, media,
// ccExact, ccExact + 1 and percent. The expected lists rely on that, and a new row has to go at
// the end or be worked into them.
TEST_F(RecordDBTest, SearchFilters) {
  CRecordDB db;
  ASSERT_EQ(db.Open(kUser, nullptr), 1);
  int text = Insert(db, Chat("p@mur/1", "10001@mur/w", "今天你好吗"));
  int system = Insert(db, Chat("20001@mur", "10001@mur/w", "通知", kRecordTypeSystem));
  ViewMessageRecord m = Media("p@mur/1", "10001@mur/w", kMediaAttachment, 9, 1);
  int media = -1;
  ASSERT_EQ(db.InsertMediaRecord(m, media), 1);
  ChatMessageRecord ccOnly = Chat("q@mur/1", "r@mur/1", "抄送");
  // Stored as p@mur alone, so it equals the address that the CC case searches for.
  ccOnly.CC = "p@mur/1";
  int ccExact = Insert(db, ccOnly);
  // Here the same address is one of two in the list, and the search with CC must not find the row.
  ccOnly.CC = "p@mur;s@mur";
  Insert(db, ccOnly);
  ChatMessageRecord wild = Chat("q@mur/1", "r@mur/1", "50% off");
  int percent = Insert(db, wild);
  db.Close();

  // A null address or text and a lowerId of -1 leave that filter out, and so does a typeBits of 0.
  // The lower bound is inclusive: with ccExact as the limit, the row ccExact itself is delivered.
  struct Case {
    const char* name;
    const char* jid;
    int includeCC;
    const char* text;
    int lowerId;
    int typeBits;
    std::vector<int> expect;  // newest first
  } cases[] = {
      {"text and system types", nullptr, 0, nullptr, -1, kTypeBitsChat | kTypeBitsSystem,
       {percent, ccExact + 1, ccExact, system, text}},
      {"media only", nullptr, 0, nullptr, -1, kTypeBitsMedia, {media}},
      {"bit 1 filters nothing", nullptr, 0, nullptr, -1, 1, {percent, ccExact + 1, ccExact, media, system, text}},
      {"peer without CC", "p@mur", 0, nullptr, -1, 0, {media, text}},
      {"peer with CC matches the whole CC only", "p@mur", 1, nullptr, -1, 0, {ccExact, media, text}},
      {"Chinese text", nullptr, 0, "你好", -1, 0, {text}},
      {"text keeps LIKE wildcards", nullptr, 0, "0%", -1, 0, {percent}},
      {"lower id", nullptr, 0, nullptr, ccExact, kTypeBitsChat, {percent, ccExact + 1, ccExact}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RowCollector window;
    CRecordDB search;
    ASSERT_EQ(search.Open(kUser, window.hwnd()), 1);
    int cursor = -1;
    // The cursor starts at -1 for each case, and the limit of -1 lets all matching rows through.
    EXPECT_EQ(search.Search(c.jid, c.includeCC, c.text, cursor, c.lowerId, -1, c.typeBits), 1);
    EXPECT_EQ(window.order, c.expect);
    EXPECT_EQ(window.ends, 1);
  }
}

TEST_F(RecordDBTest, UnknownTypeStopsDeliveryButStillEnds) {
  CRecordDB db;
  ASSERT_EQ(db.Open(kUser, nullptr), 1);
  Insert(db, Chat("p@mur/1", "10001@mur/w", "old"));
  Insert(db, Chat("p@mur/1", "10001@mur/w", "odd", 7));
  int newest = Insert(db, Chat("p@mur/1", "10001@mur/w", "new"));
  db.Close();
  RowCollector window;
  CRecordDB search;
  ASSERT_EQ(search.Open(kUser, window.hwnd()), 1);
  int cursor = -1;
  // Rows come newest first, so "new" is delivered, type 7 stops the run and "old" is not reached.
  // The answer is 0, yet the end message is still sent, so a window waiting for it does not hang.
  EXPECT_EQ(search.Search(nullptr, 0, nullptr, cursor, -1, -1, 0), 0);
  EXPECT_EQ(window.order, std::vector<int>{newest});
  EXPECT_EQ(window.ends, 1);
  // The cursor stands on the row that could not be delivered. As a search goes on below its
  // cursor, a further call would start past that row instead of meeting it again.
  EXPECT_EQ(cursor, newest - 1);  // the odd row's id
}

TEST_F(RecordDBTest, SetFlagsMarksReadWithinRange) {
  CRecordDB db;
  ASSERT_EQ(db.Open(kUser, nullptr), 1);
  std::vector<int> ids;
  // Odd positions come from p@mur and even ones from q@mur, so a row can fail the address test and
  // the range test separately.
  for (int i = 0; i < 6; ++i) ids.push_back(Insert(db, Chat(i % 2 ? "p@mur/1" : "q@mur/1", "10001@mur/w", "m")));
  // Both ends of the range are included. Positions 1 and 3 are marked, position 2 lies in the
  // range but has the other sender, and position 5 has the right sender but lies above the range.
  EXPECT_EQ(db.SetFlags("p@mur", 0, ids[1], ids[3], kRecordFlagShown), 1);
  std::vector<int> flags;
  for (int id : ids) {
    int f = 0;
    ASSERT_EQ(db.GetFlag(id, f), 1);
    flags.push_back(f);
  }
  const int n = kRecordFlagNew, shown = kRecordFlagShown;
  EXPECT_EQ(flags, (std::vector<int>{n, shown, n, shown, n, n}));
  // A null address and -1 for both bounds reach all six rows.
  EXPECT_EQ(db.SetFlags(nullptr, 0, -1, -1, kRecordFlagAutoPlay), 1);
  std::vector<int> listed;
  EXPECT_EQ(db.ListByFlagType(listed, kRecordFlagAutoPlay, kRecordTypeChat), 1);
  // ListByFlagType gives IDs in ascending order, the reverse of Search.
  EXPECT_EQ(listed, ids);

  EXPECT_EQ(db.SetLock(ids[0], 1), 1);
  int lock = 0;
  EXPECT_EQ(db.GetLock(ids[0], lock), 1);
  EXPECT_EQ(lock, 1);
  EXPECT_EQ(db.SetMessage(ids[0], "改过"), 1);
  EXPECT_EQ(db.SetMatter(ids[0], "错误"), 1);
  ChatMessageRecord r;
  ASSERT_EQ(db.GetChatRecord(ids[0], r), 1);
  EXPECT_EQ(r.Message, "改过");
  EXPECT_EQ(r.Matter, "错误");
  // Changes flag 3 to 4 for one sender, ignoring the resource. The call to SetFlags above left all
  // rows at kRecordFlagAutoPlay, which is 3; position 2 from q@mur becomes 4, and position 1 from
  // p@mur stays at 3.
  EXPECT_EQ(db.MarkSenderFlags(CJabberID("q@mur/zz"), 3, 4), 1);
  int f = 0;
  db.GetFlag(ids[2], f);
  EXPECT_EQ(f, 4);
  db.GetFlag(ids[1], f);
  EXPECT_EQ(f, 3);
}

// A voice record that keeps its own file name takes that file with it and
// no other. A record without a name of its own is of an earlier version,
// whose recording is the pair's file, and takes that file with it as it
// did: one without a name, one whose FileName an attachment of the same
// pair wrote in (the attachment's path), one whose name would lead out of
// the Media folder. Whatever FileName holds, nothing outside the Media
// folder goes.
TEST_F(RecordDBTest, ADeletedVoiceRecordRemovesTheFileItNames) {
  CRecordDB db;
  ASSERT_EQ(db.Open(kUser, nullptr), 1);
  const std::string media = GetDataFolder() + "/" + kUser + "/Media";
  const std::string pairFile = VoiceFilePath(kUser, 777, 1);
  const std::string attachment = GetDataFolder() + "/My Zavi Files/report.txt";
  fs::create_directories(media);
  fs::create_directories(GetDataFolder() + "/My Zavi Files");
  // Each of these stands where one of the names below would lead if it were joined to the Media
  // folder or used as it is: ../Media/outside comes back to Media/outside, ..\beside reaches the
  // user's folder when the backslash separates, and the attachment is named by its full path.
  const std::vector<std::string> others = {media + "/outside", GetDataFolder() + "/" + kUser + "/beside",
                                           attachment};
  for (const std::string& f : others) WriteFile(f, "not ours to remove");
  const struct Case {
    const char* name;
    std::string fileName;
    std::string removed;
  } cases[] = {
      {"its own name", "777_1_00112233aabbccdd", media + "/777_1_00112233aabbccdd"},
      {"an earlier version's record", "", pairFile},
      {"an attachment's path", attachment, pairFile},
      {"a name leading out", "../Media/outside", pairFile},
      {"a name leading out with backslashes", "..\\beside", pairFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The pair's file is written in each round because most cases delete it. Where it is also the
    // file to be removed, the next line just writes it again.
    WriteFile(pairFile, "older");
    WriteFile(c.removed, "voice");
    ViewMessageRecord m = Media("p@mur/1", "10001@mur/w", kMediaVoice, 777, 1);
    m.FileName = c.fileName;
    int id = -1;
    ASSERT_EQ(db.InsertMediaRecord(m, id), 1);
    EXPECT_EQ(db.DeleteRecord(id), 1);
    EXPECT_FALSE(fs::exists(c.removed));
    // For the record with its own name the pair's file has to survive, as it may belong to another
    // record. In the other cases it is the very file that was removed.
    EXPECT_EQ(fs::exists(pairFile), c.removed != pairFile) << "the earlier version's recording";
    for (const std::string& f : others) EXPECT_TRUE(fs::exists(f)) << f;
  }
}

TEST_F(RecordDBTest, DeletingRowsRemovesVoiceFilesOnly) {
  CRecordDB db;
  ASSERT_EQ(db.Open(kUser, nullptr), 1);
  fs::create_directories(GetDataFolder() + "/" + kUser + "/Media");
  // Writes a file under the pair's name for attachments as well, so the test can show that
  // deletion goes by the subtype and not by whether such a file exists.
  auto makeMedia = [&](int subType, int32_t session, uint16_t msg, int lock) {
    ViewMessageRecord m = Media("p@mur/1", "10001@mur/w", subType, session, msg);
    m.Lock = lock;
    int id = -1;
    EXPECT_EQ(db.InsertMediaRecord(m, id), 1);
    WriteFile(VoiceFilePath(kUser, session, msg), "voice");
    return id;
  };
  int voice = makeMedia(kMediaVoice, -7, 2, 0);
  int lockedVoice = makeMedia(kMediaVoice, 8, 3, 1);
  int unlockedVoice = makeMedia(kMediaVoice, 9, 4, 0);
  int attachment = makeMedia(kMediaAttachment, 10, 5, 0);
  // The lambda is called on the spot, only to set Lock on a record that is passed straight on.
  int lockedText = Insert(db, [] { auto c = Chat("p@mur/1", "10001@mur/w", "t"); c.Lock = 1; return c; }());
  Insert(db, Chat("p@mur/1", "10001@mur/w", "unlocked"));

  // Pins the form of the path, with the minus sign kept. Recordings already on disk are found by
  // this name, so a change of form would lose them.
  EXPECT_EQ(VoiceFilePath(kUser, -7, 2), GetDataFolder() + "/" + kUser + "/Media/-7_2");
  EXPECT_EQ(db.DeleteRecord(voice), 1);
  EXPECT_FALSE(fs::exists(VoiceFilePath(kUser, -7, 2)));
  ViewMessageRecord gone;
  EXPECT_EQ(db.GetMediaRecord(voice, gone), 0);

  // Removes the rows whose Lock is 0: the second voice record, the attachment and the unlocked
  // text. Of their files only the recording 9_4 goes with them.
  EXPECT_EQ(db.DeleteUnlocked(), 1);
  EXPECT_TRUE(fs::exists(VoiceFilePath(kUser, 8, 3)));
  EXPECT_FALSE(fs::exists(VoiceFilePath(kUser, 9, 4)));
  EXPECT_TRUE(fs::exists(VoiceFilePath(kUser, 10, 5)));  // a saved attachment stays the user's
  RowCollector window;
  CRecordDB search;
  ASSERT_EQ(search.Open(kUser, window.hwnd()), 1);
  int cursor = -1;
  search.Search(nullptr, 0, nullptr, cursor, -1, -1, 0);
  // The locked text was inserted after the locked voice record, so it comes first.
  EXPECT_EQ(window.order, (std::vector<int>{lockedText, lockedVoice}));
  (void)unlockedVoice;
  (void)attachment;
}

}  // namespace

namespace {

// A window that writes to the history while rows arrive, as a conversation
// window marking what it shows.
class MarkingWindow : public RowCollector {
 public:
  // The base class runs first because it stores the row, and chats.back() below is the row that
  // has just arrived. The write goes through a second CRecordDB while the search that sent the
  // message is still running.
  LRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    RowCollector::OnWindowMessage(msg, wParam, lParam);
    if (msg == WM_RECORD_ROW && wParam == 1) {
      CRecordDB db;
      // Counts only writes that succeeded, so the test can compare marked with the number of rows
      // delivered.
      if (db.Open(kUser, nullptr) && db.SetFlag(chats.back().ID, kRecordFlagShown)) ++marked;
    }
    return 0;
  }
  int marked = 0;
};

TEST_F(RecordDBTest, RowHandlersCanWriteWhileASearchDelivers) {
  {
    CRecordDB db;
    ASSERT_EQ(db.Open(kUser, nullptr), 1);
    RawDb raw(DbPath());
    // One transaction around the 300 inserts saves a commit for each row.
    raw.Exec("begin;");
    for (int i = 0; i < 300; ++i)
      raw.Exec("insert into record(Sender, Receiver, Type, Flag, Lock, Message) values('p@mur', '10001@mur', 1, 2, 0, 'm');");
    raw.Exec("commit;");
  }
  SetSqliteBusyTimeoutMs(200);  // a write waiting on this search would fail
  MarkingWindow window;
  CRecordDB search;
  ASSERT_EQ(search.Open(kUser, window.hwnd()), 1);
  // Any of the two negative limits means no limit and gives all 300 rows; 280 is a real limit and
  // stops short of the end.
  for (int limit : {-1, 280, -7}) {
    SCOPED_TRACE(limit);
    window.chats.clear();
    window.order.clear();
    window.marked = 0;
    int cursor = -1;
    EXPECT_EQ(search.Search("p@mur", 0, nullptr, cursor, -1, limit, 0), 1);
    size_t expected = limit == 280 ? 280u : 300u;
    ASSERT_EQ(window.order.size(), expected);
    EXPECT_EQ(window.marked, int(expected));
    // Newest first, no row twice across chunks.
    for (size_t i = 1; i < window.order.size(); ++i) EXPECT_EQ(window.order[i], window.order[i - 1] - 1);
    EXPECT_EQ(cursor, window.order.back());
  }
  std::vector<int> unread;
  // The first pass delivered and marked all 300 rows, so none is left as new.
  EXPECT_EQ(search.ListByFlagType(unread, kRecordFlagNew, kRecordTypeChat), 1);
  EXPECT_TRUE(unread.empty());
}

}  // namespace

namespace {

// A record.db whose header and settings are sound but whose history table
// is damaged: the first insert that meets the damage moves the file aside
// (kept whole), starts a new one holding the record, and tells the user
// once; the history goes on in the new file.
TEST_F(RecordDBTest, DamageFoundInUseMovesTheFileAsideOnce) {
  {
    CRecordDB db;
    ASSERT_EQ(db.Open(kUser, nullptr), 1);
    for (int i = 0; i < 50; ++i) Insert(db, Chat("a@mur/r", "10001@mur/r", "old " + std::to_string(i)));
  }
  // The damage has to be done while no connection holds the file; the next Open then starts a new
  // session on it.
  CloseRecordDatabases();
  // Returns the bytes of the damaged file, or an empty string if it could not damage it. They are
  // compared below with the file that was set aside.
  const std::string bytes = DamageRecordTable(DbPath());
  ASSERT_FALSE(bytes.empty());

  std::vector<std::string> notices;
  // The handler gets the user and the path the old file was moved to. It holds a reference to
  // notices, so it has to be taken off before the test ends.
  SetRecordDbDamagedHandler([&](const std::string& user, const std::string& keptAs) {
    notices.push_back(user + "|" + keptAs);
  });
  CRecordDB db;
  ASSERT_EQ(db.Open(kUser, nullptr), 1);  // the header and the settings read fine
  ChatMessageRecord r = Chat("b@mur/r", "10001@mur/r", "new");
  int id = 0;
  // The caller sees an ordinary success: the record that met the damage is written into the new
  // file within the same call.
  EXPECT_EQ(db.InsertChatRecord(r, id), 1);
  EXPECT_EQ(id, 51) << "above every ID the damaged file gave";
  ChatMessageRecord again = Chat("b@mur/r", "10001@mur/r", "newer");
  EXPECT_EQ(db.InsertChatRecord(again, id), 1);
  EXPECT_EQ(id, 52);
  SetRecordDbDamagedHandler(nullptr);

  ASSERT_EQ(notices.size(), 1u);
  std::vector<std::string> bad = BadFiles(GetDataFolder() + "/" + kUser, "record.db");
  ASSERT_EQ(bad.size(), 1u);
  EXPECT_EQ(notices[0], std::string(kUser) + "|" + bad[0]);
  EXPECT_EQ(ReadFile(bad[0]), bytes);
  RawDb raw(DbPath());
  // The new file holds just the two new records; the fifty old ones are only in the file set
  // aside.
  EXPECT_EQ(raw.Text("select count(*) from record"), "2");
}

}  // namespace

namespace {

// A record.db replaced while the session names its records by their IDs
// (a damaged file moved aside, found by an insert, a search or a copy of
// the held records; a file gone): the new file's IDs go on above every ID
// the old one gave, read from its sqlite_sequence where the damage lets
// it be read, else from the IDs handed out, so that an ID names one record
// only, and a delete by an old ID reaches nothing new.
TEST_F(RecordDBTest, AFileReplacedInUseGoesOnAboveTheIdsTheOldOneGave) {
  struct Case {
    const char* name;
    std::vector<const char*> damaged;  // tables damaged; none: the file removed
    bool byOther;  // the old rows were written by another program
    const char* road;  // "insert", "search" or "copy"
  } const cases[] = {
      {"the history damaged, found by an insert", {"record"}, true, "insert"},
      {"the history damaged, found by a search", {"record"}, true, "search"},
      {"the history damaged, found by a copy of held rows", {"record"}, true, "copy"},
      {"the history and its sequence damaged", {"record", "sqlite_sequence"}, false, "insert"},
      {"the file removed", {}, false, "insert"},
  };
  // Gives each case a user of its own, 20000 to 20004, so files and numbering from one case cannot
  // reach the next.
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string user = "2000" + std::to_string(round++);
    const std::string path = RecordDbPath(user);
    {
      CRecordDB db;
      ASSERT_EQ(db.Open(user.c_str(), nullptr), 1);
      // Here the session hands out IDs 1 to 50 itself. When sqlite_sequence is damaged too, that
      // knowledge is the only source left, and it has to outlast the CloseRecordDatabases below.
      if (!c.byOther)
        for (int i = 0; i < 50; ++i) Insert(db, Chat("a@mur/r", "10001@mur/r", "old " + std::to_string(i)));
    }
    CloseRecordDatabases();
    if (c.byOther) {
      // These rows pass CRecordDB by, so it has handed out no ID for them and can learn of the 50
      // only from the old file's sqlite_sequence.
      RawDb raw(path);
      for (int i = 0; i < 50; ++i)
        ASSERT_EQ(raw.Exec("insert into record(Sender, Type, Flag, Lock, Message) values('a@mur', 1, 4, 0, 'old');"),
                  SQLITE_OK);
    }
    CRecordDB db;
    if (c.damaged.empty()) {
      ASSERT_EQ(db.Open(user.c_str(), nullptr), 1);
      db.Close();
      // The session's connection has to be gone before the file is removed, or it could go on
      // working with the removed file.
      CloseRecordDatabases();
      ASSERT_TRUE(RemoveFile(path));
    } else {
      for (const char* table : c.damaged) ASSERT_FALSE(DamageTable(path, table).empty()) << table;
    }
    ASSERT_EQ(db.Open(user.c_str(), nullptr), 1);
    if (std::string(c.road) == "search") {
      int cursor = -1;
      // The search answers 0 because the old rows cannot be read, but it has already replaced the
      // file, so the insert that follows gets ID 51.
      EXPECT_EQ(db.Search(nullptr, 0, nullptr, cursor, -1, -1, 0), 0);
    } else if (std::string(c.road) == "copy") {
      CRecordDB held;
      // Opens the store of held records for the same user. Its row has an ID of its own there, and
      // CopyRecordsFrom gives it a new one in the main file.
      ASSERT_EQ(held.OpenHeld(user.c_str()), 1);
      Insert(held, Chat("a@mur/r", "10001@mur/r", "held"));
      std::vector<std::pair<int, int>> rows;
      ASSERT_EQ(db.CopyRecordsFrom(held, rows), 1);
      ASSERT_EQ(rows.size(), 1u);
      // The second number of the pair is the ID in the file copied to, the first after the 50 old
      // ones.
      EXPECT_EQ(rows[0].second, 51);
    }
    // The copied row has already taken 51 in the copy case, so the next insert gets 52 there and
    // 51 elsewhere.
    EXPECT_EQ(Insert(db, Chat("b@mur/r", "10001@mur/r", "new")), std::string(c.road) == "copy" ? 52 : 51);
    // Answers 1 although the new file has no row 1, so the answer tells that the delete ran and
    // not that a row was found. Had numbering begun again at 1, this call would have removed the
    // new record.
    EXPECT_EQ(db.DeleteRecord(1), 1);
    RawDb raw(path);
    EXPECT_EQ(raw.Text("select Message from record where ID = 1"), "<none>");
    EXPECT_EQ(raw.Text("select count(*) from record"), std::string(c.road) == "copy" ? "2" : "1");
    // The file keeps its form: a new session goes on from the new file.
    EXPECT_EQ(raw.Text("select Value from conf where Name = 'RecordDBVer'"), "2.0");
  }
}

}  // namespace
