// What the window layer lets go of while the program is left alone: the
// text carets stop blinking some seconds after the last input and blink
// again at the next; the pages of the font files that drawing read leave
// the program's resident memory once nothing has been drawn for a while.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QStyleHints>
#include <QTest>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "app/ui/FontPages.h"
#include "app/ui/Gdi.h"
#include "app/ui/UiRuntime.h"
#include "app/ui/Wnd.h"
#include "platform/Clock.h"
#include "tests/support/TestSupport.h"

namespace {

// The resident kB of this process's mappings of `path` (-1: none).
long ResidentKb(const std::string& path) {
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  long kb = -1;
  bool inside = false;
  while (std::getline(smaps, line)) {
    unsigned long from = 0, to = 0;
    char perms[8] = {};
    if (std::sscanf(line.c_str(), "%lx-%lx %7s", &from, &to, perms) == 3) {  // "start-end perms ... path"
      const size_t slash = line.find('/');
      inside = slash != std::string::npos && line.substr(slash) == path;
      if (inside && kb < 0) kb = 0;
    } else if (inside && line.compare(0, 4, "Rss:") == 0) {
      kb += std::atol(line.c_str() + 4);
    }
  }
  return kb;
}

// The resident kB of every read-only mapping of a font file.
long FontResidentKb() {
  std::ifstream maps("/proc/self/maps");
  std::vector<std::string> fonts;
  std::string line;
  while (std::getline(maps, line)) {
    const size_t slash = line.find('/');
    if (slash != std::string::npos && line.compare(line.find(' ') + 1, 3, "r--") == 0 &&
        IsFontFileName(line.substr(slash)))
      fonts.push_back(line.substr(slash));
  }
  long kb = 0;
  for (const std::string& f : fonts) kb += std::max(0L, ResidentKb(f));
  return kb;
}

// A file of `pages` pages, each filled with a letter of its own, mapped
// whole and read page by page.
struct MappedFile {
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  std::string path;
  size_t size = 0;
  char* data = nullptr;
  MappedFile(const std::string& folder, const std::string& name, int pages, int prot) {
    path = folder + "/" + name;
    size = size_t(pages) * page;
    std::string bytes;
    for (int i = 0; i < pages; ++i) bytes.append(page, Letter(size_t(i) * page));
    std::ofstream(path, std::ios::binary) << bytes;
    const int fd = open(path.c_str(), (prot & PROT_WRITE) ? O_RDWR : O_RDONLY);
    data = static_cast<char*>(mmap(nullptr, size, prot, MAP_PRIVATE, fd, 0));
    close(fd);
    EXPECT_TRUE(Intact());
  }
  ~MappedFile() { munmap(data, size); }
  char Letter(size_t at) const { return char('a' + at / page % 26); }
  bool Intact() const {
    for (size_t i = 0; i < size; i += page)
      if (data[i] != Letter(i)) return false;
    return true;
  }
};

TEST(UiRest, FontFileNames) {
  struct Case {
    const char* path;
    bool font;
  } cases[] = {
      {"/usr/share/fonts/truetype/arphic/uming.ttc", true},
      {"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.TTC", true},
      {"/fonts/a.ttf", true},
      {"/fonts/a.OTF", true},
      {"/fonts/a.otc", true},
      {"/fonts/a.pcf.gz", false},
      {"/fonts/a.ttf (deleted)", false},
      {"/var/cache/fontconfig/x.cache-8", false},
      {"/usr/lib/libttf.so", false},
      {"/fonts.ttf/readme", false},
      {"ttf", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsFontFileName(c.path), c.font) << c.path;
}

TEST(UiRest, FontPagesLeaveAndReadTheSameWhileOtherMappingsStay) {
  testsupport::TempDir dir;
  MappedFile font(dir.path(), "face.ttf", 64, PROT_READ);
  MappedFile data(dir.path(), "record.db", 64, PROT_READ);
  MappedFile written(dir.path(), "patched.ttf", 8, PROT_READ | PROT_WRITE);
  written.data[0] = '!';
  ASSERT_GT(ResidentKb(font.path), 0);
  ASSERT_GT(ResidentKb(data.path), 0);

  EXPECT_GE(ReleaseFontPages(), 1);
  EXPECT_EQ(ResidentKb(font.path), 0) << "the font's pages left";
  EXPECT_TRUE(font.Intact()) << "and read the same again";
  EXPECT_GT(ResidentKb(data.path), 0) << "a file that is not a font stays";
  EXPECT_EQ(written.data[0], '!') << "a writable mapping keeps what was written in it";
}

// A window that draws Chinese text in the program's face.
class TextWnd : public CWnd {
 public:
  int paints = 0;

 protected:
  void OnPaint() override {
    CPaintDC dc(this);
    dc.SetBkMode(TRANSPARENT);
    dc.TextOut(2, 2, QStringLiteral("联系人：张伟、王芳、李娜、刘洋 在线"));
    ++paints;
  }
};

TEST(UiRest, OnceNothingIsDrawnTheFontPagesLeave) {
  ScopedTestClock clock;
  TextWnd wnd;
  ASSERT_TRUE(wnd.Create("", WS_POPUP | WS_VISIBLE, CRect(0, 0, 300, 40), nullptr, 0));
  wnd.RedrawWindow();
  ASSERT_TRUE(PumpUiUntil([&] { return wnd.paints > 0 && FontResidentKb() > 0; }, 60000))
      << "the text was drawn from a mapped font file";
  clock.Advance(60000);
  EXPECT_TRUE(PumpUiUntil([] { return FontResidentKb() == 0; }, 60000));
  wnd.DestroyWindow();
}

TEST(UiRest, CaretsStopBlinkingWhenLeftAloneAndBlinkAgainAtInput) {
  ScopedTestClock clock;
  CWnd wnd;
  ASSERT_TRUE(wnd.Create("", WS_POPUP | WS_VISIBLE, CRect(0, 0, 100, 50), nullptr, 0));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&wnd));
  QTest::mouseMove(wnd.windowHandle(), QPoint(1, 1));  // whatever rested before, it blinks now
  const int flash = QGuiApplication::styleHints()->cursorFlashTime();
  ASSERT_GT(flash, 0);

