// Stacked and tabbed panes, the list control, the progress and voice bars,
// link areas, the skinned static and the login animation.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/ui/Dialog.h"
#include "app/ui/Skin.h"
#include "app/ui/UiRuntime.h"
#include "app/uikit/Bars.h"
#include "app/uikit/Buttons.h"
#include "app/uikit/Links.h"
#include "app/uikit/ListCtrl.h"
#include "app/uikit/Panes.h"
#include "app/uikit/TreeCtrl.h"
#include "platform/Clock.h"
#include "tests/uikit/UiTestEnv.h"
#include "tests/support/TestSupport.h"

using namespace uikittest;

namespace {

// Drives panes, a list, bars, links, an animation and a skinned static with synthetic mouse input,
// timer ticks and sent messages, then checks their state, child geometry and painted pixels. A
// Host window is the parent throughout; its window procedure records what reaches it before normal
// handling, so a test can see which commands and notifications a child let out. The pane and list
// tests share a fixture that shows the host and destroys it after the test body, while the others
// create and destroy their own. The records pile up as long as a host lives, so a test clears
// them, looks at the last entry or counts from an empty start.
class Host : public CWnd {
 public:
  std::vector<std::pair<UINT, WPARAM>> got;
  std::vector<UINT> notes;

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg >= WM_USER || msg == WM_COMMAND) got.emplace_back(msg, wParam);
    // WM_NOTIFY lies below WM_USER, so the test above misses it. Only the code is kept, since the
    // header belongs to the sender and may be gone after the call.
    if (msg == WM_NOTIFY) notes.push_back(reinterpret_cast<NMHDR*>(lParam)->code);
    return CWnd::WindowProc(msg, wParam, lParam);
  }
};

class PanesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host.Create(nullptr, WS_OVERLAPPED, CRect(0, 0, 200, 300), nullptr, 0);
    host.ShowWindow(SW_SHOW);
  }
  void TearDown() override { host.DestroyWindow(); }
  Host host;
};

// The position is relative to the parent window, and right and bottom are exclusive: a body from
// 50 to 275 is 225 high.
CRect Geometry(CWnd* w) { return CRect::FromQRect(w->geometry()); }

TEST_F(PanesTest, StackedPanesSwitchAndResize) {
  CStackedWndCtrl stack;
  stack.Create(nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 300), &host, 1);
  std::vector<CRubricWnd*> captions;
  std::vector<CWnd*> bodies;
  for (int i = 0; i < 3; ++i) {
    auto* cap = new CRubricWnd;
    // The 10 x 10 size is a placeholder that the stack's layout must replace. The body below is
    // created without WS_VISIBLE, so whether it shows is up to the stack.
    cap->Create("  pane", WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), &stack, UINT(i));
    auto* body = new CWnd;
    body->Create(nullptr, WS_CHILD, CRect(0, 0, 10, 10), &stack, UINT(100 + i));
    EXPECT_EQ(stack.AddPane(cap, body), i);
    captions.push_back(cap);
    bodies.push_back(body);
  }
  int open = -1;
  // The first pane added is open without any click. The out parameter tells open from closed, and
  // an index past the end gives null.
  EXPECT_EQ(stack.GetPaneWnd(0, &open), bodies[0]);
  EXPECT_EQ(open, 1);
  EXPECT_TRUE(captions[0]->IsSelected());
  EXPECT_EQ(stack.GetPaneWnd(3), nullptr);
  EXPECT_EQ(stack.GetPaneCaption(1), captions[1]);
  // A click on the second caption opens it: captions at 0, 25 and 275,
  // the open content at 50, 225 high.
  Mouse(*captions[1], WM_LBUTTONUP, 5, 5);
  stack.GetPaneWnd(1, &open);
  EXPECT_EQ(open, 1);
  stack.GetPaneWnd(0, &open);
  EXPECT_EQ(open, 0);
  EXPECT_EQ(Geometry(captions[0]).top, 0);
  EXPECT_EQ(Geometry(captions[1]).top, 25);
  EXPECT_EQ(Geometry(captions[2]).top, 275);
  // Three captions of 25 take 75 of the 300 pixels, which leaves 225. Captions up to the open one
  // stack from the top, those after it from the bottom.
  EXPECT_EQ(Geometry(bodies[1]), CRect(0, 50, 200, 275));
  EXPECT_TRUE(bodies[0]->isHidden());
  EXPECT_TRUE(captions[1]->IsSelected());
  EXPECT_FALSE(captions[0]->IsSelected());
  // The open pane's caption again: nothing changes.
  EXPECT_EQ(stack.SendMessage(WM_RUBRIC_CLICK, reinterpret_cast<WPARAM>(captions[1]->m_hWnd)), 0);
  EXPECT_EQ(Geometry(bodies[1]), CRect(0, 50, 200, 275));
  // The parent grows: the open content takes the new room.
  host.MoveWindow(0, 0, 200, 400);
  // The stack is resized by its own call; its layout follows its own size. At 400 high the content
  // gets 400 - 75 = 325, hence 50 to 375.
  stack.MoveWindow(0, 0, 200, 400);
  EXPECT_EQ(Geometry(captions[2]).top, 375);
  EXPECT_EQ(Geometry(bodies[1]), CRect(0, 50, 200, 375));
  // Messages passed on: navigation to the parent, 0x47C to the first caption.
  host.got.clear();
  stack.SendMessage(WM_RUBRIC_NAVIGATE, 3);
  ASSERT_FALSE(host.got.empty());
  EXPECT_EQ(host.got.back(), std::make_pair(WM_RUBRIC_NAVIGATE, WPARAM(3)));
  stack.SendMessage(WM_STACK_REFRESH, 0, 0);
  // The queue is pumped before the check, so the message may travel on to the host by post as well
  // as by direct send.
  PumpUiEvents();
  EXPECT_EQ(host.got.back(), std::make_pair(WM_STACK_REFRESH, WPARAM(0)));
  stack.DestroyWindow();
}

