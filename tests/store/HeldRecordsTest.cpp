// Records spilled to the held file while record.db refuses writes (past
// kMaxKept waiting) are the history like any other: a deletion, the
// history search, a transfer's look-up and every per-id read and update
// reach them in the held file, before and after they go into record.db.
// Rows go from the held file into record.db as they are stored, so a room
// sender is escaped once, and names, bodies and file names arrive whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <type_traits>
#include <vector>

#include "app/store/MessageStore.h"
#include "app/store/RecordDB.h"
#include "app/store/StorePaths.h"
#include "tests/store/FailingDisk.h"
#include "tests/store/StoreTestUtil.h"

namespace {

const char* const kUser = "30007";
// Past the bound: kMaxKept go to the held file, the last 100 are kept.
const int kMessages = int(CMessageStore::kMaxKept) + 100;
const char* const kMember = "555@conference.mur/Tom's & Jerry";

ChatMessageRecord Chat(const std::string& text) { return ChatToUser(kUser, text); }

ChatMessageRecord FromMember(const std::string& text) {
  ChatMessageRecord r = Chat(text);
  r.Sender = CJabberID(kMember);
  r.Receiver = CJabberID((std::string(kUser) + "@mur/win").c_str());
  r.SenderNick = "Tom's & Jerry 的房间里名字很长的那一位成员";
  return r;
}

ViewMessageRecord Voice(uint16_t message) {
  ViewMessageRecord r;
  r.Sender = CJabberID("peer@mur/pc");
  r.Receiver = CJabberID((std::string(kUser) + "@mur/win").c_str());
  r.Type = kRecordTypeMedia;
  r.Flag = kRecordFlagNew;
  r.SubType = kMediaVoice;
  r.SessionID = 91;
  r.MessageID = message;
  r.Message = "voice " + std::to_string(message);
  r.FileName = "Tom's & \"Jerry\" <1>.amr";
  return r;
}

class HeldRecordsTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    CloseRecordDatabases();
    disk = std::make_unique<FailingDisk>();
    disk->OnlyFilesNamed("record.db");
    store.SetUserSource([] { return std::string(kUser); });
    store.SetWriteFailureHandler([this](const std::string& text) { notices.push_back(text); });
    // record.db exists; then the disk refuses it.
    ChatMessageRecord first = Chat("first");
    EXPECT_GT(store.AddRecord(first, 1), 0);
    disk->FailWrites(SQLITE_FULL);
  }
  void TearDown() override {
    store.Clear(0);
    disk.reset();
    StoreTest::TearDown();
  }
  // kMessages records while record.db refuses them; make(i) gives the i-th.
  template <class Make>
  void Receive(Make make) {
    for (int i = 0; i < kMessages; ++i) {
      auto r = make(i);
      if constexpr (std::is_same_v<decltype(r), ViewMessageRecord>)
        EXPECT_EQ(store.AddMediaRecord(r, 1), -1);
      else
        EXPECT_EQ(store.AddRecord(r, 1), -1);
      ids.push_back(r.ID);
    }
    ASSERT_TRUE(PathExists(HeldRecordsPath(kUser)));
    ASSERT_EQ(store.KeptCount(), 100u);
  }
  // The disk takes writes again: what waits goes into record.db.
  void Recover() {
    disk->Heal();
    clock.Advance(CMessageStore::kRetryIntervalMs);
    ChatMessageRecord after = Chat("after");
    ASSERT_GT(store.AddRecord(after, 1), 0);
    ASSERT_FALSE(PathExists(HeldRecordsPath(kUser)));
    ASSERT_EQ(store.KeptCount(), 0u);
  }
  std::vector<std::string> Stored(const std::string& column, const std::string& where = "1") {
    RawDb raw(RecordDbPath(kUser));
    return raw.Column("select " + column + " from record where " + where + " order by ID");
  }
  // The ids a history search for jid (with text) delivers, newest first.
  std::vector<int> Found(const char* jid, const char* text = nullptr) {
    RowCollector window;
    int cursor = -1;
    EXPECT_EQ(store.Search(jid, 1, text, cursor, -1, -1, window.hwnd(), 0), 1);
    EXPECT_EQ(window.ends, 1);
    return window.order;
  }
  ScopedTestClock clock;
  std::unique_ptr<FailingDisk> disk;
  CMessageStore store;
  std::vector<std::string> notices;
  std::vector<int> ids;
};

