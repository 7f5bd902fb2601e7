// The kit's controls under the window system's own input: mouse and key
// events are handed to the top-level window (as the platform delivers
// them), so Qt's routing to the child under the cursor, the window layer's
// capture and leave rules, the scroll position and the controls' child
// widgets all take part, unlike the message-level tests.
#include <gtest/gtest.h>

#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>
#include <string>
#include <vector>

#include "app/ui/UiRuntime.h"
#include "app/uikit/Buttons.h"
#include "app/uikit/ListCtrl.h"
#include "app/uikit/MenuEx.h"
#include "app/uikit/Panes.h"
#include "app/uikit/TreeCtrlEx.h"
#include "platform/Clock.h"
#include "tests/uikit/UiTestEnv.h"

using namespace uikittest;

namespace {

// The top-level window: records notifications, context menus and the
// messages of buttons.
class Host : public CWnd {
 public:
  // Notification lines in the order they arrive. Some tests compare the whole vector, so an extra
  // or reordered line fails them just as a missing one does.
  std::vector<std::string> log;

 protected:
  // 3000 is the message the button tests pass to Create. It is logged on its way through and still
  // handed to the base class.
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == 3000) log.push_back("button");
    return CWnd::WindowProc(msg, wParam, lParam);
  }
  // Turns a notification into one line, "<control id> <what>", such as "2004 click". A code
  // without a case leaves the text empty and adds no line, but is still answered with TRUE and a
  // zero result.
  BOOL OnNotify(WPARAM id, LPARAM lParam, LRESULT* result) override {
    const auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    std::string what;
    switch (hdr->code) {
      case NM_CLICK: what = "click"; break;
      case NM_DBLCLK: what = "dblclk"; break;
      case NM_RCLICK: what = "rclick"; break;
      case NM_RETURN: what = "return"; break;
      // Tree items are named in the log by the data number given at insertion, so a line does not
      // depend on the row an item happens to be in.
      case TVN_SELCHANGED:
        what = "select " + std::to_string(reinterpret_cast<const NMTREEVIEW*>(hdr)->itemNew.lParam);
        break;
      // One code covers both directions; the item's new state tells whether it was opened or
      // closed.
      case TVN_ITEMEXPANDED: {
        const auto* nm = reinterpret_cast<const NMTREEVIEW*>(hdr);
        what = std::string((nm->itemNew.state & TVIS_EXPANDED) ? "expand " : "collapse ") +
               std::to_string(nm->itemNew.lParam);
        break;
      }
      case LVN_ITEMCHANGED: {
        const auto* nm = reinterpret_cast<const NMLISTVIEW*>(hdr);
        // Only the change from unselected to selected counts. Moving from row 1 to row 2 therefore
        // logs "row 2" alone, and the deselection of row 1 adds nothing.
        if ((nm->uNewState & LVIS_SELECTED) && !(nm->uOldState & LVIS_SELECTED))
          what = "row " + std::to_string(nm->iItem);
        break;
      }
      default: break;
    }
    if (!what.empty()) log.push_back(std::to_string(id) + " " + what);
    *result = 0;
    return TRUE;
  }
  // Logged without a control id, unlike the notifications.
  void OnContextMenu(CWnd*, CPoint) override { log.push_back("context"); }
};

// Supplies the drag rules and records the outcome: children may be dragged, groups may not, and a
// child cannot be dropped on the group it is already in.
class DragTree : public CTreeCtrlEx {
 public:
  HTREEITEM dropped = nullptr, droppedOn = nullptr;
  std::vector<std::string> renames;
  BOOL CanDrag(HTREEITEM item) override { return GetParentItem(item) != nullptr; }
  BOOL CanDrop(HTREEITEM dragged, HTREEITEM& target) override {
    // The target is passed by reference and rewritten: a child under the pointer stands for its
    // group. The comparison below relies on this, since it compares group with group.
    if (HTREEITEM p = GetParentItem(target)) target = p;
    return target != GetParentItem(dragged);
  }
  // The target can be null, when the mouse is released outside the lines, so it is stored and
  // never dereferenced.
  BOOL OnDrop(HTREEITEM dragged, HTREEITEM target) override {
    dropped = dragged;
    droppedOn = target;
    return TRUE;
  }
  BOOL OnEndRename(HTREEITEM, const char* text) override {
    // A null text is recorded as a marker, because a std::string must not be built from a null
    // pointer.
    renames.push_back(text ? text : "(null)");
    return TRUE;
  }
};

