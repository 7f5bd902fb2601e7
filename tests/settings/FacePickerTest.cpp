// The avatar picker: its size, groups, hit tests, scrolling, and the pick
// reaching the personal-information page.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>

#include "app/contacts/settings/FaceLayout.h"
#include "app/contacts/settings/FaceViewCtrl.h"
#include "app/contacts/settings/SettingDlg.h"
#include "app/contacts/settings/UserInfoDlg.h"
#include "app/ui/UiRuntime.h"
#include "tests/settings/SettingsTestEnv.h"

using namespace settingstest;
using face::CFaceGroup;

namespace {

// n pictures of size x size, each its own colour.
void FillFaces(ImageList& list, int n, int size) {
  // The hue moves 37 degrees per picture and wraps at 360, so picture 9 has 333 and picture 10 has
  // 370 - 360 = 10. As 37 and 360 share no factor, no hue repeats within 360 pictures.
  for (int i = 0; i < n; ++i) {
    QImage img(size, size, QImage::Format_RGB32);
    img.fill(QColor::fromHsv((i * 37) % 360, 160, 220));
    list.Add(img, RGB(255, 0, 255), 1);
  }
}

// Records the picks a picker reports.
class Owner : public CWnd {
 public:
  std::vector<std::pair<int, int>> picks;

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_FACE_PICKED) {
      // WPARAM is unsigned, so a group of -1 arrives as a huge number; the cast through intptr_t
      // brings the -1 back. The message ends here and does not reach the base class.
      picks.emplace_back(int(intptr_t(wParam)), int(lParam));
      return 0;
    }
    return CWnd::WindowProc(msg, wParam, lParam);
  }
};

}  // namespace

TEST(FaceLayoutTest, SizesAndGroupGeometry) {
  int cx = 0, cy = 0;
  // A picture and its gap take 48 + 2 = 50. Six pictures at four per row need two rows, 2 * 50 +
  // 18 = 118 high. Twenty-five would need seven, but the height stops at 4 * 50 + 18 = 218 and the
  // width grows by 12, from 210 to 222. With no pictures at all a fixed 200 x 160 comes back
  // instead of an empty size.
  face::PickerSize(48, 25, 4, 2, &cx, &cy);
  EXPECT_EQ(222, cx);
  EXPECT_EQ(218, cy);
  face::PickerSize(48, 6, 4, 2, &cx, &cy);
  EXPECT_EQ(210, cx);
  EXPECT_EQ(118, cy);
  face::PickerSize(0, 0, 4, 2, &cx, &cy);
  EXPECT_EQ(200, cx);
  EXPECT_EQ(160, cy);

  CFaceGroup empty("", 2, 48, 48);
  EXPECT_EQ(0, empty.GetHeight(200, 12));
  CFaceGroup titled("Zavi", 2, 48, 48);
  // The title alone takes 19, which is where the first row of pictures begins in the hit tests
  // below.
  EXPECT_EQ(12 + 6 + 1, titled.GetHeight(200, 12));
  EXPECT_EQ("Zavi(共0个)", titled.TitleLine());
  for (int i = 0; i < 5; ++i) titled.AddItem(i, "", i * 10);
  // 200 / 50 = 4 per row: two rows.
  EXPECT_EQ(19 + 50 + 48 + 10, titled.GetHeight(200, 12));
  // The first picture covers x from 2 to 49 and the next starts at 52, so x = 50 hits nothing. The
  // second row starts at y = 19 + 50 = 69, and its first picture has index 4 because four lie
  // above it.
  EXPECT_EQ(0, titled.HitTest(2, 19, 200, 12));
  EXPECT_EQ(-1, titled.HitTest(50, 19, 200, 12));  // the gap between pictures
  EXPECT_EQ(4, titled.HitTest(2, 19 + 50, 200, 12));
  EXPECT_EQ(-1, titled.HitTest(5, 5, 200, 12));     // the title
  EXPECT_EQ(40, titled.GetItemValue(4));
  // An index past the five items is answered with 0 and an empty tip, so a value of 0 alone does
  // not tell that the item exists; item 0 has it too.
  EXPECT_EQ(0, titled.GetItemValue(9));
  EXPECT_EQ("", titled.GetItemTip(9));
  // A picker narrower than a picture still lays one per row.
  EXPECT_EQ(1, titled.PerRow(30));
  EXPECT_GT(titled.GetHeight(30, 12), 5 * 48);
  // The point that hit item 4 at width 200 hits item 1 at width 30, since each row now holds one
  // picture. Drawing and hit testing must therefore be given the same width.
  EXPECT_EQ(1, titled.HitTest(2, 19 + 50, 30, 12));

  struct Clamp {
    int pos, max, expected;
  } clamps[] = {{-20, 100, 0}, {50, 100, 50}, {140, 100, 100}, {30, 0, 0}, {30, -5, 0}};
  // A maximum of zero or below means there is nothing to scroll, and the position is 0 whatever
  // was asked for.
  for (const auto& c : clamps) EXPECT_EQ(c.expected, face::ClampScroll(c.pos, c.max));
}

