// The emoticon table (brow.ini, pictures, animation steps) and the picker.
#include <gtest/gtest.h>

#include <QPainter>
#include <memory>

#include "app/chat/BrowManage.h"
#include "app/chat/BrowSelector.h"
#include "app/chat/MessageEdit.h"
#include "app/ui/Skin.h"
#include "app/ui/UiRuntime.h"
#include "app/ui/UiText.h"
#include "controls/include/IPictureObject.h"
#include "platform/Clock.h"
#include "tests/chat/ChatTestEnv.h"
#include "tests/support/TestSupport.h"

using namespace chattest;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// Checks the emoticon table and the picker laid over it. The table cases write a brow.ini into a
// temporary folder, let BrowManage read it, and compare entries, limits, warning boxes and
// animation steps. The picker cases share a fixture that fills a table for a BrowSelector; mouse
// messages and timer calls then change what is hovered, animated or sent to the owner window.
// Drawing loads a picture and painting makes cells pickable, so the tests draw or grab before they
// step frames or click.
struct TableCase {
  const char* name;
  std::string ini;
  int count;
  int limit;
  std::vector<std::vector<std::string>> expect;  // file, shortcut, tip of the first entries
};

TEST(BrowManageTest, ReadsTheTableByItsRules) {
  const std::string longToken(300, 'x');
  // Nine characters, 1500 more and the line end make 1510, too long for one read. The rest of the
  // line counts as an entry of its own, so that case expects 2 entries from a single line.
  const std::string longLine = "a.gif /a " + std::string(1500, 't') + "\n";
  // The first line holds the limit, the cell width and the cell height. A limit above the number
  // of lines is lowered to it (100 becomes 3), a smaller one stops the reading (2 of 3), and 0
  // still lets one entry in while the limit stays 0. A blank line takes an index with empty
  // strings, so c.gif keeps index 2.
  const std::vector<TableCase> cases = {
      {"limit above lines", "100 24 24\na.gif /a 甲\nb.gif /b 乙\nc.gif /c 丙\n", 3, 3, {{"a.gif", "/a", "甲"}}},
      {"limit below lines", "2\t24\t24\na.gif /a A\nb.gif /b B\nc.gif /c C\n", 2, 2, {{"a.gif", "/a", "A"}, {"b.gif", "/b", "B"}}},
      {"limit 0 reads one", "0 24 24\na.gif /a A\nb.gif /b B\n", 1, 0, {{"a.gif", "/a", "A"}}},
      {"blank line", "5 24 24\na.gif /a A\n\nc.gif /c C\n", 3, 3, {{"a.gif", "/a", "A"}, {"", "", ""}, {"c.gif", "/c", "C"}}},
      {"fourth token", "5 24 24\na.gif /a A extra words\n", 1, 1, {{"a.gif", "/a", "A"}}},
      {"missing tokens", "5 24\na.gif\n", 1, 1, {{"a.gif", "", ""}}},
      {"long token cut", "5 24 24\n" + longToken + " /a A\n", 1, 1, {{std::string(255, 'x'), "/a", "A"}}},
      {"long line split", "5 24 24\n" + longLine, 2, 2, {{"a.gif", "/a", std::string(255, 't')}}},
  };
  TempDir dir;
  for (const TableCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir.File("brow.ini"), c.ini);
    // A new table each round, so nothing left from the case before can satisfy the checks.
    BrowManage table;
    ASSERT_EQ(table.ReadTable(dir.File("brow.ini").c_str()), 1);
    EXPECT_EQ(table.GetCount(), c.count);
    EXPECT_EQ(table.GetReadLimit(), c.limit);
    EXPECT_EQ(table.GetCellWidth(), 24);
    for (size_t i = 0; i < c.expect.size(); ++i) {
      EXPECT_EQ(table.GetFileName(int(i)), c.expect[i][0]);
      EXPECT_EQ(table.GetShortcut(int(i)), c.expect[i][1]);
      EXPECT_EQ(table.GetTip(int(i)), c.expect[i][2]);
    }
    // Outside the range the getters return null, while an entry with missing tokens returns empty
    // strings.
    EXPECT_EQ(table.GetFileName(-1), nullptr);
    EXPECT_EQ(table.GetShortcut(table.GetCount()), nullptr);
  }
  // A missing number reads as 0.
  WriteFile(dir.File("brow.ini"), "5 24\na.gif /a A\n");
  BrowManage table;
  table.ReadTable(dir.File("brow.ini").c_str());
  EXPECT_EQ(table.GetCellHeight(), 0);
}

