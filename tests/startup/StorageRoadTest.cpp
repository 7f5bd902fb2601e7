// The history and the settings as the running main window meets their
// failures: a disk that stops taking writes while messages arrive, a
// record.db found damaged in use, settings that cannot be read at login,
// and the history's connections at log-off.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/session/Globals.h"
#include "app/shell/MurmoraDlg.h"
#include "app/session/Neighbours.h"
#include "app/store/ConfigDB.h"
#include "app/store/RecordDB.h"
#include "app/store/StorePaths.h"
#include "tests/mainwnd/MainWndEnv.h"
#include "tests/mainwnd/RecordingWindows.h"
#include "tests/mainwnd/ServiceSite.h"
#include "tests/store/FailingDisk.h"
#include "tests/store/StoreTestUtil.h"
#include "app/session/PendingMsgList.h"
#include "tests/support/TestSupport.h"

using namespace mainwndtest;

namespace {

class Storage : public MainWindow {
 protected:
  void SetUp() override {
    CloseRecordDatabases();
    views.Install();
    MainWindow::SetUp();
  }
  void TearDown() override {
    disk.Heal();
    MainWindow::TearDown();
    neighbours::Reset();
    CloseRecordDatabases();
  }
  void Greet(const std::string& text) {
    ASSERT_TRUE(site.xmpp.PushTo("10001", "<message from='10002@mur/win' to='10001@mur/win' type='chat'><body>" +
                                              text + "</body></message>"));
  }
  int Notices(const BoxRecorder& boxes, const std::string& part) {
    return int(std::count_if(boxes.boxes.begin(), boxes.boxes.end(),
                             [&](const MessageBoxRequest& b) { return b.text.find(part) != std::string::npos; }));
  }
  std::vector<std::string> StoredTexts() {
    std::vector<std::string> texts;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(RecordDbPath("10001").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      sqlite3_stmt* st = nullptr;
      sqlite3_prepare_v2(db, "select Message from record where Sender = '10002@mur' order by ID", -1, &st, nullptr);
      while (st && sqlite3_step(st) == SQLITE_ROW)
        texts.push_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
      sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return texts;
  }

  FailingDisk disk;
  RecordingViews views;
};

}  // namespace

// A full disk: the messages still arrive and can be read, the user is told
// once why the history is not written, and once there is room the waiting
// messages go into the history in their order.
TEST_F(Storage, AFullDiskLosesNoMessageAndIsToldOnce) {
  BoxRecorder boxes;
  TypeLogin("10001", "secret");
  ASSERT_TRUE(LoggedIn());
  disk.FailWrites(SQLITE_FULL);
  Greet(mainwndtest::U8(u8"第一条"));
  Greet(mainwndtest::U8(u8"第二条"));
  ASSERT_TRUE(PumpUiUntil([&] { return dlg->MessageStore().KeptCount() == 2 && !boxes.boxes.empty(); }, testsupport::kLongWaitMs));
  EXPECT_EQ(Notices(boxes, "聊天记录无法保存（磁盘已满）"), 1);
  EXPECT_TRUE(StoredTexts().empty());

  // What a conversation opened on the waiting messages reads (as the chat
  // view does: the pending range of the peer, newest first) holds both.
  ASSERT_EQ(g_pending_msg_list.GetCount(), 1);
  const int first = g_pending_msg_list.GetFirstIdAt(0), last = g_pending_msg_list.GetLastIdAt(0);
  RowCollector rows;
  int cursor = last + 1;
  EXPECT_EQ(dlg->MessageStore().Search("10002@mur/win", 0, nullptr, cursor, first, -1, rows.hwnd(), 2 | 4), 1);
  ASSERT_EQ(rows.chats.size(), 2u);
  EXPECT_EQ(rows.chats[0].Message, "第二条");
  EXPECT_EQ(rows.chats[1].Message, "第一条");
  EXPECT_EQ(rows.ends, 1);

  // Room again: the next message stores the waiting ones first.
  disk.Heal();
  Greet(mainwndtest::U8(u8"第三条"));
  ASSERT_TRUE(PumpUiUntil([&] { return dlg->MessageStore().KeptCount() == 0 && StoredTexts().size() == 3; }, testsupport::kLongWaitMs));
  EXPECT_EQ(StoredTexts(), (std::vector<std::string>{mainwndtest::U8(u8"第一条"), mainwndtest::U8(u8"第二条"),
                                                mainwndtest::U8(u8"第三条")}));
  PumpUiEvents();
  EXPECT_EQ(Notices(boxes, "聊天记录无法保存"), 1);
}

// A record.db whose history table is damaged is moved aside when a message
// meets the damage; the user is told where the old file is.
TEST_F(Storage, ADamagedHistoryMovedAsideIsTold) {
  {
    CRecordDB db;
    ASSERT_EQ(db.Open("10001", nullptr), 1);
    for (int i = 0; i < 50; ++i) {
      ChatMessageRecord r;
      r.Sender = CJabberID("10002@mur/win");
      r.Receiver = CJabberID("10001@mur/win");
      r.Type = kRecordTypeChat;
      r.Flag = kRecordFlagShown;
      r.Message = "old " + std::to_string(i);
      int id = 0;
      ASSERT_EQ(db.InsertChatRecord(r, id), 1);
    }
  }
  CloseRecordDatabases();
  const std::string path = RecordDbPath("10001");
  std::string bytes = testsupport::ReadFile(path);
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(raw, "select rootpage from sqlite_master where name = 'record'", -1, &st, nullptr);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  const int rootPage = sqlite3_column_int(st, 0);
  sqlite3_finalize(st);
  sqlite3_prepare_v2(raw, "pragma page_size", -1, &st, nullptr);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  const int pageSize = sqlite3_column_int(st, 0);
  sqlite3_finalize(st);
  sqlite3_close(raw);
  bytes = testsupport::ReadFile(path);
  std::fill(bytes.begin() + (rootPage - 1) * pageSize, bytes.begin() + rootPage * pageSize, '\xff');
  ASSERT_TRUE(testsupport::WriteFile(path, bytes));

  BoxRecorder boxes;
  TypeLogin("10001", "secret");
  ASSERT_TRUE(LoggedIn());
  Greet(mainwndtest::U8(u8"新的一条"));
  ASSERT_TRUE(PumpUiUntil([&] { return Notices(boxes, "聊天记录文件已损坏") > 0; }, testsupport::kLongWaitMs));
  EXPECT_EQ(Notices(boxes, "聊天记录文件已损坏"), 1);
  EXPECT_EQ(Notices(boxes, "record.db"), 1);
  EXPECT_EQ(StoredTexts(), std::vector<std::string>{mainwndtest::U8(u8"新的一条")});
}

// Settings that cannot be read at login: the session runs on the defaults
// and the user is told why.
TEST_F(Storage, SettingsThatCannotBeReadAtLoginAreTold) {
  BoxRecorder boxes;
  g_user_record.AutoAwayMinute = 42;  // a value left from an earlier session
  disk.ReadOnly(true);
  TypeLogin("10001", "secret");
  ASSERT_TRUE(LoggedIn());
  ASSERT_TRUE(PumpUiUntil([&] { return Notices(boxes, "无法读取您的设置") > 0; }, testsupport::kLongWaitMs));
  EXPECT_EQ(Notices(boxes, "无法读取您的设置（数据文件夹不能写入）"), 1);
  EXPECT_EQ(g_user_record.AutoAwayMinute, UserRecord().AutoAwayMinute);
}

// Log-off closes the history's connections of the session.
TEST_F(Storage, LogOffClosesTheHistory) {
  BoxRecorder boxes;
  TypeLogin("10001", "secret");
  ASSERT_TRUE(LoggedIn());
  Greet(mainwndtest::U8(u8"你好"));
  ASSERT_TRUE(PumpUiUntil([&] { return StoredTexts().size() == 1; }, testsupport::kLongWaitMs));
  EXPECT_NE(recorddb::Borrow(RecordDbPath("10001")), nullptr);
  dlg->Logoff(0);
  EXPECT_EQ(recorddb::Borrow(RecordDbPath("10001")), nullptr);
}
