// The desktop services that need the X server itself: a hot key grabbed on
// the root window reaches its window when xdotool presses it, and the idle
// time of the screen-saver extension grows without input and drops after a
// key.
#include <gtest/gtest.h>

#include "app/ui/Services.h"
#include "app/ui/UiRuntime.h"
#include "app/ui/Wnd.h"
#include "tests/xdisplay/XSession.h"
#include "tests/support/TestSupport.h"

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

}  // namespace
