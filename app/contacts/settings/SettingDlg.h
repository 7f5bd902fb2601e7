// CSettingDlg: the modal settings dialog of the logged-in user. A skinned
// frame with a column of eight page buttons and one page shown at a time;
// OK asks the pages in page order to validate and save, and stays open on
// the first page that refuses (the pages before it have saved). Switching
// pages saves nothing; OK once another account is logged in than the one it
// was opened for saves nothing and ends it as cancelled. Its decisions are
// in SettingsFlow.h.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "app/contacts/settings/SettingPage.h"
#include "app/contacts/settings/SettingsFlow.h"
#include "app/ui/ImageList.h"
#include "app/uikit/Buttons.h"
#include "app/uikit/DialogXP.h"

class CXMPPClient;

class CSettingDlg : public CDialogXP {
 public:
  enum { IDD = 155, IDC_PAGE_LIST = 1003, IDC_PAGE_FRAME = 1000 };
  explicit CSettingDlg(CWnd* parent = nullptr);
  ~CSettingDlg() override;
  // The templates of the frame and its pages (once, before the first dialog).
  static void RegisterTemplates();

  void ShowPage(int index);
  int CurrentIndex() const { return m_nIndex; }
  CSettingPage* Page(int index) const;
  CBtnWnd& Button(int index) { return m_buttons[size_t(index)]; }
  // A page object in place of one built by the dialog (tests); before
  // the dialog is created.
  void ReplacePage(int index, std::unique_ptr<CSettingPage> page);

  BOOL OnInitDialog() override;
  void OnOK() override;

 protected:
  int OnCreate(CREATESTRUCT* cs) override;
  void OnSize(UINT type, int cx, int cy) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  void SelectButton(int index);

  int m_nIndex = 0;
  std::array<std::unique_ptr<CSettingPage>, settings::kPageCount> m_pages;
  std::array<CSettingPage*, settings::kPageCount> m_pPages{};
  CSettingPage* m_pCurrent = nullptr;
  std::string account_;  // the user it was opened for
  std::array<CBtnWnd, settings::kPageCount> m_buttons;
  ImageList m_images;
};

namespace settings {
// Registers the settings dialog with the shell (the top panel's menu opens
// it): its pages write the config.db of the client's user and send through
// the client. Null unregisters it.
void InstallSettingsDialog(CXMPPClient* client);
}  // namespace settings
