// The room part of a message view: a chat room (kind 3) shows its members in
// the right pane and offers the rights dialog on its toolbar; a chat room or
// an information hall (kinds 3 and 5) closes the private chats with its
// members and leaves the room when the view closes. What it decides is the
// room view pane the rooms register (IRoomViewPane); other kinds have none,
// and every call does nothing.
#pragma once

#include <memory>
#include <string>

#include "app/session/Neighbours.h"

class ChatRoomPart {
 public:
  // Made for the view's kind; a room's member list is a child of view.
  void Create(int kind, CWnd* view, UINT memberTreeId);
  void Place(const RECT& rc);
  void MemberJoined(const CJabberID& own, const std::string& nick, int icon, int image);
  void MemberLeft(const CJabberID& room, const std::string& nick);
  // The rights button and the forbidden-word command of a room, over view.
  void RunToolbar(int id, CWnd* view, const CJabberID& room);
  // Leaves the room; the part is gone afterwards.
  void Close(const CJabberID& room);
  // The room view pane (null for other kinds and once closed).
  IRoomViewPane* Pane() { return pane_.get(); }

 private:
  int kind_ = 0;
  std::unique_ptr<IRoomViewPane> pane_;
};
