// Bitmap buttons, inline buttons and the header strip: their states drawn
// and sampled, their messages, hit tests.
#include <gtest/gtest.h>

#include <QTest>
#include <memory>
#include <vector>

#include "app/ui/UiRuntime.h"
#include "app/uikit/Buttons.h"
#include "tests/uikit/UiTestEnv.h"

using namespace uikittest;

namespace {

// Records every message a child sends (number, wParam).
class Host : public CWnd {
 public:
  std::vector<std::pair<UINT, WPARAM>> got;

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg >= WM_USER || msg == WM_BUTTON_LEAVE) got.emplace_back(msg, wParam);
    return CWnd::WindowProc(msg, wParam, lParam);
  }
};

// One picture per state: 0 normal, 1 hover, 2 pressed; slices for the
// sliced mode (3 per state, 9-11 selected).
const COLORREF kStates[] = {RGB(10, 10, 10), RGB(20, 120, 20), RGB(30, 30, 130)};

class ButtonsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host.Create(nullptr, WS_OVERLAPPED, CRect(50, 50, 350, 250), nullptr, 0);
    host.ShowWindow(SW_SHOW);
    host.SetActiveWindow();
    PumpUiEvents();
    for (int i = 0; i < 3; ++i) {
      QImage img(20, 20, QImage::Format_RGB32);
      img.fill(ColorFromRef(kStates[i]));
      states.Add(img, 0xFF00FF, 1);
    }
    for (int i = 0; i < 12; ++i) {
      QImage img(i % 3 == 1 ? 10 : 4, 20, QImage::Format_RGB32);
      img.fill(ColorFromRef(RGB(uint8_t(i * 20), 60, 60)));
      slices.Add(img, 0xFF00FF, 1);
    }
  }
  void TearDown() override { host.DestroyWindow(); }
  void MoveCursorTo(CWnd& wnd, int x, int y) {
    POINT p{x, y};
    wnd.ClientToScreen(&p);
    uiinternal::SetLastCursorPos(p.x, p.y);
  }
  Host host;
  ImageList states, slices;
};

TEST_F(ButtonsTest, BitmapButtonStatesAndMessages) {
  CBtnWnd btn;
  ASSERT_TRUE(btn.Create(&host, CRect(10, 10, 70, 40), "确定", 1138));
  EXPECT_EQ(btn.GetDlgCtrlID(), 1138);
  EXPECT_FALSE(btn.IsWindowVisible());
  btn.ShowWindow(SW_SHOW);
  btn.SetImageList(&states);
  EXPECT_EQ(Pixel(Grab(btn), 21, 6), kStates[0]);
  // Hover needs the cursor over the button in an active application.
  MoveCursorTo(btn, 5, 5);
  Mouse(btn, WM_MOUSEMOVE, 5, 5);
  EXPECT_EQ(btn.GetState(), 1);
  EXPECT_EQ(Pixel(Grab(btn), 21, 6), kStates[1]);
  Mouse(btn, WM_LBUTTONDOWN, 5, 5, MK_LBUTTON);
  EXPECT_EQ(btn.GetState(), 2);
  EXPECT_EQ(Pixel(Grab(btn), 21, 6), kStates[2]);
  Mouse(btn, WM_LBUTTONUP, 5, 5);
  EXPECT_EQ(btn.GetState(), 2);  // stays pressed until the mouse moves
  ASSERT_EQ(host.got.size(), 1u);
  EXPECT_EQ(host.got[0].first, 1138u);
  EXPECT_EQ(host.got[0].second, reinterpret_cast<WPARAM>(btn.m_hWnd));
  // A double-click sends too.
  Mouse(btn, WM_LBUTTONDBLCLK, 5, 5);
  EXPECT_EQ(host.got.size(), 2u);
  // Leaving sideways sends nothing; through the bottom, 9999.
  host.got.clear();
  MoveCursorTo(btn, 80, 5);
  btn.SendMessage(WM_MOUSELEAVE);
  EXPECT_TRUE(host.got.empty());
  EXPECT_EQ(btn.GetState(), 0);
  MoveCursorTo(btn, 5, 45);
  btn.SendMessage(WM_MOUSELEAVE);
  ASSERT_EQ(host.got.size(), 1u);
  EXPECT_EQ(host.got[0].first, WM_BUTTON_LEAVE);
  // Checked: state 1.
  btn.SetChecked(TRUE);
  EXPECT_EQ(btn.GetState(), 1);
  btn.SetChecked(FALSE);
  EXPECT_EQ(btn.GetState(), 0);
}

