// Records the disk refused to take, as the history window sees them: the
// search finds them (newest first, before what record.db holds), pages
// through them and filters them as it filters stored rows; once they are
// stored they stay readable under the ids the session gave them, also when
// they have left the cache.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/store/MessageStore.h"
#include "app/store/RecordDB.h"
#include "app/store/StorePaths.h"
#include "tests/store/FailingDisk.h"
#include "tests/store/StoreTestUtil.h"

namespace {

const char* const kUser = "30005";

ChatMessageRecord Chat(const std::string& text) { return ChatToUser(kUser, text); }

ViewMessageRecord Voice(int dataSize) {
  ViewMessageRecord r;
  r.Sender = CJabberID("peer@mur/pc");
  r.Receiver = CJabberID((std::string(kUser) + "@mur/win").c_str());
  r.Type = kRecordTypeMedia;
  r.Flag = kRecordFlagNew;
  r.SubType = kMediaVoice;
  r.SessionID = 77;
  r.MessageID = 3;
  r.DataSize = dataSize;
  return r;
}

class KeptRecordsTest : public StoreTest {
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
  // A failed store is tried again once the retry interval has passed.
  void Later() { clock.Advance(CMessageStore::kRetryIntervalMs); }
  ScopedTestClock clock;
  std::unique_ptr<FailingDisk> disk;
  CMessageStore store;
  std::vector<std::string> notices;
};

TEST_F(KeptRecordsTest, AHistoryAnotherProgramHoldsLockedIsKeptAndTheUserToldWhy) {
  ChatMessageRecord first = Chat("first");
  ASSERT_GT(store.AddRecord(first, 1), 0);
  {
    RawDb other(RecordDbPath(kUser));
    ASSERT_EQ(other.Exec("begin exclusive;"), SQLITE_OK);
    ChatMessageRecord held = Chat("while held");
    EXPECT_EQ(store.AddRecord(held, 1), -1);
    EXPECT_EQ(store.KeptCount(), 1u);
    ChatMessageRecord read;
    ASSERT_EQ(store.GetChatRecord(held.ID, read), 1);
    EXPECT_EQ(read.Message, "while held");
    // A kept text that, as it turned out, did not go is stored as failed.
    store.SetSendFailed(held.ID, "请确定网络是否连通");
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("数据文件正被其他程序使用"), std::string::npos) << notices[0];
    other.Exec("rollback;");
    Later();
  }
  ChatMessageRecord after = Chat("after");
  ASSERT_GT(store.AddRecord(after, 1), 0);
  EXPECT_EQ(store.KeptCount(), 0u);
  RawDb raw(RecordDbPath(kUser));
  EXPECT_EQ(raw.Column("select Message from record order by ID"),
            (std::vector<std::string>{"first", "while held", "after"}));
  EXPECT_EQ(raw.Column("select FromType || ' ' || Matter from record where FromType = 1"),
            (std::vector<std::string>{reinterpret_cast<const char*>(u8"1 请确定网络是否连通")}));
  EXPECT_EQ(notices.size(), 1u);
}

