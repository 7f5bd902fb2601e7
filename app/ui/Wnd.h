// The window layer: CWnd, a Qt widget that behaves as a Windows window.
//
// Every window of the program derives from CWnd (directly, or through
// CDialog and the controls). A CWnd
// - has an HWND of platform/Window.h once created, so PostMessage and
//   SendMessage reach it from any thread; a message for a destroyed window
//   is dropped (its onDrop runs);
// - receives every message through the virtual WindowProc (numbered
//   messages, WM_USER + n included); the default WindowProc calls the
//   MFC-style handlers below (OnPaint, OnLButtonDown, OnTimer, OnCommand...),
//   so a window overrides either WindowProc or the handlers it needs;
// - gets its input with the Windows rules: mouse messages go to the window
//   under the cursor (no implicit grab while a button is held) unless a
//   window called SetCapture; WM_MOUSELEAVE arrives once after
//   TrackMouseLeave when the cursor leaves the window (GetCursorPos then
//   tells where it went); keys go to the focus window after
//   PreTranslateMessage of it and its parents;
// - has timers by id (SetTimer replaces a timer of the same id, KillTimer,
//   WM_TIMER / OnTimer), which run on the program clock (platform/Clock.h),
//   so a test that installs a TestClock moves them with Advance; all of
//   them share one wait, for the earliest due, and the timers due by a
//   wake-up tick in it (SetTimerOnBeat lines timers up on shared beats);
// - paints in OnPaint through a CPaintDC (Gdi.h); WM_ERASEBKGND comes first
//   and by default fills the client area with the window's background colour
//   (a window that answers it with TRUE without drawing erases nothing);
// - shows tooltips from OnToolHitTest, with the text given in TOOLINFO or
//   asked for by WM_NOTIFY TTN_NEEDTEXTA (then TTN_NEEDTEXTW), displayed as
//   plain text with the "\r&&" caption convention undone.
//
// Geometry: a window's Qt geometry is its client rectangle; top-level
// windows without WS_CAPTION are frameless, so window rectangle and client
// rectangle are the same. Maximising is the window's own (the work area),
// so IsZoomed is exact on every window manager.
//
// Ownership: the C++ owner of a CWnd (a member, a local, a unique_ptr)
// destroys it, as in MFC. A child window must not outlive its parent's
// object (Qt would delete it with the parent).
//
// Threads: everything runs on the UI thread except PostMessage,
// SendMessage (which waits for the UI thread) and InvalidateRect/Invalidate,
// which may be called from any thread.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <string>

#include "app/ui/Gdi.h"
#include "app/ui/WinTypes.h"

class CWnd;
class CMenu;

// ----- message structures -----
struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};

struct CREATESTRUCT {
  void* lpCreateParams;
  HWND hwndParent;
  int cy, cx, y, x;
  DWORD style;
  const char* lpszName;
  DWORD dwExStyle;
};

struct MINMAXINFO {
  POINT ptReserved;
  POINT ptMaxSize;
  POINT ptMaxPosition;
  POINT ptMinTrackSize;
  POINT ptMaxTrackSize;
};

struct NMHDR {
  HWND hwndFrom;
  UINT_PTR idFrom;
  UINT code;
};

// Tooltips.
constexpr UINT TTF_IDISHWND = 0x0001;
constexpr UINT TTN_NEEDTEXTA = UINT(-520);
constexpr UINT TTN_NEEDTEXTW = UINT(-530);

struct TOOLINFO {
  UINT uFlags = 0;
  HWND hwnd = nullptr;
  UINT_PTR uId = 0;
  RECT rect{0, 0, 0, 0};
  // The text (GBK) when textCallback is false; with textCallback the window
  // is asked with WM_NOTIFY TTN_NEEDTEXTA / TTN_NEEDTEXTW.
  std::string text;
  bool textCallback = true;
  LPARAM lParam = 0;
};

struct NMTTDISPINFOA {
  NMHDR hdr;
  char* lpszText;   // set by the window to its own buffer, or left null
  char szText[80];  // or filled here
  UINT uFlags;
  LPARAM lParam;
};

struct NMTTDISPINFOW {
  NMHDR hdr;
  char16_t* lpszText;
  char16_t szText[80];
  UINT uFlags;
  LPARAM lParam;
};

