// A popup menu's picture as the user sees it open: the program's own popup
// for the menu, shown with no item under the pointer, then grabbed. For
// tests whose menu handler answers instead of the open popup.
#pragma once

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QMenu>
#include <memory>

#include "app/ui/Menu.h"
#include "app/ui/UiRuntime.h"

namespace testsupport {

inline QImage GrabMenuAsShown(const CMenu& menu) {
  std::unique_ptr<QMenu> open(const_cast<CMenu&>(menu).BuildQtMenu(nullptr, nullptr));
  open->popup(QPoint(300, 300));
  PumpUiEvents();
  for (QWidget* item : open->findChildren<QWidget*>()) {
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(item, &leave);
  }
  QImage shot = open->grab().toImage();
  open->close();
  return shot;
}

}  // namespace testsupport
