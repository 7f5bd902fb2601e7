// The tree window and the owner-drawn tree: mouse notifications, the
// multi-selection, painting hooks, sorting, renaming, dragging, tooltips.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <memory>
#include <string>
#include <vector>

#include "app/ui/UiRuntime.h"
#include "app/uikit/TreeCtrlEx.h"
#include "platform/Clock.h"
#include "tests/uikit/UiTestEnv.h"

using namespace uikittest;

namespace {

// A parent window that records the tree's notifications.
class Parent : public CWnd {
 public:
  std::vector<UINT> codes;
  LRESULT answer = 0;
  UINT answerCode = 0;
  std::vector<CPoint> contextMenus;

 protected:
  BOOL OnNotify(WPARAM, LPARAM lParam, LRESULT* result) override {
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    codes.push_back(hdr->code);
    *result = hdr->code == answerCode ? answer : 0;
    return TRUE;
  }
  void OnContextMenu(CWnd*, CPoint p) override { contextMenus.push_back(p); }
};

// A tree that records its hooks, sorts by data and moves dropped lines.
class TestTree : public CTreeCtrlEx {
 public:
  std::vector<std::string> calls;
  std::vector<CRect> rects;
  int clientIconWidth = 0;
  int distanceIconWidth = 0;
  BOOL dragAllowed = TRUE;
  BOOL renameAnswer = TRUE;
  std::vector<std::string> renames;
  HTREEITEM dropped = nullptr, droppedOn = nullptr;
  bool moveOnDrop = true;

  int CompareItems(DWORD_PTR a, DWORD_PTR b) override {
    calls.push_back("cmp");
    return int(a) - int(b);
  }
  BOOL OnEndRename(HTREEITEM, const char* text) override {
    renames.push_back(text ? text : "(null)");
    return renameAnswer;
  }
  void DrawSelection(TreeDrawContext& ctx, const CRect& r) override {
    calls.push_back("sel:" + GetItemText(ctx.item));
    CTreeCtrlEx::DrawSelection(ctx, r);
  }
  void DrawItemExtra(TreeDrawContext&, const CRect& r, HTREEITEM item) override {
    calls.push_back("extra:" + GetItemText(item));
    rects.push_back(r);
  }
  void DrawItemImage(TreeDrawContext& ctx, const CRect& r, HTREEITEM item) override {
    calls.push_back("image");
    CTreeCtrlEx::DrawItemImage(ctx, r, item);
  }
  void DrawClientIcon(TreeDrawContext&, const CRect& r, HTREEITEM, int& w) override {
    calls.push_back("client");
    rects.push_back(r);
    w = clientIconWidth;
  }
  void DrawDistanceIcon(TreeDrawContext&, const CRect& r, HTREEITEM, int& w) override {
    calls.push_back("distance");
    rects.push_back(r);
    w = distanceIconWidth;
  }
  void DrawItemText(TreeDrawContext& ctx, const CRect& r, HTREEITEM item) override {
    calls.push_back("text");
    rects.push_back(r);
    CTreeCtrlEx::DrawItemText(ctx, r, item);
  }
  BOOL CanDrag(HTREEITEM item) override { return dragAllowed && GetParentItem(item) != nullptr; }
  // Lines drop into groups: a line as target means its group.
  BOOL CanDrop(HTREEITEM dragged, HTREEITEM& target) override {
    if (HTREEITEM p = GetParentItem(target)) target = p;
    return target != GetParentItem(dragged);
  }
  BOOL OnDrop(HTREEITEM dragged, HTREEITEM target) override {
    dropped = dragged;
    droppedOn = target;
    if (moveOnDrop && target) {
      CopyItem(dragged, target);
      DeleteItem(dragged);
    }
    return TRUE;
  }
};

class TreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    parent.Create(nullptr, WS_OVERLAPPED, CRect(0, 0, 300, 300), nullptr, 0);
    tree.Create(WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_LINESATROOT, CRect(0, 0, 200, 100),
                &parent, 2004);
    tree.SetItemHeight(20);
    g1 = Add("g1", 4, TVI_ROOT);
    a = Add("a", 101, g1);
    b = Add("b", 102, g1);
    g2 = Add("g2", 5, TVI_ROOT);
    c = Add("c", 201, g2);
    tree.Expand(g1, TVE_EXPAND);
    tree.Expand(g2, TVE_EXPAND);  // rows: g1 a b g2 c
  }
  HTREEITEM Add(const char* text, LPARAM data, HTREEITEM parentItem) {
    return tree.InsertItem(TVIF_TEXT | TVIF_PARAM, text, 0, 0, 0, 0, data, parentItem, TVI_LAST);
  }
  std::string Texts(HTREEITEM p) {
    std::string s;
    for (HTREEITEM h = tree.GetChildItem(p); h; h = tree.GetNextSiblingItem(h))
      s += tree.GetItemText(h) + ",";
    return s;
  }
  int RowY(HTREEITEM item) {
    CRect r;
    tree.GetItemRect(item, &r, TRUE);
    return r.top + 5;
  }
  int LabelX(HTREEITEM item) {
    CRect r;
    tree.GetItemRect(item, &r, TRUE);
    return r.left + 2;
  }

  Parent parent;
  TestTree tree;
  HTREEITEM g1, a, b, g2, c;
};