TEST_F(KeptRecordsTest, TheSearchFindsKeptRecordsFirstPagesAndFiltersThem) {
  ChatMessageRecord stored = Chat("hello stored");
  ASSERT_GT(store.AddRecord(stored, 1), 0);
  disk->FailWrites(SQLITE_FULL);
  ChatMessageRecord a = Chat("hello kept");
  ViewMessageRecord v = Voice(12);
  ChatMessageRecord c = Chat("other kept");
  ASSERT_EQ(store.AddRecord(a, 1), -1);
  ASSERT_EQ(store.AddMediaRecord(v, 1), -1);
  ASSERT_EQ(store.AddRecord(c, 1), -1);
  ASSERT_EQ(store.KeptCount(), 3u);

  struct Case {
    const char* what;
    const char* text;
    int typeBits;
    int limit;
    std::vector<int> order;
    size_t medias;
  };
  const Case cases[] = {
      {"by text: the kept one, then record.db's", "hello", 0, -1, {a.ID, stored.ID}, 0},
      {"every kind, newest first", nullptr, 0, -1, {c.ID, v.ID, a.ID, stored.ID}, 1},
      {"media only", nullptr, kTypeBitsMedia, -1, {v.ID}, 1},
      {"chats only, two", nullptr, kTypeBitsChat, 2, {c.ID, a.ID}, 0},
      {"a text nothing holds", "nowhere", 0, -1, {}, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    RowCollector window;
    int cursor = -1;
    store.Search("peer@mur", 0, k.text, cursor, -1, k.limit, window.hwnd(), k.typeBits);
    EXPECT_EQ(window.order, k.order);
    EXPECT_EQ(window.medias.size(), k.medias);
    EXPECT_EQ(window.ends, 1) << "one end of the rows";
    if (!k.order.empty()) {
      EXPECT_EQ(cursor, k.order.back());
    }
  }

  // Pages of one: the kept records one after the other, then the stored row.
  std::vector<int> paged;
  int cursor = -1;
  for (int page = 0; page < 5; ++page) {
    RowCollector window;
    const int before = cursor;
    store.Search("peer@mur", 0, nullptr, cursor, -1, 1, window.hwnd(), 0);
    if (window.order.empty()) break;
    EXPECT_EQ(window.order.size(), 1u);
    paged.insert(paged.end(), window.order.begin(), window.order.end());
    EXPECT_NE(cursor, before);
  }
  EXPECT_EQ(paged, (std::vector<int>{c.ID, v.ID, a.ID, stored.ID}));
  // The kept voice record comes whole.
  RowCollector window;
  cursor = c.ID;
  store.Search("peer@mur", 0, nullptr, cursor, -1, 1, window.hwnd(), 0);
  ASSERT_EQ(window.medias.size(), 1u);
  EXPECT_EQ(window.medias[0].DataSize, 12);
  EXPECT_EQ(window.medias[0].SessionID, 77);
}

TEST_F(KeptRecordsTest, AStoredKeptRecordIsReadUnderItsSessionIdOnceItLeftTheCache) {
  disk->FailWrites(SQLITE_IOERR_WRITE);
  ChatMessageRecord a = Chat("kept then stored");
  ViewMessageRecord v = Voice(40);
  ASSERT_EQ(store.AddRecord(a, 1), -1);
  ASSERT_EQ(store.AddMediaRecord(v, 1), -1);
  store.SetFlag(a.ID, kRecordFlagShown);
  disk->Heal();
  Later();
  // The next store puts the kept ones in first; enough after them push
  // them out of the cache.
  for (size_t i = 0; i < CMessageStore::kCapacity; ++i) {
    ChatMessageRecord r = Chat("filler " + std::to_string(i));
    ASSERT_GT(store.AddRecord(r, 1), 0);
  }
  ASSERT_EQ(store.KeptCount(), 0u);
  ASSERT_FALSE(store.IsCached(a.ID));
  ASSERT_FALSE(store.IsCached(v.ID));

  MessageRecord base;
  ASSERT_EQ(store.GetRecord(a.ID, base), 1);
  EXPECT_EQ(base.Flag, kRecordFlagShown);
  ChatMessageRecord chat;
  ASSERT_EQ(store.GetChatRecord(a.ID, chat), 1);
  EXPECT_EQ(chat.Message, a.Message);
  EXPECT_EQ(store.GetChatRecord(v.ID, chat), 0) << "a voice row is no chat";
  int value = 0;
  ASSERT_EQ(store.GetType(v.ID, value), 1);
  EXPECT_EQ(value, kRecordTypeMedia);
  ASSERT_EQ(store.GetFlag(a.ID, value), 1);
  EXPECT_EQ(value, kRecordFlagShown);
  ASSERT_EQ(store.GetDataSize(v.ID, value), 1);
  EXPECT_EQ(value, 40);
  ViewMessageRecord media;
  ASSERT_EQ(store.GetMediaRecord(v.ID, media), 1);
  EXPECT_EQ(media.SessionID, 77);
  // An id the session never gave reads nothing.
  EXPECT_EQ(store.GetRecord(v.ID + 100, base), 0);
  EXPECT_EQ(store.GetType(v.ID + 100, value), 0);

  // The session's own range: both come back from record.db, newest first.
  RowCollector window;
  int cursor = -1;
  store.Search("peer@mur", 0, nullptr, cursor, CMessageStore::kSessionIdBase, -1, window.hwnd(), 0);
  EXPECT_EQ(window.order, (std::vector<int>{v.ID, a.ID}));
  ASSERT_EQ(window.medias.size(), 1u);
  EXPECT_EQ(window.medias[0].DataSize, 40);
  ASSERT_EQ(window.chats.size(), 1u);
  EXPECT_EQ(window.chats[0].Message, a.Message);
}

}  // namespace
