/*
 * Gives Qt widgets the message-driven life of Windows windows. Qt events are packed into messages
 * for WindowProc, which calls the matching handler; what is left over goes to DefWindowProc. Sent
 * and posted messages come in through OnWindowMessage and take the same path. A window is live
 * while m_hWnd is set and listed in the handle map. Because a handler may destroy its own window,
 * event and OnWindowMessage count the dispatches running, and PostNcDestroy waits until they have
 * ended. The router behind uiinternal keeps capture, mouse window and timers and is told when a
 * window goes.
 */
#include "app/ui/Wnd.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QScreen>
#include <QToolTip>
#include <QWindow>
#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "app/ui/Services.h"
#include "app/ui/UiRuntime.h"
#include "app/ui/UiText.h"
#include "core/Text.h"

namespace uiinternal {
// UiRuntime.h does not declare this one, so the declaration here must match its definition
// exactly.
CWnd* MouseWindow();
}

namespace {

// Live windows by handle: filled in CreateWindowInternal, emptied in ReleaseHandle. Being a local
// static, it exists from the first use on. It has no lock, so lookups and changes must stay on one
// thread.
std::unordered_map<HWND, CWnd*>& Windows() {
  static std::unordered_map<HWND, CWnd*> map;
  return map;
}

// The program-wide cursor, as last given to SetCursor. An HCURSOR here is a cursor id cast to a
// pointer and must not be dereferenced.
HCURSOR g_cursor = reinterpret_cast<HCURSOR>(uintptr_t(IDC_ARROW));

// Null and unknown ids fall to the arrow, which ApplyCursor treats as having no cursor of its own.
Qt::CursorShape ShapeOf(HCURSOR c) {
  switch (int(reinterpret_cast<uintptr_t>(c))) {
    case IDC_IBEAM: return Qt::IBeamCursor;
    case IDC_WAIT: return Qt::WaitCursor;
    case IDC_CROSS: return Qt::CrossCursor;
    case IDC_SIZENWSE: return Qt::SizeFDiagCursor;
    case IDC_SIZENESW: return Qt::SizeBDiagCursor;
    case IDC_SIZEWE: return Qt::SizeHorCursor;
    case IDC_SIZENS: return Qt::SizeVerCursor;
    case IDC_SIZEALL: return Qt::SizeAllCursor;
    case IDC_NO: return Qt::ForbiddenCursor;
    case IDC_HAND: return Qt::PointingHandCursor;
    default: return Qt::ArrowCursor;
  }
}

// Packs the state of buttons and keys for wParam: left button with Ctrl gives 0x0009. On a release
// Qt has already taken the released button out of buttons(), as Windows does.
UINT MouseKeyFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) {
  UINT f = 0;
  if (buttons & Qt::LeftButton) f |= MK_LBUTTON;
  if (buttons & Qt::RightButton) f |= MK_RBUTTON;
  if (buttons & Qt::MiddleButton) f |= MK_MBUTTON;
  if (mods & Qt::ShiftModifier) f |= MK_SHIFT;
  if (mods & Qt::ControlModifier) f |= MK_CONTROL;
  return f;
}

// Private message that carries an invalidation from another thread.
UINT InvalidateMessage() {
  // Registered once, on the first use. The id is known only at run time, so it cannot be a case
  // label; OnWindowMessage tests it with an if.
  static const UINT id = RegisterWindowMessage("MurmoraInvalidateRect");
  return id;
}

}  // namespace

// ---------------------------------------------------------------- free functions

HCURSOR LoadCursor(void*, int id) { return reinterpret_cast<HCURSOR>(uintptr_t(id)); }

HCURSOR SetCursor(HCURSOR cursor) {
  const HCURSOR prev = g_cursor;
  g_cursor = cursor;
  // The capturing window gets the cursor before the one under the mouse, since it receives the
  // mouse input.
  CWnd* target = uiinternal::CaptureWindow();
  if (!target) target = uiinternal::MouseWindow();
  if (target) target->ApplyCursor(cursor);
  return prev;
}

HCURSOR GetCursor() { return g_cursor; }

// Without a screen a size of 1024 x 768 is assumed; an index not listed gives 0.
int GetSystemMetrics(int index) {
  QScreen* screen = QGuiApplication::primaryScreen();
  switch (index) {
    case SM_CXSCREEN: return screen ? screen->geometry().width() : 1024;
    case SM_CYSCREEN: return screen ? screen->geometry().height() : 768;
    case SM_CXFRAME:
    case SM_CYFRAME: return 4;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    default: return 0;
  }
}

// Answers with the position kept by the mouse router instead of asking the system.
BOOL GetCursorPos(POINT* p) {
  if (!p) return FALSE;
  int x = 0, y = 0;
  uiinternal::LastCursorPos(&x, &y);
  p->x = x;
  p->y = y;
  return TRUE;
}

// widgetAt finds the innermost widget; FromWidget then climbs, so a plain Qt widget inside a CWnd
// reports that CWnd. Null means no window of this program is there.
CWnd* WindowFromPoint(POINT p) { return CWnd::FromWidget(QApplication::widgetAt(p.x, p.y)); }

CWnd* GetActiveWindow() { return CWnd::FromWidget(QApplication::activeWindow()); }

CWnd* GetForegroundWindow() { return GetActiveWindow(); }

CWnd* GetCapture() { return uiinternal::CaptureWindow(); }

