// RoomViewPane: what a room window's message view keeps of its room: the
// member pane (CChatRoomMemberList) at the right of a chat room (view kind
// 3), and the room store and program it is bound to. The view forwards the
// room's member events, its rights and filtered-word commands and its
// closing (kinds 3 and 5) to it.
//
// The binding comes from a source that tests may replace; by default it is
// the program's client, the top panel's icon map and the 16-pixel faces.
//
// UI thread only.
#pragma once

#include <functional>
#include <memory>

#include "app/contacts/rooms/RoomLogic.h"
#include "app/session/Neighbours.h"
#include "app/ui/ImageList.h"

class CChatRoomMemberList;
class CWnd;
class XMPPChatRoom;

namespace rooms {

struct ViewBinding {
  XMPPChatRoom* store = nullptr;  // null: the view has no room part
  IRoomSide* side = nullptr;  // null: nothing is asked of the program
  CIconMap* icons = nullptr;   // null: the pane loads the skin's icon manifest
  ImageList* faces = nullptr;  // null: the pane loads the skin's 16-pixel faces
};

class RoomViewPane final : public IRoomViewPane {
 public:
  explicit RoomViewPane(ViewBinding binding);
  ~RoomViewPane() override;
  RoomViewPane(const RoomViewPane&) = delete;
  RoomViewPane& operator=(const RoomViewPane&) = delete;

  bool Bound() const { return binding_.store != nullptr; }
  // Creates the member list as a child of parent (hidden until placed).
  bool CreateMembers(CWnd* parent, UINT id) override;
  // Null before CreateMembers.
  CChatRoomMemberList* Members() { return members_.get(); }
  void Place(const RECT& rc) override;

  void MemberJoined(const CJabberID& own, const char* nick, int icon, int image) override;
  void MemberLeft(const CJabberID& room, const char* nick) override;
  // The rights dialog; on OK one request per number. The requests sent.
  int RunRightsDialog(CWnd* parent, const CJabberID& room) override;
  bool RunForbidWordDialog(CWnd* parent, const CJabberID& room) override;
  // Closes the private chats with the room's members and leaves the room.
  bool CloseRoom(const CJabberID& room) override;

 private:
  ViewBinding binding_;
  CIconMap ownIcons_;
  ImageList ownFaces_;
  std::unique_ptr<CChatRoomMemberList> members_;
};

// Registers the pane with the chat windows' room views, bound to the
// program's rooms, room side, icons and faces. Tests register their own
// factory (neighbours::SetRoomViewPaneFactory) with a binding of theirs.
void RegisterRoomViewPane();

}  // namespace rooms