TEST_F(PanesTest, TabbedPanes) {
  ImageList pictures;
  // Red is the index times 10, so a painted pixel tells which picture was used. The largest, 24 *
  // 10 = 240, still fits a byte.
  for (int i = 0; i < 25; ++i) {
    QImage img(i < 14 ? 30 : 4, i < 14 ? 30 : 4, QImage::Format_RGB32);
    img.fill(ColorFromRef(RGB(uint8_t(i * 10), 77, 77)));
    pictures.Add(img, 0xFF00FF, 1);
  }
  CWndContainers tabs;
  ASSERT_TRUE(tabs.Create(CRect(0, 0, 200, 300), &host));
  tabs.SetImageList(&pictures);
  // Declared after the tab window, so both panes are destroyed before their parent; the picture
  // list, declared earlier, outlives them all.
  CWnd a, b;
  a.Create(nullptr, WS_CHILD, CRect(0, 0, 1, 1), &tabs, 11);
  b.Create(nullptr, WS_CHILD, CRect(0, 0, 1, 1), &tabs, 12);
  tabs.AddTab(&a, 7, 0, 0, "联系人");
  // One tab: no strip, the pane gets everything.
  tabs.SelectPane(7);
  EXPECT_EQ(Geometry(&a), CRect(0, 0, 200, 300));
  EXPECT_EQ(tabs.TabFromPoint(CPoint(5, 5)), -1);
  tabs.AddTab(&b, 8, 0, 3, "聊天室");
  tabs.SelectPane(7);
  // With a second tab the strip appears: the pane starts 34 pixels past the 3-pixel margin, at 37,
  // and keeps 3 free on the other sides.
  EXPECT_EQ(Geometry(&a), CRect(3 + 34, 3, 197, 297));
  EXPECT_EQ(tabs.GetSelectedId(), 7);
  // This is the room in the strip, not the number of tabs: 300 / 41 is 7 in whole tabs, less 2
  // gives 5, though only two exist.
  EXPECT_EQ(tabs.GetVisibleTabCount(), 300 / 41 - 2);
  // Tabs are 41 high, so y 45 falls in the second one. At x 35 the point is past the tab but still
  // left of the pane at 37.
  EXPECT_EQ(tabs.TabFromPoint(CPoint(5, 45)), 1);
  EXPECT_EQ(tabs.TabFromPoint(CPoint(35, 45)), -1);
  // Hover and press switch the pane; a press on the selected tab nothing.
  Mouse(tabs, WM_MOUSEMOVE, 5, 45);
  EXPECT_EQ(tabs.GetHotIndex(), 1);
  EXPECT_EQ(Pixel(Grab(tabs), 17, 61), RGB(50, 77, 77));  // hover picture 5
  Mouse(tabs, WM_LBUTTONDOWN, 5, 45, MK_LBUTTON);
  EXPECT_EQ(tabs.GetSelectedId(), 8);
  EXPECT_TRUE(a.isHidden());
  EXPECT_FALSE(b.isHidden());
  Mouse(tabs, WM_MOUSEMOVE, 5, 45);
  Mouse(tabs, WM_LBUTTONDOWN, 5, 45, MK_LBUTTON);
  EXPECT_EQ(tabs.GetSelectedId(), 8);
  EXPECT_EQ(tabs.FindTabWindow(7), &a);
  // Stepping stops at the ends. From index 1 forward stays at 1, and the second step back stays at
  // 0 where wrapping would give 1.
  tabs.StepForward();
  EXPECT_EQ(tabs.GetSelectedIndex(), 1);
  tabs.StepBack();
  tabs.StepBack();
  EXPECT_EQ(tabs.GetSelectedIndex(), 0);
  // Tooltips with "&".
  tabs.SetTabText(8, "A&B");
  TOOLINFO ti;
  // The tool id is the tab's id, not its index, and the same id comes back in the text request
  // below.
  EXPECT_EQ(tabs.OnToolHitTest(CPoint(5, 45), &ti), 8);
  EXPECT_EQ(CRect(ti.rect), CRect(1, 41, 36, 82));
  NMTTDISPINFOA req{};
  req.hdr.code = TTN_NEEDTEXTA;
  req.hdr.idFrom = 8;
  tabs.SendMessage(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&req));
  // The ampersand is doubled because a tooltip takes a single one as a mnemonic prefix.
  EXPECT_EQ(std::string(req.lpszText), "A\r&&B");
  // Tab 7 is the selected one here. Removing it selects no neighbour: one tab is left and the
  // selected id is -1.
  tabs.RemoveTab(7);
  EXPECT_EQ(tabs.GetTabCount(), 1);
  EXPECT_EQ(tabs.GetSelectedId(), -1);
}

