/*
 * Describes how each context menu differs from its resource: the commands to grey, the texts to
 * replace and an optional submenu of group names. Each builder starts from a fresh MenuPlan and
 * works from its arguments alone, so nothing is kept between calls. A submenu entry's command is
 * firstCommand plus its index in names, so the code that answers the command needs the same names
 * in the same order.
 */
#include "app/contacts/ContactMenus.h"

#include <algorithm>

#include "app/contacts/ContactTree.h"

namespace contacts {

bool MenuPlan::IsGreyed(UINT command) const {
  return std::find(greyed.begin(), greyed.end(), command) != greyed.end();
}

namespace {

// The text says what choosing the command will do, not what is shown now.
const char* OnlineOnlyText(bool onlineOnly) { return onlineOnly ? "显示所有联系人" : "仅显示在线联系人"; }

}  // namespace

MenuPlan GroupMenu(bool loggedIn, DWORD kind, bool hasLines, bool onlineOnly,
                   const std::vector<std::string>& names) {
  MenuPlan plan;
  plan.resource = kMenuGroup;
  // Logged off, the plan ends here: the online-only text stays as the resource has it and no move
  // submenu is inserted.
  if (!loggedIn) {
    plan.greyed = {kCmdNewGroup, kCmdRenameGroup, kCmdDeleteGroup, kCmdMessageGroup, kCmdOnlineOnly};
    return plan;
  }
  if (kind == kReservedGroupData || kind == kReservedSubgroupData) {
    plan.greyed.push_back(kCmdRenameGroup);
    plan.greyed.push_back(kCmdDeleteGroup);
  }
  plan.texts.emplace_back(kCmdOnlineOnly, OnlineOnlyText(onlineOnly));
  if (!hasLines) plan.greyed.push_back(kCmdMessageGroup);
  if (!names.empty()) {
    plan.submenuText = "转移组";
    plan.submenuPosition = 2;
    plan.firstCommand = kCmdMoveGroupFirst;
    plan.names = names;
  }
  return plan;
}

MenuPlan EmptyAreaMenu() {
  MenuPlan plan;
  plan.resource = kMenuGroup;
  // This menu belongs to the filtered view, so the text is fixed to the one that shows everybody
  // again.
  plan.texts.emplace_back(kCmdOnlineOnly, OnlineOnlyText(true));
  plan.greyed = {kCmdNewGroup, kCmdRenameGroup, kCmdDeleteGroup, kCmdMessageGroup, kCmdClearChoice};
  return plan;
}

MenuPlan TreeMenu(bool loggedIn, bool onlineOnly, int chosen) {
  MenuPlan plan;
  plan.resource = kMenuTree;
  if (!loggedIn) {
    plan.greyed = {kCmdNewGroup, kCmdOnlineOnly, kCmdClearChoice};
    return plan;
  }
  plan.texts.emplace_back(kCmdOnlineOnly, OnlineOnlyText(onlineOnly));
  if (chosen == 0) plan.greyed.push_back(kCmdClearChoice);
  return plan;
}

MenuPlan ContactMenu(bool loggedIn, bool strict, bool locationKnown, int chosen,
                     const std::vector<std::string>& names) {
  MenuPlan plan;
  plan.resource = kMenuContact;
  if (loggedIn) {
    if (strict) {
      if (!locationKnown) plan.greyed.push_back(kCmdLocation);
    } else {
      // This assignment replaces the whole list, so it has to stand before the multi-chat command
      // is added below.
      plan.greyed = {kCmdCard, kCmdRenameContact, kCmdDeleteContact, kCmdBlacklist};
    }
    if (chosen <= 1) plan.greyed.push_back(kCmdOpenMultiChat);
  } else {
    plan.greyed = {kCmdOpenChat, kCmdHistory, kCmdCard, kCmdRenameContact, kCmdDeleteContact, kCmdBlacklist,
                   kCmdOpenMultiChat};
  }
  if (!names.empty()) {
    plan.submenuText = "移动好友至";
    plan.submenuPosition = 7;
    plan.firstCommand = kCmdMoveContactFirst;
    plan.names = names;
  }
  return plan;
}

MenuPlan StrangerMenu(int chosenNames) {
  MenuPlan plan;
  plan.resource = kMenuStranger;
  if (chosenNames >= 2) plan.greyed = {kCmdHistory, kCmdCard, kCmdStrangerToFriends, kCmdBlacklist};
  return plan;
}

MenuPlan BlacklistMenu(int chosenNames) {
  MenuPlan plan;
  plan.resource = kMenuBlacklisted;
  if (chosenNames >= 2) plan.greyed = {kCmdHistory, kCmdCard, kCmdBlacklistToFriends};
  return plan;
}

std::vector<DWORD> DeleteTargets(DWORD underMenu, const std::vector<DWORD>& chosen,
                                 bool (*listed)(DWORD id, void* ctx), void* ctx) {
  // With 5 and 7 chosen, a menu on 7 gives 5, 7, while a menu on 9 gives 9 alone and leaves the
  // choice out of it. A null listed keeps all the ids.
  const bool inChoice = std::find(chosen.begin(), chosen.end(), underMenu) != chosen.end();
  std::vector<DWORD> ids = inChoice ? chosen : std::vector<DWORD>{underMenu};
  std::vector<DWORD> out;
  for (DWORD id : ids)
    if (!listed || listed(id, ctx)) out.push_back(id);
  return out;
}

}  // namespace contacts
