/*
 * Turns a tree's mouse notifications into callbacks and opens a context menu, trimmed and greyed
 * by a plan, at the cursor.
 */
#include "app/contacts/rooms/RoomMenus.h"

#include "app/uikit/MenuEx.h"

namespace rooms {

BOOL RouteTreeClicks(NMHDR* hdr, LRESULT* result, const std::function<void()>& click,
                     const std::function<void()>& rightClick) {
  if (!hdr) return FALSE;
  switch (hdr->code) {
    case NM_CLICK:
      click();
      if (result) *result = 0;
      return TRUE;
    case NM_DBLCLK:
      if (result) *result = 1;
      return TRUE;
    case NM_RCLICK:
      rightClick();
      if (result) *result = 1;
      return TRUE;
    default: return FALSE;
  }
}

void TrackMenuPlan(CWnd* owner, CIconMap* icons, const MenuPlan& plan) {
  if (!plan.resource) return;
  CMenuEx menu;
  menu.SetIconMap(icons);
  if (!menu.LoadMenu(plan.resource)) return;
  auto* popup = dynamic_cast<CMenuEx*>(menu.GetSubMenu(0));
  if (!popup) return;
  // Items are addressed by command id, so taking one out does not shift what the next id means, as
  // positions would.
  for (UINT command : plan.removed) popup->RemoveMenu(command, MF_BYCOMMAND);
  for (UINT command : plan.greyed) popup->EnableMenuItem(command, MF_BYCOMMAND | MF_GRAYED);
  POINT at;
  GetCursorPos(&at);
  // By the Win32 rule for popup menus, an owner that is not in the foreground leaves the menu open
  // when the user clicks elsewhere.
  owner->SetForegroundWindow();
  popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, at.x, at.y, owner);
}

POINT ClientCursor(CWnd* wnd) {
  POINT p;
  GetCursorPos(&p);
  wnd->ScreenToClient(&p);
  return p;
}

}  // namespace rooms