// A null path makes ReadTable fail silently; the two failed Loads, of an absent file and of an
// empty one, each show a box. So three failures leave two boxes, and the table, empty before,
// still counts 0.
TEST(BrowManageTest, FailedLoadWarnsAndKeepsTheTable) {
  BoxRecorder boxes;
  TempDir dir;
  BrowManage table;
  EXPECT_EQ(table.ReadTable(nullptr), 0);
  EXPECT_EQ(table.Load(dir.File("missing.ini").c_str(), dir.path().c_str()), 0);
  WriteFile(dir.File("empty.ini"), "");
  EXPECT_EQ(table.Load(dir.File("empty.ini").c_str(), dir.path().c_str()), 0);
  ASSERT_EQ(boxes.boxes.size(), 2u);
  EXPECT_EQ(boxes.boxes[0].text, "装载表情配置信息出错");
  EXPECT_EQ(boxes.boxes[0].caption, "Zavi");
  // MB_ICONWARNING is 0x30 and shares its bits with the error and question icons, so the masked
  // value must equal it whole; a check for nonzero would pass for those too.
  EXPECT_EQ(boxes.boxes[0].type & MB_ICONWARNING, UINT(MB_ICONWARNING));
  EXPECT_EQ(table.GetCount(), 0);
}

TEST(BrowManageTest, GifDelaysDriveTheAnimationSteps) {
  const std::string gif = GifWithDelays({RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)}, {10, 0, 5});
  TempDir dir;
  WriteFile(dir.File("brow.ini"), "2 24 24\nanim.gif /a A\nstill.gif /s S\n");
  WriteFile(dir.File("anim.gif"), gif);
  WriteFile(dir.File("still.gif"), GifWithDelays({RGB(1, 2, 3)}, {10}));
  BrowManage table;
  ASSERT_EQ(table.Load(dir.File("brow.ini").c_str(), dir.path().c_str()), 1);
  CImageDC dc(30, 30);
  table.DrawEmoticon(&dc, 0, POINT{0, 0});
  table.DrawEmoticon(&dc, 1, POINT{0, 0});
  ASSERT_EQ(table.FrameCount(0), 3);
  // Each frame shows for its delay in 10 ms steps; 0 counts as 1.
  std::vector<int> shown;
  int steps = 0;
  // 16 ticks are one full round, 10 + 1 + 5, so the current frame is 0 again afterwards.
  for (int i = 0; i < 16; ++i) {
    ++steps;
    if (table.Tick(0)) {
      shown.push_back(steps);
      steps = 0;
    }
  }
  EXPECT_EQ(shown, (std::vector<int>{10, 1, 5}));
  EXPECT_EQ(table.CurrentFrame(0), 0);
  table.Tick(0);
  EXPECT_EQ(table.ResetFrame(0), 0);  // still on the first frame
  // Ten ticks leave the first frame whether or not the reset kept the tick counted before it, so
  // the next ResetFrame has something to take back and returns 1.
  for (int i = 0; i < 10; ++i) table.Tick(0);
  EXPECT_EQ(table.ResetFrame(0), 1);
  EXPECT_EQ(table.CurrentFrame(0), 0);
  // A still picture never animates; indexes outside do nothing.
  for (int i = 0; i < 50; ++i) EXPECT_EQ(table.Tick(1), 0);
  EXPECT_EQ(table.Tick(-1), 0);
  EXPECT_EQ(table.Tick(2), 0);
  table.DrawEmoticon(&dc, 2, POINT{0, 0});
  // Clear drops the pictures but keeps the entries read from brow.ini, hence no image and still a
  // count of 2.
  table.Clear();
  EXPECT_EQ(table.GetImage(0), nullptr);
  EXPECT_EQ(table.GetCount(), 2);
}

