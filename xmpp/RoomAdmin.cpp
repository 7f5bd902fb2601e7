// Room settings and administration: the owner's settings form, destroying a
// room, deleting its history, occupants' roles and affiliations, and the
// room's three forbid lists (nicknames "forbidden", addresses "outcast",
// words "sensitivity"; "none" takes an entry off).

#include <cstdlib>
#include <cstring>

#include "xmpp/StanzaUtil.h"
#include "xmpp/XMPPChatRoom.h"

namespace {

// The settings form and the destroy request use the owner namespace; item changes, list queries
// and history deletion use the admin one.
constexpr const char* kMucOwner = "http://jabber.org/protocol/muc#owner";
constexpr const char* kMucAdmin = "http://jabber.org/protocol/muc#admin";


// Any nonzero value is sent as "1", so a setting held as 2 goes out as "1".
const char* Flag(int value) { return value ? "1" : "0"; }

// The settings form's fields and where each lands in the record.
struct StringField {
  const char* var;
  std::string tag_RoomInfo::*member;
};
struct IntField {
  const char* var;
  int tag_RoomInfo::*member;
};
// Pointers to members let one loop fill any field of the record. The names must match those
// SetSetting writes: a field added to a table also needs its SetValue line there, or it would be
// read but not sent back.
const StringField kStringFields[] = {
    {"group", &tag_RoomInfo::group},
    {"muc#owner_roomname", &tag_RoomInfo::roomname},
    {"muc#owner_roomdesc", &tag_RoomInfo::roomdesc},
    {"muc#owner_roomsecret", &tag_RoomInfo::roomsecret},
    {"leave", &tag_RoomInfo::leave},
    {"join", &tag_RoomInfo::join},
    {"rename", &tag_RoomInfo::rename},
    {"muc#owner_whois", &tag_RoomInfo::whois},
    {"logformat", &tag_RoomInfo::logformat},
};
// These values are read with atoi as whole numbers, but SetSetting sends only maxusers and the
// three scores as numbers; the others go out through Flag.
const IntField kIntFields[] = {
    {"muc#owner_passwordprotectedroom", &tag_RoomInfo::passwordprotected},
    {"privacy", &tag_RoomInfo::privacy},
    {"muc#owner_publicroom", &tag_RoomInfo::publicroom},
    {"muc#owner_changesubject", &tag_RoomInfo::changesubject},
    {"muc#owner_maxusers", &tag_RoomInfo::maxusers},
    {"access_score", &tag_RoomInfo::accessscore},
    {"forbidden_score", &tag_RoomInfo::forbiddenscore},
    {"kick_score", &tag_RoomInfo::kickscore},
    {"muc#owner_persistentroom", &tag_RoomInfo::persistentroom},
    {"muc#owner_moderatedroom", &tag_RoomInfo::moderatedroom},
    {"defaulttype", &tag_RoomInfo::defaulttype},
    {"muc#owner_inviteonly", &tag_RoomInfo::inviteonly},
    {"muc#owner_allowinvites", &tag_RoomInfo::allowinvites},
    {"privmsg", &tag_RoomInfo::privmsg},
    {"legacy", &tag_RoomInfo::legacy},
    {"muc#owner_enablelogging", &tag_RoomInfo::enablelogging},
};

// Stores one field of a received form; false when var is none of ours.
bool StoreField(tag_RoomInfo& info, const char* var, const char* value) {
  for (const auto& f : kStringFields) {
    if (std::strcmp(f.var, var) == 0) {
      info.*f.member = ReceivedText(value);
      return true;
    }
  }
  for (const auto& f : kIntFields) {
    if (std::strcmp(f.var, var) == 0) {
      // "50" is stored as 50, while text that does not start with a number, such as "true",
      // becomes 0.
      info.*f.member = std::atoi(value);
      return true;
    }
  }
  return false;
}

}  // namespace

