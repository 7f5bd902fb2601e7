/*
 * Runs the small modal forms for entering a room by name and for service operators. Their
 * constructors go through Plain, which registers the templates on first use and fixes the frame.
 * UpdateData(FALSE) then copies members into the controls, and UpdateData(TRUE) in OnOK copies the
 * edits back; a form that rejects its input shows a message and returns without EndDialog, so the
 * typed text stays. CKeyFilterDlg keeps a vector and a list view in step and hands over the whole
 * vector on OK. Pointers to the room store, roster and client may be null; then nothing is sent.
 */
#include "app/contacts/rooms/GroupChatDialogs.h"

#include "app/contacts/rooms/AdminLogic.h"
#include "app/ui/Controls.h"
#include "app/uikit/ListCtrl.h"
#include "app/ui/Services.h"
#include "core/JabberID.h"
#include "xmpp/XMPPChatRoom.h"
#include "xmpp/XMPPClient.h"
#include "xmpp/XMPPRoster.h"

namespace {

constexpr DWORD kEdit = WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
// ES_WANTRETURN lets Enter start a new line in the box; without it Enter would press the default
// button and submit the form.
constexpr DWORD kText = WS_TABSTOP | WS_BORDER | ES_MULTILINE | ES_WANTRETURN | WS_VSCROLL;
constexpr DWORD kOk = WS_TABSTOP | BS_DEFPUSHBUTTON;
constexpr DWORD kButton = WS_TABSTOP | BS_PUSHBUTTON;

void Warn(CWnd* owner, const std::string& text) { ShowMessageBox(owner, text, "Zavi", MB_OK | MB_ICONWARNING); }

DialogTemplate Popup(int id, const char* caption, int cx, int cy) {
  DialogTemplate t;
  t.id = id;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_CENTER;
  t.cx = cx;
  t.cy = cy;
  t.caption = caption;
  return t;
}

// Registers the templates once per process. A new dialog class needs a line here, or its IDD has
// no template when the window is created. The unguarded flag relies on the UI thread being the
// only caller.
void RegisterAll() {
  static bool done = false;
  if (done) return;
  done = true;
  CCreateGroupChat::RegisterTemplate();
  CCreateRoomDlg::RegisterTemplate();
  CAddNotify::RegisterTemplate();
  CBroadCastDlg::RegisterTemplate();
  CSendXmlDlg::RegisterTemplate();
  CKickoffDlg::RegisterTemplate();
  CKeyEditDlg::RegisterTemplate();
  CKeyFilterDlg::RegisterTemplate();
}

// Runs in constructor bodies, so the templates are known before a window is created. Taking the
// base type matters for CAddNotify: it declares its own m_strTitle for the notice, and through
// CDialogXP& the caption goes to the base member instead.
void Plain(CDialogXP& dlg, const char* title) {
  RegisterAll();
  dlg.SetFrameStyle(TRUE, FALSE, FALSE, FALSE, FALSE);
  dlg.SetResizable(FALSE);
  dlg.m_strTitle = title;
}

}  // namespace

// ----- CCreateGroupChat -----

void CCreateGroupChat::RegisterTemplate() {
  DialogTemplate t = Popup(IDD, "加入/新建聊天室", 180, 104);
  t.items = {
      {"STATIC", "房间:", -1, 10, 22, 36, 10, SS_LEFT},   {"EDIT", "", IDC_ROOM, 48, 20, 122, 13, kEdit},
      {"STATIC", "服务器:", -1, 10, 38, 36, 10, SS_LEFT}, {"EDIT", "", IDC_SERVER, 48, 36, 122, 13, kEdit},
      {"STATIC", "昵称:", -1, 10, 54, 36, 10, SS_LEFT},   {"EDIT", "", IDC_NICK, 48, 52, 122, 13, kEdit},
      {"STATIC", "密码:", -1, 10, 70, 36, 10, SS_LEFT},
      {"EDIT", "", IDC_PASSWORD, 48, 68, 122, 13, kEdit | ES_PASSWORD},
      {"BUTTON", "加入", IDOK, 64, 86, 50, 14, kOk},      {"BUTTON", "取消", IDCANCEL, 120, 86, 50, 14, kButton},
  };
  RegisterDialogTemplate(t);
}

CCreateGroupChat::CCreateGroupChat(XMPPChatRoom* rooms, std::string ownNick, int ownFace, CWnd* parent)
    : CDialogXP(IDD, parent), m_strServer(g_gateway_chatroom), rooms_(rooms), face_(ownFace) {
  Plain(*this, "加入/新建聊天室");
  m_strNick = std::move(ownNick);
}

