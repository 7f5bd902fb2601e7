// The list control's painting: the header, the rows and the scroll bar.
#include <gtest/gtest.h>

#include <string>

#include "app/uikit/ListCtrl.h"
#include "tests/uikit/UiTestEnv.h"

using namespace uikittest;

namespace {

// With more rows than fit, the scroll bar starts below the header, and the
// header runs on above it to the control's right edge.
TEST(ListCtrlTest, HeaderRunsOnAboveTheScrollBar) {
  CWnd host;
  host.Create(nullptr, WS_POPUP, CRect(0, 0, 300, 200), nullptr, 0);
  CListCtrl list;
  list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect(0, 0, 250, 120), &host, 1092);
  list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
  list.InsertColumn(0, "发信人", LVCFMT_LEFT, 80);
  list.InsertColumn(1, "内容", LVCFMT_LEFT, 150);
  for (int r = 0; r < 20; ++r) list.InsertItem(r, ("行" + std::to_string(r)).c_str());
  host.ShowWindow(SW_SHOW);
  const QImage shot = Grab(list);
  const int header = list.GetHeaderHeight();
  ASSERT_GT(header, 2);
  const COLORREF face = Pixel(shot, 100, 2);
  EXPECT_EQ(Pixel(shot, 249, 2), face) << "above the scroll bar";
  EXPECT_EQ(Pixel(shot, 240, header / 2), face);
  EXPECT_EQ(Pixel(shot, 249, header - 1), Pixel(shot, 100, header - 1)) << "the header's bottom line";
  host.DestroyWindow();
}

// Rows appended in one go are the rows InsertItem and SetItemText make one
// by one: texts past the last column dropped, data 0 where none is given.
TEST(ListCtrlTest, AppendedRowsAreTheRowsInsertedOneByOne) {
  CWnd host;
  host.Create(nullptr, WS_POPUP, CRect(0, 0, 300, 200), nullptr, 0);
  CListCtrl list;
  list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect(0, 0, 250, 120), &host, 1092);
  list.InsertColumn(0, "用户名", LVCFMT_LEFT, 80);
  list.InsertColumn(1, "分组", LVCFMT_LEFT, 80);
  list.InsertItem(0, "旧");
  list.AppendRows({{"甲", "一组", "多余"}, {}, {"丙"}}, {7});
  ASSERT_EQ(list.GetItemCount(), 4);
  EXPECT_EQ(list.GetItemText(0, 0), "旧");
  EXPECT_EQ(list.GetItemText(1, 0), "甲");
  EXPECT_EQ(list.GetItemText(1, 1), "一组");
  EXPECT_EQ(list.GetItemText(1, 2), "");
  EXPECT_EQ(list.GetItemText(2, 0), "");
  EXPECT_EQ(list.GetItemText(3, 0), "丙");
  EXPECT_EQ(list.GetItemData(1), 7u);
  EXPECT_EQ(list.GetItemData(3), 0u);
  host.DestroyWindow();
}

}  // namespace
