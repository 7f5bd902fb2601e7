// The history on a disk that is really full, not a simulated one: messages
// stored while the file system has no room left are kept and told, never
// end the program (a page of a mapped file that the disk cannot back would
// end it with SIGBUS), and go into record.db once there is room again.
//
// Each case runs in a child process, so that a signal shows as a failure of
// the case instead of ending the test program. The small file system is a
// loop-mounted ext4 with blocks smaller than a memory page (mounting needs
// root; the case skips, saying why, where it cannot mount); a file-size limit
// on the process gives a full file without a mount.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/store/MessageStore.h"
#include "app/store/RecordDB.h"
#include "app/store/StorePaths.h"
#include "tests/store/StoreTestUtil.h"

namespace {

const char* const kUser = "30007";
constexpr int kMessages = 200;

std::string Text(int i) { return "m" + std::to_string(i) + " " + std::string(500, 'x'); }

// What the child saw, sent back through a pipe.
struct ChildReport {
  int status = -1;    // as waitpid gives it
  std::string lines;  // "kept N", "told ..." and the like
};

ChildReport RunInChild(const std::function<std::string()>& body) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const std::string out = body();
    (void)!write(fds[1], out.data(), out.size());
    close(fds[1]);
    _exit(0);
  }
  close(fds[1]);
  ChildReport report;
  char buf[512];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) report.lines.append(buf, size_t(n));
  close(fds[0]);
  waitpid(pid, &report.status, 0);
  return report;
}

// Stores a first record and gives the connection back, runs fill (which
// leaves the disk without room), stores kMessages records, runs room (the
// disk takes writes again) and, once the store would try again, stores one
// more. Reports how many records
// were kept and what the user was told.
std::string StoreThroughAFullDisk(const std::function<void()>& fill, const std::function<void()>& room) {
  ScopedTestClock clock;
  CMessageStore store([] { return std::string(kUser); });
  std::string told;
  store.SetWriteFailureHandler([&](const std::string& notice) { told += notice; });
  ChatMessageRecord first = ChatToUser(kUser, "first");
  if (store.AddRecord(first, 1) <= 0) return "first not stored";
  store.Clear(0);  // the next session opens the file on the full disk
  fill();
  size_t mostKept = 0;
  for (int i = 0; i < kMessages; ++i) {
    ChatMessageRecord r = ChatToUser(kUser, Text(i));
    store.AddRecord(r, 1);
    mostKept = std::max(mostKept, store.KeptCount());
  }
  room();
  clock.Advance(CMessageStore::kRetryIntervalMs);  // the store tries again
  ChatMessageRecord after = ChatToUser(kUser, "after");
  const bool stored = store.AddRecord(after, 1) > 0;
  const size_t left = store.KeptCount();
  store.Clear(0);
  return "kept " + std::to_string(mostKept) + "\nleft " + std::to_string(left) + "\nstored " +
         std::to_string(stored) + "\ntold " + std::to_string(!told.empty()) + "\n";
}

std::vector<std::string> StoredTexts() {
  RawDb raw(RecordDbPath(kUser));
  return raw.Column("select Message from record order by ID");
}

std::vector<std::string> ExpectedTexts() {
  std::vector<std::string> texts{"first"};
  for (int i = 0; i < kMessages; ++i) texts.push_back(Text(i));
  texts.push_back("after");
  return texts;
}

void ExpectEveryRecordStored(const ChildReport& report) {
  ASSERT_FALSE(WIFSIGNALED(report.status)) << "ended by signal " << WTERMSIG(report.status);
  ASSERT_TRUE(WIFEXITED(report.status) && WEXITSTATUS(report.status) == 0) << report.lines;
  EXPECT_EQ(report.lines.find("kept 0\n"), std::string::npos) << "the disk never refused a write\n"
                                                                << report.lines;
  EXPECT_NE(report.lines.find("left 0\nstored 1\ntold 1\n"), std::string::npos) << report.lines;
  EXPECT_EQ(StoredTexts(), ExpectedTexts());
}

// Runs a shell command; true when it exits 0.
bool Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// Fills the file system of folder, then frees leaveKb of it.
void FillLeaving(const std::string& folder, int leaveKb) {
  const std::string filler = folder + "/filler";
  const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return;
  const std::string block(1024, 'f');
  off_t size = 0;
  while (::write(fd, block.data(), block.size()) == ssize_t(block.size())) size += off_t(block.size());
  ::fsync(fd);
  if (::ftruncate(fd, std::max<off_t>(0, size - off_t(leaveKb) * 1024)) != 0) {
  }
  ::fsync(fd);
  ::close(fd);
}

class FullDiskTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    CloseRecordDatabases();
  }
  void TearDown() override {
    CloseRecordDatabases();
    if (!m_mounted.empty()) ::umount2(m_mounted.c_str(), MNT_DETACH);
    StoreTest::TearDown();
  }
  // A fresh 8 MiB ext4 of 1 KiB blocks as the data folder; empty with the
  // reason when it cannot be mounted here.
  std::string MountSmallDisk() {
    const std::string image = m_dir.File("disk.img"), mnt = m_dir.File("mnt");
    if (geteuid() != 0) return "mounting a file system needs root";
    if (::mkdir(mnt.c_str(), 0700) != 0) return "cannot make the mount point";
    if (!Shell("truncate -s 8M '" + image + "'") || !Shell("mkfs.ext4 -q -F -m 0 -b 1024 '" + image + "'"))
      return "mkfs.ext4 cannot make the file system";
    if (!Shell("mount -o loop '" + image + "' '" + mnt + "'")) return "a loop device cannot be mounted here";
    m_mounted = mnt;
    SetDataFolder(mnt + "/data");
    return std::string();
  }
  std::string m_mounted;
};

TEST_F(FullDiskTest, AFullFileSystemKeepsTheMessagesAndEndsNothing) {
  const std::string why = MountSmallDisk();
  if (!why.empty()) GTEST_SKIP() << "no small file system to fill: " << why;
  // How much room is left decides where the first refused write falls: in
  // the log, in its index, or in the file itself.
  for (const int leaveKb : {0, 10, 12, 24, 40}) {
    SCOPED_TRACE("room left: " + std::to_string(leaveKb) + " KiB");
    CloseRecordDatabases();
    for (const char* name : {"record.db", "record.db-wal", "record.db-shm"})
      ::unlink((UserFolderPath(kUser) + "/" + name).c_str());
    const std::string filler = m_mounted + "/filler";
    const ChildReport report = RunInChild([&] {
      return StoreThroughAFullDisk([&] { FillLeaving(m_mounted, leaveKb); },
                                   [&] { ::unlink(filler.c_str()); });
    });
    ::unlink(filler.c_str());
    ExpectEveryRecordStored(report);
  }
}

TEST_F(FullDiskTest, AFileSizeLimitKeepsTheMessagesWithoutAMount) {
  const ChildReport report = RunInChild([] {
    // Writes past the limit fail (EFBIG) instead of raising SIGXFSZ.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    return StoreThroughAFullDisk(
        [] {
          rlimit low{64 * 1024, RLIM_INFINITY};
          setrlimit(RLIMIT_FSIZE, &low);
        },
        [old] { setrlimit(RLIMIT_FSIZE, &old); });
  });
  ExpectEveryRecordStored(report);
}

}  // namespace
