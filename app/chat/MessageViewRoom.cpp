// The room kinds of CMessageView: a chat room (kind 3) shows its members in
// the right pane and offers the rights dialog on its toolbar; a chat room or
// an information hall (kinds 3 and 5) closes the private chats with its
// members and leaves the room when the view closes. What the room part
// decides is the room view pane the rooms register (IRoomViewPane).
#include "app/chat/MessageView.h"

namespace {

// Dispatched like the toolbar's buttons, though no button carries it.
constexpr int kForbidWordCommand = 2013;

}  // namespace

void CMessageView::CreateRoomPart() {
  if (m_nKind != 3 && m_nKind != 5) return;
  m_room = neighbours::MakeRoomViewPane();
  if (m_room && m_nKind == 3) m_room->CreateMembers(this, IDC_MEMBER_TREE);
}

void CMessageView::PlaceRoomPart(const RECT& rc) {
  if (m_room) m_room->Place(rc);
}

void CMessageView::AddRoomMember(const std::string& nick, int icon, int image) {
  if (m_nKind != 3 || !m_room) return;
  m_room->MemberJoined(m_own, nick.c_str(), icon, image);
}

void CMessageView::RemoveRoomMember(const std::string& nick) {
  if (m_nKind != 3 || !m_room) return;
  m_room->MemberLeft(m_peer, nick.c_str());
}

void CMessageView::RunRoomToolbar(int id) {
  if (m_nKind != 3 || !m_room) return;
  if (id == IDC_BTN_RIGHTS) m_room->RunRightsDialog(this, m_peer);
  else if (id == kForbidWordCommand) m_room->RunForbidWordDialog(this, m_peer);
}

void CMessageView::CloseRoomPart() {
  if (!m_room) return;
  m_room->CloseRoom(m_peer);
  m_room.reset();
}
