/*
 * Blocks clipboard use at two levels, because a request can come as a Qt event or as a window
 * message. MakeInner hooks this object into the inner widget, so eventFilter sees that widget's
 * events before the widget does; PreTranslateMessage and WindowProc drop the matching messages.
 * Whatever is not dropped goes on to CEdit.
 */
#include "app/session/PasswordEdit.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMouseEvent>

#include "app/ui/Dialog.h"

namespace {
constexpr UINT kWmCut = 0x0300;
constexpr UINT kWmCopy = 0x0301;
constexpr UINT kWmPaste = 0x0302;

bool IsClipboardKey(QKeyEvent* k) {
  if (k->matches(QKeySequence::Paste) || k->matches(QKeySequence::Cut) ||
      k->matches(QKeySequence::Copy))
    return true;
  // Shift+Insert, Ctrl+Insert and Shift+Delete are the older forms.
  const auto mods = k->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
  if (k->key() == Qt::Key_Insert && mods) return true;
  // Insert counts with either modifier, but Delete needs Shift without Ctrl: Ctrl+Shift+Delete
  // sets both bits and fails this test.
  if (k->key() == Qt::Key_Delete && mods == Qt::ShiftModifier) return true;
  return false;
}
}  // namespace

CPasswordEdit::CPasswordEdit() = default;
CPasswordEdit::~CPasswordEdit() = default;

void CPasswordEdit::RegisterClass() {
  static bool done = false;
  if (done) return;
  done = true;
  RegisterControlClass(kClassName, [](const DialogItemTemplate&) -> CWnd* { return new CPasswordEdit; });
}

QWidget* CPasswordEdit::MakeInner(DWORD style) {
  QWidget* w = CEdit::MakeInner(style);
  if (w) {
    w->setContextMenuPolicy(Qt::NoContextMenu);
    w->setAcceptDrops(false);
    w->installEventFilter(this);
  }
  return w;
}

bool CPasswordEdit::eventFilter(QObject* obj, QEvent* e) {
  if (obj == Inner()) {
    switch (e->type()) {
      case QEvent::KeyPress:
      // Qt sends ShortcutOverride ahead of the key press. Accepting it claims the key for this
      // widget, so no shortcut elsewhere fires, and the KeyPress that follows is swallowed as
      // well.
      case QEvent::ShortcutOverride:
        if (IsClipboardKey(static_cast<QKeyEvent*>(e))) {
          e->accept();
          return true;
        }
        break;
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick: {
        const auto b = static_cast<QMouseEvent*>(e)->button();
        if (b == Qt::MiddleButton || b == Qt::RightButton) return true;
        break;
      }
      case QEvent::ContextMenu:
      case QEvent::DragEnter:
      case QEvent::DragMove:
      case QEvent::Drop:
        return true;
      default:
        break;
    }
  }
  return CEdit::eventFilter(obj, e);
}

BOOL CPasswordEdit::PreTranslateMessage(MSG* msg) {
  switch (msg->message) {
    case WM_RBUTTONDOWN:
    case kWmCut:
    case kWmCopy:
    case kWmPaste:
      return TRUE;
    default:
      return CEdit::PreTranslateMessage(msg);
  }
}

LRESULT CPasswordEdit::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  // The same four messages as in PreTranslateMessage, for those that arrive without passing
  // through it; keep the two lists alike.
  if (msg == kWmCut || msg == kWmCopy || msg == kWmPaste || msg == WM_RBUTTONDOWN) return 0;
  return CEdit::WindowProc(msg, wParam, lParam);
}
