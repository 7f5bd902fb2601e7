// The files a session keeps beside the history: the unsent texts of its
// conversations (drafts.db) and the lock that keeps an account to one
// program (session.lock).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/store/AccountLock.h"
#include "app/store/DraftStore.h"
#include "app/store/StorePaths.h"
#include "tests/store/FailingDisk.h"
#include "tests/store/StoreTestUtil.h"

namespace {

class SessionFiles : public StoreTest {};

TEST_F(SessionFiles, DraftsAreKeptPerUserAndConversationUntilEmptied) {
  const std::string text = "明天见\r\n[微笑]";
  EXPECT_EQ(drafts::Load("100100", "1:100200@mur"), "");
  ASSERT_TRUE(drafts::Save("100100", "1:100200@mur", text));
  ASSERT_TRUE(drafts::Save("100100", "4:room@conference.mur/小李", "悄悄话"));
  EXPECT_EQ(drafts::Load("100100", "1:100200@mur"), text);
  EXPECT_EQ(drafts::Load("100100", "4:room@conference.mur/小李"), "悄悄话");
  // Another account of the same computer has its own.
  EXPECT_EQ(drafts::Load("100300", "1:100200@mur"), "");
  // A newer text replaces the kept one; an empty one forgets it.
  ASSERT_TRUE(drafts::Save("100100", "1:100200@mur", "改了"));
  EXPECT_EQ(drafts::Load("100100", "1:100200@mur"), "改了");
  ASSERT_TRUE(drafts::Save("100100", "1:100200@mur", ""));
  EXPECT_EQ(drafts::Load("100100", "1:100200@mur"), "");
  EXPECT_EQ(drafts::Load("100100", "4:room@conference.mur/小李"), "悄悄话");
  // Forgetting writes no file where there was none.
  EXPECT_TRUE(drafts::Save("100300", "1:100200@mur", ""));
  EXPECT_FALSE(std::filesystem::exists(UserFile("100300", "drafts.db")));
  // A name that is not one plain folder is refused.
  EXPECT_FALSE(drafts::Save("../x", "1:100200@mur", "no"));
}

TEST_F(SessionFiles, ADamagedDraftFileIsKeptAsideAndReplaced) {
  ASSERT_TRUE(EnsureUserFolder("100100"));
  const std::string path = UserFile("100100", "drafts.db");
  {
    std::ofstream f(path, std::ios::binary);
    f << std::string(4096, 'x');
  }
  EXPECT_EQ(drafts::Load("100100", "1:100200@mur"), "");
  ASSERT_TRUE(drafts::Save("100100", "1:100200@mur", "还在"));
  EXPECT_EQ(drafts::Load("100100", "1:100200@mur"), "还在");
  int aside = 0;
  for (const auto& e : std::filesystem::directory_iterator(GetDataFolder() + "/100100"))
    if (e.path().filename().string().rfind("drafts.db.bad-", 0) == 0) ++aside;
  EXPECT_EQ(aside, 1) << "the damaged file is kept";
}

// A drafts.db whose draft table has other columns would refuse every
// draft: like a damaged one it is kept aside whole, the user is told where,
// and the drafts go into a new file.
TEST_F(SessionFiles, ADraftFileOfAnotherTableIsKeptAsideAndTold) {
  std::vector<std::string> told;
  drafts::SetTroubleHandler([&](const std::string& text) { told.push_back(text); });
  ASSERT_TRUE(EnsureUserFolder("100100"));
  const std::string path = UserFile("100100", "drafts.db");
  // Read (the window opens) or written first: the same.
  for (const bool readFirst : {true, false}) {
    SCOPED_TRACE(readFirst);
    told.clear();
    {
      RawDb other(path);
      ASSERT_EQ(other.Exec("create table draft(id integer primary key, body text);"
                           "insert into draft(body) values('old');"),
                SQLITE_OK);
    }
    if (readFirst) EXPECT_EQ(drafts::Load("100100", "1:100200@mur"), "");
    ASSERT_TRUE(drafts::Save("100100", "1:100200@mur", "新的"));
    EXPECT_EQ(drafts::Load("100100", "1:100200@mur"), "新的");
    ASSERT_EQ(told.size(), 1u);
    std::vector<std::string> aside;
    for (const auto& e : std::filesystem::directory_iterator(GetDataFolder() + "/100100"))
      if (e.path().filename().string().rfind("drafts.db.bad-", 0) == 0) aside.push_back(e.path().string());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_NE(told[0].find(aside[0]), std::string::npos) << told[0];
    {
      RawDb kept(aside[0]);
      EXPECT_EQ(kept.Text("select body from draft"), "old");
    }
    std::filesystem::remove(aside[0]);
    std::filesystem::remove(path);
  }
  drafts::SetTroubleHandler({});
}

// A draft the disk will not take is refused and told once, however often
// it is tried; a save that works ends the trouble, and the next one is
// told again.
TEST_F(SessionFiles, ADraftThatCannotBeSavedIsToldOncePerTrouble) {
  std::vector<std::string> told;
  drafts::SetTroubleHandler([&](const std::string& text) { told.push_back(text); });
  ASSERT_TRUE(drafts::Save("100100", "1:100200@mur", "有"));
  {
    FailingDisk disk;
    disk.FailWrites(SQLITE_FULL);
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(drafts::Save("100100", "1:100200@mur", "试" + std::to_string(i)));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("磁盘已满"), std::string::npos) << told[0];
    disk.Heal();
    ASSERT_TRUE(drafts::Save("100100", "1:100200@mur", "好了"));
    disk.FailWrites(SQLITE_IOERR_WRITE);
    EXPECT_FALSE(drafts::Save("100100", "1:100200@mur", "又坏了"));
    ASSERT_EQ(told.size(), 2u);
    EXPECT_NE(told[1].find("磁盘读写出错"), std::string::npos) << told[1];
  }
  EXPECT_EQ(drafts::Load("100100", "1:100200@mur"), "好了") << "the last one that went in stays";
  drafts::SetTroubleHandler({});
}