// Deleted while spilled (let go by the cache, still cached) or kept: gone
// from the search at once, and it does not come back when the disk takes
// writes again; its voice file goes with it.
TEST_F(HeldRecordsTest, ARecordDeletedWhileSpilledStaysDeleted) {
  Receive([](int i) { return Voice(uint16_t(i)); });
  const int spilled = ids[0], cachedSpilled = ids[kMessages - 101], kept = ids[kMessages - 1];
  ASSERT_FALSE(store.IsCached(spilled));
  ASSERT_TRUE(store.IsCached(cachedSpilled));
  // Each record names its own recording (here all of them one name).
  const std::string voiceFile = VoiceFilePath(kUser, 91, 0, Voice(0).FileName);
  ASSERT_TRUE(EnsureUserFolder(kUser));
  std::filesystem::create_directories(std::filesystem::path(voiceFile).parent_path());
  { std::ofstream(voiceFile) << "voice"; }
  for (const int id : {spilled, cachedSpilled, kept}) store.Remove(id, 1);
  EXPECT_FALSE(PathExists(voiceFile));
  const std::vector<int> found = Found("peer@mur");
  EXPECT_EQ(found.size(), size_t(kMessages - 3 + 1));  // and "first"
  for (const int id : {spilled, cachedSpilled, kept})
    EXPECT_EQ(std::count(found.begin(), found.end(), id), 0) << id;
  ViewMessageRecord read;
  EXPECT_EQ(store.GetMediaRecord(spilled, read), 0);
  Recover();
  const std::vector<std::string> texts = Stored("Message");
  ASSERT_EQ(texts.size(), size_t(kMessages - 3 + 2));
  for (const std::string& gone : {std::string("voice 0"), "voice " + std::to_string(kMessages - 101),
                                  "voice " + std::to_string(kMessages - 1)})
    EXPECT_EQ(std::count(texts.begin(), texts.end(), gone), 0) << gone;
  // A deletion after they went in reaches record.db under the same ids.
  store.Remove(ids[1], 1);
  EXPECT_EQ(Stored("Message", "Message = 'voice 1'").size(), 0u);
}

// The history search finds every spilled record, cached or not, newest
// first, pages through them and filters them by text as it does stored
// rows.
TEST_F(HeldRecordsTest, TheSearchFindsEverySpilledRecord) {
  Receive([](int i) { return Chat("m" + std::to_string(i) + (i % 7 == 0 ? " 七" : "")); });
  std::vector<int> expected(ids.rbegin(), ids.rend());
  std::vector<int> found = Found("peer@mur");
  ASSERT_EQ(found.size(), expected.size() + 1);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), found.begin()));
  // Pages of 300, newest first, each ending where the next starts.
  std::vector<int> paged;
  for (int cursor = -1, page = 0; page < 20; ++page) {
    RowCollector window;
    ASSERT_EQ(store.Search("peer@mur", 0, nullptr, cursor, -1, 300, window.hwnd(), 0), 1);
    if (window.order.empty()) break;
    paged.insert(paged.end(), window.order.begin(), window.order.end());
  }
  EXPECT_EQ(paged, found);
  // A text search of the spilled ones.
  std::vector<int> sevens;
  for (int i = kMessages - 1; i >= 0; --i)
    if (i % 7 == 0) sevens.push_back(ids[size_t(i)]);
  EXPECT_EQ(Found("peer@mur", "七"), sevens);
  // Read back under their ids from the held file.
  ChatMessageRecord read;
  ASSERT_EQ(store.GetChatRecord(ids[3], read), 1);
  EXPECT_EQ(read.Message, "m3");
  EXPECT_EQ(read.ID, ids[3]);
  Recover();
  EXPECT_EQ(Found("peer@mur").size(), size_t(kMessages + 2));
}