// Builds a host window with a tree of three groups of three for each test. Mouse and key events go
// to the host's QWindow, so points have to be in the host's coordinates, not the child's.
class KitInput : public ::testing::Test {
 protected:
  void SetUp() override {
    host.Create("", WS_POPUP | WS_VISIBLE, CRect(40, 40, 540, 440), nullptr, 0);
    tree.Create(WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_LINESATROOT, CRect(10, 10, 210, 110),
                &host, 2004);
    // With 20-pixel rows the 100-pixel tree shows five at a time; the scrolling test counts on
    // this.
    tree.SetItemHeight(20);
    // The counter runs on across the groups: group 1 holds 100 to 102, group 2 holds 103 to 105,
    // group 3 holds 106 to 108. The groups' own data is 1 to 3, so every number names a single
    // item.
    int data = 100;
    for (int g = 1; g <= 3; ++g) {
      groups[g - 1] = Add(("组" + std::to_string(g)).c_str(), g, TVI_ROOT);
      for (int i = 0; i < 3; ++i, ++data) Add(("人" + std::to_string(data)).c_str(), data, groups[g - 1]);
    }
    tree.Expand(groups[0], TVE_EXPAND);  // rows: 组1 100 101 102 组2 组3
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    // Drops what building and expanding the tree logged, so a test sees just its own events.
    host.log.clear();
    win = host.windowHandle();
    ASSERT_NE(win, nullptr);
  }
  void TearDown() override {
    // A failed ASSERT in the middle of a drag leaves the test early with the mouse still captured;
    // releasing it here keeps that from reaching the next test.
    ReleaseCapture();
    host.DestroyWindow();
  }
  HTREEITEM Add(const char* text, LPARAM data, HTREEITEM parent) {
    return tree.InsertItem(TVIF_TEXT | TVIF_PARAM, text, 0, 0, 0, 0, data, parent, TVI_LAST);
  }
  // Searches the tree's rows, so an item inside a closed group is not found and gives null. Expand
  // the group first.
  HTREEITEM ItemOf(int data) {
    for (int r = 0; r < tree.GetRowCount(); ++r)
      if (int(tree.GetItemData(tree.GetItemAtRow(r))) == data) return tree.GetItemAtRow(r);
    return nullptr;
  }
  // A point of the top-level window over the named part of an item's row.
  QPoint TreePoint(int data, UINT part = TVHT_ONITEMLABEL) {
    // Finds the part by trying each x along the middle of the row until the hit test names it, so
    // no indent or column width is written into the tests. The result is valid for the current
    // scroll position and expansion only; take it again after either changes.
    HTREEITEM item = ItemOf(data);
    CRect rc;
    if (!item || !tree.GetItemRect(item, &rc, FALSE)) return QPoint(-1, -1);
    const int y = rc.top + rc.Height() / 2;
    for (int x = 0; x < rc.right; ++x) {
      UINT flags = 0;
      // Two pixels further in than the first hit, to stay off the edge of the part.
      if (tree.HitTest(POINT{x, y}, &flags) == item && (flags & part))
        return tree.mapTo(&host, QPoint(x + 2, y));
    }
    return QPoint(-1, -1);
  }
  // Looks for the exact line anywhere in the log; it says nothing about order or repeats.
  bool Logged(const std::string& line) const {
    return std::find(host.log.begin(), host.log.end(), line) != host.log.end();
  }
  // A notch is 120, and a negative delta scrolls down. The event is sent synchronously, so the new
  // position can be checked straight after the call.
  void Wheel(const QPoint& at, int delta) {
    QWheelEvent e(at, host.mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(win, &e);
  }

  // Members are destroyed in reverse order, so the tree goes before the host. Keep this order: a
  // QWidget deletes the children it still has, and the tree is not on the heap.
  Host host;
  DragTree tree;
  HTREEITEM groups[3]{};
  QWindow* win = nullptr;
};

TEST_F(KitInput, TreeClickSelectsAndButtonAndDoubleClickToggle) {
  QTest::mouseClick(win, Qt::LeftButton, {}, TreePoint(101));
  EXPECT_TRUE(Logged("2004 click"));
  EXPECT_TRUE(Logged("2004 select 101"));
  EXPECT_EQ(tree.GetSelectedItem(), ItemOf(101));
  EXPECT_TRUE(tree.hasFocus() || QApplication::focusWidget() == &tree);
  EXPECT_EQ(GetCapture(), nullptr) << "the press's capture ends with the release";

  // The button column of the closed second group opens it.
  QTest::mouseClick(win, Qt::LeftButton, {}, TreePoint(2, TVHT_ONITEMBUTTON));
  EXPECT_TRUE(Logged("2004 expand 2"));
  // A double-click on a group's label closes it again.
  host.log.clear();
  QTest::mouseDClick(win, Qt::LeftButton, {}, TreePoint(2));
  EXPECT_TRUE(Logged("2004 dblclk"));
  EXPECT_TRUE(Logged("2004 collapse 2"));
  EXPECT_FALSE(tree.GetItemState(groups[1], TVIS_EXPANDED));
}

TEST_F(KitInput, TreeClickAfterScrollingHitsTheLineUnderTheCursor) {
  tree.Expand(groups[1], TVE_EXPAND);
  tree.Expand(groups[2], TVE_EXPAND);  // 12 rows, 5 show
  Wheel(tree.mapTo(&host, QPoint(50, 50)), -120);
  EXPECT_EQ(tree.GetTopRow(), 3) << "a notch scrolls three rows";
  // The top row is now 3 and 104 is row 6, so the click lands on the fourth line shown. Without
  // the scroll offset it would select row 3, which is 102.
  QTest::mouseClick(win, Qt::LeftButton, {}, TreePoint(104));
  EXPECT_EQ(tree.GetSelectedItem(), ItemOf(104));
  // Two notches would go up six rows, but only three lie above, so the position stops at 0.
  Wheel(tree.mapTo(&host, QPoint(50, 50)), 240);
  EXPECT_EQ(tree.GetTopRow(), 0);
}

TEST_F(KitInput, TreeRightClickNotifiesThenAsksTheParentForItsMenu) {
  QTest::mouseClick(win, Qt::RightButton, {}, TreePoint(100));
  // The whole log is compared, so this also shows that a right click sends no selection change or
  // left click.
  EXPECT_EQ(host.log, (std::vector<std::string>{"2004 rclick", "context"}));
}

// From 100 the keys go to 101, then to the last row, group 3, up to group 2 and home to group 1.
// Groups 2 and 3 are closed, so their children are stepped over.
TEST_F(KitInput, TreeKeysMoveTheCaret) {
  QTest::mouseClick(win, Qt::LeftButton, {}, TreePoint(100));
  host.log.clear();
  QTest::keyClick(win, Qt::Key_Down);
  QTest::keyClick(win, Qt::Key_End);
  QTest::keyClick(win, Qt::Key_Up);
  QTest::keyClick(win, Qt::Key_Home);
  QTest::keyClick(win, Qt::Key_Return);
  EXPECT_EQ(host.log, (std::vector<std::string>{"2004 select 101", "2004 select 3", "2004 select 2",
                                                "2004 select 1", "2004 return"}));
}

TEST_F(KitInput, TreeDragKeepsTheMouseAndDropsOutsideTheStartingGroup) {
  ScopedTestClock clock;
  // Expanded before the two points are taken, since it changes the rows. Group 2 is row 4, the
  // last line that still fits in the tree.
  tree.Expand(groups[1], TVE_EXPAND);  // 组2 with 103..105 below 组1's lines
  const QPoint from = TreePoint(100);
  const QPoint to = TreePoint(2);
  QTest::mousePress(win, Qt::LeftButton, {}, from);
  clock.Advance(150);  // past the 100 ms a drag must wait after the press
  QTest::mouseMove(win, from + QPoint(10, 10));
  ASSERT_TRUE(tree.IsDragging());
  EXPECT_EQ(GetCapture(), &tree);
  // Moved over another window and released there: the tree still gets it.
  QTest::mouseMove(win, to);
  EXPECT_EQ(tree.GetDropTarget(), groups[1]);
  QTest::mouseRelease(win, Qt::LeftButton, {}, QPoint(400, 300));
  EXPECT_FALSE(tree.IsDragging());
  EXPECT_EQ(tree.dropped, ItemOf(100));
  EXPECT_EQ(tree.droppedOn, nullptr) << "released outside the lines: no target";
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(KitInput, RenameEditorTakesChineseFromTheInputMethod) {
  tree.BeginRename(ItemOf(101), 8);
  QLineEdit* le = tree.GetEdit()->LineEdit();
  ASSERT_NE(le, nullptr);
  PumpUiEvents();
  // Key clicks are sent to the window and Qt passes them to the focus widget, so without this
  // focus the Return below would not reach the editor.
  ASSERT_EQ(QApplication::focusWidget(), le);
  QInputMethodEvent preedit(QStringLiteral("ni"), {});
  QCoreApplication::sendEvent(le, &preedit);
  QInputMethodEvent commit;
  // The preedit "ni" is only displayed and never becomes part of the text. The commit carries the
  // final characters and asks to replace as many as the editor held, so the new name must stand
  // alone.
  commit.setCommitString(QString::fromUtf8(u8"你好"), 0, le->text().size());
  QCoreApplication::sendEvent(le, &commit);
  EXPECT_EQ(tree.GetEdit()->GetWindowTextString(), "你好");
  // Return commits: the focus goes back to the tree, which ends the rename.
  QTest::keyClick(win, Qt::Key_Return);
  PumpUiEvents();
  EXPECT_EQ(tree.renames, std::vector<std::string>{"你好"});
}

TEST_F(KitInput, ListRowsAnswerClicksDoubleClicksAndKeys) {
  CListCtrl list;
  list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SINGLESEL, CRect(220, 10, 480, 110), &host, 1092);
  list.SetExtendedStyle(LVS_EX_FULLROWSELECT);
  list.InsertColumn(0, "名字", LVCFMT_LEFT, 200);
  for (int r = 0; r < 12; ++r) list.InsertItem(r, ("行" + std::to_string(r)).c_str());
  PumpUiEvents();
  // Asks for the row's rectangle at each call, because scrolling moves it. The row has to be in
  // view for the point to hit it.
  auto rowPoint = [&](int row) {
    CRect rc;
    list.GetItemRect(row, &rc);
    return list.mapTo(&host, QPoint(rc.left + 20, rc.top + rc.Height() / 2));
  };
  QTest::mouseClick(win, Qt::LeftButton, {}, rowPoint(2));
  EXPECT_TRUE(Logged("1092 row 2"));
  EXPECT_TRUE(Logged("1092 click"));
  QTest::mouseDClick(win, Qt::LeftButton, {}, rowPoint(3));
  EXPECT_TRUE(Logged("1092 dblclk"));
  EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 3);
  QTest::keyClick(win, Qt::Key_End);
  EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 11);
  EXPECT_GT(list.GetTopIndex(), 0) << "the last row scrolled into view";
  QTest::keyClick(win, Qt::Key_Up);
  EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 10);
  QTest::keyClick(win, Qt::Key_Home);
  EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 0);
  EXPECT_EQ(list.GetTopIndex(), 0);
  Wheel(rowPoint(0), -120);
  EXPECT_GT(list.GetTopIndex(), 0);
}

