// The page protocol of the settings dialog: a page is a plain child dialog
// with a white background that Enter and Escape never close; it fills its
// controls from the user record when it initialises and, when the frame
// sends WM_SETTINGS_VALIDATE, checks them and either warns and answers
// non-zero or saves what changed to config.db and the record and answers 0.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/ui/Dialog.h"

// Sent by the settings frame to a page (wParam 0, lParam 0).
constexpr UINT WM_SETTINGS_VALIDATE = WM_USER + 105;

namespace settings {

// The own user name whose config.db the pages write: the program's XMPP
// client's user (empty before the composition root has built it).
std::string CurrentUser();

}  // namespace settings

class CSettingPage : public CDialog {
 public:
  // Registers a page template: a child dialog of cx x cy dialog units whose
  // controls are items, followed by the hidden OK and Cancel buttons every
  // page carries.
  static void RegisterPageTemplate(UINT id, std::vector<DialogItemTemplate> items, int cx = 218,
                                   int cy = 164, const char* okText = "OK",
                                   const char* cancelText = "Cancel");

  explicit CSettingPage(UINT templateId, CWnd* parent = nullptr) : CDialog(templateId, parent) {}

  // Reads, checks and saves the page: 0 when saved, non-zero when refused
  // (after telling the user why).
  virtual int ValidateAndSave() = 0;
  // Gives the page and its controls the white background and hides the
  // page's OK and Cancel buttons.
  BOOL OnInitDialog() override;

 protected:
  void OnOK() override {}
  void OnCancel() override {}
  BOOL OnEraseBkgnd(CDC* dc) override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  // A warning box with the caption "Zavi".
  void Warn(const std::string& text);
};
