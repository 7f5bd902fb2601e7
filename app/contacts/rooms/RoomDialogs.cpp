/*
 * Provides a one-line text prompt whose caption and label are chosen by a mode number, and a
 * dialog that gathers a list of numbers and one action for them. The second uses the first: its
 * add button opens the prompt in mode 2 and appends the result to the list box. That list box is
 * the only store of the numbers until OnOK copies them to m_arrNumbers.
 */
#include "app/contacts/rooms/RoomDialogs.h"

#include "app/contacts/rooms/RoomLogic.h"

namespace rooms {

// The mode is the position in the table, so the order of the rows must not change. Mode 2 gives
// the caption and label CImpowerDlg asks with; 7 and above give empty strings, which CEditDlg
// takes as no match.
EditMode EditModeTexts(unsigned mode) {
  static const EditMode kModes[] = {
      {"聊天室中的昵称", "昵  称:"},       {"被禁止的敏感词", "敏感词:"},   {"聊天室权限管理", "Zavi号:"},
      {"删除聊天室中的消息", "关键字:"},   {"给用户发消息", "Zavi号:"},     {"通过Zavi号加入黑名单", "Zavi号:"},
      {"在消息中附加链接", "链接:"},
  };
  if (mode >= sizeof kModes / sizeof kModes[0]) return EditMode{"", ""};
  return kModes[mode];
}

// Returns a reference so that the CImpowerDlg constructor can read the value and OnOK can
// overwrite it. It lasts as long as the process and starts at 0, the first action.
int& LastImpowerAction() {
  static int last = 0;
  return last;
}

}  // namespace rooms

namespace {
constexpr DWORD kEdit = WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
void RegisterAll() {
  static bool done = false;
  if (done) return;
  done = true;
  CEditDlg::RegisterTemplate();
  CImpowerDlg::RegisterTemplate();
}
}  // namespace

// ----- CEditDlg -----

void CEditDlg::RegisterTemplate() {
  DialogTemplate t;
  t.id = IDD;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_CENTER;
  t.cx = 186;
  t.cy = 62;
  t.caption = "聊天室昵称";
  // The label has a real id instead of -1 because DoDataExchange writes the mode's text into it.
  t.items = {
      {"STATIC", "昵  称：", IDC_LABEL, 10, 24, 40, 10, SS_LEFT},
      {"EDIT", "", IDC_TEXT, 52, 22, 124, 13, kEdit},
      {"BUTTON", "确定", IDOK, 70, 42, 50, 14, WS_TABSTOP | BS_DEFPUSHBUTTON},
      {"BUTTON", "取消", IDCANCEL, 126, 42, 50, 14, WS_TABSTOP | BS_PUSHBUTTON},
  };
  RegisterDialogTemplate(t);
}

CEditDlg::CEditDlg(unsigned mode, CWnd* parent) : CDialogXP(IDD, parent), m_nMode(mode) {
  RegisterAll();
  SetFrameStyle(TRUE, FALSE, FALSE, FALSE, FALSE);
  SetResizable(FALSE);
  m_strTitle = "聊天室昵称";
}

BOOL CEditDlg::OnInitDialog() {
  const rooms::EditMode texts = rooms::EditModeTexts(m_nMode);
  // A mode outside the table leaves the constructor's title in place.
  if (*texts.caption) {
    m_strLabel = texts.label;
    m_strTitle = texts.caption;
  }
  CDialogXP::OnInitDialog();
  if (*texts.caption) SetTitle(texts.caption);
  UpdateData(FALSE);
  return TRUE;
}

void CEditDlg::DoDataExchange(CDataExchange* dx) {
  CDialogXP::DoDataExchange(dx);
  DDX_Text(dx, IDC_TEXT, m_strText);
  DDX_Text(dx, IDC_LABEL, m_strLabel);
}

// ----- CImpowerDlg -----

