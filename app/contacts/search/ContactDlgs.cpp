/*
 * Runs the dialogs for adding and deleting a contact, for a contact's name and group, and for
 * inviting a friend, and gives the shell adapters for the first two. An adapter copies the
 * caller's fields into a dialog's members, runs it modally and copies the results out. Inside a
 * dialog, UpdateData moves texts between members and controls, and the rules come from contactdlg.
 * The restoring_ flag marks the times when the program itself fills the boxes, so the change
 * notifications this raises are not taken for typing. Templates must be registered before a dialog
 * opens, which each constructor sees to.
 */
#include "app/contacts/search/ContactDlgs.h"

#include <QPlainTextEdit>

#include <memory>

#include "app/contacts/search/ContactDlgLogic.h"
#include "app/contacts/search/SearchDlgs.h"
#include "app/session/Globals.h"
#include "app/store/CommonHelpers.h"
#include "app/ui/Controls.h"
#include "app/ui/Services.h"
#include "app/ui/Skin.h"
#include "xmpp/XMPPClient.h"

namespace {

constexpr DWORD kEdit = WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
constexpr DWORD kMultiline = WS_TABSTOP | WS_BORDER | ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL;

// Unrelated to the enum contactdlg::Box, which is why the enum is written with its namespace
// below.
void Box(CWnd* owner, const std::string& text) { ShowMessageBox(owner, text, "Zavi", MB_OK | MB_ICONWARNING); }

// A limited box's text changed. Over its limit (refusal set): the warning,
// and the controls get back their members' texts, the text before the
// change. Within it: the members take the controls' texts.
void LimitedChange(CDialog& dlg, int id, const char* refusal, bool& restoring) {
  if (!refusal) {
    // This reads all exchanged controls, not just the changed one, so it must not run while some
    // boxes are still waiting to be filled.
    dlg.UpdateData(TRUE);
    return;
  }
  // Taken before the warning and the rewrite, since setting a box's text loses the caret and
  // selection the user had.
  const KeptSelection selection(dlg.GetDlgItem(id));
  Box(&dlg, refusal);
  // A reference to the dialog's own flag: the rewrite raises EN_CHANGE again, and the dialog's
  // handler must see the flag to ignore it. With a 20-character nickname in the member, typing a
  // 21st shows the warning and puts the 20 back.
  restoring = true;
  dlg.UpdateData(FALSE);
  restoring = false;
  selection.Restore();
}

}  // namespace

void RegisterContactDialogTemplates() {
  // Every dialog constructor calls this, so the flag keeps the templates from being registered
  // again with each new dialog.
  static bool done = false;
  if (done) return;
  done = true;
  CAddContactDlg::RegisterTemplate();
  CDeleteContactDlg::RegisterTemplate();
  CAddContactInfoDlg::RegisterTemplate();
  CCommendDlg::RegisterTemplate();
}

// ---- CAddContactDlg ----

