/*
 * Edits the accounts of other messaging networks, one at a time, in a single set of fields. The
 * model holds the accounts while the page is open; choosing another network puts the fields away
 * under the old name and fills them from the new one. ValidateAndSave puts away the last fields
 * and then saves the accounts to the store and the record.
 */
#include "app/contacts/settings/OtherIMSetDlg.h"

#include "app/session/Globals.h"
#include "app/session/PasswordEdit.h"

void COtherIMSetDlg::RegisterTemplate() {
  // The template below names this class for the password field, so it is registered first.
  CPasswordEdit::RegisterClass();
  const DWORD edit = WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
  RegisterPageTemplate(
      IDD, {
               {"STATIC", "类型：", -1, 20, 22, 30, 10, 0},
               {"COMBOBOX", "", IDC_NETWORK, 54, 20, 110, 14, WS_TABSTOP | CBS_DROPDOWNLIST},
               {"STATIC", "帐号：", -1, 20, 44, 30, 10, 0},
               {"EDIT", "", IDC_ACCOUNT, 54, 42, 110, 13, edit},
               {"STATIC", "密码：", -1, 20, 64, 30, 10, 0},
               {CPasswordEdit::kClassName, "", IDC_PASSWORD, 54, 62, 110, 13, edit | ES_PASSWORD},
               {"BUTTON", "自动登录", IDC_AUTO_LOGIN, 54, 84, 80, 10, WS_TABSTOP | BS_AUTOCHECKBOX},
           });
}

BOOL COtherIMSetDlg::OnInitDialog() {
  CSettingPage::OnInitDialog();
  if (auto* list = dynamic_cast<CComboBox*>(GetDlgItem(IDC_NETWORK)))
    for (const char* n : {"MSN", "YAHOO", "QQ"}) list->AddString(n);
  model_.CopyAccounts(g_user_record);
  // Set before ShowAccount, whose UpdateData(FALSE) also moves the list to this index; "MSN" is
  // the first entry added above.
  network_ = 0;
  ShowAccount("MSN");
  return TRUE;
}

void COtherIMSetDlg::DoDataExchange(CDataExchange* dx) {
  CSettingPage::DoDataExchange(dx);
  DDX_CBIndex(dx, IDC_NETWORK, network_);
  DDX_Text(dx, IDC_ACCOUNT, fields_.account);
  DDX_Text(dx, IDC_PASSWORD, fields_.password);
  DDX_Check(dx, IDC_AUTO_LOGIN, fields_.autoLogin);
}

std::string COtherIMSetDlg::Shown() const {
  const char* name = settings::OtherImSettings::NetworkName(network_);
  // An index without a network name gives an empty string, since a std::string cannot be built
  // from null.
  return name ? name : "";
}

void COtherIMSetDlg::ShowAccount(const std::string& name) {
  fields_ = model_.ShowAccount(name);
  UpdateData(FALSE);
}

void COtherIMSetDlg::StoreAccount(const std::string& name) {
  UpdateData(TRUE);
  model_.StoreAccount(name, fields_);
}

void COtherIMSetDlg::OnNetworkChange() {
  // Has to be taken first. With "MSN" shown and "YAHOO" just picked, network_ is still 0 here;
  // StoreAccount then reads the controls and makes it 1, so the old fields go to the old name.
  const std::string before = Shown();
  StoreAccount(before);  // reading the controls also takes the new network
  ShowAccount(Shown());
}

BOOL COtherIMSetDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (LOWORD(wParam) == IDC_NETWORK && HIWORD(wParam) == CBN_SELCHANGE) {
    OnNetworkChange();
    return TRUE;
  }
  return CSettingPage::OnCommand(wParam, lParam);
}

int COtherIMSetDlg::ValidateAndSave() {
  // The fields on screen have not reached the model yet; without this the last edits would be
  // missing from the save.
  StoreAccount(Shown());
  settings::ConfigDbStore store(settings::CurrentUser());
  model_.SaveAccounts(store, g_user_record);
  return 0;
}
