// The room settings dialog: the request on opening, a configuration shown
// (another room's ignored), and the form sent with "设置".
#include <gtest/gtest.h>

#include <QDir>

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

}  // namespace
