/*
 * Turns the room store's contents into tree items and menus, and turns user commands back into
 * store requests. Item data links the two: a room or member item carries its store ID, and 0 marks
 * a group or an unlisted member. Refill builds groups and rooms first and then sums counts by
 * reading the finished labels. On the member side, SetOwnRights must name the room before
 * AddMember can resolve a nickname through Lookup. RoomViewAdmin keeps that order when presences
 * arrive, and closes private chats as members or the room go.
 */
#include "app/contacts/rooms/RoomLogic.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <strings.h>

#include "core/Text.h"
#include "xmpp/XMPPChatRoom.h"
#include "xmpp/XMPPIds.h"

namespace rooms {

IRoomSide& NoRoomSide() {
  // Built on the first call and shared by every caller afterwards, so the reference stays good for
  // the rest of the run.
  static IRoomSide none;
  return none;
}

namespace {

bool Contains(const std::vector<UINT>& list, UINT command) {
  return std::find(list.begin(), list.end(), command) != list.end();
}

// A null on either side is no match, even against another null, so a missing role or affiliation
// never equals a name.
bool SameNoCase(const char* a, const char* b) { return a && b && strcasecmp(a, b) == 0; }

// The name is appended after formatting rather than passed through the format, so a percent sign
// in it is harmless and its length is not bound by the buffer. The buffer holds only the two
// numbers and their punctuation.
std::string Format(const char* format, const std::string& name, int a, int b) {
  char counts[64];
  std::snprintf(counts, sizeof counts, format, a, b);
  return name + counts;
}

}  // namespace

bool MenuPlan::IsGreyed(UINT command) const { return Contains(greyed, command); }
bool MenuPlan::IsRemoved(UINT command) const { return Contains(removed, command); }

// ----- the room tree -----

std::string GroupNameOf(const std::string& text) {
  // Cutting at the last blank keeps blanks inside the name: "My Games (0)" gives "My Games".
  const size_t blank = text.rfind(' ');
  return blank == std::string::npos ? text : text.substr(0, blank);
}

bool ReadRoomCounts(const std::string& text, int* cur, int* max) {
  *cur = *max = 0;
  // Searching from the end lets the name itself hold brackets or slashes. For "Chess (3/50)" the
  // marks stand at 6, 8 and 11, so the pieces are one character from 7, "3", and two from 9, "50".
  const size_t open = text.rfind('('), slash = text.rfind('/'), close = text.rfind(')');
  if (open == std::string::npos || slash == std::string::npos || close == std::string::npos) return false;
  if (open == 0 || slash <= open + 1 || close <= slash + 1) return false;
  *cur = std::atoi(text.substr(open + 1, slash - open - 1).c_str());
  *max = std::atoi(text.substr(slash + 1, close - slash - 1).c_str());
  return true;
}

std::string RoomName(const XMPPChatRoom& rooms, int index) {
  if (index < 0 || index >= rooms.GetSize()) return std::string();
  const char* nick = rooms.GetNick(index);
  // An empty nickname counts as none, so the JID's user part is used for it too.
  if (nick && *nick) return nick;
  auto& store = const_cast<XMPPChatRoom&>(rooms);
  const CJabberID* jid = store.GetJabberID(index);
  return jid ? jid->User() : std::string();
}

bool IsInfoHall(const XMPPChatRoom& rooms, int index) {
  // The range check comes before the store is asked, so an index of -1 is simply not a hall. The
  // type must be exactly "yes", in lower case.
  const char* type = index >= 0 && index < rooms.GetSize() ? rooms.GetType(index) : nullptr;
  return type && std::string(type) == "yes";
}

std::string RoomLabel(const XMPPChatRoom& rooms, int index) {
  const std::string name = RoomName(rooms, index);
  if (IsInfoHall(rooms, index)) return name;
  // This is the form ReadRoomCounts reads back, for example "Chess (3/50)"; UpdateCounts depends
  // on the two agreeing.
  return Format(" (%d/%d)", name, rooms.GetCurCount(index), rooms.GetMaxCount(index));
}

void RoomTree::Refill() {
  tree_.DeleteAllItems();
  for (int i = 0; i < rooms_.GetSize(); ++i) {
    // A room without a group path hangs directly below the root.
    const char* group = rooms_.GetGroup(i);
    HTREEITEM parent = FindOrCreateGroup(TVI_ROOT, group ? group : "");
    const int image = IsInfoHall(rooms_, i) ? icons_.infoHall : icons_.chatRoom;
    HTREEITEM item = tree_.InsertItem(RoomLabel(rooms_, i), image, image, parent, TVI_LAST);
    // The ID tells a room from a group everywhere in this class, so it has to be nonzero; OpenRoom
    // later finds the room by it.
    tree_.SetItemData(item, rooms_.GetID(i));
  }
  int count = 0, cur = 0, max = 0;
  // Counting waits until all rooms are in, because the sums are read from the room labels, and
  // because group look-up matches the " (0)" label that a group is created with. The totals for
  // the root are not used.
  UpdateCounts(TVI_ROOT, &count, &cur, &max);
}

// Takes one path step per call. "Games/Chess" finds or makes "Games" below parent, then calls
// itself with "Chess" below that. A trailing slash leaves an empty rest, which returns the group
// just reached.
HTREEITEM RoomTree::FindOrCreateGroup(HTREEITEM parent, const std::string& path) {
  if (path.empty()) return parent;
  const size_t slash = path.find('/');
  const std::string first = slash == std::string::npos ? path : path.substr(0, slash);
  HTREEITEM group = nullptr;
  for (HTREEITEM c = tree_.GetChildItem(parent); c; c = tree_.GetNextSiblingItem(c)) {
    // The data test is needed because a room label cut at its last blank can equal a group name:
    // the room "Chess (3/50)" also yields "Chess".
    if (tree_.GetItemData(c) == 0 && GroupNameOf(tree_.GetItemText(c)) == first) {
      group = c;
      break;
    }
  }
  if (!group) {
    // A new group starts collapsed, so it shows the folded mark a collapsed
    // group gets when clicked.
    group = tree_.InsertItem(first + " (0)", icons_.fold, icons_.expand, parent, TVI_LAST);
    tree_.SetItemData(group, 0);
  }
  return slash == std::string::npos ? group : FindOrCreateGroup(group, path.substr(slash + 1));
}

// Works depth first: a room adds 1 and the counts in its label, a group adds the sums of its own
// call. Rooms "A (3/50)" and "B (2/20)" give 2 rooms, 5 and 70. All three pointers must be valid,
// since they are written at once.
void RoomTree::UpdateCounts(HTREEITEM item, int* roomCount, int* cur, int* max) {
  *roomCount = *cur = *max = 0;
  for (HTREEITEM c = tree_.GetChildItem(item); c; c = tree_.GetNextSiblingItem(c)) {
    int n = 0, a = 0, b = 0;
    if (tree_.GetItemData(c) != 0) {
      n = 1;
      // A hall's label normally has no counts; the failed read leaves both at 0, so the hall adds
      // a room but no people.
      ReadRoomCounts(tree_.GetItemText(c), &a, &b);
    } else {
      UpdateCounts(c, &n, &a, &b);
    }
    *roomCount += n;
    *cur += a;
    *max += b;
  }
  // The root is only a handle with no label to write, so its sums go to the caller alone.
  if (item == TVI_ROOT || item == nullptr) return;
  char label[64];
  std::snprintf(label, sizeof label, "[%d](%d/%d)", *roomCount, *cur, *max);
  tree_.SetItemText(item, GroupNameOf(tree_.GetItemText(item)) + label);
}

MenuPlan RoomTree::Menu(bool loggedIn, HTREEITEM item) const {
  MenuPlan plan;
  plan.resource = kMenuRoomList;
  if (!loggedIn) {
    plan.greyed = {kCmdRefreshRooms, kCmdEnterRoom};
    return plan;
  }
  // Refreshing is withheld as long as the store's enter count is not zero.
  if (rooms_.GetCurEnterCount() != 0) plan.greyed.push_back(kCmdRefreshRooms);
  if (item && tree_.GetItemData(item) == 0) plan.greyed.push_back(kCmdEnterRoom);
  return plan;
}

bool RoomTree::ToggleGroup(HTREEITEM item) {
  if (!item || !tree_.ItemHasChildren(item)) return false;
  // The state is read before ExpandByUser changes it, since it decides both the direction and the
  // images.
  const bool expanded = tree_.GetItemState(item, TVIS_EXPANDED) != 0;
  if (expanded) {
    tree_.ExpandByUser(item, TVE_COLLAPSE);
    tree_.SetItemImage(item, icons_.fold, icons_.expand);
  } else {
    tree_.ExpandByUser(item, TVE_EXPAND);
    tree_.SetItemImage(item, icons_.expand, icons_.fold);
  }
  return true;
}

// Works out only what the key means for the hot item and the group images; the selection and the
// expansion are not changed here. Enter on a room is the one key reported as eaten.
RoomTree::KeyStep RoomTree::OnKey(UINT vk, HTREEITEM sel) {
  KeyStep step;
  if (!sel) return step;
  const bool group = tree_.GetItemData(sel) == 0;
  HTREEITEM parent = tree_.GetParentItem(sel);
  auto setHot = [&](HTREEITEM item) {
    step.hot = KeyStep::kSet;
    step.hotData = DWORD(tree_.GetItemData(item));
    step.redraw = true;
  };
  auto clear = [&] {
    step.hot = KeyStep::kClear;
    step.redraw = true;
  };
  const bool expanded = tree_.GetItemState(sel, TVIS_EXPANDED) != 0;
  switch (vk) {
    case VK_UP:
      if (group || !parent) {
        HTREEITEM prev = tree_.GetPrevSiblingItem(sel);
        // When the group above is expanded, the row just above the selection is that group's last
        // child, not the group itself, so that child becomes hot.
        if (prev && tree_.GetItemState(prev, TVIS_EXPANDED) != 0) {
          HTREEITEM last = nullptr;
          for (HTREEITEM c = tree_.GetChildItem(prev); c; c = tree_.GetNextSiblingItem(c)) last = c;
          if (last) setHot(last);
        }
        step.redraw = true;
      } else if (HTREEITEM prev = tree_.GetPrevSiblingItem(sel)) {
        setHot(prev);
      } else {
        // The first room of a group has its group above it, and a group is not made hot.
        clear();
      }
      break;
    case VK_DOWN:
      if (group) {
        if (HTREEITEM child = tree_.GetChildItem(sel)) setHot(child);
      } else if (HTREEITEM next = tree_.GetNextSiblingItem(sel)) {
        setHot(next);
      } else if (parent && tree_.GetNextSiblingItem(parent)) {
        clear();
      }
      break;
    case VK_LEFT:
      // Only the images are swapped here, to match the collapse this key brings on an open group.
      if (group && expanded) tree_.SetItemImage(sel, icons_.fold, icons_.expand);
      else if (!group) clear();
      break;
    case VK_RIGHT:
      if (group && expanded) {
        if (HTREEITEM child = tree_.GetChildItem(sel)) setHot(child);
      } else if (group) {
        // A closed group is about to open, so it gets the open image; only a further press of the
        // key, with the group open, makes its first child hot.
        tree_.SetItemImage(sel, icons_.expand, icons_.fold);
        clear();
      }
      break;
    case VK_RETURN:
      if (!group) {
        step.open = true;
        step.eaten = TRUE;
      }
      break;
    default: break;
  }
  return step;
}

bool RoomTree::OpenRoom(DWORD id, IRoomSide& side) {
  const int index = rooms_.Find(id);
  if (index < 0) return false;
  // A copy, so that clearing the resource does not alter the JID held by the store. The look-up is
  // exact, and a room window goes by the JID without a resource.
  CJabberID jid = *rooms_.GetJabberID(index);
  jid.SetResource("");
  HWND frame = side.FindChatFrame(jid);
  if (frame) {
    side.PostShow(frame);
    return true;
  }
  const std::string bare = jid.Full();
  const std::string nick = side.OwnNick();
  // The result of EnterRoom is not looked at, so true means that the room was listed and entering
  // was requested, not that the user is in it.
  rooms_.EnterRoom(bare.c_str(), nullptr, side.OwnFace(), nick.c_str());
  return true;
}

int RoomTree::UpdateRoomLabel(const char* roomJid) {
  const int index = rooms_.Find(roomJid);
  if (index < 0) return -1;
  // A hall's label carries no counts, so there is nothing to rewrite.
  if (IsInfoHall(rooms_, index)) return 0;
  const DWORD id = rooms_.GetID(index);
  for (HTREEITEM c = tree_.GetChildItem(TVI_ROOT); c; c = tree_.GetNextSiblingItem(c))
    if (tree_.GetItemData(c) == id) tree_.SetItemText(c, RoomLabel(rooms_, index));
  return int(rooms_.GetData(index));
}

HTREEITEM RoomTree::GroupInsertPoint(HTREEITEM parent, const std::string& name) const {
  // The answer is meant as the item to insert after. The walk stops at the first room and keeps
  // the last group not greater than name, compared byte by byte: with groups A, C and E, the name
  // D gives C.
  HTREEITEM answer = TVI_FIRST;
  for (HTREEITEM c = tree_.GetChildItem(parent); c && tree_.GetItemData(c) == 0; c = tree_.GetNextSiblingItem(c))
    if (GroupNameOf(tree_.GetItemText(c)) <= name) answer = c;
  return answer;
}

// ----- member rows -----

std::string RoleMark(const char* role, const char* affiliation) {
  if (SameNoCase(affiliation, "owner")) return "Owner";
  if (SameNoCase(affiliation, "admin")) return "Admin";
  if (SameNoCase(role, "moderator")) return "Moderator";
  return std::string();
}

// Sets the room that Lookup and the commands work on, so it has to run before AddMember. A null
// role or affiliation is kept as "None".
void MemberRows::SetOwnRights(const char* roomJid, const char* role, const char* affiliation) {
  room_ = roomJid ? roomJid : "";
  ownRole_ = role ? role : "None";
  ownAffiliation_ = affiliation ? affiliation : "None";
}

bool MemberRows::Lookup(const std::string& nick, int* room, int* member) const {
  *room = rooms_.Find(room_.c_str());
  *member = *room >= 0 ? rooms_.FindMember(*room, nick.c_str()) : -1;
  // Both indexes fail together, so a caller never gets a valid room with an invalid member.
  if (*member < 0) *room = -1;
  return *member >= 0;
}

HTREEITEM MemberRows::RowOf(const std::string& nick) const {
  const auto it = byNick_.find(nick);
  return it == byNick_.end() ? nullptr : it->second;
}

// Creates the row and its byNick_ entry together; DeleteRow removes both. Adding a row any other
// way would break the duplicate check.
HTREEITEM MemberRows::AppendRow(const std::string& nick, int face, DWORD data) {
  HTREEITEM item = tree_.InsertItem(nick, face, face, TVI_ROOT, TVI_LAST);
  tree_.SetItemData(item, data);
  byNick_[nick] = item;
  return item;
}

void MemberRows::DeleteRow(HTREEITEM item) {
  // The text is read while the item still exists. The entry is erased only if it points to this
  // very row, so another row under the same nickname keeps its own.
  const auto it = byNick_.find(tree_.GetItemText(item));
  if (it != byNick_.end() && it->second == item) byNick_.erase(it);
  tree_.DeleteItem(item);
}

HTREEITEM MemberRows::AddMember(const char* nick, int face) {
  const std::string name = nick ? nick : "";
  if (RowOf(name)) return nullptr;
  int room = -1, member = -1;
  if (!Lookup(name, &room, &member)) return nullptr;
  // The member ID goes into the row so that RemoveMember can still find it after the nickname
  // changed in the store.
  return AppendRow(name, face, rooms_.GetRoomMemberID(room, member));
}

HTREEITEM MemberRows::AddUnlisted(const char* nick, int face) {
  const std::string name = nick ? nick : "";
  if (RowOf(name)) return nullptr;
  return AppendRow(name, face, 0);
}

void MemberRows::RemoveMember(const char* nick) {
  const std::string name = nick ? nick : "";
  int room = -1, member = -1;
  if (!Lookup(name, &room, &member)) {
    // A row shown by its nickname alone goes by it.
    HTREEITEM row = RowOf(name);
    // Only a row with data 0 was added as unlisted; one carrying a member ID is left alone.
    if (row && tree_.GetItemData(row) == 0) DeleteRow(row);
    return;
  }
  const DWORD id = rooms_.GetRoomMemberID(room, member);
  // The row of the nickname is the member's, unless the store's nickname
  // has changed: then the first row with the member's id.
  HTREEITEM row = RowOf(name);
  if (!row || tree_.GetItemData(row) != id) {
    row = nullptr;
    for (HTREEITEM c = tree_.GetChildItem(TVI_ROOT); c && !row; c = tree_.GetNextSiblingItem(c))
      if (tree_.GetItemData(c) == id) row = c;
  }
  if (row) DeleteRow(row);
}

std::string MemberRows::Mark(HTREEITEM item) const {
  int room = -1, member = -1;
  if (!item || !Lookup(tree_.GetItemText(item), &room, &member)) return std::string();
  return RoleMark(rooms_.GetRoomMemberRole(room, member), rooms_.GetRoomMemberAffiliation(room, member));
}

bool MemberRows::IsMuted(HTREEITEM item) const {
  int room = -1, member = -1;
  if (!item || !Lookup(tree_.GetItemText(item), &room, &member)) return false;
  return rooms_.IsRoomMemberShield(room, member) != 0;
}

std::string MemberRows::RealJid(HTREEITEM item) const {
  int room = -1, member = -1;
  if (!item || !Lookup(tree_.GetItemText(item), &room, &member)) return std::string();
  const char* jid = rooms_.GetRoomMemberJabberID(room, member);
  return jid ? jid : "";
}

bool MemberRows::IsSelf(HTREEITEM item, const std::string& ownUser) const {
  const std::string jid = RealJid(item);
  // The nickname plays no part. A row whose real JID is unknown is never taken for the user.
  return !jid.empty() && CJabberID(jid.c_str()).User() == ownUser;
}

MenuPlan MemberRows::Menu(HTREEITEM item, const std::string& ownUser) const {
  MenuPlan plan;
  HTREEITEM parent = item ? tree_.GetParentItem(item) : nullptr;
  // While membersGroup is null, any row with a parent counts as a forbidden-list entry.
  if ((parent && parent != membersGroup) || (item && DWORD(tree_.GetItemData(item)) >= g_id_special)) {
    plan.resource = kMenuForbidden;
    // The test for a null parent is needed because forbidJidGroup may be null as well, and two
    // nulls would otherwise pass as a match.
    if (!parent || parent != forbidJidGroup) plan.greyed.push_back(kCmdUserInfo);
    return plan;
  }
  plan.resource = kMenuMember;
  int room = -1, member = -1;
  if (item && Lookup(tree_.GetItemText(item), &room, &member)) {
    const char* affiliation = rooms_.GetRoomMemberAffiliation(room, member);
    if (SameNoCase(affiliation, "admin") || SameNoCase(affiliation, "owner")) plan.greyed.push_back(kCmdMute);
  }
  // The user does not put himself out (he leaves the room): kick and ban
  // are greyed on his own row. On anyone else's, an owner's too (a
  // co-owner may), the service decides whether the user may.
  if (IsSelf(item, ownUser)) {
    plan.greyed.push_back(kCmdKick);
    plan.greyed.push_back(kCmdBanJid);
  }
  // Without a real JID there is no one to add or to ban by JID.
  if (RealJid(item).empty()) {
    plan.greyed.push_back(kCmdAddContact);
    // The own row may have put the command in already; the check keeps each command in the list
    // once.
    if (!plan.IsGreyed(kCmdBanJid)) plan.greyed.push_back(kCmdBanJid);
  }
  if (IsSelf(item, ownUser)) {
    for (UINT c : {kCmdPrivateChat, kCmdAddContact, kCmdMute})
      if (!plan.IsGreyed(c)) plan.greyed.push_back(c);
    plan.removed.push_back(kCmdUnmute);
  } else {
    // Exactly one of the two commands stays in the menu, the one that changes the present state.
    plan.removed.push_back(IsMuted(item) ? kCmdMute : kCmdUnmute);
  }
  return plan;
}

bool MemberRows::OpenPrivateChat(const std::string& nick, IRoomSide& side) {
  CJabberID jid(room_.c_str());
  // A member is addressed as the room's JID with the nickname as resource, and private chat
  // windows are registered under that.
  jid.SetResource(nick.c_str());
  HWND frame = side.FindChatFrame(jid);
  if (!frame) frame = side.OpenPrivateChat(jid);
  if (!frame) return false;
  side.PostShow(frame);
  return true;
}

bool MemberRows::Activate(HTREEITEM item, IRoomSide& side) {
  if (!item) return false;
  const std::string own = side.OwnUser();
  if (IsSelf(item, own)) return false;
  return OpenPrivateChat(tree_.GetItemText(item), side);
}

bool MemberRows::RunCommand(UINT id, HTREEITEM item, IRoomSide& side, POINT cursor) {
  if (!item) return false;
  const std::string nick = tree_.GetItemText(item);
  CJabberID roomJid(room_.c_str());
  // Sends one attribute change for this row's nickname; true means the store's call returned
  // nonzero.
  auto role = [&](const char* attribute, const char* value) {
    return rooms_.ChangeRolePrivilege(room_.c_str(), nick.c_str(), attribute, value) != 0;
  };
  switch (id) {
    case kCmdPrivateChat: return OpenPrivateChat(nick, side);
    case kCmdAddContact: {
      const std::string jid = RealJid(item);
      return !jid.empty() && side.AddContact(jid);
    }
    case kCmdMute:
    case kCmdUnmute: {
      int room = -1, member = -1;
      if (!Lookup(nick, &room, &member)) return false;
      // Both commands flip the present state, so the outcome depends on the store and not on which
      // of them was sent.
      rooms_.SetRoomMemberShield(room, member, rooms_.IsRoomMemberShield(room, member) ? 0 : 1);
      return true;
    }
    case kCmdGrantVoice: return role("role", "participant");
    case kCmdRevokeVoice: return role("role", "visitor");
    case kCmdGrantMember: return role("affiliation", "member");
    case kCmdRevokeMember: return role("affiliation", "none");
    case kCmdGrantModerator: return role("role", "moderator");
    // Taking a right away goes down one step, not to nothing: a moderator stays a participant, and
    // an admin below stays a member.
    case kCmdRevokeModerator: return role("role", "participant");
    case kCmdGrantAdmin: return role("affiliation", "admin");
    case kCmdRevokeAdmin: return role("affiliation", "member");
    case kCmdKick: return role("role", "none");
    case kCmdBanNick: return rooms_.ForbidNick(roomJid, nick.c_str()) != 0;
    case kCmdBanJid: {
      const std::string jid = RealJid(item);
      if (jid.empty()) return false;
      return rooms_.ForbidJID(roomJid, jid.c_str()) != 0;
    }
    case kCmdUnban: {
      // The row's text is the forbidden nick, JID or word itself, and its parent group tells which
      // list it is in. A top-level row is in none.
      HTREEITEM parent = tree_.GetParentItem(item);
      if (!parent) return false;
      if (parent == forbidNickGroup) return rooms_.UndoForbidNick(roomJid, nick.c_str()) != 0;
      if (parent == forbidJidGroup) return rooms_.UndoForbidJID(roomJid, nick.c_str()) != 0;
      if (parent == forbidWordGroup) return rooms_.UndoForbidWord(roomJid, nick.c_str()) != 0;
      return false;
    }
    case kCmdUserInfo:
      return side.ShowCard(nick, cursor);
    default: return false;
  }
}

// ----- a room window's members and administration -----

std::pair<const char*, const char*> ImpowerRequest(int action) {
  // The cases follow the order of kImpowerActions. An outcast stays banned until the affiliation
  // is set back to none, while role none only removes the occupant for now.
  switch (action) {
    case 0: return {"affiliation", "none"};
    case 1: return {"affiliation", "outcast"};
    case 2: return {"role", "none"};
    default: return {nullptr, nullptr};
  }
}

void RoomViewAdmin::MemberJoined(MemberRows& rows, const CJabberID& own, const char* nick, int icon, int) {
  const std::string name = nick ? nick : "";
  CJabberID room = own;
  room.SetResource("");
  const int r = rooms_.Find(room);
  const int m = r >= 0 ? rooms_.FindMember(r, name.c_str()) : -1;
  if (m < 0) {
    rows.AddUnlisted(name.c_str(), icon);
    return;
  }
  // The own presence is known by its nickname being the resource of own.
  if (!name.empty() && name == own.Resource()) {
    const char* affiliation = rooms_.GetRoomMemberAffiliation(r, m);
    // This comes before the loop below, because AddMember resolves each nickname through the room
    // set here.
    rows.SetOwnRights(room.Full().c_str(), rooms_.GetRoomMemberRole(r, m), affiliation);
    if (SameNoCase(affiliation, "admin") || SameNoCase(affiliation, "owner")) {
      rooms_.GetForbidNickList(room);
      rooms_.GetForbidJIDList(room);
      rooms_.GetForbidWordList(room);
    }
    // The room reports those present before the own presence, which opens
    // the window: they are shown from the store.
    for (int i = 0; const char* other = rooms_.GetRoomMemberNick(r, i); ++i) {
      // The own row is left to the end of the method, where it gets the icon passed in.
      if (i == m) continue;
      int face = 0, image = -1;
      rooms_.GetRoomMemberImage(r, i, face, image);
      rows.AddMember(other, face);
    }
  } else if (rows.RoomJid().empty()) {
    // Members listed before the own presence are still addressed by room.
    rows.SetOwnRights(room.Full().c_str(), nullptr, nullptr);
  }
  const char* jid = rooms_.GetRoomMemberJabberID(r, m);
  const char* stored = rooms_.GetRoomMemberNick(r, m);
  // The store's spelling of the nickname is used when the real JID is known, else the one
  // reported. A repeated presence adds nothing, since AddMember refuses a nickname already shown.
  rows.AddMember(jid && *jid && stored ? stored : name.c_str(), icon);
}

void RoomViewAdmin::MemberLeft(MemberRows& rows, const CJabberID& roomJid, const char* nick) {
  // RemoveMember looks the member up in the store, so this has to be called while the store still
  // lists the one leaving.
  rows.RemoveMember(nick);
  CJabberID chat = roomJid;
  chat.SetResource(nick ? nick : "");
  HWND frame = side_.FindChatFrame(chat);
  if (frame) side_.CloseChat(frame, chat);
}

int RoomViewAdmin::ApplyRights(const CJabberID& roomJid, int action, const std::vector<std::string>& numbers) {
  const auto [attribute, value] = ImpowerRequest(action);
  if (!attribute) return 0;
  const std::string room = roomJid.Partial();
  int sent = 0;
  for (const std::string& number : numbers) {
    const std::string jid = number + "@mur";
    // A refused request is not counted and does not stop the rest. The number 12345 is addressed
    // as "12345@mur".
    sent += rooms_.ChangeRolePrivilegeByJID(room.c_str(), jid.c_str(), attribute, value) ? 1 : 0;
  }
  return sent;
}

bool RoomViewAdmin::ForbidWord(const CJabberID& roomJid, const std::string& word) {
  if (word.empty()) return false;
  CJabberID room = roomJid;
  return rooms_.ForbidWord(room, word.c_str()) != 0;
}

bool RoomViewAdmin::CloseRoom(const CJabberID& roomJid) {
  CJabberID room = roomJid;
  room.SetResource("");
  const int r = rooms_.Find(room);
  if (r < 0) return false;
  // The nicknames come from the store's member list, so the private chats are closed before the
  // room is left.
  for (int m = 0; const char* nick = rooms_.GetRoomMemberNick(r, m); ++m) {
    CJabberID chat = room;
    chat.SetResource(nick);
    HWND frame = side_.FindChatFrame(chat);
    if (frame) side_.CloseChat(frame, chat);
  }
  rooms_.LeaveRoom(room.Full().c_str());
  return true;
}

// ----- the authority dialog -----

void AddNumbers(std::vector<std::string>* list, const std::string& typed) {
  std::vector<std::string> pieces;
  Split(typed, " ", pieces);
  for (const std::string& piece : pieces) {
    if (piece.empty()) continue;
    // The search covers pieces appended in this same call. With "100" listed, typing "100 200 200"
    // adds "200" once.
    if (std::find(list->begin(), list->end(), piece) != list->end()) continue;
    list->push_back(piece);
  }
}

}  // namespace rooms