TEST_F(PanesTest, ListControlRowsSelectionAndFont) {
  CListCtrlEx list;
  ASSERT_TRUE(list.Create(WS_VISIBLE | LVS_REPORT | LVS_SHOWSELALWAYS, CRect(0, 0, 200, 120), &host, 1056));
  list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
  list.InsertColumn(0, "用户名", LVCFMT_LEFT, 80);
  list.InsertColumn(1, "Zavi号", LVCFMT_LEFT, 80);
  for (int i = 0; i < 10; ++i) {
    const int row = list.InsertItem(i, ("user" + std::to_string(i)).c_str());
    list.SetItemText(row, 1, std::to_string(1000 + i).c_str());
    list.SetItemData(row, DWORD_PTR(500 + i));
  }
  EXPECT_EQ(list.GetItemText(3, 1), "1003");
  EXPECT_EQ(list.GetItemData(3), 503u);
  // Row height follows the font.
  CFont font;
  font.Create(12, FW_MEDIUM, "宋体");
  list.SetFont(&font);
  EXPECT_EQ(list.GetRowHeight(), 12);
  CFont big;
  big.Create(20, FW_MEDIUM, "宋体");
  list.SetFont(&big);
  EXPECT_EQ(list.GetRowHeight(), 20);
  // Back to the 12-pixel font, because rowY below counts on rows of that height.
  list.SetFont(&font);
  // Click, Ctrl-click, Shift-click.
  const int header = list.GetHeaderHeight();
  auto rowY = [&](int row) { return header + row * 12 + 5; };
  // x 100 is in the second column, which spans 80 to 160, so the click selects only because
  // full-row selection is on.
  Mouse(list, WM_LBUTTONDOWN, 100, rowY(1), MK_LBUTTON);
  EXPECT_EQ(list.GetSelectedCount(), 1u);
  EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 1);
  // The plain click left its anchor at row 1, so Shift takes rows 1 to 4. The Ctrl-click then
  // toggles row 2 out, leaving 1, 3 and 4.
  Mouse(list, WM_LBUTTONDOWN, 100, rowY(4), MK_LBUTTON | MK_SHIFT);
  EXPECT_EQ(list.GetSelectedCount(), 4u);
  Mouse(list, WM_LBUTTONDOWN, 100, rowY(2), MK_LBUTTON | MK_CONTROL);
  EXPECT_EQ(list.GetSelectedCount(), 3u);
  std::vector<int> chosen;
  POSITION pos = list.GetFirstSelectedItemPosition();
  while (pos) chosen.push_back(list.GetNextSelectedItem(pos));
  EXPECT_EQ(chosen, (std::vector<int>{1, 3, 4}));
  // The change notification is searched for, not expected at a fixed place; NM_CLICK must be the
  // last, after the selection has changed.
  EXPECT_NE(std::find(host.notes.begin(), host.notes.end(), LVN_ITEMCHANGED), host.notes.end());
  EXPECT_EQ(host.notes.back(), NM_CLICK);
  // The selected row is highlighted across the full row.
  const QImage img = Grab(list);
  // x 150 is clear of the short text in the second column, so the pixel shows the row's
  // background.
  EXPECT_EQ(Pixel(img, 150, rowY(1)), GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_EQ(Pixel(img, 150, rowY(2)), 0xFFFFFFu);
  // Scrolling keeps rows in range; deleting fixes the selection indices.
  list.EnsureVisible(9);
  // With the header, 120 pixels hold fewer than ten rows of 12, so showing row 9 must scroll.
  EXPECT_GT(list.GetTopIndex(), 0);
  list.DeleteItem(0);
  EXPECT_EQ(list.GetItemText(0, 0), "user1");
  // Rows 1, 3 and 4 were selected; with row 0 gone they are 0, 2 and 3, so the selection has to
  // move with its items.
  EXPECT_TRUE(list.GetItemState(0, LVIS_SELECTED));
  list.DeleteAllItems();
  EXPECT_EQ(list.GetItemCount(), 0);
  EXPECT_EQ(list.GetTopIndex(), 0);
  // Dialog templates make it by class name.
  RegisterKitControlClasses();
  DialogTemplate t;
  t.id = 30002;
  t.style = WS_POPUP;
  t.cx = 100;
  t.cy = 100;
  t.items.push_back(DialogItemTemplate{"SysListView32", "", 1092, 0, 0, 50, 50, LVS_REPORT});
  t.items.push_back(DialogItemTemplate{"SysTreeView32", "", 1019, 0, 50, 50, 50, 0});
  RegisterDialogTemplate(t);
  CDialog dlg(30002);
  ASSERT_TRUE(dlg.Create(30002));
  // The class name in the template decides which C++ type is created, and the casts check that.
  EXPECT_NE(dynamic_cast<CListCtrl*>(dlg.GetDlgItem(1092)), nullptr);
  EXPECT_NE(dynamic_cast<CTreeCtrl*>(dlg.GetDlgItem(1019)), nullptr);
  dlg.DestroyWindow();
}