// ----- cursors -----
struct HCURSOR__;
using HCURSOR = const HCURSOR__*;
// Ids for LoadCursor (the values are the system's).
constexpr int IDC_ARROW = 32512;
constexpr int IDC_IBEAM = 32513;
constexpr int IDC_WAIT = 32514;
constexpr int IDC_CROSS = 32515;
constexpr int IDC_SIZENWSE = 32642;
constexpr int IDC_SIZENESW = 32643;
constexpr int IDC_SIZEWE = 32644;
constexpr int IDC_SIZENS = 32645;
constexpr int IDC_SIZEALL = 32646;
constexpr int IDC_NO = 32648;
constexpr int IDC_HAND = 32649;
HCURSOR LoadCursor(void* instance, int id);
// Sets the cursor shown over the window that has the mouse (or the capture
// window); returns the previous one.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();

// ----- system metrics -----
constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CXFRAME = 32;
constexpr int SM_CYFRAME = 33;
constexpr int SM_CXSMICON = 49;
constexpr int SM_CYSMICON = 50;
int GetSystemMetrics(int index);

// ----- free functions of the window system -----
// Where the cursor is (screen coordinates): the last position the UI saw.
BOOL GetCursorPos(POINT* p);
// The program's window under a screen point (the innermost CWnd), or null.
CWnd* WindowFromPoint(POINT p);
// The program's active top-level window, or null.
CWnd* GetActiveWindow();
CWnd* GetForegroundWindow();
CWnd* GetCapture();
BOOL ReleaseCapture();
CWnd* GetFocusWindow();

// Leave tracking as TrackMouseEvent(TME_LEAVE).
constexpr DWORD TME_LEAVE = 0x00000002;
constexpr DWORD TME_CANCEL = 0x80000000;
struct TRACKMOUSEEVENT {
  DWORD cbSize;
  DWORD dwFlags;
  HWND hwndTrack;
  DWORD dwHoverTime;
};
BOOL TrackMouseEvent(TRACKMOUSEEVENT* tme);

// ----- the window -----
class CWnd : public QWidget, public MessageReceiver {
  Q_OBJECT

 public:
  explicit CWnd(QWidget* qtParent = nullptr);
  ~CWnd() override;

  // The handle; null before Create and after DestroyWindow.
  HWND m_hWnd = nullptr;
  HWND GetSafeHwnd() const { return m_hWnd; }
  // The window of a live handle (UI thread), or null.
  static CWnd* FromHandle(HWND hwnd);
  // The nearest CWnd that holds (or is) the widget.
  static CWnd* FromWidget(QWidget* widget);

  // Creates the window: a child of parent with WS_CHILD (rect in the
  // parent's client coordinates), else a top-level window owned by parent
  // (rect in screen coordinates; frameless unless WS_CAPTION is given).
  // Sends WM_CREATE (OnCreate; -1 refuses the creation). The name is GBK.
  virtual BOOL Create(const char* windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                      void* createParam = nullptr);
  virtual BOOL CreateEx(DWORD exStyle, const char* windowName, DWORD style, const RECT& rect,
                        CWnd* parent, UINT id, void* createParam = nullptr);
  // Sends WM_DESTROY, destroys the child windows, kills the timers and
  // releases the handle; the C++ object stays (as in MFC). PostNcDestroy,
  // where a window may delete itself, comes last: at once when no handler
  // of this window or of a window inside it is running, else when the
  // outermost of those handlers has returned, so that a handler that closes
  // its own window (a caption button, a menu command, a link, a timer) never
  // runs on into a freed object.
  virtual BOOL DestroyWindow();

  // Marks a handler of the window as running for its lifetime: every
  // message and Qt event reaches the window inside one. Its end runs the
  // PostNcDestroy that DestroyWindow held back, when nothing holds it any
  // more; the window may be gone afterwards.
  class DispatchScope {
   public:
    explicit DispatchScope(CWnd* wnd);
    ~DispatchScope();
    DispatchScope(const DispatchScope&) = delete;
    DispatchScope& operator=(const DispatchScope&) = delete;

   private:
    QPointer<CWnd> wnd_;  // null once the window was deleted meanwhile
  };
  // Puts this window in the place of a dialog's placeholder control with the
  // id (same rectangle, id, visibility and font); the placeholder goes.
  BOOL SubclassDlgItem(UINT id, CWnd* parent);

  // Messages.
  LRESULT SendMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
  BOOL PostMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
  virtual LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
  // Keys for this window and its children pass here first (innermost window
  // first); TRUE consumes the message.
  virtual BOOL PreTranslateMessage(MSG* msg);
  LRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

