/*
 * Builds the rooms panel, a caption over a tree of chat rooms, and connects room windows to the
 * running program. Clicks, keys and menu commands in the tree go to its model, and the tree then
 * applies the answer as hot row, repaint or opened room. Questions about login, the user's
 * identity and chat windows pass through a side object that the panel hands on to its tree. The
 * side must therefore be set before the panel window is created, as the factory at the end does.
 */
#include "app/contacts/rooms/ChatRoomDlg.h"
#include "app/contacts/rooms/RoomViewPane.h"

#include "app/session/ChatHost.h"
#include "app/session/Globals.h"
#include "app/session/MessageViewList.h"
#include "app/session/PendingMsgList.h"
#include "app/session/ShellHelpers.h"
#include "app/ui/Services.h"
#include "app/ui/Skin.h"
#include "app/uikit/Buttons.h"
#include "app/contacts/rooms/GroupChatDialogs.h"
#include "app/contacts/rooms/RoomMenus.h"
#include "xmpp/XMPPChatRoom.h"
#include "xmpp/XMPPClient.h"

namespace {

const char* const kTitle = "  请选择聊天室";

// Runs inside the dialog constructor's base initializer, so the template is registered before
// CDialog receives its id. The static flag makes later panels reuse the first registration.
void RegisterPanelTemplate() {
  static bool done = false;
  if (done) return;
  done = true;
  DialogTemplate t;
  t.id = int(CChatRoomDlg::kTemplate);
  t.style = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | DS_CONTROL;
  t.cx = 160;
  t.cy = 240;
  t.fontFace = "System";
  t.pointSize = 10;
  t.items = {{"STATIC", "", CChatRoomDlg::kStackId, 0, 0, 160, 240, WS_VISIBLE}};
  RegisterDialogTemplate(t);
}

}  // namespace

// ----- CChatRoomList -----

CChatRoomList::CChatRoomList(CIconMap* icons, XMPPChatRoom* rooms)
    : icons_(icons), rooms_(rooms), model_(*this, *rooms) {}

// Needs the icon map to be loaded already, because the pictures are looked up by name here and the
// resulting indices are handed to the model.
void CChatRoomList::SetUp() {
  SetItemHeight(22);
  if (icons_) {
    SetImageList(icons_->GetImageList(), 0);
    SetCheckImages(icons_->Find("Check"), icons_->Find("MCheck"));
    rooms::RoomTree::Icons icons;
    icons.chatRoom = icons_->Find("chat_room");
    icons.infoHall = icons_->Find("info_hall");
    icons.expand = icons_->Find("chatroom_expand");
    icons.fold = icons_->Find("chatroom_fold");
    model_.SetIcons(icons);
  }
}

BOOL CChatRoomList::OnReflectedNotify(NMHDR* hdr, LRESULT* result) {
  // A notification that RouteTreeClicks takes ends here; the rest goes on to the base tree.
  if (rooms::RouteTreeClicks(hdr, result, [this] { OnClick(); }, [this] { OnRightClick(); })) return TRUE;
  return CTreeCtrlEx::OnReflectedNotify(hdr, result);
}

void CChatRoomList::OnClick() {
  const POINT p = rooms::ClientCursor(this);
  HTREEITEM item = HitTestRow(p.x, p.y);
  if (!item) return;
  SelectItem(item);
  // A group row is toggled by the model and loses the hot mark. Otherwise the row's data decides:
  // a nonzero value is the room's key and becomes the hot item, and 0 changes nothing further.
  if (model_.ToggleGroup(item)) {
    ClearHotItem();
    Invalidate();
  } else if (GetItemData(item) != 0) {
    SetHotItem(int(GetItemData(item)));
  }
}

rooms::MenuPlan CChatRoomList::MenuAt(CPoint point) {
  HTREEITEM item = HitTestRow(point.x, point.y);
  if (!item) return rooms::MenuPlan{};
  // The row is selected before the menu is built because the enter command later acts on the
  // selected item, not on the point clicked.
  SelectItem(item);
  // Only a row below a parent can be hot; a top-level row clears the mark.
  if (GetParentItem(item)) SetHotItem(int(GetItemData(item)));
  else ClearHotItem();
  return model_.Menu(LoggedIn(), item);
}

void CChatRoomList::OnRightClick() {
  const POINT client = rooms::ClientCursor(this);
  rooms::TrackMenuPlan(this, icons_, MenuAt(CPoint(client.x, client.y)));
}

