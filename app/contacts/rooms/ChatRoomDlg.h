// CChatRoomDlg: the rooms tab of the main window's top panel, one pane whose
// title strip reads "  请选择聊天室" over CChatRoomList, the tree of the
// service's chat rooms by group with their counts. From the tree the user
// refreshes the list and enters a room; what the tree holds and decides is
// rooms::RoomTree (RoomLogic.h).
//
// UI thread only.
#pragma once

#include "app/contacts/rooms/RoomLogic.h"
#include "app/session/Neighbours.h"
#include "app/ui/Dialog.h"
#include "app/ui/ImageList.h"
#include "app/uikit/Panes.h"
#include "app/uikit/TreeCtrlEx.h"

class CXMPPClient;
class XMPPChatRoom;

class CChatRoomList : public CTreeCtrlEx {
 public:
  CChatRoomList(CIconMap* icons, XMPPChatRoom* rooms);

  // What the list asks of the program (not owned; null: nothing).
  void SetSide(rooms::IRoomSide* side) { side_ = side; }
  // Item height 22, the icon map's pictures and the check and group images.
  void SetUp();
  rooms::RoomTree& Model() { return model_; }
  void Refill() { model_.Refill(); Invalidate(); }

  BOOL OnReflectedNotify(NMHDR* hdr, LRESULT* result) override;
  BOOL PreTranslateMessage(MSG* msg) override;
  // The menu that a right click at a client point opens (tests).
  rooms::MenuPlan MenuAt(CPoint point);
  // Opens the room of an item.
  void OpenItem(HTREEITEM item);

 protected:
  void OnLButtonDblClk(UINT flags, CPoint point) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  void OnClick();
  void OnRightClick();
  rooms::IRoomSide& Side() const { return side_ ? *side_ : rooms::NoRoomSide(); }
  bool LoggedIn() const { return Side().LoggedIn(); }

  CIconMap* icons_;
  XMPPChatRoom* rooms_;
  rooms::RoomTree model_;
  rooms::IRoomSide* side_ = nullptr;
};

class CChatRoomDlg : public CDialog, public IRoomPanel {
 public:
  static constexpr UINT kTemplate = 207;
  static constexpr int kStackId = 1125;

  CChatRoomDlg(XMPPChatRoom* rooms, CWnd* parent = nullptr);
  ~CChatRoomDlg() override;

  BOOL Create(CWnd* parent);
  using CDialog::Create;
  // What the panel and its list ask of the program (not owned; null:
  // nothing).
  void SetSide(rooms::IRoomSide* side) { side_ = side; }
  CChatRoomList* Tree() const;

  // ----- the shell's interface -----
  CWnd* GetWnd() override { return this; }
  void RefreshRooms() override;
  void AskRoomPassword(const std::string& roomJid) override;

  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* msg) override;

 protected:
  void OnSize(UINT type, int cx, int cy) override;

 private:
  XMPPChatRoom* rooms_;
  CStackedWndCtrl m_stack;
  CIconMap m_icons;
  rooms::IRoomSide* side_ = nullptr;
};

namespace rooms {
// The room windows' side in the running program: the XMPP client's state,
// the user's own record, the session's chat windows and the main window's
// flows.
IRoomSide& ProgramRoomSide();
// Registers the rooms tab with the shell: the panels it makes list the
// client's rooms (null unregisters).
void InstallRoomPanel(CXMPPClient* client);
}  // namespace rooms
