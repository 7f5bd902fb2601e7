// The tree model without a window: insertion orders, navigation codes,
// expanding and collapsing, selection, sorting, geometry and keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/uikit/TreeModel.h"

namespace {

// A model that records its notifications and can veto some.
class Tree : public TreeModel {
 public:
  Tree() {
    SetModelStyle(TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT);
    SetModelClientSize(200, 100);  // five rows of 20
    SetItemHeight(20);
  }
  std::vector<TreeEvent> events;
  UINT vetoCode = 0;
  LRESULT OnTreeEvent(TreeEvent& e) override {
    events.push_back(e);
    return e.code == vetoCode ? 1 : 0;
  }
  std::vector<UINT> Codes() const {
    std::vector<UINT> c;
    for (const auto& e : events) c.push_back(e.code);
    return c;
  }
  std::string Texts(HTREEITEM parent = TVI_ROOT) const {
    std::string s;
    for (HTREEITEM c = GetChildItem(parent); c; c = GetNextSiblingItem(c)) {
      if (!s.empty()) s += ",";
      s += GetItemText(c);
    }
    return s;
  }
  std::string Rows() const {
    std::string s;
    for (HTREEITEM c = GetRootItem(); c; c = GetNextVisibleItem(c)) {
      if (!s.empty()) s += ",";
      s += GetItemText(c);
    }
    return s;
  }
};

// Items appended in one go land where InsertItem puts them one by one, as
// last children with their texts, images and data; one below a dead parent
// is not made.
TEST(TreeModel, AppendedItemsAreTheItemsInsertedOneByOne) {
  Tree t;
  HTREEITEM old = t.InsertItem("旧");
  const std::vector<HTREEITEM> made = t.AppendItems({{"甲", 1, 2, 10, -1},
                                                      {"乙", 3, 3, 11, 0},
                                                      {"丙", 4, 4, 12, 1},
                                                      {"丁", 5, 5, 13, 0},
                                                      {"戊", 0, 0, 14, -1},
                                                      {"己", 0, 0, 15, 9}});
  ASSERT_EQ(made.size(), 6u);
  EXPECT_EQ(made[5], nullptr);
  EXPECT_EQ(t.Texts(), "旧,甲,戊");
  EXPECT_EQ(t.Texts(made[0]), "乙,丁");
  EXPECT_EQ(t.Texts(made[1]), "丙");
  EXPECT_EQ(t.GetParentItem(made[2]), made[1]);
  EXPECT_EQ(t.GetItemLevel(made[2]), 2);
  int image = 0, selected = 0;
  EXPECT_TRUE(t.GetItemImage(made[0], image, selected));
  EXPECT_EQ(image, 1);
  EXPECT_EQ(selected, 2);
  EXPECT_EQ(t.GetItemData(made[3]), 13u);
  EXPECT_EQ(t.GetCount(), 6u);
  EXPECT_TRUE(t.Expand(made[0], TVE_EXPAND));
  EXPECT_EQ(t.Rows(), "旧,甲,乙,丁,戊");
  const std::vector<HTREEITEM> below = t.AppendItems({{"庚", 0, 0, 0, -1}}, old);
  EXPECT_EQ(t.Texts(old), "庚");
  t.DeleteItem(old);
  EXPECT_EQ(t.AppendItems({{"辛", 0, 0, 0, -1}}, old)[0], nullptr);
  EXPECT_FALSE(t.IsItem(below[0]));
}

TEST(TreeModel, InsertionOrders) {
  Tree t;
  HTREEITEM b = t.InsertItem("b");
  t.InsertItem("d");
  t.InsertItem("a", TVI_ROOT, TVI_FIRST);
  t.InsertItem("c", TVI_ROOT, b);
  EXPECT_EQ(t.Texts(), "a,b,c,d");
  // Sorted insertion ignores ASCII case and goes after equal texts.
  t.InsertItem("B2", TVI_ROOT, TVI_SORT);
  t.InsertItem("0", TVI_ROOT, TVI_SORT);
  t.InsertItem("zz", TVI_ROOT, TVI_SORT);
  EXPECT_EQ(t.Texts(), "0,a,b,B2,c,d,zz");
  // A sibling of another parent as the insert-after item: at the end.
  HTREEITEM g = t.InsertItem("g");
  HTREEITEM x = t.InsertItem("x", g);
  t.InsertItem("y", g, b);
  EXPECT_EQ(t.Texts(g), "x,y");
  EXPECT_EQ(t.GetCount(), 10u);
  // A dead parent fails; a null parent is the root.
  t.DeleteItem(x);
  EXPECT_EQ(t.InsertItem("z", x), nullptr);
  EXPECT_NE(t.InsertItem("r", nullptr), nullptr);
}

TEST(TreeModel, ItemFieldsAndDeadHandles) {
  Tree t;
  HTREEITEM a = t.InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM, "张三", 3, 4,
                             0, 0, 1234, TVI_ROOT, TVI_LAST);
  int img = 0, sel = 0;
  ASSERT_TRUE(t.GetItemImage(a, img, sel));
  EXPECT_EQ(img, 3);
  EXPECT_EQ(sel, 4);
  EXPECT_EQ(t.GetItemData(a), 1234u);
  EXPECT_EQ(t.GetItemText(a), "张三");
  t.SetItemData(a, 7);
  t.SetItemImage(a, 5, 6);
  t.SetItemText(a, "李四");
  TVITEM tv;
  char buf[4];
  tv.hItem = a;
  tv.mask = TVIF_TEXT | TVIF_PARAM | TVIF_IMAGE;
  tv.pszText = buf;
  tv.cchTextMax = sizeof buf;
  ASSERT_TRUE(t.GetItem(&tv));
  EXPECT_EQ(tv.lParam, 7);
  EXPECT_EQ(tv.iImage, 5);
  // Three bytes of room: one double-byte character, never half of one.
  EXPECT_EQ(std::string(buf), std::string("李"));
  // Handles are never reused; a dead one fails everywhere.
  t.DeleteItem(a);
  HTREEITEM b = t.InsertItem("b");
  EXPECT_NE(a, b);
  EXPECT_FALSE(t.IsItem(a));
  EXPECT_FALSE(t.SetItemText(a, "x"));
  EXPECT_EQ(t.GetItemData(a), 0u);
  EXPECT_EQ(t.GetNextItem(a, TVGN_NEXT), nullptr);
  EXPECT_FALSE(t.Expand(a, TVE_EXPAND));
  EXPECT_FALSE(t.SelectItem(a));
  EXPECT_FALSE(t.DeleteItem(a));
}

