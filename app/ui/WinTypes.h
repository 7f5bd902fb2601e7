// Window-system types of the UI layer: points, sizes and rectangles with the
// Windows rules (a rectangle's right and bottom edges are exclusive), and the
// numeric constants the program's windows use (styles, show commands, mouse
// key flags, hit-test codes, virtual keys, dialog results, message-box
// types). The values are the Windows ones, so numbers quoted by the program's
// documents (control ids, flags, hit codes) can be used as they stand.
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/Types.h"
#include "platform/Window.h"

// Declared only, so this header does not pull in Qt. Code that calls the conversions below must
// include the Qt headers itself.
class QPoint;
class QSize;
class QRect;

using INT_PTR = intptr_t;
using SHORT = int16_t;
using UINT_PTR = uintptr_t;

// A plain aggregate without initial values: a local POINT holds garbage until both members are
// written. CPoint starts at (0, 0).
struct POINT {
  LONG x;
  LONG y;
};

struct SIZE {
  LONG cx;
  LONG cy;
};

struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};

// Adds no data to POINT, so the two convert into each other freely and CPoint can stand where a
// POINT is expected.
class CPoint : public POINT {
 public:
  CPoint() : POINT{0, 0} {}
  CPoint(int px, int py) : POINT{px, py} {}
  CPoint(const POINT& p) : POINT(p) {}  // NOLINT: implicit as in MFC
  // Unpacks a message's position: x from the low 16 bits, y from the next 16. Both are read as
  // signed, so a captured mouse left of the window stays negative: a low half of 0xFFF6 gives x =
  // -10, not 65526.
  explicit CPoint(LPARAM lParam)
      : POINT{int16_t(lParam & 0xFFFF), int16_t((lParam >> 16) & 0xFFFF)} {}
  void Offset(int dx, int dy) { x += dx; y += dy; }
  bool operator==(const POINT& o) const { return x == o.x && y == o.y; }
  bool operator!=(const POINT& o) const { return !(*this == o); }
  CPoint operator+(const POINT& o) const { return CPoint(x + o.x, y + o.y); }
  CPoint operator-(const POINT& o) const { return CPoint(x - o.x, y - o.y); }
  QPoint ToQPoint() const;
  static CPoint FromQPoint(const QPoint& p);
};

class CSize : public SIZE {
 public:
  CSize() : SIZE{0, 0} {}
  CSize(int w, int h) : SIZE{w, h} {}
  CSize(const SIZE& s) : SIZE(s) {}  // NOLINT
  bool operator==(const SIZE& o) const { return cx == o.cx && cy == o.cy; }
  bool operator!=(const SIZE& o) const { return !(*this == o); }
};

// A rectangle whose right and bottom edges are outside it: (0, 0, 10, 5) is
// 10 pixels wide and holds x = 0 ... 9.
class CRect : public RECT {
 public:
  CRect() : RECT{0, 0, 0, 0} {}
  CRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
  CRect(const RECT& r) : RECT(r) {}  // NOLINT
  // The far edges are computed, not copied: the corner (10, 20) with the size (30, 5) gives (10,
  // 20, 40, 25).
  CRect(const POINT& topLeft, const SIZE& size)
      : RECT{topLeft.x, topLeft.y, topLeft.x + size.cx, topLeft.y + size.cy} {}