TEST(BarsTest, ProgressBarCounterFillAndAnimation) {
  ScopedTestClock clock;
  Host host;
  host.Create(nullptr, WS_OVERLAPPED, CRect(0, 0, 300, 100), nullptr, 0);
  CProgressBar bar;
  ASSERT_TRUE(bar.Create(CRect(0, 0, 200, 20), &host, 1));
  // Until SetShowProgress the bar shows a fixed text instead of the counter.
  EXPECT_EQ(bar.GetDisplayText(), "正在连接服务器....");
  EXPECT_TRUE(bar.IsStopped());
  struct Case {
    uint32_t total, current;
    const char* text;
    int fill;
  };
  // The fill is width * current / total, limited to the width: 300 of 100 would be 600 pixels and
  // gives 200. For the 40 MB case 200 * 31457280 is 6291456000, more than 32 bits hold, while the
  // right answer is 150. A total of 0 must give 0 without dividing.
  const Case cases[] = {
      {1000, 500, "500/1000 B", 100}, {2048, 1024, "1.0/2.0 K", 100}, {0, 0, "0/0 B", 0},
      {1023, 1023, "1023/1023 B", 200},
      // 40 MB over a 200-pixel bar: no overflow, and never past the end.
      {40u << 20, 30u << 20, "30720.0/40960.0 K", 150}, {100, 300, "300/100 B", 200},
  };
  bar.SetShowProgress(TRUE);
  for (const Case& c : cases) {
    // Setting the total starts the count again. Without that, the second case would carry over 500
    // bytes and show 1.5 K, not 1.0.
    bar.SetTotal(c.total);
    bar.AddProgress(c.current);
    EXPECT_EQ(bar.GetDisplayText(), c.text);
    EXPECT_EQ(bar.FillWidth(200), c.fill) << c.text;
  }
  bar.SetTotal(1000);
  bar.AddProgress(500);
  QImage img = Grab(bar);
  EXPECT_EQ(Pixel(img, 90, 10), skin::kProgressFill);
  EXPECT_EQ(Pixel(img, 150, 10), skin::kProgressBack);
  // Animation: frames advance on timer 203 only while started; a stopped
  // bar has no timer at all, so that it never wakes the program.
  clock.Advance(1000);
  PumpUiEvents();
  EXPECT_EQ(bar.GetFrame(), 0);
  // KillTimer serves as a probe: it returns false when no such timer is set.
  EXPECT_FALSE(bar.KillTimer(CProgressBar::kTimerId));
  bar.Start();
  clock.Advance(CProgressBar::kTimerMs);
  EXPECT_TRUE(PumpUiUntil([&] { return bar.GetFrame() == 1; }, testsupport::kLongWaitMs));
  // These ticks are sent directly and need no clock. With the real one before them that makes
  // seven, and 7 modulo 5 is 2.
  for (int i = 0; i < 6; ++i) bar.SendMessage(WM_TIMER, CProgressBar::kTimerId);
  EXPECT_EQ(bar.GetFrame(), 2);  // seven steps of five frames
  bar.Stop();
  EXPECT_EQ(bar.GetFrame(), 0);
  EXPECT_FALSE(bar.KillTimer(CProgressBar::kTimerId));
  // A tick that arrives after Stop, as one already queued could, must not move the frame.
  bar.SendMessage(WM_TIMER, CProgressBar::kTimerId);
  EXPECT_EQ(bar.GetFrame(), 0);
  bar.SetFrameCount(0);  // no frames: the timer does nothing
  bar.Start();
  bar.SendMessage(WM_TIMER, CProgressBar::kTimerId);
  EXPECT_EQ(bar.GetFrame(), 0);
  host.DestroyWindow();
}