// A tree emptied and filled again, past the items of one block: none of the
// old handles names a new item, each new one names its own, and the counts
// follow.
TEST(TreeModel, HandlesStayDeadAcrossAnEmptiedTree) {
  Tree t;
  auto fill = [&t] {
    std::vector<TreeModel::NewItem> items;
    for (int i = 0; i < 5000; ++i) items.push_back({"n" + std::to_string(i), 0, 0, LPARAM(i), i % 2 ? i - 1 : -1});
    return t.AppendItems(std::move(items));
  };
  const std::vector<HTREEITEM> first = fill();
  t.DeleteItem(first[10]);  // its child 11 with it
  EXPECT_EQ(t.GetCount(), 4998u);
  EXPECT_FALSE(t.IsItem(first[11]));
  t.DeleteAllItems();
  EXPECT_EQ(t.GetCount(), 0u);
  const std::vector<HTREEITEM> second = fill();
  EXPECT_EQ(t.GetCount(), 5000u);
  for (size_t i = 0; i < first.size(); ++i) {
    ASSERT_FALSE(t.IsItem(first[i])) << i;
    ASSERT_NE(first[i], second[i]) << i;
    ASSERT_EQ(t.GetItemData(second[i]), DWORD_PTR(i)) << i;
  }
  EXPECT_EQ(t.GetItemText(t.GetChildItem(second[4998])), "n4999");
  for (HTREEITEM marker : {TVI_ROOT, TVI_FIRST, TVI_LAST, TVI_SORT}) EXPECT_FALSE(t.IsItem(marker));
}

// g1 (a, b), g2 (c (c1)), d
struct Fixture {
  Tree t;
  HTREEITEM g1, a, b, g2, c, c1, d;
  Fixture() {
    g1 = t.InsertItem("g1");
    a = t.InsertItem("a", g1);
    b = t.InsertItem("b", g1);
    g2 = t.InsertItem("g2");
    c = t.InsertItem("c", g2);
    c1 = t.InsertItem("c1", c);
    d = t.InsertItem("d");
  }
};

