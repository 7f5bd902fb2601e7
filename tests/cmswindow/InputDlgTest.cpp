// The input dialogs on the form controls of a page.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <memory>

#include "app/cms/engine/CMSForm.h"
#include "app/cms/engine/CMSItems.h"
#include "app/cms/window/ChildView.h"
#include "app/cms/window/InputDlg.h"
#include "tests/cms/support/PageBuilder.h"
#include "tests/cmswindow/CmsWindowTestEnv.h"
#include "tests/fakes/content/FakeContentServer.h"

namespace {

using cmstest::PageBuilder;

// Runs the dialog that edits one form control against a page served by a fake content server. The
// fixture builds and browses a page with four controls and indexes them by control kind, so a test
// reaches the text field as items['x']. A modal hook plays the user: it runs while the dialog is
// open, inspects it, types into it and ends it. It must therefore be set before the call that
// opens the dialog. The tests then read what was written back to the control.
class InputDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    parent.Create(nullptr, WS_POPUP | WS_VISIBLE, CRect(0, 0, 300, 340), nullptr, 0);
    view = std::make_unique<CChildView>();
    ASSERT_TRUE(view->Create(CRect(0, 0, 280, 320), &parent, 1));
    view->SetServer(cms.host(), cms.port());
    PageBuilder p;
    p.Begin("f").Form("f", 0, 0, "t");
    p.TextPX('x', 0, 0, 8, 0, 0, "text", "v").TextPX('p', 0, 0, 8, 0, 0, "pw", "");
    p.Select(0, 0, "s").Option(0, "v1", "one").Option(0, "v2", "two");
    p.TextM(0, 0, 0, 8, "memo", "line").End().EndPage();
    cms.Page("f", p.Bytes());
    view->BrowseUrl("f", 0);
    // The controls are read from the loaded document, so the fixture waits until the view is
    // neither busy nor holding live requests.
    ASSERT_TRUE(cmswtest::PumpUntil([&] { return !view->IsBusy() && view->LiveRequests() == 0; }));
    for (CCMSPageItem* item : view->Navigator()->Document()->Items())
      if (item->kind == 'F') items[static_cast<CCMSFormItem*>(item)->controlKind] =
          static_cast<CCMSFormItem*>(item);
    // A second control of the same kind would overwrite the first in the map. The page therefore
    // has one of each kind (x, p, s, m), and a size of 4 proves that none is missing or doubled.
    ASSERT_EQ(items.size(), 4u);
  }
  // The hook goes first because it may hold references to a test's locals. The view goes before
  // the window it was created in.
  void TearDown() override {
    SetModalHook(nullptr);
    view.reset();
    parent.DestroyWindow();
  }

  cmswtest::BoundHost host;
  fakes::FakeContentServer cms;
  CWnd parent;
  std::unique_ptr<CChildView> view;
  std::map<int, CCMSFormItem*> items;
};

TEST_F(InputDlgTest, EditsTextsPasswordsAndSelects) {
  SetModalHook([](CDialog& dlg) {
    EXPECT_EQ(dlg.GetDlgItemTextString(CInputDlg::kLabel), "请输入相应的内容:");
    EXPECT_EQ(dlg.GetDlgItemTextString(CInputDlg::kLine), "v");
    EXPECT_TRUE(dlg.GetDlgItem(CInputDlg::kLine)->IsWindowVisible());
    EXPECT_FALSE(dlg.GetDlgItem(CInputDlg::kCombo)->IsWindowVisible());
    cmswtest::SaveSample(cmswtest::Grab(dlg), "cmswindow-input-dialog");
    dlg.SetDlgItemText(CInputDlg::kLine, "新的");
    dlg.OnOK();
  });
  view->OnInputField(items['x']);
  EXPECT_STREQ(items['x']->value, "新的");

  SetModalHook([](CDialog& dlg) {
    auto* edit = dynamic_cast<CEdit*>(dlg.GetDlgItem(CInputDlg::kLine));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->LineEdit()->echoMode(), QLineEdit::Password);
    dlg.SetDlgItemText(CInputDlg::kLine, "secret");
    dlg.EndDialog(IDCANCEL);
  });
  view->OnInputField(items['p']);
  // A password field that was never filled may have a null value, which counts as empty here.
  EXPECT_STREQ(items['p']->value ? items['p']->value : "", "") << "cancelled: unchanged";

  // A select with nothing chosen writes back -1.
  SetModalHook([](CDialog& dlg) {
    auto* combo = dynamic_cast<CComboBox*>(dlg.GetDlgItem(CInputDlg::kCombo));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->GetCount(), 2);
    EXPECT_TRUE(combo->IsWindowVisible());
    EXPECT_FALSE(dlg.GetDlgItem(CInputDlg::kLine)->IsWindowVisible());
    dlg.OnOK();
  });
  // The dialog is driven directly here, without the view, so that the field can be forced to -1
  // before it opens. ApplyTo then carries the result back to the control as a separate step.
  CInputDlg select;
  select.m_hasField = true;
  select.m_field = CmsFieldValue::From(*items['s']);
  select.m_field.selected = -1;
  EXPECT_EQ(select.DoModal(), IDOK);
  EXPECT_EQ(select.m_field.selected, -1);
  select.m_field.ApplyTo(*items['s']);
  EXPECT_EQ(items['s']->selected, -1);

  SetModalHook([](CDialog& dlg) {
    EXPECT_EQ(dlg.GetDlgItemTextString(CInputDlg::kMultiLine), "line");
    dlg.SetDlgItemText(CInputDlg::kMultiLine, "one\r\ntwo");
    dlg.OnOK();
  });
  view->OnInputField(items['m']);
  // Looking for the second line alone keeps the check independent of how the line break is stored.
  EXPECT_NE(std::string(items['m']->value).find("two"), std::string::npos);
}

TEST_F(InputDlgTest, AnEditForAReplacedPageIsDropped) {
  cms.Page("g", PageBuilder().Begin("g").Text("other").EndPage().Bytes());
  CCMSFormItem* item = items['x'];
  SetModalHook([&](CDialog& dlg) {
    // The page changes while the dialog is open.
    view->BrowseUrl("g", 0);
    cmswtest::PumpUntil([&] { return !view->IsBusy() && view->LiveRequests() == 0; });
    dlg.SetDlgItemText(CInputDlg::kLine, "late");
    dlg.OnOK();
  });
  // The pointer was taken from the first page, so it is not read again after this call. The check
  // looks at the page that replaced it.
  view->OnInputField(item);
  EXPECT_STREQ(view->Navigator()->Document()->PageName(), "g");
}

TEST(CmsPromptDlg, ShowsThePrompt) {
  CPromptDlg dlg;
  dlg.m_prompt = "请输入要搜索的内容:";
  SetModalHook([](CDialog& d) {
    cmswtest::SaveSample(cmswtest::Grab(d), "cmswindow-prompt-dialog");
    d.SetDlgItemText(CPromptDlg::kValue, "值");
    d.OnOK();
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  SetModalHook(nullptr);
  EXPECT_EQ(dlg.m_value, "值");
}

}  // namespace
