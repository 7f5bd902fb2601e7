// The kit's gallery on a real X display, driven with xdotool as a user
// would: the clicks, double-clicks, keys and menus go through the X server,
// Qt's xcb platform and the window layer's routing to the controls. The
// gallery prints a line for each notification; the tests read those lines.
#include <gtest/gtest.h>

#include <QDir>
#include <memory>
#include <string>
#include <vector>

#include "tests/xdisplay/XSession.h"

namespace {

using xdisplay::Child;
using xdisplay::TestDisplay;
using xdisplay::XdoTool;

constexpr int kLineWaitMs = 8000;

class GalleryDrive : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    gallery_ = new Child;
    const bool started = gallery_->Start({GALLERY_PROGRAM, "--drive"},
                                         {"DISPLAY=" + TestDisplay(), "QT_QPA_PLATFORM=xcb"});
    ready_ = started && WaitFor("ready");
  }

  static void TearDownTestSuite() {
    if (gallery_) {
      gallery_->Send("quit");
      if (gallery_->Wait(3000) == -1) gallery_->Stop();
    }
    delete gallery_;
    gallery_ = nullptr;
  }

  void SetUp() override { ASSERT_TRUE(ready_) << "the gallery did not start:\n" << Log(); }

  static std::string Log() {
    std::string all;
    for (const std::string& l : log_) all += "  " + l + "\n";
    return all;
  }

  // Reads the gallery's lines until one equals want (true) or the wait ends.
  static bool WaitFor(const std::string& want) {
    std::string line;
    while (gallery_->ReadLine(&line, kLineWaitMs)) {
      log_.push_back(line);
      if (line == want) return true;
    }
    return false;
  }

  // The screen point of a spot of the gallery.
  static bool Locate(const std::string& spot, int n, int* x, int* y) {
    const std::string what = spot + " " + std::to_string(n);
    if (!gallery_->Send("locate " + what)) return false;
    std::string line;
    while (gallery_->ReadLine(&line, kLineWaitMs)) {
      log_.push_back(line);
      if (line == "none " + what) return false;
      const std::string prefix = "at " + what + " ";
      if (line.rfind(prefix, 0) == 0) return std::sscanf(line.c_str() + prefix.size(), "%d %d", x, y) == 2;
    }
    return false;
  }

  // Moves the pointer to the spot and clicks button (1 left, 3 right)
  // count times.
  static bool ClickAt(const std::string& spot, int n, int button = 1, int count = 1) {
    int x = 0, y = 0;
    if (!Locate(spot, n, &x, &y)) return false;
    std::vector<std::string> args{"mousemove", std::to_string(x), std::to_string(y), "click"};
    if (count > 1) {
      args.insert(args.end(), {"--repeat", std::to_string(count), "--delay", "60"});
    }
    args.push_back(std::to_string(button));
    return XdoTool(TestDisplay(), args);
  }

  static Child* gallery_;
  static bool ready_;
  static std::vector<std::string> log_;
};

Child* GalleryDrive::gallery_ = nullptr;
bool GalleryDrive::ready_ = false;
std::vector<std::string> GalleryDrive::log_;

TEST_F(GalleryDrive, ClickOnATreeLabelSelectsTheItem) {
  ASSERT_TRUE(ClickAt("tree-item", 102));
  EXPECT_TRUE(WaitFor("tree click")) << Log();
  EXPECT_TRUE(WaitFor("tree select 102")) << Log();
}

TEST_F(GalleryDrive, ExpandButtonAndDoubleClickToggleAGroup) {
  // The third group starts closed.
  ASSERT_TRUE(ClickAt("tree-button", 3));
  EXPECT_TRUE(WaitFor("tree expand 3")) << Log();
  ASSERT_TRUE(ClickAt("tree-item", 3, 1, 2));
  EXPECT_TRUE(WaitFor("tree dblclk")) << Log();
  EXPECT_TRUE(WaitFor("tree collapse 3")) << Log();
  ASSERT_TRUE(ClickAt("tree-item", 1, 1, 2));
  EXPECT_TRUE(WaitFor("tree collapse 1")) << Log();
}

TEST_F(GalleryDrive, ArrowKeysAndHomeMoveTheTreeCaret) {
  ASSERT_TRUE(ClickAt("tree-item", 104));
  ASSERT_TRUE(WaitFor("tree select 104")) << Log();
  ASSERT_TRUE(XdoTool(TestDisplay(), {"key", "Down"}));
  EXPECT_TRUE(WaitFor("tree select 105")) << Log();
  ASSERT_TRUE(XdoTool(TestDisplay(), {"key", "Home"}));
  EXPECT_TRUE(WaitFor("tree select 1")) << Log();
}

TEST_F(GalleryDrive, ClickOnAListRowSelectsIt) {
  ASSERT_TRUE(ClickAt("list-row", 4));
  EXPECT_TRUE(WaitFor("list select 4")) << Log();
}

TEST_F(GalleryDrive, TypingIntoTheListSelectsByTheBeginningOfTheText) {
  ASSERT_TRUE(ClickAt("list-row", 0));
  ASSERT_TRUE(WaitFor("list select 0")) << Log();
  // "2" picks 20001; "20" (or, after a long pause, a new search for "0"
  // that finds nothing) keeps it.
  ASSERT_TRUE(XdoTool(TestDisplay(), {"type", "--delay", "40", "20"}));
  EXPECT_TRUE(WaitFor("list select 2")) << Log();
}

TEST_F(GalleryDrive, CaptionAndTabClicksSwitchPanes) {
  ASSERT_TRUE(ClickAt("pane", 2));
  EXPECT_TRUE(WaitFor("pane 2")) << Log();
  ASSERT_TRUE(ClickAt("pane", 0));
  EXPECT_TRUE(WaitFor("pane 0")) << Log();
  ASSERT_TRUE(ClickAt("tab", 2));
  EXPECT_TRUE(WaitFor("tab 2")) << Log();
}

TEST_F(GalleryDrive, ButtonClickReportsItsCommand) {
  ASSERT_TRUE(ClickAt("button", 0));
  EXPECT_TRUE(WaitFor("button 0")) << Log();
}

TEST_F(GalleryDrive, RightClickOpensAPopupAndReportsTheChosenCommand) {
  ASSERT_TRUE(ClickAt("tree-item", 103, 3));
  ASSERT_TRUE(WaitFor("popup")) << Log();
  {
    const std::string path = std::string(UI_SAMPLE_DIR) + "/xdisplay_popup.png";
    QDir().mkpath(QString::fromStdString(UI_SAMPLE_DIR));
    ASSERT_TRUE(gallery_->Send("grab " + path));
    EXPECT_TRUE(WaitFor("grabbed " + path)) << Log();
  }
  // The third item of the caption menu: "关于".
  ASSERT_TRUE(ClickAt("menu-item", 2));
  EXPECT_TRUE(WaitFor("command 12778")) << Log();
}

TEST_F(GalleryDrive, PictureOfTheDisplay) {
  const std::string dir = UI_SAMPLE_DIR;
  QDir().mkpath(QString::fromStdString(dir));
  const std::string path = dir + "/xdisplay_gallery.png";
  ASSERT_TRUE(gallery_->Send("grab " + path));
  EXPECT_TRUE(WaitFor("grabbed " + path)) << Log();
}

}  // namespace