TEST_F(TreeTest, MouseClicksNotifyThenSelect) {
  parent.codes.clear();  // the first expansions notified
  // A click on a label: NM_CLICK on release, then the selection.
  Mouse(tree, WM_LBUTTONDOWN, LabelX(a), RowY(a), MK_LBUTTON);
  EXPECT_TRUE(parent.codes.empty());
  Mouse(tree, WM_LBUTTONUP, LabelX(a), RowY(a));
  EXPECT_EQ(parent.codes, (std::vector<UINT>{NM_CLICK, TVN_SELCHANGING, TVN_SELCHANGED}));
  EXPECT_EQ(tree.GetSelectedItem(), a);
  // The parent answering NM_CLICK with 1 keeps the caret where it was.
  parent.codes.clear();
  parent.answerCode = NM_CLICK;
  parent.answer = 1;
  Mouse(tree, WM_LBUTTONDOWN, LabelX(b), RowY(b), MK_LBUTTON);
  Mouse(tree, WM_LBUTTONUP, LabelX(b), RowY(b));
  EXPECT_EQ(tree.GetSelectedItem(), a);
  // The button column toggles at once.
  parent.answer = 0;
  parent.codes.clear();
  Mouse(tree, WM_LBUTTONDOWN, 10, RowY(g1), MK_LBUTTON);
  EXPECT_FALSE(tree.GetItemState(g1, TVIS_EXPANDED));
  EXPECT_EQ(parent.codes.front(), TVN_ITEMEXPANDING);
  Mouse(tree, WM_LBUTTONUP, 10, RowY(g1));
  // A double-click toggles unless the parent answers 1.
  Mouse(tree, WM_LBUTTONDBLCLK, LabelX(g1), RowY(g1), MK_LBUTTON);
  EXPECT_TRUE(tree.GetItemState(g1, TVIS_EXPANDED));
  parent.answerCode = NM_DBLCLK;
  parent.answer = 1;
  Mouse(tree, WM_LBUTTONDBLCLK, LabelX(g1), RowY(g1), MK_LBUTTON);
  EXPECT_TRUE(tree.GetItemState(g1, TVIS_EXPANDED));
  // A right click: NM_RCLICK, then the context menu to the parent.
  parent.answer = 0;
  parent.codes.clear();
  Mouse(tree, WM_RBUTTONDOWN, LabelX(c), RowY(c), MK_RBUTTON);
  Mouse(tree, WM_RBUTTONUP, LabelX(c), RowY(c));
  EXPECT_EQ(parent.codes, (std::vector<UINT>{NM_RCLICK}));
  EXPECT_EQ(parent.contextMenus.size(), 1u);
  // Collapsing g1 moved the caret from a to g1. Keys: TVN_KEYDOWN first,
  // then the caret moves.
  EXPECT_EQ(tree.GetSelectedItem(), g1);
  parent.codes.clear();
  tree.SendMessage(WM_KEYDOWN, VK_DOWN, 1);
  ASSERT_FALSE(parent.codes.empty());
  EXPECT_EQ(parent.codes.front(), TVN_KEYDOWN);
  EXPECT_EQ(tree.GetSelectedItem(), a);
}