  // Negative when the edges are swapped; NormalizeRect puts them in order.
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  CSize Size() const { return CSize(Width(), Height()); }
  CPoint TopLeft() const { return CPoint(left, top); }
  // This corner lies just outside the rectangle, so PtInRect is false for it.
  CPoint BottomRight() const { return CPoint(right, bottom); }
  // The division drops the fraction toward zero: edges 0 and 5 give 2.
  CPoint CenterPoint() const { return CPoint((left + right) / 2, (top + bottom) / 2); }
  // Empty: no area (width or height zero or negative).
  bool IsRectEmpty() const { return right <= left || bottom <= top; }
  // Stricter than IsRectEmpty: (5, 5, 5, 5) is empty but not null.
  bool IsRectNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
  // Half-open on both axes, so of two rectangles sharing an edge just one holds a point on it. An
  // empty or swapped rectangle holds no point.
  bool PtInRect(const POINT& p) const {
    return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
  }
  void SetRect(int l, int t, int r, int b) { left = l; top = t; right = r; bottom = b; }
  void SetRectEmpty() { SetRect(0, 0, 0, 0); }
  void OffsetRect(int dx, int dy) { left += dx; right += dx; top += dy; bottom += dy; }
  void OffsetRect(const POINT& p) { OffsetRect(p.x, p.y); }
  void MoveToXY(int x, int y) { OffsetRect(x - left, y - top); }
  void MoveToX(int x) { OffsetRect(x - left, 0); }
  void MoveToY(int y) { OffsetRect(0, y - top); }
  // Moves each edge outward, so the width grows by twice dx: (10, 10, 20, 20) inflated by 2, 3
  // becomes (8, 7, 22, 23).
  void InflateRect(int dx, int dy) { left -= dx; top -= dy; right += dx; bottom += dy; }
  void InflateRect(int l, int t, int r, int b) { left -= l; top -= t; right += r; bottom += b; }
  void DeflateRect(int dx, int dy) { InflateRect(-dx, -dy); }
  void DeflateRect(int l, int t, int r, int b) { InflateRect(-l, -t, -r, -b); }
  void NormalizeRect() {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
  }
  // Intersection; an empty result is set to (0, 0, 0, 0) as Windows does.
  bool IntersectRect(const RECT& a, const RECT& b) {
    // (0, 0, 10, 10) with (5, 5, 20, 20) gives (5, 5, 10, 10). Rectangles that merely touch, such
    // as x ranges 0 to 10 and 10 to 20, leave a width of 0 and count as not meeting.
    SetRect(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom));
    if (IsRectEmpty()) { SetRectEmpty(); return false; }
    return true;
  }
  bool UnionRect(const RECT& a, const RECT& b) {
    const CRect ca(a), cb(b);
    // An empty rectangle takes no part in the union; otherwise an unset (0, 0, 0, 0) would stretch
    // the result to the origin. When both are empty the result is FALSE in effect, as the
    // remaining one is empty too.
    if (ca.IsRectEmpty()) { *this = cb; return !IsRectEmpty(); }
    if (cb.IsRectEmpty()) { *this = ca; return !IsRectEmpty(); }
    SetRect(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom));
    return true;
  }
  bool operator==(const RECT& o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
  bool operator!=(const RECT& o) const { return !(*this == o); }

  // Qt's QRect(x, y, w, h) for the same pixels.
  QRect ToQRect() const;
  // QRect::right() and bottom() name the last pixel inside, one less than the edges here: a
  // QRect(0, 0, 10, 5) has right() 9 where the same CRect has right 10.
  static CRect FromQRect(const QRect& r);
};

// Each half goes through uint16_t, so a negative low value does not spill into the high half: (-1,
// 2) packs to 0x0002FFFF. Values beyond 16 bits are cut: 70000 becomes 4464.
constexpr LPARAM MAKELPARAM(int lo, int hi) {
  return LPARAM(uint32_t(uint16_t(lo)) | (uint32_t(uint16_t(hi)) << 16));
}
constexpr WPARAM MAKEWPARAM(int lo, int hi) {
  return WPARAM(uint32_t(uint16_t(lo)) | (uint32_t(uint16_t(hi)) << 16));
}
// The int16_t cast restores the sign that MAKELPARAM packed, so -1 comes back as -1 and not as
// 65535.
constexpr int GET_X_LPARAM(LPARAM l) { return int16_t(l & 0xFFFF); }
constexpr int GET_Y_LPARAM(LPARAM l) { return int16_t((l >> 16) & 0xFFFF); }
constexpr int MulDiv(int a, int b, int c) {
  // Rounds to the nearest integer, halves away from zero, as Windows does.
  if (c == 0) return -1;
  // The product is taken in 64 bits, since two ints multiplied may not fit in 32.
  const int64_t p = int64_t(a) * b;
  int64_t q = p / c;
  const int64_t r = p % c;
  // Compares twice the remainder with the divisor, which needs no fractions: 7 * 1 / 2 has q = 3
  // and r = 1, and 2 >= 2 steps q to 4; -7 gives -4. The step's direction comes from the signs of
  // p and c, because q may be 0 and have no sign.
  if (2 * (r < 0 ? -r : r) >= (c < 0 ? -int64_t(c) : int64_t(c))) q += ((p < 0) != (c < 0)) ? -1 : 1;
  return int(q);
}

// ----- messages beyond the ones of platform/Window.h -----
constexpr UINT WM_SETTEXT = 0x000C;
// wParam is the size of the buffer at lParam, counting the final zero.
constexpr UINT WM_GETTEXT = 0x000D;
constexpr UINT WM_ENABLE = 0x000A;
constexpr UINT WM_SETFONT = 0x0030;
constexpr UINT WM_GETMINMAXINFO = 0x0024;
constexpr UINT WM_WINDOWPOSCHANGED = 0x0047;
constexpr UINT WM_HELP = 0x0053;
constexpr UINT WM_CONTEXTMENU = 0x007B;
// The non-client mouse messages carry a hit-test code in wParam, where the client ones carry the
// MK_ key flags.
constexpr UINT WM_NCMOUSEMOVE = 0x00A0;
constexpr UINT WM_NCLBUTTONDOWN = 0x00A1;
constexpr UINT WM_NCLBUTTONUP = 0x00A2;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_MENUSELECT = 0x011F;
constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
// lParam is the handle of the window that takes the capture, or 0 when it is simply released.
constexpr UINT WM_CAPTURECHANGED = 0x0215;
constexpr UINT WM_MOUSEHOVER = 0x02A1;
constexpr UINT WM_MEASUREITEM = 0x002C;
constexpr UINT WM_DRAWITEM = 0x002B;
constexpr UINT WM_CTLCOLOR = 0x0019;

