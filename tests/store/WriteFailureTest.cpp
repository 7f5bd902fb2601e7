// The history when the disk fails under it: a received record that cannot
// be written is kept and shown, never reported as stored; the user is told
// once, with the reason; once the disk takes writes again the kept records
// go in first, in order, with the flags they got meanwhile. Settings that
// cannot be read give the defaults and say why; settings, profiles and
// strangers that cannot be written are refused, and what config.db held
// stays whole.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>

#include "app/store/ConfigDB.h"
#include "app/store/MessageStore.h"
#include "app/store/RecordDB.h"
#include "app/store/Sqlite.h"
#include "app/store/StorePaths.h"
#include "tests/store/FailingDisk.h"
#include "tests/store/StoreTestUtil.h"

namespace {

const char* const kUser = "30004";

ChatMessageRecord Chat(const std::string& text) { return ChatToUser(kUser, text); }

// Counts the records a connection is asked to insert into the history.
class InsertCounter {
 public:
  explicit InsertCounter(sqlite3* db) : m_db(db) { sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &Seen, this); }
  ~InsertCounter() { sqlite3_trace_v2(m_db, 0, nullptr, nullptr); }
  int inserts = 0;

 private:
  static int Seen(unsigned, void* self, void*, void* sql) {
    if (std::strncmp(static_cast<const char*>(sql), "insert into record(", 19) == 0)
      ++static_cast<InsertCounter*>(self)->inserts;
    return 0;
  }
  sqlite3* m_db;
};

class WriteFailureTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    CloseRecordDatabases();
    disk = std::make_unique<FailingDisk>();
    store.SetUserSource([] { return std::string(kUser); });
    store.SetWriteFailureHandler([this](const std::string& text) { notices.push_back(text); });
  }
  void TearDown() override {
    store.Clear(0);
    disk.reset();
    StoreTest::TearDown();
  }
  std::vector<std::string> StoredTexts() {
    RawDb raw(RecordDbPath(kUser));
    return raw.Column("select Message from record order by ID");
  }
  // A failed store is tried again once the retry interval has passed.
  void Later() { clock.Advance(CMessageStore::kRetryIntervalMs); }
  ScopedTestClock clock;
  std::unique_ptr<FailingDisk> disk;
  CMessageStore store;
  std::vector<std::string> notices;
};

TEST_F(WriteFailureTest, KeptWhileTheDiskFailsStoredInOrderOnceItWorks) {
  struct Case {
    const char* name;
    int rc;          // a write error, or 0 for a folder that cannot be written
    const char* why;
  };
  const Case cases[] = {
      {"full", SQLITE_FULL, "磁盘已满"},
      {"io error", SQLITE_IOERR_WRITE, "磁盘读写出错"},
      {"read-only", 0, "数据文件夹不能写入"},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    notices.clear();
    ChatMessageRecord before = Chat("before " + std::to_string(round));
    ASSERT_GT(store.AddRecord(before, 1), 0);
    if (c.rc) {
      disk->FailWrites(c.rc);
    } else {
      // A folder that cannot be written: no new connection opens for writing.
      CloseRecordDatabases();
      disk->ReadOnly(true);
    }

    // Never reported as stored, yet kept under an id of its own and readable.
    ChatMessageRecord a = Chat("a " + std::to_string(round)), b = Chat("b " + std::to_string(round));
    EXPECT_EQ(store.AddRecord(a, 1), -1);
    EXPECT_EQ(store.AddRecord(b, 1), -1);
    ASSERT_GE(a.ID, CMessageStore::kSessionIdBase);
    ASSERT_GT(b.ID, a.ID);
    EXPECT_EQ(store.KeptCount(), 2u);
    ChatMessageRecord read;
    ASSERT_EQ(store.GetChatRecord(a.ID, read), 1);
    EXPECT_EQ(read.Message, a.Message);
    store.SetFlag(a.ID, kRecordFlagShown);
    int flag = 0;
    ASSERT_EQ(store.GetFlag(a.ID, flag), 1);
    EXPECT_EQ(flag, kRecordFlagShown);
    // Told once, with the reason.
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find(c.why), std::string::npos) << notices[0];

    // Room again: the kept ones go first, then the new one.
    disk->Heal();
    Later();
    ChatMessageRecord after = Chat("after " + std::to_string(round));
    ASSERT_GT(store.AddRecord(after, 1), 0);
    EXPECT_EQ(store.KeptCount(), 0u);
    const std::vector<std::string> texts = StoredTexts();
    ASSERT_GE(texts.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(texts.end() - 4, texts.end()),
              (std::vector<std::string>{before.Message, a.Message, b.Message, after.Message}));
    // The session ids still name them, now in record.db.
    ASSERT_EQ(store.GetChatRecord(b.ID, read), 1);
    EXPECT_EQ(read.Message, b.Message);
    RawDb raw(RecordDbPath(kUser));
    EXPECT_EQ(raw.Text("select Flag from record where Message = '" + a.Message + "'"),
              std::to_string(kRecordFlagShown));
    EXPECT_EQ(notices.size(), 1u);
    ++round;
  }
}

