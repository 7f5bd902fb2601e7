/*
 * Connects the controls of the status page to its StatusSettings model. Opening the page loads the
 * model from the user record and fills the controls; clicks arrive in OnCommand, change the model,
 * and then the affected controls are refreshed from it. The add and edit buttons each have two
 * roles, chosen by the model's Writing(), so model and ShowWriting must change mode together.
 * Nothing reaches the database or the record before ValidateAndSave.
 */
#include "app/contacts/settings/StatusSetDlg.h"

#include "app/session/Globals.h"
#include "app/session/ShellHelpers.h"

namespace {
constexpr DWORD kCheck = WS_TABSTOP | BS_AUTOCHECKBOX;
constexpr DWORD kPush = WS_TABSTOP | BS_PUSHBUTTON;
}  // namespace

CStatusSetDlg::CStatusSetDlg(CWnd* parent) : CSettingPage(IDD, parent) {}

// The reply list and the writing box share one rectangle (14, 70, 146 x 86); ShowWriting keeps
// just one of them visible.
void CStatusSetDlg::RegisterTemplate() {
  RegisterPageTemplate(
      IDD,
      {
          {"STATIC", "我的状态  ----------------------------------------", -1, 7, 6, 204, 10, 0},
          {"BUTTON", "如果我在", IDC_AUTO_AWAY, 14, 21, 46, 10, kCheck},
          {"EDIT", "", IDC_MINUTES, 61, 19, 20, 13, WS_TABSTOP | WS_BORDER | ES_NUMBER},
          {"STATIC", "分钟内为非活动状态，则显示离开", -1, 84, 21, 124, 10, 0},
          {"STATIC", "留言设置 -----------------------------------------", -1, 7, 40, 204, 10, 0},
          {"BUTTON", "离开时自动回复", IDC_AUTO_REVERT, 14, 55, 90, 10, kCheck},
          {"LISTBOX", "", IDC_REPLIES, 14, 70, 146, 86,
           WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY},
          {"EDIT", "", IDC_WRITING, 14, 70, 146, 86,
           WS_TABSTOP | WS_BORDER | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN},
          {"BUTTON", "增加", IDC_ADD, 166, 70, 44, 14, kPush},
          {"BUTTON", "编辑", IDC_EDIT, 166, 89, 44, 14, kPush},
          {"BUTTON", "删除", IDC_DELETE, 166, 108, 44, 14, kPush},
      });
}

BOOL CStatusSetDlg::OnInitDialog() {
  CSettingPage::OnInitDialog();
  // Must come before FillList, UpdateData and ApplyEnabling, which all read the model.
  model_.Load(g_user_record);
  if (CWnd* w = GetDlgItem(IDC_WRITING)) w->ShowWindow(SW_HIDE);
  if (auto* edit = dynamic_cast<CEdit*>(GetDlgItem(IDC_WRITING)))
    edit->SetLimitText(settings::StatusSettings::kMaxReplyChars);
  FillList();
  UpdateData(FALSE);
  ApplyEnabling();
  return TRUE;
}

void CStatusSetDlg::DoDataExchange(CDataExchange* dx) {
  CSettingPage::DoDataExchange(dx);
  DDX_Check(dx, IDC_AUTO_AWAY, model_.autoAway);
  DDX_Text(dx, IDC_MINUTES, model_.minutes);
  DDX_Check(dx, IDC_AUTO_REVERT, model_.autoRevert);
}

// Entries are added in model order and the list box has no LBS_SORT style, so a selection index is
// also an index into Replies().
void CStatusSetDlg::FillList() {
  auto* list = dynamic_cast<CListBox*>(GetDlgItem(IDC_REPLIES));
  if (!list) return;
  list->ResetContent();
  for (const std::string& text : model_.Replies()) list->AddString(text);
}

void CStatusSetDlg::ApplyEnabling() {
  if (CWnd* w = GetDlgItem(IDC_MINUTES)) w->EnableWindow(model_.autoAway != 0);
  const BOOL replies = model_.autoRevert != 0;
  for (int id : {int(IDC_REPLIES), int(IDC_WRITING), int(IDC_EDIT), int(IDC_DELETE)})
    if (CWnd* w = GetDlgItem(id)) w->EnableWindow(replies);
  // While writing, this button confirms the text, so it stays enabled even when the list is full.
  // With 128 replies it is disabled in browse mode but enabled while one of them is being edited.
  if (CWnd* add = GetDlgItem(IDC_ADD))
    add->EnableWindow(replies && (model_.Writing() || model_.CanAdd()));
}

