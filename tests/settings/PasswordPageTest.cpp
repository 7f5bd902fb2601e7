// The password page: the order of its refusals, No, and a change that is
// sent but stored nowhere until the service confirms it.
#include <gtest/gtest.h>

#include "app/contacts/settings/PasswordSetDlg.h"
#include "app/contacts/settings/PasswordSettings.h"
#include "app/contacts/settings/SettingDlg.h"
#include "app/ui/UiRuntime.h"
#include "tests/settings/SettingsTestEnv.h"

using namespace settingstest;
using namespace settings;

namespace {

class FakePasswords : public IPasswordServices {
 public:
  bool ConfirmChange() override {
    ++asked;
    return yes;
  }
  // The old passwords in the cases are measured against this value: "secret1" passes and "wrong"
  // is refused.
  std::string CurrentPassword() override { return "secret1"; }
  void SendChange(const std::string& o, const std::string& n) override { sent.emplace_back(o, n); }
  bool yes = true;
  int asked = 0;
  std::vector<std::pair<std::string, std::string>> sent;
};

}  // namespace

TEST(PasswordSettingsTest, RefusalsInOrder) {
  // Rows break several rules at once to show which check comes first. {1, "wrong", "", "z"} has a
  // wrong old password, an empty new one and a repeat that differs, yet only the old password is
  // reported.
  struct Case {
    PasswordForm form;
    bool yes;
    std::string refusal;
    bool sent;
  } cases[] = {
      {{0, "x", "", "y"}, true, "", false},                      // box off: nothing asked
      {{1, "wrong", "", "z"}, false, "", false},                 // No: nothing checked
      {{1, "wrong", "", "z"}, true, "旧密码不对", false},
      {{1, "secret1", "", "z"}, true, "新密码不可以为空", false},
      {{1, "secret1", "new2", "new3"}, true, "新密码和确认新密码不一样", false},
      {{1, "secret1", "secret1", "secret1"}, true, "", false},   // same: nothing sent
      {{1, "secret1", "new2", "new2"}, true, "", true},
  };
  for (const auto& c : cases) {
    FakePasswords s;
    s.yes = c.yes;
    EXPECT_EQ(c.refusal, ApplyPasswordForm(c.form, s)) << c.form.oldPassword << "/" << c.form.newPassword;
    EXPECT_EQ(c.sent, !s.sent.empty());
    // The question is put exactly once whenever the box is on, also when the form is refused
    // afterwards, and not at all when it is off.
    EXPECT_EQ(c.form.change ? 1 : 0, s.asked);
  }
}

TEST(PasswordPageTest, RefusedChangeKeepsThePageAndItsTexts) {
  SettingsFixture fx;
  FakePasswords services;
  SetPasswordServices(&services);
  CSettingDlg dlg;
  ASSERT_TRUE(dlg.Create(CSettingDlg::IDD));
  dlg.ShowWindow(SW_SHOW);
  auto* page = dynamic_cast<CPasswordSetDlg*>(dlg.Page(7));
  ASSERT_NE(nullptr, page);
  // The text fields start disabled; they open once the box is ticked and its click handler has
  // run, which the test calls itself.
  EXPECT_FALSE(page->GetDlgItem(CPasswordSetDlg::IDC_OLD)->IsWindowEnabled());
  page->CheckDlgButton(CPasswordSetDlg::IDC_CHANGE, 1);
  page->OnChangeClicked();
  EXPECT_TRUE(page->GetDlgItem(CPasswordSetDlg::IDC_OLD)->IsWindowEnabled());
  page->SetDlgItemText(CPasswordSetDlg::IDC_OLD, "secret1");
  page->SetDlgItemText(CPasswordSetDlg::IDC_NEW, "abc");
  page->SetDlgItemText(CPasswordSetDlg::IDC_AGAIN, "abd");
  // Pages 0 to 6 hold unchanged defaults and accept, so the round reaches page 7. Its refusal
  // keeps the dialog open and brings that page to the front.
  dlg.OnOK();
  EXPECT_FALSE(dlg.IsEnded());
  EXPECT_EQ(7, dlg.CurrentIndex());
  ASSERT_EQ(1u, fx.boxes.size());
  EXPECT_EQ("新密码和确认新密码不一样", fx.boxes[0].text);
  EXPECT_EQ("abd", page->GetDlgItemTextString(CPasswordSetDlg::IDC_AGAIN));
  PumpUiEvents();
  SaveSample(dlg.grab().toImage(), "setting_password");

  // Only the repeat is corrected. The other two texts are still in the page from the refused
  // attempt, so this OK can pass.
  page->SetDlgItemText(CPasswordSetDlg::IDC_AGAIN, "abc");
  dlg.OnOK();
  EXPECT_TRUE(dlg.IsEnded());
  // A single pair in the list also shows that the refused attempt sent nothing.
  EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{{"secret1", "abc"}}), services.sent);
  dlg.DestroyWindow();
  // The fake lives on this test's stack, so the global pointer to it is cleared before the test
  // returns.
  SetPasswordServices(nullptr);
}
