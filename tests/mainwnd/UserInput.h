// What the window-road tests do as the user does: answer a modal dialog
// once its loop runs, and click a control through its top-level window.
#pragma once

#include <gtest/gtest.h>

#include <QTest>
#include <utility>

#include "app/ui/Dialog.h"
#include "app/ui/Wnd.h"

namespace mainwndtest {

// While it lives, every modal dialog's loop runs hook once the dialog is on
// screen.
struct ModalScope {
  explicit ModalScope(ModalHook hook) { SetModalHook(std::move(hook)); }
  ~ModalScope() { SetModalHook(nullptr); }
};

// A left click on w through its top-level window, as the window system
// delivers a click.
inline void Click(CWnd* w) {
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w->window()));
  ASSERT_TRUE(w->IsWindowVisible());
  QWidget* top = w->window();
  QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, w->mapTo(top, w->rect().center()));
}

}  // namespace mainwndtest