TEST(FacePickerTest, PicksHoversAndScrolls) {
  ImageList faces;
  FillFaces(faces, 25, 48);
  Owner owner;
  ASSERT_TRUE(owner.Create(nullptr, WS_POPUP, CRect(0, 0, 300, 300), nullptr, 0));
  CFaceViewCtrl picker(&faces);
  ASSERT_TRUE(picker.Create(POINT{10, 10}, 4, &owner));
  const int g = picker.AddGroup("Zavi");
  for (int i = 0; i < 25; ++i) picker.AddItem(g, i, nullptr, 100 + i);
  picker.Redraw();
  picker.ShowWindow(SW_SHOW);
  EXPECT_TRUE(picker.ScrollBarShown());
  EXPECT_GT(picker.ScrollMax(), 0);
  // Codes 7 and 6 jump to the bottom and the top, 1 and 0 move a line down and up. A line step at
  // either end must leave the position where it is.
  picker.Scroll(7);  // to the bottom
  EXPECT_EQ(picker.ScrollMax(), picker.ScrollPos());
  picker.Scroll(1);  // a line past the end
  EXPECT_EQ(picker.ScrollMax(), picker.ScrollPos());
  picker.Scroll(6);
  EXPECT_EQ(0, picker.ScrollPos());
  picker.Scroll(0);
  EXPECT_EQ(0, picker.ScrollPos());

  // The second picture of the first row, then the title.
  picker.OnMouseMove(0, CPoint(1 + 2 + 50 + 10, 1 + 19 + 10));
  // Less the 1 that the picker adds on both axes, the point is (62, 29) in the group: ten pixels
  // into the second picture, which starts at x = 52, y = 19.
  EXPECT_EQ(0, picker.HoverGroup());
  EXPECT_EQ(1, picker.Groups()[0].GetHover());
  QImage shot = picker.grab().toImage();
  SaveSample(shot, "face_picker");
  picker.OnLButtonDown(0, CPoint(1 + 2 + 50 + 10, 1 + 19 + 10));
  // Shown again so that the visibility check below speaks for the press on the title, which hides
  // the picker although it picks no picture and reports -1 for both group and item.
  picker.ShowWindow(SW_SHOW);
  picker.OnLButtonDown(0, CPoint(20, 6));
  EXPECT_EQ((std::vector<std::pair<int, int>>{{0, 1}, {-1, -1}}), owner.picks);
  EXPECT_FALSE(picker.IsWindowVisible());
  int value = 0;
  EXPECT_TRUE(picker.GetItemValue(0, 1, value));
  EXPECT_EQ(101, value);
  EXPECT_FALSE(picker.GetItemValue(0, 99, value));
  picker.DestroyWindow();
  owner.DestroyWindow();
}

