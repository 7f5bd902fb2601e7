#include "app/contacts/settings/UserInfoDlg.h"

#include "app/store/CommonHelpers.h"
#include "app/ui/TextFit.h"

namespace settings {
namespace {
IProfileServices* g_services = nullptr;  // UI thread

// Without the program's services the page is logged off: an unchanged
// profile passes, a changed one is refused.
class OfflineServices : public IProfileServices {
 public:
  std::string User() override { return std::string(); }
  bool LoggedIn() override { return false; }
  bool SendVcardXml(const std::string&) override { return false; }
  bool SendVcardFields(const ContactInfo&) override { return false; }
  void RefreshPresence(const ContactInfo&) override {}
  void ShowNickname(const std::string&) override {}
  void SaveOwnContact(const ContactInfo&) override {}
};
}  // namespace
void SetProfileServices(IProfileServices* services) { g_services = services; }
IProfileServices* ProfileServices() { return g_services; }
}  // namespace settings

CUserInfoDlg::CUserInfoDlg(CWnd* parent) : CSettingPage(IDD, parent) {}

void CUserInfoDlg::RegisterTemplate() {
  DialogTemplate t;
  t.id = IDD;
  t.style = WS_CHILD | DS_CONTROL;
  t.cx = 218;
  t.cy = 164;
  const DWORD edit = WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
  t.items = {
      {"STATIC", "Zavi号:", -1, 10, 12, 34, 10, 0},
      {"EDIT", "", IDC_NUMBER, 46, 10, 86, 13, edit | ES_NUMBER | WS_DISABLED},
      {"STATIC", "昵  称:", -1, 10, 32, 34, 10, 0},
      {"EDIT", "", IDC_NICK, 46, 30, 86, 13, edit},
      {"STATIC", "性  别:", -1, 10, 52, 34, 10, 0},
      {"COMBOBOX", "", IDC_SEX, 46, 50, 86, 14, WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL},
      {"STATIC", "年  龄:", -1, 10, 72, 34, 10, 0},
      {"EDIT", "", IDC_AGE, 46, 70, 86, 13, edit | ES_NUMBER},
      {"STATIC", "省  份:", -1, 10, 92, 34, 10, 0},
      {"COMBOBOX", "", IDC_PROVINCE, 46, 90, 86, 14, WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL},
      {"BUTTON", "个人信息允许被搜索", IDC_SEARCHED, 46, 112, 100, 10, WS_TABSTOP | BS_AUTOCHECKBOX},
      {"BUTTON", "更新", IDOK, 0, 0, 1, 1, BS_PUSHBUTTON},
      {"BUTTON", "取消", IDCANCEL, 0, 0, 1, 1, BS_PUSHBUTTON},
  };
  RegisterDialogTemplate(t);
}

BOOL CUserInfoDlg::OnInitDialog() {
  CSettingPage::OnInitDialog();
  for (int id : {int(IDOK), int(IDCANCEL)})
    if (CWnd* w = GetDlgItem(id)) w->ShowWindow(SW_HIDE);
  if (auto* sex = dynamic_cast<CComboBox*>(GetDlgItem(IDC_SEX)))
    for (const char* s : {"女", "男", "保密"}) sex->AddString(s);
  if (auto* province = dynamic_cast<CComboBox*>(GetDlgItem(IDC_PROVINCE))) {
    for (int i = 0; i < kProvinceCount; ++i) province->AddString(ProvinceNameAt(i));
    province->AddString("其它");
  }
  settings::IProfileServices* services = settings::ProfileServices();
  number_ = services ? services->User() : g_user_record.Number;
  values_ = settings::ProfileFromRecord(g_user_record);
  restoring_ = true;
  SetDlgItemText(IDC_NUMBER, number_);
  UpdateData(FALSE);
  restoring_ = false;
  return TRUE;
}

void CUserInfoDlg::DoDataExchange(CDataExchange* dx) {
  CSettingPage::DoDataExchange(dx);
  DDX_Text(dx, IDC_NICK, values_.nick);
  DDX_CBIndex(dx, IDC_SEX, values_.sex);
  DDX_Text(dx, IDC_AGE, values_.ageText);
  DDX_CBIndex(dx, IDC_PROVINCE, values_.provinceIndex);
  DDX_Check(dx, IDC_SEARCHED, values_.searched);
}

void CUserInfoDlg::OnNickChange() {
  if (restoring_) return;
  if (IsTextWithinLength(GetDlgItem(IDC_NICK), kMaxNickChars)) {
    UpdateData(TRUE);
    return;
  }
  Warn("昵称的长度不能超过20个字");
  restoring_ = true;
  UpdateData(FALSE);
  restoring_ = false;
}

BOOL CUserInfoDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (LOWORD(wParam) == IDC_NICK && HIWORD(wParam) == EN_CHANGE) {
    OnNickChange();
    return TRUE;
  }
  return CSettingPage::OnCommand(wParam, lParam);
}

int CUserInfoDlg::ValidateAndSave() {
  if (!UpdateData(TRUE)) {
    values_ = settings::ProfileFromRecord(g_user_record);
    UpdateData(FALSE);
    return 1;
  }
  std::string refusal = settings::CheckProfile(values_);
  if (refusal.empty()) {
    settings::OfflineServices offline;
    settings::IProfileServices* services = settings::ProfileServices();
    refusal = settings::SaveProfile(values_, services ? *services : offline, g_user_record);
  }
  if (refusal.empty()) return 0;
  Warn(refusal);
  return 1;
}