// Call before DoModal: OnInitDialog reads askPassword_ and fills the boxes when the window opens.
// A JID of the form room@server is split at the @ between the room box and the server box.
void CCreateGroupChat::SetRoom(const std::string& roomJid) {
  const CJabberID jid(roomJid.c_str());
  m_strRoom = jid.User();
  m_strServer = jid.Server();
  askPassword_ = true;
}

BOOL CCreateGroupChat::OnInitDialog() {
  CDialogXP::OnInitDialog();
  UpdateData(FALSE);
  if (askPassword_)
    if (CWnd* password = GetDlgItem(IDC_PASSWORD)) {
      password->SetFocus();
      // FALSE tells Windows that the focus was set here; TRUE would move it to the first tab stop,
      // the room box.
      return FALSE;
    }
  return TRUE;
}

void CCreateGroupChat::DoDataExchange(CDataExchange* dx) {
  CDialogXP::DoDataExchange(dx);
  DDX_Text(dx, IDC_NICK, m_strNick);
  DDX_Text(dx, IDC_PASSWORD, m_strPassword);
  DDX_Text(dx, IDC_ROOM, m_strRoom);
  DDX_Text(dx, IDC_SERVER, m_strServer);
}

void CCreateGroupChat::OnOK() {
  UpdateData(TRUE);
  const std::string error = rooms::JoinInputError(m_strRoom, m_strServer);
  if (!error.empty()) {
    Warn(this, error);
    return;
  }
  const std::string jid = rooms::JoinRoomJid(m_strRoom, m_strServer);
  // The dialog closes right after the request, so IDOK does not tell the caller that the room was
  // entered.
  if (rooms_) rooms_->EnterRoom(jid.c_str(), m_strPassword.c_str(), face_, m_strNick.c_str());
  EndDialog(IDOK);
}

// ----- CCreateRoomDlg -----

void CCreateRoomDlg::RegisterTemplate() {
  DialogTemplate t = Popup(IDD, "创建新房间", 236, 74);
  t.items = {
      {"STATIC", "创建新房间", -1, 10, 22, 216, 10, SS_LEFT},
      {"STATIC", "您正在创建新房间.您是想要进行配置，还是想要接受默认设置？", -1, 10, 34, 216, 10, SS_LEFT},
      {"BUTTON", "接受默认值", IDOK, 106, 54, 56, 14, kOk},
      {"BUTTON", "配置房间", IDCANCEL, 170, 54, 56, 14, kButton},
  };
  RegisterDialogTemplate(t);
}

CCreateRoomDlg::CCreateRoomDlg(CWnd* parent) : CDialogXP(IDD, parent) { Plain(*this, "创建新房间"); }

// ----- CAddNotify -----

void CAddNotify::RegisterTemplate() {
  DialogTemplate t = Popup(IDD, "增加上线通知", 220, 170);
  t.items = {
      {"STATIC", "标题：", -1, 10, 22, 40, 10, SS_LEFT},    {"EDIT", "", IDC_TITLE, 52, 20, 158, 13, kEdit},
      {"STATIC", "链接：", -1, 10, 38, 40, 10, SS_LEFT},    {"EDIT", "", IDC_LINK, 52, 36, 158, 13, kEdit},
      {"STATIC", "内容：", -1, 10, 54, 40, 10, SS_LEFT},    {"EDIT", "", IDC_CONTENT, 52, 52, 158, 50, kText},
      {"STATIC", "期限：", -1, 10, 110, 40, 10, SS_LEFT},
      {"EDIT", "", IDC_EXPIRE, 52, 108, 50, 13, kEdit | ES_NUMBER},
      {"STATIC", "小时", -1, 106, 110, 30, 10, SS_LEFT},
      {"STATIC", "终端类型：", -1, 10, 128, 42, 10, SS_LEFT},
      {"COMBOBOX", "", IDC_TERMINAL, 52, 126, 80, 14, WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL},
      {"BUTTON", "确定", IDOK, 104, 150, 50, 14, kOk},      {"BUTTON", "取消", IDCANCEL, 160, 150, 50, 14, kButton},
  };
  RegisterDialogTemplate(t);
}

CAddNotify::CAddNotify(CWnd* parent) : CDialogXP(IDD, parent) { Plain(*this, "增加上线通知"); }