void CAddContactDlg::RegisterTemplate() {
  DialogTemplate t;
  t.id = IDD;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_CENTER;
  t.cx = 310;
  t.cy = 236;
  t.caption = "添加联系人";
  // The question and answer rows stand between the header and the nickname. OnInitDialog hides
  // them and closes the gap when there is no question, so a control added in that stretch must be
  // handled there too.
  t.items = {
      {"STATIC", "", IDC_PICTURE, 12, 26, 88, 176, SS_LEFT},
      {"BUTTON", "", IDC_PICTURE_FRAME, 10, 19, 91, 184, BS_GROUPBOX},
      {"STATIC", "好友备注", IDC_HEADER, 112, 22, 188, 12, SS_LEFT},
      {"STATIC", "加好友需回答", IDC_QUESTION_LABEL, 112, 40, 188, 10, SS_LEFT},
      {"EDIT", "", IDC_QUESTION, 112, 51, 188, 22, kMultiline},
      {"STATIC", "加好友问题答案", IDC_ANSWER_LABEL, 112, 77, 188, 10, SS_LEFT},
      {"EDIT", "", IDC_ANSWER, 112, 88, 188, 13, kEdit},
      {"STATIC", "显示在联系人列表中的昵称", IDC_NICK_LABEL, 112, 107, 188, 10, SS_LEFT},
      {"EDIT", "", IDC_NICK, 112, 118, 188, 13, kEdit},
      {"STATIC", "将此联系人加入以下分组", IDC_GROUP_LABEL, 112, 137, 188, 10, SS_LEFT},
      {"COMBOBOX", "", IDC_GROUP, 112, 148, 188, 14, WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL},
      {"STATIC", "附加信息：", IDC_EXTRA_LABEL, 112, 167, 188, 10, SS_LEFT},
      {"EDIT", "", IDC_EXTRA, 112, 178, 188, 26, kMultiline},
      {"BUTTON", "确定", IDOK, 192, 214, 50, 14, WS_TABSTOP | BS_DEFPUSHBUTTON},
      {"BUTTON", "取消", IDCANCEL, 250, 214, 50, 14, WS_TABSTOP | BS_PUSHBUTTON},
  };
  RegisterDialogTemplate(t);
}

CAddContactDlg::CAddContactDlg(CWnd* parent) : CDialogXP(IDD, parent) {
  // The base constructor has already taken IDD by now; registering here is still ahead of any
  // DoModal on this object.
  RegisterContactDialogTemplates();
  SetFrameStyle(TRUE, FALSE, FALSE, FALSE, FALSE);
  SetResizable(FALSE);
  m_strTitle = "添加联系人";
  bold_.CreateFont(12, 6, 0, 0, 700, 0, 0, 0, 134, 0, 0, 0, 0, "宋体");
  SetExamineCaptionIcon(*this, true, &images_);
}

CAddContactDlg::~CAddContactDlg() = default;

BOOL CAddContactDlg::OnInitDialog() {
  // While the members fill the boxes, a filled box does not read the
  // boxes not yet filled back into their members.
  restoring_ = true;
  CDialogXP::OnInitDialog();
  restoring_ = false;
  // The header strip: bold black text on the skin's bar, a light border.
  if (header_.SubclassDlgItem(IDC_HEADER, this)) {
    header_.SetText("好友备注", 3, 0, 0, 1);
    header_.SetBorder(TRUE, RGB(230, 230, 230));
    header_.SetHoverFrame(FALSE);
    header_.SetBackground(&images_, 1, 1);
    header_.SetFont(&bold_);
  }
  ShowFindPicture(*this, IDC_PICTURE, IDC_PICTURE_FRAME);
  if (m_strQuestion.empty()) {
    // The question rows go; the rows below move up into their place.
    RECT top, bottom;
    GetDlgItem(IDC_QUESTION_LABEL)->GetWindowRect(&top);
    GetDlgItem(IDC_ANSWER)->GetWindowRect(&bottom);
    // The height from the question label's top to the answer box's bottom, 40 to 101 in the
    // template. Both are screen coordinates, so the difference needs no conversion.
    const int d = bottom.bottom - top.top;
    for (int id : {IDC_QUESTION_LABEL, IDC_QUESTION, IDC_ANSWER_LABEL, IDC_ANSWER})
      if (CWnd* w = GetDlgItem(id)) w->ShowWindow(SW_HIDE);
    // The nickname row moves up by the full height; the group and extra rows move 4 and 8 pixels
    // less, which widens the space between the rows.
    const struct {
      int ids[2];
      int shift;
    } rows[] = {{{IDC_NICK_LABEL, IDC_NICK}, d}, {{IDC_GROUP_LABEL, IDC_GROUP}, d - 4}, {{IDC_EXTRA_LABEL, IDC_EXTRA}, d - 8}};
    for (const auto& row : rows) {
      for (int id : row.ids) {
        CWnd* w = GetDlgItem(id);
        if (!w) continue;
        RECT rc;
        w->GetWindowRect(&rc);
        // GetWindowRect answers in screen coordinates, while MoveWindow places a child in its
        // parent's client coordinates.
        ScreenToClient(&rc);
        w->MoveWindow(rc.left, rc.top - row.shift, rc.right - rc.left, rc.bottom - rc.top);
      }
    }
  } else if (CWnd* q = GetDlgItem(IDC_QUESTION)) {
    // The contact's question is there to be read; only the answer can be typed.
    q->EnableWindow(FALSE);
  }
  // Tab leaves the greeting box for the next control, as in every dialog;
  // a tab character would only go out inside the request.
  for (int id : {IDC_QUESTION, IDC_EXTRA})
    if (auto* e = dynamic_cast<CEdit*>(GetDlgItem(id)); e && e->TextEdit()) e->TextEdit()->setTabChangesFocus(true);
  auto* group = dynamic_cast<CComboBox*>(GetDlgItem(IDC_GROUP));
  // When the contact's server is one of the reserved names, the group cannot be chosen. OnOK sees
  // the disabled box and skips the group check, for which choices_ would be empty.
  if (group && IsOtherIMName(m_strServer.c_str())) {
    group->EnableWindow(FALSE);
  } else if (group) {
    contactdlg::GroupChoices c = contactdlg::MakeGroupChoices(groupNames_);
    // Kept for OnOK, where CheckGroup accepts a listed name without applying the rules for new
    // ones.
    choices_ = c.names;
    group->ResetContent();
    for (const auto& name : c.names) group->AddString(name);
    group->SetCurSel(c.selected);
  }
  restoring_ = true;
  // The question has no line in DoDataExchange, so UpdateData would not fill its box.
  SetDlgItemText(IDC_QUESTION, m_strQuestion);  // shown only
  UpdateData(FALSE);
  restoring_ = false;
  return TRUE;
}