TEST(TreeModel, NavigationCodes) {
  Fixture f;
  Tree& t = f.t;
  struct Case {
    HTREEITEM from;
    UINT code;
    HTREEITEM want;
  };
  const Case collapsed[] = {
      {nullptr, TVGN_ROOT, f.g1},       {f.g1, TVGN_NEXT, f.g2},
      {f.g1, TVGN_PREVIOUS, nullptr},   {f.d, TVGN_PREVIOUS, f.g2},
      {f.a, TVGN_PARENT, f.g1},         {f.g1, TVGN_PARENT, nullptr},
      {f.g1, TVGN_CHILD, f.a},          {TVI_ROOT, TVGN_CHILD, f.g1},
      {f.a, TVGN_CHILD, nullptr},       {nullptr, TVGN_FIRSTVISIBLE, f.g1},
      {f.g1, TVGN_NEXTVISIBLE, f.g2},   {f.a, TVGN_NEXTVISIBLE, nullptr},
      {f.g2, TVGN_PREVIOUSVISIBLE, f.g1}, {nullptr, TVGN_LASTVISIBLE, f.d},
      {nullptr, TVGN_CARET, nullptr},   {nullptr, TVGN_DROPHILITE, nullptr},
      {f.a, TVGN_NEXTSELECTED, nullptr}, {f.a, 0x77, nullptr},
  };
  for (const auto& c : collapsed)
    EXPECT_EQ(t.GetNextItem(c.from, c.code), c.want) << "code " << c.code;

  t.Expand(f.g2, TVE_EXPAND);
  t.Expand(f.c, TVE_EXPAND);
  EXPECT_EQ(t.Rows(), "g1,g2,c,c1,d");
  EXPECT_EQ(t.GetNextItem(f.c1, TVGN_NEXTVISIBLE), f.d);
  EXPECT_EQ(t.GetNextItem(f.d, TVGN_PREVIOUSVISIBLE), f.c1);
  EXPECT_EQ(t.GetNextItem(nullptr, TVGN_LASTVISIBLE), f.d);
  // Depth-first order over everything, expanded or not.
  std::string order;
  for (HTREEITEM h = t.GetRootItem(); h; h = t.GetNextItemInOrder(h)) order += t.GetItemText(h) + " ";
  EXPECT_EQ(order, "g1 a b g2 c c1 d ");
  t.SelectItem(f.c1);
  t.SelectDropTarget(f.a);  // inside a collapsed group: still the drop target
  EXPECT_EQ(t.GetNextItem(nullptr, TVGN_CARET), f.c1);
  EXPECT_EQ(t.GetNextItem(nullptr, TVGN_DROPHILITE), f.a);
  EXPECT_EQ(t.GetItemState(f.a, TVIS_DROPHILITED), TVIS_DROPHILITED);
}

TEST(TreeModel, ExpandAndCollapse) {
  Fixture f;
  Tree& t = f.t;
  // No children: nothing to expand. The first expansion notifies, later
  // programmatic ones do not.
  EXPECT_FALSE(t.Expand(f.d, TVE_EXPAND));
  EXPECT_TRUE(t.Expand(f.g1, TVE_EXPAND));
  EXPECT_EQ(t.Codes(), (std::vector<UINT>{TVN_ITEMEXPANDING, TVN_ITEMEXPANDED}));
  EXPECT_EQ(t.GetItemState(f.g1, TVIS_EXPANDED | TVIS_EXPANDEDONCE),
            TVIS_EXPANDED | TVIS_EXPANDEDONCE);
  EXPECT_TRUE(t.Expand(f.g1, TVE_EXPAND));  // already expanded: success
  t.events.clear();
  EXPECT_TRUE(t.Expand(f.g1, TVE_COLLAPSE));
  EXPECT_FALSE(t.Expand(f.g1, TVE_COLLAPSE));  // already collapsed
  EXPECT_TRUE(t.Expand(f.g1, TVE_TOGGLE));
  EXPECT_TRUE(t.events.empty());
  // The user's expansion always notifies and can be vetoed.
  t.vetoCode = TVN_ITEMEXPANDING;
  EXPECT_FALSE(t.ExpandByUser(f.g1, TVE_COLLAPSE));
  EXPECT_TRUE(t.GetItemState(f.g1, TVIS_EXPANDED));
  t.vetoCode = 0;
  t.events.clear();
  EXPECT_TRUE(t.ExpandByUser(f.g1, TVE_TOGGLE));
  ASSERT_EQ(t.events.size(), 2u);
  EXPECT_EQ(t.events[0].action, TVE_COLLAPSE);
  EXPECT_EQ(t.events[1].itemNew, f.g1);

  // Collapsing a group that holds the caret moves the caret to it.
  t.SelectItem(f.c1);  // expands g2 and c to show it
  EXPECT_EQ(t.Rows(), "g1,g2,c,c1,d");
  t.Expand(f.g2, TVE_COLLAPSE);
  EXPECT_EQ(t.GetSelectedItem(), f.g2);
  EXPECT_EQ(t.Rows(), "g1,g2,d");
  // Collapse-reset drops the children.
  t.Expand(f.g2, TVE_EXPAND);
  t.Expand(f.g2, TVE_COLLAPSE | TVE_COLLAPSERESET);
  EXPECT_FALSE(t.ItemHasChildren(f.g2));
  EXPECT_FALSE(t.IsItem(f.c1));
  // ExpandAll opens every branch.
  Fixture g;
  g.t.ExpandAll();
  EXPECT_EQ(g.t.Rows(), "g1,a,b,g2,c,c1,d");
}

