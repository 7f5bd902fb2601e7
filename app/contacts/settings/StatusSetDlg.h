// CStatusSetDlg, settings page 6 ("状态转换"): automatic away after idle
// minutes, and the automatic replies sent while away. Its decisions are
// settings::StatusSettings; the page moves them to and from its controls.
#pragma once

#include "app/contacts/settings/SettingPage.h"
#include "app/contacts/settings/StatusSettings.h"

class CStatusSetDlg : public CSettingPage {
 public:
  enum {
    IDD = 193,
    IDC_AUTO_AWAY = 1101,
    IDC_MINUTES = 1102,
    IDC_AUTO_REVERT = 1053,
    IDC_REPLIES = 1003,
    IDC_WRITING = 1016,
    IDC_ADD = 1062,
    IDC_EDIT = 1060,
    IDC_DELETE = 1061,
  };
  explicit CStatusSetDlg(CWnd* parent = nullptr);
  static void RegisterTemplate();

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  int ValidateAndSave() override;

  settings::StatusSettings& Model() { return model_; }
  void OnAutoAway();
  void OnAutoRevert();
  void OnAdd();     // "增加" / "确定"
  void OnEdit();    // "编辑" / "取消"
  void OnDelete();  // "删除"

 protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  void FillList();
  void ApplyEnabling();
  void ShowWriting(bool writing);

  settings::StatusSettings model_;
};
