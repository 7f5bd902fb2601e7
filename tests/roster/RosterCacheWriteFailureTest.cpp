// roster.db when the disk fails under it: a roster push or a presence
// change whose copy cannot be written leaves the roster in memory as the
// service gave it, the old file whole and loadable with its old version, no
// temporary file behind, and the reason as the roster's last error; once
// the disk takes writes again the next change writes the whole roster.
#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "core/ServiceConfig.h"
#include "platform/Clock.h"
#include "platform/Path.h"
#include "tests/roster/FailingFiles.h"
#include "tests/roster/RosterTestUtil.h"
#include "xmpp/RosterCache.h"

#include <openssl/evp.h>

namespace {

using rostertest::TempDir;
using rostertest::TestClient;

const char* kFullAnswer =
    "<iq type='result' id='rosterinit'><query xmlns='jabber:iq:roster' version='7'>"
    "<item jid='a@mur' name='A' subscription='both'/>"
    "<item jid='b@mur' name='B' subscription='to'/>"
    "</query></iq>";
const char* kPush =
    "<iq type='set' id='push1'><query xmlns='jabber:iq:roster' version='8'>"
    "<item jid='c@mur' name='C' subscription='both'/>"
    "</query></iq>";

const std::string& Key() { return GetServiceConfig().rosterDbKey; }

// The jids of the items the file holds, and its version (0: unloadable).
struct Stored {
  uint32_t version = 0;
  std::vector<std::string> jids;
};

Stored ReadStored(const std::string& path) {
  Stored out;
  const rostercache::Contents contents = rostercache::ReadContents(path, Key());
  out.version = contents.loadable;
  for (const XMPPRosterItem& item : contents.items) out.jids.push_back(item.jid.Partial());
  return out;
}

std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  return names;
}

struct Case {
  const char* name;
  int writeError;      // the writes' error, or 0
  size_t after;        // bytes that still go through first
  int syncError;       // the flush to disk's error, or 0
  const char* reason;  // as the last error gives it
};

const Case kCases[] = {
    {"full disk", ENOSPC, 0, 0, "磁盘已满"},
    {"full disk after part of the file", ENOSPC, 20, 0, "磁盘已满"},
    {"quota used up", EDQUOT, 0, 0, "磁盘已满"},
    {"I/O error on write", EIO, 0, 0, "磁盘读写出错"},
    {"I/O error on the flush to disk", 0, 0, EIO, "磁盘读写出错"},
};

class CacheWriteFailure : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    CreateDirectories(dir.path() + "/10001");
    folder = dir.path() + "/10001";
    cache = folder + "/roster.db";
    c.roster.DownloadRoster(dir.path().c_str());
    c.Feed(kFullAnswer);
    ASSERT_EQ(ReadStored(cache).version, 7u);
  }
  void Fail(FailingFiles& disk) {
    if (GetParam().writeError) disk.FailWrites(GetParam().writeError, GetParam().after);
    if (GetParam().syncError) disk.FailSync(GetParam().syncError);
  }
  // The old copy is still there, whole, and nothing else beside it.
  void ExpectOldCopyKept() {
    const Stored stored = ReadStored(cache);
    EXPECT_EQ(stored.version, 7u);
    EXPECT_EQ(stored.jids, (std::vector<std::string>{"a@mur", "b@mur"}));
    EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"roster.db"});
  }

  ScopedTestClock clock;
  TempDir dir;
  std::string folder, cache;
  TestClient c;
};

