#include <gtest/gtest.h>

#include <filesystem>

#include "app/store/MessageStore.h"
#include "app/store/StorePaths.h"
#include "tests/store/StoreTestUtil.h"

namespace fs = std::filesystem;

namespace {

const char* const kUser = "30003";

ChatMessageRecord Chat(const std::string& text) { return ChatToUser(kUser, text); }

ViewMessageRecord Voice(int32_t session, uint16_t message) {
  ViewMessageRecord r;
  r.Sender = CJabberID("peer@mur/pc");
  r.Receiver = CJabberID("30003@mur/win");
  r.Type = kRecordTypeMedia;
  r.Flag = kRecordFlagNew;
  r.SubType = kMediaVoice;
  r.SessionID = session;
  r.MessageID = message;
  return r;
}

class MessageStoreTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    m_store.SetUserSource([this] { return m_user; });
  }
  std::string m_user = kUser;
  CMessageStore m_store;
};

TEST_F(MessageStoreTest, CacheHolds512AndEvictsTheOldest) {
  std::vector<int> ids;
  for (int i = 0; i < 513; ++i) {
    ChatMessageRecord r = Chat("第" + std::to_string(i) + "条");
    ids.push_back(m_store.AddRecord(r, 1));
    ASSERT_NE(ids.back(), -1);
    EXPECT_EQ(r.ID, ids.back());
  }
  EXPECT_EQ(m_store.CachedCount(), CMessageStore::kCapacity);
  EXPECT_FALSE(m_store.IsCached(ids[0]));
  EXPECT_TRUE(m_store.IsCached(ids[1]));
  EXPECT_TRUE(m_store.IsCached(ids[512]));
  // The evicted record comes back from record.db.
  ChatMessageRecord first;
  ASSERT_EQ(m_store.GetChatRecord(ids[0], first), 1);
  EXPECT_EQ(first.Message, "第0条");
  // A cached record is served without the database.
  m_user.clear();
  ChatMessageRecord last;
  ASSERT_EQ(m_store.GetChatRecord(ids[512], last), 1);
  EXPECT_EQ(last.Message, "第512条");
  EXPECT_EQ(m_store.GetChatRecord(ids[0], first), 0);
}

TEST_F(MessageStoreTest, UnstoredRecordsAndIdRules) {
  ChatMessageRecord r = Chat("a");
  r.ID = -1;
  EXPECT_EQ(m_store.AddRecord(r, 0), -1);
  EXPECT_EQ(m_store.CachedCount(), 0u);

  r.ID = 40;
  r.Message = "first";
  EXPECT_EQ(m_store.AddRecord(r, 0), 40);
  r.Message = "second";
  EXPECT_EQ(m_store.AddRecord(r, 0), 40);
  ChatMessageRecord back;
  ASSERT_EQ(m_store.GetChatRecord(40, back), 1);
  EXPECT_EQ(back.Message, "first");  // the older copy stays

  // Without a database nothing is stored or cached.
  m_user.clear();
  ChatMessageRecord lost = Chat("lost");
  lost.ID = 5;
  EXPECT_EQ(m_store.AddRecord(lost, 1), -1);
  EXPECT_EQ(lost.ID, 5);
  EXPECT_EQ(m_store.CachedCount(), 1u);
}

