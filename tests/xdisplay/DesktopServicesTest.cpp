// The desktop services that need the X server itself: a hot key grabbed on
// the root window reaches its window when xdotool presses it, the idle
// time of the screen-saver extension grows without input and drops after a
// key, and a tray that comes while the program runs is learnt from its
// notice and gets the icon added before it.
#include <gtest/gtest.h>

#include "app/ui/Services.h"
#include "app/ui/UiRuntime.h"
#include "app/ui/Wnd.h"
#include "tests/xdisplay/XSession.h"
#include "tests/support/TestSupport.h"

// Xlib last: its macros (Status, Bool) clash with the toolkit's headers.
#include <X11/Xlib.h>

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

}  // namespace
