// A record.db damaged inside its history table, found at a login while the
// messages an earlier session could not store wait in the held file,
// through the main window against the fake service: the damaged file is
// kept beside and the user told where, the held messages and what arrives
// afterwards go into a new record.db, and nobody has to open the history
// for that.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/session/PendingMsgList.h"
#include "app/store/RecordDB.h"
#include "app/store/StorePaths.h"
#include "tests/mainwnd/MainWndEnv.h"
#include "tests/mainwnd/ServiceSite.h"
#include "tests/store/StoreTestUtil.h"

using mainwndtest::BoxRecorder;
using mainwndtest::MainWindow;

namespace {

class DamagedHistory : public MainWindow {
 protected:
  void SetUp() override {
    // The held file of the account is the test's own.
    if (const char* run = std::getenv("XDG_RUNTIME_DIR")) oldRun_ = run, hadRun_ = true;
    setenv("XDG_RUNTIME_DIR", runDir.path().c_str(), 1);
    MainWindow::SetUp();
  }
  void TearDown() override {
    MainWindow::TearDown();
    if (hadRun_) setenv("XDG_RUNTIME_DIR", oldRun_.c_str(), 1);
    else unsetenv("XDG_RUNTIME_DIR");
  }
  // The messages of record.db, oldest first, read from outside the program.
  std::vector<std::string> Stored() {
    RawDb raw(RecordDbPath("10001"));
    return raw.Column("select Message from record order by ID");
  }

  testsupport::TempDir runDir;
  std::string oldRun_;
  bool hadRun_ = false;
};

}  // namespace

TEST_F(DamagedHistory, TheFirstStoreReplacesItAndTheHeldMessagesGoIn) {
  // A history of earlier sessions, and one message a session could not
  // store (a full disk) waiting in the held file.
  {
    CRecordDB db;
    ASSERT_EQ(db.Open("10001", nullptr), 1);
    for (int i = 0; i < 40; ++i) {
      ChatMessageRecord r = ChatToUser("10001", "old " + std::to_string(i));
      r.Flag = kRecordFlagShown;
      int id = -1;
      ASSERT_EQ(db.InsertChatRecord(r, id), 1);
    }
  }
  {
    CRecordDB held;
    ASSERT_EQ(held.OpenHeld("10001"), 1);
    ChatMessageRecord r = ChatToUser("10001", "等待补存的消息");  // GBK, as the program's texts
    r.Flag = kRecordFlagShown;
    int id = -1;
    ASSERT_EQ(held.InsertChatRecord(r, id), 1);
  }
  CloseRecordDatabases();
  const std::string bytes = DamageRecordTable(RecordDbPath("10001"));
  ASSERT_FALSE(bytes.empty());

  BoxRecorder boxes;
  TypeLogin("10001", "secret");
  ASSERT_TRUE(LoggedIn());
  ASSERT_TRUE(site.xmpp.WaitForAvailable("10001"));
  ASSERT_TRUE(site.xmpp.PushTo("10001", U8(u8"<message from='10002@mur/win' to='10001@mur' type='chat'>"
                                          u8"<body>登录后的消息</body></message>")));
  ASSERT_TRUE(PumpUiUntil([&] { return dlg->PendingCount() >= 1; }, testsupport::kLongWaitMs));
  ASSERT_TRUE(PumpUiUntil([&] { return !boxes.boxes.empty(); }, testsupport::kLongWaitMs));

  // One box says where the damaged history is kept; none says that
  // messages could not be stored.
  const std::vector<std::string> bad = BadFiles(UserFolderPath("10001"), "record.db");
  ASSERT_EQ(bad.size(), 1u);
  EXPECT_EQ(testsupport::ReadFile(bad[0]), bytes);
  ASSERT_EQ(boxes.boxes.size(), 1u) << boxes.boxes.back().text;
  EXPECT_EQ(boxes.boxes[0].text, RecordDbDamagedNotice(bad[0]));
  EXPECT_FALSE(PathExists(HeldRecordsPath("10001")));
  EXPECT_EQ(Stored(), (std::vector<std::string>{U8(u8"等待补存的消息"), U8(u8"登录后的消息")}));
  EXPECT_EQ(session->MessageStore().KeptCount(), 0u);
}