TEST_F(MessageStoreTest, SettersKeepCacheAndRowTogetherAndRespectTheKind) {
  ChatMessageRecord chat = Chat("hi");
  int chatId = m_store.AddRecord(chat, 1);
  ViewMessageRecord voice = Voice(-3, 9);
  int voiceId = m_store.AddMediaRecord(voice, 1);
  ASSERT_NE(chatId, -1);
  ASSERT_NE(voiceId, -1);

  EXPECT_EQ(m_store.SetFileName(chatId, "x.txt"), 0);
  EXPECT_EQ(m_store.SetDataSize(chatId, 99), 0);
  EXPECT_EQ(m_store.SetFileName(voiceId, "语音.wav"), 1);
  EXPECT_EQ(m_store.SetDataSize(voiceId, 1234), 1);
  m_store.SetMatter(chatId, "发送失败");
  ChatMessageRecord lost = Chat("lost");
  const int lostId = m_store.AddRecord(lost, 1);
  m_store.SetSendFailed(lostId, "请确定网络是否连通");
  ChatMessageRecord cachedLost;
  ASSERT_EQ(m_store.GetChatRecord(lostId, cachedLost), 1);
  EXPECT_EQ(cachedLost.FromType, 1);
  EXPECT_EQ(cachedLost.Matter, "请确定网络是否连通");
  m_store.SetFlag(voiceId, kRecordFlagAutoPlay);

  ViewMessageRecord cachedVoice;
  ASSERT_EQ(m_store.GetMediaRecord(voiceId, cachedVoice), 1);
  EXPECT_EQ(cachedVoice.FileName, "语音.wav");
  EXPECT_EQ(cachedVoice.DataSize, 1234);
  EXPECT_EQ(cachedVoice.Flag, kRecordFlagAutoPlay);
  ChatMessageRecord wrongKind;
  EXPECT_EQ(m_store.GetChatRecord(voiceId, wrongKind), 0);
  EXPECT_EQ(m_store.GetMediaRecord(chatId, cachedVoice), 0);
  int value = 0;
  EXPECT_EQ(m_store.GetDataSize(chatId, value), 0);
  EXPECT_EQ(m_store.GetType(voiceId, value), 1);
  EXPECT_EQ(value, 2);

  // The rows agree once the cache is gone.
  m_store.Clear(0);
  EXPECT_EQ(m_store.CachedCount(), 0u);
  ViewMessageRecord rowVoice;
  ASSERT_EQ(m_store.GetMediaRecord(voiceId, rowVoice), 1);
  EXPECT_EQ(rowVoice.FileName, "语音.wav");
  EXPECT_EQ(rowVoice.DataSize, 1234);
  EXPECT_EQ(rowVoice.Flag, kRecordFlagAutoPlay);
  ChatMessageRecord rowChat;
  ASSERT_EQ(m_store.GetChatRecord(chatId, rowChat), 1);
  EXPECT_EQ(rowChat.Matter, "发送失败");
  ASSERT_EQ(m_store.GetChatRecord(lostId, rowChat), 1);
  EXPECT_EQ(rowChat.FromType, 1);
  EXPECT_EQ(rowChat.Matter, "请确定网络是否连通");
  const auto text = [&](const std::string& sql) { return RawDb(UserFile(kUser, "record.db")).Text(sql); };
  EXPECT_EQ(text("select FileName from record where ID = " + std::to_string(chatId)), "<null>");

  // Not cached: the row is updated and the answer is 1.
  EXPECT_EQ(m_store.SetFileName(voiceId, "b.wav"), 1);
  EXPECT_EQ(text("select FileName from record where ID = " + std::to_string(voiceId)), "b.wav");
  std::vector<int> ids;
  EXPECT_EQ(m_store.FindBySessionMessage(-3, 9, ids), 1);
  EXPECT_EQ(ids, std::vector<int>{voiceId});
}

