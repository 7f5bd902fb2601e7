// The page cache files: names by address hash, the record format, damaged
// files, deleting and clearing, and the folder of the logged-in user.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/cms/engine/CMSPageCache.h"
#include "platform/Types.h"
#include "tests/support/TestSupport.h"

namespace {

// The cache with a clock the test sets.
class ClockedCache : public CWinCache {
 public:
  using CWinCache::CWinCache;
  // A fixed clock makes the stored expiry predictable: 1700000000 plus a lifetime of 600 is
  // 1700000600.
  uint32_t Now() override { return now; }
  uint32_t now = 1700000000;
};

const uint8_t* Bytes(const char* s) { return reinterpret_cast<const uint8_t*>(s); }

}  // namespace

TEST(CmsPageCache, FileNamesHashTheAddress) {
  // The values fit a hash that multiplies by 31 and adds each char as signed: "abc" gives (97 * 31
  // + 98) * 31 + 99 = 96354, hex 17862, and the bytes C4 E3 give -60 * 31 - 29 = -1889, hex
  // FFFFF89F. A '#' cuts the address unless it is the first character: "#x" is hashed whole.
  const std::pair<const char*, const char*> cases[] = {
      {"abc", "17862.dat"},     {"abc#def", "17862.dat"}, {"#x", "4B5.dat"},
      {"", "0.dat"},            {"\xC4\xE3", "FFFFF89F.dat"}, {"a", "61.dat"},
  };
  for (const auto& [address, file] : cases) EXPECT_EQ(CMSCacheFileName(address), file) << address;
  EXPECT_EQ(CMSCacheHash(nullptr), 0u);
}

TEST(CmsPageCache, RecordsRoundTrip) {
  testsupport::TempDir dir;
  std::string user = "10001";
  // The lambda holds user by reference, so assigning user later in the test moves the cache to
  // another folder.
  ClockedCache cache(dir.path().c_str(), [&] { return user; });
  EXPECT_EQ(cache.Folder(), dir.path() + "/10001/cache");
  ASSERT_EQ(cache.WritePage("http://p", 600, 77, Bytes("PAGE"), 4), 1);
  // Field by field, little-endian.
  std::string file = testsupport::ReadFile(cache.Folder() + "/" + CMSCacheFileName("http://p"));
  // The header is 16 bytes: the expiry at 0, the value at 4, zeros at 8 to 11 for a page, and the
  // data length at 12. The data follows directly.
  std::string header(16, '\0');
  PutLE32(reinterpret_cast<unsigned char*>(header.data()), 1700000600u);
  header[4] = 77;
  header[12] = 4;
  EXPECT_EQ(file, header + "PAGE");

  CCMSCacheRecord r;
  ASSERT_EQ(cache.ReadPage("http://p", &r), 1);
  EXPECT_EQ(r.expiry, 1700000600u);
  EXPECT_EQ(r.value, 77u);
  EXPECT_EQ(r.width, 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(r.data), r.length), "PAGE");
  // A record that was read holds its data until FreeData, which also clears the pointer and the
  // length so that r can be used again.
  cache.FreeData(&r);
  EXPECT_EQ(r.data, nullptr);
  EXPECT_EQ(r.length, 0u);

  ASSERT_EQ(cache.WriteImage("img", 32, 24, Bytes("GIF89a"), 6), 1);
  // The size asked for, 1 by 2, gives way to the stored 32 by 24; it only survives when nothing is
  // found. Images carry no lifetime, hence the expiry 0.
  ASSERT_EQ(cache.ReadImage("img", 1, 2, &r), 1);
  EXPECT_EQ(r.expiry, 0u);
  EXPECT_EQ(r.width, 32);
  EXPECT_EQ(r.height, 24);
  cache.FreeData(&r);
  // An address never stored: a zeroed record that keeps the asked size.
  EXPECT_EQ(cache.ReadImage("none", 5, 6, &r), 0);
  EXPECT_EQ(r.width, 5);
  EXPECT_EQ(r.height, 6);
  EXPECT_EQ(r.data, nullptr);
  EXPECT_EQ(cache.ReadPage("none", &r), 0);
  EXPECT_EQ(r.width, 0);

  EXPECT_EQ(cache.Delete("img"), 1);
  EXPECT_EQ(cache.Delete("img"), 0);

  // The folder follows the logged-in user and is made on the first write.
  user = "20002";
  EXPECT_EQ(cache.ReadPage("http://p", &r), 0);
  ASSERT_EQ(cache.WritePage("http://p", 0, 0, Bytes("X"), 1), 1);
  // 17 is the 16 byte header plus the single byte "X".
  EXPECT_TRUE(testsupport::ReadFile(dir.path() + "/20002/cache/" + CMSCacheFileName("http://p")).size() == 17);
}

