// The status page: automatic away, the automatic replies, and what is saved.
#include <gtest/gtest.h>

#include "app/contacts/settings/SettingDlg.h"
#include "app/contacts/settings/StatusSetDlg.h"
#include "app/contacts/settings/StatusSettings.h"
#include "app/session/Globals.h"
#include "app/session/ShellHelpers.h"
#include "app/store/ConfigDB.h"
#include "app/ui/Skin.h"
#include "tests/settings/SettingsTestEnv.h"

using namespace settingstest;
using settings::StatusSettings;


TEST(StatusSettingsTest, MinutesMustBePositiveWhileAutoAwayIsOn) {
  // The minutes count only while automatic away is on: 0 and -3 are refused then, 1 is the
  // smallest accepted value, and with it off even -1 passes.
  struct Case {
    int autoAway, minutes;
    bool refused;
  } cases[] = {{1, 0, true}, {1, -3, true}, {1, 1, false}, {0, 0, false}, {0, -1, false}};
  for (const auto& c : cases) {
    StatusSettings s;
    s.Load(Defaults());
    s.autoAway = c.autoAway;
    s.minutes = c.minutes;
    EXPECT_EQ(c.refused, !s.Check().empty()) << c.autoAway << " " << c.minutes;
  }
}

TEST(StatusSettingsTest, WritesOnlyWhatChanged) {
  UserRecord record = Defaults();
  int chosen = 2;
  {
    StatusSettings s;
    s.Load(record);
    RecordingStore store;
    s.Save(store, record, chosen);
    EXPECT_TRUE(store.writes.empty());
    // The chosen index is passed by reference and may be corrected by Save; with an unchanged list
    // it stays.
    EXPECT_EQ(2, chosen);
  }
  StatusSettings s;
  s.Load(record);
  s.minutes = 25;
  // Of the four default replies, number 1 is rewritten and number 0 then deleted. The new text
  // moves to index 0 and three replies remain, so the count and every numbered key are written
  // again.
  s.BeginEdit(1);
  s.Confirm("马上回来");
  s.Delete(0);
  RecordingStore store;
  s.Save(store, record, chosen);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"AutoAwayMinute", "25"},
      {"AutoRevertCount", "3"},
      {"AutoRevertContent_0", "马上回来"},
      {"AutoRevertContent_1", "接听电话中"},
      {"AutoRevertContent_2", "一会儿回来"},
  };
  EXPECT_EQ(expected, store.writes);
  EXPECT_EQ(25, record.AutoAwayMinute);
  EXPECT_EQ((std::vector<std::string>{"马上回来", "接听电话中", "一会儿回来"}),
            record.AutoRevertContents);
  // Index 2 is still inside the list of three, so the choice keeps its number.
  EXPECT_EQ(2, chosen);
}

TEST(StatusSettingsTest, RepliesListEditing) {
  StatusSettings s;
  s.Load(Defaults());
  // Editing with no selection writes a new text; cancelling drops it.
  EXPECT_EQ("", s.BeginEdit(-1));
  // The pending text is dropped, so the list does not count as changed.
  s.CancelWriting();
  EXPECT_FALSE(s.ListChanged());
  EXPECT_EQ("我去吃饭了", s.BeginEdit(1));
  s.Confirm("");  // an empty text is kept too
  EXPECT_EQ("", s.Replies()[1]);
  // Indexes outside the list, below or above, are ignored; all four replies remain.
  s.Delete(-1);
  s.Delete(99);
  EXPECT_EQ(4u, s.Replies().size());

  // 128 replies: no more can be added.
  while (s.CanAdd()) {
    // CanAdd alone ends this loop. Starting from four replies, it allows 124 more and then answers
    // no.
    s.BeginAdd();
    s.Confirm("r");
  }
  EXPECT_EQ(128u, s.Replies().size());

  // Deleting every reply, the one chosen among them: the choice follows the
  // shortened list, down to none.
  UserRecord record = Defaults();
  StatusSettings t;
  t.Load(record);
  // Index 0 is deleted each time because the rest move down. One of four replies is left, so the
  // choice of 3 lies past the end and Save brings it to 0; with the last one gone it becomes -1.
  for (int i = 0; i < 3; ++i) t.Delete(0);
  int chosen = 3;
  RecordingStore store;
  t.Save(store, record, chosen);
  EXPECT_EQ(0, chosen);
  t.Delete(0);
  t.Save(store, record, chosen);
  EXPECT_EQ(-1, chosen);
  EXPECT_TRUE(record.AutoRevertContents.empty());
}

TEST(StatusPageTest, SavesToConfigDbThroughTheProtocol) {
  SettingsFixture fx;
  CSettingDlg dlg;
  ASSERT_TRUE(dlg.Create(CSettingDlg::IDD));
  auto* status = dynamic_cast<CStatusSetDlg*>(dlg.Page(6));
  ASSERT_NE(nullptr, status);
  CStatusSetDlg& page = *status;
  page.SetDlgItemText(CStatusSetDlg::IDC_MINUTES, "0");
  // The message answers like a page's own validation: 1 refuses, 0 accepts and saves.
  EXPECT_EQ(1, page.SendMessage(WM_SETTINGS_VALIDATE, 0, 0));
  ASSERT_EQ(1u, fx.boxes.size());
  EXPECT_EQ("分钟必须大于等于1, 如果不需要自动侦测离线, 请清除该复选框", fx.boxes[0].text);
  EXPECT_EQ("Zavi", fx.boxes[0].caption);

  // The automatic reply off disables the list and its buttons.
  page.CheckDlgButton(CStatusSetDlg::IDC_AUTO_REVERT, 0);
  // The tick is set from code, so the handler that enables or disables the controls is called by
  // hand.
  page.OnAutoRevert();
  EXPECT_FALSE(page.GetDlgItem(CStatusSetDlg::IDC_REPLIES)->IsWindowEnabled());
  EXPECT_FALSE(page.GetDlgItem(CStatusSetDlg::IDC_ADD)->IsWindowEnabled());
  page.CheckDlgButton(CStatusSetDlg::IDC_AUTO_REVERT, 1);
  page.OnAutoRevert();

  // A new reply written in the page, then OK.
  page.OnAdd();
  // One button does two jobs. The first press opens the writing field and turns the caption to
  // "确定"; the second stores the text and brings "增加" back.
  EXPECT_EQ("确定", page.GetDlgItemTextString(CStatusSetDlg::IDC_ADD));
  page.SetDlgItemText(CStatusSetDlg::IDC_WRITING, "稍后联系");
  page.OnAdd();
  EXPECT_EQ("增加", page.GetDlgItemTextString(CStatusSetDlg::IDC_ADD));
  page.SetDlgItemText(CStatusSetDlg::IDC_MINUTES, "15");
  EXPECT_EQ(0, page.SendMessage(WM_SETTINGS_VALIDATE, 0, 0));
  EXPECT_EQ(15, g_user_record.AutoAwayMinute);
  // Four default replies plus the new one, which goes to the end at index 4.
  ASSERT_EQ(5u, g_user_record.AutoRevertContents.size());
  EXPECT_EQ("稍后联系", g_user_record.AutoRevertContents[4]);

  UserRecord stored;
  CConfigDB db;
  // A separate record is filled from the user's config.db, so the values compared below come from
  // the file and not from memory.
  ASSERT_TRUE(db.LoadSettings(kUser, stored, GetAppFolder()));
  EXPECT_EQ(15, stored.AutoAwayMinute);
  EXPECT_EQ(g_user_record.AutoRevertContents, stored.AutoRevertContents);
  dlg.DestroyWindow();
}