BOOL ReleaseCapture() {
  CWnd* prev = uiinternal::CaptureWindow();
  if (!prev) return TRUE;
  // The capture is cleared before the old holder hears of it, so its handler finds no capture and
  // may set a new one.
  uiinternal::SetCaptureWindow(nullptr);
  if (prev->m_hWnd) prev->WindowProc(WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

CWnd* GetFocusWindow() { return CWnd::GetFocus(); }

BOOL TrackMouseEvent(TRACKMOUSEEVENT* tme) {
  if (!tme) return FALSE;
  CWnd* wnd = CWnd::FromHandle(tme->hwndTrack);
  if (!wnd) return FALSE;
  // Cancel is tested first and wins when both flags are set.
  if (tme->dwFlags & TME_CANCEL) {
    wnd->CancelLeaveTracking();
    return TRUE;
  }
  if (tme->dwFlags & TME_LEAVE) return wnd->TrackMouseLeave();
  return TRUE;
}

UINT VirtualKeyFromQt(int key) {
  // Qt's codes for letters and digits equal the Windows ones, so they pass unchanged.
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return UINT(key);  // 'A'..'Z'
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return UINT(key);
  if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return VK_F1 + UINT(key - Qt::Key_F1);
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as a key of its own; Windows reports VK_TAB with Shift held.
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_End: return VK_END;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    // 0 means no virtual key: the key events then send no WM_KEYDOWN or WM_KEYUP, though typed
    // text still arrives as WM_CHAR.
    default: return 0;
  }
}

// Knows the three modifiers and two mouse buttons; other keys read as up.
SHORT GetKeyState(int vk) {
  const Qt::KeyboardModifiers mods = QGuiApplication::queryKeyboardModifiers();
  bool down = false;
  switch (vk) {
    case int(VK_SHIFT): down = mods & Qt::ShiftModifier; break;
    case int(VK_CONTROL): down = mods & Qt::ControlModifier; break;
    case int(VK_MENU): down = mods & Qt::AltModifier; break;
    case 0x01: down = QGuiApplication::mouseButtons() & Qt::LeftButton; break;
    case 0x02: down = QGuiApplication::mouseButtons() & Qt::RightButton; break;
    default: break;
  }
  // The top bit makes the SHORT negative, so both "< 0" and "& 0x8000" detect a key held down.
  return down ? SHORT(0x8000) : SHORT(0);
}

// ---------------------------------------------------------------- CWnd

CWnd::CWnd(QWidget* qtParent) : QWidget(qtParent) {
  // Tracking makes Qt deliver moves with no button pressed, as WM_MOUSEMOVE needs. The two
  // attributes below stop Qt from filling the background, so WM_ERASEBKGND and WM_PAINT must cover
  // every pixel. With Qt::NoFocus a click does not move the focus; a handler calls SetFocus.
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
}

CWnd::~CWnd() {
  // A modal dialog owned by this window runs its loop further up the
  // stack, which holds the dialog: the dialog ends and leaves, rather than
  // being deleted under the loop with this window's children.
  const QObjectList kids = children();
  // kids is a copy, because setParent below takes entries out of children() during the loop.
  for (QObject* child : kids) {
    auto* c = qobject_cast<CWnd*>(child);
    if (!c || !c->inModalLoop_ || !c->isWindow()) continue;
    c->OnOwnerDeleted();
    // The flags are passed along so that the dialog stays a window of the same kind after losing
    // its parent.
    c->setParent(nullptr, c->windowFlags());
  }
  // No WM_DESTROY is sent from here: the derived part of the object is gone already, so its
  // handlers could not run. Windows that need that message go through DestroyWindow first.
  if (m_hWnd) {
    uiinternal::KillAllWindowTimers(this);
    ReleaseHandle();
  }
  uiinternal::ForgetWindow(this);
}

// A stale handle gives null, since ReleaseHandle takes it out of the map. Callers must therefore
// expect null.
CWnd* CWnd::FromHandle(HWND hwnd) {
  if (!hwnd) return nullptr;
  const auto it = Windows().find(hwnd);
  return it == Windows().end() ? nullptr : it->second;
}

// Starts with the widget itself, then climbs to the nearest CWnd holding it.
CWnd* CWnd::FromWidget(QWidget* widget) {
  for (QWidget* w = widget; w; w = w->parentWidget()) {
    if (auto* wnd = qobject_cast<CWnd*>(w)) return wnd;
  }
  return nullptr;
}

BOOL CWnd::Create(const char* windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                  void* createParam) {
  return CreateEx(0, windowName, style, rect, parent, id, createParam);
}

BOOL CWnd::CreateEx(DWORD exStyle, const char* windowName, DWORD style, const RECT& rect,
                    CWnd* parent, UINT id, void* createParam) {
  CRect rc(rect);
  // Swapped edges are put in order first, so the size is not negative.
  rc.NormalizeRect();
  return CreateWindowInternal(exStyle, windowName, style, rc.ToQRect(), parent, id, createParam)
             ? TRUE
             : FALSE;
}

bool CWnd::CreateWindowInternal(DWORD exStyle, const char* name, DWORD style,
                                const QRect& geometry, CWnd* parent, UINT id, void* createParam) {
  // Fails while the window is already created, and before InitUiRuntime or after
  // ShutdownUiRuntime, when no dispatcher exists to register with.
  if (m_hWnd || !UiDispatcher()) return false;
  ncDestroyPending_ = false;  // made again by a handler of its own: it lives on
  style_ = style;
  exStyle_ = exStyle;
  ctrlId_ = int(id);
  text_ = name ? name : "";
  if (style & WS_CHILD) {
    if (!parent) return false;
    // setParent hides the widget, so a child stays unseen until ShowWindow.
    setParent(parent, Qt::Widget);
  } else {
    Qt::WindowFlags f = Qt::Window;
    // Both bits must be set; WS_BORDER alone still makes a frameless window.
    if ((style & WS_CAPTION) != WS_CAPTION) f |= Qt::FramelessWindowHint;
    if (exStyle & WS_EX_TOOLWINDOW) f |= Qt::Tool;
    if (exStyle & WS_EX_TOPMOST) f |= Qt::WindowStaysOnTopHint;
    // The owner is the parent's top-level window, even when parent is a control inside it.
    setParent(parent ? parent->window() : nullptr, f);
    setWindowTitle(AnsiToQString(text_));
  }
  if (font_) QWidget::setFont(font_->GetQFont());
  // Placed while m_hWnd is still null, so moveEvent and resizeEvent send nothing and WM_CREATE is
  // the first message.
  setGeometry(geometry);
  m_hWnd = RegisterWindow(this, UiDispatcher());
  // Listed before WM_CREATE, so that OnCreate can already use the handle, set timers and make
  // children.
  Windows()[m_hWnd] = this;

  // Lives on this stack frame: a handler must copy what it wants to keep after WM_CREATE.
  CREATESTRUCT cs{};
  cs.lpCreateParams = createParam;
  cs.hwndParent = parent ? parent->m_hWnd : nullptr;
  cs.x = geometry.x();
  cs.y = geometry.y();
  cs.cx = geometry.width();
  cs.cy = geometry.height();
  cs.style = style;
  cs.lpszName = text_.c_str();
  cs.dwExStyle = exStyle;
  if (WindowProc(WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    // A refused creation takes the normal way down, WM_DESTROY included. PostNcDestroy may delete
    // the object, so nothing may touch members before the return.
    DestroyWindow();
    return false;
  }
  if (!m_hWnd) return false;  // destroyed while being created
  // Windows sizes and places a window as it is created; Qt would wait for
  // the first show.
  setAttribute(Qt::WA_PendingResizeEvent, false);
  setAttribute(Qt::WA_PendingMoveEvent, false);
  // Sent by hand so that children are laid out in OnSize before the window is seen. With the
  // pending flags cleared, the first show does not repeat it.
  WindowProc(WM_SIZE, SIZE_RESTORED, MAKELPARAM(width(), height()));
  if (style & WS_DISABLED) setEnabled(false);
  if (style & WS_VISIBLE) {
    // The bit is cleared until the window really shows; ShowWindow sets it again and sends
    // WM_SHOWWINDOW.
    style_ &= ~WS_VISIBLE;
    ShowWindow(SW_SHOW);
  }
  return true;
}

void CWnd::ReleaseHandle() {
  if (!m_hWnd) return;
  const HWND h = m_hWnd;
  // The map entry and m_hWnd go before UnregisterWindow, so code that runs during it finds the
  // window already dead. The capture is dropped without WM_CAPTURECHANGED.
  Windows().erase(h);
  m_hWnd = nullptr;
  if (uiinternal::CaptureWindow() == this) uiinternal::SetCaptureWindow(nullptr);
  UnregisterWindow(h);
}

BOOL CWnd::DestroyWindow() {
  if (!m_hWnd) return FALSE;
  // The window hears WM_DESTROY while its children still live, so OnDestroy can read them. Then
  // the children go, and the window's own timers and handle last. The widget itself is merely
  // hidden; deleting it is up to PostNcDestroy.
  WindowProc(WM_DESTROY, 0, 0);
  const QObjectList kids = children();
  // A copy again: a child that deletes itself in PostNcDestroy leaves children() during the loop.
  for (QObject* child : kids) {
    if (auto* c = qobject_cast<CWnd*>(child)) c->DestroyWindow();
  }
  OnChildrenDestroyed();
  uiinternal::KillAllWindowTimers(this);
  ReleaseHandle();
  uiinternal::ForgetWindow(this);
  hide();
  style_ &= ~WS_VISIBLE;
  // A handler of this window, or of one inside it, is still on the stack and would return into a
  // deleted object.
  if (DispatchBusy()) {
    ncDestroyPending_ = true;  // the last DispatchScope to end runs it
    return TRUE;
  }
  PostNcDestroy();  // may delete this
  return TRUE;
}

bool CWnd::DispatchBusy() const {
  if (dispatchDepth_ > 0) return true;
  // Searches all levels. An owned dialog is a Qt child too, so a handler running in it also holds
  // back its owner.
  const QList<CWnd*> inside = findChildren<CWnd*>();
  return std::any_of(inside.begin(), inside.end(), [](const CWnd* w) { return w->dispatchDepth_ > 0; });
}

void CWnd::RunHeldNcDestroys(CWnd* innermost) {
  // The window and every window holding it may wait for this handler; the
  // innermost goes first, since deleting an outer one deletes those inside.
  std::vector<QPointer<CWnd>> held;
  // parentWidget leads on from a dialog to its owner, so waiting owners are found as well.
  for (QWidget* w = innermost; w; w = w->parentWidget()) {
    auto* c = qobject_cast<CWnd*>(w);
    if (c && c->ncDestroyPending_) held.emplace_back(c);
  }
  for (const QPointer<CWnd>& c : held) {
    // Checked afresh for each: the pointer is null if an earlier step deleted the window, and an
    // outer window may still run a handler of its own, whose scope then does this work. Example: a
    // button's handler destroys its dialog; when the button's scope ends and the dialog runs
    // nothing itself, the dialog's PostNcDestroy runs here.
    if (!c || !c->ncDestroyPending_ || c->DispatchBusy()) continue;
    // Cleared before the call, so it runs once even if PostNcDestroy dispatches again.
    c->ncDestroyPending_ = false;
    c->PostNcDestroy();  // may delete it, and the windows inside it
  }
}

CWnd::DispatchScope::DispatchScope(CWnd* wnd) : wnd_(wnd) { ++wnd_->dispatchDepth_; }

CWnd::DispatchScope::~DispatchScope() {
  // Nested dispatches count down first: from 2 to 1 nothing happens, from 1 to 0 the held work
  // runs.
  if (!wnd_ || --wnd_->dispatchDepth_ > 0) return;
  RunHeldNcDestroys(wnd_);
}

// Puts this window in the place of the control with the given id: it takes over rectangle, font,
// styles, text and id, destroys the old control and creates itself as a child of parent.
BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
  if (!parent) return FALSE;
  CWnd* holder = parent->GetDlgItem(int(id));
  if (!holder || holder == this) return FALSE;
  const QRect g = holder->geometry();
  // isHidden tells the control's own state; isVisible would be false for each control of a dialog
  // not shown yet.
  const bool visible = !holder->isHidden();
  if (holder->font_) font_ = holder->font_;
  const DWORD style = (holder->style_ | WS_CHILD) & ~WS_VISIBLE;
  // Gives up the id first, so GetDlgItem(id) cannot find the old control while it is being
  // destroyed.
  holder->SetDlgCtrlID(0);
  holder->DestroyWindow();
  // The destroyed holder is read here and in stackUnder, so this relies on a holder whose
  // PostNcDestroy does not delete it; CWnd's own does nothing.
  if (!CreateWindowInternal(holder->exStyle_, holder->text_.c_str(), style, g, parent, id, nullptr)) {
    return FALSE;
  }
  // A new child lies on top of its siblings; this moves it down to the old control's place.
  stackUnder(holder);
  if (visible) ShowWindow(SW_SHOW);
  return TRUE;
}

// ----- messages

LRESULT CWnd::SendMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!m_hWnd) return 0;
  return ::SendMessage(m_hWnd, msg, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!m_hWnd) return FALSE;
  return ::PostMessage(m_hWnd, msg, wParam, lParam);
}