TEST_F(TreeTest, MultiSelectionLimitAndKeys) {
  BoxRecorder boxes;
  for (DWORD i = 0; i < 20; ++i) EXPECT_TRUE(tree.AddToSelection(1000 + i));
  EXPECT_FALSE(tree.AddToSelection(1005));  // present: no box
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_FALSE(tree.AddToSelection(2000));  // the 21st
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, "一条消息最多只可以同时发给 20 位用户");
  EXPECT_EQ(boxes.boxes[0].caption, "Zavi");
  EXPECT_EQ(boxes.boxes[0].type & MB_ICONMASK, MB_ICONWARNING);
  EXPECT_EQ(tree.GetSelectedCount(), 20);
  EXPECT_TRUE(tree.IsLastSelected(1019));
  tree.Deselect(1019);
  EXPECT_TRUE(tree.IsLastSelected(1018));
  EXPECT_EQ(tree.GetSelectedAt(0), 1000u);
  EXPECT_EQ(tree.GetSelectedAt(99), DWORD(-1));
  tree.SelectOnly(DWORD(-1));
  EXPECT_EQ(tree.GetSelectedCount(), 0);
  tree.SelectOnly(7);
  EXPECT_EQ(tree.GetSelectedCount(), 1);

  // Plain, Ctrl and Shift choosing.
  tree.SelectWithKeys(a, 0);
  EXPECT_TRUE(tree.IsSelected(101));
  EXPECT_EQ(tree.GetSelectedCount(), 1);
  tree.SelectWithKeys(c, MK_CONTROL);
  EXPECT_TRUE(tree.IsSelected(201));
  tree.SelectWithKeys(c, MK_CONTROL);  // toggles off
  EXPECT_FALSE(tree.IsSelected(201));
  // Shift from a to c: every line below the top level in between (b, c),
  // groups left out.
  tree.SelectWithKeys(c, MK_SHIFT);
  EXPECT_EQ(tree.GetSelectedCount(), 3);
  EXPECT_TRUE(tree.IsSelected(102));
  EXPECT_FALSE(tree.IsSelected(5));
  EXPECT_TRUE(tree.IsLastSelected(201));
}

TEST_F(TreeTest, PaintingHooksAndTheirRectangles) {
  // The drawing list of kind 0: the control reserves 18-pixel pictures.
  CRect before, after;
  tree.GetItemRect(a, &before, TRUE);
  tree.SetImageList(nullptr, 0);
  tree.GetItemRect(a, &after, TRUE);
  EXPECT_EQ(after.left, before.left + 18 + 3);
  ASSERT_NE(tree.GetImageList(TVSIL_NORMAL), nullptr);
  tree.clientIconWidth = 10;
  tree.distanceIconWidth = 7;
  tree.SelectOnly(101);  // a: below the top level
  tree.AddToSelection(5);  // g2: a top-level line gets no selection background
  CImageDC dc(200, 100);
  tree.calls.clear();
  tree.rects.clear();
  tree.PaintTree(dc);
  // g1's line: the hook order.
  const std::vector<std::string> first(tree.calls.begin(), tree.calls.begin() + 5);
  EXPECT_EQ(first, (std::vector<std::string>{"extra:g1", "image", "client", "distance", "text"}));
  EXPECT_EQ(std::count(tree.calls.begin(), tree.calls.end(), std::string("sel:a")), 1);
  EXPECT_EQ(std::count(tree.calls.begin(), tree.calls.end(), std::string("sel:g2")), 0);
  // Rectangles of g1: the client icon gets right = client right - 3; the
  // text 4 to the right, narrowed by 10 + 2 and then by 7.
  CRect label;
  tree.GetItemRect(g1, &label, TRUE);
  EXPECT_EQ(tree.rects[1], CRect(label.left, label.top, 197, label.bottom));
  EXPECT_EQ(tree.rects[2], CRect(label.left + 4, label.top, 197 - 12, label.bottom));
  EXPECT_EQ(tree.rects[3], CRect(label.left + 4, label.top, 197 - 19, label.bottom));
  // The selection background of a's line, in the selection colour, from
  // the client left + 1.
  CRect ra;
  tree.GetItemRect(a, &ra, TRUE);
  EXPECT_EQ(PixelRef(dc.Image(), 1, ra.top + 2), 0x8FE6D6u);
  EXPECT_EQ(PixelRef(dc.Image(), 0, ra.top + 2), 0xFFFFFFu);
  CRect rg;
  tree.GetItemRect(g2, &rg, TRUE);
  EXPECT_EQ(PixelRef(dc.Image(), 1, rg.top + 2), 0xFFFFFFu);
}

