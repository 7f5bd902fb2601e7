// The password change on a whole session: the user logs in with the
// password remembered, changes it on the settings page, and AutoLogin.db
// holds the new password only once the service has said yes (and the old
// one again after a no), so the next automatic login uses the right one.
#include <gtest/gtest.h>

#include "app/contacts/settings/PasswordSetDlg.h"
#include "app/contacts/settings/SettingDlg.h"
#include "app/shell/FunctionVessel.h"
#include "app/store/AutoLoginDB.h"
#include "tests/mainwnd/MainWndEnv.h"
#include "tests/mainwnd/ServiceSite.h"
#include "tests/support/xmpp/XmppTestSupport.h"

using namespace mainwndtest;

namespace {

std::string StoredPassword() {
  CAutoLoginDB stored;
  if (stored.Load() != 1) return "(none)";
  return stored.m_current.Password;
}

class PasswordRoad : public MainWindow {
 protected:
  void SetUp() override {
    MainWindow::SetUp();
    CLogginDlg& form = dlg->GetLoginPage()->Form();
    form.SetDlgItemText(IDC_LOGIN_PLAIN_NUMBER, "10001");
    form.SetDlgItemText(IDC_LOGIN_PASSWORD, "secret");
    form.CheckDlgButton(IDC_LOGIN_REMEMBER, 1);
    form.OnOK();
    ASSERT_TRUE(LoggedIn());
    ASSERT_EQ(StoredPassword(), "secret");
    settings::InstallSettingsDialog(&g_xmpp_client);
  }
  void TearDown() override {
    settings::InstallSettingsDialog(nullptr);
    MainWindow::TearDown();
  }
  // The settings dialog's password page asks to change "secret" to the new
  // one, and answers its part of the dialog's OK.
  int AskChange(const char* newPassword) {
    CSettingDlg settings;
    EXPECT_TRUE(settings.Create(CSettingDlg::IDD));
    auto* page = dynamic_cast<CPasswordSetDlg*>(settings.Page(7));
    EXPECT_NE(page, nullptr);
    if (!page) return -1;
    page->CheckDlgButton(CPasswordSetDlg::IDC_CHANGE, 1);
    page->OnChangeClicked();
    page->SetDlgItemText(CPasswordSetDlg::IDC_OLD, "secret");
    page->SetDlgItemText(CPasswordSetDlg::IDC_NEW, newPassword);
    page->SetDlgItemText(CPasswordSetDlg::IDC_AGAIN, newPassword);
    const int answer = page->ValidateAndSave();
    settings.DestroyWindow();
    return answer;
  }
  void ChangeTo(const char* newPassword) {
    BoxRecorder yes([](const MessageBoxRequest&) { return IDYES; });
    EXPECT_EQ(AskChange(newPassword), 0);
    EXPECT_TRUE(yes.Has("确定需要更改密码"));
  }
  void Answer(const char* type) {
    g_xmpp_client.Parse(xmpptest::Xml(std::string("<iq type='") + type + "' id='ChangePassword' from='mur'/>"));
    PumpUiEvents();
  }
};

TEST_F(PasswordRoad, TheServicesYesSavesTheNewPasswordForTheNextLogin) {
  ChangeTo("fresh77");
  // Sent, not yet confirmed: the file still holds the password that works.
  EXPECT_EQ(StoredPassword(), "secret");
  BoxRecorder boxes;
  Answer("result");
  ASSERT_TRUE(PumpUiUntil([&] { return boxes.Has("密码更改成功"); }, testsupport::kLongWaitMs));
  EXPECT_EQ(StoredPassword(), "fresh77");
  EXPECT_STREQ(g_xmpp_client.GetPassword(), "fresh77");
}

TEST_F(PasswordRoad, TheServicesNoKeepsTheOldPassword) {
  ChangeTo("fresh77");
  BoxRecorder boxes;
  Answer("error");
  ASSERT_TRUE(PumpUiUntil([&] { return boxes.Has("密码更改出错"); }, testsupport::kLongWaitMs));
  EXPECT_EQ(StoredPassword(), "secret");
  EXPECT_STREQ(g_xmpp_client.GetPassword(), "secret");
}

// A change asked for after 脱机 is refused with a word: nothing goes out,
// and the account file keeps the password that works, also once 上线 has
// logged in again (it saves the stored account).
TEST_F(PasswordRoad, AChangeWhileNotLoggedInIsRefused) {
  BoxRecorder boxes([](const MessageBoxRequest&) { return IDYES; });
  dlg->GetTopPanel()->RunCommand(ID_STATUS_OFFLINE);
  ASSERT_TRUE(site.xmpp.WaitForGone("10001"));
  PumpUiEvents();
  EXPECT_EQ(AskChange("fresh77"), 1);
  EXPECT_TRUE(boxes.Has("尚未登录, 密码不能更改"));
  EXPECT_FALSE(boxes.Has("确定需要更改密码"));

  dlg->GetTopPanel()->RunCommand(ID_STATUS_ONLINE);
  ASSERT_TRUE(LoggedIn());
  ASSERT_TRUE(site.xmpp.WaitForAvailable("10001"));
  for (const std::string& s : site.xmpp.Stanzas("10001")) EXPECT_EQ(s.find("fresh77"), std::string::npos) << s;
  EXPECT_EQ(StoredPassword(), "secret");
  EXPECT_STREQ(g_xmpp_client.GetPassword(), "secret");
}

}  // namespace
