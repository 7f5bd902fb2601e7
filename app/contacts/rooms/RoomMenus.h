// What the room tree and the member list share as windows: how the tree
// control's reflected clicks reach them, and opening a menu plan.
#pragma once

#include <functional>

#include "app/contacts/rooms/RoomLogic.h"
#include "app/ui/ImageList.h"
#include "app/ui/Wnd.h"

namespace rooms {
// NM_CLICK runs click (result 0); NM_DBLCLK is answered 1 so the tree does
// not expand on its own; NM_RCLICK runs rightClick (result 1). FALSE for
// any other notification.
BOOL RouteTreeClicks(NMHDR* hdr, LRESULT* result, const std::function<void()>& click,
                     const std::function<void()>& rightClick);
// Opens the plan's menu (removed items taken out, greyed ones greyed) at the
// cursor, owner brought to the foreground first; commands go to owner.
void TrackMenuPlan(CWnd* owner, CIconMap* icons, const MenuPlan& plan);
// The cursor in the client coordinates of a window.
POINT ClientCursor(CWnd* wnd);
}  // namespace rooms
