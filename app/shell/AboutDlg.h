// The About box: the program icon beside the version and rights lines.
#pragma once

#include <string>

#include "app/uikit/DialogXP.h"

constexpr UINT IDD_ABOUTBOX = 100;

class CAboutDlg : public CDialogXP {
  Q_OBJECT

 public:
  CAboutDlg();
  ~CAboutDlg() override;
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;

  std::string m_strVersion;  // control 1122
  std::string m_strRights;   // control 1155

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnPaint() override;
};
