// The decisions of the chat-room windows, apart from the widgets: the room
// tree of the rooms tab (groups by path, room and hall labels, the counts
// written into group labels, menu greying, opening a room), and the member
// rows of a room window (marks, menus, the administration commands and the
// private chat). Both work on a TreeModel (the tree window's own model, or a
// plain one in tests) and read everything else from the room store on every
// call; what the program around them does (windows, the add-contact flow)
// comes through an IRoomSide.
//
// UI thread only (the room store is the host thread's).
#pragma once

#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/uikit/TreeModel.h"
#include "core/JabberID.h"
#include "platform/Types.h"
#include "platform/Window.h"

class XMPPChatRoom;

namespace rooms {

// Menu resources and their commands.
constexpr UINT kMenuRoomList = 161;
constexpr UINT kCmdRefreshRooms = 12784;
constexpr UINT kCmdEnterRoom = 12785;

constexpr UINT kMenuForbidden = 163;
constexpr UINT kMenuMember = 12819;
constexpr UINT kCmdPrivateChat = 12775;
constexpr UINT kCmdAddContact = 32826;
constexpr UINT kCmdMute = 32827;
constexpr UINT kCmdUnmute = 32828;
constexpr UINT kCmdBanJid = 12786;
constexpr UINT kCmdUnban = 12787;
constexpr UINT kCmdUserInfo = 12788;
constexpr UINT kCmdGrantVoice = 12805;
constexpr UINT kCmdRevokeVoice = 12806;
constexpr UINT kCmdGrantMember = 12807;
constexpr UINT kCmdRevokeMember = 12808;
constexpr UINT kCmdGrantModerator = 12809;
constexpr UINT kCmdRevokeModerator = 12810;
constexpr UINT kCmdGrantAdmin = 12811;
constexpr UINT kCmdRevokeAdmin = 12812;
constexpr UINT kCmdKick = 12813;
constexpr UINT kCmdBanNick = 12814;

// What the room windows and their roads need of the program around them.
// Every answer has a default that does nothing, or answers false, 0 or
// empty: a side that answers nothing.
class IRoomSide {
 public:
  virtual ~IRoomSide() = default;
  // The connection is logged in (state 2).
  virtual bool LoggedIn() { return false; }
  // The user's own user name, face index, and nickname in rooms.
  virtual std::string OwnUser() { return std::string(); }
  virtual int OwnFace() { return 0; }
  virtual std::string OwnNick() { return std::string(); }
  // The frame of the chat window registered for the JID (exact look-up),
  // null when there is none.
  virtual HWND FindChatFrame(const CJabberID& jid) {
    (void)jid;
    return nullptr;
  }
  // Opens a private-chat window (kind 4) for room/nick; its frame or null.
  virtual HWND OpenPrivateChat(const CJabberID& jid) {
    (void)jid;
    return nullptr;
  }
  // Posts the show-and-raise request to a chat window frame.
  virtual void PostShow(HWND frame) { (void)frame; }
  // Posts the close request to the frame of the chat window registered for
  // the JID and forgets it in the registry.
  virtual void CloseChat(HWND frame, const CJabberID& jid) { (void)frame, (void)jid; }
  // The add-contact flow for a full JID; false when there is none.
  virtual bool AddContact(const std::string& jid) {
    (void)jid;
    return false;
  }
  // The contact card of a number at a screen point; false when there is
  // none.
  virtual bool ShowCard(const std::string& number, POINT at) {
    (void)number, (void)at;
    return false;
  }
};

// The side that answers nothing (a window given none).
IRoomSide& NoRoomSide();

// How a built menu differs from its resource.
struct MenuPlan {
  UINT resource = 0;
  std::vector<UINT> greyed;
  std::vector<UINT> removed;
  bool IsGreyed(UINT command) const;
  bool IsRemoved(UINT command) const;
};

// ----- the room tree -----

// A group item's name: its text up to its last blank (the whole text when
// it has none).
std::string GroupNameOf(const std::string& text);
// The counts of a room label "name (cur/max)": false (and 0, 0) unless the
// last "(", "/" and ")" stand in that order with something between them and
// the "(" is not the first character.
bool ReadRoomCounts(const std::string& text, int* cur, int* max);
// The name of room index i: its nickname, else the user part of its JID.
std::string RoomName(const XMPPChatRoom& rooms, int index);
// Its label: "name (cur/max)" for a chat room, the name for an information
// hall (type "yes").
std::string RoomLabel(const XMPPChatRoom& rooms, int index);
bool IsInfoHall(const XMPPChatRoom& rooms, int index);

class RoomTree {
 public:
  struct Icons {
    int chatRoom = -1, infoHall = -1, expand = -1, fold = -1;
  };
  // What a key does to the tree's hot item (see OnKey).
  struct KeyStep {
    enum Hot { kKeep, kSet, kClear } hot = kKeep;
    DWORD hotData = 0;
    bool redraw = false;
    bool open = false;  // open the selected room
    BOOL eaten = FALSE;
  };