// Returns the query, where callers add their content, and hands the root back through iq, which is
// what SendRequest needs. The room must already be wire text, since it is inserted unconverted.
iks* XMPPChatRoom::MakeRoomIq(iks** iq, const char* type, const std::string& room, const char* id,
                              const char* xmlns) {
  *iq = iks_new("iq");
  iks_insert_attrib(*iq, "type", type);
  iks_insert_attrib(*iq, "to", room.c_str());
  // A null id asks for a generated one; the settings requests pass fixed ids instead.
  std::string requestId = id ? id : MakeRequestId(m_pChannel);
  iks_insert_attrib(*iq, "id", requestId.c_str());
  iks* query = iks_insert(*iq, "query");
  iks_insert_attrib(query, "xmlns", xmlns);
  return query;
}

void XMPPChatRoom::SetValue(iks* form, const char* var, const char* value) {
  iks* field = iks_insert(form, "field");
  iks_insert_attrib(field, "var", var);
  iks* v = iks_insert(field, "value");
  std::string text = WireText(value);
  // An empty text still sends the field, with a bare value element. The test also matters because
  // iksemel takes a length of 0 as "measure the string".
  if (!text.empty()) iks_insert_cdata(v, text.c_str(), text.size());
}

int XMPPChatRoom::GetSetting(const char* room) {
  iks* iq = nullptr;
  MakeRoomIq(&iq, "get", WireText(room), "GetRoomSetting", kMucOwner);
  return SendRequest(iq);
}

int XMPPChatRoom::SetSetting(const char* room, tag_RoomInfo& info) {
  iks* iq = nullptr;
  iks* query = MakeRoomIq(&iq, "set", WireText(room), "SetRoomSetting", kMucOwner);
  iks* x = iks_insert(query, "x");
  iks_insert_attrib(x, "xmlns", "jabber:x:data");
  iks_insert_attrib(x, "type", "submit");
  // The temporary string lives until the end of the full SetValue call, so taking its c_str()
  // there is valid.
  auto number = [](int n) { return std::to_string(n); };
  SetValue(x, "form", "config");
  SetValue(x, "muc#owner_roomname", info.roomname.c_str());
  SetValue(x, "muc#owner_roomdesc", info.roomdesc.c_str());
  SetValue(x, "leave", info.leave.c_str());
  SetValue(x, "join", info.join.c_str());
  SetValue(x, "rename", info.rename.c_str());
  SetValue(x, "muc#owner_changesubject", Flag(info.changesubject));
  SetValue(x, "muc#owner_maxusers", number(info.maxusers).c_str());
  SetValue(x, "access_score", number(info.accessscore).c_str());
  SetValue(x, "kick_score", number(info.kickscore).c_str());
  SetValue(x, "forbidden_score", number(info.forbiddenscore).c_str());
  SetValue(x, "privacy", Flag(info.privacy));
  SetValue(x, "muc#owner_publicroom", Flag(info.publicroom));
  SetValue(x, "muc#owner_persistentroom", Flag(info.persistentroom));
  SetValue(x, "legacy", Flag(info.legacy));
  SetValue(x, "muc#owner_moderatedroom", Flag(info.moderatedroom));
  SetValue(x, "defaulttype", Flag(info.defaulttype));
  SetValue(x, "privmsg", Flag(info.privmsg));
  SetValue(x, "muc#owner_inviteonly", Flag(info.inviteonly));
  SetValue(x, "muc#owner_allowinvites", Flag(info.allowinvites));
  // The password travels only with password protection.
  SetValue(x, "muc#owner_passwordprotectedroom", Flag(info.passwordprotected));
  // Without protection the field still goes out, but empty: passwordprotected 0 with roomsecret
  // "abc" sends "0" and no secret.
  SetValue(x, "muc#owner_roomsecret", info.passwordprotected ? info.roomsecret.c_str() : "");
  SetValue(x, "muc#owner_enablelogging", Flag(info.enablelogging));
  SetValue(x, "muc#owner_whois", info.whois.c_str());
  SetValue(x, "logformat", info.logformat.c_str());
  SetValue(x, "group", info.group.c_str());
  return SendRequest(iq);
}