TEST(TreeModel, SelectionNotificationsAndDeletion) {
  Fixture f;
  Tree& t = f.t;
  t.SelectItem(f.g2);
  ASSERT_EQ(t.Codes(), (std::vector<UINT>{TVN_SELCHANGING, TVN_SELCHANGED}));
  EXPECT_EQ(t.events[1].itemOld, nullptr);
  EXPECT_EQ(t.events[1].itemNew, f.g2);
  EXPECT_EQ(t.events[1].action, TVC_UNKNOWN);
  t.events.clear();
  t.SelectItem(f.g2);  // unchanged: no notification
  EXPECT_TRUE(t.events.empty());
  t.vetoCode = TVN_SELCHANGING;
  EXPECT_FALSE(t.SelectItem(f.d));
  EXPECT_EQ(t.GetSelectedItem(), f.g2);
  t.vetoCode = 0;
  // Deleting the caret's item: the next sibling takes the caret, else the
  // parent, else the previous sibling.
  t.events.clear();
  t.DeleteItem(f.g2);
  EXPECT_EQ(t.GetSelectedItem(), f.d);
  // Every deleted item is announced, children first.
  std::vector<HTREEITEM> deletedItems;
  for (const auto& e : t.events)
    if (e.code == TVN_DELETEITEM) deletedItems.push_back(e.itemOld);
  EXPECT_EQ(deletedItems, (std::vector<HTREEITEM>{f.c1, f.c, f.g2}));
  t.SelectItem(f.b);
  t.DeleteItem(f.b);
  EXPECT_EQ(t.GetSelectedItem(), f.g1);
  t.DeleteItem(f.d);
  t.SelectItem(f.g1);
  t.DeleteItem(f.g1);
  EXPECT_EQ(t.GetSelectedItem(), nullptr);
  EXPECT_EQ(t.GetCount(), 0u);
}

int CompareDesc(LPARAM a, LPARAM b, LPARAM) { return a > b ? -1 : (a < b ? 1 : 0); }
int CompareHundreds(LPARAM a, LPARAM b, LPARAM) { return int(a / 100) - int(b / 100); }

TEST(TreeModel, SortCallbackAndSortByText) {
  Tree t;
  HTREEITEM g = t.InsertItem("g");
  const LPARAM data[] = {101, 300, 102, 5, 103};
  for (LPARAM d : data)
    t.InsertItem(TVIF_TEXT | TVIF_PARAM, std::to_string(d).c_str(), 0, 0, 0, 0, d, g, TVI_LAST);
  TVSORTCB sort;
  sort.hParent = g;
  sort.lpfnCompare = CompareDesc;
  ASSERT_TRUE(t.SortChildrenCB(&sort));
  EXPECT_EQ(t.Texts(g), "300,103,102,101,5");
  // Equal items keep their order.
  sort.lpfnCompare = CompareHundreds;
  t.SortChildrenCB(&sort);
  EXPECT_EQ(t.Texts(g), "5,103,102,101,300");
  // Only the parent's own children move.
  sort.hParent = TVI_ROOT;
  t.InsertItem("a");
  sort.lpfnCompare = CompareDesc;
  t.SortChildrenCB(&sort);
  EXPECT_EQ(t.Texts(g), "5,103,102,101,300");
  t.SortChildren(g);
  EXPECT_EQ(t.Texts(g), "101,102,103,300,5");
  sort.lpfnCompare = nullptr;
  EXPECT_FALSE(t.SortChildrenCB(&sort));
}