TEST_F(WriteFailureTest, WhatCannotBeKeptIsBoundedAndTheSessionEndTriesOnceMore) {
  disk->FailWrites(SQLITE_FULL);
  std::vector<int> ids;
  for (size_t i = 0; i < CMessageStore::kMaxKept + 5; ++i) {
    ChatMessageRecord r = Chat("m" + std::to_string(i));
    EXPECT_EQ(store.AddRecord(r, 1), -1);
    ids.push_back(r.ID);
  }
  EXPECT_EQ(store.KeptCount(), CMessageStore::kMaxKept);
  // Nothing kept is given up; past the bound a record is still shown and
  // read, and the user is told that it will not be stored.
  ChatMessageRecord read;
  ASSERT_EQ(store.GetChatRecord(ids.front(), read), 1);
  EXPECT_TRUE(store.WillBeStored(ids.front()));
  ASSERT_EQ(store.GetChatRecord(ids.back(), read), 1);
  EXPECT_EQ(read.Message, "m" + std::to_string(CMessageStore::kMaxKept + 4));
  EXPECT_FALSE(store.WillBeStored(ids.back()));
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_NE(notices[1].find("不再保存"), std::string::npos) << notices[1];
  EXPECT_NE(notices[1].find("磁盘已满"), std::string::npos) << notices[1];
  // The disk has room at log-off: what waits goes in then, in its order.
  disk->Heal();
  store.Clear(0);
  EXPECT_EQ(store.KeptCount(), 0u);
  const std::vector<std::string> texts = StoredTexts();
  ASSERT_EQ(texts.size(), CMessageStore::kMaxKept);
  EXPECT_EQ(texts.front(), "m0");
  EXPECT_EQ(texts.back(), "m" + std::to_string(CMessageStore::kMaxKept - 1));
}

