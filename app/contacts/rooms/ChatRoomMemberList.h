// CChatRoomMemberList: the member pane of a chat-room window. One row per
// member present, with the member's face, a role mark (owner, admin,
// moderator) at the right and a mute mark over the face; its menu opens a
// private chat, adds the member as a contact, mutes locally, kicks and bans.
// The list keeps no member data of its own: every command looks the member
// up again in the room store by the row's nickname (rooms::MemberRows).
//
// How a room window embeds it:
//   auto* list = new CChatRoomMemberList(&topPanel->IconMap(), client->GetChatRoom());
//   list->SetSide(&rooms::ProgramRoomSide());  // ChatRoomDlg.h
//   list->SetFaces(&g_face_lists[0]);
//   list->Create(WS_CHILD | WS_VISIBLE | TVS_NOHSCROLL, rect, this, id);
//   list->Init();
//   list->SetOwnRights(roomJid, role, affiliation);   // on the own presence
//   then CMessageView::AddRoomMember / RemoveRoomMember of a room view:
//   list->MemberJoined(ownIdentity, nick, icon, image);  // own: room/own nick
//   list->MemberLeft(peer, nick);    // also closes the private chat
//   and its rights button (2014): list->RunRightsDialog(this, peer);
//
// UI thread only.
#pragma once

#include "app/contacts/rooms/RoomLogic.h"
#include "app/ui/ImageList.h"
#include "app/uikit/TreeCtrlEx.h"

class XMPPChatRoom;

class CChatRoomMemberList : public CTreeCtrlEx {
 public:
  CChatRoomMemberList(CIconMap* icons, XMPPChatRoom* rooms);
  ~CChatRoomMemberList() override;

  // What the list asks of the program (not owned; null: nothing).
  void SetSide(rooms::IRoomSide* side) { side_ = side; }
  // The 16-pixel face pictures (the program's first face list).
  void SetFaces(ImageList* faces) { faces_ = faces; }
  rooms::MemberRows& Model() { return model_; }

  void Init();
  void SetOwnRights(const char* roomJid, const char* role, const char* affiliation) {
    model_.SetOwnRights(roomJid, role, affiliation);
  }
  void AddMember(const char* nick, int face, int ignored);
  void RemoveMember(const char* nick);

  // ----- what a room window forwards (rooms::RoomViewAdmin) -----
  void MemberJoined(const CJabberID& own, const char* nick, int icon, int image);
  void MemberLeft(const CJabberID& room, const char* nick);
  // The authority dialog with parent; on OK one request per number. The
  // requests sent.
  int RunRightsDialog(CWnd* parent, const CJabberID& room);
  // The filtered-word dialog (CEditDlg mode 1); on OK a non-empty word is
  // added to the room.
  bool RunForbidWordDialog(CWnd* parent, const CJabberID& room);

  // The menu a right click on an item opens (tests), and running a command
  // on the selected row.
  rooms::MenuPlan MenuFor(HTREEITEM item);
  bool RunCommand(UINT id);

  void DrawItemImage(TreeDrawContext& ctx, const CRect& rect, HTREEITEM item) override;
  void DrawClientIcon(TreeDrawContext& ctx, const CRect& rect, HTREEITEM item, int& width) override;
  BOOL OnReflectedNotify(NMHDR* hdr, LRESULT* result) override;

 protected:
  void OnLButtonDblClk(UINT flags, CPoint point) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  void OnClick();
  void OnRightClick();
  rooms::IRoomSide& Side() const { return side_ ? *side_ : rooms::NoRoomSide(); }
  std::string OwnUser() const { return Side().OwnUser(); }
  rooms::RoomViewAdmin Admin() const { return rooms::RoomViewAdmin(*rooms_, Side()); }

  CIconMap* icons_;
  XMPPChatRoom* rooms_;
  ImageList* faces_ = nullptr;
  rooms::MemberRows model_;
  rooms::IRoomSide* side_ = nullptr;
};