// A record.db whose newest rows and ID counter are damaged: at the login
// the unread messages before the damage are read and wait (the session
// names them by their IDs); the next message meets the damage, the file is
// replaced, and the new file goes on above every ID the session read, so
// that what names an old record never reaches the new one.
TEST_F(DamagedHistory, AFileReplacedWithoutItsCounterGoesOnAboveTheIdsRead) {
  // Written by an earlier run of the program: this one knows none of its
  // IDs but those it reads.
  const std::string path = RecordDbPath("10001");
  {
    CRecordDB db;
    ASSERT_EQ(db.Open("10001", nullptr), 1);
  }
  CloseRecordDatabases();
  {
    RawDb raw(path);
    for (int i = 0; i < 300; ++i)
      ASSERT_EQ(raw.Exec("insert into record(Sender, Receiver, Type, Flag, Lock, SubType, Message, DataSize) "
                         "values('10002@mur', '10001@mur', 1, 2, 0, 1, 'unread " +
                         std::to_string(i) + std::string(80, 'x') + "', -1);"),
                SQLITE_OK);
  }
  ASSERT_FALSE(DamageTable(path, "sqlite_sequence").empty());
  ASSERT_FALSE(DamageLastPage(path).empty());

  BoxRecorder boxes;
  TypeLogin("10001", "secret");
  ASSERT_TRUE(LoggedIn());
  ASSERT_TRUE(site.xmpp.WaitForAvailable("10001"));
  const CPendingMsgList& pending = session->Pending();
  ASSERT_TRUE(PumpUiUntil([&] { return pending.GetCount() == 1; }, testsupport::kLongWaitMs));
  const int readFirst = pending.GetFirstIdAt(0), readLast = pending.GetLastIdAt(0);
  ASSERT_GE(readFirst, 1);
  ASSERT_GT(readLast, 100) << "the rows before the damage are read";
  ASSERT_LT(readLast, 300) << "the damaged rows are not";

  ASSERT_TRUE(site.xmpp.PushTo("10001", U8(u8"<message from='10003@mur/win' to='10001@mur' type='chat'>"
                                          u8"<body>损坏之后的消息</body></message>")));
  ASSERT_TRUE(PumpUiUntil([&] { return pending.GetCount() == 2; }, testsupport::kLongWaitMs));
  ASSERT_EQ(BadFiles(UserFolderPath("10001"), "record.db").size(), 1u);
  ASSERT_EQ(pending.GetJidAt(1).Partial(), "10003@mur");
  const int newId = pending.GetFirstIdAt(1);
  EXPECT_GT(newId, readLast);
  // An old record the session names, deleted by its ID (as the history's
  // 删除 does), leaves the new message alone.
  session->MessageStore().Remove(readFirst, 1);
  EXPECT_EQ(Stored(), (std::vector<std::string>{U8(u8"损坏之后的消息")}));
  RawDb raw(path);
  EXPECT_EQ(raw.Text("select ID from record"), std::to_string(newId));
}