// A voice download that ends while its record is spilled finds the record
// by its transfer, and its size, flag and file name reach the held file and
// then record.db; every per-id read answers from the held file.
TEST_F(HeldRecordsTest, ATransferFindsAndUpdatesItsSpilledRecord) {
  Receive([](int i) { return Voice(uint16_t(i)); });
  const int id = ids[5];
  ASSERT_FALSE(store.IsCached(id));
  std::vector<int> found;
  ASSERT_EQ(store.FindBySessionMessage(91, 5, found), 1);
  EXPECT_EQ(found, std::vector<int>{id});
  // One still cached is found once.
  ASSERT_EQ(store.FindBySessionMessage(91, uint16_t(kMessages - 101), found), 1);
  EXPECT_EQ(found, std::vector<int>{ids[kMessages - 101]});
  int type = 0, flag = 0, size = 0;
  ASSERT_EQ(store.GetType(id, type), 1);
  EXPECT_EQ(type, kRecordTypeMedia);
  MessageRecord base;
  ASSERT_EQ(store.GetRecord(id, base), 1);
  EXPECT_EQ(base.Sender.Partial(), "peer@mur");
  EXPECT_EQ(store.SetDataSize(id, 4321), 1);
  EXPECT_EQ(store.SetFileName(id, "下载好了.amr"), 1);
  store.SetFlag(id, kRecordFlagShown);
  ASSERT_EQ(store.GetDataSize(id, size), 1);
  EXPECT_EQ(size, 4321);
  ASSERT_EQ(store.GetFlag(id, flag), 1);
  EXPECT_EQ(flag, kRecordFlagShown);
  Recover();
  EXPECT_EQ(Stored("DataSize || ' ' || Flag", "Message = 'voice 5'"),
            std::vector<std::string>{"4321 " + std::to_string(kRecordFlagShown)});
  EXPECT_EQ(Stored("FileName", "Message = 'voice 5'"), std::vector<std::string>{U8(u8"下载好了.amr")});
  ASSERT_EQ(store.FindBySessionMessage(91, 5, found), 1);
  EXPECT_EQ(found, std::vector<int>{id});
}

// Through the held file a record is stored as it would have been stored
// directly: a room sender with ' and & escaped once, its long nickname,
// the body and a media record's file name byte for byte; the member's
// search finds both rows.
TEST_F(HeldRecordsTest, RowsThroughTheHeldFileAreStoredAsDirectOnes) {
  const std::string body = "Tom's & \"Jerry\" <b>粗</b> &amp; 100%_";
  Receive([&](int i) {
    ChatMessageRecord r = i == 0 ? FromMember(body) : Chat("m" + std::to_string(i));
    return r;
  });
  ViewMessageRecord voice = Voice(1);
  voice.Sender = CJabberID(kMember);
  voice.SenderNick = FromMember("").SenderNick;
  EXPECT_EQ(store.AddMediaRecord(voice, 1), -1);
  Recover();
  // The same two directly.
  ChatMessageRecord direct = FromMember(body);
  ASSERT_GT(store.AddRecord(direct, 1), 0);
  ViewMessageRecord directVoice = voice;
  ASSERT_GT(store.AddMediaRecord(directVoice, 1), 0);
  const std::string columns = "Sender || '|' || SenderNick || '|' || Receiver || '|' || Message || '|' || "
                              "ifnull(FileName, '<null>') || '|' || Type";
  const std::vector<std::string> rows = Stored(columns, "Sender like '555@%'");
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0], rows[2]) << "a chat through the held file";
  EXPECT_EQ(rows[1], rows[3]) << "a voice message through the held file";
  EXPECT_NE(rows[0].find("Tom&amp;apos;s &amp; Jerry|"), std::string::npos) << rows[0];
  EXPECT_EQ(Found(kMember).size(), 4u) << "the member's search finds every row";
}

