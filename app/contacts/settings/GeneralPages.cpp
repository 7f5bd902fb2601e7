/*
 * Runs two settings pages, one for who may add the user as a contact and one for start-up, message
 * prompts and the hot key. Both load a model from g_user_record, and DoDataExchange carries values
 * between model and controls: UpdateData(FALSE) fills the page, UpdateData(TRUE) reads it.
 * ApplyEnabling looks at the model alone, so it has to run after one of these has brought the two
 * into line. ValidateAndSave reads the page a last time and hands the model's Save the config
 * store, the user record and the account services.
 */
#include "app/contacts/settings/GeneralPages.h"

#include "app/contacts/settings/HotKeyCtrl.h"
#include "app/session/Globals.h"
#include "app/session/ShellLogic.h"
#include "app/ui/Controls.h"
#include "app/ui/TextFit.h"

namespace settings {
namespace {
// Not owned here: whoever sets it must keep the object alive, or set null before destroying it.
IAccountServices* g_account_services = nullptr;  // UI thread

// Requests go nowhere without the program.
class NoAccountServices : public IAccountServices {
 public:
  void SetSubscribeHint(const std::string&, const std::string&) override {}
  void SetBlockStrangers(bool) override {}
  // Reports success although nothing is registered, so a caller sees no refused key.
  bool RegisterHotKey(const std::string&) override { return true; }
  void SetAutoStart(int) override {}
  void SaveStoredAccount(int) override {}
};

// Never yields null, so the pages can pass the result on without a check. The pointer is read at
// each call, so a later SetAccountServices takes effect at the next save.
IAccountServices& Services() {
  static NoAccountServices none;
  return g_account_services ? *g_account_services : none;
}

constexpr DWORD kCheck = WS_TABSTOP | BS_AUTOCHECKBOX;
// WS_GROUP marks where a radio group starts, and DDX_Radio counts from that button: the first one
// is 0, the next 1. The group runs until the next control with WS_GROUP, which is why the control
// after the last radio button carries that style too.
constexpr DWORD kRadioFirst = WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON;
constexpr DWORD kRadio = BS_AUTORADIOBUTTON;

}  // namespace
void SetAccountServices(IAccountServices* services) { g_account_services = services; }
}  // namespace settings

// ---------------------------------------------------------------- verification

void CValidateInfoDlg::RegisterTemplate() {
  using settings::kCheck;
  const DWORD edit = WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
  RegisterPageTemplate(
      IDD,
      {
          {"STATIC", "身份验证 --------------------------------------", -1, 7, 6, 190, 10, 0},
          {"BUTTON", "允许任何人加我为好友", IDC_TYPE0, 16, 20, 180, 10, settings::kRadioFirst},
          {"BUTTON", "需要验证才能加我为好友", IDC_TYPE1, 16, 34, 180, 10, settings::kRadio},
          {"BUTTON", "不允许任何人加我为好友", IDC_TYPE2, 16, 48, 180, 10, settings::kRadio},
          {"BUTTON", "需要正确回答问题才能把我加我为好友", IDC_TYPE3, 16, 62, 180, 10,
           settings::kRadio},
          {"STATIC", "设置问题：", -1, 30, 78, 44, 10, WS_GROUP},
          {"EDIT", "", IDC_QUESTION, 76, 76, 120, 13, edit},
          {"STATIC", "设置答案：", -1, 30, 96, 44, 10, 0},
          {"EDIT", "", IDC_ANSWER, 76, 94, 120, 13, edit},
          {"BUTTON", "自动加对方为联系人", IDC_AUTO_ADD, 16, 118, 150, 10, kCheck},
          {"BUTTON", "接收陌生人消息", IDC_STRANGERS, 16, 134, 150, 10, kCheck},
      },
      204, 159);
}

BOOL CValidateInfoDlg::OnInitDialog() {
  CSettingPage::OnInitDialog();
  model_.Load(g_user_record);
  // Filling an edit raises EN_CHANGE. Without this flag the question's change would run
  // UpdateData(TRUE) while the answer box is still empty, and the loaded answer would be lost from
  // the model before it was shown.
  restoring_ = true;
  UpdateData(FALSE);
  restoring_ = false;
  ApplyEnabling();
  return TRUE;
}

void CValidateInfoDlg::DoDataExchange(CDataExchange* dx) {
  CSettingPage::DoDataExchange(dx);
  DDX_Radio(dx, IDC_TYPE0, model_.type);
  DDX_Check(dx, IDC_AUTO_ADD, model_.autoAdd);
  DDX_Check(dx, IDC_STRANGERS, model_.receiveStrangers);
  DDX_Text(dx, IDC_QUESTION, model_.question);
  DDX_Text(dx, IDC_ANSWER, model_.answer);
}