void CAddContactDlg::DoDataExchange(CDataExchange* dx) {
  CDialogXP::DoDataExchange(dx);
  DDX_Text(dx, IDC_EXTRA, m_strExtra);
  DDX_Text(dx, IDC_NICK, m_strNick);
  DDX_Text(dx, IDC_ANSWER, m_strAnswer);
  // Read but never written: filling the controls leaves the selection from OnInitDialog alone. The
  // text is read rather than an index because the box also accepts a typed name that is not in the
  // list.
  if (dx->m_bSaveAndValidate) m_strGroup = GetDlgItemTextString(IDC_GROUP);
}

void CAddContactDlg::OnLimitedChange(int id) {
  // The change comes from the program's own filling or from LimitedChange putting the old text
  // back; checking it again would read half-filled boxes or repeat the warning.
  if (restoring_) return;
  const contactdlg::Box box = id == IDC_EXTRA    ? contactdlg::Box::kExtra
                              : id == IDC_ANSWER ? contactdlg::Box::kAnswer
                                                 : contactdlg::Box::kNick;
  LimitedChange(*this, id, contactdlg::CheckLimit(box, GetDlgItemTextString(id)), restoring_);
}

BOOL CAddContactDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  const int id = LOWORD(wParam);
  // The question box is left out, as its text is not the user's.
  if (HIWORD(wParam) == EN_CHANGE && (id == IDC_EXTRA || id == IDC_ANSWER || id == IDC_NICK)) {
    OnLimitedChange(id);
    return TRUE;
  }
  return CDialogXP::OnCommand(wParam, lParam);
}

void CAddContactDlg::OnOK() {
  // The checks below look at the members, so these must first take what is in the controls.
  UpdateData(TRUE);
  if (const char* refusal = contactdlg::ConfirmAdd(m_strNumber, ownUser_, m_strQuestion, m_strAnswer)) {
    Box(this, refusal);
    // Returning without the base OnOK keeps the dialog open for a correction.
    return;
  }
  // A disabled group box holds no choice of the user's, so its text is not checked.
  if (CWnd* group = GetDlgItem(IDC_GROUP); group && group->IsWindowEnabled()) {
    std::string refusal = contactdlg::CheckGroup(m_strGroup, choices_);
    if (!refusal.empty()) {
      Box(this, refusal);
      return;
    }
  }
  // Must come before the base call: BackToResults needs the window to exist, to know where it
  // stands.
  BackToResults();
  CDialogXP::OnOK();
}

