// CPasswordSetDlg, settings page 7 ("更改密码"): changes the account
// password on the service. Its decisions are in PasswordSettings.h.
#pragma once

#include "app/contacts/settings/PasswordSettings.h"
#include "app/contacts/settings/SettingPage.h"

class CPasswordSetDlg : public CSettingPage {
 public:
  enum { IDD = 188, IDC_CHANGE = 1028, IDC_OLD = 1024, IDC_NEW = 1025, IDC_AGAIN = 1026 };
  static constexpr int kMaxPasswordChars = 20;

  explicit CPasswordSetDlg(CWnd* parent = nullptr);
  static void RegisterTemplate();

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  int ValidateAndSave() override;
  void OnChangeClicked();

 protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  settings::PasswordForm form_;
};

namespace settings {
// The password page's road to the program (set with the client; tests set
// their own). Null: the page changes nothing.
void SetPasswordServices(IPasswordServices* services);
}  // namespace settings
