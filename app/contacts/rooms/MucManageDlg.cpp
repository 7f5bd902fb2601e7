/*
 * Drives the settings form from three static tables. A row ties a control id to a label and a
 * tag_RoomInfo member, and the same rows build the template and move values in DoDataExchange. The
 * two list boxes are outside the tables, so OnSetting and Apply handle them by hand. The
 * constructor's defaults fill the form until a reply arrives as WM_ROOM_SETTING; OnSetting then
 * replaces m_info with it. Apply goes the other way, from controls to the room store, and leaves
 * the dialog open.
 */
#include "app/contacts/rooms/MucManageDlg.h"

#include <vector>

#include "app/contacts/rooms/AdminLogic.h"
#include "xmpp/XMPPChatRoom.h"

namespace {

constexpr DWORD kEdit = WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;

struct TextField {
  int id;
  const char* label;
  std::string tag_RoomInfo::*field;
};
// Used for number boxes and check boxes alike, since both exchange an int. The member pointer
// names a field without a record, so the row is applied to m_info at exchange time.
struct IntField {
  int id;
  const char* label;
  int tag_RoomInfo::*field;
  bool check;
  int spin = 0;  // the arrows of a number box
};

const TextField kTexts[] = {
    {1004, "聊天室名称：", &tag_RoomInfo::roomname}, {1110, "聊天室分组：", &tag_RoomInfo::group},
    {1005, "聊天室描述：", &tag_RoomInfo::roomdesc}, {1007, "加入时的信息", &tag_RoomInfo::join},
    {1006, "离开时的信息", &tag_RoomInfo::leave},    {1008, "重命名的信息", &tag_RoomInfo::rename},
    {1009, "密码：", &tag_RoomInfo::roomsecret},
};
const IntField kNumbers[] = {
    {1010, "聊天室的最大人数(0:不限)", &tag_RoomInfo::maxusers, false, 1108},
    {1115, "聊天室的最少积分(0:不限)", &tag_RoomInfo::accessscore, false, 1111},
    {1116, "被禁止进入扣除的积分(0:不扣)", &tag_RoomInfo::forbiddenscore, false, 1113},
    {1011, "被踢时扣除的积分(0:不扣)", &tag_RoomInfo::kickscore, false, 1112},
};
const IntField kChecks[] = {
    {1094, "允许更改主题", &tag_RoomInfo::changesubject, true},
    {1104, "必须经过邀请才能进入", &tag_RoomInfo::inviteonly, true},
    {1098, "兼容GroupChat1.0版本", &tag_RoomInfo::legacy, true},
    {1105, "允许用户可以邀请", &tag_RoomInfo::allowinvites, true},
    {1103, "禁止私聊", &tag_RoomInfo::privmsg, true},
    {1107, "Enable Logging of Room Conversations", &tag_RoomInfo::enablelogging, true},
    {1100, "有限制(Make Room Moderated)", &tag_RoomInfo::moderatedroom, true},
    {1102, "在有限制的房间里默认用户均为参与者可发言", &tag_RoomInfo::defaulttype, true},
    {1106, "密码保护", &tag_RoomInfo::passwordprotected, true},
    {1095, "允许查询其他人的信息", &tag_RoomInfo::privacy, true},
    {1097, "公开聊天室", &tag_RoomInfo::publicroom, true},
    {1109, "永久存在", &tag_RoomInfo::persistentroom, true},
};

}  // namespace

void CMucManageDlg::RegisterTemplate() {
  static bool done = false;
  if (done) return;
  done = true;
  DialogTemplate t;
  t.id = IDD;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_CENTER;
  t.cx = 380;
  t.cy = 270;
  t.caption = "创建/加入聊天室";
  // Rows step by 17 on the left and 13 on the right. Seven text and four number rows bring y from
  // 22 to 209, just above the log format box fixed at 212. Twelve check boxes end at 178, which
  // puts the whois list at 200 to 226, above the buttons at 250. Added rows use up this room, and
  // the log format controls do not move with them.
  int y = 22;
  for (const TextField& f : kTexts) {
    t.items.push_back({"STATIC", f.label, -1, 10, y + 2, 60, 10, SS_LEFT});
    t.items.push_back({"EDIT", "", f.id, 72, y, 110, 13, kEdit | (f.id == 1009 ? ES_PASSWORD : 0)});
    y += 17;
  }
  for (const IntField& f : kNumbers) {
    t.items.push_back({"STATIC", f.label, -1, 10, y + 2, 120, 10, SS_LEFT});
    t.items.push_back({"EDIT", "", f.id, 132, y, 50, 13, kEdit | ES_NUMBER});
    y += 17;
  }
  y = 22;
  for (const IntField& f : kChecks) {
    t.items.push_back({"BUTTON", f.label, f.id, 192, y, 180, 11, WS_TABSTOP | BS_AUTOCHECKBOX});
    y += 13;
  }
  y += 2;
  t.items.push_back({"STATIC", "Affiliations that May Discover Real JIDs of Occupants", -1, 192, y, 180, 20, SS_LEFT});
  t.items.push_back({"LISTBOX", "", IDC_WHOIS, 192, y + 20, 180, 26, WS_TABSTOP | WS_BORDER | LBS_NOTIFY});
  t.items.push_back({"STATIC", "Logfile format", -1, 10, 214, 60, 10, SS_LEFT});
  t.items.push_back({"LISTBOX", "", IDC_LOGFORMAT, 72, 212, 110, 36, WS_TABSTOP | WS_BORDER | LBS_NOTIFY});
  t.items.push_back({"BUTTON", "设置", IDC_SET, 266, 250, 50, 14, WS_TABSTOP | BS_DEFPUSHBUTTON});
  t.items.push_back({"BUTTON", "返回", IDCANCEL, 322, 250, 50, 14, WS_TABSTOP | BS_PUSHBUTTON});
  RegisterDialogTemplate(t);
}

