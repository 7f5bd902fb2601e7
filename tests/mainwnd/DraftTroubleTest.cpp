// The draft of a conversation when drafts.db cannot take it: the user is
// told once per trouble (not at every pause of typing), the text stays in
// the box and is saved as soon as the disk takes it, and a new trouble is
// told again. A drafts.db whose draft table is not the program's is set
// aside whole, the user told where, and a new one takes the drafts.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QApplication>
#include <QInputMethodEvent>
#include <QTextEdit>

#include "app/store/DraftStore.h"
#include "app/store/StorePaths.h"
#include "tests/chatservice/ChatServiceWindow.h"
#include "tests/mainwnd/MainWndEnv.h"
#include "tests/store/FailingDisk.h"

using namespace mainwndtest;

namespace {

class DraftTrouble : public chatservicetest::ChatServiceWindow {
 protected:
  void TearDown() override {
    ChatServiceWindow::TearDown();
    if (clockStopped) SetProgramClock(nullptr);
  }
  void Login() {
    TypeLogin("10001", "secret");
    ASSERT_TRUE(LoggedIn());
    ASSERT_TRUE(site.xmpp.WaitForAvailable("10001"));
  }
  TestClock& StopTheClock() {
    static TestClock stopped;
    const uint64_t now = ProgramClock().NowMs();
    if (stopped.NowMs() < now) stopped.Advance(now - stopped.NowMs());
    SetProgramClock(&stopped);
    clockStopped = true;
    return stopped;
  }
  bool clockStopped = false;
  static void Type(CMessageView& view, const char8_t* utf8) {
    view.Input().SetFocus();
    QInputMethodEvent typed;
    typed.setCommitString(QString::fromUtf8(reinterpret_cast<const char*>(utf8)));
    QApplication::sendEvent(view.Input().Editor(), &typed);
  }
  // The boxes that tell of the drafts.
  static size_t DraftBoxes(const BoxRecorder& boxes) {
    size_t n = 0;
    for (const auto& b : boxes.boxes) n += b.text.find("草稿") != std::string::npos;
    return n;
  }
};

TEST_F(DraftTrouble, ADraftTheDiskRefusesIsToldOnceKeptAndSavedOnceItCan) {
  BoxRecorder boxes;
  Login();
  TestClock& clock = StopTheClock();
  CMessageView* view = OpenChat();
  ASSERT_NE(view, nullptr);
  const std::string key = "1:10002@mur";
  FailingDisk disk;
  disk.OnlyFilesNamed("drafts.db");
  disk.FailWrites(SQLITE_FULL);
  // Each pause of typing tries again; the user hears of it once.
  Type(*view, u8"明早");
  clock.Advance(3000);
  ASSERT_TRUE(PumpUiUntil([&] { return DraftBoxes(boxes) == 1; }, 10000));
  EXPECT_NE(boxes.boxes.back().text.find("磁盘已满"), std::string::npos) << boxes.boxes.back().text;
  Type(*view, u8"八点");
  for (int i = 0; i < 3; ++i) {
    clock.Advance(3000);
    PumpUiEvents();
  }
  EXPECT_EQ(DraftBoxes(boxes), 1u);
  EXPECT_EQ(drafts::Load("10001", key), "");
  // Room again: kept at the next try, without more typing, and no box.
  disk.Heal();
  clock.Advance(3000);
  ASSERT_TRUE(PumpUiUntil([&] { return drafts::Load("10001", key) == "明早八点"; }, 10000));
  EXPECT_EQ(DraftBoxes(boxes), 1u);
  // A new trouble after it recovered is told again.
  disk.FailWrites(SQLITE_FULL);
  Type(*view, u8"见");
  clock.Advance(3000);
  ASSERT_TRUE(PumpUiUntil([&] { return DraftBoxes(boxes) == 2; }, 10000));
  // Room again: the whole text is kept at the next try.
  disk.Heal();
  clock.Advance(3000);
  ASSERT_TRUE(PumpUiUntil([&] { return drafts::Load("10001", key) == "明早八点见"; }, 10000));
  EXPECT_EQ(DraftBoxes(boxes), 2u);
}

TEST_F(DraftTrouble, ADraftsFileOfAnotherTableIsSetAsideAndTold) {
  BoxRecorder boxes;
  ASSERT_TRUE(EnsureUserFolder("10001"));
  const std::string path = NativePath(UserFolderPath("10001") + "/drafts.db");
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "create table draft(id integer primary key, body text);"
                           "insert into draft(body) values('旧的草稿');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  Login();
  TestClock& clock = StopTheClock();
  CMessageView* view = OpenChat();
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(PumpUiUntil([&] { return DraftBoxes(boxes) == 1; }, 10000));
  const std::string told = boxes.boxes.back().text;
  const size_t at = told.find(UserFolderPath("10001") + "/drafts.db.bad-");
  ASSERT_NE(at, std::string::npos) << told;
  // The old file is whole where the box says.
  const std::string keptAs = told.substr(at, told.find("\r\n", at) - at);
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(NativePath(keptAs).c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "select body from draft", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))), "旧的草稿");
    sqlite3_finalize(st);
    sqlite3_close(db);
  }
  // The drafts go into a new file from now on.
  Type(*view, u8"新的");
  clock.Advance(3000);
  ASSERT_TRUE(PumpUiUntil([&] { return drafts::Load("10001", "1:10002@mur") == "新的"; }, 10000));
  EXPECT_EQ(DraftBoxes(boxes), 1u);
}

}  // namespace
