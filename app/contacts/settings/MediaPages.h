// Settings pages 3 to 5: CSoundSetDlg ("提 示 音"), COtherSetDlg
// ("消息设置") and CFileTransSetDlg ("文件传输"). Their decisions are in
// MediaSettings.h. None of them refuses.
#pragma once

#include <functional>

#include "app/contacts/settings/MediaSettings.h"
#include "app/contacts/settings/SettingPage.h"

// Shown under a path that the Windows build stored and that was replaced.
constexpr int IDC_PATH_NOTICE = 1998;

class CSoundSetDlg : public CSettingPage {
 public:
  enum { IDD = 190, IDC_ON = 1044, IDC_OFF = 1039, IDC_KIND = 1048, IDC_FILE = 1049, IDC_PLAY = 1051,
         IDC_BROWSE = 1089 };
  explicit CSoundSetDlg(CWnd* parent = nullptr) : CSettingPage(IDD, parent) {}
  static void RegisterTemplate();
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  int ValidateAndSave() override;
  void OnSwitch();
  void OnKindChange();
  void OnPlay();
  void OnBrowse();
  settings::SoundSettings& Model() { return model_; }

 protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  void EnablePlay();
  // Shows the file of the kind being edited (shown_) in the edit.
  void ShowFile();
  settings::SoundSettings model_;
  std::string shown_;  // its whole path
};

class COtherSetDlg : public CSettingPage {
 public:
  enum { IDD = 192, IDC_BROW = 1083, IDC_SHOW_MUR = 1064, IDC_AUTO_DELETE = 1059, IDC_DATE = 1060,
         IDC_AUTO_PLAY = 1084, IDC_SHOW_RECORD = 1058, IDC_SHOW_CC = 1106 };
  explicit COtherSetDlg(CWnd* parent = nullptr) : CSettingPage(IDD, parent) {}
  static void RegisterTemplate();
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  int ValidateAndSave() override;

 private:
  settings::MessageSettings model_;
};

class CFileTransSetDlg : public CSettingPage {
 public:
  enum { IDD = 209, IDC_FOLDER = 1049, IDC_BROWSE = 1089 };
  explicit CFileTransSetDlg(CWnd* parent = nullptr) : CSettingPage(IDD, parent) {}
  static void RegisterTemplate();
  BOOL OnInitDialog() override;
  int ValidateAndSave() override;
  void OnBrowse();

 protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  std::string folder_;
};