// WM_SIZE types.
constexpr UINT SIZE_RESTORED = 0;
constexpr UINT SIZE_MINIMIZED = 1;
constexpr UINT SIZE_MAXIMIZED = 2;

// WM_ACTIVATE states.
constexpr UINT WA_INACTIVE = 0;
constexpr UINT WA_ACTIVE = 1;
constexpr UINT WA_CLICKACTIVE = 2;

// WM_SYSCOMMAND codes.
constexpr UINT SC_SIZE = 0xF000;
// Windows uses the low four bits of the command itself, so mask with 0xFFF0 before comparing:
// 0xF012 is still SC_MOVE.
constexpr UINT SC_MOVE = 0xF010;
constexpr UINT SC_MINIMIZE = 0xF020;
constexpr UINT SC_MAXIMIZE = 0xF030;
constexpr UINT SC_CLOSE = 0xF060;
constexpr UINT SC_RESTORE = 0xF120;
constexpr UINT SC_CONTEXTHELP = 0xF180;

// Mouse key flags of mouse messages (wParam).
constexpr UINT MK_LBUTTON = 0x0001;
// Bits that combine: the left button with Shift held is 0x0005.
constexpr UINT MK_RBUTTON = 0x0002;
constexpr UINT MK_SHIFT = 0x0004;
constexpr UINT MK_CONTROL = 0x0008;
constexpr UINT MK_MBUTTON = 0x0010;

// Non-client hit-test codes.
constexpr int HTERROR = -2;
constexpr int HTTRANSPARENT = -1;
constexpr int HTNOWHERE = 0;
constexpr int HTCLIENT = 1;
constexpr int HTCAPTION = 2;
constexpr int HTSYSMENU = 3;
constexpr int HTMINBUTTON = 8;
constexpr int HTMAXBUTTON = 9;
// The eight border codes HTLEFT to HTBOTTOMRIGHT are consecutive, 10 to 17; CWnd tests for them as
// a range.
constexpr int HTLEFT = 10;
constexpr int HTRIGHT = 11;
constexpr int HTTOP = 12;
constexpr int HTTOPLEFT = 13;
constexpr int HTTOPRIGHT = 14;
constexpr int HTBOTTOM = 15;
constexpr int HTBOTTOMLEFT = 16;
constexpr int HTBOTTOMRIGHT = 17;
constexpr int HTCLOSE = 20;
constexpr int HTHELP = 21;

// Window styles (the ones the program's windows ask for).
constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_MINIMIZE = 0x20000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
constexpr DWORD WS_MAXIMIZE = 0x01000000;
// Two bits, WS_BORDER and WS_DLGFRAME together. Test it as (style & WS_CAPTION) == WS_CAPTION, or
// a window with a mere border passes for one with a caption.
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_DLGFRAME = 0x00400000;
constexpr DWORD WS_VSCROLL = 0x00200000;
constexpr DWORD WS_HSCROLL = 0x00100000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_GROUP = 0x00020000;
constexpr DWORD WS_TABSTOP = 0x00010000;
// Shares its bit with WS_GROUP, and WS_MAXIMIZEBOX with WS_TABSTOP: the meaning depends on whether
// the window is a top-level one or a control.
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
constexpr DWORD WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
constexpr DWORD WS_EX_TOPMOST = 0x00000008;
constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080;
constexpr DWORD WS_EX_CLIENTEDGE = 0x00000200;
constexpr DWORD WS_EX_APPWINDOW = 0x00040000;

// ShowWindow commands.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
// The same number as SW_SHOWMAXIMIZED, so a switch can list just one of the two.
constexpr int SW_MAXIMIZE = 3;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_SHOWNA = 8;
constexpr int SW_RESTORE = 9;

// SetWindowPos flags and insert-after values.
constexpr UINT SWP_NOSIZE = 0x0001;
// The SWP_NO flags switch parts of the call off; with flags 0 it moves, sizes and restacks the
// window.
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOREDRAW = 0x0008;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_FRAMECHANGED = 0x0020;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;
constexpr UINT SWP_NOOWNERZORDER = 0x0200;
inline HWND const HWND_TOP = nullptr;
// Marker values, not handles of windows: compare with them before looking a handle up.
inline HWND const HWND_TOPMOST = reinterpret_cast<HWND>(intptr_t(-1));
inline HWND const HWND_NOTOPMOST = reinterpret_cast<HWND>(intptr_t(-2));

