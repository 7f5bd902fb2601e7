// The other-network accounts page: switching networks, what is saved, and
// passwords stored protected while plain stored values still load.
#include <gtest/gtest.h>

#include "app/contacts/settings/OtherIMSetDlg.h"
#include "app/contacts/settings/OtherImSettings.h"
#include "app/contacts/settings/SettingDlg.h"
#include "app/store/ConfigDB.h"
#include "app/ui/Skin.h"
#include "app/ui/UiRuntime.h"
#include "tests/settings/SettingsTestEnv.h"

using namespace settingstest;
using namespace settings;

TEST(OtherImSettingsTest, SavesOnlyWhatChangedUnderTheNetworkNames) {
  UserRecord r;
  r.SetSettingDefaults("/app", "/docs");
  OtherImSettings m;
  m.CopyAccounts(r);
  RecordingStore store;
  // CopyAccounts has just filled the model from the same record, so nothing differs and no key is
  // written.
  m.SaveAccounts(store, r);
  EXPECT_TRUE(store.writes.empty());
  EXPECT_STREQ("yahoo", OtherImSettings::NetworkName(1));
  // Account 1 gives three keys, each the network name plus a suffix. RecordingStore puts "secret:"
  // before what arrives through SetSecret, so the expected "secret:pw" shows the password took
  // that way and not SetString.
  m.StoreAccount("yahoo", {"me@yahoo", "pw", 1});
  m.SaveAccounts(store, r);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"yahoo_ACC", "me@yahoo"}, {"yahoo_Password", "secret:pw"}, {"yahoo_AutoLogin", "1"}};
  EXPECT_EQ(expected, store.writes);
  // Saving also updates the record passed in, so the running program and the store agree.
  EXPECT_EQ("me@yahoo", r.OtherAccounts[1].Account);
}

TEST(OtherImPageTest, SwitchingKeepsTypedAccountsAndPasswordsAreProtected) {
  SettingsFixture fx;
  CSettingDlg dlg;
  // Slot 7 otherwise holds the password page; the swap comes before Create so that the dialog is
  // built with this page.
  dlg.ReplacePage(7, std::make_unique<COtherIMSetDlg>());
  ASSERT_TRUE(dlg.Create(CSettingDlg::IDD));
  dlg.ShowWindow(SW_SHOW);
  dlg.SendMessage(settings::kPages[7].buttonMessage, 0, 0);
  auto* page = dynamic_cast<COtherIMSetDlg*>(dlg.Page(7));
  ASSERT_NE(nullptr, page);
  auto* list = dynamic_cast<CComboBox*>(page->GetDlgItem(COtherIMSetDlg::IDC_NETWORK));
  page->SetDlgItemText(COtherIMSetDlg::IDC_ACCOUNT, "me@msn");
  page->SetDlgItemText(COtherIMSetDlg::IDC_PASSWORD, "msn-pass");
  // The handler is called by hand after the selection is set. Index 2 is QQ and index 0 is the
  // network whose typed account is "me@msn".
  list->SetCurSel(2);
  page->OnNetworkChange();
  EXPECT_EQ("", page->GetDlgItemTextString(COtherIMSetDlg::IDC_ACCOUNT));
  page->SetDlgItemText(COtherIMSetDlg::IDC_ACCOUNT, "12345");
  page->SetDlgItemText(COtherIMSetDlg::IDC_PASSWORD, "qq-pass");
  list->SetCurSel(0);
  page->OnNetworkChange();
  EXPECT_EQ("me@msn", page->GetDlgItemTextString(COtherIMSetDlg::IDC_ACCOUNT));
  PumpUiEvents();
  SaveSample(dlg.grab().toImage(), "setting_other_networks");
  // OK comes while network 0 is shown, so the QQ pair can only come from what the page kept at the
  // second switch.
  dlg.OnOK();
  EXPECT_TRUE(dlg.IsEnded());
  dlg.DestroyWindow();

  CConfigDB db;
  ASSERT_TRUE(db.Open(kUser));
  EXPECT_EQ("12345", db.GetString("QQ_ACC", ""));
  // Not in the clear on disk, and read back by the loader.
  EXPECT_NE("qq-pass", db.GetString("QQ_Password", ""));
  EXPECT_FALSE(db.GetString("QQ_Password", "").empty());
  // A plain value stored by an earlier version still loads.
  db.SetString("yahoo_Password", "old-plain");
  db.Close();
  UserRecord loaded;
  ASSERT_TRUE(CConfigDB().LoadSettings(kUser, loaded, GetAppFolder()));
  EXPECT_EQ("msn-pass", loaded.OtherAccounts[0].Password);
  EXPECT_EQ("old-plain", loaded.OtherAccounts[1].Password);
  EXPECT_EQ("qq-pass", loaded.OtherAccounts[2].Password);
}