TEST(BarsTest, VoiceTimeBarAtItsLimits) {
  Host host;
  host.Create(nullptr, WS_OVERLAPPED, CRect(0, 0, 300, 100), nullptr, 0);
  AudioWnd bar;
  ASSERT_TRUE(bar.Create(CRect(0, 0, 120, 20), &host));
  EXPECT_EQ(bar.GetDlgCtrlID(), 7003);
  // A new bar stands at its limit of 60, shown as 0:60 and not 1:00. Values are clamped to 0 to
  // 60, and seconds below ten are padded with a space.
  EXPECT_EQ(bar.GetLabel(), "0:60");
  bar.SetValue(-3);
  EXPECT_EQ(bar.GetValue(), 0);
  EXPECT_EQ(bar.GetLabel(), "0: 0");
  CImageDC dc(120, 20);
  bar.Paint(dc);
  EXPECT_EQ(PixelRef(dc.Image(), 3, 3), 0xFFFFFFu);  // no fill
  EXPECT_EQ(PixelRef(dc.Image(), 0, 10), 0xCE9E84u);  // the border
  bar.SetValue(90);
  EXPECT_EQ(bar.GetLabel(), "0:60");
  bar.Paint(dc);
  EXPECT_EQ(PixelRef(dc.Image(), 115, 3), 0xF7D594u);  // full
  bar.SetValue(30);
  // 120 pixels for 60 seconds is 2 a second, so 30 ends the fill at 60: x 59 is filled, x 61 is
  // not. The image still holds the full bar, so Paint must also clear the unfilled part.
  bar.Paint(dc);
  EXPECT_EQ(PixelRef(dc.Image(), 59, 3), 0xF7D594u);
  EXPECT_EQ(PixelRef(dc.Image(), 61, 3), 0xFFFFFFu);
  bar.SetValue(5);
  EXPECT_EQ(bar.GetLabel(), "0: 5");
  bar.Reset();
  EXPECT_EQ(bar.GetValue(), 60);
  host.DestroyWindow();
}

