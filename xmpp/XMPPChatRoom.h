// The chat rooms: the list of the service's rooms and, for each room the user
// is in, its members. It asks the chat-room domain for the list, enters and
// leaves rooms with multi-user-chat presences, follows the occupants'
// presences, turns room errors into texts, reads and writes a room's
// settings form, and runs the rooms' administration (roles, affiliations,
// forbidden nicknames, banned addresses, filtered words). Everything it
// learns goes to one XMPPChatRoomListener.
//
// Room messages are not handled here: they go on to the roster, which hands
// them to its listener.
//
// Host thread only; no lock. Room and member positions are indices in the
// order of arrival; an index outside the store gives null, 0 or -1 and a
// setter with one does nothing. Texts and JIDs handed out stay valid until
// that room or member leaves the store.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/JabberID.h"
#include "platform/Types.h"
#include "xmpp/StanzaTargets.h"
#include "xmpp/XMPPChannel.h"
#include "xmpp/XMPPChatRoomListener.h"

class XMPPChatRoom : public ChatRoomStanzaTarget {
 public:
  // One occupant of an entered room.
  struct Member {
    std::string nick;         // the resource of the occupant's room address
    std::string affiliation;  // as received
    std::string role;         // as received
    std::string jid;          // the occupant's real address, when the room tells it
    DWORD id = 0;             // 20, 21, ... within the room, never reused
    DWORD data = 0;           // the host's value
    int icon = 0;             // avatar number (0 when not given)
    int image = -1;           // picture number (-1 when not given)
    int shield = 0;           // non-zero: muted locally
  };

  // One room of the list.
  struct Room {
    CJabberID jid;       // resource: the own nickname while in the room
    DWORD id = 0;        // unique while the room is listed
    DWORD data = 0;      // the host's value
    std::string nick;    // display name
    std::string group;   // category
    std::string type;    // the list's "moderated" text
    bool entered = false;
    int maxCount = -1;   // from the list, -1 when it did not say
    int curCount = -1;
    std::vector<std::unique_ptr<Member>> members;  // in order of arrival
    DWORD dwNextMemberId = 20;
  };

  explicit XMPPChatRoom(XMPPChannel* channel);
  ~XMPPChatRoom();
  // Copies the channel and listener pointers, the rooms with their members,
  // the id counter and the error text.
  XMPPChatRoom(const XMPPChatRoom& other);
  XMPPChatRoom& operator=(const XMPPChatRoom& other);

  void SetListener(XMPPChatRoomListener* listener) { m_pListener = listener; }
  const char* GetLastError() const { return m_strLastError.c_str(); }

  // Ask the chat-room domain for the room list (jabber:iq:browse, or service
  // discovery items). The rooms the user is in stay, with their members;
  // the others are dropped until the answer lists them again. 1 when sent,
  // else 0 with the engine's error text.
  int BrowseRooms();
  int QueryRooms();
  // Enters a room: presence to room/nick (nick empty: the login user) with
  // the avatar number and, when given, the password. The room counts as
  // entered once it confirms the own presence.
  int EnterRoom(const char* room, const char* password, int icon, const char* nick);
  // Leaves an entered room at once (members dropped) and tells the room.
  int LeaveRoom(const char* room);

  int GetSize() const { return static_cast<int>(m_rooms.size()); }
  // Empties the list, entered rooms included (the session's end).
  void Clear();
  // Index of the room whose bare address equals the text (JID equality), or
  // whose id is given; -1 when none.
  int Find(const char* room) const;
  int Find(const CJabberID& room) const;
  int Find(DWORD id) const;
  // Index of the member with exactly this nickname, -1 when none.
  int FindMember(int room, const char* nick) const;

  CJabberID* GetJabberID(int room);
  DWORD GetID(int room) const;
  DWORD GetData(int room) const;
  const char* GetNick(int room) const;
  const char* GetGroup(int room) const;
  const char* GetType(int room) const;
  int GetMaxCount(int room) const;
  // The stored members while the room is entered, else the listed number.
  int GetCurCount(int room) const;
  int GetCurEnterCount() const;
  // Whether the user is in the room (its own presence there came, and it
  // has not left).
  bool IsEntered(int room) const;
  void SetData(int room, DWORD data);

