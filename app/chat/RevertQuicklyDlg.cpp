/*
 * Runs a small popup that lists quick replies, lets the user add or delete them, and sends a
 * double-clicked one to the window given when it was shown. It has two modes, list and edit, told
 * apart by whether the edit box is visible, and the same two buttons change caption and meaning
 * with the mode. While the popup lives the list box itself holds the replies, and each reply
 * added, replaced or deleted causes the whole list to be saved at once.
 */
#include "app/chat/RevertQuicklyDlg.h"

#include "app/chat/MessageView.h"
#include "app/chat/QuickReplies.h"
#include "app/ui/Services.h"
#include "app/ui/Skin.h"
#include "app/ui/TextFit.h"

namespace {

constexpr int kMaxReply = 280;
constexpr COLORREF kGrey = RGB(223, 223, 223);

void RegisterTemplate() {
  static bool done = false;
  if (done) return;
  done = true;
  DialogTemplate t;
  t.id = int(IDD_QUICK_REPLY);
  t.style = WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
  t.cx = 117;
  t.cy = 148;
  // The edit box and the list overlap and both start without WS_VISIBLE; SetMode shows one and
  // hides the other.
  t.items = {
      {"BUTTON", "增加", IDOK, 12, 132, 30, 14, WS_VISIBLE | BS_PUSHBUTTON},
      {"EDIT", "", IDC_QR_EDIT, 6, 17, 105, 108, ES_MULTILINE | ES_AUTOVSCROLL | WS_TABSTOP},
      {"LISTBOX", "", IDC_QR_LIST, 6, 19, 105, 108, LBS_NOTIFY | WS_VSCROLL | WS_TABSTOP},
      {"BUTTON", "删除", IDC_QR_DELETE, 76, 132, 30, 14, WS_VISIBLE | BS_PUSHBUTTON},
      {"STATIC", "", IDC_QR_TITLE, 4, 5, 109, 10, 0},
      {"BUTTON", "修改", IDC_QR_MODIFY, 44, 132, 30, 14, BS_PUSHBUTTON},
  };
  RegisterDialogTemplate(t);
}

}  // namespace

CRevertQuicklyDlg::CRevertQuicklyDlg(CWnd* parent) : CDialog(IDD_QUICK_REPLY, parent) {
  // The template has to be registered before CreatePopup asks for it by id; later instances find
  // it already done.
  RegisterTemplate();
  m_strTitle = "双击鼠标左键选择一个快捷回复";
  m_titleFont.Create(12, 500, "宋体");
  m_title.LoadTransparent(SkinFilePath("InfoCenter\\RevertTitle.bmp"), RGB(255, 0, 255));
}

CRevertQuicklyDlg::~CRevertQuicklyDlg() {
  if (m_hWnd) DestroyWindow();
}

BOOL CRevertQuicklyDlg::CreatePopup() { return Create(IDD_QUICK_REPLY, m_pParentWnd); }

BOOL CRevertQuicklyDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  if (auto* edit = static_cast<CEdit*>(GetDlgItem(IDC_QR_EDIT))) edit->SetLimitText(0);
  // The title area only gives the title its place; "修改" is never offered.
  for (UINT id : {IDC_QR_TITLE, IDC_QR_MODIFY})
    if (CWnd* w = GetDlgItem(int(id))) w->ShowWindow(SW_HIDE);
  SetMode(0);
  return TRUE;
}

bool CRevertQuicklyDlg::IsEditMode() const {
  const CWnd* edit = GetDlgItem(IDC_QR_EDIT);
  return edit && edit->IsWindowVisible();
}

std::vector<std::string> CRevertQuicklyDlg::Texts() const {
  std::vector<std::string> out;
  const auto* list = static_cast<const CListBox*>(GetDlgItem(IDC_QR_LIST));
  if (!list) return out;
  for (int i = 0; i < list->GetCount(); ++i) {
    std::string t;
    list->GetText(i, t);
    out.push_back(t);
  }
  return out;
}

