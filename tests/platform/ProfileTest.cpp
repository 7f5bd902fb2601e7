/*
 * Checks the Windows-style INI functions by writing files byte for byte, calling the functions and
 * comparing both the answers and the bytes left on disk. Most cases go through the fixture's Get
 * and Put, which work on one file in a temporary folder. The same write call also deletes: a null
 * value removes a key, and a null key removes the section. The same read call also lists names: a
 * null section lists the sections, and a null key lists the keys of a section. The remaining cases
 * cover caching, refusal of unsafe text, permissions, concurrent writers and exact buffer limits.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>

#include "platform/Profile.h"
#include "tests/support/TestSupport.h"

using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

class ProfileTest : public ::testing::Test {
 protected:
  // The default "?" stands for a missing key, as no test value equals it. Each read also checks
  // that the returned count is the text length without its NUL.
  std::string Get(const char* section, const char* key, const char* def = "?") {
    char buf[256];
    DWORD n = GetPrivateProfileString(section, key, def, buf, sizeof buf, file.c_str());
    EXPECT_EQ(n, std::strlen(buf));
    return buf;
  }
  BOOL Put(const char* section, const char* key, const char* value) {
    return WritePrivateProfileString(section, key, value, file.c_str());
  }
  // Declared before file, whose initialiser needs the folder to exist.
  testsupport::TempDir dir;
  std::string file = dir.File("interface.ini");
};

}  // namespace

TEST_F(ProfileTest, ChineseValuesRoundTripAsGbkBytes) {
  // Narrow literals are GBK at run time: "名字" is C3 FB D7 D6.
  ASSERT_EQ(std::string("名字"), "\xC3\xFB\xD7\xD6");
  ASSERT_TRUE(Put("FONT", "Face", "宋体"));
  ASSERT_TRUE(Put("用户", "名字", "张三 李四"));
  EXPECT_EQ(ReadFile(file), "[FONT]\r\nFace=宋体\r\n[用户]\r\n名字=张三 李四\r\n")
      << "a new file ends its lines with CRLF and holds the bytes unchanged";
  EXPECT_EQ(Get("FONT", "Face"), "宋体");
  EXPECT_EQ(Get("用户", "名字"), "张三 李四");
  EXPECT_EQ(ProfileGetString(file, "用户", "名字"), "张三 李四");
}

TEST_F(ProfileTest, ReadsSeeEveryChangeOfTheFileAtOnce) {
  // Reads keep the parsed file; a change by anyone (the same size, in the
  // same tick of the clock, by a plain rewrite or by a rename over it) is
  // read back at once, never the kept copy.
  WriteFile(file, "[Pos]\r\nLeft=1\r\n");
  // Repeated reads make sure a parsed copy is held before the file changes underneath it.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Get("Pos", "Left"), "1");
  // Same length as before, so the file size alone cannot reveal the change.
  WriteFile(file, "[Pos]\r\nLeft=2\r\n");
  EXPECT_EQ(Get("Pos", "Left"), "2");
  EXPECT_EQ(GetPrivateProfileInt("Pos", "Left", 0, file.c_str()), 2u);
  ASSERT_TRUE(Put("Pos", "Left", "3"));
  EXPECT_EQ(Get("Pos", "Left"), "3");
  const std::string other = dir.File("other.ini");
  WriteFile(other, "[Pos]\r\nLeft=4\r\n");
  // The rename puts a different file under the same name, so a check tied to the old file's
  // identity or contents must notice it.
  ASSERT_EQ(std::rename(other.c_str(), file.c_str()), 0);
  EXPECT_EQ(Get("Pos", "Left"), "4");
  std::filesystem::remove(file);
  EXPECT_EQ(Get("Pos", "Left"), "?");
  EXPECT_TRUE(ProfileSectionNames(file).empty());
}

TEST_F(ProfileTest, SectionsAndKeysMatchWithoutRegardToAsciiCase) {
  // Blanks around names and values are not part of them: "Left = 120 " holds the key Left with the
  // value 120.
  WriteFile(file, "[Main]\r\nLeft = 120 \r\n  Top=7\r\n[丄]\r\nk=upper\r\n");
  EXPECT_EQ(Get("main", "LEFT"), "120");
  EXPECT_EQ(Get("MAIN", "top"), "7");
  // Blanks around the names passed by the caller are cut as well.
  EXPECT_EQ(Get(" main ", " left "), "120");
  // The second byte of a GBK character is never folded: 丄 (81 41) and
  // 乤 (81 61) differ only in a byte that looks like 'A' and 'a'.
  EXPECT_EQ(Get("丄", "k"), "upper");
  EXPECT_EQ(Get("乤", "k"), "?");
  // A write finds the existing key whatever its case and keeps its spelling.
  ASSERT_TRUE(Put("MAIN", "LEFT", "5"));
  // The changed line is written anew without its blanks, while the untouched Top line keeps its
  // indentation.
  EXPECT_EQ(ReadFile(file), "[Main]\r\nLeft=5\r\n  Top=7\r\n[丄]\r\nk=upper\r\n");
}

TEST_F(ProfileTest, WritesKeepCommentsBlankLinesAndTheFilesLineEnds) {
  const std::string original =
      "; window positions\n"
      "\n"
      "[Main]\n"
      "; left edge\n"
      "Left=1\n"
      "Top=2\n"
      "; end of Main\n"
      "\n"
      "[Chat]\n"
      "Width=300\n";
  WriteFile(file, original);
  ASSERT_TRUE(Put("Main", "Top", "20"));
  // A new key goes after the last key of its section, ahead of trailing comments and blank lines,
  // so "; end of Main" stays at the end.
  ASSERT_TRUE(Put("Main", "Height", "400"));
  ASSERT_TRUE(Put("Chat", "Height", "200"));
  // An unknown section is added at the end of the file together with its first key.
  ASSERT_TRUE(Put("New", "Key", ""));
  EXPECT_EQ(ReadFile(file),
            "; window positions\n"
            "\n"
            "[Main]\n"
            "; left edge\n"
            "Left=1\n"
            "Top=20\n"
            "Height=400\n"
            "; end of Main\n"
            "\n"
            "[Chat]\n"
            "Width=300\n"
            "Height=200\n"
            "[New]\n"
            "Key=\n");
  EXPECT_EQ(Get("New", "Key"), "") << "an empty value is a value, not the default";
}

TEST_F(ProfileTest, FileWithoutFinalLineEndGetsOneOnlyWhereNeeded) {
  WriteFile(file, "[A]\r\nx=1");
  ASSERT_TRUE(Put("A", "y", "2"));
  // The old last line gains a CRLF because something now follows it; the new last line goes
  // without, as the file did before.
  EXPECT_EQ(ReadFile(file), "[A]\r\nx=1\r\ny=2");
  ASSERT_TRUE(Put("B", "z", "3"));
  EXPECT_EQ(ReadFile(file), "[A]\r\nx=1\r\ny=2\r\n[B]\r\nz=3");
}

TEST_F(ProfileTest, DeletesKeysAndSections) {
  WriteFile(file,
            "[A]\r\nx=1\r\ny=2\r\nX=dup\r\n\r\n[B]\r\n; about B\r\nz=3\r\n\r\n[a]\r\nx=again\r\n[C]\r\nw=4\r\n");
  // Matching ignores case and covers repeated sections, so x=1, X=dup and the x=again under the
  // later [a] all go.
  ASSERT_TRUE(Put("a", "X", nullptr));
  EXPECT_EQ(ReadFile(file), "[A]\r\ny=2\r\n\r\n[B]\r\n; about B\r\nz=3\r\n\r\n[a]\r\n[C]\r\nw=4\r\n")
      << "every line of the key goes, so the key reads as missing";
  EXPECT_EQ(Get("A", "x", "gone"), "gone");
  ASSERT_TRUE(Put("b", nullptr, nullptr));
  // The comment and the blank line inside [B] go with it; the blank line before its heading
  // belongs to [A] and stays.
  EXPECT_EQ(ReadFile(file), "[A]\r\ny=2\r\n\r\n[a]\r\n[C]\r\nw=4\r\n");
  EXPECT_EQ(Get("B", "z", "gone"), "gone");
  // Deleting what is not there changes nothing and creates no file.
  ASSERT_TRUE(Put("Nope", nullptr, nullptr));
  ASSERT_TRUE(Put("C", "nope", nullptr));
  EXPECT_EQ(ReadFile(file), "[A]\r\ny=2\r\n\r\n[a]\r\n[C]\r\nw=4\r\n");
  std::string other = dir.File("none.ini");
  EXPECT_TRUE(WritePrivateProfileString("S", "k", nullptr, other.c_str()));
  EXPECT_FALSE(std::filesystem::exists(other));
}

TEST_F(ProfileTest, ReadsFollowTheWindowsRules) {
  WriteFile(file,
            "k=before any section\n"
            "[S]\n"
            "quoted=\"  padded  \"\n"
            "single='x'\n"
            "half=\"open\n"
            "inline=value ; not a comment\n"
            ";hidden=1\n"
            "noequals\n"
            "first=1\n"
            "first=2\n"
            "[Names]\n"
            "b=1\n"
            "a=2\n");
  // One matching pair of quotes is removed and the blanks inside it survive; a lone opening quote,
  // as in half, is kept as text.
  EXPECT_EQ(Get("S", "quoted"), "  padded  ");
  EXPECT_EQ(Get("S", "single"), "x");
  EXPECT_EQ(Get("S", "half"), "\"open");
  EXPECT_EQ(Get("S", "inline"), "value ; not a comment");
  EXPECT_EQ(Get("S", ";hidden"), "?");
  EXPECT_EQ(Get("S", "noequals"), "?");
  // The first of several equal keys wins.
  EXPECT_EQ(Get("S", "first"), "1");
  // A key above the first heading belongs to no section and cannot be read.
  EXPECT_EQ(Get("", "k"), "?");
  EXPECT_EQ(Get("S", "missing", "def  "), "def") << "trailing blanks of the default are cut";
  // A null default reads as an empty string.
  EXPECT_EQ(Get("S", "missing", nullptr), "");
  EXPECT_EQ(Get("S", "k", "x"), "x");
  // Missing file: the default.
  char buf[8];
  EXPECT_EQ(GetPrivateProfileString("S", "k", "dflt", buf, sizeof buf, dir.File("no.ini").c_str()), 4u);
  EXPECT_STREQ(buf, "dflt");

  // Truncation copies size-1 bytes and never splits a GBK character.
  EXPECT_EQ(GetPrivateProfileString("S", "quoted", "", buf, 5, file.c_str()), 4u);
  EXPECT_STREQ(buf, "  pa");
  // Three bytes are free, but the third would be the first half of 字, so the copy stops after the
  // two bytes of 名.
  EXPECT_EQ(GetPrivateProfileString("S", "m", "名字", buf, 4, file.c_str()), 2u);
  EXPECT_STREQ(buf, "名");

  // Lists of names: each ended by NUL, the list by a second NUL.
  char list[64];
  DWORD n = GetPrivateProfileString(nullptr, nullptr, "", list, sizeof list, file.c_str());
  // S and its NUL take 2 bytes, Names and its NUL 6, so the answer is 8; the NUL that closes the
  // list is not counted.
  EXPECT_EQ(std::string(list, n), std::string("S\0Names\0", 8));
  EXPECT_EQ(list[n], '\0');
  n = GetPrivateProfileString("names", nullptr, "", list, sizeof list, file.c_str());
  EXPECT_EQ(std::string(list, n + 1), std::string("b\0a\0\0", 5));
  n = GetPrivateProfileString("S", nullptr, "", list, 10, file.c_str());
  EXPECT_EQ(n, 8u) << "a cut list answers size-2";
  // Of the 10 bytes, 8 hold "quoted", its NUL and the first letter of "single"; the last two are
  // the closing NULs.
  EXPECT_EQ(std::string(list, 10), std::string("quoted\0s\0\0", 10));
  EXPECT_EQ(ProfileSectionNames(file), (std::vector<std::string>{"S", "Names"}));
  EXPECT_EQ(ProfileKeyNames(file, "NAMES"), (std::vector<std::string>{"b", "a"}));
}

TEST_F(ProfileTest, IntegersParseLikeWindows) {
  WriteFile(file,
            "[N]\nplain=42\nblank= 17 \nneg=-3\nhex=0x1F\ntrail=12px\nword=abc\nempty=\n"
            "quoted=\"9\"\nplus=+1\nwrap=4294967297\n");
  // Text without digits gives 0, but an empty value or a missing key gives the default 77. Parsing
  // stops at the first character that does not fit, so 12px is 12. Results wrap at 32 bits:
  // 4294967297 is 2^32 + 1 and reads as 1, and -3 comes back as its unsigned equivalent.
  struct Case {
    const char* key;
    UINT want;
  } cases[] = {{"plain", 42},  {"blank", 17}, {"neg", UINT(-3)}, {"hex", 31},
               {"trail", 12},  {"word", 0},   {"empty", 77},     {"missing", 77},
               {"quoted", 9}, {"plus", 1},     {"wrap", 1}};
  for (const auto& c : cases)
    EXPECT_EQ(GetPrivateProfileInt("N", c.key, 77, file.c_str()), c.want) << c.key;
}

TEST_F(ProfileTest, RefusesWritesThatWouldNotReadBack) {
  WriteFile(file, "[S]\r\nk=1\r\n");
  // Written as it stands, this value would end its line and start a section of its own.
  EXPECT_FALSE(Put("S", "k", "line\r\n[Evil]\r\nx=1"));
  EXPECT_FALSE(Put("S\n[T]", "k", "1"));
  // The line "a=b=1" would read back as key a with the value "b=1".
  EXPECT_FALSE(Put("S", "a=b", "1"));
  // A line that starts with a semicolon is a comment, so the key could never be found again.
  EXPECT_FALSE(Put("S", ";k", "1"));
  EXPECT_FALSE(Put("S", "", "1"));
  EXPECT_FALSE(WritePrivateProfileString("S", "k", "1", nullptr));
  EXPECT_EQ(ReadFile(file), "[S]\r\nk=1\r\n");
  // A folder that does not exist cannot hold the file.
  EXPECT_FALSE(WritePrivateProfileString("S", "k", "1", dir.File("no/such.ini").c_str()));
}

TEST_F(ProfileTest, WritesAreAtomicAndKeepTheFilesPermissions) {
  ASSERT_TRUE(Put("S", "k", "1"));
  struct stat st;
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
  // The mode was narrowed to 0600 beforehand, so a replacement file created with the usual 0644
  // would show up here.
  ASSERT_TRUE(Put("S", "k", "2"));
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // No temporary file is left behind.
  int entries = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.path())) {
    (void)e;
    ++entries;
  }
  // Only interface.ini itself may remain in the folder.
  EXPECT_EQ(entries, 1);
}

TEST_F(ProfileTest, ConcurrentWritersToOneFileAllLand) {
  std::vector<std::thread> writers;
  // Each thread writes 20 keys of its own. Two overlapping read-change-write rounds would lose one
  // of them, and the final count would fall below 4 * 20 = 80.
  for (int t = 0; t < 4; ++t)
    writers.emplace_back([&, t] {
      for (int i = 0; i < 20; ++i) {
        std::string key = "k" + std::to_string(t) + "_" + std::to_string(i);
        EXPECT_TRUE(Put("S", key.c_str(), "v"));
      }
    });
  for (auto& w : writers) w.join();
  EXPECT_EQ(ProfileKeyNames(file, "S").size(), 80u);
}

// The name lists at every buffer size, in buffers of exactly that size: a
// cut list ends with two NULs inside the buffer and answers size-2, a whole
// one answers its length; nothing is written past the buffer.
TEST_F(ProfileTest, NameListsFitEveryBufferSize) {
  WriteFile(file, "[S]\nquoted=1\nab=2\nc=3\n[Names]\nx=1\n[T]\n");
  const struct {
    const char* section;
    std::string full;
  } lists[] = {
      {nullptr, std::string("S\0Names\0T\0", 10)},
      {"S", std::string("quoted\0ab\0c\0", 12)},
  };
  for (const auto& l : lists) {
    // Runs from a single byte to a few bytes beyond what the whole list needs.
    for (DWORD size = 1; size <= l.full.size() + 3; ++size) {
      SCOPED_TRACE(testing::Message() << (l.section ? l.section : "(sections)") << " size " << size);
      // Allocated at exactly this size so that a memory checker can catch a write even one byte
      // past the end.
      std::unique_ptr<char[]> buf(new char[size]);
      // Filled with a non-zero byte, so any NUL found later was written by the call.
      std::memset(buf.get(), 'x', size);
      DWORD n = GetPrivateProfileString(l.section, nullptr, "", buf.get(), size, file.c_str());
      // A whole list needs its length plus one byte: the 10 bytes of section names fit from size
      // 11, while size 10 gives a cut list of 8.
      if (size > l.full.size()) {
        EXPECT_EQ(n, l.full.size());
        EXPECT_EQ(std::string(buf.get(), n + 1), l.full + '\0');
      } else if (size == 1) {
        EXPECT_EQ(n, 0u);
        EXPECT_EQ(buf[0], '\0');
      } else {
        EXPECT_EQ(n, size - 2);
        EXPECT_EQ(buf[size - 1], '\0');
        EXPECT_EQ(buf[size - 2], '\0');
        EXPECT_EQ(std::string(buf.get(), n), l.full.substr(0, n));
      }
    }
  }
}