  const char* GetRoomMemberNick(int room, int member) const;
  const char* GetRoomMemberAffiliation(int room, int member) const;
  const char* GetRoomMemberRole(int room, int member) const;
  const char* GetRoomMemberJabberID(int room, int member) const;
  DWORD GetRoomMemberID(int room, int member) const;
  DWORD GetRoomMemberData(int room, int member) const;
  void GetRoomMemberImage(int room, int member, int& icon, int& image) const;
  void SetRoomMemberData(int room, int member, DWORD data);
  void SetRoomMemberShield(int room, int member, int shield);
  int IsRoomMemberShield(int room, int member) const;

  // ---- settings and administration (answers through the listener) ----

  // Asks for a room's settings form (id "GetRoomSetting").
  int GetSetting(const char* room);
  // Sends the whole form (id "SetRoomSetting"); the password only with
  // password protection.
  int SetSetting(const char* room, tag_RoomInfo& info);
  // Sends an empty form: the room takes its default settings.
  int SetDefaultSetting(const char* room);
  int DestroyRoom(const char* room);
  int DeleteHistory(const char* room, const char* text);
  // Changes an occupant's "role" or "affiliation" (no other attribute is
  // taken: 0 with an error text), addressed by nickname or by real address.
  int ChangeRolePrivilege(const char* room, const char* nick, const char* attribute,
                          const char* value);
  int ChangeRolePrivilegeByJID(const char* room, const char* jid, const char* attribute,
                               const char* value);
  // The three forbid lists of a room: nicknames, addresses, words. The room
  // is addressed bare, whatever resource the argument carries.
  int GetForbidNickList(CJabberID& room);
  int GetForbidJIDList(CJabberID& room);
  int GetForbidWordList(CJabberID& room);
  int ForbidNick(CJabberID& room, const char* nick);
  int ForbidJID(CJabberID& room, const char* jid);
  int ForbidWord(CJabberID& room, const char* word);
  int UndoForbidNick(CJabberID& room, const char* nick);
  int UndoForbidJID(CJabberID& room, const char* jid);
  int UndoForbidWord(CJabberID& room, const char* word);

  // ---- received stanzas (non-zero: consumed) ----

  // Errors, the settings answers, room-list answers and administration
  // answers. Everything else goes on to the roster.
  int IqHandlers(NodeHeader& header) override;
  // Presence errors and occupant presences (a multi-user-chat user element);
  // other presences go on to the roster.
  int PresenceHandlers(NodeHeader& header) override;
  // Every subscription-class presence from the chat-room domain.
  int S10NHandlers(NodeHeader& header) override;
  // Message errors only: ordinary room messages go on to the roster.
  int MessageHandlers(NodeHeader& header) override;
  // A room error reported to the listener; always consumed.
  int ErrorHandlers(NodeHeader& header);

 protected:
  // Adds a listed room or updates the one with the same bare address;
  // returns its id.
  DWORD AddRoom(const char* jid, const char* nick, const char* group, const char* type, int cur,
                int max);
  // Cuts a trailing " (cur/max)" off a listed room name.
  static void GetRoomCount(std::string& name, int& cur, int& max);
  DWORD AddRoomMember(std::string& room, std::string& nick, std::string& affiliation,
                      std::string& role, std::string& jid, int icon, int image);
  void DeleteRoomMember(std::string& room, std::string& nick);

  // form > field[var] > value.
  void SetValue(iks* form, const char* var, const char* value);
  int OnSettingResult(NodeHeader& header);
  int OnMucAdmin(NodeHeader& header);

  XMPPChannel* m_pChannel;
  XMPPChatRoomListener* m_pListener = nullptr;
  std::vector<std::unique_ptr<Room>> m_rooms;  // rooms never move in memory
  DWORD m_dwNextRoomId;
  std::string m_strLastError;

 private:
  int SendRequest(iks* node);
  int RequestRooms(const char* xmlns);
  // Drops the rooms the user is not in (a refresh of the list).
  void ClearListed();
  void OnRoomList(iks* iq);
  void OnOccupant(NodeHeader& header, iks* x);
  // iq [type; to = room; id] > query [xmlns]; returns the query.
  iks* MakeRoomIq(iks** iq, const char* type, const std::string& room, const char* id,
                  const char* xmlns);
  int SendAdminItem(const std::string& room, const char* type, const char* firstName,
                    const char* firstValue, const char* secondName, const char* secondValue);
  Room* RoomAt(int room) const;
  Member* MemberAt(int room, int member) const;
};