TEST_F(MessageStoreTest, RemoveAndClearDeleteRowsAndVoiceFiles) {
  ViewMessageRecord voice = Voice(11, 12);
  int voiceId = m_store.AddMediaRecord(voice, 1);
  fs::create_directories(UserFolderPath(kUser) + "/Media");
  const std::string file = VoiceFilePath(kUser, 11, 12);
  testsupport::WriteFile(file, "pcm");
  ChatMessageRecord keep = Chat("locked");
  keep.Lock = 1;
  int keepId = m_store.AddRecord(keep, 1);
  ChatMessageRecord drop = Chat("unlocked");
  int dropId = m_store.AddRecord(drop, 1);

  m_store.Remove(voiceId, 1);
  EXPECT_FALSE(m_store.IsCached(voiceId));
  EXPECT_FALSE(fs::exists(file));
  ViewMessageRecord gone;
  EXPECT_EQ(m_store.GetMediaRecord(voiceId, gone), 0);

  m_store.Clear(1);
  ChatMessageRecord r;
  EXPECT_EQ(m_store.GetChatRecord(keepId, r), 1);
  EXPECT_EQ(m_store.GetChatRecord(dropId, r), 0);

  // Removing without the delete flag drops only the cached copy.
  ChatMessageRecord c = Chat("n");
  int cachedId = m_store.AddRecord(c, 1);
  EXPECT_EQ(m_store.CachedCount(), 1u);
  m_store.Remove(cachedId, 0);
  EXPECT_EQ(m_store.CachedCount(), 0u);
  EXPECT_EQ(m_store.GetChatRecord(cachedId, r), 1);
}

TEST_F(MessageStoreTest, SearchAndSetFlagsGoThroughRecordDb) {
  std::vector<int> ids;
  for (int i = 0; i < 5; ++i) {
    ChatMessageRecord r = Chat("消息" + std::to_string(i));
    ids.push_back(m_store.AddRecord(r, 1));
  }
  EXPECT_EQ(m_store.SetFlags("peer@mur", 0, ids[1], ids[2], kRecordFlagShown), 1);
  RowCollector window;
  int cursor = -1;
  EXPECT_EQ(m_store.Search("peer@mur", 0, "消息", cursor, -1, 3, window.hwnd(), 2), 1);
  EXPECT_EQ(window.order, (std::vector<int>{ids[4], ids[3], ids[2]}));
  EXPECT_EQ(window.chats[2].Flag, kRecordFlagShown);
  EXPECT_EQ(window.ends, 1);
  EXPECT_EQ(cursor, ids[2]);
  m_user.clear();
  EXPECT_EQ(m_store.Search("peer@mur", 0, nullptr, cursor, -1, 3, window.hwnd(), 2), 0);
}

TEST_F(MessageStoreTest, FillNamesKeepsExistingNames) {
  m_store.SetNameSource([](const CJabberID& jid) { return "名" + jid.User(); });
  ChatMessageRecord r = Chat("x");
  r.SenderNick = "已有";
  r.CC = "a@mur;;b@mur/pc;";
  m_store.FillNames(r);
  EXPECT_EQ(r.SenderNick, "已有");
  EXPECT_EQ(r.ReceiverNick, "名30003");
  EXPECT_EQ(r.CCNick, "名a;名b");
  r.CC = "c@mur";
  m_store.FillNames(r);
  EXPECT_EQ(r.CCNick, "名a;名b");
}

}  // namespace

namespace {

ChatMessageRecord Notice(const char* from, int32_t subType, const std::string& text) {
  ChatMessageRecord r = ChatToUser(kUser, text);
  r.Sender = CJabberID(from);
  r.Type = kRecordTypeSystem;
  r.FromType = kFromTypeNone;
  r.SubType = subType;
  r.SenderNick = "系统信息";
  return r;
}

}  // namespace

