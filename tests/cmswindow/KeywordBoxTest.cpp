// The keyword box of the community page (the input dialog of a form's text
// field), opened by a real click on the field: the typing goes into its
// edit, and the page behind takes no click while it is open.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QWindow>
#include <memory>

#include "app/cms/engine/CMSForm.h"
#include "app/cms/engine/CMSItems.h"
#include "app/cms/window/ChildView.h"
#include "app/cms/window/CmsPage.h"
#include "app/cms/window/InputDlg.h"
#include "app/store/StorePaths.h"
#include "app/ui/Dialog.h"
#include "app/ui/UiRuntime.h"
#include "app/ui/UiText.h"
#include "tests/cmswindow/CmsWindowTestEnv.h"
#include "tests/fakes/content/FakeContentServer.h"
#include "tests/support/TestSupport.h"

namespace {

using cmswtest::PumpUntil;
using fakes::FakeContentServer;

class KeywordBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetProgramClock(&clock);
    savedDataFolder = GetDataFolder();
    SetDataFolder(dir.path());
    host.session.cmsPort = cms.port();
    cms.ServeCommunity();
    frame.Create(nullptr, WS_POPUP | WS_VISIBLE, CRect(0, 0, 262, 460), nullptr, 0);
    page = std::make_unique<CCmsPage>();
    page->SetHomeKind(0);
    ASSERT_TRUE(page->Create(&frame));
    page->MoveWindow(0, 0, 262, 460);
    page->ShowWindow(SW_SHOW);
    frame.activateWindow();
    ASSERT_EQ(page->TryNavigate(), 1);
    ASSERT_TRUE(PumpUntil([&] { return Idle() && PageName() == FakeContentServer::kCommunityHome; }));
    ASSERT_TRUE(PumpUntil([&] { return Idle() && cms.RequestCount() >= 2; }));  // the pictures
    for (CCMSPageItem* item : View()->Navigator()->Document()->Items()) {
      if (item->kind != 'F') continue;
      auto* f = static_cast<CCMSFormItem*>(item);
      if (f->controlKind == 'x') field = f;
      if (f->controlKind == 'a') button = f;
    }
    ASSERT_NE(field, nullptr);
    ASSERT_NE(button, nullptr);
  }
  void TearDown() override {
    SetModalHook(nullptr);
    page.reset();
    frame.DestroyWindow();
    cms.Stop();
    SetDataFolder(savedDataFolder);
    SetProgramClock(nullptr);
  }
  CChildView* View() { return page->Browser(); }
  bool Idle() {
    return !View()->IsBrowsing() && View()->LiveRequests() == 0 && !page->Progress()->IsWindowVisible();
  }
  std::string PageName() {
    CCMSDocument* doc = View()->Navigator()->Document();
    return doc && doc->PageName() ? doc->PageName() : "";
  }
  // A click as the window system delivers it, to the frame's window: a
  // window blocked by a modal dialog does not get it.
  void ClickOn(CCMSPageItem* item) {
    const int scroll = View()->Navigator()->ScrollPosition();
    const QPoint inView(item->ScreenX(item->x) + 3, item->ScreenY(item->y, scroll) + 3);
    QWindow* window = frame.windowHandle();
    ASSERT_NE(window, nullptr);
    QTest::mouseClick(window, Qt::LeftButton, Qt::KeyboardModifiers(), View()->mapTo(&frame, inView));
  }

  testsupport::TempDir dir;
  std::string savedDataFolder;
  TestClock clock;
  cmswtest::BoundHost host;
  FakeContentServer cms;
  CWnd frame;
  std::unique_ptr<CCmsPage> page;
  CCMSFormItem* field = nullptr;
  CCMSFormItem* button = nullptr;
};

TEST_F(KeywordBoxTest, TakesTheTypingAndHoldsThePageBehind) {
  bool opened = false;
  SetModalHook([&](CDialog& dlg) {
    opened = true;
    EXPECT_EQ(dlg.GetDlgItemTextString(CInputDlg::kLabel), "请输入相应的内容:");
    auto* edit = dynamic_cast<CEdit*>(dlg.GetDlgItem(CInputDlg::kLine));
    ASSERT_NE(edit, nullptr);
    // The keyboard is in the box's edit: what the user types lands there.
    ASSERT_TRUE(PumpUntil([&] { return QApplication::focusWidget() == edit->LineEdit(); }))
        << "focus: " << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                                      : "none");
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("zavi"));
    EXPECT_EQ(dlg.GetDlgItemTextString(CInputDlg::kLine), "zavi");
    // A click on the page's 搜索 meanwhile does nothing.
    const size_t requests = cms.RequestCount();
    ClickOn(button);
    PumpUiEvents();
    EXPECT_EQ(cms.RequestCount(), requests);
    EXPECT_FALSE(View()->IsBrowsing());
    EXPECT_TRUE(dlg.IsWindowVisible());
    cmswtest::SaveSample(cmswtest::Grab(dlg), "cmswindow-keyword-box");
    dlg.OnOK();
  });
  ClickOn(field);
  ASSERT_TRUE(opened);
  SetModalHook(nullptr);
  EXPECT_STREQ(field->value, "zavi");
  // Closed, the box gives the keyboard back to the page, and 搜索 searches
  // for what was typed.
  EXPECT_TRUE(PumpUntil([&] { return View()->hasFocus(); }));
  ClickOn(button);
  ASSERT_TRUE(PumpUntil([&] { return Idle() && PageName() == FakeContentServer::kCommunitySearch; }));
  EXPECT_EQ(cms.Requests().back().Field("q"), "zavi");
}

}  // namespace
