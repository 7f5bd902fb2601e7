/*
 * Checks the store's small free functions, each test on its own with no fixture or shared state:
 * lookups and formatting run through tables of inputs and expected results, while the file test
 * writes a temporary file and reads it back through one open handle, so the order of its reads
 * matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "app/store/CommonHelpers.h"
#include "tests/store/StoreTestUtil.h"

namespace {

TEST(Helpers, ProvinceTable) {
  struct Case {
    int index, code;
    const char* name;
  } cases[] = {{0, 11, "北京"}, {7, 23, "黑龙江"}, {20, 46, "海南省"}, {21, 50, "重庆市"},
               {32, 72, "香港"}, {33, 73, "澳门"}};
  for (const Case& c : cases) {
    EXPECT_EQ(ProvinceCodeAt(c.index), c.code);
    EXPECT_EQ(ProvinceIndexOf(c.code), c.index);
    EXPECT_STREQ(ProvinceNameAt(c.index), c.name);
  }
  // Valid indexes are 0 to 33. Outside them the code is 99 and the name null, while an unknown
  // code gives index -1.
  EXPECT_EQ(ProvinceCodeAt(34), 99);
  EXPECT_EQ(ProvinceCodeAt(-1), 99);
  EXPECT_EQ(ProvinceIndexOf(81), -1);
  EXPECT_EQ(ProvinceIndexOf(0), -1);
  EXPECT_EQ(ProvinceNameAt(34), nullptr);
  // The round trip also fails if two provinces share a code, as one code cannot lead back to two
  // indexes.
  for (int i = 0; i < kProvinceCount; ++i) EXPECT_EQ(ProvinceIndexOf(ProvinceCodeAt(i)), i);
}

TEST(Helpers, BuildDateVersion) {
  // Two digits each of year, month and day, then 01: "Jan  3 2025" gives 25, 01, 03, 01, the
  // space-padded day becoming 03. An unknown month name puts "Unknown" in the month's place.
  struct Case {
    const char* date;
    const char* version;
  } cases[] = {{"Oct 27 2010", "10102701"}, {"Jan  3 2025", "25010301"}, {"Dec 31 1999", "99123101"},
               {"Foo 12 2020", "20Unknown1201"}};
  for (const Case& c : cases) EXPECT_EQ(BuildDateVersion(c.date), c.version) << c.date;
  EXPECT_EQ(BuildDateVersion().size(), 8u);
  EXPECT_EQ(BuildDateVersion(""), "Unknown01");  // no crash on a short text
}

TEST(Helpers, Stamps) {
  struct tm t = {};
  t.tm_year = 2024 - 1900;
  // tm_mon counts from 0, so 1 prints as 02.
  t.tm_mon = 1;
  t.tm_mday = 9;
  t.tm_hour = 7;
  t.tm_min = 5;
  t.tm_sec = 3;
  EXPECT_EQ(FormatStamp(t), "[2024-02-09] 07:05:03");
  std::string now;
  FormatNowStamp(now);
  ASSERT_EQ(now.size(), 21u);
  EXPECT_EQ(now[0], '[');
  EXPECT_EQ(now[11], ']');
}

TEST(Helpers, GroundDistance) {
  // A full turn is 33554432 units in the first coordinate, so 16777216 is half the circumference.
  const double circumference = 2 * 3.14159265358979323846 * 6378100.0;
  EXPECT_EQ(GroundDistance(0, 0, 0, 0), 0.0);
  // Half the world along the equator, and a quarter.
  EXPECT_NEAR(GroundDistance(0, 0, 16777216, 0), circumference / 2, 1e-6);
  EXPECT_NEAR(GroundDistance(1000, 0, 1000 + 8388608, 0), circumference / 4, 1e-6);
  // Symmetric, and shorter east-west away from the equator.
  EXPECT_DOUBLE_EQ(GroundDistance(10, 20, 300, 400), GroundDistance(300, 400, 10, 20));
  EXPECT_LT(GroundDistance(0, 5000000, 1000, 5000000), GroundDistance(0, 0, 1000, 0));
}

TEST(Helpers, ReservedGroupNames) {
  // The whole name must match, ignoring Latin case: a trailing space or an extra letter makes it
  // free to use.
  struct Case {
    const char* text;
    int reserved;
  } cases[] = {{"MSN", 1},      {"msn", 1},       {"YAHOO", 1},  {"icq", 1},    {"qq", 1},
               {"我的联系人", 1}, {"黑名单", 1},     {"陌生人", 1}, {"其他", 1},   {"服务", 1},
               {"MSN ", 0},     {"朋友", 0},       {"", 0},       {"QQQ", 0}};
  for (const Case& c : cases) EXPECT_EQ(IsOtherIMName(c.text), c.reserved) << c.text;
  EXPECT_EQ(IsOtherIMName(nullptr), 0);
}

TEST(Helpers, RandomLetters) {
  char buf[33];
  // With the buffer filled first, a length of 32 shows that the terminator was written at index
  // 32.
  std::memset(buf, '#', sizeof buf);
  RandomLetters(buf, 32);
  EXPECT_EQ(std::strlen(buf), 32u);
  for (int i = 0; i < 32; ++i) EXPECT_TRUE(std::isalpha(static_cast<unsigned char>(buf[i]))) << buf;
  char one[1];
  RandomLetters(one, 0);
  EXPECT_EQ(one[0], '\0');
}

TEST(Helpers, FilesAndEncipheredReads) {
  testsupport::TempDir dir;
  const std::string path = dir.File("f.bin");
  // RC4 with key "Key" of "Plaintext" gives BB F3 16 E8 D9 40 AF 0A D3.
  ASSERT_TRUE(testsupport::WriteFile(path, "\xBB\xF3\x16\xE8\xD9\x40\xAF\x0A\xD3"));
  EXPECT_EQ(GetFileLength(path.c_str()), 9);
  EXPECT_EQ(GetFileLength(dir.File("missing").c_str()), 0);
  FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  char plain[10] = {};
  EXPECT_EQ(ReadEncryptedFile(plain, 9, "Key", 3, f), 1);
  EXPECT_STREQ(plain, "Plaintext");
  // Reading starts at the handle's current position, which the first read left at the end.
  std::rewind(f);
  char raw[10] = {};
  EXPECT_EQ(ReadEncryptedFile(raw, 9, nullptr, 0, f), 1);
  EXPECT_EQ(std::memcmp(raw, "\xBB\xF3", 2), 0);
  EXPECT_EQ(ReadEncryptedFile(raw, 4, nullptr, 0, f), 0);  // past the end
  std::fclose(f);
}

TEST(Helpers, JoinNames) {
  auto name = [](const CJabberID& j) { return "<" + j.User() + ">"; };
  // Empty entries are skipped and leave no stray separator.
  EXPECT_EQ(JoinNames("a@mur;;b@mur/pc;", name), "<a>;<b>");
  EXPECT_EQ(JoinNames("", name), "");
  EXPECT_EQ(JoinNames(";;", name), "");
  EXPECT_EQ(JoinNames("c@mur", name), "<c>");
}

}  // namespace