// Appends to what the list box already holds, so a second call on the same window would show every
// reply twice. m_file must be set and the window created first.
void CRevertQuicklyDlg::Load() {
  auto* list = static_cast<CListBox*>(GetDlgItem(IDC_QR_LIST));
  if (!list) return;
  for (const std::string& t : LoadQuickReplies(m_file)) list->AddString(t);
  UpdateDeleteButton();
}

// On failure the user is told and the list box keeps the change, so it lasts until the program
// ends.
bool CRevertQuicklyDlg::Save() {
  if (SaveQuickReplies(m_file, Texts())) return true;
  ShowMessageBox(this, "快捷回复保存失败，修改只在本次运行中有效。", "Zavi", MB_OK | MB_ICONWARNING);
  return false;
}

void CRevertQuicklyDlg::ShowList(HWND owner) {
  // An edit left open when the popup was last hidden is dropped here, so it opens on the list each
  // time.
  SetMode(0);
  m_hOwner = owner;
  ShowWindow(SW_SHOW);
  SetFocus();
}

void CRevertQuicklyDlg::SetMode(int edit) {
  CWnd* box = GetDlgItem(IDC_QR_EDIT);
  CWnd* list = GetDlgItem(IDC_QR_LIST);
  if (!box || !list) return;
  m_strTitle = edit ? "编辑快捷回复(支持剪贴板操作)" : "双击鼠标左键选择一个快捷回复";
  box->ShowWindow(edit ? SW_SHOW : SW_HIDE);
  list->ShowWindow(edit ? SW_HIDE : SW_SHOW);
  SetDlgItemText(IDOK, edit ? "确定" : "增加");
  SetDlgItemText(IDC_QR_DELETE, edit ? "取消" : "删除");
  // The button may be grey from list mode with nothing selected, but as "取消" it has to work.
  if (CWnd* del = GetDlgItem(IDC_QR_DELETE)) del->EnableWindow(TRUE);
  // Comes after the edit box is hidden, because UpdateDeleteButton does nothing while that box is
  // visible.
  if (!edit) UpdateDeleteButton();
  Invalidate();
}

void CRevertQuicklyDlg::SetTitle(const char* text) {
  m_strTitle = text ? text : "";
  Invalidate();
}

// In list mode the button is enabled only with a reply selected; in edit mode it means cancel and
// is left alone.
void CRevertQuicklyDlg::UpdateDeleteButton() {
  auto* list = static_cast<CListBox*>(GetDlgItem(IDC_QR_LIST));
  if (CWnd* del = GetDlgItem(IDC_QR_DELETE))
    if (!IsEditMode()) del->EnableWindow(list && list->GetCount() > 0 && list->GetCurSel() >= 0);
}

// Serves both meanings of the button: in list mode it opens an empty edit box, in edit mode it
// takes the text over. A text that is empty after the cut changes nothing and just returns to the
// list.
void CRevertQuicklyDlg::OnOK() {
  auto* list = static_cast<CListBox*>(GetDlgItem(IDC_QR_LIST));
  if (!list) return;
  if (!IsEditMode()) {
    // -1 marks a new reply, which is appended on confirming; any other value is the row to
    // replace.
    m_nEditIndex = -1;
    m_strText.clear();
    SetDlgItemText(IDC_QR_EDIT, "");
    SetMode(1);
    if (CWnd* edit = GetDlgItem(IDC_QR_EDIT)) edit->SetFocus();
    return;
  }
  std::string text = GetDlgItemTextString(IDC_QR_EDIT);
  TruncateText(text, kMaxReply);
  if (!text.empty()) {
    if (m_nEditIndex == -1) {
      list->AddString(text);
    } else {
      // Deleting and inserting at the same index keeps the order: with five replies and index 2,
      // the new text is third again.
      list->DeleteString(m_nEditIndex);
      list->InsertString(m_nEditIndex, text);
    }
    Save();
    m_strText.clear();
  }
  SetMode(0);
}

void CRevertQuicklyDlg::OnDelete() {
  auto* list = static_cast<CListBox*>(GetDlgItem(IDC_QR_LIST));
  if (!list) return;
  // Cancelling puts the starting text back into the box and touches neither the list nor the file.
  if (IsEditMode()) {
    SetDlgItemText(IDC_QR_EDIT, m_strText);
    SetMode(0);
    return;
  }
  const int sel = list->GetCurSel();
  if (sel >= 0) {
    list->DeleteString(sel);
    Save();
  }
  UpdateDeleteButton();
}

