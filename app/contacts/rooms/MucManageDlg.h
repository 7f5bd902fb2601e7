// CMucManageDlg: the settings of one chat room. It asks the room store for
// the room's configuration when it opens, shows it when WM_ROOM_SETTING
// brings it, and sends the edited configuration with "设置".
//
// UI thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/contacts/rooms/RoomSpin.h"
#include "app/ui/Controls.h"
#include "app/uikit/DialogXP.h"
#include "xmpp/XMPPChatRoomListener.h"

class XMPPChatRoom;

// wParam: the room JID text; lParam: the tag_RoomInfo (valid during the call).
constexpr UINT WM_ROOM_SETTING = WM_USER + 108;

class CMucManageDlg : public CDialogXP {
 public:
  enum { IDD = 171, IDC_WHOIS = 1099, IDC_LOGFORMAT = 1101, IDC_SET = 1096 };
  CMucManageDlg(XMPPChatRoom* rooms, const char* roomJid, CWnd* parent = nullptr);
  static void RegisterTemplate();

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

  // A configuration arrived (ignored for another room).
  void OnSetting(const char* roomJid, const tag_RoomInfo& info);
  // "设置": reads the controls and sends the configuration; the record sent.
  tag_RoomInfo Apply();

  // The arrows of a number box by their own id (1108, 1111, 1112, 1113).
  CRoomSpin* Spin(int id) const;

  tag_RoomInfo m_info;  // the fields as the controls show them
  std::string m_strRoomJid;

 protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  XMPPChatRoom* rooms_;
  CListBox whois_, logFormat_;
  std::vector<std::unique_ptr<CRoomSpin>> spins_;
};