TEST(CmsPageCache, DamagedFilesReadAsMissing) {
  testsupport::TempDir dir;
  ClockedCache cache(dir.path().c_str());
  const std::string folder = cache.Folder();
  // The ASSERT inside leaves only this lambda on failure, not the test around it.
  auto write = [&](const char* address, const std::string& bytes) {
    ASSERT_TRUE(testsupport::WriteFile(folder + "/" + CMSCacheFileName(address), bytes));
  };
  std::string header(16, '\0');
  write("short", header.substr(0, 10));
  std::string claims = header;
  claims[12] = '\x10';  // 16 bytes claimed, 3 present
  write("claims", claims + "abc");
  std::string huge = header;
  // The length claims 0xFFFFFFFF bytes. Added to the 16 byte header in 32 bits it would wrap to
  // 15, less than the 19 bytes of the file, so a check on such a sum would let it pass.
  huge[12] = huge[13] = huge[14] = huge[15] = '\xFF';
  write("huge", huge + "abc");
  std::string empty = header;
  write("empty", empty);
  const char* damaged[] = {"short", "claims", "huge"};
  for (const char* address : damaged) {
    CCMSCacheRecord r;
    // The false length shows that a failed read resets the record and doesn't just leave it alone.
    r.length = 99;
    EXPECT_EQ(cache.ReadPage(address, &r), 0) << address;
    EXPECT_EQ(r.data, nullptr) << address;
    EXPECT_EQ(r.length, 0u) << address;
  }
  CCMSCacheRecord r;
  // A record without data is valid, so the return value, not the data pointer, tells whether
  // something was found.
  EXPECT_EQ(cache.ReadPage("empty", &r), 1);
  EXPECT_EQ(r.length, 0u);
  EXPECT_EQ(r.data, nullptr);
  // A damaged file is left where it is: it is the server's copy to replace.
  EXPECT_EQ(testsupport::ReadFile(folder + "/" + CMSCacheFileName("huge")).size(), 19u);
}

TEST(CmsPageCache, ClearEmptiesOnlyTheCacheFolder) {
  testsupport::TempDir dir;
  ClockedCache cache(dir.path().c_str(), [] { return std::string("u"); });
  EXPECT_EQ(cache.Clear(), 0);  // empty folder
  cache.WritePage("a", 1, 1, Bytes("A"), 1);
  cache.WritePage("b", 1, 1, Bytes("B"), 1);
  const std::string folder = cache.Folder();
  ASSERT_EQ(mkdir((folder + "/sub").c_str(), 0755), 0);
  ASSERT_TRUE(testsupport::WriteFile(folder + "/sub/keep.dat", "k"));
  ASSERT_TRUE(testsupport::WriteFile(folder + "/.hidden", "h"));
  // On POSIX systems, removing a file needs write permission on its folder, not on the file, so a
  // read-only entry must go as well.
  chmod((folder + "/" + CMSCacheFileName("b")).c_str(), 0400);
  // The subfolder and the dot file are left standing, and that does not count as a failure: the
  // answer is 0 as for an empty folder.
  EXPECT_EQ(cache.Clear(), 0);
  CCMSCacheRecord r;
  EXPECT_EQ(cache.ReadPage("a", &r), 0);
  EXPECT_EQ(cache.ReadPage("b", &r), 0);
  EXPECT_EQ(testsupport::ReadFile(folder + "/sub/keep.dat"), "k");
  EXPECT_EQ(testsupport::ReadFile(folder + "/.hidden"), "h");
}