void CAddContactDlg::OnCancel() {
  BackToResults();
  CDialogXP::OnCancel();
}

// Hands over the dialog's present rectangle, so the search results reappear where the user has
// moved the dialog, not where they were hidden. Both ways of closing, OnOK and OnCancel, go
// through here; a refused OnOK returns earlier and leaves the results hidden.
void CAddContactDlg::BackToResults() {
  if (m_nSource != 0 || !onBackToResults || !m_hWnd) return;
  RECT rc;
  GetWindowRect(&rc);
  onBackToResults(rc);
}

void CAddContactDlg::OnShowWindow(BOOL show, UINT status) {
  CDialogXP::OnShowWindow(show, status);
  // The dialog keeps its own size; the placement only says where it stands.
  if (show && placement_) PlaceOver(*this, *placement_);
}


// ---- CDeleteContactDlg ----

void CDeleteContactDlg::RegisterTemplate() {
  DialogTemplate t;
  t.id = IDD;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_CENTER;
  t.cx = 200;
  t.cy = 100;
  t.caption = "删除联系人";
  // One sentence runs through three labels and the checkbox: the third label opens a bracket that
  // the checkbox's caption closes. That label ends at 12 + 52 = 64, where the checkbox begins, so
  // their texts and positions have to change together.
  t.items = {
      {"STATIC", "删除此人会将其从你的联系人名单中移除，", -1, 12, 22, 180, 10, SS_LEFT},
      {"STATIC", "但并不能阻止他/她可以看到你的在线状态或向", -1, 12, 34, 180, 10, SS_LEFT},
      {"STATIC", "你发送消息。(", -1, 12, 46, 52, 10, SS_LEFT},
      {"BUTTON", "同时加此人进黑名单)", IDC_BLACKLIST, 64, 45, 100, 11, WS_TABSTOP | BS_AUTOCHECKBOX},
      {"STATIC", "你确定删除此人?", -1, 12, 62, 180, 10, SS_LEFT},
      {"BUTTON", "是", IDOK, 86, 80, 50, 14, WS_TABSTOP | BS_DEFPUSHBUTTON},
      {"BUTTON", "否", IDCANCEL, 142, 80, 50, 14, WS_TABSTOP | BS_PUSHBUTTON},
  };
  RegisterDialogTemplate(t);
}

CDeleteContactDlg::CDeleteContactDlg(CWnd* parent) : CDialogXP(IDD, parent) {
  RegisterContactDialogTemplates();
  SetFrameStyle(TRUE, FALSE, FALSE, FALSE, FALSE);
  SetResizable(FALSE);
  m_strTitle = "删除联系人";
}

void CDeleteContactDlg::DoDataExchange(CDataExchange* dx) {
  CDialogXP::DoDataExchange(dx);
  DDX_Check(dx, IDC_BLACKLIST, m_bBlacklist);
}

// ---- CAddContactInfoDlg ----

void CAddContactInfoDlg::RegisterTemplate() {
  DialogTemplate t;
  t.id = IDD;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_CENTER;
  t.cx = 280;
  t.cy = 200;
  t.caption = "联系人信息";
  // A step in a sequence: IDOK is the button for the next step and kBack the one for the previous,
  // so the result of DoModal tells the caller which way to go.
  t.items = {
      {"STATIC", "", IDC_PICTURE, 12, 26, 88, 140, SS_LEFT},
      {"BUTTON", "", IDC_PICTURE_FRAME, 10, 19, 91, 148, BS_GROUPBOX},
      {"STATIC", "显示在联系人列表中的名称", -1, 112, 24, 156, 10, SS_LEFT},
      {"EDIT", "", IDC_NAME, 112, 36, 156, 13, kEdit},
      {"STATIC", "将此联系加入以下组", -1, 112, 56, 156, 10, SS_LEFT},
      {"LISTBOX", "", IDC_GROUPS, 112, 68, 156, 70, WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY},
      {"BUTTON", "订阅此联系人状态改变的通知", IDC_SUBSCRIBE, 112, 144, 156, 12, WS_TABSTOP | BS_AUTOCHECKBOX},
      {"BUTTON", "上一步", kBack, 112, 178, 48, 14, WS_TABSTOP | BS_PUSHBUTTON},
      {"BUTTON", "下一步", IDOK, 166, 178, 48, 14, WS_TABSTOP | BS_DEFPUSHBUTTON},
      {"BUTTON", "取消", IDCANCEL, 220, 178, 48, 14, WS_TABSTOP | BS_PUSHBUTTON},
  };
  RegisterDialogTemplate(t);
}