TEST_F(SessionFiles, AnAccountIsHeldByOneProgramAtATime) {
  // Two locks stand for two programs: flock locks belong to the open file.
  AccountLock first, second;
  int holder = -1;
  ASSERT_EQ(first.Take("100100", &holder), AccountLock::kTaken);
  EXPECT_EQ(holder, 0);
  EXPECT_EQ(first.Take("100100"), AccountLock::kTaken) << "taken again by its holder";
  EXPECT_EQ(second.Take("100100", &holder), AccountLock::kHeld);
  EXPECT_EQ(holder, int(::getpid())) << "the holder is named";
  EXPECT_EQ(second.User(), "");
  // Another account is free.
  EXPECT_EQ(second.Take("100300"), AccountLock::kTaken);
  // Taking another account lets the first one go.
  EXPECT_EQ(first.Take("100400"), AccountLock::kTaken);
  EXPECT_EQ(second.Take("100100"), AccountLock::kTaken);
  EXPECT_EQ(second.User(), "100100");
  second.Release();
  EXPECT_EQ(first.Take("100100"), AccountLock::kTaken);
  // A name that is not one plain folder has no lock and blocks nothing.
  EXPECT_EQ(second.Take("../100100"), AccountLock::kNoLock);
}

TEST_F(SessionFiles, ALockLeftByADeadProgramIsFree) {
  ASSERT_TRUE(EnsureUserFolder("100100"));
  {
    std::ofstream f(UserFile("100100", "session.lock"));
    f << "999999\n";
  }
  AccountLock lock;
  EXPECT_EQ(lock.Take("100100"), AccountLock::kTaken);
  std::ifstream f(UserFile("100100", "session.lock"));
  int pid = 0;
  f >> pid;
  EXPECT_EQ(pid, int(::getpid()));
}

// A login that did not happen leaves nothing behind: its lock file goes,
// and the user's folder when the attempt made it and nothing else is in
// it; a program that had opened the old file before it went does not hold
// the account against the next one.
TEST_F(SessionFiles, AnAbandonedLockLeavesNothingBehind) {
  struct Case {
    const char* what;
    bool folderBefore;   // the user's folder was there before the attempt
    bool otherFile;      // something else lies in it afterwards
    bool folderAfter;
  };
  const Case cases[] = {
      {"a new number", false, false, false},
      {"a known number", true, false, true},
      {"a folder someone filled meanwhile", false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string user = "200200";
    if (c.folderBefore) ASSERT_TRUE(EnsureUserFolder(user));
    AccountLock lock;
    ASSERT_EQ(lock.Take(user), AccountLock::kTaken);
    // Another program between its open and its lock.
    const int early = ::open(AccountLock::PathFor(user).c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(early, 0);
    if (c.otherFile) std::ofstream(UserFile(user, "config.db")) << "x";
    lock.Abandon();
    EXPECT_EQ(lock.User(), "");
    EXPECT_FALSE(PathExists(AccountLock::PathFor(user)));
    EXPECT_EQ(PathExists(UserFolderPath(user)), c.folderAfter);
    ASSERT_EQ(::flock(early, LOCK_EX | LOCK_NB), 0);
    AccountLock next;
    EXPECT_EQ(next.Take(user), AccountLock::kTaken) << "the lock on the removed file holds nothing";
    ::close(early);
    next.Release();
    ::unlink(AccountLock::PathFor(user).c_str());
    ::unlink(UserFile(user, "config.db").c_str());
    ::rmdir(UserFolderPath(user).c_str());
  }
}

}  // namespace
