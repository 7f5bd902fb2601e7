// The room settings dialog: the request on opening, a configuration shown
// (another room's ignored), and the form sent with "设置".
#include <gtest/gtest.h>

#include <QDir>
#include <QLineEdit>
#include <QTest>

#include "app/contacts/rooms/MucManageDlg.h"
#include "app/ui/UiRuntime.h"
#include "tests/rooms/RoomTestUtil.h"

namespace {

class MucManageTest : public roomtest::RoomFixture {};

TEST_F(MucManageTest, ShowsTheRoomsConfigurationAndSendsTheEditedForm) {
  List("<item jid='talk@conference.mur' name='Talk (0/50)'/>");
  channel.sent.clear();
  CMucManageDlg dlg(&rooms, "talk@conference.mur");
  ASSERT_TRUE(dlg.Create(CMucManageDlg::IDD));
  ASSERT_EQ(channel.sent.size(), 1u);
  EXPECT_NE(LastSent().find("muc#owner"), std::string::npos) << LastSent();
  EXPECT_EQ(dlg.GetDlgItemTextString(1004), "talk");
  EXPECT_EQ(dlg.GetDlgItemTextString(1010), "30");

  tag_RoomInfo info;
  info.roomname = "闲聊";
  info.maxusers = 80;
  info.moderatedroom = 1;
  info.whois = "anyone";
  info.logformat = "XHTML";
  dlg.SendMessage(WM_ROOM_SETTING, reinterpret_cast<WPARAM>("other@conference.mur"), reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(dlg.GetDlgItemTextString(1004), "talk");
  dlg.SendMessage(WM_ROOM_SETTING, reinterpret_cast<WPARAM>("talk@conference.mur"), reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(dlg.GetDlgItemTextString(1004), "闲聊");
  EXPECT_EQ(dlg.GetDlgItemTextString(1010), "80");
  EXPECT_EQ(dlg.IsDlgButtonChecked(1100), 1u);
  // An unknown whois keeps the selection; an unknown format too.
  info.whois = "moderators";
  info.logformat = "pdf";
  dlg.OnSetting("talk@conference.mur", info);

  dlg.ShowWindow(SW_SHOW);
  PumpUiEvents();
  const std::string dir = UI_SAMPLE_DIR;
  QDir().mkpath(QString::fromStdString(dir));
  EXPECT_TRUE(dlg.grab().save(QString::fromStdString(dir + "/room_settings.png"), "PNG"));

  dlg.SetDlgItemText(1010, "120");
  channel.sent.clear();
  const tag_RoomInfo sent = dlg.Apply();
  EXPECT_EQ(sent.maxusers, 120);
  EXPECT_EQ(sent.whois, "anyone");
  EXPECT_EQ(sent.logformat, "xhtml");
  ASSERT_EQ(channel.sent.size(), 1u);
  EXPECT_NE(LastSent().find("120"), std::string::npos) << LastSent();
}

TEST_F(MucManageTest, SpinArrowsStepTheirNumberBoxes) {
  CMucManageDlg dlg(&rooms, "talk@conference.mur");
  ASSERT_TRUE(dlg.Create(CMucManageDlg::IDD));
  struct Case {
    int spin, box;
  } cases[] = {{1108, 1010}, {1111, 1115}, {1113, 1116}, {1112, 1011}};
  for (const Case& c : cases) {
    CRoomSpin* spin = dlg.Spin(c.spin);
    ASSERT_NE(spin, nullptr) << c.spin;
    ASSERT_NE(spin->GetBuddy(), nullptr);
    EXPECT_EQ(spin->GetBuddy()->GetDlgCtrlID(), c.box);
    // The arrows stand at the box's right end.
    CRect arrows, box;
    spin->GetWindowRect(&arrows);
    spin->GetBuddy()->GetWindowRect(&box);
    EXPECT_EQ(arrows.left, box.right) << c.spin;
  }
  CRoomSpin* users = dlg.Spin(1108);
  EXPECT_EQ(users->Step(1), 31);
  EXPECT_EQ(dlg.GetDlgItemTextString(1010), "31");
  // Up and Down in the box step it too; a score never steps below 0.
  auto* edit = dynamic_cast<CControlWnd*>(dlg.GetDlgItem(1115));
  ASSERT_NE(edit, nullptr);
  QTest::keyClick(edit->Inner(), Qt::Key_Up);
  EXPECT_EQ(dlg.GetDlgItemTextString(1115), "1");
  QTest::keyClick(edit->Inner(), Qt::Key_Down);
  QTest::keyClick(edit->Inner(), Qt::Key_Down);
  EXPECT_EQ(dlg.GetDlgItemTextString(1115), "0");
  // A box that holds no number steps from 0; the form takes the stepped value.
  dlg.SetDlgItemText(1011, "x");
  EXPECT_EQ(dlg.Spin(1112)->Step(1), 1);
  channel.sent.clear();
  EXPECT_EQ(dlg.Apply().maxusers, 31);
}

}  // namespace