// An earlier run of the program stored messages; when the next run starts,
// its record.db cannot tell the IDs it gave (damaged so that not even its
// counter reads, gone (a crash after the damaged file was moved aside and
// before a new one was made), or empty (a crash before the new one was
// written)). The next run's new record.db goes on
// above every ID the earlier run gave, so that what names an old record by
// its ID never reaches a new one.
TEST_F(DamagedHistory, AFileReplacedBeforeTheSessionGoesOnAboveEveryIdOfEarlierRuns) {
  const struct Case {
    const char* name;
    std::function<void(const std::string& path)> harm;
  } cases[] = {
      {"not a database any more", [](const std::string& path) {
         ASSERT_TRUE(testsupport::WriteFile(path, std::string(4096, 'x')));
       }},
      {"gone", [](const std::string& path) {
         for (const char* suffix : {"", "-wal", "-shm", "-journal"}) RemoveFile(path + suffix);
       }},
      {"made anew and left empty (a crash before its first write)", [](const std::string& path) {
         for (const char* suffix : {"-wal", "-shm", "-journal"}) RemoveFile(path + suffix);
         ASSERT_TRUE(testsupport::WriteFile(path, ""));
       }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++n;
    // The earlier run, on a data folder this process has not used.
    const std::string earlier = dir.path() + "/earlier" + std::to_string(n);
    const std::string next = dir.path() + "/next" + std::to_string(n);
    SetDataFolder(earlier);
    StartAgain();
    TypeLogin("10001", "secret");
    ASSERT_TRUE(LoggedIn());
    ASSERT_TRUE(site.xmpp.WaitForAvailable("10001"));
    for (int i = 0; i < 5; ++i)
      ASSERT_TRUE(site.xmpp.PushTo("10001", "<message from='10002@mur/win' to='10001@mur' type='chat'><body>old " +
                                                std::to_string(i) + "</body></message>"));
    const CPendingMsgList& pending = session->Pending();
    ASSERT_TRUE(PumpUiUntil(
        [&] {
          CRecordDB db;
          std::vector<int> ids;
          return db.Open("10001", nullptr) && db.ListIds(ids) && ids.size() == 5 && pending.GetCount() == 1;
        },
        testsupport::kLongWaitMs));
    const int oldest = pending.GetFirstIdAt(0), newest = pending.GetLastIdAt(0);
    ASSERT_GE(oldest, 1);
    dlg->Logoff(0);
    ASSERT_TRUE(site.xmpp.WaitForGone("10001"));

    // The next run finds the earlier run's folder, its history harmed.
    std::error_code ec;
    std::filesystem::copy(NativePath(earlier), NativePath(next), std::filesystem::copy_options::recursive, ec);
    ASSERT_FALSE(ec) << ec.message();
    SetDataFolder(next);
    c.harm(RecordDbPath("10001"));
    StartAgain();
    BoxRecorder boxes;
    TypeLogin("10001", "secret");
    ASSERT_TRUE(LoggedIn());
    ASSERT_TRUE(site.xmpp.WaitForAvailable("10001"));
    ASSERT_TRUE(site.xmpp.PushTo("10001", U8(u8"<message from='10003@mur/win' to='10001@mur' type='chat'>"
                                            u8"<body>新的消息</body></message>")));
    const CPendingMsgList& now = session->Pending();
    ASSERT_TRUE(PumpUiUntil([&] { return now.GetCount() == 1; }, testsupport::kLongWaitMs));
    const int newId = now.GetFirstIdAt(0);
    EXPECT_GT(newId, newest) << "the earlier run gave " << oldest << " to " << newest;
    // The records the earlier run named, deleted by their IDs (as the
    // history's 删除 does with what its window still shows), leave the new
    // message alone.
    for (int id = oldest; id <= newest; ++id) session->MessageStore().Remove(id, 1);
    ChatMessageRecord kept;
    CRecordDB db;
    ASSERT_EQ(db.Open("10001", nullptr), 1);
    EXPECT_EQ(db.GetChatRecord(newId, kept), 1);
    EXPECT_EQ(kept.Message, "新的消息");
    dlg->Logoff(0);
    ASSERT_TRUE(site.xmpp.WaitForGone("10001"));
  }
}

// This program logs off; another one, on the same data folder, logs the
// same account in (its lock is free now) and goes on with its history; then
// this program logs in again and finds record.db damaged. The new record.db
// goes on above every ID the other program gave (the mark it left beside
// the file), not only above those this program knew before it logged off.
TEST_F(DamagedHistory, AFileDamagedAfterAnotherProgramWroteItGoesOnAboveThatProgramsIds) {
  const std::string here = dir.path() + "/here", there = dir.path() + "/there";
  // Logs in; a contact says body; the ID its record got.
  auto logInAndTake = [&](const std::string& body, int* id) {
    TypeLogin("10001", "secret");
    ASSERT_TRUE(LoggedIn());
    ASSERT_TRUE(site.xmpp.WaitForAvailable("10001"));
    ASSERT_TRUE(site.xmpp.PushTo("10001", "<message from='10002@mur/win' to='10001@mur' type='chat'><body>" + body +
                                              "</body></message>"));
    ASSERT_TRUE(PumpUiUntil(
        [&] {
          CRecordDB db;
          std::vector<int> ids;
          if (!db.Open("10001", nullptr) || !db.ListIds(ids)) return false;
          for (int i : ids) {
            ChatMessageRecord r;
            if (db.GetChatRecord(i, r) && r.Message == body) return (*id = i) > 0;
          }
          return false;
        },
        testsupport::kLongWaitMs));
  };
  auto logOff = [&] {
    dlg->Logoff(0);
    ASSERT_TRUE(site.xmpp.WaitForGone("10001"));
  };
  // The account's files, from one data folder into another.
  auto copyHistory = [](const std::string& from, const std::string& to) {
    std::error_code ec;
    std::filesystem::create_directories(NativePath(to + "/10001"), ec);
    for (const char* name : {"record.db", "record.db-wal", "record.db-shm", "record.db.ids"}) {
      const std::string target = NativePath(to + "/10001/" + name);
      std::filesystem::remove(target, ec);
      const std::string source = NativePath(from + "/10001/" + name);
      if (std::filesystem::exists(source))
        ASSERT_TRUE(std::filesystem::copy_file(source, target, ec)) << ec.message();
    }
  };

  // This program: a session with a message, then 注销. (Its window is made
  // anew on each folder below; the process, and what it knows of the
  // folder's files, stays as the running program's does.)
  SetDataFolder(here);
  StartAgain();
  int first = 0;
  logInAndTake("one", &first);
  if (HasFatalFailure()) return;
  logOff();

  // The other program on the same folder (a copy of it here, which this
  // process has never opened, so that it knows nothing of its own): its
  // history has grown meanwhile to the ID 10000, and a message comes.
  copyHistory(here, there);
  {
    RawDb raw(NativePath(there + "/10001/record.db"));
    ASSERT_EQ(raw.Exec("update sqlite_sequence set seq = 10000 where name = 'record';"), SQLITE_OK);
  }
  SetDataFolder(there);
  StartAgain();
  int othersNewest = 0;
  logInAndTake("the other program's", &othersNewest);
  if (HasFatalFailure()) return;
  ASSERT_GT(othersNewest, 10000);
  logOff();
  copyHistory(there, here);

  // This program logs in again: record.db is damaged now.
  SetDataFolder(here);
  StartAgain();
  ASSERT_TRUE(testsupport::WriteFile(RecordDbPath("10001"), std::string(4096, 'x')));
  for (const char* suffix : {"-wal", "-shm"}) RemoveFile(RecordDbPath("10001") + suffix);
  BoxRecorder boxes;
  TypeLogin("10001", "secret");
  ASSERT_TRUE(LoggedIn());
  ASSERT_TRUE(site.xmpp.WaitForAvailable("10001"));
  ASSERT_TRUE(site.xmpp.PushTo("10001", U8(u8"<message from='10003@mur/win' to='10001@mur' type='chat'>"
                                          u8"<body>损坏之后的消息</body></message>")));
  const CPendingMsgList& now = session->Pending();
  ASSERT_TRUE(PumpUiUntil([&] { return now.GetCount() == 1; }, testsupport::kLongWaitMs));
  EXPECT_GT(now.GetFirstIdAt(0), othersNewest);
  dlg->Logoff(0);
  ASSERT_TRUE(site.xmpp.WaitForGone("10001"));
}
