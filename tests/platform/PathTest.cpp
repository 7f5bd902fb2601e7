#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/Path.h"
#include "tests/support/TestSupport.h"

namespace {

// Filled by RecordingOpener in call order; the test clears it before use because it outlives a
// single case.
std::vector<std::string> g_opened;
bool RecordingOpener(const std::string& url) {
  g_opened.push_back(url);
  return true;
}

}  // namespace

TEST(PathTest, JoinsPartsWithOneSlash) {
  struct Case {
    const char* a;
    const char* b;
    const char* want;
  } cases[] = {
      {"/opt/zavi", "Image", "/opt/zavi/Image"},
      {"/opt/zavi/", "/Image", "/opt/zavi/Image"},
      {"/opt/zavi//", "Image\\Face\\face.ini", "/opt/zavi/Image/Face/face.ini"},
      {"C:\\zavi", "Sound\\default.WAV", "C:/zavi/Sound/default.WAV"},
      {"/", "tmp", "/tmp"},
      {"", "Image", "Image"},
      {"/opt/zavi", "", "/opt/zavi"},
      {"rel", "a/b", "rel/a/b"},
  };
  for (const auto& c : cases) EXPECT_EQ(PathJoin(c.a, c.b), c.want) << c.a << " + " << c.b;
}

// A plain name leads nowhere but into its folder, whatever later reads it
// (PathJoin turns a '\\' into '/'): no separator of any kind, no "..".
TEST(PathTest, APlainFileNameHasNoSeparatorOfAnyKind) {
  // The name is a std::string, not a char pointer, so that the case with an embedded NUL keeps all
  // its 7 bytes and the check must look past the NUL.
  const struct Case {
    std::string name;
    bool plain;
  } cases[] = {
      {"777_1_00112233aabbccdd", true},
      {"-5_65535", true},
      {"a.b", true},
      {"", false},
      {".", false},
      {"..", false},
      {"a/b", false},
      {"../x", false},
      {"..\\..\\x", false},
      {"a\\b", false},
      {"\\", false},
      {"a..b", false},
      {"\xD5\x5C", false},  // a GBK character whose second byte is '\\'
      {std::string("a\0/../b", 7), false},
      {std::string(64, 'x'), true},
      {std::string(65, 'x'), false},
  };
  for (const Case& c : cases) {
    // The limit counts bytes and is inclusive: 64 pass, 65 fail.
    EXPECT_EQ(IsPlainFileName(c.name, 64), c.plain) << c.name;
    // What a plain name is joined to stays inside the folder.
    if (c.plain) {
      EXPECT_EQ(PathJoin("/f/Media", c.name), "/f/Media/" + c.name);
    }
  }
}

TEST(PathTest, BackslashesOfGbkCharactersStay) {
  // 誠 is D5 5C in GBK: its second byte is the code of '\\'.
  EXPECT_EQ(PathFromWindows("Face\\誠\\1.bmp"), "Face/誠/1.bmp");
  // Confirms that narrow literals are GBK in this build; otherwise the check above would not
  // contain the awkward byte at all.
  EXPECT_EQ(std::string("誠"), "\xD5\x5C");
  // In UTF-8 text every backslash is one.
  auto utf8 = [](const char8_t* s) { return std::string(reinterpret_cast<const char*>(s)); };
  // UTF-8 builds its multi-byte characters from bytes of 0x80 and up, so a 0x5C can only be a real
  // backslash. The cast is needed because u8 literals consist of char8_t.
  EXPECT_EQ(PathFromWindows(utf8(u8"用户\\x")), utf8(u8"用户/x"));
}