// RedrawWindow flags.
constexpr UINT RDW_INVALIDATE = 0x0001;
constexpr UINT RDW_ERASE = 0x0004;
constexpr UINT RDW_ALLCHILDREN = 0x0080;
constexpr UINT RDW_UPDATENOW = 0x0100;
constexpr UINT RDW_ERASENOW = 0x0200;
constexpr UINT RDW_FRAME = 0x0400;

// Dialog results and standard control ids.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
constexpr int IDCLOSE = 8;
constexpr int IDHELP = 9;

// Notification codes carried in the high word of WM_COMMAND's wParam.
constexpr UINT BN_CLICKED = 0;
// Codes repeat between kinds of controls (CBN_SELCHANGE and LBN_SELCHANGE are both 1), so read
// them together with the control id.
constexpr UINT BN_DOUBLECLICKED = 5;
constexpr UINT EN_SETFOCUS = 0x0100;
constexpr UINT EN_KILLFOCUS = 0x0200;
constexpr UINT EN_CHANGE = 0x0300;
constexpr UINT EN_MAXTEXT = 0x0501;
constexpr UINT CBN_SELCHANGE = 1;
constexpr UINT CBN_DBLCLK = 2;
constexpr UINT CBN_EDITCHANGE = 5;
constexpr UINT LBN_SELCHANGE = 1;
constexpr UINT LBN_DBLCLK = 2;
constexpr UINT STN_CLICKED = 0;

// Virtual-key codes.
constexpr UINT VK_BACK = 0x08;
// Letters and digits need no constants: their codes are the ASCII codes of 'A' to 'Z' and '0' to
// '9'.
constexpr UINT VK_TAB = 0x09;
constexpr UINT VK_RETURN = 0x0D;
constexpr UINT VK_SHIFT = 0x10;
constexpr UINT VK_CONTROL = 0x11;
constexpr UINT VK_MENU = 0x12;
constexpr UINT VK_ESCAPE = 0x1B;
constexpr UINT VK_SPACE = 0x20;
constexpr UINT VK_PRIOR = 0x21;
constexpr UINT VK_NEXT = 0x22;
constexpr UINT VK_END = 0x23;
constexpr UINT VK_HOME = 0x24;
constexpr UINT VK_LEFT = 0x25;
constexpr UINT VK_UP = 0x26;
constexpr UINT VK_RIGHT = 0x27;
constexpr UINT VK_DOWN = 0x28;
constexpr UINT VK_INSERT = 0x2D;
constexpr UINT VK_DELETE = 0x2E;
// Function keys are consecutive, so F5 is VK_F1 + 4 = 0x74.
constexpr UINT VK_F1 = 0x70;
constexpr UINT VK_F2 = 0x71;
constexpr UINT VK_F5 = 0x74;
constexpr UINT VK_F12 = 0x7B;

// Hot-key modifiers.
constexpr UINT MOD_ALT = 0x0001;
// Not interchangeable with the mouse flags: MOD_CONTROL is 2, MK_CONTROL is 8.
constexpr UINT MOD_CONTROL = 0x0002;
constexpr UINT MOD_SHIFT = 0x0004;
constexpr UINT MOD_WIN = 0x0008;

// Message-box types, icons and results.
constexpr UINT MB_OK = 0x00000000;
// The button sets are numbers, not bits: MB_YESNOCANCEL (3) is no mix of 1 and 2. Mask with
// MB_TYPEMASK and compare.
constexpr UINT MB_OKCANCEL = 0x00000001;
constexpr UINT MB_ABORTRETRYIGNORE = 0x00000002;
constexpr UINT MB_YESNOCANCEL = 0x00000003;
constexpr UINT MB_YESNO = 0x00000004;
constexpr UINT MB_RETRYCANCEL = 0x00000005;
constexpr UINT MB_TYPEMASK = 0x0000000F;
constexpr UINT MB_ICONHAND = 0x00000010;
constexpr UINT MB_ICONERROR = 0x00000010;
constexpr UINT MB_ICONSTOP = 0x00000010;
constexpr UINT MB_ICONQUESTION = 0x00000020;
// Icons work the same way: 0x30 contains the bits of 0x10 and 0x20, so mask with MB_ICONMASK
// before comparing.
constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
constexpr UINT MB_ICONWARNING = 0x00000030;
constexpr UINT MB_ICONASTERISK = 0x00000040;
constexpr UINT MB_ICONINFORMATION = 0x00000040;
constexpr UINT MB_ICONMASK = 0x000000F0;
constexpr UINT MB_DEFBUTTON2 = 0x00000100;
constexpr UINT MB_TOPMOST = 0x00040000;
