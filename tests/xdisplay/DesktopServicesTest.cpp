// The desktop services that need the X server itself: a hot key grabbed on
// the root window reaches its window when xdotool presses it, the idle
// time of the screen-saver extension grows without input and drops after a
// key, and a tray that comes while the program runs is learnt from its
// notice and gets the icon added before it; a window whose exposures are
// off is told nothing of the rows its new shapes uncover, and one the
// window manager takes off the display and puts back meanwhile is painted
// again once it takes them.
#include <gtest/gtest.h>

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include "app/ui/Services.h"
#include "app/ui/UiRuntime.h"
#include "app/ui/Wnd.h"
#include "tests/xdisplay/XSession.h"
#include "tests/support/TestSupport.h"

// Xlib last: its macros (Status, Bool) clash with the toolkit's headers.
#include <X11/Xlib.h>
#include <X11/Xatom.h>

namespace {

using xdisplay::Child;
using xdisplay::TestDisplay;

class HotKeyWindow : public CWnd {
 public:
  std::vector<WPARAM> hotKeys;

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_HOTKEY) hotKeys.push_back(wParam);
    return CWnd::WindowProc(msg, wParam, lParam);
  }
};

// Runs xdotool while the UI keeps running; true when it ended with 0.
bool XdoWhilePumping(const std::vector<std::string>& args) {
  Child tool;
  std::vector<std::string> argv{"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  if (!tool.Start(argv, {"DISPLAY=" + TestDisplay()})) return false;
  int rc = -1;
  PumpUiUntil([&] { return (rc = tool.Wait(0)) != -1; }, 10000);
  return rc == 0;
}

TEST(DesktopServices, RegisteredHotKeyReachesItsWindow) {
  HotKeyWindow wnd;
  ASSERT_TRUE(wnd.CreateEx(WS_EX_TOOLWINDOW, "hot key", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
  ASSERT_TRUE(RegisterHotKey(wnd.m_hWnd, 7, MOD_CONTROL | MOD_ALT, 'K'));
  // A second registration of the id fails; another combination works.
  EXPECT_FALSE(RegisterHotKey(wnd.m_hWnd, 7, MOD_CONTROL | MOD_ALT, 'J'));
  ASSERT_TRUE(XdoWhilePumping({"key", "ctrl+alt+k"}));
  EXPECT_TRUE(PumpUiUntil([&] { return !wnd.hotKeys.empty(); }, testsupport::kLongWaitMs));
  ASSERT_EQ(wnd.hotKeys.size(), 1u);
  EXPECT_EQ(wnd.hotKeys[0], WPARAM(7));
  // The combination without Alt is not the hot key.
  ASSERT_TRUE(XdoWhilePumping({"key", "ctrl+k"}));
  PumpUiUntil(nullptr, 200);
  EXPECT_EQ(wnd.hotKeys.size(), 1u);
  EXPECT_TRUE(UnregisterHotKey(wnd.m_hWnd, 7));
  ASSERT_TRUE(XdoWhilePumping({"key", "ctrl+alt+k"}));
  PumpUiUntil(nullptr, 200);
  EXPECT_EQ(wnd.hotKeys.size(), 1u);
  wnd.DestroyWindow();
}

TEST(DesktopServices, IdleTimeGrowsWithoutInputAndDropsAfterAKey) {
  ASSERT_TRUE(XdoWhilePumping({"key", "shift"}));
  PumpUiUntil(nullptr, 50);
  const DWORD start = GetIdleTimeMs();
  // The X server counts real time: wait until it has counted some more.
  EXPECT_TRUE(PumpUiUntil([&] { return GetIdleTimeMs() >= start + 400; }, testsupport::kLongWaitMs));
  const DWORD grown = GetIdleTimeMs();
  EXPECT_GE(grown, start + 400);
  ASSERT_TRUE(XdoWhilePumping({"key", "shift"}));
  EXPECT_TRUE(PumpUiUntil([&] { return GetIdleTimeMs() < grown; }, testsupport::kLongWaitMs));
  EXPECT_LT(GetIdleTimeMs(), grown);
}

// A desktop's tray as the X11 tray protocol has it: the owner of the
// screen's tray selection, announced to every client, that hears the dock
// requests of the icons.
class FakeTray {
 public:
  FakeTray() : display_(XOpenDisplay(TestDisplay().c_str())) {}
  ~FakeTray() {
    if (display_) XCloseDisplay(display_);
  }
  bool Appear() {
    if (!display_) return false;
    const Window root = DefaultRootWindow(display_);
    window_ = XCreateSimpleWindow(display_, root, 0, 0, 1, 1, 0, 0, 0);
    const Atom selection = XInternAtom(display_, "_NET_SYSTEM_TRAY_S0", False);
    XSetSelectionOwner(display_, selection, window_, CurrentTime);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = root;
    e.xclient.message_type = XInternAtom(display_, "MANAGER", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = CurrentTime;
    e.xclient.data.l[1] = long(selection);
    e.xclient.data.l[2] = long(window_);
    XSendEvent(display_, root, False, StructureNotifyMask, &e);
    XFlush(display_);
    return XGetSelectionOwner(display_, selection) == window_;
  }
  // A dock request has come from an icon.
  bool DockRequested() {
    const Atom opcode = XInternAtom(display_, "_NET_SYSTEM_TRAY_OPCODE", False);
    while (XPending(display_)) {
      XEvent e;
      XNextEvent(display_, &e);
      if (e.type == ClientMessage && e.xclient.message_type == opcode && e.xclient.data.l[1] == 0) docked_ = true;
    }
    return docked_;
  }

 private:
  Display* display_ = nullptr;
  Window window_ = 0;
  bool docked_ = false;
};

TEST(DesktopServices, ATrayThatComesIsLearntFromItsNoticeAndGetsTheIcon) {
  CWnd wnd;
  ASSERT_TRUE(wnd.CreateEx(WS_EX_TOOLWINDOW, "tray", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
  // No tray on the bare display: the icon is kept, shown nowhere.
  ASSERT_FALSE(SystemTrayAvailable());
  NOTIFYICONDATA nid;
  nid.hWnd = wnd.m_hWnd;
  nid.uID = 3;
  nid.uFlags = NIF_TIP;
  nid.szTip = "Zavi";
  ASSERT_TRUE(Shell_NotifyIcon(NIM_ADD, &nid));
  FakeTray tray;
  ASSERT_TRUE(tray.Appear());
  EXPECT_TRUE(PumpUiUntil([] { return SystemTrayAvailable(); }, 10000));
  EXPECT_TRUE(PumpUiUntil([&] { return tray.DockRequested(); }, 10000));
  EXPECT_TRUE(Shell_NotifyIcon(NIM_DELETE, &nid));
  wnd.DestroyWindow();
}

// What the display server tells of one window, as the toolkit receives it:
// its exposures, and the changes of a marker property the test sets. The
// server's events come in order, and the toolkit hands the first of a run
// of exposures on before it takes the rest together: an exposure caused
// before a marker is seen before it.
class WindowEvents : public QAbstractNativeEventFilter {
 public:
  WindowEvents(Display* display, xcb_window_t window)
      : display_(display), window_(window), marker_(XInternAtom(display, "MURMORA_TEST_MARKER", False)) {
    QCoreApplication::instance()->installNativeEventFilter(this);
  }
  ~WindowEvents() override { QCoreApplication::instance()->removeNativeEventFilter(this); }
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* e = static_cast<const xcb_generic_event_t*>(message);
    const int kind = e->response_type & 0x7f;
    if (kind == XCB_EXPOSE && reinterpret_cast<const xcb_expose_event_t*>(e)->window == window_) exposed_ = true;
    const auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(e);
    if (kind == XCB_PROPERTY_NOTIFY && p->window == window_ && p->atom == marker_) ++markers_;
    return false;
  }
  // Whether the display server told of an exposure of the window for what
  // was done since the last call.
  bool Exposed() {
    const int target = markers_ + 1;
    const long value = target;
    XChangeProperty(display_, window_, marker_, XA_INTEGER, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&value), 1);
    XFlush(display_);
    EXPECT_TRUE(PumpUiUntil([&] { return markers_ >= target; }, testsupport::kLongWaitMs));
    const bool exposed = exposed_;
    exposed_ = false;
    return exposed;
  }

 private:
  Display* display_;
  xcb_window_t window_;
  Atom marker_;
  int markers_ = 0;
  bool exposed_ = false;
};

TEST(DesktopServices, AWindowWithoutExposuresIsToldNothingOfWhatItsNewShapesUncover) {
  CWnd wnd;
  ASSERT_TRUE(wnd.CreateEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, "", WS_POPUP, CRect(200, 100, 400, 700), nullptr, 0));
  // A box 100 pixels high at the window's bottom, rising 10 pixels a step.
  const auto shapeAt = [&](int top) { wnd.SetWindowRgn(QRegion(0, top, 200, 100), FALSE); };
  shapeAt(500);
  wnd.ShowWindow(SW_SHOWNOACTIVATE);
  ASSERT_TRUE(PumpUiUntil([&] { return wnd.windowHandle() && wnd.windowHandle()->isExposed(); }, 10000));
  WindowEvents events(qApp->nativeInterface<QNativeInterface::QX11Application>()->display(),
                      xcb_window_t(wnd.winId()));
  events.Exposed();
  // Taken, a new shape tells of the rows it uncovers.
  shapeAt(490);
  EXPECT_TRUE(events.Exposed());
  EXPECT_FALSE(SetWindowExposures(&wnd, false));
  int told = 0;
  for (int top = 480; top >= 200; top -= 10) {
    shapeAt(top);
    told += events.Exposed() ? 1 : 0;
  }
  EXPECT_EQ(told, 0);
  // Taken again.
  EXPECT_TRUE(SetWindowExposures(&wnd, true));
  shapeAt(100);
  EXPECT_TRUE(events.Exposed());
  wnd.DestroyWindow();
}

class PaintCounter : public CWnd {
 public:
  int paints = 0;

 protected:
  bool event(QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    return CWnd::event(e);
  }
};

// The window manager takes the window off the display and puts it back
// (another desktop shown and this one again) while its exposures are off:
// taken again, it is shown whole once more.
TEST(DesktopServices, AWindowRemappedWhileItsExposuresAreOffIsPaintedWhenTheyAreOnAgain) {
  PaintCounter wnd;
  ASSERT_TRUE(wnd.CreateEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, "", WS_POPUP, CRect(200, 100, 400, 300), nullptr, 0));
  wnd.ShowWindow(SW_SHOWNOACTIVATE);
  QWindow* handle = wnd.windowHandle();
  ASSERT_TRUE(PumpUiUntil([&] { return handle && handle->isExposed(); }, 10000));
  EXPECT_FALSE(SetWindowExposures(&wnd, false));
  const std::string id = std::to_string(wnd.winId());
  ASSERT_TRUE(XdoWhilePumping({"windowunmap", "--sync", id}));
  ASSERT_TRUE(PumpUiUntil([&] { return !handle->isExposed(); }, testsupport::kLongWaitMs));
  ASSERT_TRUE(XdoWhilePumping({"windowmap", "--sync", id}));
  EXPECT_TRUE(SetWindowExposures(&wnd, true));
  const int before = wnd.paints;
  EXPECT_TRUE(PumpUiUntil([&] { return handle->isExposed() && wnd.paints > before; }, testsupport::kLongWaitMs));
  wnd.DestroyWindow();
}

}  // namespace