// Three calls return null but only two warn: the file that cannot be loaded and the control that
// cannot be created. Index 5, outside the table, fails without a box.
TEST(BrowManageTest, PictureControlsReportTheirFailures) {
  UseFakeControls();
  BoxRecorder boxes;
  TempDir dir;
  WriteFile(dir.File("brow.ini"), "2 24 24\nok.gif /a A\nmissing.gif /b B\n");
  WriteFile(dir.File("ok.gif"), GifWithDelays({RGB(1, 2, 3)}, {10}));
  BrowManage table;
  ASSERT_EQ(table.Load(dir.File("brow.ini").c_str(), dir.path().c_str()), 1);
  IPictureObject* p = table.CreatePictureControl(0);
  ASSERT_NE(p, nullptr);
  // The caller owns a reference to the control; without this Release the count of living pictures
  // would not end at 0.
  p->Release();
  EXPECT_EQ(table.CreatePictureControl(1), nullptr);
  EXPECT_EQ(table.CreatePictureControl(5), nullptr);
  Stats().failPictureCreate = true;
  EXPECT_EQ(table.CreatePictureControl(0), nullptr);
  Stats().failPictureCreate = false;
  ASSERT_EQ(boxes.boxes.size(), 2u);
  EXPECT_EQ(boxes.boxes[0].text, "装载动漫表情失败");
  EXPECT_EQ(boxes.boxes[1].text, "缺少显示动漫表情的控件");
  EXPECT_EQ(Stats().picturesAlive, 0);
}

// ----- the picker -----

class PickerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseFakeControls();
    WriteFile(dir.File("brow.ini"), ini);
  }
  // Writes count entries with square cells; index 5 reads "e5.gif /e5 tip&5". No picture files are
  // made, so animation tests use ShowPicker instead. A failed ASSERT leaves only this helper, and
  // the test body runs on.
  void Load(int count, int cell) {
    std::string text = std::to_string(count) + " " + std::to_string(cell) + " " + std::to_string(cell) + "\n";
    for (int i = 0; i < count; ++i) text += "e" + std::to_string(i) + ".gif /e" + std::to_string(i) + " tip&" + std::to_string(i) + "\n";
    WriteFile(dir.File("brow.ini"), text);
    ASSERT_EQ(table.Load(dir.File("brow.ini").c_str(), dir.path().c_str()), 1);
  }
  // A shown, painted picker over two emoticons with the given pictures.
  BrowSelector& ShowPicker(const std::string& aGif, const std::string& bGif) {
    WriteFile(pics.File("brow.ini"), "2 24 24\na.gif /a A\nb.gif /b B\n");
    WriteFile(pics.File("a.gif"), aGif);
    WriteFile(pics.File("b.gif"), bGif);
    // EXPECT, because gtest's ASSERT needs a function that returns void.
    EXPECT_EQ(table.Load(pics.File("brow.ini").c_str(), pics.path().c_str()), 1);
    shown = std::make_unique<BrowSelector>(&table);
    POINT at{0, 0};
    EXPECT_TRUE(shown->Create(&at, &shownOwner));
    shown->ShowWindow(SW_SHOW);
    (void)shown->grab();
    return *shown;
  }
  TempDir dir;
  std::string ini;
  BrowManage table;
  TempDir pics;
  RecorderWnd shownOwner;
  // Declared last and so destroyed first, while the table and the owner window it was given still
  // exist.
  std::unique_ptr<BrowSelector> shown;
};