  RoomTree(TreeModel& tree, XMPPChatRoom& rooms) : tree_(tree), rooms_(rooms) {}
  void SetIcons(const Icons& icons) { icons_ = icons; }
  const Icons& GetIcons() const { return icons_; }

  // Rebuilds the whole tree from the room store.
  void Refill();
  // The group item of a "/"-separated path below parent (created as its
  // last child when missing); parent itself for an empty path.
  HTREEITEM FindOrCreateGroup(HTREEITEM parent, const std::string& path);
  // Sums rooms, current and maximum counts below item and writes them into
  // the labels of the groups ("name[rooms](cur/max)"); the root keeps none.
  void UpdateCounts(HTREEITEM item, int* roomCount, int* cur, int* max);

  // The room-list menu for the item under the cursor.
  MenuPlan Menu(bool loggedIn, HTREEITEM item) const;
  // A click on a group toggles it, swapping its images; true for a group.
  bool ToggleGroup(HTREEITEM item);
  // A key on the selected item, before the tree's own handling.
  KeyStep OnKey(UINT vk, HTREEITEM selected);

  // Opens the room of a room item's data: shows its window when one is
  // open, else enters it. False when the room store no longer lists it.
  bool OpenRoom(DWORD id, IRoomSide& side);

  // Rewrites the label of the top-level room item of a room JID; -1 when the
  // room is unknown, 0 for an information hall, else the room's data word.
  int UpdateRoomLabel(const char* roomJid);
  // The last leading group child of parent whose name sorts at or before
  // name (TVI_FIRST when none).
  HTREEITEM GroupInsertPoint(HTREEITEM parent, const std::string& name) const;

 private:
  TreeModel& tree_;
  XMPPChatRoom& rooms_;
  Icons icons_;
};

// ----- the member rows of a room window -----

// The mark of a member by role and affiliation: "Owner", "Admin",
// "Moderator" or empty (affiliation wins; case does not matter).
std::string RoleMark(const char* role, const char* affiliation);

class MemberRows {
 public:
  MemberRows(TreeModel& tree, XMPPChatRoom& rooms) : tree_(tree), rooms_(rooms) {}

  void SetOwnRights(const char* roomJid, const char* role, const char* affiliation);
  const std::string& RoomJid() const { return room_; }
  const std::string& OwnRole() const { return ownRole_; }
  const std::string& OwnAffiliation() const { return ownAffiliation_; }

  // A row for the nickname unless one shows it already; nothing for a member
  // the room store does not list. The row's item, or null.
  HTREEITEM AddMember(const char* nick, int face);
  // A row for a nickname the room store does not list (item data 0), unless
  // one shows it already: such a row answers no command.
  HTREEITEM AddUnlisted(const char* nick, int face);
  // Deletes the row of a member the room store still lists; for a nickname
  // it does not list, the unlisted row of that nickname.
  void RemoveMember(const char* nick);