TEST(PathTest, FoldersAndFiles) {
  testsupport::TempDir dir;
  std::string deep = PathJoin(dir.path(), "a\\b\\c");
  EXPECT_FALSE(DirectoryExists(deep));
  EXPECT_TRUE(CreateDirectories(deep));
  EXPECT_TRUE(DirectoryExists(deep));
  // A folder exists but is not a file, so the two checks disagree on purpose.
  EXPECT_FALSE(FileExists(deep));
  std::string f = PathJoin(deep, "x.txt");
  EXPECT_FALSE(FileExists(f));
  ASSERT_TRUE(WriteFileAtomic(f, "one"));
  EXPECT_TRUE(FileExists(f));
  std::string back;
  ASSERT_TRUE(ReadWholeFile(f, &back));
  EXPECT_EQ(back, "one");
  EXPECT_FALSE(ReadWholeFile(PathJoin(deep, "none"), &back));
  EXPECT_FALSE(CreateDirectories(PathJoin(f, "sub"))) << "a file is in the way";

  // A symbolic link is written through and stays a link.
  std::string link = PathJoin(dir.path(), "link.txt");
  ASSERT_EQ(::symlink(f.c_str(), link.c_str()), 0);
  ASSERT_TRUE(WriteFileAtomic(link, "two"));
  struct stat st;
  // lstat describes the link itself; stat would follow it and report the target even if the link
  // were intact.
  ASSERT_EQ(::lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(testsupport::ReadFile(f), "two");

  std::string program = ProgramFolder();
  EXPECT_TRUE(DirectoryExists(program));
  EXPECT_NE(program.back(), '/');
}

TEST(PathTest, OnlyHttpAndHttpsAddressesOpen) {
  SetWebPageOpener(&RecordingOpener);
  g_opened.clear();
  // Covers an upper-case scheme, a port, and a blank inside the path.
  const char* accepted[] = {"http://zavi.example/space?u=1", "HTTPS://zavi.example",
                            "https://127.0.0.1:8080/a b"};
  // Covers other schemes, a missing host, a single slash, leading text or blanks, and the control
  // characters 0x0A and 0x7F.
  const char* refused[] = {"file:///etc/passwd", "javascript:alert(1)", "ftp://host/x",
                           "mailto:a@b", "http://", "https:///path", "http:/host",
                           " http://host", "http://host/\nx", "http://host/\x7F", "",
                           "xdg-open http://host", "-http://host"};
  for (const char* url : accepted) {
    EXPECT_TRUE(IsWebAddress(url)) << url;
    EXPECT_TRUE(OpenWebPage(url)) << url;
  }
  for (const char* url : refused) {
    EXPECT_FALSE(IsWebAddress(url)) << url;
    EXPECT_FALSE(OpenWebPage(url)) << url;
  }
  // Comparing the whole list also proves that each accepted address was passed on once, unchanged
  // and in order.
  EXPECT_EQ(g_opened, std::vector<std::string>(std::begin(accepted), std::end(accepted)))
      << "a refused address never reaches the opener";
  SetWebPageOpener(nullptr);
}

TEST(PathTest, AutostartEntryIsWrittenOnceAndRemoved) {
  testsupport::TempDir dir;
  // Autostart entries live under this folder, so the test never touches the user's own.
  ASSERT_EQ(::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1), 0);
  std::string entry = dir.File("autostart/Murmora.desktop");

  EXPECT_FALSE(IsAutostart("Murmora"));
  ASSERT_TRUE(SetAutostart("Murmora", "/opt/my zavi/100%\"$x\\zavi", true));
  EXPECT_TRUE(IsAutostart("Murmora"));
  // Two layers of escaping apply. Inside the quoted argument a quote, dollar or backslash gets a
  // backslash in front, and then each backslash is doubled for the file's string format: '"' ends
  // up as two backslashes and a quote, one backslash as four. A percent sign is doubled because a
  // single one starts a field code.
  EXPECT_EQ(testsupport::ReadFile(entry),
            "[Desktop Entry]\nType=Application\nName=Murmora\n"
            "Exec=\"/opt/my zavi/100%%\\\\\"\\\\$x\\\\\\\\zavi\"\n"
            "Terminal=false\nX-GNOME-Autostart-enabled=true\n");

  // An entry that is there stays as it is, whatever program it names.
  ASSERT_TRUE(SetAutostart("Murmora", "/usr/bin/other", true));
  EXPECT_NE(testsupport::ReadFile(entry).find("/opt/my zavi"), std::string::npos);

  ASSERT_TRUE(SetAutostart("Murmora", "", false));
  EXPECT_FALSE(IsAutostart("Murmora"));
  EXPECT_FALSE(FileExists(entry));
  EXPECT_TRUE(SetAutostart("Murmora", "", false)) << "removing a missing entry succeeds";

  // An entry the desktop marked hidden is off, and enabling rewrites it.
  testsupport::WriteFile(entry, "[Desktop Entry]\nExec=/x\nHidden=true\n");
  EXPECT_FALSE(IsAutostart("Murmora"));
  ASSERT_TRUE(SetAutostart("Murmora", "/opt/zavi/zavi", true));
  EXPECT_TRUE(IsAutostart("Murmora"));

  // The name becomes a file name, so one that climbs out of the folder is refused, as is an empty
  // one.
  EXPECT_FALSE(SetAutostart("../evil", "/x", true));
  EXPECT_FALSE(SetAutostart("", "/x", true));
  // A line break in the program path would add a line of its own to the entry, here one that
  // switches it off.
  EXPECT_FALSE(SetAutostart("Other", "/x\nHidden=true", true));
  ::unsetenv("XDG_CONFIG_HOME");
}

TEST(PathTest, TheDesktopOpenerGetsTheAddressAsOneArgumentWithoutAShell) {
  // A stand-in xdg-open first on PATH records its arguments; no browser runs.
  testsupport::TempDir dir;
  std::string script = dir.File("xdg-open");
  std::string out = dir.File("args");
  // The script prints its argument count and each argument followed by '|'. It writes to a
  // temporary name and renames at the end, so the awaited file is complete as soon as it exists.
  ASSERT_TRUE(testsupport::WriteFile(
      script, "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > \"" + out + ".tmp\"\nmv \"" + out +
                  ".tmp\" \"" + out + "\"\n"));
  ASSERT_EQ(::chmod(script.c_str(), 0755), 0);
  // Copied into a string because setenv may invalidate the pointer getenv returned.
  std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  ASSERT_EQ(::setenv("PATH", (dir.path() + ":" + oldPath).c_str(), 1), 0);
  SetWebPageOpener(nullptr);

  // If a shell saw this text, the semicolon would split it and the $(touch ...) part would create
  // the file "pwned".
  std::string url = "https://host/a b;c$(touch " + dir.File("pwned") + ")&d='e'";
  EXPECT_TRUE(OpenWebPage(url));
  // The program runs on its own, so its output may appear after OpenWebPage has returned.
  EXPECT_TRUE(testsupport::WaitFor([&] { return FileExists(out); }));
  EXPECT_EQ(testsupport::ReadFile(out), "1|" + url + "|");
  EXPECT_FALSE(FileExists(dir.File("pwned")));
  EXPECT_FALSE(OpenWebPage("file:///etc/passwd"));
  ::setenv("PATH", oldPath.c_str(), 1);
}