TEST(TreeModel, GeometryAndHitTest) {
  Fixture f;
  Tree& t = f.t;
  t.SetModelImageSize(16, 16);
  t.Expand(f.g1, TVE_EXPAND);  // rows: g1 a b g2 d
  RECT rc;
  // Item a: level 1, root lines: indent x = 2 * 19 = 38; image 38..54;
  // label from 57, width 6 + 4.
  ASSERT_TRUE(t.GetItemRect(f.a, &rc, TRUE));
  EXPECT_EQ(CRect(rc), CRect(57, 20, 67, 40));
  ASSERT_TRUE(t.GetItemRect(f.a, &rc, FALSE));
  EXPECT_EQ(CRect(rc), CRect(0, 20, 200, 40));
  EXPECT_FALSE(t.GetItemRect(f.c, &rc, TRUE));  // in a collapsed group

  struct Case {
    int x, y;
    HTREEITEM item;
    UINT flags;
  };
  const Case cases[] = {
      {5, 25, f.a, TVHT_ONITEMINDENT},   {25, 25, f.a, TVHT_ONITEMBUTTON},
      {40, 25, f.a, TVHT_ONITEMICON},    {60, 25, f.a, TVHT_ONITEMLABEL},
      {100, 25, f.a, TVHT_ONITEMRIGHT},  {5, 5, f.g1, TVHT_ONITEMBUTTON},
      {-1, 5, nullptr, TVHT_TOLEFT},     {200, 5, nullptr, TVHT_TORIGHT},
      {5, -1, nullptr, TVHT_ABOVE},      {5, 100, nullptr, TVHT_BELOW},
  };
  for (const auto& c : cases) {
    UINT flags = 0;
    EXPECT_EQ(t.HitTest(POINT{c.x, c.y}, &flags), c.item) << c.x << "," << c.y;
    EXPECT_EQ(flags, c.flags) << c.x << "," << c.y;
  }
  t.DeleteItem(f.d);  // four rows: the fifth is empty
  UINT flags = 0;
  EXPECT_EQ(t.HitTest(POINT{60, 85}, &flags), nullptr);
  EXPECT_EQ(flags, TVHT_NOWHERE);
  // Without root lines a top-level item has no button column.
  t.SetModelStyle(TVS_HASBUTTONS);
  EXPECT_EQ(t.HitTest(POINT{1, 5}, &flags), f.g1);
  EXPECT_EQ(flags, TVHT_ONITEMICON);
  // Item height: odd heights are made even unless asked otherwise.
  EXPECT_EQ(t.SetItemHeight(23), 20);
  EXPECT_EQ(t.GetItemHeight(), 22);
  t.SetModelStyle(TVS_NONEVENHEIGHT);
  t.SetItemHeight(23);
  EXPECT_EQ(t.GetItemHeight(), 23);
  t.SetItemHeight(-1);
  EXPECT_EQ(t.GetItemHeight(), 16);  // font 12 + 4, image 16
}

TEST(TreeModel, ScrollingKeepsRowsInRange) {
  Tree t;
  std::vector<HTREEITEM> items;
  for (int i = 0; i < 12; ++i) items.push_back(t.InsertItem(std::to_string(i)));
  EXPECT_EQ(t.GetVisibleCount(), 5u);
  EXPECT_EQ(t.GetMaxTopRow(), 7);
  t.ScrollLines(100);
  EXPECT_EQ(t.GetTopRow(), 7);
  EXPECT_EQ(t.GetFirstVisibleItem(), items[7]);
  t.ScrollLines(-3);
  EXPECT_EQ(t.GetFirstVisibleItem(), items[4]);
  RECT rc;
  t.GetItemRect(items[4], &rc, FALSE);
  EXPECT_EQ(rc.top, 0);
  EXPECT_EQ(t.HitTest(POINT{5, 25}), items[5]);
  // Selecting an item out of view scrolls it in.
  t.SelectItem(items[11]);
  EXPECT_EQ(t.GetTopRow(), 7);
  t.SelectItem(items[1]);
  EXPECT_EQ(t.GetTopRow(), 1);
  t.SelectSetFirstVisible(items[3]);
  EXPECT_EQ(t.GetFirstVisibleItem(), items[3]);
  // Deleting rows pulls the top row back.
  for (int i = 11; i >= 4; --i) t.DeleteItem(items[size_t(i)]);
  EXPECT_EQ(t.GetTopRow(), 0);
}

