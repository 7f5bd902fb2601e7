// A combo box of a dialog template: closed, a drop-down (editable or list)
// takes its edit height and leaves the controls below it uncovered, its list
// dropping to the template height; a simple combo keeps the template height.
#include <gtest/gtest.h>

#include <QComboBox>

#include "app/ui/Dialog.h"

namespace {

constexpr int kTemplate = 4710;
constexpr int kDropDown = 1001, kDropList = 1002, kSimple = 1003, kBelow = 1004;

TEST(DialogCombo, DropDownsTakeTheirEditHeight) {
  DialogTemplate t;
  t.id = kTemplate;
  t.style = WS_POPUP | WS_CAPTION;
  t.cx = 200;
  t.cy = 160;
  t.items = {
      {"COMBOBOX", "", kDropDown, 10, 10, 80, 100, CBS_DROPDOWN | WS_VSCROLL},
      {"COMBOBOX", "", kDropList, 100, 10, 80, 100, CBS_DROPDOWNLIST | WS_VSCROLL},
      {"COMBOBOX", "", kSimple, 10, 60, 80, 60, CBS_SIMPLE},
      {"BUTTON", "x", kBelow, 10, 26, 80, 10, BS_AUTOCHECKBOX},
  };
  RegisterDialogTemplate(t);
  CDialog dlg(kTemplate);
  ASSERT_TRUE(dlg.Create(kTemplate, nullptr));
  const int templateHeight = DialogUnitsToPixelsY(100);
  CRect below;
  dlg.GetDlgItem(kBelow)->GetWindowRect(&below);
  for (int id : {kDropDown, kDropList}) {
    SCOPED_TRACE(id);
    CWnd* combo = dlg.GetDlgItem(id);
    ASSERT_NE(combo, nullptr);
    CRect r;
    combo->GetWindowRect(&r);
    EXPECT_LT(r.Height(), templateHeight);
    EXPECT_EQ(r.Height(), combo->findChild<QComboBox*>()->sizeHint().height());
    EXPECT_LE(r.bottom, below.top);
    EXPECT_GE(combo->findChild<QComboBox*>()->maxVisibleItems(), 3);
  }
  CRect simple;
  dlg.GetDlgItem(kSimple)->GetWindowRect(&simple);
  EXPECT_EQ(simple.Height(), DialogUnitsToPixelsY(60));
  dlg.DestroyWindow();
}

}  // namespace
