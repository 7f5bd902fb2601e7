/*
 * Binds a room's message view to its member list and to the room store. CreateMembers must succeed
 * before member events and dialogs reach a list; until then those calls do nothing and return 0 or
 * false. CloseRoom needs just the store, so it also works for a view without a member list.
 */
#include "app/contacts/rooms/RoomViewPane.h"

#include <QFileInfo>

#include "app/contacts/rooms/ChatRoomDlg.h"
#include "app/contacts/rooms/ChatRoomMemberList.h"
#include "app/session/Globals.h"
#include "app/session/Neighbours.h"
#include "app/ui/Skin.h"
#include "app/ui/UiText.h"
#include "xmpp/XMPPClient.h"

namespace rooms {

namespace {

ViewBinding ProgramBinding() {
  ViewBinding b;
  // Before the globals exist the binding stays empty, and its null store makes CreateMembers and
  // CloseRoom refuse.
  if (!ShellGlobalsBuilt()) return b;
  b.store = g_xmpp_client.GetChatRoom();
  b.side = &ProgramRoomSide();
  b.icons = neighbours::MainWindow().PanelIcons();
  if (g_face_lists[0].GetCount() > 0) b.faces = &g_face_lists[0];
  return b;
}

}  // namespace

RoomViewPane::RoomViewPane(ViewBinding binding) : binding_(binding) {}

// Defined here because the header only forward-declares CChatRoomMemberList, and unique_ptr needs
// the full type to delete it.
RoomViewPane::~RoomViewPane() = default;

bool RoomViewPane::CreateMembers(CWnd* parent, UINT id) {
  // A second call is refused and leaves the first list in place.
  if (!binding_.store || members_) return false;
  if (!binding_.icons) {
    ownIcons_.Load(SkinFilePath("FunctionVessel\\Userlist\\Userlist.txt"));
    binding_.icons = &ownIcons_;
  }
  if (!binding_.faces) {
    // The skin's 16-pixel faces, in number order, as far as they go.
    for (int i = 0; i < 100; ++i) {
      const std::string path = GetAppFolder() + "\\Face\\16_" + std::to_string(i) + ".bmp";
      // The first missing number ends the loop: with 16_0 to 16_4 present and 16_5 absent, five
      // faces load, whatever higher numbers exist.
      if (!QFileInfo::exists(QString::fromStdString(NativePathFromAnsi(path)))) break;
      ownFaces_.LoadTransparent(path, RGB(255, 0, 255));
    }
    binding_.faces = &ownFaces_;
  }
  members_ = std::make_unique<CChatRoomMemberList>(binding_.icons, binding_.store);
  members_->SetSide(binding_.side);
  members_->SetFaces(binding_.faces);
  if (!members_->Create(WS_CHILD | WS_VISIBLE | TVS_NOHSCROLL, CRect(0, 0, 1, 1), parent, id)) {
    // Dropping the list lets a later call try again and keeps the forwarding methods away from a
    // control without a window.
    members_.reset();
    return false;
  }
  members_->Init();
  return true;
}

void RoomViewPane::Place(const RECT& rc) {
  if (members_ && members_->m_hWnd) members_->MoveWindow(CRect(rc));
}

void RoomViewPane::MemberJoined(const CJabberID& own, const char* nick, int icon, int image) {
  if (members_) members_->MemberJoined(own, nick, icon, image);
}

void RoomViewPane::MemberLeft(const CJabberID& room, const char* nick) {
  if (members_) members_->MemberLeft(room, nick);
}

int RoomViewPane::RunRightsDialog(CWnd* parent, const CJabberID& room) {
  return members_ ? members_->RunRightsDialog(parent, room) : 0;
}

bool RoomViewPane::RunForbidWordDialog(CWnd* parent, const CJabberID& room) {
  return members_ ? members_->RunForbidWordDialog(parent, room) : false;
}

bool RoomViewPane::CloseRoom(const CJabberID& room) {
  if (!binding_.store) return false;
  // The admin gets a side by reference, so NoRoomSide stands in when none is bound.
  RoomViewAdmin admin(*binding_.store, binding_.side ? *binding_.side : NoRoomSide());
  return admin.CloseRoom(room);
}

void RegisterRoomViewPane() {
  // The binding is made when a pane is requested, not at registration, so registering may come
  // before the globals are built.
  neighbours::SetRoomViewPaneFactory([] { return std::unique_ptr<IRoomViewPane>(new RoomViewPane(ProgramBinding())); });
}

}  // namespace rooms
