/*
 * Filters the events of the whole application on behalf of one picker, since presses and keys
 * outside it go to other windows. Each event is tested against the picker's visibility, then its
 * target or position, and the given hide function is called when the picker should go.
 */
#include "app/ui/PopupDismiss.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>

#include "app/ui/Wnd.h"

namespace ui {
namespace {

class PopupWatcher : public QObject {
 public:
  PopupWatcher(QWidget* picker, std::function<void()> hide)
      : QObject(picker), picker_(picker), hide_(std::move(hide)) {
    qApp->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* target, QEvent* e) override {
    if (!picker_ || !picker_->isVisible()) return false;
    switch (e->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
      case QEvent::NonClientAreaMouseButtonPress: {
        auto* w = qobject_cast<QWidget*>(target);
        // A target that is a native window rather than a widget fails the cast, and the press is
        // then judged by its position alone.
        if (w && (w == picker_ || picker_->isAncestorOf(w))) return false;
        const QPoint at = static_cast<QMouseEvent*>(e)->globalPosition().toPoint();
        if (!picker_->frameGeometry().contains(at)) hide_();
        return false;
      }
      case QEvent::ShortcutOverride:
        // Escape is not a shortcut of the window below while the picker shows.
        if (static_cast<QKeyEvent*>(e)->key() != Qt::Key_Escape) return false;
        // Accepting the override makes Qt deliver Escape as an ordinary key press, which the next
        // case turns into hiding.
        e->accept();
        return true;
      case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(e)->key() != Qt::Key_Escape) return false;
        hide_();
        return true;
      case QEvent::ApplicationDeactivate:
        hide_();
        return false;
      default:
        return false;
    }
  }

 private:
  QPointer<QWidget> picker_;
  std::function<void()> hide_;
};

}  // namespace

void DismissLikeAPopup(CWnd& picker, std::function<void()> hide) { new PopupWatcher(&picker, std::move(hide)); }

}  // namespace ui