CAddContactInfoDlg::CAddContactInfoDlg(CWnd* parent) : CDialogXP(IDD, parent) {
  RegisterContactDialogTemplates();
  SetFrameStyle(TRUE, FALSE, FALSE, FALSE, FALSE);
  SetResizable(FALSE);
  m_strTitle = "联系人信息";
}

BOOL CAddContactInfoDlg::OnInitDialog() {
  // The members fill the controls; the controls' changes are not read back
  // until the dialog stands.
  restoring_ = true;
  CDialogXP::OnInitDialog();
  ShowFindPicture(*this, IDC_PICTURE, IDC_PICTURE_FRAME, "Propagandize\\AddContact.bmp");
  auto* groups = dynamic_cast<CListBox*>(GetDlgItem(IDC_GROUPS));
  // As in the add dialog, a reserved server name leaves no choice of group; the list then stays
  // empty.
  if (groups && IsOtherIMName(m_strServer.c_str())) {
    groups->EnableWindow(FALSE);
  } else if (groups) {
    // The contact panel is asked only when the caller supplied no groups, so a dialog given its
    // own list does not need the main window here.
    if (!groupsGiven_) groupNames_ = neighbours::MainWindow().ContactPanel().GetGroupNames(nullptr);
    groups->ResetContent();
    for (const auto& name : contactdlg::InfoGroupList(groupNames_)) groups->AddString(name);
    // The search starts at the top and compares whole entries. A group that is not listed leaves
    // nothing selected, and the next read then empties m_strGroup.
    const int at = groups->FindStringExact(-1, m_strGroup);
    if (at >= 0) groups->SetCurSel(at);
  }
  UpdateData(FALSE);
  restoring_ = false;
  return TRUE;
}

void CAddContactInfoDlg::DoDataExchange(CDataExchange* dx) {
  CDialogXP::DoDataExchange(dx);
  DDX_Text(dx, IDC_NAME, m_strName);
  DDX_Check(dx, IDC_SUBSCRIBE, m_bSubscribe);
  // The list is handled by hand in this direction only; OnInitDialog sets its selection from the
  // member.
  if (dx->m_bSaveAndValidate) {
    auto* groups = dynamic_cast<CListBox*>(GetDlgItem(IDC_GROUPS));
    const int sel = groups ? groups->GetCurSel() : -1;
    // Cleared first, so that no selection gives an empty group instead of the previous one. A
    // selection of 0 or more also means that groups is not null.
    m_strGroup.clear();
    if (sel >= 0) groups->GetText(sel, m_strGroup);
  }
}

BOOL CAddContactInfoDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  const int id = LOWORD(wParam);
  if (id == IDC_NAME && HIWORD(wParam) == EN_CHANGE) {
    // A change made by the program is skipped but still counts as handled, so it does not reach
    // the base class.
    if (!restoring_) LimitedChange(*this, IDC_NAME, contactdlg::CheckInfoName(GetDlgItemTextString(IDC_NAME)), restoring_);
    return TRUE;
  }
  if (id == kBack && HIWORD(wParam) == BN_CLICKED) {
    // Going back keeps what was entered: the members take the controls' contents before the dialog
    // ends, and the caller can read them after DoModal.
    UpdateData(TRUE);
    EndDialog(kBack);
    return TRUE;
  }
  return CDialogXP::OnCommand(wParam, lParam);
}

