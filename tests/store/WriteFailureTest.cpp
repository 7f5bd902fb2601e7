// The history when the disk fails under it: a received record that cannot
// be written is kept and shown, never reported as stored; the user is told
// once, with the reason; once the disk takes writes again the kept records
// go in first, in order, with the flags they got meanwhile. Settings that
// cannot be read give the defaults and say why.
#include <gtest/gtest.h>

#include "app/store/ConfigDB.h"
#include "app/store/MessageStore.h"
#include "app/store/RecordDB.h"
#include "app/store/StorePaths.h"
#include "tests/store/FailingDisk.h"
#include "tests/store/StoreTestUtil.h"

namespace {

const char* const kUser = "30004";

ChatMessageRecord Chat(const std::string& text) { return ChatToUser(kUser, text); }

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
  ChatMessageRecord read;
  EXPECT_EQ(store.GetChatRecord(ids.front(), read), 0);  // the oldest was given up
  ASSERT_EQ(store.GetChatRecord(ids.back(), read), 1);
  EXPECT_EQ(notices.size(), 1u);
  // The disk has room at log-off: what waits goes in then.
  disk->Heal();
  store.Clear(0);
  EXPECT_EQ(store.KeptCount(), 0u);
  EXPECT_EQ(StoredTexts().size(), CMessageStore::kMaxKept);
}

TEST_F(WriteFailureTest, SettingsThatCannotBeReadGiveTheDefaultsAndSayWhy) {
  {
    CConfigDB config;
    ASSERT_EQ(config.Open(kUser), 1);
    ASSERT_EQ(config.SetInt("AutoAwayMinute", 42), 1);
  }
  UserRecord record;
  CConfigDB config;
  ASSERT_EQ(config.LoadSettings(kUser, record), 1);
  EXPECT_EQ(record.AutoAwayMinute, 42);

  // A settings file that cannot be opened: every setting is its default,
  // and the answer says so, with the reason.
  disk->ReadOnly(true);
  UserRecord other;
  other.AutoAwayMinute = 42;
  CConfigDB failing;
  EXPECT_EQ(failing.LoadSettings(kUser, other), 0);
  EXPECT_EQ(other.AutoAwayMinute, UserRecord().AutoAwayMinute);
  EXPECT_EQ(failing.ReadError(), SQLITE_CANTOPEN);
  EXPECT_NE(CConfigDB::LoadFailureNotice(failing.ReadError()).find("数据文件夹不能写入"), std::string::npos);
  disk->Heal();
  // The stored value is untouched.
  CConfigDB again;
  ASSERT_EQ(again.LoadSettings(kUser, record), 1);
  EXPECT_EQ(record.AutoAwayMinute, 42);
}

}  // namespace
