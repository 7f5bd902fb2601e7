// CInfoCenterDlg: the top-level window of one conversation, a modeless
// skinned dialog that owns one CMessageView, titles itself after the
// conversation, flashes when something arrives while it is not active, and
// asks before it closes while a voice message plays or a file transfers.
// Other windows drive it only with WM_CHAT_SHOW (WM_USER+110, posted): 1
// shows or raises it, 2 hides it, 3 closes it (with the question); and
// WM_CHAT_CLOSE (WM_USER+117). It deletes itself when destroyed. UI thread.
#pragma once

#include "app/chat/ChatLogic.h"
#include "app/chat/MessageView.h"
#include "app/uikit/DialogXP.h"

constexpr UINT WM_CHAT_SHOW = WM_USER + 110;
constexpr UINT WM_CHAT_CLOSE = WM_USER + 117;
constexpr WPARAM kChatShowRaise = 1;
constexpr WPARAM kChatShowHide = 2;
constexpr WPARAM kChatShowClose = 3;
constexpr UINT IDD_INFO_CENTER = 154;
constexpr UINT_PTR kFlashTimer = 4004;

class CInfoCenterDlg : public CDialogXP {
  Q_OBJECT

 public:
  CInfoCenterDlg(const CJabberID& peer, int kind, int firstId, int lastId, CWnd* parent);
  ~CInfoCenterDlg() override;

  // Creates the window from template 154 (modeless, hidden).
  BOOL CreateFrame();
  CMessageView& View() { return m_view; }
  int GetKind() const { return m_nKind; }
  const FlashCounter& Flash() const { return m_flash; }
  // The show request's handler; answers 0.
  LRESULT OnShowRequest(WPARAM code, LPARAM lParam);

  BOOL OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override;

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnTimer(UINT_PTR id) override;
  void OnActivate(UINT state, CWnd* other, BOOL minimized) override;
  void OnDestroy() override;
  void PostNcDestroy() override;

 private:
  // Closes; asking first unless forced (the registry let go of the window at
  // log-off).
  void CloseRequest(bool ask);
  bool IsRegistered();
  RECT ViewRect() const;
  // Moves a new window off the corners of the conversation windows on
  // screen (PlaceChatWindow).
  void PlaceAmongOthers();
  void SetProgramIcons();

  CMessageView m_view;
  CJabberID m_peer;
  int m_nMinWidth = 0;
  int m_nMinHeight = 0;
  ImageList m_caption;
  int m_nKind;
  int m_nFirstId;
  int m_nLastId;
  FlashCounter m_flash;
};