// The measured case: the held file could not be written once in the
// session (the runtime folder full); in a later run of failures it has room
// again, and the next time the bound is reached it takes the kept records:
// nothing is lost, and nothing more is told than that they are stored later.
TEST_F(WriteFailureTest, TheHeldFileTakesTheKeptRecordsOnceItHasRoomAgain) {
  const size_t run = CMessageStore::kMaxKept + 50;
  std::vector<std::string> expected;
  // Both files full: past the bound fifty are given up, and told.
  disk->FailWrites(SQLITE_FULL);
  for (size_t i = 0; i < run; ++i) {
    ChatMessageRecord r = Chat("first " + std::to_string(i));
    ASSERT_EQ(store.AddRecord(r, 1), -1);
    if (i < CMessageStore::kMaxKept) expected.push_back(r.Message);
  }
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[1], CMessageStore::KeptFullNotice(SQLITE_FULL));
  // record.db has room: what waited goes in, and the run's losses are told
  // with their count.
  disk->Heal();
  Later();
  ChatMessageRecord between = Chat("between");
  ASSERT_GT(store.AddRecord(between, 1), 0);
  expected.push_back(between.Message);
  ASSERT_EQ(notices.size(), 3u);
  EXPECT_EQ(notices[2], CMessageStore::LossRunEndedNotice(50, true));

  // record.db cannot be written again, and the runtime folder has room.
  disk->OnlyFilesNamed("record.db");
  CloseRecordDatabases();
  disk->ReadOnly(true);
  std::vector<int> ids;
  for (size_t i = 0; i < run; ++i) {
    ChatMessageRecord r = Chat("second " + std::to_string(i));
    ASSERT_EQ(store.AddRecord(r, 1), -1);
    ids.push_back(r.ID);
    expected.push_back(r.Message);
  }
  EXPECT_EQ(store.KeptCount(), 50u);
  EXPECT_GT(FileSizeOf(HeldRecordsPath(kUser)), 0);
  for (const int id : ids) ASSERT_TRUE(store.WillBeStored(id)) << id;
  ASSERT_EQ(notices.size(), 4u) << "only that they are stored later";
  EXPECT_EQ(notices[3], CMessageStore::WriteFailureNotice(SQLITE_CANTOPEN));
  disk->Heal();
  Later();
  ChatMessageRecord after = Chat("after");
  ASSERT_GT(store.AddRecord(after, 1), 0);
  expected.push_back(after.Message);
  EXPECT_EQ(StoredTexts(), expected);
  EXPECT_EQ(notices.size(), 4u);
}

// Each run of losses is told when it begins and, with its exact count,
// when it ends; the held file that had no room takes the kept records once
// it has room, while record.db still refuses them, which ends a run; a
// later run is told anew, and one the session's end cuts short is counted
// then.
TEST_F(WriteFailureTest, EachRunOfLossesIsToldWithItsCount) {
  const size_t bound = CMessageStore::kMaxKept;
  std::vector<std::string> expected;
  // Stores a record; what will be stored is expected in record.db.
  const auto add = [&](const std::string& text) {
    ChatMessageRecord r = Chat(text);
    const int id = store.AddRecord(r, 1);
    if (id > 0 || store.WillBeStored(r.ID)) expected.push_back(text);
    return id;
  };
  disk->FailWrites(SQLITE_FULL);
  for (size_t i = 0; i < bound + 10; ++i) ASSERT_EQ(add("a" + std::to_string(i)), -1);
  ASSERT_EQ(expected.size(), bound);
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[1], CMessageStore::KeptFullNotice(SQLITE_FULL));
  // The runtime folder has room again, record.db not yet: the held file is
  // tried again once the interval has passed, and takes them.
  disk->OnlyFilesNamed("record.db");
  ASSERT_EQ(add("b"), -1);
  EXPECT_EQ(expected.size(), bound) << "within the interval the held file is left alone";
  EXPECT_EQ(notices.size(), 2u);
  Later();
  ASSERT_EQ(add("c"), -1);
  EXPECT_EQ(store.KeptCount(), 1u);
  ASSERT_EQ(notices.size(), 3u);
  EXPECT_EQ(notices[2], CMessageStore::LossRunEndedNotice(11, false));
  EXPECT_GT(FileSizeOf(HeldRecordsPath(kUser)), 0);
  // Room everywhere: the held records go in first.
  disk->Heal();
  Later();
  ASSERT_GT(add("d"), 0);
  EXPECT_FALSE(PathExists(HeldRecordsPath(kUser)));
  EXPECT_EQ(StoredTexts(), expected);

  // Both full again: a run of its own, told anew, and cut short by the
  // end of the session, where its count is told with the kept records the
  // held file cannot take either.
  disk->OnlyFilesNamed(nullptr);
  disk->FailWrites(SQLITE_FULL);
  for (size_t i = 0; i < bound + 7; ++i) ASSERT_EQ(add("e" + std::to_string(i)), -1);
  ASSERT_EQ(notices.size(), 5u);
  EXPECT_EQ(notices[3], CMessageStore::WriteFailureNotice(SQLITE_FULL));
  EXPECT_EQ(notices[4], CMessageStore::KeptFullNotice(SQLITE_FULL));
  store.Clear(0);
  ASSERT_EQ(notices.size(), 6u);
  EXPECT_EQ(notices[5], CMessageStore::LostNotice(SQLITE_FULL, bound + 7));
}