// Submits a form without fields, which in the multi-user chat protocol accepts the room's default
// configuration. It carries the same id as SetSetting.
int XMPPChatRoom::SetDefaultSetting(const char* room) {
  iks* iq = nullptr;
  iks* query = MakeRoomIq(&iq, "set", WireText(room), "SetRoomSetting", kMucOwner);
  iks* x = iks_insert(query, "x");
  iks_insert_attrib(x, "xmlns", "jabber:x:data");
  iks_insert_attrib(x, "type", "submit");
  return SendRequest(iq);
}

int XMPPChatRoom::DestroyRoom(const char* room) {
  iks* iq = nullptr;
  iks* query = MakeRoomIq(&iq, "set", WireText(room), nullptr, kMucOwner);
  std::string self = std::string(m_pChannel->GetUser()) + "@" + g_gateway_service + "/" +
                     m_pChannel->GetResource();
  iks* destroy = iks_insert(query, "destroy");
  iks_insert_attrib(destroy, "jid", WireText(self.c_str()).c_str());
  // The length 0 makes iksemel measure the text itself.
  iks_insert_cdata(iks_insert(destroy, "reason"), "Destory", 0);  // the service's spelling
  return SendRequest(iq);
}

int XMPPChatRoom::DeleteHistory(const char* room, const char* text) {
  iks* iq = nullptr;
  iks* query = MakeRoomIq(&iq, "set", WireText(room), nullptr, kMucAdmin);
  iks_insert_attrib(iks_insert(query, "item"), "deletestring", WireText(text).c_str());
  return SendRequest(iq);
}

// Builds one item with one or two attributes. Values are converted to wire text here, but the room
// and the attribute names go in as given, so callers convert the room first. ForbidNick with "bob"
// sends nick "bob" and affiliation "forbidden"; a null firstName leaves only the second attribute,
// the form the list queries use.
int XMPPChatRoom::SendAdminItem(const std::string& room, const char* type, const char* firstName,
                                const char* firstValue, const char* secondName,
                                const char* secondValue) {
  iks* iq = nullptr;
  iks* query = MakeRoomIq(&iq, type, room, nullptr, kMucAdmin);
  iks* item = iks_insert(query, "item");
  if (firstName) iks_insert_attrib(item, firstName, WireText(firstValue).c_str());
  iks_insert_attrib(item, secondName, WireText(secondValue).c_str());
  return SendRequest(iq);
}

int XMPPChatRoom::ChangeRolePrivilege(const char* room, const char* nick, const char* attribute,
                                      const char* value) {
  // The attribute name becomes an XML attribute name: only the two that a
  // room administers are taken.
  if (!Equals(attribute, "role") && !Equals(attribute, "affiliation")) {
    m_strLastError = "无效的权限属性";
    // Nothing has been sent at this point; the reason is left in m_strLastError.
    return 0;
  }
  return SendAdminItem(WireText(room), "set", "nick", nick, attribute, value);
}

int XMPPChatRoom::ChangeRolePrivilegeByJID(const char* room, const char* jid, const char* attribute,
                                           const char* value) {
  // The same restriction as in ChangeRolePrivilege, repeated because this method reaches
  // SendAdminItem directly; the two differ only in naming the occupant by jid instead of nick.
  if (!Equals(attribute, "role") && !Equals(attribute, "affiliation")) {
    m_strLastError = "无效的权限属性";
    return 0;
  }
  return SendAdminItem(WireText(room), "set", "jid", jid, attribute, value);
}

namespace {
// SendAdminItem expects the room as wire text, so the conversion happens here for all the forbid
// list methods.
std::string BareRoom(const CJabberID& room) { return WireText(room.Partial().c_str()); }
}  // namespace

