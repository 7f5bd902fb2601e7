// COtherIMSetDlg: the page of the accounts on other networks (MSN, Yahoo,
// QQ). The settings dialog does not show it; it follows the page protocol
// so that it can join as one more page. Passwords are stored protected.
#pragma once

#include "app/contacts/settings/OtherImSettings.h"
#include "app/contacts/settings/SettingPage.h"

class COtherIMSetDlg : public CSettingPage {
 public:
  enum { IDD = 191, IDC_NETWORK = 1022, IDC_ACCOUNT = 1081, IDC_PASSWORD = 1082, IDC_AUTO_LOGIN = 1079 };
  explicit COtherIMSetDlg(CWnd* parent = nullptr) : CSettingPage(IDD, parent) {}
  static void RegisterTemplate();
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  int ValidateAndSave() override;
  void OnNetworkChange();
  const settings::OtherImSettings& Model() const { return model_; }

 protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  std::string Shown() const;
  void ShowAccount(const std::string& name);
  void StoreAccount(const std::string& name);

  settings::OtherImSettings model_;
  settings::OtherImSettings::Fields fields_;
  int network_ = 0;
};