// The bound reached while the held file can be written: the kept records
// go there instead of taking memory, and nothing is given up; once there is
// room they go into record.db first, in their order.
TEST_F(WriteFailureTest, PastTheBoundTheKeptRecordsGoToTheHeldFile) {
  disk->OnlyFilesNamed("record.db");
  disk->FailWrites(SQLITE_FULL);
  std::vector<int> ids;
  for (size_t i = 0; i < CMessageStore::kMaxKept + 5; ++i) {
    ChatMessageRecord r = Chat("m" + std::to_string(i));
    EXPECT_EQ(store.AddRecord(r, 1), -1);
    ids.push_back(r.ID);
  }
  EXPECT_EQ(store.KeptCount(), 5u);
  EXPECT_TRUE(PathExists(HeldRecordsPath(kUser)));
  ChatMessageRecord read;
  ASSERT_EQ(store.GetChatRecord(ids[CMessageStore::kMaxKept - 1], read), 1);  // cached
  // One the cache has let go is read from the held file.
  ASSERT_FALSE(store.IsCached(ids.front()));
  ASSERT_EQ(store.GetChatRecord(ids.front(), read), 1);
  EXPECT_EQ(read.Message, "m0");
  EXPECT_EQ(notices.size(), 1u) << "nothing given up, nothing more to tell";
  // The conversation is read: every one of them is marked, also those in
  // the held file.
  for (const int id : ids) store.SetFlag(id, kRecordFlagShown);
  int flag = 0;
  ASSERT_EQ(store.GetFlag(ids.front(), flag), 1);
  EXPECT_EQ(flag, kRecordFlagShown);
  disk->Heal();
  Later();
  ChatMessageRecord after = Chat("after");
  ASSERT_GT(store.AddRecord(after, 1), 0);
  EXPECT_FALSE(PathExists(HeldRecordsPath(kUser)));
  const std::vector<std::string> texts = StoredTexts();
  ASSERT_EQ(texts.size(), CMessageStore::kMaxKept + 6);
  for (size_t i = 0; i < CMessageStore::kMaxKept + 5; ++i) ASSERT_EQ(texts[i], "m" + std::to_string(i));
  EXPECT_EQ(texts.back(), "after");
  // The ids go on naming them, and none comes back unread at the next login.
  ASSERT_EQ(store.GetChatRecord(ids.front(), read), 1);
  EXPECT_EQ(read.Message, "m0");
  RawDb raw(RecordDbPath(kUser));
  EXPECT_EQ(raw.Column("select Message from record where Flag = " + std::to_string(kRecordFlagNew)),
            std::vector<std::string>{"after"});
}

// While record.db refuses writes, it is tried once per interval, not at
// every message: what comes meanwhile waits without a single insert.
TEST_F(WriteFailureTest, WhileTheHistoryRefusesWritesItIsTriedOncePerInterval) {
  disk->OnlyFilesNamed("record.db");
  ChatMessageRecord first = Chat("first");
  ASSERT_GT(store.AddRecord(first, 1), 0);
  SqliteDb* session = recorddb::Borrow(RecordDbPath(kUser));
  ASSERT_NE(session, nullptr);
  InsertCounter counter(session->Handle());
  disk->FailWrites(SQLITE_FULL);
  // Past the bound, so that most of them wait in the held file.
  const int waiting = int(CMessageStore::kMaxKept) + 100;
  std::vector<std::string> expected{"first"};
  for (int i = 0; i < waiting; ++i) {
    ChatMessageRecord r = Chat("m" + std::to_string(i));
    EXPECT_EQ(store.AddRecord(r, 1), -1);
    expected.push_back(r.Message);
  }
  EXPECT_EQ(counter.inserts, 1) << "only the first of them was tried";
  // The interval has passed: one try of what waits, then quiet again.
  Later();
  for (int i = 0; i < 10; ++i) {
    ChatMessageRecord r = Chat("late " + std::to_string(i));
    EXPECT_EQ(store.AddRecord(r, 1), -1);
    expected.push_back(r.Message);
  }
  const int retried = counter.inserts - 1;
  EXPECT_GT(retried, 0);
  EXPECT_LE(retried, waiting + 1) << "one pass over what waits";
  disk->Heal();
  ChatMessageRecord early = Chat("early");
  EXPECT_EQ(store.AddRecord(early, 1), -1) << "not tried before the interval has passed";
  expected.push_back(early.Message);
  EXPECT_EQ(counter.inserts, 1 + retried);
  Later();
  ChatMessageRecord after = Chat("after");
  ASSERT_GT(store.AddRecord(after, 1), 0);
  expected.push_back(after.Message);
  EXPECT_EQ(store.KeptCount(), 0u);
  EXPECT_EQ(StoredTexts(), expected);
}