TEST(LinksTest, LinkAreasHitTestHoverAndCommands) {
  Host host;
  host.Create(nullptr, WS_OVERLAPPED, CRect(0, 0, 300, 100), nullptr, 0);
  CHyperLinkWnd links;
  ASSERT_TRUE(links.Create(CRect(0, 0, 300, 60), &host));
  CLinkList& l = links.Links();
  l.SetItem(1, "注册", 10, 10, 0xFF0000, 0x0000FF, CLinkList::kVisible | CLinkList::kSeparator);
  l.SetItem(2, "hidden", 100, 10, 0, 0, 0);
  l.SetItem(3, "一个很长很长很长的链接", 150, 30, 0, 0, CLinkList::kVisible | CLinkList::kFixedRect);
  l.SetItemRect(3, CRect(150, 30, 200, 46));
  // Only a link with kFixedRect accepts a rectangle; the rectangle read back for link 1 below
  // comes from its text instead.
  l.SetItemRect(1, CRect(0, 0, 99, 99));  // not fixed: refused
  // Before the first draw a free link has no area.
  EXPECT_EQ(l.HitTest(12, 12), 0);
  // Grabbing paints the window, and it is the painting that measures a free link and gives it its
  // hit area.
  Grab(links);
  CRect r;
  ASSERT_TRUE(l.GetItemRect(1, &r));
  EXPECT_EQ(r, CRect(10, 10, 34, 22));  // two characters of 12 pixels
  EXPECT_EQ(l.HitTest(12, 12), 1);
  EXPECT_EQ(l.HitTest(110, 12), 0);  // invisible
  EXPECT_EQ(l.HitTest(160, 35), 3);
  // The text changes, the hit area stays until the link is set again.
  l.SetItemText(1, "注册新帐号");
  Grab(links);
  // The new text is five characters, 10 to 70, but the old area ends at 34, so x 40 misses.
  // Setting the link again and drawing it makes the same point hit.
  EXPECT_EQ(l.HitTest(40, 12), 0);
  l.SetItem(1, "注册新帐号", 10, 10, 0xFF0000, 0x0000FF, CLinkList::kVisible);
  Grab(links);
  EXPECT_EQ(l.HitTest(40, 12), 1);
  EXPECT_EQ(l.GetItemText(9), nullptr);
  // Hover follows the mouse; a press on a link is a command.
  Mouse(links, WM_MOUSEMOVE, 12, 12);
  EXPECT_EQ(l.GetHover(), 1);
  // A press away from the links sends nothing, so the one command counted below comes from the
  // press on link 1, whose id is its low word.
  Mouse(links, WM_LBUTTONDOWN, 250, 50, MK_LBUTTON);
  EXPECT_TRUE(host.got.empty());
  Mouse(links, WM_LBUTTONDOWN, 12, 12, MK_LBUTTON);
  ASSERT_EQ(host.got.size(), 1u);
  EXPECT_EQ(host.got[0].first, UINT(WM_COMMAND));
  EXPECT_EQ(LOWORD(host.got[0].second), 1);
  host.DestroyWindow();
}