BOOL CChatRoomList::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  // Menu commands arrive with a zero lParam and a zero high word. That test keeps control
  // notifications with the same id out, and they go to the base class.
  if (lParam == 0 && HIWORD(wParam) == 0 && (id == rooms::kCmdRefreshRooms || id == rooms::kCmdEnterRoom)) {
    if (id == rooms::kCmdRefreshRooms) rooms_->BrowseRooms();
    else OpenItem(GetSelectedItem());
    return TRUE;
  }
  return CTreeCtrlEx::OnCommand(wParam, lParam);
}

void CChatRoomList::OpenItem(HTREEITEM item) {
  // Item data of 0 means there is no room to open, so double clicks, Enter commands and keys can
  // all call this without checking the row first.
  if (!item || GetItemData(item) == 0) return;
  model_.OpenRoom(DWORD(GetItemData(item)), Side());
}

void CChatRoomList::OnLButtonDblClk(UINT, CPoint point) {
  HTREEITEM item = HitTestRow(point.x, point.y);
  if (!item) return;
  SelectItem(item);
  OpenItem(item);
}

BOOL CChatRoomList::PreTranslateMessage(MSG* msg) {
  if (msg && msg->message == WM_KEYDOWN) {
    // The model only describes what the key should do. The hot mark is applied first, then the
    // repaint, then the opening, and eaten alone decides whether the key stops here; a step may
    // open a room and still let the key through.
    const rooms::RoomTree::KeyStep step = model_.OnKey(UINT(msg->wParam), GetSelectedItem());
    if (step.hot == rooms::RoomTree::KeyStep::kSet) SetHotItem(int(step.hotData));
    else if (step.hot == rooms::RoomTree::KeyStep::kClear) ClearHotItem();
    if (step.redraw) Invalidate();
    if (step.open) OpenItem(GetSelectedItem());
    if (step.eaten) return TRUE;
  }
  return CTreeCtrlEx::PreTranslateMessage(msg);
}

// ----- CChatRoomDlg -----

CChatRoomDlg::CChatRoomDlg(XMPPChatRoom* rooms, CWnd* parent)
    : CDialog((RegisterPanelTemplate(), kTemplate), parent), rooms_(rooms) {}

// Destroys the window while the panel's own members, such as the stack and the icon map, still
// exist.
CChatRoomDlg::~CChatRoomDlg() {
  if (m_hWnd) DestroyWindow();
}

BOOL CChatRoomDlg::Create(CWnd* parent) { return CDialog::Create(kTemplate, parent); }

BOOL CChatRoomDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // Attaches m_stack to the STATIC control from the template. Until this has run, OnSize and Tree
  // see no stack window and return early.
  m_stack.SubclassDlgItem(kStackId, this);
  CRect client;
  GetClientRect(&client);
  m_stack.MoveWindow(client);
  // Loaded before the tree is made, since SetUp below takes its image list and icon indices from
  // this map.
  m_icons.Load(SkinFilePath("FunctionVessel\\Userlist\\Userlist.txt"));
  auto* caption = new CRubricWnd;
  caption->Create(kTitle, WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), &m_stack, 0);
  caption->SetFont(GetFont());
  auto* tree = new CChatRoomList(&m_icons, rooms_);
  tree->SetSide(side_);
  tree->Create(WS_CHILD | TVS_NOHSCROLL, CRect(0, 0, client.Width(), 10), &m_stack, 1);
  tree->SetFont(GetFont());
  tree->SetUp();
  m_stack.AddPane(caption, tree);
  return TRUE;
}

void CChatRoomDlg::OnSize(UINT type, int cx, int cy) {
  CDialog::OnSize(type, cx, cy);
  if (!m_stack.m_hWnd) return;
  m_stack.MoveWindow(0, 0, cx, cy);
  m_stack.Invalidate();
}

BOOL CChatRoomDlg::PreTranslateMessage(MSG* msg) {
  // Tab, Enter and Escape neither move the focus nor close the panel.
  if (msg->wParam == 9 || msg->wParam == 13 || msg->wParam == 27) return FALSE;
  return CDialog::PreTranslateMessage(msg);
}

CChatRoomList* CChatRoomDlg::Tree() const {
  if (!m_stack.m_hWnd) return nullptr;
  // The tree is fetched from the stack's first pane on each call instead of being kept in a
  // member. The result is null before the dialog is initialised, so callers must test it.
  return dynamic_cast<CChatRoomList*>(m_stack.GetPaneWnd(0));
}

void CChatRoomDlg::RefreshRooms() {
  if (CChatRoomList* tree = Tree()) tree->Refill();
}