// The session ends while neither record.db nor the held file takes what
// waits: it is lost, and the user is told so, with how much.
TEST_F(WriteFailureTest, WhatNeitherFileTakesAtTheSessionEndIsToldLost) {
  disk->FailWrites(SQLITE_FULL);
  for (int i = 0; i < 3; ++i) {
    ChatMessageRecord r = Chat("m" + std::to_string(i));
    ASSERT_EQ(store.AddRecord(r, 1), -1);
  }
  ASSERT_EQ(notices.size(), 1u);
  store.Clear(0);
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_NE(notices[1].find("磁盘已满"), std::string::npos) << notices[1];
  EXPECT_NE(notices[1].find("有 3 条消息没能保存"), std::string::npos) << notices[1];
  EXPECT_EQ(store.KeptCount(), 0u);
}

// A held file that another program holds locked is not waited for: the
// new messages go into record.db at once, and the held ones follow once
// the lock has gone and the interval has passed.
TEST_F(WriteFailureTest, AHeldFileAnotherProgramHoldsIsNotWaitedFor) {
  disk->OnlyFilesNamed("record.db");
  disk->FailWrites(SQLITE_FULL);
  ChatMessageRecord earlier = Chat("earlier");
  ASSERT_EQ(store.AddRecord(earlier, 1), -1);
  store.Clear(0);  // a former session: held
  disk->Heal();
  const std::string held = HeldRecordsPath(kUser);
  ASSERT_TRUE(PathExists(held));
  // A wait for the lock would sleep on the test clock, which stands still.
  SetSqliteBusyTimeoutMs(60000);
  std::vector<std::string> expected;
  {
    RawDb other(held);
    ASSERT_EQ(other.Exec("begin exclusive;"), SQLITE_OK);
    std::atomic<bool> done{false};
    testsupport::JoinedThread window(
        [&] {
          for (int i = 0; i < 10; ++i) {
            ChatMessageRecord r = Chat("new " + std::to_string(i));
            EXPECT_GT(store.AddRecord(r, 1), 0);
          }
          done = true;
        },
        [&] {
          while (!done) clock.Advance(60000);
        });
    ASSERT_TRUE(testsupport::WaitFor([&] { return done || clock.clock().Sleepers() > 0; }));
    EXPECT_TRUE(done) << "the window's thread waits for another program's lock";
    window.Join();
    other.Exec("rollback;");
  }
  for (int i = 0; i < 10; ++i) expected.push_back("new " + std::to_string(i));
  EXPECT_EQ(StoredTexts(), expected);
  EXPECT_TRUE(PathExists(held)) << "the held messages wait";
  Later();
  ChatMessageRecord after = Chat("after");
  ASSERT_GT(store.AddRecord(after, 1), 0);
  EXPECT_FALSE(PathExists(held));
  expected.push_back("earlier");
  expected.push_back("after");
  EXPECT_EQ(StoredTexts(), expected);
}

