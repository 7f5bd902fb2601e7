// What the chat-room store reports to the host (the session implements it),
// and the room configuration record of the settings form.
//
// Every call comes on the host's thread, inside CXMPPClient::Parse; texts are
// ANSI and valid only during the call. A room argument is the room's address
// as the stanza's sender gave it (bare for members and errors, full for the
// settings and administration answers).
#pragma once

#include <string>

// A room configuration: what the settings form of a room carries. Flags are
// 0 or 1; scores and maxusers are plain numbers (0 = none / no limit).
struct tag_RoomInfo {
  std::string spare1;      // not used by the library
  std::string group;       // "group": room category
  std::string roomname;    // "muc#owner_roomname"
  std::string roomdesc;    // "muc#owner_roomdesc"
  std::string roomsecret;  // "muc#owner_roomsecret": room password
  std::string spare2;      // not used by the library
  std::string leave;       // "leave": shown when an occupant leaves
  std::string join;        // "join": shown when an occupant joins
  std::string rename;      // "rename": shown when an occupant changes nickname
  int passwordprotected = 0;  // "muc#owner_passwordprotectedroom"
  int privacy = 0;            // "privacy": members may look each other up
  int publicroom = 0;         // "muc#owner_publicroom": listed
  int changesubject = 0;      // "muc#owner_changesubject"
  int maxusers = 0;           // "muc#owner_maxusers"
  int accessscore = 0;        // "access_score": lowest score that may enter
  int forbiddenscore = 0;     // "forbidden_score": taken from a banned occupant
  int kickscore = 0;          // "kick_score": taken from a kicked occupant
  int persistentroom = 0;     // "muc#owner_persistentroom"
  int moderatedroom = 0;      // "muc#owner_moderatedroom"
  int defaulttype = 0;        // "defaulttype": occupants start as participants
  int inviteonly = 0;         // "muc#owner_inviteonly": members only
  int allowinvites = 0;       // "muc#owner_allowinvites"
  int privmsg = 0;            // "privmsg": private chat forbidden
  int legacy = 0;             // "legacy": older group-chat protocol
  int enablelogging = 0;      // "muc#owner_enablelogging"
  std::string whois;       // "muc#owner_whois": "admins" or "anyone"
  std::string logformat;   // "logformat": "xml", "xhtml" or "text"
};

class XMPPChatRoomListener {
 public:
  // A room list has been stored.
  virtual void OnRoomList() = 0;
  // The own presence in a room says that the room was just created.
  virtual void OnRoomCreated(const char* room) = 0;
  // An occupant's presence: present 1 when available, 0 when gone (called
  // before the member leaves the store).
  virtual void OnRoomMember(const char* room, const char* nick, int icon, int image, int present) = 0;
  // An error from the chat-room domain: the server's text or the room's
  // table text. id is the stanza id as received (may be null).
  virtual void OnRoomError(const char* room, const char* nick, const char* id, int code,
                           const char* text) = 0;
  // A room configuration arrived; info lives only during the call.
  virtual void OnRoomSetting(const char* room, tag_RoomInfo* info) = 0;
  // A configuration change was accepted (refusals arrive as OnRoomError).
  virtual void OnRoomSettingSaved(const char* room, int ok) = 0;
  // One entry of a room's forbidden nicknames, banned addresses or filtered
  // words, one call per entry in the answer's order.
  virtual void OnForbidNick(const char* room, const char* nick) = 0;
  virtual void OnForbidJID(const char* room, const char* jid) = 0;
  virtual void OnForbidWord(const char* room, const char* word) = 0;

 protected:
  ~XMPPChatRoomListener() = default;
};