// Works from the model, not the controls, so a caller must bring the model up to date first.
void CValidateInfoDlg::ApplyEnabling() {
  if (CWnd* w = GetDlgItem(IDC_AUTO_ADD)) w->EnableWindow(model_.AutoAddEnabled());
  for (int id : {int(IDC_QUESTION), int(IDC_ANSWER)})
    if (CWnd* w = GetDlgItem(id)) w->EnableWindow(model_.QuestionEnabled());
}

void CValidateInfoDlg::OnTypeClicked() {
  UpdateData(TRUE);
  ApplyEnabling();
}

// Keeps model_ at the last text that fitted. Accepted text is read into the model at once; text
// over the limit is not, so writing the model back to the page undoes the edit that went too far.
void CValidateInfoDlg::OnTextChange(int id) {
  if (restoring_) return;
  const bool question = id == IDC_QUESTION;
  const int limit =
      question ? settings::ValidateSettings::kMaxQuestion : settings::ValidateSettings::kMaxAnswer;
  if (IsTextWithinLength(GetDlgItem(id), limit)) {
    UpdateData(TRUE);
    return;
  }
  // Taken before the warning and the rewrite, because replacing the text moves the caret; Restore
  // puts it back afterwards.
  const KeptSelection selection(GetDlgItem(id));
  Warn(question ? "问题的长度不能超过50个字" : "答案的长度不能超过30个字");
  restoring_ = true;
  UpdateData(FALSE);
  restoring_ = false;
  selection.Restore();
}

BOOL CValidateInfoDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  const int id = LOWORD(wParam);
  const UINT code = HIWORD(wParam);
  // The range test relies on the four type ids being consecutive, in the order of the buttons.
  if (code == BN_CLICKED && id >= IDC_TYPE0 && id <= IDC_TYPE3) {
    OnTypeClicked();
    return TRUE;
  }
  if (code == EN_CHANGE && (id == IDC_QUESTION || id == IDC_ANSWER)) {
    OnTextChange(id);
    return TRUE;
  }
  return CSettingPage::OnCommand(wParam, lParam);
}

// Returns 0 once saved and 1 when the model refuses, after showing the reason. An empty refusal
// text means success.
int CValidateInfoDlg::ValidateAndSave() {
  UpdateData(TRUE);
  settings::ConfigDbStore store(settings::CurrentUser());
  const std::string refusal = model_.Save(store, g_user_record, settings::Services());
  // The page shows what is saved now, the service's answers that came
  // while it was open included, or what was refused.
  restoring_ = true;
  UpdateData(FALSE);
  restoring_ = false;
  // The save may have changed the type in the model, and with it which fields are usable.
  ApplyEnabling();
  if (!refusal.empty()) {
    Warn(refusal);
    return 1;
  }
  return 0;
}

// ---------------------------------------------------------------- general

void CNormalSetDlg::RegisterTemplate() {
  using settings::kCheck;
  // The template below names this window class, so it has to be registered before the page is
  // created.
  CHotKeyCtrl::RegisterClass();
  RegisterPageTemplate(
      IDD,
      {
          {"STATIC", "综合  --------------------------------------------", -1, 7, 4, 204, 10, 0},
          {"BUTTON", "开机自动运行", IDC_AUTO_RUN, 16, 17, 90, 10, kCheck},
          {"BUTTON", "自动登录", IDC_AUTO_LOGIN, 110, 17, 90, 10, kCheck},
          {"BUTTON", "关闭主界面时最小化到托盘区", IDC_FALSE_CLOSE, 16, 30, 150, 10, kCheck},
          {"BUTTON", "上线通知", IDC_ONLINE, 16, 43, 90, 10, kCheck},
          {"STATIC", "消息提示方式 -------------------------------------", -1, 7, 59, 204, 10, 0},
          {"BUTTON", "自动弹出会话窗口", IDC_POPUP, 16, 73, 90, 10, settings::kRadioFirst},
          {"BUTTON", "托盘区", IDC_TRAY, 16, 88, 40, 10, settings::kRadio},
          {"COMBOBOX", "", IDC_TRAY_STYLE, 60, 86, 140, 14,
           WS_TABSTOP | WS_GROUP | CBS_DROPDOWNLIST},
          {"STATIC", "消息提取热键 ------------------------------------", -1, 7, 106, 204, 10, 0},
          {"BUTTON", "默认热键：   ALT + Z", IDC_DEFAULT_KEY, 16, 120, 120, 10,
           settings::kRadioFirst},
          {"BUTTON", "自定义热键：", IDC_OWN_KEY, 16, 136, 60, 10, settings::kRadio},
          {CHotKeyCtrl::kClassName, "", IDC_HOTKEY, 80, 134, 120, 13, WS_TABSTOP | WS_GROUP},
      });
}