// A friend request and a room's invitation are one entry each while they
// wait for the user: the service's repeats (at every login) keep the
// waiting one, with the newer words (a repeat without words, as a
// subscribe presence without a status is, keeps the words the entry has:
// the requester's answer to the verification question, say), also in a
// later session; once the
// user has acted on it, the next one is an entry of its own. Other notices
// are stored as they come.
TEST_F(MessageStoreTest, ANoticeTheServiceRepeatsIsOneEntryWhileItWaits) {
  struct Step {
    const char* what;
    ChatMessageRecord notice;
    int joins;  // the step whose entry it stays, or -1: an entry of its own
    const char* words = nullptr;  // the entry's words after it (null: the notice's own)
  };
  const std::vector<Step> steps = {
      {"a request", Notice("30005@mur/win", kNoticeAddRequest, "我是你的同学"), -1},
      {"the request again", Notice("30005@mur/win", kNoticeAddRequest, "我是你的同学"), 0},
      {"again from another place, in other words", Notice("30005@mur/home", kNoticeAddRequest, "还记得我吗"), 0},
      {"again without words", Notice("30005@mur/win", kNoticeAddRequest, ""), 0, "还记得我吗"},
      {"another user's request", Notice("30006@mur/win", kNoticeAddRequest, ""), -1},
      {"a room's invitation", Notice("room1@conference.mur", kNoticeInfo, "请进"), -1},
      {"the invitation again", Notice("room1@conference.mur", kNoticeInfo, "请进"), 5},
      {"the invitation again without words", Notice("room1@conference.mur", kNoticeInfo, ""), 5, "请进"},
      {"another room's invitation", Notice("room2@conference.mur", kNoticeInfo, "请进"), -1},
      {"a service's notice", Notice("mur", kNoticeInfo, "维护通知"), -1},
      {"the service's notice again", Notice("mur", kNoticeInfo, "维护通知"), -1},
  };
  std::vector<int> ids;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    ChatMessageRecord r = s.notice;
    const int id = m_store.AddRecord(r, 1);
    ASSERT_GT(id, 0);
    EXPECT_EQ(r.ID, id);
    if (s.joins >= 0) {
      EXPECT_EQ(id, ids[size_t(s.joins)]);
      EXPECT_EQ(r.Message, s.words ? s.words : s.notice.Message) << "the newer words, when it brings any";
    } else {
      for (const int earlier : ids) EXPECT_NE(id, earlier);
    }
    ids.push_back(id);
  }
  ChatMessageRecord request;
  ASSERT_EQ(m_store.GetChatRecord(ids[0], request), 1);
  EXPECT_EQ(request.Message, "还记得我吗");
  {
    RawDb raw(UserFile(kUser, "record.db"));
    EXPECT_EQ(raw.Text("select count(*) from record"), "6");
    EXPECT_EQ(raw.Text("select Message from record where ID = " + std::to_string(ids[0])), U8(u8"还记得我吗"));
    EXPECT_EQ(raw.Text("select Message from record where ID = " + std::to_string(ids[5])), U8(u8"请进"));
  }

  // The next session finds the waiting one in record.db, and a repeat
  // without words keeps the stored ones there too.
  m_store.Clear(0);
  ChatMessageRecord bare = Notice("30005@mur/win", kNoticeAddRequest, "");
  EXPECT_EQ(m_store.AddRecord(bare, 1), ids[0]);
  EXPECT_EQ(bare.Message, "还记得我吗");
  m_store.Clear(0);
  {
    RawDb raw(UserFile(kUser, "record.db"));
    EXPECT_EQ(raw.Text("select Message from record where ID = " + std::to_string(ids[0])), U8(u8"还记得我吗"));
  }
  ChatMessageRecord again = Notice("30005@mur/win", kNoticeAddRequest, "还记得我吗");
  EXPECT_EQ(m_store.AddRecord(again, 1), ids[0]);
  // Answered (or read: its answer links are gone), the next request is
  // one of its own; the invitation read in the last session too.
  m_store.SetFlag(ids[0], kRecordFlagShown);
  ChatMessageRecord anew = Notice("30005@mur/win", kNoticeAddRequest, "再加一次");
  const int anewId = m_store.AddRecord(anew, 1);
  EXPECT_GT(anewId, ids.back());
  m_store.Clear(0);
  { RawDb(UserFile(kUser, "record.db")).Exec("update record set Flag = 4 where Sender = 'room1@conference.mur'"); }
  ChatMessageRecord invitation = Notice("room1@conference.mur", kNoticeInfo, "请进");
  EXPECT_GT(m_store.AddRecord(invitation, 1), anewId);
  ChatMessageRecord repeat = Notice("30005@mur/win", kNoticeAddRequest, "再加一次");
  EXPECT_EQ(m_store.AddRecord(repeat, 1), anewId);
}