TEST_F(ButtonsTest, SelectedSlicedButtonIgnoresTheMouse) {
  CBtnWnd btn;
  btn.Create(&host, CRect(10, 10, 70, 40), "设置", 1140);
  btn.ShowWindow(SW_SHOW);
  btn.SetImageList(&slices);
  btn.SetSlicedImages(TRUE);
  QImage img = Grab(btn);
  EXPECT_EQ(Pixel(img, 1, 15), RGB(0, 60, 60));   // normal left slice (0)
  EXPECT_EQ(Pixel(img, 30, 6), RGB(20, 60, 60));  // normal middle (1), stretched
  btn.SetSelected(TRUE);
  MoveCursorTo(btn, 5, 5);
  Mouse(btn, WM_MOUSEMOVE, 5, 5);
  Mouse(btn, WM_LBUTTONDOWN, 5, 5, MK_LBUTTON);
  EXPECT_EQ(btn.GetState(), 0);
  img = Grab(btn);
  EXPECT_EQ(Pixel(img, 1, 15), RGB(180, 60, 60));  // selected left slice (9)
  // The caption, over the middle slice, is white.
  bool white = false;
  for (int x = 18; x < 42; ++x)
    for (int y = 9; y < 21; ++y)
      if (GetGValue(Pixel(img, x, y)) > 160 && GetBValue(Pixel(img, x, y)) > 160) white = true;
  EXPECT_TRUE(white);
  // Still sends on release.
  Mouse(btn, WM_LBUTTONUP, 5, 5);
  EXPECT_EQ(host.got.size(), 1u);
  btn.SetChecked(TRUE);  // ignored while selected
  EXPECT_FALSE(btn.IsChecked());
}