BOOL CNormalSetDlg::OnInitDialog() {
  CSettingPage::OnInitDialog();
  // The entries must exist before UpdateData(FALSE), because DDX_CBIndex selects by position.
  // Their order is the meaning of subMsgPromptType, so a new entry belongs at the end.
  if (auto* styles = dynamic_cast<CComboBox*>(GetDlgItem(IDC_TRAY_STYLE)))
    for (const char* s : {"头像闪动", "仅出现消息图标", "出现消息图标，并显示提示框"})
      styles->AddString(s);
  model_.Load(g_user_record);
  // The hot key is not part of DoDataExchange; it is shown here and read back in ValidateAndSave.
  ShowHotKey(model_.hotKey);
  UpdateData(FALSE);
  ApplyEnabling();
  return TRUE;
}

void CNormalSetDlg::DoDataExchange(CDataExchange* dx) {
  CSettingPage::DoDataExchange(dx);
  DDX_Check(dx, IDC_AUTO_RUN, model_.autoRun);
  DDX_Check(dx, IDC_AUTO_LOGIN, model_.autoLogin);
  DDX_Check(dx, IDC_FALSE_CLOSE, model_.falseClose);
  DDX_Check(dx, IDC_ONLINE, model_.online);
  DDX_Radio(dx, IDC_POPUP, model_.msgPromptType);
  DDX_CBIndex(dx, IDC_TRAY_STYLE, model_.subMsgPromptType);
  DDX_Radio(dx, IDC_DEFAULT_KEY, model_.hotKeyType);
}

void CNormalSetDlg::ApplyEnabling() {
  // Value 1 is the second button of its group: the tray choice here, the user's own hot key on the
  // next line.
  if (CWnd* w = GetDlgItem(IDC_TRAY_STYLE)) w->EnableWindow(model_.msgPromptType == 1);
  if (CWnd* w = GetDlgItem(IDC_HOTKEY)) w->EnableWindow(model_.hotKeyType == 1);
}

void CNormalSetDlg::OnRadioClicked() {
  UpdateData(TRUE);
  ApplyEnabling();
}

std::string CNormalSetDlg::GetHotKeyText() const {
  auto* ctrl = dynamic_cast<CHotKeyCtrl*>(GetDlgItem(IDC_HOTKEY));
  if (!ctrl) return std::string();
  unsigned key = 0, mods = 0;
  // GetHotKey and SetHotKey take the key first, while HotKeyText and ParseHotKeyText take the
  // modifiers first. All are plain numbers, so the compiler would not notice a swap.
  ctrl->GetHotKey(key, mods);
  return settings::HotKeyText(mods, key);
}

void CNormalSetDlg::ShowHotKey(const std::string& text) {
  auto* ctrl = dynamic_cast<CHotKeyCtrl*>(GetDlgItem(IDC_HOTKEY));
  if (!ctrl) return;
  // Both stay 0 for an empty text, which leaves the control without a key.
  unsigned mods = 0, key = 0;
  if (!text.empty()) shell::ParseHotKeyText(text, mods, key);
  ctrl->SetHotKey(key, mods);
}

BOOL CNormalSetDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  const int id = LOWORD(wParam);
  // Just the radio buttons change what is enabled; clicks on the check boxes go to the base class,
  // and their state is read when saving.
  if (HIWORD(wParam) == BN_CLICKED &&
      (id == IDC_POPUP || id == IDC_TRAY || id == IDC_DEFAULT_KEY || id == IDC_OWN_KEY)) {
    OnRadioClicked();
    return TRUE;
  }
  return CSettingPage::OnCommand(wParam, lParam);
}

int CNormalSetDlg::ValidateAndSave() {
  UpdateData(TRUE);
  // The default choice (0) stores an empty text, even if the disabled control still shows a key.
  model_.hotKey = model_.hotKeyType ? GetHotKeyText() : std::string();
  settings::ConfigDbStore store(settings::CurrentUser());
  // When Save fails, the control goes back to the key in the user record. The result is 0 even
  // then, unlike on the verification page.
  if (!model_.Save(store, g_user_record, settings::Services())) ShowHotKey(g_user_record.HotKey);
  return 0;
}
