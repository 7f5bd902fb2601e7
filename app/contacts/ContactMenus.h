// The contact tree's context menus and the choices behind its commands,
// decided without a window: which items of menus 137 (group), 136
// (contact), 176 (stranger) and 12818 (blacklisted user) are greyed, which
// texts change, which move-to submenu is inserted; and whom "删除好友" acts
// on.
#pragma once

#include <string>
#include <vector>

#include "platform/Types.h"

namespace contacts {

// Menu resources and their commands.
constexpr UINT kMenuGroup = 137;
constexpr UINT kMenuContact = 136;
constexpr UINT kMenuStranger = 176;
constexpr UINT kMenuBlacklisted = 12818;
constexpr UINT kMenuTree = 134;

constexpr UINT kCmdNewGroup = 12776;
constexpr UINT kCmdRenameGroup = 12784;
constexpr UINT kCmdDeleteGroup = 12786;
constexpr UINT kCmdMessageGroup = 12782;
constexpr UINT kCmdClearChoice = 12798;
constexpr UINT kCmdOnlineOnly = 12778;
constexpr UINT kCmdOpenChat = 12780;
constexpr UINT kCmdOpenMultiChat = 12783;
constexpr UINT kCmdHistory = 12779;
constexpr UINT kCmdCard = 12790;
constexpr UINT kCmdRenameContact = 12788;
constexpr UINT kCmdSpace = 32804;
constexpr UINT kCmdLocation = 32805;
constexpr UINT kCmdDeleteContact = 12770;
constexpr UINT kCmdBlacklist = 12789;
constexpr UINT kCmdRemoveStranger = 12815;
constexpr UINT kCmdUnblacklist = 12816;
constexpr UINT kCmdBlacklistToFriends = 32799;
constexpr UINT kCmdStrangerToFriends = 32803;
constexpr UINT kCmdMoveContactFirst = 4500;  // + index of the group names
constexpr UINT kCmdMoveContactLast = 5000;
constexpr UINT kCmdMoveGroupFirst = 5100;
constexpr UINT kCmdMoveGroupLast = 6000;

// How a built menu differs from its resource.
struct MenuPlan {
  UINT resource = 0;
  std::vector<UINT> greyed;
  std::vector<std::pair<UINT, std::string>> texts;  // command, new text
  // A submenu of group names ("转移组" or "移动好友至") at a position, with
  // commands firstCommand + index; none when names is empty.
  std::string submenuText;
  UINT submenuPosition = 0;
  UINT firstCommand = 0;
  std::vector<std::string> names;

  bool IsGreyed(UINT command) const;
};

// The group menu for a group line of kind (4, 5 or 6), with or without
// lines; names are the other top-level strict groups.
MenuPlan GroupMenu(bool loggedIn, DWORD kind, bool hasLines, bool onlineOnly,
                   const std::vector<std::string>& names);
// The menu of the empty area while only online contacts show.
MenuPlan EmptyAreaMenu();
// The tree's own menu (134: new group, online only, clear the choice),
// which no click opens: greyed while logged off; "清空选择" greyed with
// nothing chosen.
MenuPlan TreeMenu(bool loggedIn, bool onlineOnly, int chosen);
// The contact menu: strict (a contact of an ordinary group), whether its
// position is known, how many contacts are chosen.
MenuPlan ContactMenu(bool loggedIn, bool strict, bool locationKnown, int chosen,
                     const std::vector<std::string>& names);
// The stranger and blacklist menus by the number of chosen JIDs.
MenuPlan StrangerMenu(int chosenNames);
MenuPlan BlacklistMenu(int chosenNames);

// Whom "删除好友" deletes: the chosen ids, in order, when the contact under
// the menu is one of them; else that contact alone. Ids the roster no
// longer lists (listed(id) false) are dropped.
std::vector<DWORD> DeleteTargets(DWORD underMenu, const std::vector<DWORD>& chosen,
                                 bool (*listed)(DWORD id, void* ctx), void* ctx);

}  // namespace contacts