BOOL CAddNotify::OnInitDialog() {
  CDialogXP::OnInitDialog();
  // The entries are suggestions: the box is CBS_DROPDOWN, so other text can be typed, and DDX_Text
  // exchanges the text, not an index.
  if (auto* combo = dynamic_cast<CComboBox*>(GetDlgItem(IDC_TERMINAL)))
    for (const char* terminal : {"win", "S60", "SPN", "ppc", "plm", "mur"}) combo->AddString(terminal);
  UpdateData(FALSE);
  return TRUE;
}

void CAddNotify::DoDataExchange(CDataExchange* dx) {
  CDialogXP::DoDataExchange(dx);
  DDX_Text(dx, IDC_CONTENT, m_strContent);
  DDX_Text(dx, IDC_TITLE, m_strTitle);
  DDX_Text(dx, IDC_LINK, m_strLink);
  DDX_Text(dx, IDC_EXPIRE, m_nExpireHours);
  DDX_Text(dx, IDC_TERMINAL, m_strTerminal);
}

void CAddNotify::OnOK() {
  // The expiry is an integer, so this exchange can fail; the dialog then stays open and the check
  // below does not run on stale values.
  if (!UpdateData(TRUE)) return;
  const std::string error = rooms::NotifyInputError(m_nExpireHours, m_strContent);
  if (!error.empty()) {
    ShowMessageBox(this, error, "Zavi", MB_OK);
    return;
  }
  EndDialog(IDOK);
}

// ----- one text box and a command -----

static void RegisterTextTemplate(int id, const char* caption, int textId, const char* command, int cx, int cy) {
  DialogTemplate t = Popup(id, caption, cx, cy);
  t.items = {
      {"EDIT", "", textId, 10, 20, cx - 20, cy - 46, kText},
      {"BUTTON", command, IDOK, cx - 116, cy - 20, 50, 14, kOk},
      {"BUTTON", "取消", IDCANCEL, cx - 60, cy - 20, 50, 14, kButton},
  };
  RegisterDialogTemplate(t);
}

COperatorTextDlg::COperatorTextDlg(UINT templateId, int textId, const char* title, CXMPPClient* client,
                                   CWnd* parent)
    : CDialogXP(templateId, parent), client_(client), textId_(textId) {
  Plain(*this, title);
}

void COperatorTextDlg::DoDataExchange(CDataExchange* dx) {
  CDialogXP::DoDataExchange(dx);
  DDX_Text(dx, textId_, m_strText);
}

void CBroadCastDlg::RegisterTemplate() { RegisterTextTemplate(IDD, "广播信息", IDC_TEXT, "广播", 200, 120); }

void CBroadCastDlg::OnOK() {
  UpdateData(TRUE);
  if (m_strText.empty()) {
    Warn(this, "消息不能为空");
    return;
  }
  if (client_) client_->BroadCast(g_gateway_service, m_strText.c_str());
  EndDialog(IDOK);
}

void CSendXmlDlg::RegisterTemplate() { RegisterTextTemplate(IDD, "发送命令", IDC_TEXT, "发送", 240, 140); }

// Nothing writes the controls back after sending, so the sent text remains in the box and can be
// edited for the next packet.
void CSendXmlDlg::OnOK() {
  UpdateData(TRUE);
  // Stays open for the next packet.
  if (client_) client_->SendXmlPacket(m_strText.c_str());
}

// ----- CKickoffDlg -----

void CKickoffDlg::RegisterTemplate() {
  DialogTemplate t = Popup(IDD, "封号/解封", 170, 80);
  t.items = {
      {"STATIC", "Zavi号：", -1, 10, 22, 40, 10, SS_LEFT},
      {"EDIT", "", IDC_NUMBER, 52, 20, 108, 13, kEdit | ES_NUMBER},
      {"STATIC", "动  作：", -1, 10, 40, 40, 10, SS_LEFT},
      {"COMBOBOX", "", IDC_ACTION, 52, 38, 108, 14, WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST},
      {"BUTTON", "提交", IDOK, 54, 60, 50, 14, kOk},
      {"BUTTON", "取消", IDCANCEL, 110, 60, 50, 14, kButton},
  };
  RegisterDialogTemplate(t);
}

CKickoffDlg::CKickoffDlg(XMPPRoster* roster, CWnd* parent) : CDialogXP(IDD, parent), roster_(roster) {
  Plain(*this, "封号/解封");
}