// Typing into the list selects the row whose first column begins with what
// was typed; Chinese arrives as the GBK bytes of WM_CHAR.
TEST_F(KitInput, ListTypingSelectsTheRowThatBeginsWithIt) {
  ScopedTestClock clock;
  CListCtrl list;
  list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SINGLESEL, CRect(220, 10, 480, 110), &host, 1056);
  list.InsertColumn(0, "用户名", LVCFMT_LEFT, 120);
  list.InsertColumn(1, "Zavi号", LVCFMT_LEFT, 120);
  // Chosen for the cases below: names differing in case, a name that begins another (张三 and 张三丰),
  // and a last row starting with b for the search to wrap past.
  const char* names[] = {"anna", "Bob", "bobby", "carol", "张三", "张三丰", "dave", "erin", "bert"};
  for (int r = 0; r < 9; ++r) {
    list.InsertItem(r, names[r]);
    list.SetItemText(r, 1, ("1000" + std::to_string(r)).c_str());
  }
  PumpUiEvents();
  const QPoint first = list.mapTo(&host, QPoint(20, list.GetHeaderHeight() + list.GetRowHeight() / 2));
  QTest::mouseClick(win, Qt::LeftButton, {}, first);
  ASSERT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 0);
  host.log.clear();

  // The first b selects Bob, row 1; "bo" and "bob" still fit it, so nothing changes; the fourth
  // letter moves on to bobby. Four keys thus log two rows.
  for (const char c : std::string("bobb")) QTest::keyClick(win, c);
  EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 2) << "\"bobb\": bobby";
  EXPECT_EQ(list.GetSelectedCount(), 1u);
  // Past the pause the next key starts a new search; otherwise the letters would be added to
  // "bobb".
  clock.Advance(TypeAhead::kPauseMs + 1);
  // A repeated letter steps through the rows that begin with it, starting after the selected one:
  // bert in row 8, then Bob in row 1.
  for (const char c : std::string("bb")) QTest::keyClick(win, c);
  EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 1) << "after bobby: bert, then round to Bob";
  clock.Advance(TypeAhead::kPauseMs + 1);
  // Text that no key names (what an input method commits, one key event a
  // character).
  for (const QChar c : QString::fromUtf8(u8"张三丰"))
    QTest::sendKeyEvent(QTest::Click, win, Qt::Key_unknown, QString(c), Qt::NoModifier);
  EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 5);
  EXPECT_GE(5, list.GetTopIndex());
  EXPECT_LT(5, list.GetTopIndex() + list.GetCountPerPage()) << "the row is scrolled into view";
  clock.Advance(TypeAhead::kPauseMs + 1);
  for (const char c : std::string("1000")) QTest::keyClick(win, c);
  EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 5) << "only the first column is searched";
  // Rows 1 and 2 come from "bobb", 8 and 1 from "bb", 4 and 5 from the Chinese name, whose first
  // two characters already fit 张三. The digits match no first column and add nothing.
  EXPECT_EQ(host.log, (std::vector<std::string>{"1056 row 1", "1056 row 2", "1056 row 8", "1056 row 1",
                                                "1056 row 4", "1056 row 5"}));
}