TEST(FacePickerTest, ProfilePageTakesThePickedFace) {
  SettingsFixture fx;
  ImageList faces;
  FillFaces(faces, 20, 48);
  // The list and the services are handed over by address and stay registered beyond this test's
  // locals, hence the two resets at its end.
  settings::SetFaceList(&faces, 20);
  struct OnlineServices : settings::IProfileServices {
    std::string User() override { return kUser; }
    bool LoggedIn() override { return true; }
    bool SendVcardXml(const std::string&) override { return true; }
    bool SendVcardFields(const ContactInfo& c) override {
      sent = c.Face;
      return true;
    }
    void RefreshPresence(const ContactInfo&) override {}
    void ShowNickname(const std::string&) override {}
    void SaveOwnContact(const ContactInfo&) override {}
    // Starts at -1, which is no list position, so a save that never reaches SendVcardFields cannot
    // pass for a sent face.
    int sent = -1;
  } services;
  settings::SetProfileServices(&services);
  CSettingDlg dlg;
  ASSERT_TRUE(dlg.Create(CSettingDlg::IDD));
  dlg.ShowWindow(SW_SHOW);
  auto* page = dynamic_cast<CUserInfoDlg*>(dlg.Page(0));
  ASSERT_NE(nullptr, page);
  const CRect button = page->FaceButtonRect();
  page->OnMouseMove(0, button.CenterPoint());
  page->OnLButtonDown(0, button.CenterPoint());
  ASSERT_NE(nullptr, page->Picker());
  // The reference is kept through every hide and show below, so the page has to hide its picker
  // and reuse it, not destroy it.
  CFaceViewCtrl& picker = *page->Picker();
  EXPECT_TRUE(picker.IsWindowVisible());
  // It stops above the dialog's buttons, scrolling instead.
  CRect drop, cancel;
  picker.GetWindowRect(&drop);
  dlg.GetDlgItem(IDCANCEL)->GetWindowRect(&cancel);
  EXPECT_LT(drop.bottom, cancel.top);
  EXPECT_TRUE(picker.ScrollBarShown());
  PumpUiEvents();
  SaveSample(picker.grab().toImage(), "face_picker_dropped");
  // Escape hides it (and only it); so does a press outside it.
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  // The key goes to the dialog, not to the picker. While the picker is open Escape must be used up
  // by closing it, or the dialog would end and lose the user's edits.
  QApplication::sendEvent(&dlg, &escape);
  EXPECT_FALSE(picker.IsWindowVisible());
  EXPECT_FALSE(dlg.IsEnded());
  page->OnLButtonDown(0, button.CenterPoint());
  ASSERT_TRUE(picker.IsWindowVisible());
  const QPoint outside = dlg.mapToGlobal(QPoint(5, dlg.height() - 5));
  QMouseEvent press(QEvent::MouseButtonPress, dlg.mapFromGlobal(outside), QPointF(outside), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&dlg, &press);
  EXPECT_FALSE(picker.IsWindowVisible());
  page->OnLButtonDown(0, button.CenterPoint());
  ASSERT_TRUE(picker.IsWindowVisible());
  // The third item is the picture of list position 2; a click beside the
  // pictures gives face 1.
  page->SendMessage(WM_FACE_PICKED, 0, 2);
  // The picks are sent to the page directly, in the form the picker reports them: group, then
  // item. The item is an index into the order shown, not into the face list: item 2 is position 2,
  // but item 4 is position 10. The page has to translate it before storing.
  EXPECT_EQ(2, page->Values().face);
  page->SendMessage(WM_FACE_PICKED, WPARAM(intptr_t(-1)), -1);
  EXPECT_EQ(1, page->Values().face);
  page->SendMessage(WM_FACE_PICKED, 0, 4);  // list position 10
  EXPECT_EQ(10, page->Values().face);
  PumpUiEvents();
  SaveSample(dlg.grab().toImage(), "setting_profile_face");
  dlg.OnOK();
  EXPECT_TRUE(dlg.IsEnded());
  // Only the last of the three picks is sent, and only by OK.
  EXPECT_EQ(10, services.sent);
  dlg.DestroyWindow();
  settings::SetProfileServices(nullptr);
  settings::SetFaceList(nullptr, 0);
}