void CImpowerDlg::RegisterTemplate() {
  DialogTemplate t;
  t.id = IDD;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_CENTER;
  t.cx = 200;
  t.cy = 150;
  t.caption = "授权/取消授权";
  t.items = {
      {"STATIC", "Zavi号：", -1, 10, 22, 60, 10, SS_LEFT},
      {"LISTBOX", "", IDC_NUMBERS, 10, 34, 120, 80, WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY},
      {"BUTTON", "增加", IDC_ADD, 140, 34, 50, 14, WS_TABSTOP | BS_PUSHBUTTON},
      {"BUTTON", "删除", IDC_DELETE, 140, 52, 50, 14, WS_TABSTOP | BS_PUSHBUTTON},
      {"BUTTON", "清空", IDC_CLEAR, 140, 70, 50, 14, WS_TABSTOP | BS_PUSHBUTTON},
      {"STATIC", "权利：", -1, 10, 120, 30, 10, SS_LEFT},
      {"COMBOBOX", "", IDC_RIGHT, 40, 118, 90, 14, WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST},
      {"BUTTON", "确定", IDOK, 140, 100, 50, 14, WS_TABSTOP | BS_DEFPUSHBUTTON},
      {"BUTTON", "取消", IDCANCEL, 140, 118, 50, 14, WS_TABSTOP | BS_PUSHBUTTON},
  };
  RegisterDialogTemplate(t);
}

CImpowerDlg::CImpowerDlg(CWnd* parent) : CDialogXP(IDD, parent), m_nRight(rooms::LastImpowerAction()) {
  RegisterAll();
  SetFrameStyle(TRUE, FALSE, FALSE, FALSE, FALSE);
  SetResizable(FALSE);
  m_strTitle = "授权/取消授权";
  askNumbers = [this](std::string* typed) {
    CEditDlg edit(2, this);
    if (edit.DoModal() != IDOK) return false;
    *typed = edit.m_strText;
    return true;
  };
}

BOOL CImpowerDlg::OnInitDialog() {
  CDialogXP::OnInitDialog();
  m_list.SubclassDlgItem(IDC_NUMBERS, this);
  m_right.SubclassDlgItem(IDC_RIGHT, this);
  // The actions must be in the box before UpdateData(FALSE) selects entry m_nRight.
  for (const char* action : rooms::kImpowerActions) m_right.AddString(action);
  UpdateData(FALSE);
  return TRUE;
}

void CImpowerDlg::DoDataExchange(CDataExchange* dx) {
  CDialogXP::DoDataExchange(dx);
  DDX_CBIndex(dx, IDC_RIGHT, m_nRight);
}

// Reads the list box itself, so it needs the window to exist; OnOK therefore calls it before
// EndDialog.
std::vector<std::string> CImpowerDlg::Numbers() const {
  std::vector<std::string> out;
  for (int i = 0; i < m_list.GetCount(); ++i) {
    std::string text;
    m_list.GetText(i, text);
    out.push_back(text);
  }
  return out;
}

void CImpowerDlg::OnAdd() {
  std::string typed;
  if (!askNumbers || !askNumbers(&typed) || typed.empty()) return;
  std::vector<std::string> numbers = Numbers();
  const size_t before = numbers.size();
  // One entry may add several numbers. Only the items past the old size are new to the list box:
  // if 2 become 4, items 2 and 3 are added. This relies on AddNumbers appending and leaving the
  // earlier items in place.
  rooms::AddNumbers(&numbers, typed);
  for (size_t i = before; i < numbers.size(); ++i) m_list.AddString(numbers[i]);
}

void CImpowerDlg::OnDelete() {
  const int selected = m_list.GetCurSel();
  // GetCurSel gives a negative value when nothing is selected, and the click then does nothing.
  if (selected >= 0) m_list.DeleteString(selected);
}

void CImpowerDlg::OnClear() { m_list.ResetContent(); }

void CImpowerDlg::OnOK() {
  UpdateData(TRUE);
  // Remembered only on OK, so a cancelled dialog does not change the next one's starting action.
  rooms::LastImpowerAction() = m_nRight;
  m_arrNumbers = Numbers();
  EndDialog(IDOK);
}

BOOL CImpowerDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (HIWORD(wParam) == BN_CLICKED) {
    switch (LOWORD(wParam)) {
      case IDC_ADD: OnAdd(); return TRUE;
      case IDC_DELETE: OnDelete(); return TRUE;
      case IDC_CLEAR: OnClear(); return TRUE;
      default: break;
    }
  }
  return CDialogXP::OnCommand(wParam, lParam);
}