BOOL CKickoffDlg::OnInitDialog() {
  CDialogXP::OnInitDialog();
  // The position in this list is the action: 0 queries, 1 bans, 2 unbans, and m_nAction carries
  // that index to SendKickoff. The box has no CBS_SORT, so this order is kept. It must be filled
  // before UpdateData(FALSE), which selects an entry that has to exist.
  if (auto* combo = dynamic_cast<CComboBox*>(GetDlgItem(IDC_ACTION)))
    for (const char* action : {"查询", "封号", "解封"}) combo->AddString(action);
  UpdateData(FALSE);
  return TRUE;
}

void CKickoffDlg::DoDataExchange(CDataExchange* dx) {
  CDialogXP::DoDataExchange(dx);
  DDX_CBIndex(dx, IDC_ACTION, m_nAction);
  // Exchanged as text, so leading zeros survive and an empty box can be told from 0.
  DDX_Text(dx, IDC_NUMBER, m_strNumber);
}

void CKickoffDlg::OnOK() {
  UpdateData(TRUE);
  if (m_strNumber.empty()) {
    Warn(this, "Zavi号不能为空");
    return;
  }
  if (roster_) rooms::SendKickoff(*roster_, m_nAction, m_strNumber);
  EndDialog(IDOK);
}

// ----- CKeyEditDlg -----

void CKeyEditDlg::RegisterTemplate() {
  DialogTemplate t = Popup(IDD, "敏感词编辑", 200, 120);
  t.items = {
      {"STATIC", "类型：", -1, 10, 22, 30, 10, SS_LEFT},
      {"COMBOBOX", "", IDC_TYPE, 42, 20, 110, 14, WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST},
      {"BUTTON", "为正则表达式", IDC_REGEX, 42, 38, 110, 11, WS_TABSTOP | BS_AUTOCHECKBOX},
      {"STATIC", "内容：", -1, 10, 54, 30, 10, SS_LEFT},
      {"EDIT", "", IDC_WORD, 42, 52, 148, 40, kText},
      {"BUTTON", "确定", IDOK, 84, 100, 50, 14, kOk},
      {"BUTTON", "取消", IDCANCEL, 140, 100, 50, 14, kButton},
  };
  RegisterDialogTemplate(t);
}

CKeyEditDlg::CKeyEditDlg(CWnd* parent) : CDialogXP(IDD, parent) { Plain(*this, "敏感词编辑"); }

BOOL CKeyEditDlg::OnInitDialog() {
  CDialogXP::OnInitDialog();
  // These positions must match rooms::KeyTypeIndex and rooms::KeyTypeText, with which
  // CKeyFilterDlg turns a key's type into m_nType and back.
  if (auto* combo = dynamic_cast<CComboBox*>(GetDlgItem(IDC_TYPE)))
    for (const char* type : {"文本的信息过滤", "邀请好友时的信息过滤", "用户昵称的过滤"}) combo->AddString(type);
  UpdateData(FALSE);
  return TRUE;
}

void CKeyEditDlg::DoDataExchange(CDataExchange* dx) {
  CDialogXP::DoDataExchange(dx);
  DDX_Text(dx, IDC_WORD, m_strWord);
  DDX_Check(dx, IDC_REGEX, m_bRegex);
  DDX_CBIndex(dx, IDC_TYPE, m_nType);
}

void CKeyEditDlg::OnOK() {
  UpdateData(TRUE);
  if (m_strWord.empty()) {
    Warn(this, "敏感词不能为空");
    return;
  }
  EndDialog(IDOK);
}

// ----- CKeyFilterDlg -----

void CKeyFilterDlg::RegisterTemplate() {
  DialogTemplate t = Popup(IDD, "关键词屏蔽", 340, 180);
  t.items = {
      {"SysListView32", "", IDC_LIST, 10, 20, 260, 150, WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS},
      {"BUTTON", "增加", IDC_ADD, 280, 20, 50, 14, kButton},
      {"BUTTON", "编辑", IDC_EDIT, 280, 38, 50, 14, kButton},
      {"BUTTON", "删除", IDC_DELETE, 280, 56, 50, 14, kButton},
      {"BUTTON", "上传", IDOK, 280, 138, 50, 14, kOk},
      {"BUTTON", "取消", IDCANCEL, 280, 156, 50, 14, kButton},
  };
  RegisterDialogTemplate(t);
}

