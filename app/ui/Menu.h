// Menus: CMenu, menu resources as tables, and popup menus.
//
// A CMenu holds items (text in GBK, command id, flags, item data, popups)
// as a Windows menu does. TrackPopupMenu shows it as a Qt popup and reports
// the chosen command: with TPM_RETURNCMD it returns the id, otherwise it
// posts WM_COMMAND (id) to the owner, as Windows does. Items with
// MF_OWNERDRAW are measured and painted by the program: WM_MEASUREITEM and
// WM_DRAWITEM go to the owner window first; an owner that does not answer
// (WindowProc returns 0) leaves them to the menu's virtual MeasureItem and
// DrawItem (the owner-drawn menus of the UI kit override these).
//
// Headless: a popup-menu handler (SetPopupMenuHandler) picks the command
// instead of showing the popup, so a test chooses what the user chose.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/ui/Wnd.h"

class QMenu;
class QWidget;

constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_ENABLED = 0x0000;
constexpr UINT MF_UNCHECKED = 0x0000;
constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;
constexpr UINT MF_CHECKED = 0x0008;
constexpr UINT MF_POPUP = 0x0010;
constexpr UINT MF_OWNERDRAW = 0x0100;
constexpr UINT MF_BYPOSITION = 0x0400;
constexpr UINT MF_SEPARATOR = 0x0800;
constexpr UINT MF_DEFAULT = 0x1000;

constexpr UINT TPM_LEFTALIGN = 0x0000;
constexpr UINT TPM_LEFTBUTTON = 0x0000;
constexpr UINT TPM_TOPALIGN = 0x0000;
constexpr UINT TPM_RIGHTBUTTON = 0x0002;
constexpr UINT TPM_CENTERALIGN = 0x0004;
constexpr UINT TPM_RIGHTALIGN = 0x0008;
constexpr UINT TPM_VCENTERALIGN = 0x0010;
constexpr UINT TPM_BOTTOMALIGN = 0x0020;
constexpr UINT TPM_NONOTIFY = 0x0080;
constexpr UINT TPM_RETURNCMD = 0x0100;

constexpr UINT ODT_MENU = 1;
constexpr UINT ODA_DRAWENTIRE = 1;
constexpr UINT ODA_SELECT = 2;
constexpr UINT ODS_SELECTED = 0x0001;
constexpr UINT ODS_GRAYED = 0x0002;
constexpr UINT ODS_DISABLED = 0x0004;
constexpr UINT ODS_CHECKED = 0x0008;

struct MEASUREITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  UINT itemID;
  UINT itemWidth;
  UINT itemHeight;
  uintptr_t itemData;
};

struct DRAWITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  UINT itemID;
  UINT itemAction;
  UINT itemState;
  HWND hwndItem;
  CDC* pDC;
  RECT rcItem;
  uintptr_t itemData;
};

// One item of a menu resource; children for MF_POPUP.
struct MenuItemTemplate {
  UINT flags;
  UINT id;
  const char* text;  // GBK
  std::vector<MenuItemTemplate> children;
};
// A menu resource: its items (usually one popup whose items are the menu).
void RegisterMenuResource(int id, std::vector<MenuItemTemplate> items);

class CMenu {
 public:
  struct Item {
    UINT flags = 0;
    UINT id = 0;
    std::string text;  // GBK
    uintptr_t data = 0;
    CMenu* popup = nullptr;  // owned through popups_ or by the caller
  };

  CMenu() = default;
  virtual ~CMenu();
  CMenu(const CMenu&) = delete;
  CMenu& operator=(const CMenu&) = delete;

  BOOL CreateMenu();
  BOOL CreatePopupMenu();
  // Copies a menu resource; fails when this menu already exists.
  BOOL LoadMenu(UINT resourceId);
  BOOL DestroyMenu();
  const void* GetSafeHmenu() const { return created_ ? this : nullptr; }

  // For MF_OWNERDRAW the text argument is ignored and data is the item data.
  BOOL AppendMenu(UINT flags, UINT_PTR id = 0, const char* text = nullptr, uintptr_t data = 0);
  BOOL AppendMenu(UINT flags, CMenu* popup, const char* text, uintptr_t data = 0);
  BOOL InsertMenu(UINT position, UINT flags, UINT_PTR id = 0, const char* text = nullptr,
                  uintptr_t data = 0);
  BOOL InsertMenu(UINT position, UINT flags, CMenu* popup, const char* text, uintptr_t data = 0);
  BOOL ModifyMenu(UINT position, UINT flags, UINT_PTR id = 0, const char* text = nullptr,
                  uintptr_t data = 0);
  BOOL DeleteMenu(UINT position, UINT flags);
  BOOL RemoveMenu(UINT position, UINT flags);

  int GetMenuItemCount() const { return int(items_.size()); }
  // Command id of the item at the position; 0 for a separator, -1 (as UINT)
  // for a popup.
  UINT GetMenuItemID(int position) const;
  int GetMenuString(UINT item, std::string& out, UINT flags) const;
  UINT GetMenuState(UINT item, UINT flags) const;
  UINT CheckMenuItem(UINT item, UINT check);
  UINT EnableMenuItem(UINT item, UINT enable);
  BOOL SetDefaultItem(UINT item, BOOL byPosition = FALSE);
  CMenu* GetSubMenu(int position) const;
  const std::vector<Item>& Items() const { return items_; }
  std::vector<Item>& MutableItems() { return items_; }

  // Shows the popup at the screen point.
  BOOL TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, const RECT* rect = nullptr);

  // Owner drawing of MF_OWNERDRAW items when the owner does not answer.
  virtual void MeasureItem(MEASUREITEMSTRUCT* mis);
  virtual void DrawItem(DRAWITEMSTRUCT* dis);
  // Builds the Qt popup (an owner-drawn menu class may build its own).
  virtual QMenu* BuildQtMenu(CWnd* owner, QWidget* parent);

 protected:
  int IndexOf(UINT item, UINT flags) const;
  std::vector<Item> items_;
  std::vector<std::unique_ptr<CMenu>> popups_;  // made by LoadMenu
  bool created_ = false;
};

struct PopupMenuRequest {
  const CMenu* menu;
  int x, y;
  UINT flags;
  HWND owner;
};
// Handlers answer with the command the user picks (0: the menu was
// dismissed).
using PopupMenuHandler = std::function<UINT(const PopupMenuRequest&)>;
void SetPopupMenuHandler(PopupMenuHandler handler);
// The enabled command items of a menu (popups included), in order (tests).
std::vector<UINT> MenuCommands(const CMenu& menu);