  // Relations and ids.
  CWnd* GetParent() const;
  CWnd* GetTopLevelParent() const;
  int GetDlgCtrlID() const { return ctrlId_; }
  int SetDlgCtrlID(int id);
  // The child (at any depth) with the control id, or null.
  CWnd* GetDlgItem(int id) const;
  DWORD GetStyle() const { return style_; }
  DWORD GetExStyle() const { return exStyle_; }
  BOOL ModifyStyle(DWORD remove, DWORD add, UINT flags = 0);
  BOOL ModifyStyleEx(DWORD remove, DWORD add, UINT flags = 0);

  // Geometry (client coordinates unless said otherwise).
  void GetClientRect(RECT* rc) const;
  void GetWindowRect(RECT* rc) const;  // screen coordinates
  void ClientToScreen(POINT* p) const;
  void ClientToScreen(RECT* rc) const;
  void ScreenToClient(POINT* p) const;
  void ScreenToClient(RECT* rc) const;
  void MoveWindow(int x, int y, int w, int h, BOOL repaint = TRUE);
  void MoveWindow(const RECT& rc, BOOL repaint = TRUE);
  BOOL SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags);
  BOOL SetWindowPos(HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
  void CenterWindow(CWnd* alternateOwner = nullptr);
  BOOL ShowWindow(int cmd);  // returns whether the window was visible before
  BOOL IsWindowVisible() const;
  BOOL EnableWindow(BOOL enable = TRUE);  // returns whether it was disabled
  BOOL IsWindowEnabled() const { return isEnabled() ? TRUE : FALSE; }
  BOOL IsIconic() const;
  BOOL IsZoomed() const;
  void BringWindowToTop();
  BOOL SetForegroundWindow();
  CWnd* SetActiveWindow();
  BOOL SetWindowRgn(CRgn* rgn, BOOL redraw);
  BOOL SetWindowRgn(const QRegion& region, BOOL redraw);

  // Painting. Invalidate and InvalidateRect may be called from any thread.
  void Invalidate(BOOL erase = TRUE);
  void InvalidateRect(const RECT* rc, BOOL erase = TRUE);
  void UpdateWindow();
  BOOL RedrawWindow(const RECT* rc = nullptr, CRgn* rgn = nullptr,
                    UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
  // Colour used by the default WM_ERASEBKGND (white for windows, the dialog
  // face colour for dialogs).
  void SetBackgroundColor(COLORREF c) { background_ = c; }
  COLORREF GetBackgroundColor() const { return background_; }

  // Text and font (GBK).
  virtual void SetWindowText(const std::string& text);
  void SetWindowText(const char* text) { SetWindowText(std::string(text ? text : "")); }
  void GetWindowText(std::string& out) const;
  virtual std::string GetWindowTextString() const;
  int GetWindowTextLength() const;
  // The font of the window; not owned (as WM_SETFONT).
  void SetFont(CFont* font, BOOL redraw = TRUE);
  CFont* GetFont() const { return font_; }

  // Focus and mouse capture.
  CWnd* SetFocus();
  static CWnd* GetFocus();
  CWnd* SetCapture();
  // Requests one WM_MOUSELEAVE when the cursor leaves this window.
  BOOL TrackMouseLeave();
  BOOL IsTrackingLeave() const { return trackLeave_; }
  void CancelLeaveTracking() { trackLeave_ = false; }

  // Timers by id. SetTimer replaces a timer of the same id; returns the id.
  UINT_PTR SetTimer(UINT_PTR id, UINT elapseMs, void* unused = nullptr);
  // A timer whose ticks fall on the beats of its period, the program
  // clock's multiples of periodMs: the windows' timers of one period tick
  // together and wake the program once a beat, however many there are. The
  // first tick comes at the first beat at or after atMs (0: one period from
  // now), the next ones at every beat. Replaces a timer of the same id.
  UINT_PTR SetTimerOnBeat(UINT_PTR id, UINT periodMs, uint64_t atMs = 0);
  BOOL KillTimer(UINT_PTR id);

  // Tooltips.
  void EnableToolTips(BOOL enable = TRUE) { toolTips_ = enable != 0; }
  // The tool under the point: -1 for none, else an id, with the tool's
  // rectangle and text (or text callback) in info.
  virtual INT_PTR OnToolHitTest(CPoint point, TOOLINFO* info) const;

  // A message box owned by this window (through the services of Services.h).
  int MessageBox(const std::string& text, const std::string& caption = std::string(),
                 UINT type = MB_OK);

  // Used by the paint contexts.
  bool IsPainting() const { return painting_; }
  const CRect& PaintRect() const { return paintRect_; }
  CFont* FontPtr() const { return font_; }

  // The window's own cursor (what SetCursor last set while over it).
  void ApplyCursor(HCURSOR cursor);

 protected:
  // MFC-style handlers, called by the default WindowProc.
  virtual int OnCreate(CREATESTRUCT* cs);
  virtual void OnDestroy();
  // The last call after the window is destroyed (a window may delete itself
  // here).
  virtual void PostNcDestroy();
  // After the child windows were destroyed, before PostNcDestroy: a window
  // releases what it made for its children (dialogs delete their controls).
  virtual void OnChildrenDestroyed() {}
  // The owner of this top-level window is being deleted while this window
  // runs a modal loop of its own: the loop ends here, and the window is no
  // longer the owner's to delete (whoever runs the loop still holds it).
  virtual void OnOwnerDeleted() {}
  virtual void OnClose();
  virtual void OnPaint();
  virtual BOOL OnEraseBkgnd(CDC* dc);
  virtual void OnSize(UINT type, int cx, int cy);
  virtual void OnMove(int x, int y);
  virtual void OnShowWindow(BOOL show, UINT status);
  virtual void OnActivate(UINT state, CWnd* other, BOOL minimized);
  virtual void OnSetFocus(CWnd* oldWnd);
  virtual void OnKillFocus(CWnd* newWnd);
  virtual void OnTimer(UINT_PTR id);
  virtual void OnLButtonDown(UINT flags, CPoint point);
  virtual void OnLButtonUp(UINT flags, CPoint point);
  virtual void OnLButtonDblClk(UINT flags, CPoint point);
  virtual void OnRButtonDown(UINT flags, CPoint point);
  virtual void OnRButtonUp(UINT flags, CPoint point);
  virtual void OnMouseMove(UINT flags, CPoint point);
  virtual void OnMouseLeave();
  virtual BOOL OnMouseWheel(UINT flags, short delta, CPoint screenPoint);
  virtual void OnKeyDown(UINT ch, UINT repeat, UINT flags);
  virtual void OnKeyUp(UINT ch, UINT repeat, UINT flags);
  virtual void OnChar(UINT ch, UINT repeat, UINT flags);
  virtual void OnSysCommand(UINT id, LPARAM lParam);
  virtual void OnGetMinMaxInfo(MINMAXINFO* info);
  virtual void OnCaptureChanged(CWnd* newCapture);
  virtual void OnContextMenu(CWnd* wnd, CPoint screenPoint);
  // WM_COMMAND: TRUE when handled. Notifications of child controls carry
  // (code << 16 | id, control handle).
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
  // WM_NOTIFY: TRUE when handled, with the result in *result.
  virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);

  // Qt events turned into messages.
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void moveEvent(QMoveEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;

  // Creation of the Qt side, shared by Create and the dialogs.
  bool CreateWindowInternal(DWORD exStyle, const char* name, DWORD style, const QRect& geometry,
                            CWnd* parent, UINT id, void* createParam);
  void ReleaseHandle();
  void DispatchMouse(QMouseEvent* e, UINT msg);
  void ShowToolTip(const QPoint& localPos, const QPoint& globalPos);
  void MaximiseOwn();
  void RestoreOwn();
  void BeginNcDrag(int hit, const QPoint& globalPos);
  void NcDragMove(const QPoint& globalPos);

  CFont* font_ = nullptr;
  int ctrlId_ = 0;
  DWORD style_ = 0;
  DWORD exStyle_ = 0;
  COLORREF background_ = 0xFFFFFF;
  bool painting_ = false;
  CRect paintRect_;
  bool trackLeave_ = false;
  bool toolTips_ = false;
  bool maximised_ = false;
  QRect normalGeometry_;
  HCURSOR cursor_ = nullptr;
  std::string text_;
  // A move or size of a frameless window started by WM_NCLBUTTONDOWN where
  // the window manager cannot do it.
  int ncDragHit_ = 0;
  QPoint ncDragStart_;
  QRect ncDragGeometry_;
  // A modal loop runs on this window (a dialog's DoModal).
  bool inModalLoop_ = false;
  // Handlers of this window now on the stack, and a PostNcDestroy held
  // back until they and those of the windows inside it have returned.
  int dispatchDepth_ = 0;
  bool ncDestroyPending_ = false;
  bool DispatchBusy() const;
  static void RunHeldNcDestroys(CWnd* innermost);

  friend class UiEventRouter;
  friend class CDialog;
};

// Maps a Qt key to a virtual-key code (0 when there is none).
UINT VirtualKeyFromQt(int qtKey);
// 0x8000 while the key (VK_SHIFT, VK_CONTROL, VK_MENU, or the mouse buttons
// 1 and 2) is held.
SHORT GetKeyState(int vk);