TEST(TreeModel, OpeningAGroupByTheUserScrollsItsChildrenIntoView) {
  // Five rows show. A group on the last row opened by the user brings its
  // children up, never scrolling the group itself away; opened by the
  // program, nothing scrolls.
  Tree t;
  for (int i = 0; i < 4; ++i) t.InsertItem(std::to_string(i));
  HTREEITEM small = t.InsertItem("small");
  for (int i = 0; i < 2; ++i) t.InsertItem(("s" + std::to_string(i)).c_str(), small);
  HTREEITEM big = t.InsertItem("big");
  for (int i = 0; i < 9; ++i) t.InsertItem(("b" + std::to_string(i)).c_str(), big);
  ASSERT_TRUE(t.ExpandByUser(small, TVE_TOGGLE));
  EXPECT_EQ(t.GetTopRow(), 2);  // rows 2..6: 2, 3, small, s0, s1
  ASSERT_TRUE(t.ExpandByUser(small, TVE_TOGGLE));
  t.ScrollLines(-10);
  ASSERT_TRUE(t.Expand(small, TVE_EXPAND));
  EXPECT_EQ(t.GetTopRow(), 0);
  ASSERT_TRUE(t.Expand(small, TVE_COLLAPSE));
  t.ScrollLines(-10);
  ASSERT_TRUE(t.ExpandByUser(big, TVE_TOGGLE));
  EXPECT_EQ(t.GetFirstVisibleItem(), big);
}

TEST(TreeModel, Keyboard) {
  Fixture f;
  Tree& t = f.t;
  EXPECT_TRUE(t.HandleKeyDown(VK_DOWN));  // no caret: the first item
  EXPECT_EQ(t.GetSelectedItem(), f.g1);
  EXPECT_EQ(t.events.back().action, TVC_BYKEYBOARD);
  EXPECT_TRUE(t.HandleKeyDown(VK_RIGHT));  // expands
  EXPECT_TRUE(t.GetItemState(f.g1, TVIS_EXPANDED));
  EXPECT_TRUE(t.HandleKeyDown(VK_RIGHT));  // to the first child
  EXPECT_EQ(t.GetSelectedItem(), f.a);
  EXPECT_TRUE(t.HandleKeyDown(VK_DOWN));
  EXPECT_EQ(t.GetSelectedItem(), f.b);
  EXPECT_TRUE(t.HandleKeyDown(VK_LEFT));  // to the parent
  EXPECT_EQ(t.GetSelectedItem(), f.g1);
  EXPECT_TRUE(t.HandleKeyDown(VK_LEFT));  // collapses
  EXPECT_FALSE(t.GetItemState(f.g1, TVIS_EXPANDED));
  EXPECT_TRUE(t.HandleKeyDown(VK_END));
  EXPECT_EQ(t.GetSelectedItem(), f.d);
  EXPECT_FALSE(t.HandleKeyDown(VK_DOWN));  // nothing below
  EXPECT_TRUE(t.HandleKeyDown(VK_HOME));
  EXPECT_EQ(t.GetSelectedItem(), f.g1);
  t.SelectItem(f.g2);
  EXPECT_TRUE(t.HandleKeyDown(0x6A));  // '*': everything below
  EXPECT_EQ(t.Rows(), "g1,g2,c,c1,d");
  EXPECT_TRUE(t.HandleKeyDown(VK_NEXT));
  EXPECT_EQ(t.GetSelectedItem(), f.d);
  EXPECT_TRUE(t.HandleKeyDown(VK_PRIOR));
  EXPECT_EQ(t.GetSelectedItem(), f.g1);
  // Ctrl with an arrow scrolls and leaves the caret.
  for (int i = 0; i < 5; ++i) t.InsertItem("x");
  EXPECT_TRUE(t.HandleKeyDown(VK_DOWN, true));
  EXPECT_EQ(t.GetTopRow(), 1);
  EXPECT_EQ(t.GetSelectedItem(), f.g1);
}

}  // namespace