  // The room and member index of a row's nickname; false when either is
  // unknown (both then -1).
  bool Lookup(const std::string& nick, int* room, int* member) const;
  // The mark of a row, and whether it is muted.
  std::string Mark(HTREEITEM item) const;
  bool IsMuted(HTREEITEM item) const;
  // The member's real JID, empty when unknown.
  std::string RealJid(HTREEITEM item) const;
  // The row is the user himself (by the user part of its real JID).
  bool IsSelf(HTREEITEM item, const std::string& ownUser) const;

  // The menu for a row.
  MenuPlan Menu(HTREEITEM item, const std::string& ownUser) const;
  // Runs a member command on a row; false when it did nothing.
  bool RunCommand(UINT id, HTREEITEM item, IRoomSide& side, POINT cursor = POINT{0, 0});
  // Double click: a private chat unless the row is the user himself.
  bool Activate(HTREEITEM item, IRoomSide& side);
  // The private chat with room/nick: the open window shown, else one opened.
  bool OpenPrivateChat(const std::string& nick, IRoomSide& side);

  // The forbidden-list groups (no one creates them today).
  HTREEITEM membersGroup = nullptr, forbidNickGroup = nullptr, forbidJidGroup = nullptr,
            forbidWordGroup = nullptr;

 private:
  // The top-level row showing a nickname, null when none does.
  HTREEITEM RowOf(const std::string& nick) const;
  HTREEITEM AppendRow(const std::string& nick, int face, DWORD data);
  void DeleteRow(HTREEITEM item);

  TreeModel& tree_;
  XMPPChatRoom& rooms_;
  std::string room_, ownRole_ = "None", ownAffiliation_ = "None";
  // The rows by their text (rows come and go only through this class), so
  // that a room's presences cost the same however many members it has.
  std::unordered_map<std::string, HTREEITEM> byNick_;
};

// ----- a room window's members and administration -----

// The room request the authority dialog's action makes of each number:
// {attribute, value}; both null for -1 or an unknown action.
std::pair<const char*, const char*> ImpowerRequest(int action);

// What a room window does when the room reports members and when the user
// grants or revokes rights; the window forwards to these.
class RoomViewAdmin {
 public:
  RoomViewAdmin(XMPPChatRoom& rooms, IRoomSide& side) : rooms_(rooms), side_(side) {}

  // A member present: own is the room JID with the own nick. The own
  // presence sets the rows' own rights, and an admin or owner asks for the
  // room's forbidden nicks, JIDs and words; the members the store lists
  // already (present before the own presence) are shown with it. A member
  // of a room or with a
  // nickname the room store does not know is shown by the nickname given,
  // and nothing is asked of the store or sent.
  void MemberJoined(MemberRows& rows, const CJabberID& own, const char* nick, int icon, int image);
  // A member gone: the row goes and a private chat with the member closes.
  void MemberLeft(MemberRows& rows, const CJabberID& room, const char* nick);
  // The authority dialog's answer: one request per number (number@mur), in
  // order; action -1 or an unknown one sends nothing. The requests sent.
  int ApplyRights(const CJabberID& room, int action, const std::vector<std::string>& numbers);
  // Adds a filtered word to the room; nothing for an empty word.
  bool ForbidWord(const CJabberID& room, const std::string& word);
  // The room window closes: the private chat with each member that is open
  // closes, and the room is left. False (and nothing done) for a room the
  // store does not know.
  bool CloseRoom(const CJabberID& room);

 private:
  XMPPChatRoom& rooms_;
  IRoomSide& side_;
};

// ----- the authority dialog's number list -----

// Splits typed text at every blank and appends each new, non-empty piece to
// the list, in order; a piece already listed (exactly) is skipped.
void AddNumbers(std::vector<std::string>* list, const std::string& typed);

}  // namespace rooms