TEST_F(ButtonsTest, ReleaseAfterDraggingOntoTheButton) {
  // The press happens beside the button; the mouse is dragged onto it and
  // released there: the button sends its message (no implicit grab).
  CBtnWnd btn;
  btn.Create(&host, CRect(100, 100, 160, 130), "", 1138);
  btn.ShowWindow(SW_SHOW);
  PumpUiEvents();
  QWindow* win = host.windowHandle();
  ASSERT_NE(win, nullptr);
  QTest::mousePress(win, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
  QTest::mouseMove(win, QPoint(110, 110));
  QTest::mouseRelease(win, Qt::LeftButton, Qt::NoModifier, QPoint(110, 110));
  PumpUiEvents();
  ASSERT_EQ(host.got.size(), 1u);
  EXPECT_EQ(host.got[0].first, 1138u);
}

TEST_F(ButtonsTest, InlineButtons) {
  ButtonVessel vessel;
  vessel.SetImageList(&states);
  vessel.SetOwner(&host);
  vessel.AddButton(1, "发送", 10, 10, 80, 30, 1, 0, 1, 2, 0);
  vessel.AddButton(2, nullptr, 100, 10, 130, 30, 0, 0, 1, 2, 0);
  vessel.AddButton(1, "changed", 12, 10, 82, 30, 1, 2, 1, 0, 1);  // rect and pictures only
  EXPECT_EQ(vessel.Find(1)->text, "发送");
  EXPECT_EQ(vessel.Find(1)->rect, CRect(12, 10, 82, 30));
  EXPECT_EQ(vessel.Find(1)->bold, 0);
  int id = 0;
  EXPECT_TRUE(vessel.HitTest(20, 20, &id));
  EXPECT_EQ(id, 1);
  CRect r;
  ASSERT_TRUE(vessel.GetButtonRect(1, &r));
  EXPECT_EQ(r, CRect(12, 9, 82, 31));  // framed: one pixel more at top and bottom
  vessel.GetButtonRect(2, &r);
  EXPECT_EQ(r, CRect(100, 10, 130, 30));
  EXPECT_FALSE(vessel.GetButtonRect(9, &r));
  // Hidden: neither drawn nor hit.
  vessel.SetEnabled(2, FALSE);
  EXPECT_FALSE(vessel.HitTest(110, 20, &id));
  CImageDC dc(200, 50);
  dc.FillSolidRect(CRect(0, 0, 200, 50), 0xFFFFFF);
  vessel.Draw(&dc);
  EXPECT_EQ(PixelRef(dc.Image(), 110, 12), 0xFFFFFFu);
  // Active: state 2 with the hover background; the previous id answered.
  EXPECT_EQ(vessel.SetActive(1), 0);
  EXPECT_EQ(vessel.Find(1)->state, 2);
  vessel.Draw(&dc);
  EXPECT_EQ(PixelRef(dc.Image(), 13, 15), skin::kVesselHover);
  EXPECT_EQ(PixelRef(dc.Image(), 15, 15), kStates[1]);  // picture for state 2
  vessel.SetEnabled(2, TRUE);
  EXPECT_EQ(vessel.SetActive(2), 1);
  EXPECT_EQ(vessel.Find(1)->state, 1);
  vessel.SetState(1, 3);
  dc.FillSolidRect(CRect(0, 0, 200, 50), 0xFFFFFF);
  vessel.Draw(&dc);
  EXPECT_EQ(PixelRef(dc.Image(), 13, 15), skin::kVesselDown);
}

TEST_F(ButtonsTest, HeaderStripCaptionAndNavigation) {
  CRubricWnd caption;
  caption.Create("  好友", WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 25), &host, 0);
  caption.SetText("  我的好友");
  QImage img = Grab(caption);
  EXPECT_EQ(Pixel(img, 100, 12), skin::kRubricNormal);
  EXPECT_EQ(Pixel(img, 8, 12), skin::kCloseShrink);
  caption.SetSelected(TRUE);
  img = Grab(caption);
  EXPECT_EQ(Pixel(img, 100, 2), skin::kRubricPick);
  EXPECT_EQ(Pixel(img, 8, 12), skin::kOpenExpand);
  Mouse(caption, WM_LBUTTONUP, 50, 10);
  ASSERT_EQ(host.got.size(), 1u);
  EXPECT_EQ(host.got[0].first, WM_RUBRIC_CLICK);
  EXPECT_EQ(host.got[0].second, reinterpret_cast<WPARAM>(caption.m_hWnd));
  caption.SetSelected(FALSE);
  MoveCursorTo(caption, 100, 10);
  Mouse(caption, WM_MOUSEMOVE, 100, 10);
  EXPECT_EQ(Pixel(Grab(caption), 100, 12), skin::kRubricHover);
  Mouse(caption, WM_LBUTTONDOWN, 100, 10, MK_LBUTTON);
  EXPECT_EQ(Pixel(Grab(caption), 100, 12), skin::kRubricDown);

  // The navigation bar: five items from x 50, 3 pixels apart; back and go
  // start disabled.
  host.got.clear();
  CRubricWnd nav;
  nav.SetMode(1);
  nav.Create("", WS_CHILD | WS_VISIBLE, CRect(0, 30, 250, 55), &host, 0);
  ASSERT_EQ(nav.NavItems().size(), 5u);
  EXPECT_EQ(nav.NavItems()[0].rect, CRect(50, 0, 70, 18));
  EXPECT_EQ(nav.NavItems()[4].rect, CRect(142, 0, 162, 18));
  EXPECT_EQ(Pixel(Grab(nav), 55, 5), skin::Nav(24));  // BackGray
  Mouse(nav, WM_LBUTTONUP, 55, 5);  // disabled back: nothing
  EXPECT_TRUE(host.got.empty());
  EXPECT_EQ(nav.SendMessage(WM_RUBRIC_SETNAV, 1, 0), 1);  // back off, go on
  EXPECT_EQ(nav.NavItems()[0].state, 2);
  EXPECT_EQ(nav.NavItems()[1].state, 0);
  Mouse(nav, WM_LBUTTONUP, 78, 5);
  ASSERT_EQ(host.got.size(), 1u);
  EXPECT_EQ(host.got[0], std::make_pair(WM_RUBRIC_NAVIGATE, WPARAM(1)));
  // Item hover while the strip is selected.
  nav.SetSelected(TRUE);
  MoveCursorTo(nav, 100, 5);
  Mouse(nav, WM_MOUSEMOVE, 100, 5);
  EXPECT_EQ(nav.NavItems()[2].state, 1);
  EXPECT_EQ(Pixel(Grab(nav), 100, 5), skin::Nav(19));  // StopOn
  nav.SendMessage(WM_MOUSELEAVE);
  EXPECT_EQ(nav.NavItems()[2].state, 0);
}

}  // namespace