void CChatRoomDlg::AskRoomPassword(const std::string& roomJid) {
  rooms::IRoomSide& side = side_ ? *side_ : rooms::NoRoomSide();
  if (roomJid.empty() || !side.LoggedIn()) return;
  // One password dialog: the one that runs comes forward.
  if (BringModalForward(CCreateGroupChat::IDD)) return;
  // The room refused the entry for want of its password (none, or a wrong
  // one): said first, then the password is asked for.
  ShowMessageBox(this, "聊天室有密码保护，请输入正确的密码", "Zavi", MB_OK | MB_ICONWARNING);
  // The message box runs its own message loop, so the login may have ended while it was open; the
  // state is checked again before the dialog asks for the user's nick and face.
  if (!side.LoggedIn()) return;
  CCreateGroupChat ask(rooms_, side.OwnNick(), side.OwnFace());
  ask.SetRoom(roomJid);
  ask.DoModal();
}

namespace rooms {

namespace {

class ProgramSide final : public IRoomSide {
 public:
  // The globals check comes first so that the client is not touched before the shell has built it.
  bool LoggedIn() override { return ShellGlobalsBuilt() && g_xmpp_client.GetMurState() == eLoggedIn; }
  std::string OwnUser() override {
    const char* user = ShellGlobalsBuilt() ? g_xmpp_client.GetUser() : nullptr;
    // A null user becomes an empty string, as a std::string must not be built from a null pointer.
    return std::string(user ? user : "");
  }
  int OwnFace() override { return int(g_user_record.Face); }
  std::string OwnNick() override {
    CJabberID own;
    own.SetUser(OwnUser().c_str());
    return GetDisplayName(own);
  }
  HWND FindChatFrame(const CJabberID& jid) override {
    CMessageViewList* windows = neighbours::ChatHost().WindowList();
    IMessageView* view = windows ? windows->Find(jid, kRegistryChat, 1) : nullptr;
    return view ? view->GetFrame() : nullptr;
  }
  HWND OpenPrivateChat(const CJabberID& jid) override {
    // What the member said privately while no window showed it waits: the
    // chat opens with it, as from the tray, and it waits no more.
    CPendingMsgList* pending = neighbours::ChatHost().PendingList();
    const int at = pending ? pending->FindJid(jid, kRegistryChat) : -1;
    // Both ids stay -1 when nothing is waiting for this member. They are read before the window is
    // created, and the waiting entry is removed only once a view exists, so a failed creation
    // leaves it in the list.
    const int first = at >= 0 ? pending->GetFirstIdAt(at) : -1, last = at >= 0 ? pending->GetLastIdAt(at) : -1;
    IMessageView* view = neighbours::CreateChatWindow(jid, kViewPrivate, first, last, nullptr);
    if (!view) return nullptr;
    view->SetPeer(g_jid);
    if (at >= 0) {
      pending->RemoveByJid(jid, kRegistryChat);
      // The host is told only when this removal took the last waiting entry.
      if (pending->GetCount() == 0) neighbours::ChatHost().PendingEmptied();
    }
    return view->GetFrame();
  }
  // Posted, not sent, so the call returns without waiting for the frame to act.
  void PostShow(HWND frame) override { ::PostMessage(frame, WM_CHAT_SHOW_REQUEST, kChatShow, 1); }
  void CloseChat(HWND frame, const CJabberID& jid) override {
    ::PostMessage(frame, WM_CHAT_SHOW_REQUEST, kChatClose, kChatCloseAsk);
    if (CMessageViewList* windows = neighbours::ChatHost().WindowList()) windows->Remove(jid, kRegistryChat);
  }
  bool AddContact(const std::string& jid) override {
    ::AddContact(jid.c_str(), nullptr, 1);
    return true;
  }
  bool ShowCard(const std::string& number, POINT at) override {
    neighbours::MainWindow().ShowContactCard(number, &at, 0);
    return true;
  }
};

}  // namespace

IRoomSide& ProgramRoomSide() {
  // One instance, built on first use and kept until the program ends, so panels can hold a plain
  // pointer to it.
  static ProgramSide side;
  return side;
}

void InstallRoomPanel(CXMPPClient* client) {
  if (!client) {
    neighbours::SetRoomPanelFactory(nullptr);
    neighbours::SetRoomViewPaneFactory(nullptr);
    return;
  }
  RegisterRoomViewPane();
  // The lambda keeps the client pointer itself, so the client must outlive the registration;
  // calling InstallRoomPanel with null removes both factories.
  neighbours::SetRoomPanelFactory([client](CWnd* parent) -> IRoomPanel* {
    auto* panel = new CChatRoomDlg(client->GetChatRoom(), parent);
    panel->SetSide(&ProgramRoomSide());
    // If the window cannot be created the panel is deleted here and the shell gets null, so no
    // half-built panel is handed out.
    if (!panel->Create(parent)) {
      delete panel;
      return nullptr;
    }
    return panel;
  });
}

}  // namespace rooms