TEST_F(TreeTest, GroupCountOnlyOnTheLastChosen) {
  tree.SelectOnly(101);
  tree.AddToSelection(102);
  tree.AddToSelection(201);
  CImageDC dc(200, 100);
  TreeDrawContext ctx;
  ctx.dc = &dc;
  int width = -1;
  ctx.data = 102;
  tree.DrawGroupCount(ctx, CRect(0, 0, 150, 20), b, width);
  EXPECT_EQ(width, 0);
  ctx.data = 201;
  dc.FillSolidRect(CRect(0, 0, 200, 100), 0xFFFFFF);
  tree.DrawGroupCount(ctx, CRect(0, 0, 150, 20), c, width);
  EXPECT_EQ(width, dc.GetTextExtent(std::string("(3)")).cx + 2);
  // Grey text, right-aligned against the rectangle's right edge.
  bool grey = false;
  for (int x = 150 - width; x < 150; ++x)
    for (int y = 0; y < 20; ++y)
      if (PixelRef(dc.Image(), x, y) != 0xFFFFFFu) grey = true;
  EXPECT_TRUE(grey);
  EXPECT_EQ(PixelRef(dc.Image(), 150 - width - 3, 10), 0xFFFFFFu);
}

TEST_F(TreeTest, SortAllDeepestFirstAndRows) {
  HTREEITEM z = Add("z", 3, g1);
  Add("z2", 9, z);
  Add("z1", 8, z);
  tree.SortAll();
  EXPECT_EQ(Texts(TVI_ROOT), "g1,g2,");
  EXPECT_EQ(Texts(g1), "z,a,b,");
  EXPECT_EQ(Texts(z), "z1,z2,");
  // Copying a line keeps text, images, state and data.
  tree.SetItemImage(c, 3, 4);
  HTREEITEM copy = tree.CopyItem(c, g1, TVI_FIRST);
  int img = 0, sel = 0;
  tree.GetItemImage(copy, img, sel);
  EXPECT_EQ(tree.GetItemText(copy), "c");
  EXPECT_EQ(img, 3);
  EXPECT_EQ(sel, 4);
  EXPECT_EQ(tree.GetItemData(copy), 201u);
  // Rows reach left to the first root line and, in the whole-row test, to
  // the client right less 3.
  CRect row, label, root;
  tree.GetRowRect(a, &row, TRUE);
  tree.GetItemRect(a, &label, TRUE);
  tree.GetItemRect(g1, &root, TRUE);
  EXPECT_EQ(row.left, root.left);
  EXPECT_EQ(row.right, label.right);
  CRect client;
  tree.GetClientRect(&client);  // less the scroll bar, which shows now
  EXPECT_EQ(client.right, 200 - 16);
  EXPECT_EQ(tree.HitTestRow(root.left, label.top + 2), a);
  EXPECT_EQ(tree.HitTestRow(client.right - 4, label.top + 2), a);
  EXPECT_EQ(tree.HitTestRow(client.right - 3, label.top + 2), nullptr);
  EXPECT_EQ(tree.HitTestRow(root.left - 1, label.top + 2), nullptr);
  UINT flags = 0;
  EXPECT_EQ(tree.HitTestRow(root.left - 1, label.top + 2, &flags), a);
  EXPECT_EQ(flags, TVHT_ONITEMINDENT);
}