void CStatusSetDlg::ShowWriting(bool writing) {
  if (CWnd* w = GetDlgItem(IDC_REPLIES)) w->ShowWindow(writing ? SW_HIDE : SW_SHOW);
  if (CWnd* w = GetDlgItem(IDC_WRITING)) w->ShowWindow(writing ? SW_SHOW : SW_HIDE);
  if (CWnd* w = GetDlgItem(IDC_DELETE)) w->ShowWindow(writing ? SW_HIDE : SW_SHOW);
  SetDlgItemText(IDC_ADD, writing ? "确定" : "增加");
  SetDlgItemText(IDC_EDIT, writing ? "取消" : "编辑");
}

void CStatusSetDlg::OnAutoAway() {
  // Reads just this box; UpdateData(TRUE) would also take in the minutes, which may be half typed.
  model_.autoAway = int(IsDlgButtonChecked(IDC_AUTO_AWAY));
  ApplyEnabling();
}

void CStatusSetDlg::OnAutoRevert() {
  model_.autoRevert = int(IsDlgButtonChecked(IDC_AUTO_REVERT));
  ApplyEnabling();
}

void CStatusSetDlg::OnAdd() {
  if (!model_.Writing()) {
    SetDlgItemText(IDC_WRITING, model_.BeginAdd());
    ShowWriting(true);
    // Focus is set after ShowWriting, because a hidden box can't usefully take it.
    if (CWnd* w = GetDlgItem(IDC_WRITING)) w->SetFocus();
    ApplyEnabling();
    return;
  }
  // Confirm leaves writing mode and changes the list, so the refresh follows it: confirming a
  // 128th reply leaves the add button disabled.
  model_.Confirm(GetDlgItemTextString(IDC_WRITING));
  ShowWriting(false);
  FillList();
  ApplyEnabling();
}

void CStatusSetDlg::OnEdit() {
  if (model_.Writing()) {
    // The list was not touched, so it needs no refill.
    model_.CancelWriting();
    ShowWriting(false);
    ApplyEnabling();
    return;
  }
  auto* list = dynamic_cast<CListBox*>(GetDlgItem(IDC_REPLIES));
  // Without a selection GetCurSel gives a negative index, and the model then starts a new text.
  SetDlgItemText(IDC_WRITING, model_.BeginEdit(list ? list->GetCurSel() : -1));
  ShowWriting(true);
  ApplyEnabling();
}

void CStatusSetDlg::OnDelete() {
  auto* list = dynamic_cast<CListBox*>(GetDlgItem(IDC_REPLIES));
  if (!list) return;
  // "增加" stays as it was: a full list enables it again only when the
  // automatic-reply box is clicked or the page opens anew.
  model_.Delete(list->GetCurSel());
  FillList();
}

BOOL CStatusSetDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (HIWORD(wParam) == BN_CLICKED) {
    switch (LOWORD(wParam)) {
      case IDC_AUTO_AWAY: OnAutoAway(); return TRUE;
      case IDC_AUTO_REVERT: OnAutoRevert(); return TRUE;
      case IDC_ADD: OnAdd(); return TRUE;
      case IDC_EDIT: OnEdit(); return TRUE;
      case IDC_DELETE: OnDelete(); return TRUE;
      default: break;
    }
  }
  return CSettingPage::OnCommand(wParam, lParam);
}

// Checks run before the database is opened, so a refused page writes nothing. A reply still in the
// writing box is not part of the list and is not saved.
int CStatusSetDlg::ValidateAndSave() {
  if (!UpdateData(TRUE)) return 1;
  const std::string refusal = model_.Check();
  if (!refusal.empty()) {
    Warn(refusal);
    return 1;
  }
  settings::ConfigDbStore store(settings::CurrentUser());
  // Save takes the index by reference and may lower it to fit a shortened list, hence the copy and
  // the write back.
  int index = GetAutoReplyIndex();
  model_.Save(store, g_user_record, index);
  SetAutoReplyIndex(index);
  return 0;
}