LRESULT CWnd::OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  // Keeps the window from being deleted by its own PostNcDestroy until this message has been
  // handled.
  const DispatchScope scope(this);
  if (msg == InvalidateMessage()) {
    // The mark for the whole window. A rectangle starting at (-1, -1) packs to the same value and
    // then repaints everything, which includes it.
    if (wParam == 0xFFFFFFFFu) {
      update();
    } else {
      const CRect rc(GET_X_LPARAM(LPARAM(wParam)), GET_Y_LPARAM(LPARAM(wParam)), GET_X_LPARAM(lParam),
                     GET_Y_LPARAM(lParam));
      update(rc.ToQRect());
    }
    return 0;
  }
  return WindowProc(msg, wParam, lParam);
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

// Turns a message into a handler call. Messages with a case return from there; WM_COMMAND and
// WM_NOTIFY fall through when their handler declines, and others go straight to DefWindowProc. An
// override should pass on what it does not handle.
LRESULT CWnd::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE: return OnCreate(reinterpret_cast<CREATESTRUCT*>(lParam));
    case WM_DESTROY: OnDestroy(); return 0;
    case WM_CLOSE: OnClose(); return 0;
    case WM_PAINT: OnPaint(); return 0;
    case WM_ERASEBKGND: return OnEraseBkgnd(reinterpret_cast<CDC*>(wParam));
    // Sizes are read as unsigned halves, while WM_MOVE below needs signed ones for positions left
    // of or above the origin.
    case WM_SIZE: OnSize(UINT(wParam), LOWORD(uintptr_t(lParam)), HIWORD(uintptr_t(lParam))); return 0;
    case WM_MOVE: OnMove(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)); return 0;
    case WM_SHOWWINDOW: OnShowWindow(BOOL(wParam), UINT(lParam)); return 0;
    case WM_ACTIVATE:
      OnActivate(LOWORD(wParam), FromHandle(reinterpret_cast<HWND>(lParam)), HIWORD(wParam));
      return 0;
    case WM_SETFOCUS: OnSetFocus(FromHandle(reinterpret_cast<HWND>(wParam))); return 0;
    case WM_KILLFOCUS: OnKillFocus(FromHandle(reinterpret_cast<HWND>(wParam))); return 0;
    case WM_TIMER: OnTimer(UINT_PTR(wParam)); return 0;
    case WM_LBUTTONDOWN: OnLButtonDown(UINT(wParam), CPoint(lParam)); return 0;
    case WM_LBUTTONUP: OnLButtonUp(UINT(wParam), CPoint(lParam)); return 0;
    case WM_LBUTTONDBLCLK: OnLButtonDblClk(UINT(wParam), CPoint(lParam)); return 0;
    case WM_RBUTTONDOWN: OnRButtonDown(UINT(wParam), CPoint(lParam)); return 0;
    case WM_RBUTTONUP: OnRButtonUp(UINT(wParam), CPoint(lParam)); return 0;
    case WM_MOUSEMOVE: OnMouseMove(UINT(wParam), CPoint(lParam)); return 0;
    case WM_MOUSELEAVE: OnMouseLeave(); return 0;
    case WM_MOUSEWHEEL:
      // The cast restores the sign: one notch toward the user is 0xFF88, which becomes -120. The
      // point is in screen coordinates, unlike that of the button messages.
      return OnMouseWheel(LOWORD(wParam), short(HIWORD(wParam)), CPoint(lParam));
    case WM_KEYDOWN: OnKeyDown(UINT(wParam), LOWORD(uintptr_t(lParam)), HIWORD(uintptr_t(lParam))); return 0;
    case WM_KEYUP: OnKeyUp(UINT(wParam), LOWORD(uintptr_t(lParam)), HIWORD(uintptr_t(lParam))); return 0;
    case WM_CHAR: OnChar(UINT(wParam), LOWORD(uintptr_t(lParam)), HIWORD(uintptr_t(lParam))); return 0;
    case WM_SYSCOMMAND: OnSysCommand(UINT(wParam), lParam); return 0;
    case WM_GETMINMAXINFO: OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(lParam)); return 0;
    case WM_CAPTURECHANGED: OnCaptureChanged(FromHandle(reinterpret_cast<HWND>(lParam))); return 0;
    case WM_CONTEXTMENU:
      OnContextMenu(FromHandle(reinterpret_cast<HWND>(wParam)), CPoint(lParam));
      return 0;
    case WM_COMMAND:
      if (OnCommand(wParam, lParam)) return 0;
      break;
    case WM_NOTIFY: {
      LRESULT result = 0;
      if (OnNotify(wParam, lParam, &result)) return result;
      break;
    }
    default: break;
  }
  return DefWindowProc(msg, wParam, lParam);
}