// The window counts the rows and sets its scroll bar once for a run of
// changes; whoever asks for the client rectangle before (a hit test, a
// paint, a caller) gets it as the rows stand now.
TEST_F(TreeTest, ScrollBarFollowsARunOfChangesWhenAskedOrAfterIt) {
  QScrollBar* bar = tree.findChild<QScrollBar*>();
  ASSERT_NE(bar, nullptr);
  CRect client;
  tree.GetClientRect(&client);
  EXPECT_EQ(client.right, 200) << "five rows fit";
  for (int i = 0; i < 20; ++i) Add("x", 300 + i, TVI_ROOT);
  tree.GetClientRect(&client);
  EXPECT_EQ(client.right, 200 - 16);
  UINT flags = 0;
  EXPECT_EQ(tree.HitTest(CPoint(190, 5), &flags), nullptr);
  EXPECT_EQ(flags, UINT(TVHT_TORIGHT)) << "the bar's column is not the tree's";
  EXPECT_FALSE(bar->isHidden());
  EXPECT_EQ(bar->maximum(), tree.GetMaxTopRow());

  for (int i = 0; i < 20; ++i) Add("y", 400 + i, g2);  // rows the bar must count
  PumpUiEvents();
  EXPECT_EQ(bar->maximum(), tree.GetMaxTopRow()) << "set once the run is over";
  EXPECT_EQ(tree.GetMaxTopRow(), 5 + 40 - 5);

  tree.DeleteAllItems();
  tree.GetClientRect(&client);
  EXPECT_EQ(client.right, 200);
  EXPECT_TRUE(bar->isHidden());
}

TEST_F(TreeTest, TooltipTextEscapesAmpersandsAndFitsItsBuffer) {
  tree.EnableToolTips(TRUE);
  tree.SetItemText(a, "A&B");
  TOOLINFO ti;
  EXPECT_EQ(tree.OnToolHitTest(CPoint(5, 150), &ti), -1);  // hidden parent: no tools
  parent.ShowWindow(SW_SHOW);
  const INT_PTR id = tree.OnToolHitTest(CPoint(LabelX(a), RowY(a)), &ti);
  ASSERT_EQ(id, reinterpret_cast<INT_PTR>(a));
  NMTTDISPINFOA req{};
  req.hdr.code = TTN_NEEDTEXTA;
  req.hdr.idFrom = UINT_PTR(id);
  tree.SendMessage(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&req));
  ASSERT_NE(req.lpszText, nullptr);
  EXPECT_EQ(std::string(req.lpszText), "A\r&&B");
  // 100 Chinese characters (200 bytes): cut to whole characters in 159.
  std::string longText;
  for (int i = 0; i < 100; ++i) longText += "中";
  tree.SetItemText(a, longText);
  tree.SendMessage(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&req));
  EXPECT_EQ(std::string(req.lpszText).size(), 158u);
  NMTTDISPINFOW wreq{};
  wreq.hdr.code = TTN_NEEDTEXTW;
  wreq.hdr.idFrom = UINT_PTR(id);
  tree.SendMessage(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&wreq));
  EXPECT_EQ(std::u16string(wreq.lpszText).size(), 79u);
  parent.ShowWindow(SW_HIDE);
}

