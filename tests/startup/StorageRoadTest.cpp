// The history and the settings as the running main window meets their
// failures: a disk that stops taking writes while messages arrive, a
// record.db found damaged in use, settings that cannot be read at login,
// and the history's connections at log-off.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <csignal>

#include "app/cms/window/CmsHost.h"
#include "app/program/CmsProgramHost.h"
#include "app/program/TerminationSignals.h"
#include "app/session/Globals.h"
#include "app/shell/MurmoraDlg.h"
#include "app/session/Neighbours.h"
#include "app/store/ConfigDB.h"
#include "app/store/RecordDB.h"
#include "app/store/StorePaths.h"
#include "core/Text.h"
#include "tests/mainwnd/MainWndEnv.h"
#include "tests/mainwnd/RecordingWindows.h"
#include "tests/mainwnd/ServiceSite.h"
#include "tests/store/FailingDisk.h"
#include "tests/store/StoreTestUtil.h"
#include "app/session/PendingMsgList.h"
#include "tests/support/TestSupport.h"

using namespace mainwndtest;

namespace {

// The program clock moved on by the history's retry interval, from now on
// going at the system clock's pace: the store tries record.db again at once,
// and every other wait of the running session goes on as before.
class LaterClock : public Clock {
 public:
  LaterClock() : m_base(ProgramClock()) { SetProgramClock(this); }
  ~LaterClock() override { SetProgramClock(nullptr); }
  uint64_t NowMs() override { return m_base.NowMs() + CMessageStore::kRetryIntervalMs; }
  void SleepMs(uint32_t ms) override { m_base.SleepMs(ms); }
  uint32_t RealSliceMs(uint32_t ms) override { return m_base.RealSliceMs(ms); }