LRESULT CWnd::DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CLOSE: DestroyWindow(); return 0;
    case WM_ERASEBKGND: {
      auto* dc = reinterpret_cast<CDC*>(wParam);
      // Without a device context nothing is erased; 0 says so, and 1 below says the background is
      // done.
      if (!dc) return 0;
      CRect rc;
      GetClientRect(&rc);
      dc->FillSolidRect(rc, background_);
      return 1;
    }
    case WM_SETTEXT:
      SetWindowText(reinterpret_cast<const char*>(lParam));
      return TRUE;
    case WM_GETTEXT: {
      auto* buf = reinterpret_cast<char*>(lParam);
      if (!buf || wParam == 0) return 0;
      const std::string t = GetWindowTextString();
      // Leaves room for the final zero: with a buffer of 5, "abcdef" copies 4 bytes and returns 4.
      const size_t n = std::min<size_t>(t.size(), size_t(wParam) - 1);
      std::memcpy(buf, t.data(), n);
      buf[n] = 0;
      return LRESULT(n);
    }
    case WM_SETFONT: SetFont(reinterpret_cast<CFont*>(wParam), BOOL(lParam)); return 0;
    case WM_SYSCOMMAND: {
      // Drops the low four bits, which Windows uses itself.
      switch (wParam & 0xFFF0) {
        case SC_MINIMIZE: window()->showMinimized(); break;
        case SC_MAXIMIZE: MaximiseOwn(); break;
        case SC_RESTORE: RestoreOwn(); break;
        case SC_CLOSE: SendMessage(WM_CLOSE); break;
        default: break;
      }
      return 0;
    }
    case WM_GETMINMAXINFO: {
      auto* mmi = reinterpret_cast<MINMAXINFO*>(lParam);
      if (!mmi) return 0;
      // The defaults: a maximised window fills the work area, in screen coordinates, and can be
      // dragged no smaller than 100 x 30.
      const CRect wa = GetWorkArea();
      mmi->ptMaxPosition = POINT{wa.left, wa.top};
      mmi->ptMaxSize = POINT{wa.Width(), wa.Height()};
      mmi->ptMinTrackSize = POINT{100, 30};
      mmi->ptMaxTrackSize = POINT{32767, 32767};
      return 0;
    }
    case WM_NCLBUTTONDOWN: {
      const int hit = int(wParam);
      // Relies on the border codes being consecutive. The position comes from GetCursorPos, not
      // from lParam.
      if (hit == HTCAPTION || (hit >= HTLEFT && hit <= HTBOTTOMRIGHT)) {
        POINT p;
        GetCursorPos(&p);
        BeginNcDrag(hit, QPoint(p.x, p.y));
      }
      return 0;
    }
    case WM_NCMOUSEMOVE:
      // Set only while BeginNcDrag's fallback is in use. If the button is up by now, its release
      // went elsewhere and the drag ends here.
      if (ncDragHit_) {
        if (!(QGuiApplication::mouseButtons() & Qt::LeftButton)) {
          ncDragHit_ = 0;
        } else {
          POINT p;
          GetCursorPos(&p);
          NcDragMove(QPoint(p.x, p.y));
        }
      }
      return 0;
    case WM_NCLBUTTONUP: ncDragHit_ = 0; return 0;
    default: return 0;
  }
}

// ----- default handlers

int CWnd::OnCreate(CREATESTRUCT*) { return 0; }
void CWnd::OnDestroy() {}
// The last call a destroyed window gets. An override may delete the object; this one leaves it to
// its owner.
void CWnd::PostNcDestroy() {}
// An override that does not call this keeps the window open.
void CWnd::OnClose() { DefWindowProc(WM_CLOSE, 0, 0); }
void CWnd::OnPaint() { CPaintDC dc(this); }
BOOL CWnd::OnEraseBkgnd(CDC* dc) {
  return BOOL(DefWindowProc(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0));
}
void CWnd::OnSize(UINT, int, int) {}
void CWnd::OnMove(int, int) {}
void CWnd::OnShowWindow(BOOL, UINT) {}
void CWnd::OnActivate(UINT, CWnd*, BOOL) {}
void CWnd::OnSetFocus(CWnd*) {}
void CWnd::OnKillFocus(CWnd*) {}
void CWnd::OnTimer(UINT_PTR) {}
void CWnd::OnLButtonDown(UINT, CPoint) {}
void CWnd::OnLButtonUp(UINT, CPoint) {}
void CWnd::OnLButtonDblClk(UINT, CPoint) {}
void CWnd::OnRButtonDown(UINT, CPoint) {}
void CWnd::OnRButtonUp(UINT, CPoint) {}
void CWnd::OnMouseMove(UINT, CPoint) {}
void CWnd::OnMouseLeave() {}
// FALSE: the wheel was not used.
BOOL CWnd::OnMouseWheel(UINT, short, CPoint) { return FALSE; }
void CWnd::OnKeyDown(UINT, UINT, UINT) {}
void CWnd::OnKeyUp(UINT, UINT, UINT) {}
void CWnd::OnChar(UINT, UINT, UINT) {}
void CWnd::OnSysCommand(UINT id, LPARAM lParam) { DefWindowProc(WM_SYSCOMMAND, id, lParam); }
void CWnd::OnGetMinMaxInfo(MINMAXINFO* info) {
  DefWindowProc(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(info));
}
void CWnd::OnCaptureChanged(CWnd*) {}
void CWnd::OnContextMenu(CWnd*, CPoint) {}
BOOL CWnd::OnCommand(WPARAM, LPARAM) { return FALSE; }
BOOL CWnd::OnNotify(WPARAM, LPARAM, LRESULT*) { return FALSE; }

// -1 means no tool at this point, and ShowToolTip then hides the tip.
INT_PTR CWnd::OnToolHitTest(CPoint, TOOLINFO*) const { return -1; }

// ----- relations

CWnd* CWnd::GetParent() const { return isWindow() ? nullptr : FromWidget(parentWidget()); }

CWnd* CWnd::GetTopLevelParent() const { return FromWidget(window()); }

int CWnd::SetDlgCtrlID(int id) {
  const int prev = ctrlId_;
  ctrlId_ = id;
  return prev;
}

// Looks at direct children that have a handle; with duplicate ids the first in child order wins.
CWnd* CWnd::GetDlgItem(int id) const {
  for (QObject* child : children()) {
    auto* c = qobject_cast<CWnd*>(child);
    if (c && c->m_hWnd && c->ctrlId_ == id) return c;
  }
  return nullptr;
}

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT) {
  const DWORD before = style_;
  // Removal comes first, so a bit named in both remove and add ends up set.
  style_ = (style_ & ~remove) | add;
  if (isWindow() && ((before ^ style_) & WS_CAPTION)) {
    // setWindowFlags hides the window, so its visibility is noted before and restored after.
    // Changes to other style bits are merely recorded.
    const bool visible = isVisible();
    Qt::WindowFlags f = windowFlags();
    f.setFlag(Qt::FramelessWindowHint, (style_ & WS_CAPTION) != WS_CAPTION);
    setWindowFlags(f);
    if (visible) show();
  }
  return before != style_;
}

BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT) {
  const DWORD before = exStyle_;
  exStyle_ = (exStyle_ & ~remove) | add;
  // Works like ModifyStyle: of the extended bits, a changed WS_EX_TOPMOST on a top-level window
  // reaches Qt.
  if (isWindow() && ((before ^ exStyle_) & WS_EX_TOPMOST)) {
    const bool visible = isVisible();
    Qt::WindowFlags f = windowFlags();
    f.setFlag(Qt::WindowStaysOnTopHint, (exStyle_ & WS_EX_TOPMOST) != 0);
    setWindowFlags(f);
    if (visible) show();
  }
  return before != exStyle_;
}