TEST_F(KitInput, ButtonHoversLeavesAndSendsItsMessage) {
  CBtnWnd btn;
  btn.Create(&host, CRect(220, 150, 300, 180), "按钮", 3000);
  btn.ShowWindow(SW_SHOW);
  PumpUiEvents();
  QTest::mouseMove(win, QPoint(240, 160));
  EXPECT_EQ(btn.GetState(), 1) << "hover";
  QTest::mouseMove(win, QPoint(400, 350));
  // Lets the leave reach the button before its state is read.
  PumpUiEvents();
  EXPECT_EQ(btn.GetState(), 0) << "left";
  QTest::mouseMove(win, QPoint(240, 160));
  QTest::mousePress(win, Qt::LeftButton, {}, QPoint(240, 160));
  EXPECT_EQ(btn.GetState(), 2) << "pressed";
  QTest::mouseRelease(win, Qt::LeftButton, {}, QPoint(240, 160));
  EXPECT_TRUE(Logged("button"));
}

// A menu button that appears under a resting pointer (no move reaches it)
// still answers the click: the press itself finds the pointer over it.
TEST_F(KitInput, MenuButtonAnswersAClickWithoutAMoveFirst) {
  CMenuStatic add;
  ASSERT_TRUE(add.Create(CRect(220, 150, 300, 172), &host, 3000));
  add.SetText("添加", 3, 0, 0x9C5A2B, TRUE);
  host.SetActiveWindow();
  const QPoint at(240, 160);
  QTest::mouseMove(win, at);  // over the host: the button is not shown yet
  add.ShowWindow(SW_SHOW);
  PumpUiEvents();
  // Checks the premise: had a move already reached the button, the click below would prove
  // nothing.
  ASSERT_FALSE(add.IsHover());
  QTest::mouseClick(win, Qt::LeftButton, {}, at);
  EXPECT_TRUE(Logged("button"));
  EXPECT_TRUE(add.IsHover());
}