  // Each input starts the blinking time again.
  for (int i = 0; i < 3; ++i) {
    QTest::mouseMove(wnd.windowHandle(), QPoint(5 + i, 5));
    clock.Advance(9000);
    PumpUiEvents();
    EXPECT_EQ(QGuiApplication::styleHints()->cursorFlashTime(), flash) << "input " << i;
  }
  clock.Advance(1000);
  EXPECT_TRUE(PumpUiUntil([] { return QGuiApplication::styleHints()->cursorFlashTime() == 0; }, 60000))
      << "the caret stands still";

  struct Input {
    const char* what;
    std::function<void(QWindow*)> send;
  } inputs[] = {
      {"key", [](QWindow* w) { QTest::keyClick(w, Qt::Key_A); }},
      {"click", [](QWindow* w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(10, 10)); }},
      {"move", [](QWindow* w) { QTest::mouseMove(w, QPoint(20, 20)); }},
  };
  for (const Input& in : inputs) {
    in.send(wnd.windowHandle());
    EXPECT_EQ(QGuiApplication::styleHints()->cursorFlashTime(), flash) << in.what << " makes it blink";
    clock.Advance(10000);
    EXPECT_TRUE(PumpUiUntil([] { return QGuiApplication::styleHints()->cursorFlashTime() == 0; }, 60000))
        << "and it stands still again after " << in.what;
  }
  QTest::mouseMove(wnd.windowHandle(), QPoint(30, 30));
  wnd.DestroyWindow();
}

}  // namespace