CMucManageDlg::CMucManageDlg(XMPPChatRoom* rooms, const char* roomJid, CWnd* parent)
    : CDialogXP(IDD, parent), m_strRoomJid(roomJid ? roomJid : ""), rooms_(rooms) {
  RegisterTemplate();
  SetFrameStyle(TRUE, FALSE, FALSE, FALSE, FALSE);
  SetResizable(FALSE);
  m_strTitle = "创建/加入聊天室";
  m_info.roomname = m_info.roomdesc = rooms::DefaultRoomName(m_strRoomJid);
  m_info.maxusers = 30;
  m_info.privacy = m_info.publicroom = m_info.persistentroom = 1;
  m_info.whois = "admins";
  m_info.logformat = "text";
}

BOOL CMucManageDlg::OnInitDialog() {
  CDialogXP::OnInitDialog();
  whois_.SubclassDlgItem(IDC_WHOIS, this);
  logFormat_.SubclassDlgItem(IDC_LOGFORMAT, this);
  for (const char* f : rooms::kLogFormats) logFormat_.AddString(f);
  logFormat_.SetCurSel(2);
  whois_.AddString("Room Owner and Admins Only");
  whois_.AddString("Any One");
  whois_.SetCurSel(0);
  for (const IntField& f : kNumbers) {
    // Held by pointer, so an attached spin keeps its address when the vector grows. If Attach
    // fails the spin is dropped, and Spin returns null for its id.
    auto spin = std::make_unique<CRoomSpin>();
    if (spin->Attach(GetDlgItem(f.id), f.spin)) spins_.push_back(std::move(spin));
  }
  UpdateData(FALSE);
  // Asked last, so the lists are filled and subclassed before an answer is put into them.
  if (rooms_) rooms_->GetSetting(m_strRoomJid.c_str());
  return TRUE;
}

CRoomSpin* CMucManageDlg::Spin(int id) const {
  for (const auto& spin : spins_)
    if (spin->GetDlgCtrlID() == id) return spin.get();
  return nullptr;
}

void CMucManageDlg::DoDataExchange(CDataExchange* dx) {
  CDialogXP::DoDataExchange(dx);
  for (const TextField& f : kTexts) DDX_Text(dx, f.id, m_info.*f.field);
  for (const IntField& f : kNumbers) DDX_Text(dx, f.id, m_info.*f.field);
  for (const IntField& f : kChecks) DDX_Check(dx, f.id, m_info.*f.field);
}

void CMucManageDlg::OnSetting(const char* roomJid, const tag_RoomInfo& info) {
  // The JID has to match as exact text, including case.
  if (!roomJid || m_strRoomJid != roomJid) return;
  m_info = info;
  if (whois_.m_hWnd) whois_.SetCurSel(rooms::WhoisIndex(info.whois, whois_.GetCurSel()));
  if (logFormat_.m_hWnd) {
    const std::vector<std::string> formats(rooms::kLogFormats, rooms::kLogFormats + 3);
    logFormat_.SetCurSel(rooms::LogFormatIndex(formats, info.logformat, logFormat_.GetCurSel()));
  }
  // This overwrites the boxes, so edits not yet sent are lost when a reply arrives.
  UpdateData(FALSE);
}

// The exchange does not cover the list boxes, so their values are read here into a local copy and
// m_info keeps its own whois and logformat. If the exchange fails, nothing is sent and m_info is
// returned. With no log format selected, an empty string is sent.
tag_RoomInfo CMucManageDlg::Apply() {
  if (!UpdateData(TRUE)) return m_info;
  tag_RoomInfo info = m_info;
  info.whois = rooms::WhoisValue(whois_.GetCurSel());
  std::string format;
  if (logFormat_.GetCurSel() >= 0) logFormat_.GetText(logFormat_.GetCurSel(), format);
  info.logformat = format;
  if (rooms_) rooms_->SetSetting(m_strRoomJid.c_str(), info);
  return info;
}

LRESULT CMucManageDlg::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  // Both parameters are raw pointers, so the message has to be sent, not posted; OnSetting copies
  // the record before it returns.
  if (msg == WM_ROOM_SETTING) {
    if (lParam) OnSetting(reinterpret_cast<const char*>(wParam), *reinterpret_cast<const tag_RoomInfo*>(lParam));
    return 0;
  }
  return CDialogXP::WindowProc(msg, wParam, lParam);
}

BOOL CMucManageDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (LOWORD(wParam) == IDC_SET && HIWORD(wParam) == BN_CLICKED) {
    Apply();
    return TRUE;
  }
  return CDialogXP::OnCommand(wParam, lParam);
}
