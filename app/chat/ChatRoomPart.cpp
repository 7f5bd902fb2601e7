/*
 * Decides which views get a room pane and which calls reach it. Create makes the pane or leaves it
 * null, and the later calls test that. The member and toolbar calls also test the kind, so a
 * kViewRoomOpen pane is placed and closed but gets neither.
 */
#include "app/chat/ChatRoomPart.h"

#include "app/chat/ChatLogic.h"

namespace {

// Dispatched like the toolbar's buttons, though no button carries it.
constexpr int kForbidWordCommand = 2013;

}  // namespace

void ChatRoomPart::Create(int kind, CWnd* view, UINT memberTreeId) {
  kind_ = kind;
  if (kind != kViewRoom && kind != kViewRoomOpen) return;
  pane_ = neighbours::MakeRoomViewPane();
  if (pane_ && kind == kViewRoom) pane_->CreateMembers(view, memberTreeId);
}

void ChatRoomPart::Place(const RECT& rc) {
  if (pane_) pane_->Place(rc);
}

void ChatRoomPart::MemberJoined(const CJabberID& own, const std::string& nick, int icon, int image) {
  if (kind_ == kViewRoom && pane_) pane_->MemberJoined(own, nick.c_str(), icon, image);
}

void ChatRoomPart::MemberLeft(const CJabberID& room, const std::string& nick) {
  if (kind_ == kViewRoom && pane_) pane_->MemberLeft(room, nick.c_str());
}

void ChatRoomPart::RunToolbar(int id, CWnd* view, const CJabberID& room) {
  if (kind_ != kViewRoom || !pane_) return;
  if (id == IDC_BTN_RIGHTS)
    pane_->RunRightsDialog(view, room);
  else if (id == kForbidWordCommand)
    pane_->RunForbidWordDialog(view, room);
}

void ChatRoomPart::Close(const CJabberID& room) {
  if (!pane_) return;
  pane_->CloseRoom(room);
  // Reset comes after CloseRoom, which still needs the pane; a second Close then does nothing.
  pane_.reset();
}
