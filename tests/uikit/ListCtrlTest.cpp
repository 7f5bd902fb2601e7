// The list control's painting: the header, the rows and the scroll bar.
#include <gtest/gtest.h>

#include <memory>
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

// Rows whose texts a source gives show and read as rows with the same texts
// of their own; a row given a text, a column added and a second source keep
// every other text; emptying the list lets the source go.
TEST(ListCtrlTest, RowsReadFromASourceAreRowsWithTheirTexts) {
  struct Source : IListRowSource {
    std::string tag;
    std::string RowText(size_t key, int column) const override {
      return tag + std::to_string(key) + "-" + std::to_string(column);
    }
  };
  CWnd host;
  host.Create(nullptr, WS_POPUP, CRect(0, 0, 300, 200), nullptr, 0);
  CListCtrl own, read;
  for (CListCtrl* l : {&own, &read}) {
    l->Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect(0, 0, 250, 120), &host, 1092);
    l->SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    l->InsertColumn(0, "用户名", LVCFMT_LEFT, 80);
    l->InsertColumn(1, "分组", LVCFMT_LEFT, 80);
  }
  auto source = std::make_shared<Source>();
  source->tag = "甲";
  own.AppendRows({{"甲5-0", "甲5-1"}, {"甲9-0", "甲9-1"}, {"甲2-0", "甲2-1"}}, {50, 90});
  read.AppendSourceRows(source, {5, 9, 2}, {50, 90});
  own.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
  read.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
  host.ShowWindow(SW_SHOW);
  EXPECT_EQ(Grab(own), Grab(read));
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(read.GetItemText(r, c), own.GetItemText(r, c)) << r << c;
  EXPECT_EQ(read.GetItemData(1), 90u);
  EXPECT_EQ(read.GetItemData(2), 0u);

  read.SetItemText(0, 1, "改");
  read.InsertColumn(0, "新", LVCFMT_LEFT, 40);
  EXPECT_EQ(read.GetItemText(0, 1), "甲5-0");
  EXPECT_EQ(read.GetItemText(0, 2), "改");
  EXPECT_EQ(read.GetItemText(1, 0), "");
  EXPECT_EQ(read.GetItemText(1, 2), "甲9-1");
  auto second = std::make_shared<Source>();
  second->tag = "乙";
  read.AppendSourceRows(second, {7}, {});
  read.DeleteItem(0);
  EXPECT_EQ(read.GetItemText(0, 1), "甲9-0");
  EXPECT_EQ(read.GetItemText(2, 1), "乙7-1");

  std::weak_ptr<Source> kept = second;
  source.reset();
  second.reset();
  EXPECT_FALSE(kept.expired());
  read.DeleteAllItems();
  EXPECT_TRUE(kept.expired());
  host.DestroyWindow();
}

}  // namespace