void CRevertQuicklyDlg::OnDoubleClick() {
  auto* list = static_cast<CListBox*>(GetDlgItem(IDC_QR_LIST));
  const int sel = list ? list->GetCurSel() : -1;
  if (sel >= 0 && m_hOwner) {
    // SendMessage returns only after the owner has handled the message, so the pointer into this
    // local string stays valid throughout the call. The receiver must not keep it.
    std::string text;
    list->GetText(sel, text);
    ::SendMessage(m_hOwner, WM_INSERT_TEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
  // Hides the popup even when nothing was selected or no owner is set.
  ShowWindow(SW_HIDE);
}

BOOL CRevertQuicklyDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam), code = HIWORD(wParam);
  if (id == IDC_QR_DELETE && code == BN_CLICKED) {
    OnDelete();
    return TRUE;
  }
  if (id == IDC_QR_LIST && code == LBN_SELCHANGE) {
    UpdateDeleteButton();
    return TRUE;
  }
  if (id == IDC_QR_LIST && code == LBN_DBLCLK) {
    OnDoubleClick();
    return TRUE;
  }
  if (id == IDC_QR_MODIFY && code == BN_CLICKED) {
    auto* list = static_cast<CListBox*>(GetDlgItem(IDC_QR_LIST));
    m_nEditIndex = list ? list->GetCurSel() : -1;
    m_strText.clear();
    if (m_nEditIndex >= 0) list->GetText(m_nEditIndex, m_strText);
    SetDlgItemText(IDC_QR_EDIT, m_strText);
    SetMode(1);
    return TRUE;
  }
  // "增加" and "确定" share IDOK, which the base class passes to OnOK.
  return CDialog::OnCommand(wParam, lParam);
}

void CRevertQuicklyDlg::OnActivate(UINT state, CWnd* other, BOOL minimized) {
  CDialog::OnActivate(state, other, minimized);
  // Clicking elsewhere dismisses the popup; the window is only hidden, so the loaded list survives
  // for the next ShowList.
  if (state == WA_INACTIVE) ShowWindow(SW_HIDE);
}

void CRevertQuicklyDlg::OnPaint() {
  CPaintDC dc(this);
  CRect rc;
  GetClientRect(&rc);
  dc.FillSolidRect(rc, RGB(255, 255, 255));
  int w = 0, h = 0;
  m_title.GetSize(0, w, h);
  m_title.Draw(&dc, 0, RECT{0, 0, rc.right, h}, TRUE);
  CPen grey(PS_SOLID, 1, kGrey);
  CPen* old = dc.SelectObject(&grey);
  dc.MoveTo(0, 0);
  dc.LineTo(0, rc.bottom - 1);
  dc.LineTo(rc.right - 1, rc.bottom - 1);
  // LineTo leaves out its end point, so going to -1 is what paints row 0. The top edge gets no
  // line.
  dc.LineTo(rc.right - 1, -1);
  {
    // The title runs across the whole strip: the template's place for it is
    // a few pixels narrower than the title in the program's face.
    CRect t(4, DialogUnitsToPixelsY(5), rc.right - 2, DialogUnitsToPixelsY(5 + 10));
    CFont* f = dc.SelectObject(&m_titleFont);
    dc.SetTextColor(m_crTitle);
    dc.SetBkMode(TRANSPARENT);
    dc.DrawText(m_strTitle, &t, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
    dc.SelectObject(f);
  }
  CWnd* shown = IsEditMode() ? GetDlgItem(IDC_QR_EDIT) : GetDlgItem(IDC_QR_LIST);
  if (shown) {
    CRect r;
    shown->GetWindowRect(&r);
    ScreenToClient(&r);
    // Without a hollow brush RoundRect would fill the frame's inside, not just outline it.
    dc.SelectStockObject(NULL_BRUSH);
    dc.RoundRect(r.left - 2, r.top - 2, r.right + 2, r.bottom + 2, 7, 7);
  }
  // The grey pen must leave the device context before it is destroyed at the end of the function.
  dc.SelectObject(old);
}
