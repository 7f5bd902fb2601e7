// The top panel: the logged-in face of the main window. The own information
// area (avatar, nickname, presence label, location icon, signature), the
// tabs with the contact panel, the chat-room pane and the community page,
// and the bottom bar with the main menu button, "设置" and "添加". It owns
// the status menu and the main menu.
#pragma once

#include <QPointer>
#include <memory>
#include <string>
#include <vector>

#include "app/ui/Controls.h"
#include "app/ui/ImageList.h"
#include "app/ui/Wnd.h"
#include "app/uikit/Buttons.h"
#include "app/uikit/MenuEx.h"
#include "app/uikit/Panes.h"

class ICmsPage;
class IContactPanel;
class IRoomPanel;

// Commands of the status menu and the main menu.
constexpr UINT ID_STATUS_ONLINE = 12787;
constexpr UINT ID_STATUS_BUSY = 12793;
constexpr UINT ID_STATUS_INVISIBLE = 32830;
constexpr UINT ID_STATUS_AWAY = 12792;
constexpr UINT ID_STATUS_OFFLINE = 12791;
constexpr UINT ID_STATUS_SETTINGS = 32806;
constexpr UINT ID_AUTOREPLY_FIRST = 5000;
constexpr UINT ID_MENU_POSITION = 32815;
constexpr UINT ID_MENU_MYSPACE = 32822;
constexpr UINT ID_MENU_HOME = 32823;
constexpr UINT ID_MENU_FRIENDS = 32824;
constexpr UINT ID_MENU_FIND_ONLINE = 32817;
constexpr UINT ID_MENU_HISTORY = 32818;
constexpr UINT ID_MENU_LOGOFF = 9004;
constexpr UINT ID_MENU_HELP = 57670;
constexpr UINT ID_MENU_ABOUT = 12778;
constexpr UINT ID_MENU_EXIT = 9006;
constexpr UINT kMsgMenuButton = 1138;
constexpr UINT kMsgAdd = 1139;
constexpr UINT kMsgSettings = 1140;

// What the presence commands publish: the show value and status (or none).
struct PresenceCommand {
  bool publish = false;    // send the own presence
  int show = 0;            // the value sent and the new shown state
  bool relogin = false;    // log in again (the "上线" of a disconnected user)
  bool askLogout = false;  // "脱机": ask, then log out
  int newShown = -1;       // the shown state afterwards (-1 unchanged)
  int chosenReply = -2;    // the chosen automatic reply afterwards (-2 unchanged)
};
// The decision of one status-menu command in the shown state (connection
// state for "上线"; reply is the index of an automatic-reply item).
PresenceCommand DecidePresenceCommand(UINT command, int shown, int connectState);
// The label of a shown state ("离线", "在线", the chosen reply or "离开",
// "请勿打扰", "隐身").
std::string ShowStateLabel(int shown, int chosenReply, const std::vector<std::string>& replies);
// The status-menu item checked for a shown state.
UINT CheckedStatusItem(int shown, int chosenReply);

class CMurmoraDlg;

class FunctionVessel : public CWnd {
  Q_OBJECT

 public:
  // owner: the main window that holds the panel (null: the panel alone).
  explicit FunctionVessel(CMurmoraDlg* owner = nullptr);
  ~FunctionVessel() override;

  BOOL Create(const RECT& rect, CWnd* parent, UINT id);
  using CWnd::Create;

  void SetNickName(const std::string& text);
  const std::string& GetNickName() const { return nick_; }
  void SetSignature(const std::string& text);
  const std::string& GetSignature() const { return sign_; }
  void SetShowState(int show);
  int GetShowState() const { return shown_; }
  void RedrawInfo();

  // Runs a status-menu or main-menu command (what the menus post).
  BOOL RunCommand(UINT id);
  // Opens the status menu / the main menu at their places.
  void OpenStatusMenu();
  void OpenMainMenu();
  // The own contact card, left of the main window beside the avatar (what a
  // click on the avatar opens).
  void OpenOwnCard();
  CRect AvatarFrame() const { return avatarFrame_; }
  // The signature editor: opened by a click on the signature, committed by
  // Enter or a click elsewhere in the panel.
  void OpenSignatureEditor();
  void CommitSignature();
  CEdit* SignatureEditor() { return signEdit_.get(); }
  // The table the status label reads.
  const std::vector<std::string>& ReplyTable() const { return replies_; }
  CWndContainers& Tabs() { return tabs_; }
  // The panels the program made for the tabs, while their windows live;
  // null where a blank pane stands.
  IContactPanel* ContactPanel() const { return contacts_.Get(); }
  IRoomPanel* RoomPanel() const { return rooms_.Get(); }
  ICmsPage* CmsPage() const { return cms_.Get(); }
  CIconMap& IconMap() { return iconMap_; }
  CRect NickArea() const { return nickArea_; }
  CRect SignArea() const { return signArea_; }
  CRect LocationArea() const { return locationArea_; }

 protected:
  int OnCreate(CREATESTRUCT* cs) override;
  void OnPaint() override;
  BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
  void OnSize(UINT type, int cx, int cy) override;
  void OnLButtonDown(UINT flags, CPoint point) override;
  void OnMouseMove(UINT flags, CPoint point) override;
  void OnMouseLeave() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  BOOL PreTranslateMessage(MSG* msg) override;

 public:
  // Tooltips: the signature area is tool 4001 (the signature or its
  // prompt), the location area tool 0 ("点击修改位置").
  INT_PTR OnToolHitTest(CPoint point, TOOLINFO* info) const override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

 private:
  // A tab's panel, answered while its window lives (one without a window
  // stays).
  template <class T>
  struct Panel {
    T* object = nullptr;
    bool windowed = false;
    QPointer<QWidget> window;
    CWnd* Set(T* o) {
      object = o;
      CWnd* wnd = o ? o->GetWnd() : nullptr;
      windowed = wnd != nullptr;
      window = wnd;
      return wnd;
    }
    T* Get() const { return object && (!windowed || window) ? object : nullptr; }
  };

  void Layout();
  void PaintInfo(CDC& dc);
  void Publish(int show, const char* status);
  void AfterPresenceCommand();

  std::string nick_, sign_;
  int shown_ = 0;
  bool nickHover_ = false, signHover_ = false;
  ImageList images_, menuButtonImages_;
  CIconMap iconMap_;
  CWndContainers tabs_;
  Panel<IContactPanel> contacts_;
  Panel<IRoomPanel> rooms_;
  Panel<ICmsPage> cms_;
  std::unique_ptr<CWnd> panes_[3];
  CBtnWnd menuButton_;
  CMenuStatic settingsButton_, addButton_;
  CFont panelFont_, boldFont_;
  CPen hoverPen_;
  CRect infoArea_, tabArea_, bottomBar_, avatarFrame_, nickArea_, nickFrame_, locationArea_, signArea_;
  std::vector<std::string> replies_;
  std::unique_ptr<CEdit> signEdit_;
  char tipBuffer_[160] = {0};
  CMurmoraDlg* owner_ = nullptr;
};
