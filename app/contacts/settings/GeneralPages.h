// Settings pages 1 and 2: CValidateInfoDlg ("身份验证"), who may add the
// user and the question that protects against unwanted requests, and
// CNormalSetDlg ("综合设置"), start-up, login, tray, announcements and the
// message hot key. Their decisions are in GeneralSettings.h.
#pragma once

#include "app/contacts/settings/GeneralSettings.h"
#include "app/contacts/settings/SettingPage.h"

class CValidateInfoDlg : public CSettingPage {
 public:
  enum { IDD = 164, IDC_TYPE0 = 1038, IDC_TYPE1 = 1039, IDC_TYPE2 = 1040, IDC_TYPE3 = 1041,
         IDC_AUTO_ADD = 1014, IDC_STRANGERS = 1015, IDC_QUESTION = 1156, IDC_ANSWER = 1050 };
  explicit CValidateInfoDlg(CWnd* parent = nullptr) : CSettingPage(IDD, parent) {}
  static void RegisterTemplate();
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  int ValidateAndSave() override;
  void OnTypeClicked();
  // EN_CHANGE of the question or the answer: longer texts are refused.
  void OnTextChange(int id);
  const settings::ValidateSettings& Model() const { return model_; }

 protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  void ApplyEnabling();
  settings::ValidateSettings model_;
  bool restoring_ = false;
};

class CNormalSetDlg : public CSettingPage {
 public:
  enum { IDD = 189, IDC_AUTO_RUN = 1041, IDC_AUTO_LOGIN = 1042, IDC_FALSE_CLOSE = 1043,
         IDC_ONLINE = 1069, IDC_POPUP = 1044, IDC_TRAY = 1039, IDC_TRAY_STYLE = 1045,
         IDC_DEFAULT_KEY = 1040, IDC_OWN_KEY = 1046, IDC_HOTKEY = 1114 };
  explicit CNormalSetDlg(CWnd* parent = nullptr) : CSettingPage(IDD, parent) {}
  static void RegisterTemplate();
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  int ValidateAndSave() override;
  void OnRadioClicked();
  std::string GetHotKeyText() const;
  void ShowHotKey(const std::string& text);

 protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  void ApplyEnabling();
  settings::NormalSettings model_;
};

namespace settings {
// The two pages' road to the program (set with the client; tests set their
// own). Null: requests and the stored account are left alone.
void SetAccountServices(IAccountServices* services);
}  // namespace settings
