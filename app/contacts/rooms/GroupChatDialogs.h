// The dialogs that join or create a room by typing its name, and the
// operator dialogs: a timed online notice, a broadcast, a raw packet and
// account kick-off. Their decisions are in AdminLogic.h.
//
// UI thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/uikit/DialogXP.h"
#include "xmpp/XMPPServiceTypes.h"

class CListCtrl;

class XMPPChatRoom;
class XMPPRoster;
class CXMPPClient;

// "加入/新建聊天室": room name, server, nickname and password; "加入"
// enters room@server.
class CCreateGroupChat : public CDialogXP {
 public:
  enum { IDD = 130, IDC_ROOM = 1000, IDC_SERVER = 1111, IDC_NICK = 1002, IDC_PASSWORD = 1003 };
  // The user's own nickname and face index come with the room store.
  CCreateGroupChat(XMPPChatRoom* rooms, std::string ownNick, int ownFace, CWnd* parent = nullptr);
  static void RegisterTemplate();
  // Asks for the password of a known room: its name and server filled in,
  // the password box with the focus.
  void SetRoom(const std::string& roomJid);
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnOK() override;

  std::string m_strNick, m_strPassword, m_strRoom, m_strServer;

 private:
  XMPPChatRoom* rooms_;
  int face_;
  bool askPassword_ = false;
};

// "创建新房间": IDOK accepts the default settings, IDCANCEL configures.
class CCreateRoomDlg : public CDialogXP {
 public:
  enum { IDD = 170 };
  explicit CCreateRoomDlg(CWnd* parent = nullptr);
  static void RegisterTemplate();
};

// "增加上线通知": the caller sends what it returns after IDOK.
class CAddNotify : public CDialogXP {
 public:
  enum { IDD = 175, IDC_TITLE = 1075, IDC_LINK = 1078, IDC_CONTENT = 1076, IDC_EXPIRE = 1077, IDC_TERMINAL = 1022 };
  explicit CAddNotify(CWnd* parent = nullptr);
  static void RegisterTemplate();
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnOK() override;

  std::string m_strContent, m_strTitle, m_strLink;
  int m_nExpireHours = 48;
  std::string m_strTerminal;
};

// A text box and a command that hands its text to the client.
class COperatorTextDlg : public CDialogXP {
 public:
  void DoDataExchange(CDataExchange* dx) override;
  std::string m_strText;

 protected:
  COperatorTextDlg(UINT templateId, int textId, const char* title, CXMPPClient* client, CWnd* parent);
  CXMPPClient* client_;
  int textId_;
};

// "广播信息": broadcasts a text to every user of the service.
class CBroadCastDlg : public COperatorTextDlg {
 public:
  enum { IDD = 184, IDC_TEXT = 1012 };
  CBroadCastDlg(CXMPPClient* client, CWnd* parent = nullptr) : COperatorTextDlg(IDD, IDC_TEXT, "广播信息", client, parent) {}
  static void RegisterTemplate();
  void OnOK() override;
};

// "发送命令": sends a raw packet and stays open for the next.
class CSendXmlDlg : public COperatorTextDlg {
 public:
  enum { IDD = 194, IDC_TEXT = 1016 };
  CSendXmlDlg(CXMPPClient* client, CWnd* parent = nullptr) : COperatorTextDlg(IDD, IDC_TEXT, "发送命令", client, parent) {}
  static void RegisterTemplate();
  void OnOK() override;
};

// "封号/解封": queries, bans or unbans an account by number.
class CKickoffDlg : public CDialogXP {
 public:
  enum { IDD = 178, IDC_NUMBER = 1064, IDC_ACTION = 1082 };
  CKickoffDlg(XMPPRoster* roster, CWnd* parent = nullptr);
  static void RegisterTemplate();
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnOK() override;
  int m_nAction = 0;
  std::string m_strNumber;

 private:
  XMPPRoster* roster_;
};

// "敏感词编辑": one forbidden word, its type and whether it is a pattern.
class CKeyEditDlg : public CDialogXP {
 public:
  enum { IDD = 181, IDC_TYPE = 1022, IDC_REGEX = 1088, IDC_WORD = 1076 };
  explicit CKeyEditDlg(CWnd* parent = nullptr);
  static void RegisterTemplate();
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnOK() override;
  std::string m_strWord;
  int m_bRegex = 0;
  int m_nType = 0;
};

// "关键词屏蔽": the service's forbidden words, edited and uploaded whole.
class CKeyFilterDlg : public CDialogXP {
 public:
  enum { IDD = 180, IDC_LIST = 1003, IDC_ADD = 1070, IDC_EDIT = 1016, IDC_DELETE = 1115 };
  CKeyFilterDlg(CXMPPClient* client, CWnd* parent = nullptr);
  static void RegisterTemplate();
  BOOL OnInitDialog() override;
  void OnOK() override;

  void Clear();
  void Append(const KeyInfo& key);
  // The entry editor (a CKeyEditDlg unless replaced, e.g. by tests): fills
  // key and answers true on OK.
  std::function<bool(KeyInfo* key)> editKey;
  void OnAdd();
  void OnEdit();
  void OnDelete();
  CListCtrl* List() const;
  const std::vector<KeyInfo>& Keys() const { return keys_; }

 protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  void SetRow(int index, const KeyInfo& key, bool insert);
  int Selected() const;
  CXMPPClient* client_;
  std::vector<KeyInfo> keys_;
};
