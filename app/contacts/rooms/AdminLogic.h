// The decisions of the room and operator dialogs, without windows: joining a
// room by name and server, the room settings' list choices, the online
// notice's limits and the account kick-off requests.
#pragma once

#include <string>
#include <vector>

#include "xmpp/XMPPServiceTypes.h"

class XMPPRoster;

namespace rooms {

// ----- joining or creating a room by name -----
// The warning for an empty room name or server, else empty.
std::string JoinInputError(const std::string& room, const std::string& server);
// room@server (a room name holding "@" is taken as typed all the same).
std::string JoinRoomJid(const std::string& room, const std::string& server);

// ----- room settings -----
// The room name a settings dialog starts with: the text before
// "@conference.mur", the whole text without it.
std::string DefaultRoomName(const std::string& roomJid);
// "admins" for list index 0, "anyone" for 1, empty for none.
std::string WhoisValue(int index);
// The whois list index of a value: 0 "admins", 1 "anyone", current for any
// other text.
int WhoisIndex(const std::string& value, int current);
// The log-format entry a text selects: the first entry beginning with it
// (case ignored), searching from the second entry onwards and then the
// first; current when none does.
int LogFormatIndex(const std::vector<std::string>& entries, const std::string& text, int current);
inline constexpr const char* kLogFormats[3] = {"xml", "xhtml", "text"};  // "xml", "xhtml", "text"

// ----- operator requests -----
// The online notice's check: the expiry message first, then the content's;
// empty when the notice may go.
std::string NotifyInputError(int expireHours, const std::string& content);
// The kick-off request of an action index (0 query, 1 ban, 2 unban) for a
// number; 0 when nothing was sent (empty number or unknown action).
int SendKickoff(XMPPRoster& roster, int action, const std::string& number);

// ----- the service's forbidden words -----
// The type text of a type index (0 "message", 1 "subscribe", 2 "nickname"),
// the index of a type text (0 for an unknown one), and the row label of a
// type text ("文本信息过滤" for an unknown one).
const char* KeyTypeText(int index);
int KeyTypeIndex(const std::string& type);
const char* KeyTypeLabel(const std::string& type);
// The three columns of an entry's row: label, "是"/"否", the word.
std::vector<std::string> KeyRow(const KeyInfo& key);

}  // namespace rooms
