/*
 * Runs two modal boxes that edit copies of values. For CInputDlg the caller fills m_field and sets
 * m_hasField before the dialog starts; OnInitDialog shows the one control that fits the kind, OnOK
 * reads that control back, and ApplyTo can then write the copy to an item. ControlFor is the
 * single place where a kind picks a control, so filling, focusing and reading agree. CPromptDlg
 * leaves the transfer of its two strings to DoDataExchange. Both constructors register the
 * templates first.
 */
#include "app/cms/window/InputDlg.h"

#include <QLineEdit>

#include "app/cms/engine/CMSForm.h"

// ---- CmsFieldValue ------------------------------------------------------

CmsFieldValue CmsFieldValue::From(const CCMSFormItem& item) {
  CmsFieldValue f;
  f.kind = item.controlKind;
  f.value = item.value ? item.value : "";
  for (size_t i = 0; i < item.OptionCount(); ++i) {
    const char* text = item.OptionText(i);
    // A null text still takes a place, so that positions in options match the item's selected
    // index.
    f.options.push_back(text ? text : "");
  }
  f.selected = item.selected;
  return f;
}

void CmsFieldValue::ApplyTo(CCMSFormItem& item) const {
  // A select writes back only its index, any other kind only its text.
  if (kind == 's') item.selected = selected;
  else item.SetValue(value.c_str());
}

// ---- templates ----------------------------------------------------------

void RegisterCmsDialogTemplates() {
  static bool done = false;
  if (done) return;
  done = true;
  constexpr DWORD kFrame = WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_CENTER;
  DialogTemplate input;
  input.id = int(CInputDlg::kTemplate);
  input.style = kFrame;
  input.cx = 200;
  input.cy = 118;
  input.caption = "Zavi";
  // The two edits and the combo box share one position and start without WS_VISIBLE; OnInitDialog
  // shows the one that is needed.
  input.items = {
      {"STATIC", "", CInputDlg::kLabel, 12, 26, 176, 10, WS_VISIBLE | SS_LEFT},
      {"EDIT", "", CInputDlg::kLine, 12, 40, 176, 13, ES_AUTOHSCROLL | WS_TABSTOP},
      {"EDIT", "", CInputDlg::kMultiLine, 12, 40, 176, 44,
       ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL | WS_TABSTOP},
      {"COMBOBOX", "", CInputDlg::kCombo, 12, 40, 176, 80, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP},
      {"BUTTON", "确认", IDOK, 86, 96, 48, 15, WS_VISIBLE | BS_DEFPUSHBUTTON | WS_TABSTOP},
      {"BUTTON", "取消", IDCANCEL, 140, 96, 48, 15, WS_VISIBLE | BS_PUSHBUTTON | WS_TABSTOP},
  };
  RegisterDialogTemplate(input);

  DialogTemplate prompt;
  prompt.id = int(CPromptDlg::kTemplate);
  prompt.style = kFrame;
  prompt.cx = 200;
  prompt.cy = 84;
  prompt.caption = "输入";
  prompt.items = {
      {"STATIC", "Prompt:", CPromptDlg::kPrompt, 12, 26, 176, 10, WS_VISIBLE | SS_LEFT},
      {"EDIT", "", CPromptDlg::kValue, 12, 40, 176, 13, WS_VISIBLE | ES_AUTOHSCROLL | WS_TABSTOP},
      {"BUTTON", "确定", IDOK, 86, 62, 48, 15, WS_VISIBLE | BS_DEFPUSHBUTTON | WS_TABSTOP},
      {"BUTTON", "取消", IDCANCEL, 140, 62, 48, 15, WS_VISIBLE | BS_PUSHBUTTON | WS_TABSTOP},
  };
  RegisterDialogTemplate(prompt);
}

// ---- CInputDlg ----------------------------------------------------------

CInputDlg::CInputDlg(CWnd* parent) : CDialogXP((RegisterCmsDialogTemplates(), kTemplate), parent) {
  SetFrameStyle(TRUE, FALSE, FALSE, FALSE, FALSE);
  m_strTitle = "Zavi";
}

CInputDlg::~CInputDlg() = default;

int CInputDlg::ControlFor(int kind) {
  switch (kind) {
    case 'm': return kMultiLine;
    case 's': return kCombo;
    // The password kind 'p' also lands here; OnInitDialog gives the single line its mask
    // character.
    default: return kLine;
  }
}

BOOL CInputDlg::OnInitDialog() {
  CDialogXP::OnInitDialog();
  if (!m_hasField) return TRUE;
  SetDlgItemText(kLabel, "请输入相应的内容:");
  for (int hidden : {kLine, kMultiLine, kCombo})
    if (CWnd* w = GetDlgItem(hidden)) w->ShowWindow(SW_HIDE);
  const int id = ControlFor(m_field.kind);
  CWnd* control = GetDlgItem(id);
  if (!control) return TRUE;
  if (id == kCombo) {
    if (auto* combo = dynamic_cast<CComboBox*>(control)) {
      for (const std::string& option : m_field.options) combo->AddString(option);
      combo->SetCurSel(m_field.selected);
    }
  } else {
    if (m_field.kind == 'p')
      if (auto* edit = dynamic_cast<CEdit*>(control)) edit->SetPasswordChar('*');
    SetDlgItemText(id, m_field.value);
  }
  control->ShowWindow(SW_SHOW);
  GotoDlgCtrl(control);
  // FALSE tells the dialog code that the focus is already set and must stay there.
  return FALSE;
}

// Repeats the focus choice of OnInitDialog once the window is being shown.
void CInputDlg::showEvent(QShowEvent* event) {
  CDialogXP::showEvent(event);
  if (!m_hasField) return;
  SetForegroundWindow();
  if (CWnd* control = GetDlgItem(ControlFor(m_field.kind)); control && control->IsWindowVisible())
    GotoDlgCtrl(control);
}

void CInputDlg::OnOK() {
  if (m_hasField) {
    // Read before the base OnOK, which closes the dialog. Cancelling skips this, so m_field stays
    // as it was given.
    const int id = ControlFor(m_field.kind);
    if (id == kCombo) {
      auto* combo = dynamic_cast<CComboBox*>(GetDlgItem(kCombo));
      // A missing combo box gives -1, the same as the default of selected.
      m_field.selected = combo ? combo->GetCurSel() : -1;
    } else {
      m_field.value = GetDlgItemTextString(id);
    }
  }
  CDialogXP::OnOK();
}

// ---- CPromptDlg ---------------------------------------------------------

CPromptDlg::CPromptDlg(CWnd* parent) : CDialogXP((RegisterCmsDialogTemplates(), kTemplate), parent) {
  SetFrameStyle(TRUE, FALSE, FALSE, FALSE, FALSE);
  m_strTitle = "输入";
}

CPromptDlg::~CPromptDlg() = default;

BOOL CPromptDlg::OnInitDialog() {
  CDialogXP::OnInitDialog();
  if (CWnd* edit = GetDlgItem(kValue)) GotoDlgCtrl(edit);
  return FALSE;
}

void CPromptDlg::DoDataExchange(CDataExchange* dx) {
  CDialogXP::DoDataExchange(dx);
  // Both strings go through the same exchange: into the controls when the dialog opens, back into
  // the members on OK.
  DDX_Text(dx, kPrompt, m_prompt);
  DDX_Text(dx, kValue, m_value);
}