CKeyFilterDlg::CKeyFilterDlg(CXMPPClient* client, CWnd* parent) : CDialogXP(IDD, parent), client_(client) {
  Plain(*this, "关键词屏蔽");
  RegisterKitControlClasses();
  // Writes to key only after IDOK, so a cancelled edit leaves the caller's record untouched.
  editKey = [this](KeyInfo* key) {
    CKeyEditDlg dlg(this);
    dlg.m_strWord = key->value;
    dlg.m_bRegex = key->regex ? 1 : 0;
    dlg.m_nType = rooms::KeyTypeIndex(key->type);
    if (dlg.DoModal() != IDOK) return false;
    key->type = rooms::KeyTypeText(dlg.m_nType);
    key->value = dlg.m_strWord;
    key->regex = dlg.m_bRegex;
    return true;
  };
}

CListCtrl* CKeyFilterDlg::List() const { return dynamic_cast<CListCtrl*>(GetDlgItem(IDC_LIST)); }

BOOL CKeyFilterDlg::OnInitDialog() {
  CDialogXP::OnInitDialog();
  // The columns are set up here: without them the rows would not show.
  if (CListCtrl* list = List()) {
    list->SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    list->InsertColumn(0, "类型", LVCFMT_LEFT, 150);
    list->InsertColumn(1, "是否为正则表达式", LVCFMT_LEFT, 150);
    list->InsertColumn(2, "内容", LVCFMT_LEFT, 200);
  }
  return TRUE;
}

// Column 0 comes first: InsertItem creates the row, and SetItemText can only fill columns of a row
// that exists. KeyRow has to give at least three strings.
void CKeyFilterDlg::SetRow(int index, const KeyInfo& key, bool insert) {
  CListCtrl* list = List();
  if (!list) return;
  const std::vector<std::string> row = rooms::KeyRow(key);
  if (insert) list->InsertItem(index, row[0].c_str());
  else list->SetItemText(index, 0, row[0].c_str());
  list->SetItemText(index, 1, row[1].c_str());
  list->SetItemText(index, 2, row[2].c_str());
}

void CKeyFilterDlg::Clear() {
  keys_.clear();
  if (CListCtrl* list = List()) list->DeleteAllItems();
}

// Row i of the list shows keys_[i], and OnEdit and OnDelete rely on it. The first key makes the
// size 1 and goes to row 0. A sort style on the list would break the match.
void CKeyFilterDlg::Append(const KeyInfo& key) {
  keys_.push_back(key);
  SetRow(int(keys_.size()) - 1, key, true);
}

// The search starts before the first row. -1 means no selection or no list, and OnEdit and
// OnDelete refuse it.
int CKeyFilterDlg::Selected() const {
  CListCtrl* list = List();
  return list ? list->GetNextItem(-1, LVNI_SELECTED) : -1;
}

void CKeyFilterDlg::OnAdd() {
  KeyInfo key;
  key.type = rooms::KeyTypeText(0);
  if (editKey && editKey(&key)) Append(key);
}

void CKeyFilterDlg::OnEdit() {
  const int index = Selected();
  if (index < 0 || index >= int(keys_.size())) {
    Warn(this, "请先选择一个敏感词");
    return;
  }
  // The editor works on a copy, so the vector and the row change together and only after OK.
  KeyInfo key = keys_[size_t(index)];
  if (!editKey || !editKey(&key)) return;
  keys_[size_t(index)] = key;
  SetRow(index, key, false);
}

void CKeyFilterDlg::OnDelete() {
  const int index = Selected();
  if (index < 0 || index >= int(keys_.size())) {
    Warn(this, "请先选择一个敏感词");
    return;
  }
  // Both sides lose the same index, so later entries move up together: with three keys, deleting 1
  // puts key 2 at position 1 in the vector and in the list.
  keys_.erase(keys_.begin() + index);
  if (CListCtrl* list = List()) list->DeleteItem(index);
}

void CKeyFilterDlg::OnOK() {
  // Additions, edits and deletions stay local until this point. The vector is sent as it stands,
  // even when it is empty.
  if (client_) client_->SetForbidKey(keys_);
  EndDialog(IDOK);
}

// Takes the three list buttons itself; OK, cancel and other notification codes go on to the base.
BOOL CKeyFilterDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (HIWORD(wParam) == BN_CLICKED) {
    switch (LOWORD(wParam)) {
      case IDC_ADD: OnAdd(); return TRUE;
      case IDC_EDIT: OnEdit(); return TRUE;
      case IDC_DELETE: OnDelete(); return TRUE;
      default: break;
    }
  }
  return CDialogXP::OnCommand(wParam, lParam);
}