// The session ends while the disk still refuses record.db: what waits goes
// to the held file (private, elsewhere), and into record.db, first and in
// its order, at the first store of a later session that works.
TEST_F(WriteFailureTest, WhatWaitsAtTheSessionEndIsHeldAndStoredByALaterSession) {
  disk->OnlyFilesNamed("record.db");
  ChatMessageRecord before = Chat("before");
  ASSERT_GT(store.AddRecord(before, 1), 0);
  disk->FailWrites(SQLITE_FULL);
  ChatMessageRecord a = Chat("a");
  ViewMessageRecord v;
  v.Sender = CJabberID("peer@mur/pc");
  v.Receiver = CJabberID((std::string(kUser) + "@mur/win").c_str());
  v.Type = kRecordTypeMedia;
  v.Flag = kRecordFlagNew;
  v.SubType = kMediaVoice;
  v.SessionID = 12;
  v.MessageID = 34;
  v.Message = "voice";
  ASSERT_EQ(store.AddRecord(a, 1), -1);
  ASSERT_EQ(store.AddMediaRecord(v, 1), -1);
  store.Clear(0);  // log-off, exit or a terminating signal
  const std::string held = HeldRecordsPath(kUser);
  ASSERT_FALSE(held.empty());
  ASSERT_TRUE(PathExists(held));
  EXPECT_EQ(FileMode(held) & 0777, 0600u);
  EXPECT_EQ(StoredTexts(), std::vector<std::string>{"before"});

  // The next session, the disk still full: the held file stays.
  ChatMessageRecord b = Chat("b");
  EXPECT_EQ(store.AddRecord(b, 1), -1);
  EXPECT_TRUE(PathExists(held));
  // Room again.
  disk->Heal();
  Later();
  ChatMessageRecord c = Chat("c");
  ASSERT_GT(store.AddRecord(c, 1), 0);
  EXPECT_FALSE(PathExists(held));
  EXPECT_EQ(StoredTexts(), (std::vector<std::string>{"before", "a", "voice", "b", "c"}));
  std::vector<int> ids;
  ASSERT_EQ(store.FindBySessionMessage(12, 34, ids), 1);
  EXPECT_EQ(ids.size(), 1u);
}

TEST_F(WriteFailureTest, SettingsThatCannotBeReadGiveTheDefaultsAndSayWhy) {
  {
    CConfigDB config;
    ASSERT_EQ(config.Open(kUser), 1);
    ASSERT_EQ(config.SetInt("AutoAwayMinute", 42), 1);
  }
  UserRecord record;
  CConfigDB config;
  ASSERT_EQ(config.LoadSettings(kUser, record, AppFolder()), 1);
  EXPECT_EQ(record.AutoAwayMinute, 42);

  // A settings file that cannot be opened: every setting is its default,
  // and the answer says so, with the reason.
  disk->ReadOnly(true);
  UserRecord other;
  other.AutoAwayMinute = 42;
  CConfigDB failing;
  EXPECT_EQ(failing.LoadSettings(kUser, other, AppFolder()), 0);
  EXPECT_EQ(other.AutoAwayMinute, UserRecord().AutoAwayMinute);
  EXPECT_EQ(failing.ReadError(), SQLITE_CANTOPEN);
  EXPECT_NE(CConfigDB::LoadFailureNotice(failing.ReadError()).find("数据文件夹不能写入"), std::string::npos);
  disk->Heal();
  // The stored value is untouched.
  CConfigDB again;
  ASSERT_EQ(again.LoadSettings(kUser, record, AppFolder()), 1);
  EXPECT_EQ(record.AutoAwayMinute, 42);
}

// The settings as the user last saved them, and a change to every kind of
// value a save writes (numbers, texts, the replies and their count).
UserRecord SavedSettings() {
  UserRecord r;
  r.SetDefaults(kUser);
  r.SetSettingDefaults("/app", "/docs");
  r.Nick = "old nick";
  r.AutoAwayMinute = 42;
  r.HotKey = "Ctrl+Alt+Z";
  r.AutoRevertContents = {"reply one", "reply two"};
  return r;
}

UserRecord ChangedSettings() {
  UserRecord r = SavedSettings();
  r.Nick = "new nick";
  r.AutoAwayMinute = 7;
  r.HotKey = "Ctrl+Alt+Q";
  r.AutoRevertContents = {"first", "second", "third"};
  return r;
}