TEST_F(PickerTest, GeometryAndHitTests) {
  Load(20, 24);
  BrowSelector picker(&table);
  EXPECT_EQ(picker.Grid().Width(), 330);
  EXPECT_EQ(picker.Grid().Height(), 193);
  // Cells lie 26 apart, 12 to a row: index 13 is row 1, column 1, at 10 + 26 = 36 and 29 + 26 =
  // 55.
  const RECT c0 = picker.Grid().Cell(0), c13 = picker.Grid().Cell(13);
  EXPECT_EQ(c0.left, 10);
  EXPECT_EQ(c0.top, 29);
  EXPECT_EQ(c13.left, 36);
  EXPECT_EQ(c13.top, 55);
  const EmoticonGrid& g = picker.Grid();
  EXPECT_EQ(g.HitTest(12, 26, 20), -1);                // title band
  EXPECT_EQ(g.HitTest(c0.left + 1, c0.top + 1, 20), 0);
  EXPECT_EQ(g.HitTest(c0.right, c0.top + 1, 20), -1);  // gap
  EXPECT_EQ(g.HitTest(c13.left, c13.top, 20), 13);
  // The last argument bounds the indexes that can be hit: the same point is nothing with 20 cells
  // and index 20 with 72.
  const RECT c20 = g.Cell(20);
  EXPECT_EQ(g.HitTest(c20.left + 1, c20.top + 1, 20), -1);  // the 21st of 20
  EXPECT_EQ(g.HitTest(c20.left + 1, c20.top + 1, 72), 20);
}

TEST_F(PickerTest, ClickSendsTheIndexAndHides) {
  Load(100, 24);
  RecorderWnd owner;
  BrowSelector picker(&table);
  POINT at{10, 20};
  ASSERT_TRUE(picker.Create(&at, &owner));
  picker.ShowWindow(SW_SHOW);
  const QImage shot = picker.grab().toImage();  // paints: 72 cells drawn of 100
  EXPECT_EQ(picker.CellsDrawn(), 72);
  const RECT c13 = picker.Grid().Cell(13);
  // The button press alone picks; no release is needed. The owner has its message, with the index
  // in wParam, by the time SendMessage returns.
  picker.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(c13.left + 2, c13.top + 2));
  ASSERT_EQ(owner.notes.size(), 1u);
  EXPECT_EQ(owner.notes[0].msg, UINT(WM_USER + 103));
  EXPECT_EQ(owner.notes[0].wParam, WPARAM(13));
  EXPECT_FALSE(picker.IsWindowVisible());
  // Emoticons 72 to 99 cannot be picked: no cell reaches them.
  EXPECT_EQ(picker.HitTest(picker.Grid().Cell(71).left + 1, picker.Grid().Cell(71).top + 1), 71);
  // The tip keeps the caption convention, and the user sees one "&".
  EXPECT_EQ(picker.TipText(5), "tip\r&&5");
  TOOLINFO ti;
  EXPECT_EQ(picker.OnToolHitTest(CPoint(c13.left + 1, c13.top + 1), &ti), 13);
  NMTTDISPINFOA a{};
  // Asks for the text as a tooltip control would, with the id that OnToolHitTest gave for this
  // cell in idFrom.
  a.hdr.code = TTN_NEEDTEXTA;
  a.hdr.idFrom = 13;
  picker.SendMessage(WM_NOTIFY, 13, reinterpret_cast<LPARAM>(&a));
  ASSERT_NE(a.lpszText, nullptr);
  EXPECT_EQ(std::string(a.lpszText), "tip\r&&13");
  EXPECT_EQ(StripPrefixMarks(AnsiToQString(a.lpszText)), QStringLiteral("tip&13"));
}