TEST_P(CacheWriteFailure, PushKeepsTheOldCopyAndSaysWhy) {
  const std::string why = std::string("联系人缓存无法保存（") + GetParam().reason + "）";
  {
    FailingFiles disk(folder);
    Fail(disk);
    // A push a second after the download's write is written at once.
    clock.Advance(RosterCacheFile::kWriteSpacingMs);
    c.Feed(kPush);
    EXPECT_GT(disk.Refused(), 0);
    // The roster in memory is the service's, and the listener heard of it.
    ASSERT_EQ(c.roster.GetSize(), 3);
    EXPECT_STREQ(c.roster.GetNick(2), "C");
    EXPECT_EQ(c.roster.m_nRosterVersion, 8);
    EXPECT_EQ(c.roster.GetLastError(), why);
    ExpectOldCopyKept();

    // A stored value a presence changes fails the same way, a second later.
    clock.Advance(RosterCacheFile::kWriteSpacingMs);
    c.Feed("<presence from='a@mur/r'><vCard><SIGN>s</SIGN></vCard></presence>");
    EXPECT_STREQ(c.roster.GetMood(0), "s");
    ExpectOldCopyKept();

    // A new login meanwhile announces the old copy's version and loads it.
    TestClient other;
    other.roster.DownloadRoster(dir.path().c_str());
    EXPECT_NE(other.channel.Take().at(0).find("version='7'"), std::string::npos);
    other.Feed("<iq type='result' id='rosterinit'><query xmlns='jabber:iq:roster'/></iq>");
    EXPECT_EQ(other.roster.GetSize(), 2);
  }
  // The disk takes writes again: the next change writes the whole roster.
  clock.Advance(RosterCacheFile::kWriteSpacingMs);
  c.Feed("<presence from='b@mur/r'><vCard><ICON>3</ICON></vCard></presence>");
  const Stored stored = ReadStored(cache);
  EXPECT_EQ(stored.version, 8u);
  EXPECT_EQ(stored.jids, (std::vector<std::string>{"a@mur", "b@mur", "c@mur"}));
}

INSTANTIATE_TEST_SUITE_P(Disk, CacheWriteFailure, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           std::string name;
                           for (const char* p = info.param.name; *p; ++p)
                             if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                           return name;
                         });

// The cipher of a large roster can fail in EVP (no memory for its context,
// no provider for the cipher). The block functions then cipher it: the
// file is replaced by the newer roster, whole and loadable, never by one
// that announces an empty body, and no failure is told.
TEST(CacheCipherFailure, ALargeRosterWhoseEvpCipherFailsIsStillWrittenWhole) {
  ScopedTestClock clock;
  TempDir dir;
  CreateDirectories(dir.path() + "/10001");
  const std::string cache = dir.path() + "/10001/roster.db";
  TestClient c;
  c.roster.DownloadRoster(dir.path().c_str());
  // Some 100 KB of roster text: the long-text way of the cipher.
  std::string answer = "<iq type='result' id='rosterinit'><query xmlns='jabber:iq:roster' version='7'>";
  for (int i = 0; i < 1000; ++i)
    answer += "<item jid='u" + std::to_string(i) + "@mur' name='name" + std::to_string(i) +
              "' subscription='both'><group>group of the contacts</group></item>";
  answer += "</query></iq>";
  c.Feed(answer);
  ASSERT_EQ(ReadStored(cache).version, 7u);
  ASSERT_EQ(ReadStored(cache).jids.size(), 1000u);

  // The cipher finds no AES while the next change is written.
  ASSERT_EQ(EVP_set_default_properties(nullptr, "provider=none"), 1);
  clock.Advance(RosterCacheFile::kWriteSpacingMs);
  c.Feed(kPush);
  ASSERT_EQ(EVP_set_default_properties(nullptr, ""), 1);

  ASSERT_EQ(c.roster.GetSize(), 1001);
  const Stored stored = ReadStored(cache);
  EXPECT_EQ(stored.version, 8u) << "the copy on disk does not load, or is not the newest";
  EXPECT_EQ(stored.jids.size(), 1001u);
  EXPECT_STREQ(c.roster.GetLastError(), "");
}

// The reasons the user reads, by the system's error number.
TEST(CacheWriteFailureReason, ByErrorNumber) {
  const struct {
    int error;
    const char* reason;
  } cases[] = {{ENOSPC, "磁盘已满"},        {EDQUOT, "磁盘已满"},           {EFBIG, "磁盘已满"},
               {EIO, "磁盘读写出错"},      {EACCES, "数据文件夹不能写入"}, {EROFS, "数据文件夹不能写入"},
               {E2BIG, "联系人列表过大"}};
  for (const auto& c : cases) EXPECT_EQ(rostercache::WriteFailureReason(c.error), c.reason) << c.error;
}

}  // namespace