 private:
  Clock& m_base;
};

class Storage : public MainWindow {
 protected:
  void SetUp() override {
    CloseRecordDatabases();
    views.Install();
    MainWindow::SetUp();
    // The held messages of a test stay in its own folder.
    const char* run = std::getenv("XDG_RUNTIME_DIR");
    if (run) oldRun = run;
    ::mkdir(runDir.path().c_str(), 0700);
    ::chmod(runDir.path().c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", runDir.path().c_str(), 1);
  }
  void TearDown() override {
    disk.Heal();
    MainWindow::TearDown();
    if (oldRun.empty()) unsetenv("XDG_RUNTIME_DIR");
    else setenv("XDG_RUNTIME_DIR", oldRun.c_str(), 1);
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
    // The stanzas handled so far are committed, and the session, which
    // holds record.db to itself, gives its connection back (the store opens
    // it again at its next use).
    EXPECT_TRUE(PumpUiUntil([&] { return !session->MessageStore().InBatch(); }, 5000));
    CloseRecordDatabases();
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
  testsupport::TempDir runDir;
  std::string oldRun;
};

}  // namespace

// A full disk: the messages still arrive and can be read, the user is told
// once why the history is not written, and once there is room the waiting
// messages go into the history in their order.
TEST_F(Storage, AFullDiskLosesNoMessageAndIsToldOnce) {
  BoxRecorder boxes;
  TypeLogin("10001", "secret");
  ASSERT_TRUE(LoggedIn());
  ASSERT_TRUE(PumpUiUntil([&] { return !session->MessageStore().InBatch(); }, 5000));
  disk.FailWrites(SQLITE_FULL);
  Greet(mainwndtest::U8(u8"第一条"));
  Greet(mainwndtest::U8(u8"第二条"));
  ASSERT_TRUE(PumpUiUntil([&] { return session->MessageStore().KeptCount() == 2 && !boxes.boxes.empty(); }, testsupport::kLongWaitMs));
  EXPECT_EQ(Notices(boxes, "聊天记录无法保存（磁盘已满）"), 1);
  EXPECT_TRUE(StoredTexts().empty());

  // What a conversation opened on the waiting messages reads (as the chat
  // view does: the pending range of the peer, newest first) holds both.
  ASSERT_EQ(session->Pending().GetCount(), 1);
  const int first = session->Pending().GetFirstIdAt(0), last = session->Pending().GetLastIdAt(0);
  RowCollector rows;
  int cursor = last + 1;
  EXPECT_EQ(session->MessageStore().Search("10002@mur/win", 0, nullptr, cursor, first, -1, rows.hwnd(), 2 | 4), 1);
  ASSERT_EQ(rows.chats.size(), 2u);
  EXPECT_EQ(rows.chats[0].Message, "第二条");
  EXPECT_EQ(rows.chats[1].Message, "第一条");
  EXPECT_EQ(rows.ends, 1);

  // Room again: the next message once the store tries again stores the
  // waiting ones first.
  disk.Heal();
  LaterClock later;
  Greet(mainwndtest::U8(u8"第三条"));
  ASSERT_TRUE(PumpUiUntil([&] { return session->MessageStore().KeptCount() == 0 && StoredTexts().size() == 3; }, testsupport::kLongWaitMs));
  EXPECT_EQ(StoredTexts(), (std::vector<std::string>{mainwndtest::U8(u8"第一条"), mainwndtest::U8(u8"第二条"),
                                                mainwndtest::U8(u8"第三条")}));
  PumpUiEvents();
  EXPECT_EQ(Notices(boxes, "聊天记录无法保存"), 1);
}

// A burst in one write: its messages are stored, every one, in their order,
// the batch by batch; a disk that fills up under a batch keeps it whole, and
// it goes in once there is room.
TEST_F(Storage, ABurstIsStoredWholeAndABatchTheDiskRefusesIsKept) {
  BoxRecorder boxes;
  TypeLogin("10001", "secret");
  ASSERT_TRUE(LoggedIn());
  PumpUiEvents();
  const auto burst = [&](const std::string& prefix, int count) {
    std::string stanzas;
    for (int i = 0; i < count; ++i)
      stanzas += "<message from='10002@mur/win' to='10001@mur/win' type='chat'><body>" + prefix +
                 std::to_string(i) + "</body></message>";
    ASSERT_TRUE(site.xmpp.PushTo("10001", stanzas));
  };
  std::vector<std::string> expected;
  burst("a", 300);
  for (int i = 0; i < 300; ++i) expected.push_back("a" + std::to_string(i));
  ASSERT_TRUE(PumpUiUntil([&] { return StoredTexts().size() == 300; }, 10000));
  EXPECT_EQ(StoredTexts(), expected);

  ASSERT_TRUE(PumpUiUntil([&] { return !session->MessageStore().InBatch(); }, 5000));
  disk.FailWrites(SQLITE_FULL);
  burst("b", 50);
  ASSERT_TRUE(PumpUiUntil([&] { return session->MessageStore().KeptCount() == 50; }, 10000));
  EXPECT_EQ(Notices(boxes, "聊天记录无法保存（磁盘已满）"), 1);
  disk.Heal();
  LaterClock later;
  Greet("c");
  for (int i = 0; i < 50; ++i) expected.push_back("b" + std::to_string(i));
  expected.push_back("c");
  ASSERT_TRUE(PumpUiUntil([&] { return session->MessageStore().KeptCount() == 0 && StoredTexts().size() == 351; }, 10000));
  EXPECT_EQ(StoredTexts(), expected);
}

// A content page forwarded while the disk is full: the record is kept and
// stored once there is room, so the page is not told that it was not saved;
// the user hears of the full disk once, from the history.
TEST_F(Storage, AForwardTheDiskCannotTakeNowCountsAsSavedAndIsStoredLater) {
  RegisterCmsWindows();
  BoxRecorder boxes;
  TypeLogin("10001", "secret");
  ASSERT_TRUE(LoggedIn());
  // The stanzas handled so far are committed; nothing is handled between
  // this and the forward.
  ASSERT_TRUE(PumpUiUntil([&] { return !session->MessageStore().InBatch(); }, 5000));
  disk.FailWrites(SQLITE_FULL);
  ChatMessageRecord forward;
  forward.Sender = g_jid;
  forward.Receiver = CJabberID("10002@mur");
  forward.Type = kRecordTypeChat;
  forward.FromType = kFromTypeChat;
  forward.Flag = kRecordFlagOwn;
  forward.SubType = kChatSubTypeText;
  forward.DataSize = 1;
  forward.Message = "page";
  EXPECT_TRUE(CmsPeers()->StoreChatRecord(forward));
  EXPECT_EQ(session->MessageStore().KeptCount(), 1u);
  ASSERT_TRUE(PumpUiUntil([&] { return Notices(boxes, "聊天记录无法保存（磁盘已满）") == 1; }, 5000));
  disk.Heal();
  LaterClock later;
  Greet(mainwndtest::U8(u8"有空间了"));
  ASSERT_TRUE(PumpUiUntil([&] { return session->MessageStore().KeptCount() == 0; }, 5000));
  EXPECT_TRUE(session->MessageStore().WillBeStored(forward.ID));
  StoredTexts();  // committed, and the connection given back
  RawDb raw(RecordDbPath("10001"));
  EXPECT_EQ(raw.Column("select Message from record where Receiver = '10002@mur' order by ID"),
            std::vector<std::string>{"page"});
  UnregisterCmsWindows();
}

// Log-off while neither record.db nor the held file takes what waits: the
// user is told that those messages are lost, once the login page is back.
TEST_F(Storage, WhatNothingTakesAtLogOffIsToldLost) {
  BoxRecorder boxes;
  TypeLogin("10001", "secret");
  ASSERT_TRUE(LoggedIn());
  ASSERT_TRUE(PumpUiUntil([&] { return !session->MessageStore().InBatch(); }, 5000));
  disk.FailWrites(SQLITE_FULL);
  for (const char8_t* text : {u8"一", u8"二"}) Greet(mainwndtest::U8(text));
  ASSERT_TRUE(PumpUiUntil([&] { return session->MessageStore().KeptCount() == 2; }, testsupport::kLongWaitMs));
  dlg->Logoff(0);
  ASSERT_TRUE(PumpUiUntil([&] { return Notices(boxes, "已经丢失") > 0; }, testsupport::kLongWaitMs));
  EXPECT_EQ(Notices(boxes, "有 2 条消息没能保存"), 1);
  EXPECT_FALSE(dlg->GetLoginPage()->isHidden());
}

// The program is told to end (SIGTERM, as the desktop or a kill does) while
// messages wait in memory for a disk that has room again: they are stored
// before the window ends, on the window's own thread. The signal's former
// handling comes back with the watch.
TEST_F(Storage, ATerminatingSignalStoresWhatWaitsAndEndsTheWindow) {
  struct sigaction before = {};
  sigaction(SIGTERM, nullptr, &before);
  {
    int ended = -1;
    dlg->SetOnEnded([&](int result) { ended = result; });
    program::TerminationSignals watch([this](int) { dlg->ExitNow(); });
    ASSERT_TRUE(watch.Watching());
    BoxRecorder boxes;
    TypeLogin("10001", "secret");
    ASSERT_TRUE(LoggedIn());
    ASSERT_TRUE(PumpUiUntil([&] { return !session->MessageStore().InBatch(); }, 5000));
    disk.FailWrites(SQLITE_FULL);
    for (const char8_t* text : {u8"一", u8"二", u8"三"}) Greet(mainwndtest::U8(text));
    ASSERT_TRUE(PumpUiUntil([&] { return session->MessageStore().KeptCount() == 3; }, 5000));
    disk.Heal();
    ASSERT_EQ(raise(SIGTERM), 0);
    ASSERT_TRUE(PumpUiUntil([&] { return ended != -1; }, 5000));
    EXPECT_EQ(session->MessageStore().KeptCount(), 0u);
    EXPECT_EQ(StoredTexts(), (std::vector<std::string>{mainwndtest::U8(u8"一"), mainwndtest::U8(u8"二"),
                                                  mainwndtest::U8(u8"三")}));
    // A second SIGTERM would end the program at once.
    struct sigaction now = {};
    sigaction(SIGTERM, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
  }
  struct sigaction after = {};
  sigaction(SIGTERM, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

// The program is told to end while the disk is still full: what waits is
// held, and at the next login it goes into the history and waits unread
// with the other unread messages.
TEST_F(Storage, WhatASignalCannotStoreIsHeldAndDeliveredAtTheNextLogin) {
  {
    int ended = -1;
    dlg->SetOnEnded([&](int result) { ended = result; });
    program::TerminationSignals watch([this](int) { dlg->ExitNow(); });
    BoxRecorder boxes;
    TypeLogin("10001", "secret");
    ASSERT_TRUE(LoggedIn());
    ASSERT_TRUE(PumpUiUntil([&] { return !session->MessageStore().InBatch(); }, 5000));
    disk.OnlyFilesNamed("record.db");
    disk.FailWrites(SQLITE_FULL);
    Greet(mainwndtest::U8(u8"等待中"));
    ASSERT_TRUE(PumpUiUntil([&] { return session->MessageStore().KeptCount() == 1; }, 5000));
    ASSERT_EQ(raise(SIGTERM), 0);
    ASSERT_TRUE(PumpUiUntil([&] { return ended != -1; }, 5000));
    EXPECT_TRUE(PathExists(HeldRecordsPath("10001")));
  }
  disk.Heal();
  // The next program's session.
  MainWindow::TearDown();
  MainWindow::SetUp();
  BoxRecorder boxes;
  TypeLogin("10001", "secret");
  ASSERT_TRUE(LoggedIn());
  ASSERT_TRUE(PumpUiUntil([&] { return !PathExists(HeldRecordsPath("10001")); }, 5000));
  EXPECT_GE(session->Pending().GetCount(), 1);
  EXPECT_EQ(StoredTexts().front(), mainwndtest::U8(u8"等待中"));
}

// A damaged record.db is moved aside, and the user is told where the old
// file went, once, after the main window has come up: a file whose header
// is damaged when the login opens it, one whose history table is damaged
// when a message meets the damage.
TEST_F(Storage, ADamagedHistoryMovedAsideIsTold) {
  struct Case {
    const char* what;
    bool header;  // else the history table's root page
    bool message;  // a message must come to meet the damage
  };
  const Case cases[] = {{"the header", true, false}, {"the history table", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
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
    size_t from = 0, to = 100;
    if (!c.header) {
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
      from = size_t(rootPage - 1) * pageSize;
      to = size_t(rootPage) * pageSize;
    }
    std::string bytes = testsupport::ReadFile(path);
    std::fill(bytes.begin() + from, bytes.begin() + to, '\xff');
    ASSERT_TRUE(testsupport::WriteFile(path, bytes));

    bool panelShown = false;
    BoxRecorder boxes([&](const MessageBoxRequest& b) {
      if (b.text.find("聊天记录文件已损坏") != std::string::npos) panelShown = dlg->GetTopPanel()->IsWindowVisible();
      return IDOK;
    });
    TypeLogin("10001", "secret");
    ASSERT_TRUE(LoggedIn());
    if (c.message) Greet(mainwndtest::U8(u8"新的一条"));
    ASSERT_TRUE(PumpUiUntil([&] { return Notices(boxes, "聊天记录文件已损坏") > 0; }, testsupport::kLongWaitMs));
    EXPECT_TRUE(panelShown);
    EXPECT_EQ(Notices(boxes, "聊天记录文件已损坏"), 1);
    // Where the old file is: beside the new one, whole.
    const auto told = std::find_if(boxes.boxes.begin(), boxes.boxes.end(), [](const MessageBoxRequest& b) {
      return b.text.find("聊天记录文件已损坏") != std::string::npos;
    });
    const size_t at = told->text.find(path + ".bad-");
    ASSERT_NE(at, std::string::npos) << told->text;
    const std::string keptAs = told->text.substr(at, told->text.find('\r', at) - at);
    EXPECT_EQ(testsupport::ReadFile(keptAs), bytes);
    if (c.message) EXPECT_EQ(StoredTexts(), std::vector<std::string>{mainwndtest::U8(u8"新的一条")});
    dlg->Logoff(0);
    PumpUiEvents();
    CloseRecordDatabases();
    RemoveFile(keptAs);
    RemoveFile(path);
  }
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
  Greet(mainwndtest::U8(u8"再见"));
  ASSERT_TRUE(PumpUiUntil([&] { return recorddb::Borrow(RecordDbPath("10001")) != nullptr; }, testsupport::kLongWaitMs));
  dlg->Logoff(0);
  EXPECT_EQ(recorddb::Borrow(RecordDbPath("10001")), nullptr);
}

// A run of losses: past the bound of what waits in memory, with the held
// file refusing too, what comes is given up. Every count the user is told
// is the whole count, and says what happened: the box that ends the run,
// once record.db has room, says how many it lost and that saving goes on;
// 退出 and SIGTERM in the middle of the run count what it gave up already
// with what waits; 退出 and log-off once record.db has room (what waited
// goes in then) say how many the run lost, and nothing of a history that
// cannot be saved.
TEST_F(Storage, EveryCountOfARunOfLossesIsTheWholeCount) {
  const size_t bound = CMessageStore::kMaxKept, past = 50;
  const std::string whole = "有 " + std::to_string(bound + past) + " 条消息没能保存到聊天记录中";
  enum End { kRoomAgain, kExit, kSignal, kExitWithRoom, kLogOffWithRoom };
  const struct Case {
    const char* name;
    End end;
  } cases[] = {{"record.db has room again", kRoomAgain},
               {"退出", kExit},
               {"SIGTERM", kSignal},
               {"退出 once record.db has room", kExitWithRoom},
               {"log-off once record.db has room", kLogOffWithRoom}};
  bool restart = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (restart) {
      disk.Heal();
      MainWindow::TearDown();
      MainWindow::SetUp();
    }
    restart = true;
    BoxRecorder boxes(IDYES);
    TypeLogin("10001", "secret");
    ASSERT_TRUE(LoggedIn());
    ASSERT_TRUE(PumpUiUntil([&] { return !session->MessageStore().InBatch(); }, 5000));
    const size_t storedBefore = StoredTexts().size();
    disk.FailWrites(SQLITE_FULL);
    std::string burst;
    for (size_t i = 0; i < bound + past; ++i)
      burst += "<message from='10002@mur/win' to='10001@mur/win' type='chat'><body>m" + std::to_string(i) +
               "</body></message>";
    ASSERT_TRUE(site.xmpp.PushTo("10001", burst));
    // Every message of the burst has come once the last one is the newest
    // of the conversation.
    const CPendingMsgList& pending = session->Pending();
    const std::string last = "m" + std::to_string(bound + past - 1);
    ASSERT_TRUE(PumpUiUntil(
        [&] {
          ChatMessageRecord r;
          return pending.GetCount() == 1 && session->MessageStore().GetChatRecord(pending.GetLastIdAt(0), r) &&
                 r.Message == last;
        },
        testsupport::kLongWaitMs));
    ASSERT_EQ(session->MessageStore().KeptCount(), bound);
    ASSERT_TRUE(PumpUiUntil([&] { return Notices(boxes, "不再保存到聊天记录中") == 1; }, testsupport::kLongWaitMs));
    boxes.boxes.clear();
    switch (c.end) {
      case kRoomAgain: {
        disk.Heal();
        LaterClock later;
        Greet("again");
        ASSERT_TRUE(PumpUiUntil([&] { return !boxes.boxes.empty(); }, testsupport::kLongWaitMs));
        ASSERT_EQ(boxes.boxes.size(), 1u) << boxes.boxes.back().text;
        EXPECT_EQ(boxes.boxes[0].text, CMessageStore::LossRunEndedNotice(past, true));
        EXPECT_NE(boxes.boxes[0].text.find("之前有 50 条消息没能保存到聊天记录中，已经丢失"), std::string::npos);
        EXPECT_NE(boxes.boxes[0].text.find("照常保存"), std::string::npos);
        EXPECT_EQ(boxes.boxes[0].text.find("无法保存"), std::string::npos);
        EXPECT_EQ(StoredTexts().size(), storedBefore + bound + 1);
        break;
      }
      case kExit:
        dlg->Logoff(1);
        EXPECT_TRUE(boxes.Has("你真的要离开吗？"));
        EXPECT_EQ(Notices(boxes, whole + "，其中 50 条已经丢失"), 1);
        EXPECT_EQ(Notices(boxes, "有 " + std::to_string(bound) + " 条"), 0);
        EXPECT_TRUE(dlg->ExitRequested());
        ASSERT_TRUE(site.xmpp.WaitForGone("10001"));
        // The user said yes to losing them: the end of the session does not
        // tell it again.
        PumpUiEvents();
        EXPECT_EQ(Notices(boxes, "丢失"), 1);
        break;
      case kSignal: {
        testing::internal::CaptureStderr();
        dlg->ExitNow();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(AnsiToUtf8(whole + "，已经丢失")), std::string::npos) << err;
        ASSERT_TRUE(site.xmpp.WaitForGone("10001"));
        break;
      }
      case kExitWithRoom:
      case kLogOffWithRoom:
        disk.Heal();
        dlg->Logoff(c.end == kExitWithRoom ? 1 : 0);
        ASSERT_TRUE(site.xmpp.WaitForGone("10001"));
        ASSERT_TRUE(PumpUiUntil([&] { return Notices(boxes, "已经丢失") > 0; }, testsupport::kLongWaitMs));
        // Once: 退出 tells it before the session ends, and the end of the
        // session then does not.
        PumpUiEvents();
        EXPECT_EQ(Notices(boxes, "已经丢失"), 1);
        for (const MessageBoxRequest& b : boxes.boxes)
          if (b.text.find("已经丢失") != std::string::npos) EXPECT_EQ(b.text, CMessageStore::RunLostNotice(past));
        EXPECT_EQ(Notices(boxes, "无法保存"), 0);
        EXPECT_EQ(Notices(boxes, "仍然要退出吗"), 0);
        EXPECT_EQ(StoredTexts().size(), storedBefore + bound);
        break;
    }
  }
}
