/*
 * Maps a menu command id to calls on IContactCommandSide, working from a CommandLine snapshot of
 * the caret line. Run is the entry point: it tests the line's state, then calls the side directly
 * or goes through DeleteGroup or MoveTo. Nothing is kept between commands except the reference to
 * the side, which must outlive this object.
 */
#include "app/contacts/ContactCommands.h"

#include <cstdio>

#include "app/contacts/ContactMenus.h"
#include "app/contacts/ContactTree.h"
#include "app/store/CommonHelpers.h"
#include "core/JabberID.h"

namespace contacts {

namespace {

std::string UserOf(const std::string& jid) { return CJabberID(jid.c_str()).User(); }

}  // namespace

std::string ContactCommands::BlacklistQuestion(const std::string& lineText) {
  char text[512];
  std::snprintf(text, sizeof text, "确定将 %s 加入到黑名单", lineText.c_str());
  return text;
}

// A reserved network name is settled before the empty-group check, so the user can log out of a
// network whose group still has contacts. That branch deletes no line itself.
void ContactCommands::DeleteGroup(const CommandLine& line) {
  if (IsOtherIMName(line.group.c_str())) {
    // A network's reserved group: deleting it logs the user out there.
    const struct {
      const char* name;
      const char* gateway;
    } networks[] = {{"MSN", g_gateway_msn}, {"yahoo", g_gateway_yahoo}, {"ICQ", g_gateway_icq}, {"QQ", g_gateway_qq}};
    for (const auto& n : networks)
      if (line.group == n.name) side_.LogoutOtherIm(n.gateway);
    return;
  }
  if (line.hasLines) {
    side_.Tell("你只能删除空的组, 请先清空该组中所有联系人");
    return;
  }
  side_.DeleteGroupLine(false);
}

// The id's offset in its range picks the target: kCmdMoveGroupFirst + 2 means groupNames[2] for a
// whole group. The bounds test comes before the name comparison, so with two names that id does
// nothing, as does a move into the line's present group.
void ContactCommands::MoveTo(UINT id, const CommandLine& line, const std::vector<std::string>& groupNames) {
  const bool wholeGroup = id >= kCmdMoveGroupFirst;
  const size_t i = id - (wholeGroup ? kCmdMoveGroupFirst : kCmdMoveContactFirst);
  if (!line.present || i >= groupNames.size() || groupNames[i] == line.group) return;
  if (!side_.LoggedIn()) {
    side_.Tell(kMoveOfflineText);
    return;
  }
  if (!wholeGroup) {
    // The line moves when the roster push arrives.
    if (line.rosterIndex >= 0) side_.SetGroup(line.rosterIndex, groupNames[i]);
    return;
  }
  // The child indexes have to be read before DeleteGroupLine removes the line they hang under.
  for (int r : side_.ChildRosterIndexes())
    if (r >= 0) side_.SetGroup(r, groupNames[i]);
  // The contacts come back under the target with the roster pushes.
  side_.DeleteGroupLine(true);
}

// True means the id belongs here, even when the line does not qualify and nothing was done; false
// hands the id back to the caller.
bool ContactCommands::Run(UINT id, const CommandLine& line, const std::vector<std::string>& names,
                          const std::vector<std::string>& groupNames) {
  switch (id) {
    case kCmdDeleteGroup:
      if (line.present) DeleteGroup(line);
      return true;
    case kCmdHistory: {
      if (!line.present) return true;
      // A roster entry wins over the item data; a line that matches none of the three cases opens
      // the whole history with an empty JID.
      if (line.rosterIndex >= 0) side_.OpenHistory(line.jid, kHistoryFriends);
      else if (line.data == kStrangerData) side_.OpenHistory(line.fullJid, kHistoryStrangers);
      else if (line.data == kBlacklistedData) side_.OpenHistory(line.fullJid, kHistoryBlacklist);
      else side_.OpenHistory(std::string(), kHistoryAll);
      return true;
    }
    case kCmdSpace:
      if (!line.present) return true;
      side_.QuerySpace(UserOf(line.jid));
      if (line.rosterIndex >= 0) side_.ClearNewBlog(line.rosterIndex);
      return true;
    case kCmdLocation:
      if (line.present) side_.QueryMap(UserOf(line.jid));
      return true;
    case kCmdBlacklist:
      if (!line.present || !side_.AskYesNo(BlacklistQuestion(line.text))) return true;
      // A stranger never saw the own presence; a contact sees the user go.
      if (line.data != kStrangerData) side_.SendPresence(line.jid, PresenceForm::kUnavailable);
      side_.AddBlacklistMember(line.jid);
      return true;
    case kCmdRemoveStranger:
      if (line.data != kStrangerData) return true;
      // The caret line's data gates the command, but the JIDs acted on are those in names, so an
      // empty list does nothing.
      for (const std::string& jid : names) {
        if (side_.HasNoSubscription(jid)) side_.Unsubscribe(jid);
        side_.DeleteStranger(jid);
      }
      return true;
    case kCmdUnblacklist:
      if (line.data != kBlacklistedData) return true;
      for (const std::string& jid : names) {
        side_.RemoveBlacklistMember(jid);
        side_.SendPresence(jid, PresenceForm::kOwnShow);
      }
      return true;
    case kCmdBlacklistToFriends:
      if (line.data != kBlacklistedData) return true;
      // Unlike kCmdUnblacklist, this acts on the caret line's JID and ignores names.
      side_.RemoveBlacklistMember(line.jid);
      side_.SendPresence(line.jid, PresenceForm::kOwnShowWithPhoto);
      side_.Subscribe(line.jid);
      return true;
    case kCmdStrangerToFriends:
      if (line.present) side_.AddContact(line.fullJid);
      return true;
    default:
      break;
  }
  if ((id >= kCmdMoveContactFirst && id <= kCmdMoveContactLast) ||
      (id >= kCmdMoveGroupFirst && id <= kCmdMoveGroupLast)) {
    MoveTo(id, line, groupNames);
    return true;
  }
  return false;
}

}  // namespace contacts