TEST_F(PickerTest, TheHoverTimerRunsOnlyWhileThePickerIsShown) {
  Load(100, 24);
  RecorderWnd owner;
  BrowSelector picker(&table);
  POINT at{10, 20};
  // Made hidden with its chat window: nothing wakes the program for it.
  ASSERT_TRUE(picker.Create(&at, &owner));
  auto ticking = [&picker] { return uiinternal::KillWindowTimer(&picker, 1); };  // kills it if it runs
  EXPECT_FALSE(ticking());
  picker.ShowWindow(SW_SHOW);
  EXPECT_TRUE(ticking());
  // The check above killed the timer, so hiding and showing starts a new one. Without that the
  // last check would pass even if the pick stopped nothing.
  picker.ShowWindow(SW_HIDE);
  picker.ShowWindow(SW_SHOW);
  (void)picker.grab();  // painted: its cells can be picked
  const RECT c13 = picker.Grid().Cell(13);
  picker.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(c13.left + 2, c13.top + 2));  // picked: hidden
  EXPECT_FALSE(picker.IsWindowVisible());
  EXPECT_FALSE(ticking());
}

TEST_F(PickerTest, HoverChangeResetsTheAnimationAndRepaints) {
  // With a delay of 1 every tick is a frame step, so one TimerProc after the picture is loaded
  // reaches frame 1.
  const std::string gif = GifWithDelays({RGB(255, 0, 0), RGB(0, 255, 0)}, {1, 1});
  BrowSelector& picker = ShowPicker(gif, gif);
  const RECT c0 = picker.Grid().Cell(0), c1 = picker.Grid().Cell(1);
  picker.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(c0.left + 1, c0.top + 1));
  picker.TimerProc();  // the hovered cell becomes the animated one
  EXPECT_EQ(picker.Animated(), 0);
  (void)picker.grab();  // draws the animated picture: loads it
  picker.TimerProc();   // a frame step
  EXPECT_EQ(table.CurrentFrame(0), 1);
  picker.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(c1.left + 1, c1.top + 1));
  picker.TimerProc();
  EXPECT_EQ(picker.Animated(), 1);
  EXPECT_EQ(table.CurrentFrame(0), 0);  // the first emoticon is back on its first frame
}

// Left open, the picker wakes the program only for what it shows: nothing
// while no cell is under the mouse or the picture under it is still, and a
// wake-up per frame for a picture whose frames stay 400 ms.
TEST_F(PickerTest, TheHoverAnimationWakesOnlyForAFrameDue) {
  ScopedTestClock clock;
  BrowSelector& picker = ShowPicker(GifWithDelays({RGB(255, 0, 0), RGB(0, 255, 0)}, {40, 40}),
                                    GifWithDelays({RGB(0, 0, 255)}, {0}));
  bool ok = false;
  // Lets the timers started by showing the picker run out first, so the count that follows covers
  // only the idle state.
  testsupport::RunWindowTimers(clock.clock(), 100, &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(testsupport::RunWindowTimers(clock.clock(), 10000), 0u);

  const RECT c0 = picker.Grid().Cell(0), c1 = picker.Grid().Cell(1);
  picker.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(c0.left + 1, c0.top + 1));
  // Time for the hover to be noticed and the picture to be drawn, and so loaded, before wake-ups
  // are counted.
  testsupport::RunWindowTimers(clock.clock(), 1000);
  ASSERT_TRUE(table.IsLoaded(0));
  const int frame = table.CurrentFrame(0);
  // 4000 ms at 400 ms a frame are 10 steps, an even number over two frames, so the same frame
  // shows again; one more step must show the other.
  EXPECT_EQ(testsupport::RunWindowTimers(clock.clock(), 4000), 10u);
  EXPECT_EQ(table.CurrentFrame(0), frame);
  EXPECT_EQ(testsupport::RunWindowTimers(clock.clock(), 400), 1u);
  EXPECT_NE(table.CurrentFrame(0), frame);

  picker.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(c1.left + 1, c1.top + 1));
  testsupport::RunWindowTimers(clock.clock(), 100);
  EXPECT_EQ(table.CurrentFrame(0), 0);  // left, the first emoticon is back on its first frame
  EXPECT_EQ(testsupport::RunWindowTimers(clock.clock(), 10000), 0u);
}

}  // namespace