// What a former session left in the held file, while record.db still
// refuses it, is the history too: found, read, updated and deleted under
// ids of this session, and stored as it stands once the disk takes it.
TEST_F(HeldRecordsTest, WhatAFormerSessionHeldIsReachedUntilItIsStored) {
  for (int i = 0; i < 3; ++i) {
    ViewMessageRecord v = Voice(uint16_t(i));
    ASSERT_EQ(store.AddMediaRecord(v, 1), -1);
  }
  store.Clear(0);  // log-off: they wait in the held file
  ASSERT_TRUE(PathExists(HeldRecordsPath(kUser)));
  // The next session; the disk still refuses record.db.
  store.TakeBackHeld();
  std::vector<int> found = Found("peer@mur");
  ASSERT_EQ(found.size(), 4u);  // and "first"
  std::vector<int> transfer;
  ASSERT_EQ(store.FindBySessionMessage(91, 1, transfer), 1);
  ASSERT_EQ(transfer.size(), 1u);
  EXPECT_EQ(transfer[0], found[1]);
  EXPECT_TRUE(store.WillBeStored(transfer[0]));
  ViewMessageRecord read;
  ASSERT_EQ(store.GetMediaRecord(transfer[0], read), 1);
  EXPECT_EQ(read.Message, "voice 1");
  EXPECT_EQ(store.SetDataSize(transfer[0], 777), 1);
  store.Remove(found[0], 1);  // "voice 2"
  ChatMessageRecord later = Chat("later");
  EXPECT_EQ(store.AddRecord(later, 1), -1);
  EXPECT_GT(later.ID, found[0]) << "newer than what was held";
  Recover();
  EXPECT_EQ(Stored("Message"), (std::vector<std::string>{"first", "voice 0", "voice 1", "later", "after"}));
  EXPECT_EQ(Stored("DataSize", "Message = 'voice 1'"), std::vector<std::string>{"777"});
  ASSERT_EQ(store.GetMediaRecord(transfer[0], read), 1);
  EXPECT_EQ(read.DataSize, 777);
}

// A record.db damaged inside its history table while a former session's
// held file waits: the first store meets the damage where the held rows go
// in, keeps the damaged file beside (the user told once), and the held
// rows and the new message go into a new record.db, in their order,
// without the user opening the history.
class DamagedWhileHeldTest : public StoreTest {};

