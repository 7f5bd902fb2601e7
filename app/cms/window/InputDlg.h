// The two small modal dialogs of the content-page browser: CInputDlg edits
// the value of a form control, CPromptDlg asks for the value a prompting
// link appends to its address.
//
// Both work on copies: the browser copies the control's kind, value and
// options into a CmsFieldValue before the dialog runs and writes the result
// back only when the page is still the one it came from.
#pragma once

#include <string>
#include <vector>

#include "app/uikit/DialogXP.h"

class CCMSFormItem;

// A form control's editable state, copied out of the page.
struct CmsFieldValue {
  int kind = 'x';  // 'x' 'y' 'd' text, 'p' password, 'm' multi-line, 's' select
  std::string value;
  std::vector<std::string> options;  // option texts of a select
  int selected = -1;

  static CmsFieldValue From(const CCMSFormItem& item);
  // Writes the value (or the selected index of a select) back.
  void ApplyTo(CCMSFormItem& item) const;
};

class CInputDlg : public CDialogXP {
  Q_OBJECT

 public:
  static constexpr UINT kTemplate = 215;
  static constexpr int kLabel = 1166, kLine = 1167, kMultiLine = 1165, kCombo = 1168;

  explicit CInputDlg(CWnd* parent = nullptr);
  ~CInputDlg() override;

  // The control being edited; without one the dialog shows no control.
  bool m_hasField = false;
  CmsFieldValue m_field;

  BOOL OnInitDialog() override;
  void OnOK() override;
  // The control shown for the kind.
  static int ControlFor(int kind);

 protected:
  // Shown, the box becomes the active window, so that the keyboard is in
  // its control from the first key on.
  void showEvent(QShowEvent* event) override;
};

class CPromptDlg : public CDialogXP {
  Q_OBJECT

 public:
  static constexpr UINT kTemplate = 216;
  static constexpr int kPrompt = 1169, kValue = 1170;

  explicit CPromptDlg(CWnd* parent = nullptr);
  ~CPromptDlg() override;

  std::string m_prompt;  // GBK
  std::string m_value;   // GBK

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
};

// Registers templates 215 and 216 (done by the constructors as well).
void RegisterCmsDialogTemplates();