// ----- geometry

void CWnd::GetClientRect(RECT* rc) const {
  if (rc) *rc = CRect(0, 0, width(), height());
}

void CWnd::GetWindowRect(RECT* rc) const {
  if (!rc) return;
  // The origin of the widget's own area: a title bar drawn by the desktop is not part of the
  // rectangle.
  const QPoint p = mapToGlobal(QPoint(0, 0));
  *rc = CRect(p.x(), p.y(), p.x() + width(), p.y() + height());
}

void CWnd::ClientToScreen(POINT* p) const {
  if (!p) return;
  const QPoint q = mapToGlobal(QPoint(p->x, p->y));
  p->x = q.x();
  p->y = q.y();
}

void CWnd::ClientToScreen(RECT* rc) const {
  if (!rc) return;
  // One mapped corner serves as the offset for all four edges, so the size cannot change.
  const QPoint d = mapToGlobal(QPoint(0, 0));
  CRect r(*rc);
  r.OffsetRect(d.x(), d.y());
  *rc = r;
}

void CWnd::ScreenToClient(POINT* p) const {
  if (!p) return;
  const QPoint q = mapFromGlobal(QPoint(p->x, p->y));
  p->x = q.x();
  p->y = q.y();
}

void CWnd::ScreenToClient(RECT* rc) const {
  if (!rc) return;
  const QPoint d = mapToGlobal(QPoint(0, 0));
  CRect r(*rc);
  r.OffsetRect(-d.x(), -d.y());
  *rc = r;
}

void CWnd::MoveWindow(int x, int y, int w, int h, BOOL repaint) {
  // A negative size, as from a rectangle with swapped edges, becomes 0.
  setGeometry(x, y, std::max(w, 0), std::max(h, 0));
  if (repaint) update();
}

void CWnd::MoveWindow(const RECT& rc, BOOL repaint) {
  const CRect r(rc);
  MoveWindow(r.left, r.top, r.Width(), r.Height(), repaint);
}

BOOL CWnd::SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags) {
  // A null window means HWND_TOP, so the call raises this window unless SWP_NOZORDER is given.
  return SetWindowPos(insertAfter ? insertAfter->m_hWnd : HWND_TOP, x, y, cx, cy, flags);
}