void CAddContactInfoDlg::OnOK() {
  UpdateData(TRUE);
  CDialogXP::OnOK();
}

void CAddContactInfoDlg::OnShowWindow(BOOL show, UINT status) {
  CDialogXP::OnShowWindow(show, status);
  if (!show) return;
  // The name box takes the focus with its caret at the end of the text.
  if (CWnd* name = GetDlgItem(IDC_NAME)) {
    name->SetFocus();
    if (auto* edit = dynamic_cast<CEdit*>(name)) {
      // By the edit control's rules, selecting everything moves the caret to the end, and a start
      // of -1 then drops the selection and leaves the caret there.
      edit->SetSel(0, -1);
      edit->SetSel(-1, -1);
    }
  }
}

// ---- CCommendDlg ----

void CCommendDlg::RegisterTemplate() {
  DialogTemplate t;
  t.id = IDD;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_CENTER;
  t.cx = 200;
  t.cy = 120;
  t.caption = "邀请好友使用Zavi";
  // ES_NUMBER limits typing to digits; the length limits are enforced in OnCommand.
  t.items = {
      {"STATIC", "好友的手机号码：", -1, 12, 26, 66, 10, SS_LEFT},
      {"EDIT", "", IDC_MOBILE, 80, 24, 108, 13, kEdit | ES_NUMBER},
      {"STATIC", "(目前仅支持移动的手机)", -1, 80, 40, 108, 10, SS_LEFT},
      {"STATIC", "我的名字：", -1, 12, 58, 66, 10, SS_LEFT},
      {"EDIT", "", IDC_NAME, 80, 56, 108, 13, kEdit},
      {"STATIC", "(请正确填写以免被误认为", -1, 80, 72, 108, 10, SS_LEFT},
      {"STATIC", "是垃圾短信)", -1, 80, 82, 108, 10, SS_LEFT},
      {"BUTTON", "确定", IDOK, 84, 100, 50, 14, WS_TABSTOP | BS_DEFPUSHBUTTON},
      {"BUTTON", "取消", IDCANCEL, 140, 100, 50, 14, WS_TABSTOP | BS_PUSHBUTTON},
  };
  RegisterDialogTemplate(t);
}

CCommendDlg::CCommendDlg(CWnd* parent) : CDialogXP(IDD, parent) {
  RegisterContactDialogTemplates();
  SetFrameStyle(TRUE, FALSE, FALSE, FALSE, FALSE);
  SetResizable(FALSE);
  m_strTitle = "邀请好友使用Zavi";
}

BOOL CCommendDlg::OnInitDialog() {
  restoring_ = true;  // as in the add dialog: the members fill the boxes
  CDialogXP::OnInitDialog();
  restoring_ = false;
  return TRUE;
}

void CCommendDlg::DoDataExchange(CDataExchange* dx) {
  CDialogXP::DoDataExchange(dx);
  DDX_Text(dx, IDC_MOBILE, m_strMobile);
  DDX_Text(dx, IDC_NAME, m_strName);
}

BOOL CCommendDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  const int id = LOWORD(wParam);
  if (HIWORD(wParam) == EN_CHANGE && (id == IDC_MOBILE || id == IDC_NAME)) {
    // Without this, filling the number box first would read the still empty name box back into
    // m_strName.
    if (restoring_) return TRUE;
    const auto box = id == IDC_MOBILE ? contactdlg::CommendBox::kMobile : contactdlg::CommendBox::kName;
    LimitedChange(*this, id, contactdlg::CheckCommendLimit(box, GetDlgItemTextString(id)), restoring_);
    return TRUE;
  }
  return CDialogXP::OnCommand(wParam, lParam);
}

void CCommendDlg::OnOK() {
  // Both texts are read before the check, so an empty box is judged by what it shows now.
  UpdateData(TRUE);
  if (const char* refusal = contactdlg::ConfirmCommend(m_strMobile, m_strName)) {
    Box(this, refusal);
    return;
  }
  CDialogXP::OnOK();
}

