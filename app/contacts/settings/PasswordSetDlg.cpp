/*
 * Shows the password form and hands it to ApplyPasswordForm when the page is validated. The check
 * box enables the three edits, DoDataExchange moves values between the controls and form_ both
 * ways, and ValidateAndSave answers 1 to refuse and 0 to accept. The services pointer is shared by
 * all instances of the page and has to be set before a change can go out.
 */
#include "app/contacts/settings/PasswordSetDlg.h"

#include "app/session/PasswordEdit.h"
#include "app/ui/Services.h"

namespace settings {
namespace {
// Not owned: whoever sets it keeps the object alive until it is replaced or set to null.
IPasswordServices* g_password_services = nullptr;  // UI thread
}
void SetPasswordServices(IPasswordServices* services) { g_password_services = services; }
}  // namespace settings

CPasswordSetDlg::CPasswordSetDlg(CWnd* parent) : CSettingPage(IDD, parent) {}

void CPasswordSetDlg::RegisterTemplate() {
  CPasswordEdit::RegisterClass();
  // The edits start disabled, matching form_.change = 0; OnChangeClicked enables them once the box
  // is ticked.
  const DWORD edit = WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL | ES_PASSWORD | WS_DISABLED;
  RegisterPageTemplate(
      IDD,
      {
          {"BUTTON", "更改密码", IDC_CHANGE, 14, 12, 80, 10, WS_TABSTOP | BS_AUTOCHECKBOX},
          {"STATIC", "旧  密  码：", -1, 24, 34, 52, 10, 0},
          {CPasswordEdit::kClassName, "", IDC_OLD, 80, 32, 100, 13, edit},
          {"STATIC", "新  密  码：", -1, 24, 54, 52, 10, 0},
          {CPasswordEdit::kClassName, "", IDC_NEW, 80, 52, 100, 13, edit},
          {"STATIC", "确认新密码：", -1, 24, 74, 52, 10, 0},
          {CPasswordEdit::kClassName, "", IDC_AGAIN, 80, 72, 100, 13, edit},
      },
      218, 164, "提交", "Cancel");
}

BOOL CPasswordSetDlg::OnInitDialog() {
  CSettingPage::OnInitDialog();
  for (int id : {int(IDC_OLD), int(IDC_NEW), int(IDC_AGAIN)})
    if (auto* e = dynamic_cast<CEdit*>(GetDlgItem(id))) e->SetLimitText(kMaxPasswordChars);
  UpdateData(FALSE);
  return TRUE;
}

void CPasswordSetDlg::DoDataExchange(CDataExchange* dx) {
  CSettingPage::DoDataExchange(dx);
  DDX_Check(dx, IDC_CHANGE, form_.change);
  DDX_Text(dx, IDC_OLD, form_.oldPassword);
  DDX_Text(dx, IDC_NEW, form_.newPassword);
  DDX_Text(dx, IDC_AGAIN, form_.again);
}

void CPasswordSetDlg::OnChangeClicked() {
  // Brings the new check state into form_.change for the loop below; without it the edits would
  // follow the previous state.
  UpdateData(TRUE);
  for (int id : {int(IDC_OLD), int(IDC_NEW), int(IDC_AGAIN)})
    if (CWnd* w = GetDlgItem(id)) w->EnableWindow(form_.change != 0);
}

BOOL CPasswordSetDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (LOWORD(wParam) == IDC_CHANGE && HIWORD(wParam) == BN_CLICKED) {
    OnChangeClicked();
    return TRUE;
  }
  return CSettingPage::OnCommand(wParam, lParam);
}

int CPasswordSetDlg::ValidateAndSave() {
  if (!UpdateData(TRUE)) return 1;
  if (!settings::g_password_services) return 0;
  const std::string refusal = settings::ApplyPasswordForm(form_, *settings::g_password_services);
  if (refusal.empty()) return 0;
  Warn(refusal);
  return 1;
}