// What a load gives back of the values the two records differ in.
std::string Summary(const UserRecord& r) {
  std::string s = r.Nick + "|" + std::to_string(r.AutoAwayMinute) + "|" + r.HotKey;
  for (const std::string& reply : r.AutoRevertContents) s += "|" + reply;
  return s;
}

std::string StoredSummary() {
  UserRecord loaded;
  CConfigDB config;
  EXPECT_EQ(config.LoadSettings(kUser, loaded, ""), 1);
  return Summary(loaded);
}

TEST_F(WriteFailureTest, ConfigWritesRefusedOnAFailingDiskLeaveTheStoredValues) {
  {
    CConfigDB config;
    const UserRecord saved = SavedSettings();
    ASSERT_EQ(config.SaveSettings(kUser, saved), 1);
    ASSERT_EQ(config.Open(kUser), 1);
    ASSERT_EQ(config.AddStranger("50001"), 1);
  }
  const std::string before = StoredSummary();
  ASSERT_EQ(before, Summary(SavedSettings()));

  struct Write {
    const char* name;
    std::function<int(CConfigDB&)> run;
  };
  const Write writes[] = {
      {"settings", [](CConfigDB& c) { return c.SaveSettings(kUser, ChangedSettings()); }},
      {"one setting", [](CConfigDB& c) { return c.Open(kUser) && c.SetInt("AutoAwayMinute", 7); }},
      {"a profile", [](CConfigDB& c) {
         ContactInfo own = ChangedSettings();
         return c.Open(kUser) && c.SaveContact(own);
       }},
      {"a stranger", [](CConfigDB& c) { return c.Open(kUser) && c.AddStranger("50002"); }},
      {"a removed stranger", [](CConfigDB& c) { return c.Open(kUser) && c.DeleteStranger("50001"); }},
  };
  const int errors[] = {SQLITE_FULL, SQLITE_IOERR_WRITE};
  for (const int rc : errors) {
    for (const Write& w : writes) {
      SCOPED_TRACE(std::string(w.name) + (rc == SQLITE_FULL ? ", full disk" : ", I/O error"));
      disk->FailWrites(rc);
      {
        CConfigDB config;
        EXPECT_EQ(w.run(config), 0);
      }
      disk->Heal();
      EXPECT_EQ(StoredSummary(), before);
      CConfigDB config;
      ASSERT_EQ(config.Open(kUser), 1);
      std::vector<CJabberID> strangers;
      ASSERT_EQ(config.ListStrangers(strangers), 1);
      ASSERT_EQ(strangers.size(), 1u);
      EXPECT_EQ(strangers[0].Partial(), CJabberID("50001").Partial());
    }
  }
}

TEST_F(WriteFailureTest, ASaveCutShortByTheDiskIsAllOrNothing) {
  // The disk fails after every possible number of writes of the save, for
  // good (it is full) or once (a passing I/O error): the stored settings
  // are either all the old ones (the save answers 0) or all the new ones
  // (it answers 1), never a mix of the two.
  const std::string oldValues = Summary(SavedSettings()), newValues = Summary(ChangedSettings());
  struct Case {
    const char* name;
    bool once;
    int rc;
  };
  const Case cases[] = {{"full disk", false, SQLITE_FULL}, {"passing I/O error", true, SQLITE_IOERR_WRITE}};
  for (const Case& c : cases) {
    bool sawWhole = false;
    for (int allowed = 0; allowed < 60 && !sawWhole; ++allowed) {
      SCOPED_TRACE(std::string(c.name) + ", writes before it: " + std::to_string(allowed));
      {
        CConfigDB config;
        ASSERT_EQ(config.SaveSettings(kUser, SavedSettings()), 1);
      }
      if (c.once) disk->FailOneWriteAfter(allowed, c.rc);
      else disk->FailWritesAfter(allowed, c.rc);
      int answer = 0;
      {
        CConfigDB config;
        answer = config.SaveSettings(kUser, ChangedSettings());
      }
      disk->Heal();
      ASSERT_EQ(StoredSummary(), answer ? newValues : oldValues);
      sawWhole = answer == 1;
    }
    EXPECT_TRUE(sawWhole);
  }
}

}  // namespace