TEST_F(TreeTest, RenameLimitsRefusalsAndReturn) {
  BoxRecorder boxes;
  parent.ShowWindow(SW_SHOW);
  parent.SetActiveWindow();
  tree.BeginRename(a, 8, "abcdefghij");  // cut to the limit at once
  CTreeEdit* edit = tree.GetEdit();
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->GetDlgCtrlID(), 1000);
  EXPECT_EQ(edit->GetWindowTextString(), "abcdefgh");
  // Typing a ninth character: cut back, with the warning; still editing.
  edit->LineEdit()->setText(QStringLiteral("abcdefghX"));
  EXPECT_EQ(edit->GetWindowTextString(), "abcdefgh");
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, "长度不能超过8字");
  EXPECT_EQ(tree.GetEditItem(), a);
  // Chinese characters count one each.
  edit->LineEdit()->setText(QString::fromUtf8(u8"中文名字中文名字"));
  EXPECT_EQ(boxes.boxes.size(), 1u);
  // A refused rename keeps the editor with the text it started with.
  tree.renameAnswer = FALSE;
  tree.SendMessage(WM_COMMAND, MAKEWPARAM(1000, EN_KILLFOCUS), 0);
  EXPECT_EQ(tree.renames.back(), "中文名字中文名字");
  EXPECT_EQ(edit->GetWindowTextString(), "abcdefgh");
  EXPECT_EQ(tree.GetEditItem(), a);
  EXPECT_FALSE(edit->isHidden());
  // Return with everything selected deletes the text; the second commits
  // the empty name as null.
  tree.renameAnswer = TRUE;
  edit->SetSel(0, -1);
  MSG msg{};
  msg.message = WM_KEYDOWN;
  msg.wParam = VK_RETURN;
  EXPECT_FALSE(edit->PreTranslateMessage(&msg));
  EXPECT_EQ(edit->GetWindowTextString(), "");
  EXPECT_TRUE(edit->PreTranslateMessage(&msg));
  PumpUiEvents();
  // Focus moved to the tree: the editor reports the lost focus.
  tree.SendMessage(WM_COMMAND, MAKEWPARAM(1000, EN_KILLFOCUS), 0);
  EXPECT_EQ(tree.renames.back(), "(null)");
  EXPECT_EQ(tree.GetEditItem(), nullptr);
  EXPECT_TRUE(edit->isHidden());
  // HideEdit never asks the hook.
  const size_t asked = tree.renames.size();
  tree.BeginRename(b, 20);
  EXPECT_EQ(edit->GetWindowTextString(), "b");
  tree.HideEdit();
  tree.SendMessage(WM_COMMAND, MAKEWPARAM(1000, EN_KILLFOCUS), 0);
  EXPECT_EQ(tree.renames.size(), asked);
  parent.ShowWindow(SW_HIDE);
}

TEST_F(TreeTest, DragBetweenGroups) {
  ScopedTestClock clock;
  // A drag that starts within 100 ms of the press does not start.
  Mouse(tree, WM_LBUTTONDOWN, LabelX(a), RowY(a), MK_LBUTTON);
  Mouse(tree, WM_MOUSEMOVE, LabelX(a) + 10, RowY(a) + 10, MK_LBUTTON);
  EXPECT_FALSE(tree.IsDragging());
  Mouse(tree, WM_LBUTTONUP, LabelX(a) + 10, RowY(a) + 10);
  // CanDrag refusing: no drag either.
  tree.dragAllowed = FALSE;
  Mouse(tree, WM_LBUTTONDOWN, LabelX(a), RowY(a), MK_LBUTTON);
  clock.Advance(150);
  Mouse(tree, WM_MOUSEMOVE, LabelX(a) + 10, RowY(a) + 10, MK_LBUTTON);
  EXPECT_FALSE(tree.IsDragging());
  Mouse(tree, WM_LBUTTONUP, LabelX(a) + 10, RowY(a) + 10);
  // A real drag of a onto c's line: CanDrop turns c into its group g2.
  tree.dragAllowed = TRUE;
  Mouse(tree, WM_LBUTTONDOWN, LabelX(a), RowY(a), MK_LBUTTON);
  clock.Advance(150);
  Mouse(tree, WM_MOUSEMOVE, LabelX(a) + 10, RowY(a) + 10, MK_LBUTTON);
  ASSERT_TRUE(tree.IsDragging());
  EXPECT_EQ(tree.GetDragItem(), a);
  EXPECT_EQ(GetCapture(), &tree);
  Mouse(tree, WM_MOUSEMOVE, LabelX(c), RowY(c), MK_LBUTTON);
  EXPECT_EQ(tree.GetDropTarget(), g2);
  EXPECT_EQ(tree.GetDropHilightItem(), g2);
  // Over its own group there is no target.
  Mouse(tree, WM_MOUSEMOVE, LabelX(b), RowY(b), MK_LBUTTON);
  EXPECT_EQ(tree.GetDropTarget(), nullptr);
  Mouse(tree, WM_MOUSEMOVE, LabelX(c), RowY(c), MK_LBUTTON);
  Mouse(tree, WM_LBUTTONUP, LabelX(c), RowY(c));
  EXPECT_FALSE(tree.IsDragging());
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(tree.dropped, a);
  EXPECT_EQ(tree.droppedOn, g2);
  EXPECT_EQ(tree.GetDropHilightItem(), nullptr);
  EXPECT_EQ(Texts(g1), "b,");
  EXPECT_EQ(Texts(g2), "c,a,");
}