TEST(LinksTest, LoginAnimationNeedsEightFrames) {
  Host host;
  host.Create(nullptr, WS_OVERLAPPED, CRect(0, 0, 300, 100), nullptr, 0);
  CAnimateWnd anim;
  ASSERT_TRUE(anim.Create(CRect(0, 0, 40, 40), &host));
  // Each picture is all key colour except one pixel at x = 2 * i, with its own blue of 100 + i, so
  // every picture that gets drawn leaves a separate mark.
  auto frames = [](int n) {
    auto list = std::make_unique<ImageList>();
    for (int i = 0; i < n; ++i) {
      QImage img(20, 20, QImage::Format_RGB32);
      img.fill(ColorFromRef(0xFF00FF));
      img.setPixelColor(i * 2, 10, ColorFromRef(RGB(0, 0, uint8_t(100 + i))));
      list->Add(img, 0xFF00FF, 1);
    }
    return list;
  };
  auto eight = frames(8);
  anim.SetImageList(eight.get());
  // Eight pictures plus the empty frame 0 make nine frames; -1 means not started.
  EXPECT_EQ(anim.GetFrameCount(), 9);
  EXPECT_EQ(anim.GetFrame(), -1);
  anim.Start(100);
  EXPECT_TRUE(anim.IsRunning());
  CImageDC dc(40, 40);
  anim.Paint(dc);  // frame 0 shows nothing
  EXPECT_EQ(PixelRef(dc.Image(), 10, 20), 0xFFFFFFu);
  for (int i = 0; i < 3; ++i) anim.SendMessage(WM_TIMER, CAnimateWnd::kTimerId);
  anim.Paint(dc);  // frames 0 to 2 drawn over each other
  // A 20-pixel picture centred in 40 starts at 10, so picture i marks x 10 + 2 * i. After three
  // ticks pictures 0 to 2 are drawn and picture 3, at 16, is not.
  EXPECT_EQ(PixelRef(dc.Image(), 10 + 2, 20), RGB(0, 0, 101));
  EXPECT_EQ(PixelRef(dc.Image(), 10 + 4, 20), RGB(0, 0, 102));
  EXPECT_EQ(PixelRef(dc.Image(), 10 + 6, 20), 0xFFFFFFu);
  for (int i = 0; i < 6; ++i) anim.SendMessage(WM_TIMER, CAnimateWnd::kTimerId);
  // Three and six ticks are nine, one full round of the frames 0 to 8.
  EXPECT_EQ(anim.GetFrame(), 0);  // wrapped after 8
  // With one picture too few or too many nothing is drawn, even after five ticks that would show
  // marks with eight.
  for (int n : {7, 9}) {
    auto other = frames(n);
    anim.SetImageList(other.get());
    anim.Start(100);
    for (int i = 0; i < 5; ++i) anim.SendMessage(WM_TIMER, CAnimateWnd::kTimerId);
    CImageDC white(40, 40);
    anim.Paint(white);
    EXPECT_EQ(white.Image().copy(0, 0, 40, 40), [] {
      QImage w(40, 40, QImage::Format_RGB32);
      w.fill(Qt::white);
      return w;
    }()) << n;
  }
  anim.SetImageList(eight.get());
  anim.Stop();
  EXPECT_EQ(anim.GetFrame(), -1);
  EXPECT_FALSE(anim.IsRunning());
  host.DestroyWindow();
}

TEST(LinksTest, SkinStaticTakesThePictureShape) {
  Host host;
  host.Create(nullptr, WS_OVERLAPPED, CRect(0, 0, 300, 100), nullptr, 0);
  // A 30 x 20 picture: a key-coloured (230..255, 0, 230..255) frame around
  // a blue centre.
  WriteSkinBitmap("Login\\Shape.bmp", 30, 20, RGB(240, 0, 240), RECT{5, 5, 25, 15}, RGB(0, 0, 255));
  CSkinStatic st;
  ASSERT_TRUE(st.Create(nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 30, 20), &host, 5));
  ASSERT_TRUE(st.LoadPicture(SkinFilePath("Login\\Shape.bmp").c_str()));
  // The picture's key colour cuts the window's shape: 240 is within the accepted range, so the
  // frame is outside the mask and the centre, from 5,5 to 25,15, inside.
  EXPECT_FALSE(st.mask().contains(QPoint(1, 1)));
  EXPECT_TRUE(st.mask().contains(QPoint(10, 10)));
  EXPECT_EQ(Pixel(Grab(st), 10, 10), RGB(0, 0, 255));
  // Commands at the static reach its parent first.
  st.SendMessage(WM_COMMAND, MAKEWPARAM(77, 0), 0);
  // Exactly one record: the static passes the command on once.
  ASSERT_EQ(host.got.size(), 1u);
  EXPECT_EQ(LOWORD(host.got[0].second), 77);
  host.DestroyWindow();
}

}  // namespace
