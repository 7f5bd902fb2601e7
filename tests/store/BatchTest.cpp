// Received records stored a batch at a time: one transaction, committed at
// the end of the batch; the records are named and read by their row ids at
// once. A batch whose transaction does not last (the disk fills up at the
// commit) keeps its records in memory under those ids, findable by the
// voice and attachment updates, and they go back into record.db under the
// same ids once the disk takes writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/store/MessageStore.h"
#include "app/store/RecordDB.h"
#include "app/store/StorePaths.h"
#include "tests/store/FailingDisk.h"
#include "tests/store/StoreTestUtil.h"

namespace {

const char* const kUser = "30008";

ChatMessageRecord Chat(const std::string& text) { return ChatToUser(kUser, text); }

ViewMessageRecord Voice(int32_t session, uint16_t message) {
  ViewMessageRecord r;
  r.Sender = CJabberID("peer@mur/pc");
  r.Receiver = CJabberID((std::string(kUser) + "@mur/win").c_str());
  r.Type = kRecordTypeMedia;
  r.Flag = kRecordFlagNew;
  r.SubType = kMediaVoice;
  r.SessionID = session;
  r.MessageID = message;
  r.Message = "";
  r.FileName = "";
  return r;
}

class BatchTest : public StoreTest {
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
  // id, Message, Flag, DataSize and FileName of every row, in ID order.
  std::vector<std::string> Rows() {
    RawDb raw(RecordDbPath(kUser));
    return raw.Column(
        "select ID || ' ' || Message || ' ' || Flag || ' ' || DataSize || ' ' || ifnull(FileName, '-') "
        "from record order by ID");
  }
  // A failed store is tried again once the retry interval has passed.
  void Later() { clock.Advance(CMessageStore::kRetryIntervalMs); }
  ScopedTestClock clock;
  std::unique_ptr<FailingDisk> disk;
  CMessageStore store;
  std::vector<std::string> notices;
};

TEST_F(BatchTest, ABatchIsOneTransactionItsRecordsNamedByTheirRowsAtOnce) {
  ChatMessageRecord before = Chat("before");
  ASSERT_EQ(store.AddRecord(before, 1), 1);
  ASSERT_TRUE(store.BeginBatch());
  EXPECT_FALSE(store.BeginBatch()) << "one batch at a time";
  ChatMessageRecord a = Chat("a");
  ViewMessageRecord v = Voice(-7, 65535);
  ChatMessageRecord b = Chat("b");
  ASSERT_EQ(store.AddRecord(a, 1), 2);
  ASSERT_EQ(store.AddMediaRecord(v, 1), 3);
  ASSERT_EQ(store.AddRecord(b, 1), 4);
  // Within the batch: read, found, changed, as any stored record.
  ChatMessageRecord read;
  ASSERT_EQ(store.GetChatRecord(a.ID, read), 1);
  EXPECT_EQ(read.Message, "a");
  std::vector<int> ids;
  ASSERT_EQ(store.FindBySessionMessage(-7, 65535, ids), 1);
  EXPECT_EQ(ids, std::vector<int>{v.ID});
  store.SetFlag(a.ID, kRecordFlagShown);
  EXPECT_EQ(store.SetDataSize(v.ID, 2048), 1);
  EXPECT_EQ(store.SetFileName(v.ID, "v.wav"), 1);
  store.EndBatch();
  EXPECT_FALSE(store.InBatch());
  EXPECT_EQ(store.KeptCount(), 0u);
  EXPECT_TRUE(notices.empty());
  EXPECT_EQ(Rows(), (std::vector<std::string>{"1 before 2 -1 -", "2 a 4 -1 -", "3  2 2048 v.wav",
                                              "4 b 2 -1 -"}));
  // The kept statement leaves no media record's name on a later chat row.
  ChatMessageRecord c = Chat("c");
  ASSERT_EQ(store.AddRecord(c, 1), 5);
  EXPECT_EQ(Rows().back(), "5 c 2 -1 -");
}

TEST_F(BatchTest, ABatchTheDiskRefusesAtItsCommitIsKeptUnderItsIdsAndStoredUnderThemLater) {
  ChatMessageRecord before = Chat("before");
  ASSERT_EQ(store.AddRecord(before, 1), 1);
  ASSERT_TRUE(store.BeginBatch());
  ChatMessageRecord a = Chat("a");
  ViewMessageRecord v = Voice(21, 9);
  ASSERT_EQ(store.AddRecord(a, 1), 2);
  ASSERT_EQ(store.AddMediaRecord(v, 1), 3);
  disk->FailWrites(SQLITE_FULL);
  store.EndBatch();
  // Kept, under the ids they were given, and told once.
  EXPECT_EQ(store.KeptCount(), 2u);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_NE(notices[0].find("磁盘已满"), std::string::npos) << notices[0];
  ChatMessageRecord read;
  ASSERT_EQ(store.GetChatRecord(2, read), 1);
  EXPECT_EQ(read.Message, "a");
  // The voice update finds the kept record and changes it.
  std::vector<int> ids;
  ASSERT_EQ(store.FindBySessionMessage(21, 9, ids), 1);
  EXPECT_EQ(ids, std::vector<int>{3});
  EXPECT_EQ(store.SetDataSize(3, 4096), 1);
  store.SetFlag(3, kRecordFlagAutoPlay);
  // The history window finds them, newest first, then what record.db has.
  RowCollector window;
  int cursor = -1;
  store.Search("peer@mur", 0, nullptr, cursor, -1, -1, window.hwnd(), 0);
  EXPECT_EQ(window.order, (std::vector<int>{3, 2, 1}));
  // A record that comes while the disk is full is kept after them.
  ChatMessageRecord c = Chat("c");
  EXPECT_EQ(store.AddRecord(c, 1), -1);
  EXPECT_GE(c.ID, CMessageStore::kSessionIdBase);

  disk->Heal();
  Later();
  ChatMessageRecord d = Chat("d");
  const int dRow = store.AddRecord(d, 1);
  ASSERT_GT(dRow, 4);
  EXPECT_EQ(store.KeptCount(), 0u);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"1 before 2 -1 -", "2 a 2 -1 -", "3  3 4096 ", "4 c 2 -1 -",
                                              "5 d 2 -1 -"}));
  // Every id names what it named before.
  ASSERT_EQ(store.GetChatRecord(c.ID, read), 1);
  EXPECT_EQ(read.Message, "c");
  store.Clear(0);  // the cache goes: ids are read back from record.db
  ViewMessageRecord media;
  ASSERT_EQ(store.GetMediaRecord(3, media), 1);
  EXPECT_EQ(media.DataSize, 4096);
  ASSERT_EQ(store.FindBySessionMessage(21, 9, ids), 1);
  EXPECT_EQ(ids, std::vector<int>{3});
  EXPECT_EQ(notices.size(), 1u);
}

TEST_F(BatchTest, AKeptVoiceRecordIsFoundByItsTransferBeforeAndAfterItIsStored) {
  disk->FailWrites(SQLITE_IOERR_WRITE);
  ViewMessageRecord v = Voice(5, 6);
  ASSERT_EQ(store.AddMediaRecord(v, 1), -1);
  std::vector<int> ids;
  ASSERT_EQ(store.FindBySessionMessage(5, 6, ids), 1);
  EXPECT_EQ(ids, std::vector<int>{v.ID});
  EXPECT_EQ(store.SetFileName(v.ID, "kept.wav"), 1);
  disk->Heal();
  Later();
  ChatMessageRecord after = Chat("after");
  ASSERT_GT(store.AddRecord(after, 1), 0);
  // Stored now: still found under the id the session gave it.
  ASSERT_EQ(store.FindBySessionMessage(5, 6, ids), 1);
  EXPECT_EQ(ids, std::vector<int>{v.ID});
  EXPECT_EQ(store.SetDataSize(v.ID, 77), 1);
  EXPECT_EQ(Rows().front(), "1  2 77 kept.wav");
  EXPECT_TRUE(store.WillBeStored(v.ID));
}

}  // namespace