TEST_F(TreeTest, DragHoverExpandsAndEdgesScroll) {
  ScopedTestClock clock;
  tree.moveOnDrop = false;
  for (int i = 0; i < 8; ++i) Add("x", 300 + i, g2);
  tree.Expand(g1, TVE_COLLAPSE);
  // Rows: g1 g2 c x... ; drag c and hover over g1 (collapsed group).
  tree.SetItemImage(g1, 1, 2);
  Mouse(tree, WM_LBUTTONDOWN, LabelX(c), RowY(c), MK_LBUTTON);
  clock.Advance(150);
  Mouse(tree, WM_MOUSEMOVE, LabelX(c) + 10, RowY(c) + 10, MK_LBUTTON);
  ASSERT_TRUE(tree.IsDragging());
  Mouse(tree, WM_MOUSEMOVE, LabelX(g1), RowY(g1), MK_LBUTTON);
  tree.SendMessage(WM_TIMER, CTreeCtrlEx::kHoverTimer, 0);
  EXPECT_TRUE(tree.GetItemState(g1, TVIS_EXPANDED));
  int img = 0, sel = 0;
  tree.GetItemImage(g1, img, sel);
  EXPECT_EQ(img, 2);  // images swapped
  EXPECT_EQ(sel, 1);
  // The cursor near the bottom edge scrolls one line a tick.
  POINT bottom{50, 95};
  tree.ClientToScreen(&bottom);
  uiinternal::SetLastCursorPos(bottom.x, bottom.y);
  const int top = tree.GetTopRow();
  tree.SendMessage(WM_TIMER, CTreeCtrlEx::kScrollTimer, 0);
  EXPECT_EQ(tree.GetTopRow(), top + 1);
  POINT above{50, 3};
  tree.ClientToScreen(&above);
  uiinternal::SetLastCursorPos(above.x, above.y);
  tree.SendMessage(WM_TIMER, CTreeCtrlEx::kScrollTimer, 0);
  EXPECT_EQ(tree.GetTopRow(), top);
  // Released over nothing: the drop has no target.
  Mouse(tree, WM_MOUSEMOVE, 150, RowY(c), MK_LBUTTON);
  Mouse(tree, WM_LBUTTONUP, 150, 2000);
  EXPECT_EQ(tree.dropped, c);
}

}  // namespace

// Typing into the tree moves the caret to the next shown item that begins
// with what was typed, as the keyboard moves it; collapsed items are passed.
TEST_F(TreeTest, TypingSelectsTheNextShownItemThatBeginsWithIt) {
  ScopedTestClock clock;
  HTREEITEM cathy = Add("Cathy", 103, g1);
  HTREEITEM wang = Add("王五", 202, g2);
  HTREEITEM hidden = Add("zed", 301, c);  // under c, which stays collapsed
  auto type = [this](const char8_t* text) {
    const QString s = QString::fromUtf8(reinterpret_cast<const char*>(text));
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, s);
    QApplication::sendEvent(&tree, &press);
  };
  parent.codes.clear();
  type(u8"c");  // rows: g1 a b Cathy g2 c 王五
  EXPECT_EQ(tree.GetSelectedItem(), cathy);
  ASSERT_GE(parent.codes.size(), 2u);
  EXPECT_EQ(parent.codes[parent.codes.size() - 2], TVN_SELCHANGING);
  EXPECT_EQ(parent.codes.back(), TVN_SELCHANGED);
  type(u8"c");  // the same letter again: the next one with it
  EXPECT_EQ(tree.GetSelectedItem(), c);
  type(u8"c");  // and round again
  EXPECT_EQ(tree.GetSelectedItem(), cathy);
  clock.Advance(1500);
  type(u8"G");
  type(u8"2");  // "G2", case aside
  EXPECT_EQ(tree.GetSelectedItem(), g2);
  clock.Advance(1500);
  type(u8"王");  // a double-byte character arrives as two bytes
  EXPECT_EQ(tree.GetSelectedItem(), wang);
  clock.Advance(1500);
  type(u8"z");  // only a collapsed branch has it: the caret stays
  EXPECT_EQ(tree.GetSelectedItem(), wang);
  EXPECT_FALSE(tree.GetItemState(c, TVIS_EXPANDED));
  (void)hidden;
}