TEST_F(KitInput, PaneCaptionsAndTabsSwitchOnRealClicks) {
  CWnd stackHost;
  stackHost.Create(nullptr, WS_CHILD | WS_VISIBLE, CRect(220, 200, 420, 380), &host, 0);
  auto* stack = new CStackedWndCtrl;
  stack->Create(nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 180), &stackHost, 0);
  for (int i = 0; i < 3; ++i) {
    auto* cap = new CRubricWnd;
    cap->Create(("窗格" + std::to_string(i)).c_str(), WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 25), stack,
                UINT(i));
    auto* body = new CWnd;
    body->Create(nullptr, WS_CHILD, CRect(0, 0, 10, 10), stack, UINT(10 + i));
    stack->AddPane(cap, body);
  }
  PumpUiEvents();
  CWnd* caption = stack->GetPaneCaption(2);
  QTest::mouseClick(win, Qt::LeftButton, {}, caption->mapTo(&host, QPoint(50, 12)));
  int open = 0;
  // The open flag comes back through the pointer; the returned window is not needed here.
  stack->GetPaneWnd(2, &open);
  EXPECT_EQ(open, 1);
  stack->GetPaneWnd(0, &open);
  EXPECT_EQ(open, 0);
  stackHost.DestroyWindow();
  delete stack;

  CWndContainers tabs;
  tabs.Create(CRect(10, 150, 200, 390), &host);
  // Declared after the container, so they are destroyed before it.
  CWnd paneA, paneB;
  paneA.Create(nullptr, WS_CHILD, CRect(0, 0, 1, 1), &tabs, 1);
  paneB.Create(nullptr, WS_CHILD, CRect(0, 0, 1, 1), &tabs, 2);
  tabs.AddTab(&paneA, 1, 0, 0, "甲");
  tabs.AddTab(&paneB, 2, 0, 0, "乙");
  tabs.SelectPane(1);
  PumpUiEvents();
  // The tabs run down the strip: both points share x 17, and the second tab's lies 41 pixels below
  // the first's, at y 61 instead of 20.
  const QPoint second = tabs.mapTo(&host, QPoint(17, 41 + 20));
  QTest::mouseMove(win, second);
  QTest::mouseClick(win, Qt::LeftButton, {}, second);
  EXPECT_EQ(tabs.GetSelectedId(), 2);
  EXPECT_TRUE(paneB.isVisible());
  EXPECT_FALSE(paneA.isVisible());
  // A press after the pointer has left the strip (a tooltip came up over it)
  // still takes the tab under it.
  const QPoint first = tabs.mapTo(&host, QPoint(17, 20));
  QTest::mouseMove(win, first);
  // Sent by hand, since the pointer itself stays where it is. The strip must then work out the tab
  // from the press position, not from an earlier hover.
  tabs.SendMessage(WM_MOUSELEAVE);
  PumpUiEvents();
  QTest::mouseClick(win, Qt::LeftButton, {}, first);
  EXPECT_EQ(tabs.GetSelectedId(), 1);
  EXPECT_TRUE(paneA.isVisible());
}

}  // namespace
