// Modal loops and their owners: Escape on an open popup menu closes the
// menu only, and an owner that goes while its menu, dialog or message box
// runs takes nothing down with it. Real key events reach the open popup, as
// a user's keyboard does.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <functional>

#include "app/ui/UiRuntime.h"
#include "app/uikit/DialogXP.h"
#include "app/uikit/MenuEx.h"
#include "app/uikit/MenuResources.h"
#include "tests/uikit/UiTestEnv.h"

using namespace uikittest;

namespace {

constexpr UINT kOwnerTemplate = 30011;
constexpr UINT kChildTemplate = 30012;

void RegisterTemplates() {
  static const bool done = [] {
    DialogTemplate owner;
    owner.id = int(kOwnerTemplate);
    owner.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
    owner.cx = 200;
    owner.cy = 150;
    owner.items = {{"EDIT", "", 1001, 10, 40, 120, 13, WS_TABSTOP}};
    RegisterDialogTemplate(owner);
    DialogTemplate child = owner;
    child.id = int(kChildTemplate);
    child.style = WS_POPUP | WS_CAPTION;
    child.items.clear();
    RegisterDialogTemplate(child);
    return true;
  }();
  (void)done;
}

// A window that, like a chat window, closes and deletes itself on Escape,
// and opens the kit's owner-drawn context menu on a right-click.
class SelfDeletingWindow : public CDialogXP {
 public:
  SelfDeletingWindow() : CDialogXP(kOwnerTemplate) {}
  int cancels = 0;
  UINT lastMenuResult = 0xFFFF;

  void OpenContextMenu() {
    CMenuEx menu;
    ASSERT_TRUE(menu.LoadMenu(IDR_MENU_CAPTION));
    lastMenuResult = UINT(menu.GetSubMenu(0)->TrackPopupMenu(TPM_LEFTALIGN | TPM_RETURNCMD, 150, 150, this));
  }

 protected:
  void OnCancel() override {
    ++cancels;
    DestroyWindow();
  }
  void PostNcDestroy() override { deleteLater(); }
};

// Runs `then` once the popup menu is open, with the open popup.
void WhenPopupOpens(std::function<void(QWidget*)> then) {
  QTimer::singleShot(0, [then] {
    PumpUiUntil([] { return QApplication::activePopupWidget() != nullptr; }, 5000);
    then(QApplication::activePopupWidget());
  });
}

class ModalOwnerTest : public ::testing::Test {
 protected:
  void SetUp() override { RegisterTemplates(); }
};

TEST_F(ModalOwnerTest, EscapeOnAPopupMenuClosesTheMenuOnly) {
  QPointer<SelfDeletingWindow> owner = new SelfDeletingWindow;
  ASSERT_TRUE(owner->Create(kOwnerTemplate));
  owner->ShowWindow(SW_SHOW);
  owner->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(owner.data()));

  bool sawPopup = false;
  WhenPopupOpens([&](QWidget* popup) {
    sawPopup = popup != nullptr;
    if (popup) QTest::keyClick(popup, Qt::Key_Escape);
  });
  owner->OpenContextMenu();
  PumpUiEvents();
  EXPECT_TRUE(sawPopup);
  ASSERT_TRUE(owner) << "Escape reached the menu's owner, which closed";
  EXPECT_EQ(owner->cancels, 0);
  EXPECT_EQ(owner->lastMenuResult, 0u);
  EXPECT_TRUE(owner->m_hWnd != nullptr);

  // Escape typed into the window itself still closes it.
  CWnd* edit = owner->GetDlgItem(1001);
  ASSERT_NE(edit, nullptr);
  QTest::keyClick(edit, Qt::Key_Escape);
  EXPECT_EQ(owner->cancels, 1);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(owner.isNull());
}

TEST_F(ModalOwnerTest, OwnerDeletedWhileItsMenuIsOpen) {
  QPointer<SelfDeletingWindow> owner = new SelfDeletingWindow;
  ASSERT_TRUE(owner->Create(kOwnerTemplate));
  owner->ShowWindow(SW_SHOW);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(owner.data()));
  WhenPopupOpens([&](QWidget*) { delete owner.data(); });
  CMenuEx menu;
  ASSERT_TRUE(menu.LoadMenu(IDR_MENU_CAPTION));
  // Posting a command: nothing to post to once the owner is gone.
  EXPECT_FALSE(menu.GetSubMenu(0)->TrackPopupMenu(TPM_LEFTALIGN, 150, 150, owner.data()));
  PumpUiEvents();
  EXPECT_TRUE(owner.isNull());
}

TEST_F(ModalOwnerTest, OwnerDeletedWhileItsModalDialogRuns) {
  QPointer<SelfDeletingWindow> owner = new SelfDeletingWindow;
  ASSERT_TRUE(owner->Create(kOwnerTemplate));
  owner->ShowWindow(SW_SHOW);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(owner.data()));
  CDialogXP child(kChildTemplate, owner.data());
  QTimer::singleShot(0, [&] {
    PumpUiUntil([&] { return child.IsModalRunning(); }, 5000);
    delete owner.data();
  });
  // The dialog ends with its owner and is freed once, by its own scope.
  EXPECT_EQ(child.DoModal(), IDCANCEL);
  EXPECT_TRUE(owner.isNull());
  EXPECT_EQ(child.m_hWnd, nullptr);
}

TEST_F(ModalOwnerTest, OwnerDeletedWhileItsMessageBoxRuns) {
  QPointer<SelfDeletingWindow> owner = new SelfDeletingWindow;
  ASSERT_TRUE(owner->Create(kOwnerTemplate));
  owner->ShowWindow(SW_SHOW);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(owner.data()));
  QTimer::singleShot(0, [&] {
    PumpUiUntil([] { return QApplication::activeModalWidget() != nullptr; }, 5000);
    delete owner.data();
  });
  EXPECT_EQ(ShowMessageBox(owner.data(), "你真的要离开吗？", "Zavi", MB_YESNO | MB_ICONQUESTION), IDNO);
  EXPECT_TRUE(owner.isNull());
}

}  // namespace