BOOL CWnd::SetWindowPos(HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  QRect g = geometry();
  if (!(flags & SWP_NOMOVE)) g.moveTo(x, y);
  if (!(flags & SWP_NOSIZE)) g.setSize(QSize(std::max(cx, 0), std::max(cy, 0)));
  // Position and size are applied in one step, and an unchanged geometry leaves the widget alone.
  if (g != geometry()) setGeometry(g);
  if (!(flags & SWP_NOZORDER)) {
    // The marker values are compared before FromHandle, which knows real windows only.
    if (insertAfter == HWND_TOPMOST) ModifyStyleEx(0, WS_EX_TOPMOST);
    else if (insertAfter == HWND_NOTOPMOST) ModifyStyleEx(WS_EX_TOPMOST, 0);
    else if (insertAfter == HWND_TOP) raise();
    else if (CWnd* after = FromHandle(insertAfter)) stackUnder(after);
  }
  if (flags & SWP_SHOWWINDOW) ShowWindow((flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
  if (flags & SWP_HIDEWINDOW) ShowWindow(SW_HIDE);
  // Sent even when the size is the same, so that a window laying out its own frame in OnSize does
  // so again. It comes after the new geometry.
  if (flags & SWP_FRAMECHANGED) WindowProc(WM_SIZE, SIZE_RESTORED, MAKELPARAM(width(), height()));
  return TRUE;
}

void CWnd::CenterWindow(CWnd* alternateOwner) {
  QRect area;
  // GetParent gives null for a top-level window, so its owner is read from parentWidget.
  CWnd* owner = alternateOwner ? alternateOwner : (isWindow() ? FromWidget(parentWidget()) : GetParent());
  if (isWindow()) {
    // A hidden owner is no use as a reference; the work area takes its place.
    if (owner && owner->isVisible()) {
      const QPoint p = owner->mapToGlobal(QPoint(0, 0));
      area = QRect(p, owner->size());
    } else {
      area = GetWorkArea().ToQRect();
    }
  } else if (parentWidget()) {
    area = parentWidget()->rect();
  }
  QRect g = geometry();
  g.moveCenter(area.center());
  if (isWindow()) {
    const QRect wa = GetWorkArea().ToQRect();
    // Right and bottom are corrected before left and top, so a window larger than the work area
    // keeps its upper left corner, and with it the caption, on the screen.
    if (g.right() > wa.right()) g.moveRight(wa.right());
    if (g.bottom() > wa.bottom()) g.moveBottom(wa.bottom());
    if (g.left() < wa.left()) g.moveLeft(wa.left());
    if (g.top() < wa.top()) g.moveTop(wa.top());
  }
  move(g.topLeft());
}

// Returns whether the window was shown before, not whether the call worked. WM_SHOWWINDOW goes out
// before the widget changes, and only when the state really changes.
BOOL CWnd::ShowWindow(int cmd) {
  // The window's own state: a child counts as shown even while its parent is hidden.
  const bool wasVisible = !isHidden();
  switch (cmd) {
    case SW_HIDE:
      if (wasVisible) {
        WindowProc(WM_SHOWWINDOW, FALSE, 0);
        hide();
      }
      style_ &= ~WS_VISIBLE;
      break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
      style_ |= WS_VISIBLE;
      if (!wasVisible) WindowProc(WM_SHOWWINDOW, TRUE, 0);
      // Only a top-level window can be minimised; a child is simply shown.
      if (isWindow()) showMinimized();
      else show();
      break;
    case SW_SHOWMAXIMIZED:
      style_ |= WS_VISIBLE;
      if (!wasVisible) WindowProc(WM_SHOWWINDOW, TRUE, 0);
      show();
      // After show(), because maximising here is a change of geometry and not a Qt window state.
      if (isWindow()) MaximiseOwn();
      break;
    case SW_RESTORE:
      style_ |= WS_VISIBLE;
      if (!wasVisible) WindowProc(WM_SHOWWINDOW, TRUE, 0);
      // Undoes minimising and nothing else: maximised_ stays set, so a window maximised before
      // comes back maximised.
      if (isWindow() && isMinimized()) showNormal();
      else show();
      break;
    case SW_SHOWNOACTIVATE:
    case SW_SHOWNA:
      style_ |= WS_VISIBLE;
      if (!wasVisible) WindowProc(WM_SHOWWINDOW, TRUE, 0);
      // Set just around this show, so that later ones activate the window again.
      setAttribute(Qt::WA_ShowWithoutActivating, true);
      show();
      setAttribute(Qt::WA_ShowWithoutActivating, false);
      break;
    default:
      style_ |= WS_VISIBLE;
      if (!wasVisible) WindowProc(WM_SHOWWINDOW, TRUE, 0);
      if (isWindow() && isMinimized()) showNormal();
      else show();
      break;
  }
  return wasVisible ? TRUE : FALSE;
}

// Unlike the result of ShowWindow, this needs all parents to be visible too.
BOOL CWnd::IsWindowVisible() const { return isVisible() ? TRUE : FALSE; }

BOOL CWnd::EnableWindow(BOOL enable) {
  // isEnabled is also false when a parent is disabled, so the result can be TRUE for a window not
  // disabled itself.
  const bool wasDisabled = !isEnabled();
  setEnabled(enable != 0);
  if (enable) style_ &= ~WS_DISABLED;
  else style_ |= WS_DISABLED;
  return wasDisabled ? TRUE : FALSE;
}

BOOL CWnd::IsIconic() const { return window()->isMinimized() ? TRUE : FALSE; }

BOOL CWnd::IsZoomed() const {
  const auto* top = qobject_cast<const CWnd*>(window());
  // Reads the program's own flag: Qt knows nothing of the state, as MaximiseOwn just sets a
  // geometry.
  return top && top->maximised_ ? TRUE : FALSE;
}

void CWnd::BringWindowToTop() {
  raise();
  if (isWindow()) activateWindow();
}

BOOL CWnd::SetForegroundWindow() {
  window()->raise();
  window()->activateWindow();
  return TRUE;
}

CWnd* CWnd::SetActiveWindow() {
  CWnd* prev = ::GetActiveWindow();
  window()->activateWindow();
  return prev;
}

BOOL CWnd::SetWindowRgn(CRgn* rgn, BOOL redraw) {
  if (!rgn) {
    clearMask();
    if (redraw) update();
    return TRUE;
  }
  return SetWindowRgn(rgn->GetQRegion(), redraw);
}

BOOL CWnd::SetWindowRgn(const QRegion& region, BOOL redraw) {
  // An empty region gives the window its full rectangle back, as a null CRgn does.
  if (region.isEmpty()) clearMask();
  else setMask(region);
  if (redraw) update();
  return TRUE;
}

void CWnd::MaximiseOwn() {
  if (!isWindow()) return;
  if (isMinimized()) showNormal();
  if (maximised_) return;
  // Kept for RestoreOwn; the early return above stops a second call from overwriting it with the
  // maximised rectangle.
  normalGeometry_ = geometry();
  MINMAXINFO mmi{};
  // The defaults are filled in first, so a handler that changes one field and does not call its
  // base still leaves the others valid.
  DefWindowProc(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
  WindowProc(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
  // Set before setGeometry, because resizeEvent reads it to choose SIZE_MAXIMIZED.
  maximised_ = true;
  const QRect g(mmi.ptMaxPosition.x, mmi.ptMaxPosition.y, mmi.ptMaxSize.x, mmi.ptMaxSize.y);
  // Qt sends no resize event for an unchanged geometry, so the new state is announced by hand.
  if (g == geometry()) WindowProc(WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(width(), height()));
  else setGeometry(g);
}

void CWnd::RestoreOwn() {
  if (!isWindow()) return;
  // Restoring goes one step at a time: a window maximised and then minimised becomes maximised
  // again, and a second restore gives its normal rectangle.
  if (isMinimized()) {
    showNormal();
    return;
  }
  if (!maximised_) return;
  maximised_ = false;
  if (normalGeometry_ == geometry()) WindowProc(WM_SIZE, SIZE_RESTORED, MAKELPARAM(width(), height()));
  else setGeometry(normalGeometry_);
}

void CWnd::BeginNcDrag(int hit, const QPoint& globalPos) {
  QWidget* top = window();
  // A maximised window is not moved by its caption.
  if (maximised_ && hit == HTCAPTION) return;
  QWindow* handle = top->windowHandle();
  bool started = false;
  // The window manager is asked first, as some platforms do not let a program place its own
  // windows. The offscreen platform has no window manager and goes straight to the fallback.
  if (handle && QGuiApplication::platformName() != QLatin1String("offscreen")) {
    if (hit == HTCAPTION) {
      started = handle->startSystemMove();
    } else {
      Qt::Edges edges;
      // A corner sets two edges: HTTOPLEFT gives top and left.
      if (hit == HTLEFT || hit == HTTOPLEFT || hit == HTBOTTOMLEFT) edges |= Qt::LeftEdge;
      if (hit == HTRIGHT || hit == HTTOPRIGHT || hit == HTBOTTOMRIGHT) edges |= Qt::RightEdge;
      if (hit == HTTOP || hit == HTTOPLEFT || hit == HTTOPRIGHT) edges |= Qt::TopEdge;
      if (hit == HTBOTTOM || hit == HTBOTTOMLEFT || hit == HTBOTTOMRIGHT) edges |= Qt::BottomEdge;
      started = handle->startSystemResize(edges);
    }
  }
  if (started) return;
  // The window manager cannot do it: follow the cursor ourselves.
  ncDragHit_ = hit;
  // NcDragMove works from this start point and rectangle each time, so no rounding or lost step
  // adds up.
  ncDragStart_ = globalPos;
  ncDragGeometry_ = top->geometry();
}

void CWnd::NcDragMove(const QPoint& globalPos) {
  QWidget* top = window();
  const QPoint d = globalPos - ncDragStart_;
  QRect g = ncDragGeometry_;
  if (ncDragHit_ == HTCAPTION) {
    top->move(g.topLeft() + d);
    return;
  }
  MINMAXINFO mmi{};
  // Defaults first, then the window's own limits, as in MaximiseOwn.
  DefWindowProc(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
  WindowProc(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
  const int minW = mmi.ptMinTrackSize.x, minH = mmi.ptMinTrackSize.y;
  const int hit = ncDragHit_;
  // The moving edge stops where the minimum size is reached; the opposite one stands still.
  // QRect::right() lies inside, hence the + 1: with left 100, right 399 and a minimum of 100, left
  // goes no further than 300, which leaves 300 to 399.
  if (hit == HTLEFT || hit == HTTOPLEFT || hit == HTBOTTOMLEFT)
    g.setLeft(std::min(g.left() + d.x(), g.right() + 1 - minW));
  // The same limit from the other side: with left 100 and a minimum of 100, right stops at 199.
  if (hit == HTRIGHT || hit == HTTOPRIGHT || hit == HTBOTTOMRIGHT)
    g.setRight(std::max(g.right() + d.x(), g.left() + minW - 1));
  if (hit == HTTOP || hit == HTTOPLEFT || hit == HTTOPRIGHT)
    g.setTop(std::min(g.top() + d.y(), g.bottom() + 1 - minH));
  if (hit == HTBOTTOM || hit == HTBOTTOMLEFT || hit == HTBOTTOMRIGHT)
    g.setBottom(std::max(g.bottom() + d.y(), g.top() + minH - 1));
  top->setGeometry(g);
}

// ----- painting

void CWnd::Invalidate(BOOL erase) { InvalidateRect(nullptr, erase); }

void CWnd::InvalidateRect(const RECT* rc, BOOL) {
  // Widgets may be touched on the UI thread only, so other threads go through a message. The erase
  // argument is unused, since each paint erases first.
  if (IsUiThread()) {
    if (rc) update(CRect(*rc).ToQRect());
    else update();
    return;
  }
  // From another thread: the UI thread repaints when the message arrives.
  const HWND h = m_hWnd;
  // One copy of the handle is tested and used, so both steps see the same value. The rectangle
  // travels in 16-bit halves, which limits edges to -32768 to 32767.
  if (!h) return;
  if (rc) {
    ::PostMessage(h, InvalidateMessage(), MAKEWPARAM(rc->left, rc->top), MAKELPARAM(rc->right, rc->bottom));
  } else {
    ::PostMessage(h, InvalidateMessage(), 0xFFFFFFFFu, 0);
  }
}

void CWnd::UpdateWindow() {
  // repaint draws before it returns, where update waits for the event loop.
  if (isVisible()) repaint();
}

BOOL CWnd::RedrawWindow(const RECT* rc, CRgn* rgn, UINT flags) {
  // The region wins over the rectangle; with neither, the whole window is meant.
  QRegion area = rgn ? rgn->GetQRegion() : rc ? QRegion(CRect(*rc).ToQRect()) : QRegion(rect());
  if (flags & RDW_INVALIDATE) {
    // RDW_UPDATENOW paints before returning; RDW_INVALIDATE alone lets Qt merge the area into the
    // next paint.
    if (flags & RDW_UPDATENOW) {
      if (isVisible()) repaint(area);
    } else {
      update(area);
    }
  } else if (flags & RDW_UPDATENOW) {
    if (isVisible()) repaint(area);
  }
  if (flags & RDW_ALLCHILDREN) {
    for (QObject* child : children()) {
      // Children are redrawn whole, whatever area was given.
      if (auto* c = qobject_cast<CWnd*>(child)) c->RedrawWindow(nullptr, nullptr, flags);
    }
  }
  return TRUE;
}

// ----- text and font

void CWnd::SetWindowText(const std::string& text) {
  text_ = text;
  // The title converts from GBK; the update that follows serves windows that draw their text
  // themselves.
  if (isWindow()) setWindowTitle(AnsiToQString(text_));
  update();
}

void CWnd::GetWindowText(std::string& out) const { out = GetWindowTextString(); }

std::string CWnd::GetWindowTextString() const { return text_; }

// Counts GBK bytes without a final zero: two Chinese characters make 4.
int CWnd::GetWindowTextLength() const { return int(GetWindowTextString().size()); }

void CWnd::SetFont(CFont* font, BOOL redraw) {
  // Keeps the pointer, not a copy: the font must outlive its use here, as window creation and
  // SubclassDlgItem read it again.
  font_ = font;
  if (font) QWidget::setFont(font->GetQFont());
  if (redraw) update();
}

// ----- focus, capture, leave, timers

CWnd* CWnd::SetFocus() {
  // Read before the change, as the result is the window that had the focus.
  CWnd* prev = GetFocus();
  QWidget::setFocus(Qt::OtherFocusReason);
  return prev;
}

CWnd* CWnd::GetFocus() { return FromWidget(QApplication::focusWidget()); }

CWnd* CWnd::SetCapture() {
  CWnd* prev = uiinternal::CaptureWindow();
  // Capturing again changes nothing and sends no message.
  if (prev == this) return prev;
  uiinternal::SetCaptureWindow(this);
  // The old holder is told after the switch, with the new one's handle in lParam, so its handler
  // already sees the new state.
  if (prev && prev->m_hWnd) prev->WindowProc(WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(m_hWnd));
  return prev;
}

BOOL CWnd::TrackMouseLeave() {
  if (!m_hWnd) return FALSE;
  trackLeave_ = true;
  // Already outside: Windows posts the leave at once.
  if (uiinternal::MouseWindow() != this) {
    // Posted, not sent: the handler runs after the caller has finished, and the request is used
    // up.
    PostMessage(WM_MOUSELEAVE);
    trackLeave_ = false;
  }
  return TRUE;
}

// Returns the id, or 0 for a window without a handle. The third argument is ignored; ticks arrive
// as WM_TIMER.
UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapseMs, void*) {
  if (!m_hWnd) return 0;
  uiinternal::SetWindowTimer(this, id, elapseMs);
  return id;
}

UINT_PTR CWnd::SetTimerOnBeat(UINT_PTR id, UINT periodMs, uint64_t atMs) {
  if (!m_hWnd) return 0;
  uiinternal::SetWindowTimerOnBeat(this, id, periodMs, atMs);
  return id;
}

BOOL CWnd::KillTimer(UINT_PTR id) { return uiinternal::KillWindowTimer(this, id) ? TRUE : FALSE; }

int CWnd::MessageBox(const std::string& text, const std::string& caption, UINT type) {
  return ShowMessageBox(this, text, caption, type);
}

void CWnd::ApplyCursor(HCURSOR cursor) {
  cursor_ = cursor;
  const Qt::CursorShape shape = ShapeOf(cursor);
  // The arrow is set by removing the widget's own cursor, so the widget then shows its parent's.
  if (shape == Qt::ArrowCursor) unsetCursor();
  else setCursor(shape);
}

// ----- Qt events

bool CWnd::event(QEvent* e) {
  // Goes to Qt before a DispatchScope is made, so that no scope of this call outlives the window.
  if (e->type() == QEvent::DeferredDelete) return QWidget::event(e);  // deletes this
  const DispatchScope scope(this);
  switch (e->type()) {
    case QEvent::ToolTip: {
      auto* he = static_cast<QHelpEvent*>(e);
      if (toolTips_ && m_hWnd) ShowToolTip(he->pos(), he->globalPos());
      else QToolTip::hideText();
      return true;
    }
    case QEvent::Leave:
      // Another window may have been noted as the mouse window already; that entry must stay.
      if (uiinternal::MouseWindow() == this) uiinternal::NoteMouseWindow(nullptr);
      break;
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
      if (isWindow() && m_hWnd) {
        const bool active = e->type() == QEvent::WindowActivate;
        // The low half of wParam tells active or not, the high half whether the window is
        // minimised. lParam is 0, so OnActivate gets no other window.
        WindowProc(WM_ACTIVATE, MAKEWPARAM(active ? WA_ACTIVE : WA_INACTIVE, isMinimized() ? 1 : 0), 0);
      }
      break;
    case QEvent::WindowStateChange:
      if (isWindow() && m_hWnd) {
        // Minimising need not change the widget's size, so WM_SIZE is sent from here with the
        // state as its type.
        if (isMinimized()) WindowProc(WM_SIZE, SIZE_MINIMIZED, MAKELPARAM(width(), height()));
        else WindowProc(WM_SIZE, maximised_ ? SIZE_MAXIMIZED : SIZE_RESTORED, MAKELPARAM(width(), height()));
      }
      break;
    default: break;
  }
  return QWidget::event(e);
}

void CWnd::paintEvent(QPaintEvent* e) {
  // Without a handle the object is a plain widget, and Qt's own handling applies. The other event
  // methods test the same.
  if (!m_hWnd) {
    QWidget::paintEvent(e);
    return;
  }
  painting_ = true;
  paintRect_ = CRect::FromQRect(e->rect());
  {
    // The inner block ends this device context before WM_PAINT, where OnPaint makes its own for
    // the same widget.
    CPaintDC erase(this);
    // Cast to CDC* first, because the handler turns the number back into a CDC*; that holds
    // wherever the base lies in the object.
    WindowProc(WM_ERASEBKGND, reinterpret_cast<WPARAM>(static_cast<CDC*>(&erase)), 0);
  }
  WindowProc(WM_PAINT, 0, 0);
  painting_ = false;
}

void CWnd::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  if (!m_hWnd) return;
  // Minimised is tested first, since a minimised window may still have maximised_ set.
  const UINT type = isMinimized() ? SIZE_MINIMIZED : maximised_ ? SIZE_MAXIMIZED : SIZE_RESTORED;
  WindowProc(WM_SIZE, type, MAKELPARAM(width(), height()));
}

void CWnd::moveEvent(QMoveEvent* e) {
  QWidget::moveEvent(e);
  if (!m_hWnd) return;
  WindowProc(WM_MOVE, 0, MAKELPARAM(x(), y()));
}

void CWnd::DispatchMouse(QMouseEvent* e, UINT msg) {
  // Accepted even when the window does nothing with it, or Qt would offer the event to the parent;
  // Windows sends a mouse message to one window.
  e->accept();
  if (!m_hWnd) return;
  const QPoint p = e->position().toPoint();
  WindowProc(msg, MouseKeyFlags(e->buttons(), e->modifiers()), MAKELPARAM(p.x(), p.y()));
}

void CWnd::mousePressEvent(QMouseEvent* e) {
  switch (e->button()) {
    case Qt::LeftButton: DispatchMouse(e, WM_LBUTTONDOWN); break;
    case Qt::RightButton: DispatchMouse(e, WM_RBUTTONDOWN); break;
    case Qt::MiddleButton: DispatchMouse(e, WM_MBUTTONDOWN); break;
    default: e->accept(); break;
  }
}

void CWnd::mouseReleaseEvent(QMouseEvent* e) {
  switch (e->button()) {
    case Qt::LeftButton: DispatchMouse(e, WM_LBUTTONUP); break;
    case Qt::RightButton: {
      DispatchMouse(e, WM_RBUTTONUP);
      // As the system's default handling of the right button's release: the
      // window is asked for its context menu after WM_RBUTTONUP, whatever
      // point of the click the desktop's own convention would pick.
      if (!m_hWnd) break;
      // The handler of WM_RBUTTONUP may have destroyed the window, hence the test before. The menu
      // point is in screen coordinates, unlike the click's.
      const QPoint g = e->globalPosition().toPoint();
      WindowProc(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(m_hWnd), MAKELPARAM(g.x(), g.y()));
      break;
    }
    case Qt::MiddleButton: DispatchMouse(e, WM_MBUTTONUP); break;
    default: e->accept(); break;
  }
}

void CWnd::mouseDoubleClickEvent(QMouseEvent* e) {
  switch (e->button()) {
    // The second press of a double click arrives as this message in place of a second
    // WM_LBUTTONDOWN.
    case Qt::LeftButton: DispatchMouse(e, WM_LBUTTONDBLCLK); break;
    case Qt::RightButton: DispatchMouse(e, WM_RBUTTONDBLCLK); break;
    default: e->accept(); break;
  }
}

void CWnd::mouseMoveEvent(QMouseEvent* e) {
  // Done before the dispatch, so a SetCursor in the move handler has the last word.
  if (cursor_ && uiinternal::MouseWindow() == this) ApplyCursor(cursor_);
  DispatchMouse(e, WM_MOUSEMOVE);
}

void CWnd::wheelEvent(QWheelEvent* e) {
  e->accept();
  if (!m_hWnd) return;
  const QPoint g = e->globalPosition().toPoint();
  const UINT keys = MouseKeyFlags(e->buttons(), e->modifiers());
  // Qt's angle of 120 per notch is the Windows unit, so it is passed unscaled; a purely sideways
  // turn gives 0.
  WindowProc(WM_MOUSEWHEEL, MAKEWPARAM(keys, e->angleDelta().y()), MAKELPARAM(g.x(), g.y()));
}

void CWnd::keyPressEvent(QKeyEvent* e) {
  if (!m_hWnd) {
    QWidget::keyPressEvent(e);
    return;
  }
  e->accept();
  const UINT vk = VirtualKeyFromQt(e->key());
  // The low half is the repeat count: 1 for the first press, 2 for each repeat of a held key.
  if (vk) WindowProc(WM_KEYDOWN, vk, MAKELPARAM(e->isAutoRepeat() ? 2 : 1, 0));
  const QString text = e->text();
  if (!text.isEmpty()) {
    const std::string bytes = QStringToAnsi(text);
    // One WM_CHAR for each GBK byte, lead byte first: a Chinese character with the bytes D6 D0
    // gives two messages that the handler must join.
    for (unsigned char b : bytes) WindowProc(WM_CHAR, b, MAKELPARAM(1, 0));
  }
}

void CWnd::keyReleaseEvent(QKeyEvent* e) {
  if (!m_hWnd) {
    QWidget::keyReleaseEvent(e);
    return;
  }
  e->accept();
  const UINT vk = VirtualKeyFromQt(e->key());
  if (vk) WindowProc(WM_KEYUP, vk, MAKELPARAM(1, 0));
}

void CWnd::focusInEvent(QFocusEvent* e) {
  QWidget::focusInEvent(e);
  // wParam 0: OnSetFocus is not told which window lost the focus.
  if (m_hWnd) WindowProc(WM_SETFOCUS, 0, 0);
}

void CWnd::focusOutEvent(QFocusEvent* e) {
  QWidget::focusOutEvent(e);
  if (!m_hWnd) return;
  // Null when the focus leaves the program's windows; OnKillFocus must expect that.
  CWnd* next = FromWidget(QApplication::focusWidget());
  WindowProc(WM_KILLFOCUS, reinterpret_cast<WPARAM>(next ? next->m_hWnd : nullptr), 0);
}

void CWnd::closeEvent(QCloseEvent* e) {
  if (!m_hWnd) {
    QWidget::closeEvent(e);
    return;
  }
  // The window decides (OnClose); Qt must not hide it by itself.
  e->ignore();
  WindowProc(WM_CLOSE, 0, 0);
}

void CWnd::contextMenuEvent(QContextMenuEvent* e) {
  e->accept();
  // The mouse's request comes after WM_RBUTTONUP (mouseReleaseEvent); the
  // keyboard's (the menu key) carries the point -1, -1.
  if (!m_hWnd || e->reason() == QContextMenuEvent::Mouse) return;
  // Both halves pack to 0xFFFF, and CPoint(lParam) reads them back as -1, -1.
  WindowProc(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(m_hWnd), MAKELPARAM(-1, -1));
}

// Asks OnToolHitTest for the tool under the mouse, takes its text directly or by a notification,
// and shows it. No tool or no text hides the tip.
void CWnd::ShowToolTip(const QPoint& localPos, const QPoint& globalPos) {
  TOOLINFO ti;
  ti.hwnd = m_hWnd;
  const INT_PTR id = OnToolHitTest(CPoint(localPos.x(), localPos.y()), &ti);
  if (id == -1) {
    QToolTip::hideText();
    return;
  }
  std::string text;
  if (!ti.textCallback) {
    text = ti.text;
  } else {
    // The tool may name another window to ask; if that one is gone, this window answers.
    CWnd* owner = ti.hwnd ? FromHandle(ti.hwnd) : this;
    if (!owner) owner = this;
    NMTTDISPINFOA a{};
    a.hdr.hwndFrom = nullptr;
    // A tool without an id of its own is known by the hit-test result.
    a.hdr.idFrom = ti.uId ? ti.uId : UINT_PTR(id);
    a.hdr.code = TTN_NEEDTEXTA;
    a.uFlags = ti.uFlags;
    a.lParam = ti.lParam;
    owner->WindowProc(WM_NOTIFY, a.hdr.idFrom, reinterpret_cast<LPARAM>(&a));
    // The handler may have filled the array to its end; the zero bounds the read below. A pointer
    // in lpszText goes before the array and must stay valid until it is copied here.
    a.szText[sizeof(a.szText) - 1] = 0;
    text = a.lpszText ? std::string(a.lpszText) : std::string(a.szText);
    // The wide form is asked for only when the narrow one brought nothing, so a window may answer
    // either.
    if (text.empty()) {
      NMTTDISPINFOW w{};
      w.hdr = a.hdr;
      w.hdr.code = TTN_NEEDTEXTW;
      w.uFlags = ti.uFlags;
      w.lParam = ti.lParam;
      owner->WindowProc(WM_NOTIFY, w.hdr.idFrom, reinterpret_cast<LPARAM>(&w));
      w.szText[79] = 0;
      const char16_t* s = w.lpszText ? w.lpszText : w.szText;
      text = WideToAnsi(std::u16string_view(s));
    }
  }
  if (text.empty()) {
    QToolTip::hideText();
    return;
  }
  const CRect r(ti.rect);
  // Marks are stripped before the text is wrapped: escaping turns "&" into "&amp;", and stripping
  // afterwards would damage that. The rectangle is in this widget's coordinates, and leaving it
  // hides the tip.
  QToolTip::showText(globalPos, PlainTextForTooltip(StripPrefixMarks(AnsiToQString(text))), this,
                     r.IsRectEmpty() ? QRect() : r.ToQRect());
}