// The three list queries differ only in the affiliation they ask for. OnMucAdmin uses the same
// three words to choose the listener's callback, so both places must change together.
int XMPPChatRoom::GetForbidNickList(CJabberID& room) {
  return SendAdminItem(BareRoom(room), "get", nullptr, nullptr, "affiliation", "forbidden");
}
int XMPPChatRoom::GetForbidJIDList(CJabberID& room) {
  return SendAdminItem(BareRoom(room), "get", nullptr, nullptr, "affiliation", "outcast");
}
int XMPPChatRoom::GetForbidWordList(CJabberID& room) {
  return SendAdminItem(BareRoom(room), "get", nullptr, nullptr, "affiliation", "sensitivity");
}
int XMPPChatRoom::ForbidNick(CJabberID& room, const char* nick) {
  return SendAdminItem(BareRoom(room), "set", "nick", nick, "affiliation", "forbidden");
}
int XMPPChatRoom::ForbidJID(CJabberID& room, const char* jid) {
  return SendAdminItem(BareRoom(room), "set", "jid", jid, "affiliation", "outcast");
}
// Words travel in an attribute of their own, "word", which OnMucAdmin reads back for "sensitivity"
// items.
int XMPPChatRoom::ForbidWord(CJabberID& room, const char* word) {
  return SendAdminItem(BareRoom(room), "set", "word", word, "affiliation", "sensitivity");
}
// All three removals send the affiliation "none", so only the attribute, nick, jid or word, tells
// which kind of entry is meant.
int XMPPChatRoom::UndoForbidNick(CJabberID& room, const char* nick) {
  return SendAdminItem(BareRoom(room), "set", "nick", nick, "affiliation", "none");
}
int XMPPChatRoom::UndoForbidJID(CJabberID& room, const char* jid) {
  return SendAdminItem(BareRoom(room), "set", "jid", jid, "affiliation", "none");
}
int XMPPChatRoom::UndoForbidWord(CJabberID& room, const char* word) {
  return SendAdminItem(BareRoom(room), "set", "word", word, "affiliation", "none");
}

// ---- answers ----

int XMPPChatRoom::OnSettingResult(NodeHeader& header) {
  tag_RoomInfo info;
  iks* x = iks_find(iks_find(header.node, "query"), "x");
  if (!Equals(iks_find_attrib(x, "xmlns"), "jabber:x:data")) return 0;
  // Set before the loop so that a "0" in the form still overrides it.
  info.persistentroom = 1;  // unless the form says otherwise
  int recognised = 0;
  // Walks every sibling tag after the first field, not only fields; tags without a var are passed
  // over below.
  for (iks* field = iks_find(x, "field"); field; field = iks_next_tag(field)) {
    const char* var = iks_find_attrib(field, "var");
    const char* value = iks_find_cdata(field, "value");
    // An empty value is skipped and not counted, so the record keeps what it held before. A form
    // whose known fields are all empty therefore returns 0 and the listener hears nothing.
    if (!var || !value || !*value) continue;
    if (StoreField(info, var, value)) ++recognised;
  }
  // The listener gets a pointer to a local record, valid only during the call. Without a listener
  // the form still counts as handled.
  if (recognised && m_pListener) m_pListener->OnRoomSetting(header.from.Full().c_str(), &info);
  return recognised ? 1 : 0;
}

int XMPPChatRoom::OnMucAdmin(NodeHeader& header) {
  std::string room = header.from.Full();
  // The inner call takes the stanza's first child, whatever its name, as the query; the outer one
  // starts at that element's first child.
  for (iks* item = iks_first_tag(iks_first_tag(header.node)); item; item = iks_next_tag(item)) {
    if (!Equals(iks_name(item), "item")) continue;
    const char* affiliation = iks_find_attrib(item, "affiliation");
    if (!affiliation || !m_pListener) continue;
    // Each item makes at most one call: affiliation "outcast" with jid "a@b" reaches OnForbidJID
    // with "a@b". Other affiliations, "none" among them, are passed over without a call.
    if (std::strcmp(affiliation, "forbidden") == 0)
      m_pListener->OnForbidNick(room.c_str(), ReceivedText(iks_find_attrib(item, "nick")).c_str());
    else if (std::strcmp(affiliation, "outcast") == 0)
      m_pListener->OnForbidJID(room.c_str(), ReceivedText(iks_find_attrib(item, "jid")).c_str());
    else if (std::strcmp(affiliation, "sensitivity") == 0)
      m_pListener->OnForbidWord(room.c_str(), ReceivedText(iks_find_attrib(item, "word")).c_str());
  }
  // The answer counts as handled even when it held no items, so an empty list produces no callback
  // at all.
  return 1;
}
