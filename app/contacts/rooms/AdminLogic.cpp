/*
 * Holds the decisions behind the room and operator dialogs as plain functions that keep no state
 * between calls. The input checks return a message to show, or an empty string when the input may
 * be used. The index and text helpers translate between list positions and protocol words, and the
 * filter row is built on top of them.
 */
#include "app/contacts/rooms/AdminLogic.h"

#include <strings.h>

#include "xmpp/XMPPRoster.h"

namespace rooms {

std::string JoinInputError(const std::string& room, const std::string& server) {
  if (room.empty() || server.empty()) return "房间名称或者服务器地址不能为空";
  return std::string();
}

std::string JoinRoomJid(const std::string& room, const std::string& server) { return room + "@" + server; }

std::string DefaultRoomName(const std::string& roomJid) {
  const size_t at = roomJid.find("@conference.mur");
  return at == std::string::npos ? roomJid : roomJid.substr(0, at);
}

std::string WhoisValue(int index) {
  if (index == 0) return "admins";
  if (index == 1) return "anyone";
  return std::string();
}

int WhoisIndex(const std::string& value, int current) {
  if (value == "admins") return 0;
  if (value == "anyone") return 1;
  return current;
}

int LogFormatIndex(const std::vector<std::string>& entries, const std::string& text, int current) {
  // With entries "xml", "xhtml", "text", the text "x" tests index 1 first and returns 1, while
  // "xml" fails at 1 and 2 and is found last at 0. An empty text matches the first entry tried; an
  // empty list returns current.
  const int n = int(entries.size());
  // The list box's prefix search from the first entry onwards: it starts
  // after entry 0 and wraps round to it last.
  for (int k = 1; k <= n; ++k) {
    const int i = k % n;
    const std::string& e = entries[size_t(i)];
    if (e.size() >= text.size() && strncasecmp(e.c_str(), text.c_str(), text.size()) == 0) return i;
  }
  return current;
}

std::string NotifyInputError(int expireHours, const std::string& content) {
  // Both bounds are accepted: 2 and 148 pass, 1 and 149 do not.
  if (expireHours < 2 || expireHours > 148) return "过期时间必须为2~148小时";
  if (content.empty()) return "通知正文不能为空";
  return std::string();
}

int SendKickoff(XMPPRoster& roster, int action, const std::string& number) {
  if (number.empty()) return 0;
  const std::string jid = number + "@mur";
  switch (action) {
    case 0: return roster.GetUserKickoff(jid.c_str());
    case 1: return roster.SetUserKickoff(jid.c_str(), 1);
    case 2: return roster.SetUserKickoff(jid.c_str(), 0);
    default: return 0;
  }
}

const char* KeyTypeText(int index) {
  static const char* const kTypes[] = {"message", "subscribe", "nickname"};
  // An index outside 0 to 2 falls back to "message", so the result is never null.
  return index >= 0 && index < 3 ? kTypes[index] : kTypes[0];
}

int KeyTypeIndex(const std::string& type) {
  for (int i = 0; i < 3; ++i)
    if (type == KeyTypeText(i)) return i;
  return 0;
}

const char* KeyTypeLabel(const std::string& type) {
  static const char* const kLabels[] = {"文本信息过滤", "邀请好友时的信息过滤", "用户昵称过滤"};
  // The labels stand in the same order as the types in KeyTypeText. KeyTypeIndex yields 0 to 2
  // only, so the lookup stays in bounds.
  return kLabels[KeyTypeIndex(type)];
}

std::vector<std::string> KeyRow(const KeyInfo& key) {
  return {KeyTypeLabel(key.type), key.regex ? "是" : "否", key.value};
}

}  // namespace rooms