// ---- the shell's interfaces ----

namespace {

// Carries one add request: the caller fills Texts, sets the mode and placement, calls DoModal and,
// on 1, reads the results from the same Texts. On 0 the fields are as the caller left them.
class AddContactAdapter : public IAddContactDialog {
 public:
  Fields& Texts() override { return fields_; }
  void SetMode(int mode) override { mode_ = mode; }
  // Only the pointer is kept, so the caller's rectangle must stay alive until DoModal returns.
  void SetPlacement(const RECT* rect) override { placement_ = rect; }
  int DoModal() override {
    // One add dialog: the one that runs comes forward.
    if (BringModalForward(CAddContactDlg::IDD)) return 0;
    // Reached only when no add dialog is open; otherwise the 0 above reads to the caller like a
    // cancelled dialog.
    CAddContactDlg dlg;
    dlg.m_strNumber = fields_.number;
    dlg.m_strServer = fields_.server;
    dlg.m_strExtra = fields_.request;
    dlg.m_strNick = fields_.nick;
    dlg.m_strGroup = fields_.group;
    dlg.m_strQuestion = fields_.question;
    dlg.m_strAnswer = fields_.answer;
    dlg.SetMode(mode_);
    // Opened from the search results, the dialog takes their place and
    // gives it back when it closes; otherwise it stands over its owner.
    CSearchResultDlg* results = mode_ == 0 ? ProgramSearchResults() : nullptr;
    // Declared outside the branch because the dialog is given its address and uses it when shown,
    // during DoModal below.
    RECT resultsRect{};
    if (results && results->m_hWnd) {
      results->GetWindowRect(&resultsRect);
      dlg.SetPlacement(&resultsRect);
      // The results window is captured as a plain pointer, so it has to outlive the modal run.
      dlg.onBackToResults = [results](const RECT& where) { results->ShowAt(where); };
      // Hidden only after its rectangle has been taken for the dialog.
      results->ShowWindow(SW_HIDE);
    } else {
      dlg.SetPlacement(placement_);
    }
    // ConfirmAdd compares the number with this to refuse adding oneself.
    dlg.SetOwnUser(g_jid.User());
    // The groups the contact panel shows (top-level ordinary groups).
    dlg.SetGroupNames(neighbours::MainWindow().ContactPanel().GetGroupNames(nullptr));
    // A cancelled dialog leaves fields_ untouched.
    if (dlg.DoModal() != IDOK) return 0;
    // The server and the question are not copied back, since the user cannot edit them in the
    // dialog.
    fields_.number = dlg.m_strNumber;
    fields_.request = dlg.m_strExtra;
    fields_.nick = dlg.m_strNick;
    fields_.group = dlg.m_strGroup;
    fields_.answer = dlg.m_strAnswer;
    return 1;
  }

 private:
  Fields fields_;
  int mode_ = 1;
  const RECT* placement_ = nullptr;
};

class DeleteContactAdapter : public IDeleteContactDialog {
 public:
  int DoModal() override {
    CDeleteContactDlg dlg;
    int result = dlg.DoModal() == IDOK ? 1 : 0;
    // Copied out because the dialog object ends with this call, while GetBlock is asked
    // afterwards. It is set for either answer, so the return value has to be looked at first.
    block_ = dlg.m_bBlacklist;
    return result;
  }
  int GetBlock() override { return block_; }

 private:
  int block_ = 0;
};

}  // namespace

// Each factory call makes a new adapter that the caller owns, so no texts, mode or placement carry
// over from one request to the next.
void RegisterContactDialogs() {
  neighbours::SetAddContactDialogFactory([] { return std::unique_ptr<IAddContactDialog>(new AddContactAdapter); });
  neighbours::SetDeleteContactDialogFactory([] { return std::unique_ptr<IDeleteContactDialog>(new DeleteContactAdapter); });
}