TEST_F(DamagedWhileHeldTest, TheStoreReplacesTheDamagedHistoryAndTakesTheHeldRowsIn) {
  ScopedTestClock clock;
  {
    CRecordDB db;
    ASSERT_EQ(db.Open(kUser, nullptr), 1);
    for (int i = 0; i < 50; ++i) {
      ChatMessageRecord r = Chat("old " + std::to_string(i));
      int id = -1;
      ASSERT_EQ(db.InsertChatRecord(r, id), 1);
    }
  }
  {
    CRecordDB held;
    ASSERT_EQ(held.OpenHeld(kUser), 1);
    for (const char* text : {"held 1", "held 2"}) {
      ChatMessageRecord r = Chat(text);
      int id = -1;
      ASSERT_EQ(held.InsertChatRecord(r, id), 1);
    }
  }
  CloseRecordDatabases();
  const std::string bytes = DamageRecordTable(RecordDbPath(kUser));
  ASSERT_FALSE(bytes.empty());
  std::vector<std::string> damaged, failures;
  SetRecordDbDamagedHandler([&](const std::string&, const std::string& keptAs) { damaged.push_back(keptAs); });
  CMessageStore store([] { return std::string(kUser); });
  store.SetWriteFailureHandler([&](const std::string& text) { failures.push_back(text); });

  ChatMessageRecord first = Chat("new 1");
  EXPECT_GT(store.AddRecord(first, 1), 0);
  ChatMessageRecord second = Chat("new 2");
  EXPECT_GT(store.AddRecord(second, 1), 0);
  SetRecordDbDamagedHandler(nullptr);

  EXPECT_TRUE(failures.empty()) << failures.front();
  EXPECT_EQ(store.KeptCount(), 0u);
  EXPECT_FALSE(PathExists(HeldRecordsPath(kUser)));
  const std::vector<std::string> bad = BadFiles(UserFolderPath(kUser), "record.db");
  ASSERT_EQ(bad.size(), 1u);
  EXPECT_EQ(damaged, bad);
  EXPECT_EQ(testsupport::ReadFile(bad[0]), bytes) << "the damaged file is kept as it was";
  // The old history's IDs (1 to 50, which the history window may show) name
  // nothing in the new file: a delete by one of them, as that window
  // makes, reaches none of the records that went in.
  for (const int id : {first.ID, second.ID}) EXPECT_GT(id, 50);
  for (const int old : {1, 2, 3}) store.Remove(old, 1);
  RawDb raw(RecordDbPath(kUser));
  EXPECT_EQ(raw.Column("select Message from record order by ID"),
            (std::vector<std::string>{"held 1", "held 2", "new 1", "new 2"}));
  EXPECT_EQ(raw.Text("select min(ID) from record"), "51");
  store.Clear(0);
}

// record.db is found damaged in the middle of a session, while the store
// names the records of the damaged file by their IDs (cached, shown,
// deleted from the history window): a new record's ID names only it, and
// an old ID reads the old record and deletes nothing of the new file.
TEST_F(DamagedWhileHeldTest, TheSessionsIdsStayRightAcrossTheReplacement) {
  ScopedTestClock clock;
  CMessageStore store([] { return std::string(kUser); });
  std::vector<int> old;
  for (int i = 0; i < 50; ++i) {
    ChatMessageRecord r = Chat("old " + std::to_string(i));
    old.push_back(store.AddRecord(r, 1));
    ASSERT_GT(old.back(), 0);
  }
  CloseRecordDatabases();
  ASSERT_FALSE(DamageRecordTable(RecordDbPath(kUser)).empty());
  std::vector<std::string> damaged;
  SetRecordDbDamagedHandler([&](const std::string&, const std::string& keptAs) { damaged.push_back(keptAs); });
  ChatMessageRecord fresh = Chat("new");
  const int id = store.AddRecord(fresh, 1);
  SetRecordDbDamagedHandler(nullptr);
  ASSERT_EQ(damaged.size(), 1u);
  ASSERT_GT(id, 0);
  for (const int o : old) EXPECT_NE(id, o);
  ChatMessageRecord read;
  ASSERT_EQ(store.GetChatRecord(id, read), 1);
  EXPECT_EQ(read.Message, "new");
  ASSERT_EQ(store.GetChatRecord(old[0], read), 1);
  EXPECT_EQ(read.Message, "old 0");
  store.SetFlag(old[0], kRecordFlagShown);
  store.Remove(old[0], 1);
  ASSERT_EQ(store.GetChatRecord(id, read), 1);
  EXPECT_EQ(read.Message, "new");
  {
    RawDb raw(RecordDbPath(kUser));
    EXPECT_EQ(raw.Column("select Message from record"), std::vector<std::string>{"new"});
    EXPECT_EQ(raw.Text("select Flag from record"), std::to_string(kRecordFlagNew));
  }
  // A later session reads it by its ID from the new file.
  store.Clear(0);
  ASSERT_EQ(store.GetChatRecord(id, read), 1);
  EXPECT_EQ(read.Message, "new");
  store.Clear(0);
}

}  // namespace
