/*
 * Keeps the list of chat rooms with their occupants, sends the requests to list, enter and leave
 * rooms, and applies the stanzas that come back. Requests go out through SendRequest; answers
 * arrive through the handlers, which update the rooms and then inform the listener, if one is set.
 * Entering takes two steps: EnterRoom stores the nickname as the resource of the room's address,
 * and the room counts as entered once a presence with that nickname arrives. Callers address rooms
 * and members by index, which a new list or a departure can shift, while ids stay with their
 * entries.
 */
#include "xmpp/XMPPChatRoom.h"

#include <cstdlib>
#include <cstring>

#include "core/NameBound.h"
#include "xmpp/AnswerCheck.h"
#include "xmpp/StanzaUtil.h"
#include "xmpp/XMPPIds.h"

namespace {

bool IsName(iks* x, const char* name) { return x && Equals(iks_name(x), name); }

// Texts for room errors that arrive without a text of their own, by the kind
// of stanza and the error code.
struct RoomErrorText {
  int type;
  int code;
  const char* text;
};
// The kind of stanza is part of the key because one code has several meanings: 403 has a different
// text for a message, an iq and a subscription.
const RoomErrorText kRoomErrors[] = {
    {eNodeMessage, 403, "无权变更聊天主题"},
    {eNodeMessage, 411, "相同信息请不要在10秒连续发送，请稍后再发!"},
    {eNodeMessage, 410, "您发言过快, 请稍后再发!"},
    {eNodeIq, 400, "错误的请求"},
    {eNodeIq, 403, "对不起，你的权限不够"},
    {eNodeIq, 405, "试图去踢权限更高返回的错误"},
    {eNodeIq, 503, "服务不支持注册"},
    {eNodeSubscription, 400, "必须指定昵称才能进入聊天室"},
    {eNodeSubscription, 401, "聊天室有密码保护，请输入正确的密码"},
    {eNodeSubscription, 403, "聊天室的管理员禁止你进入"},
    {eNodeSubscription, 404, "聊天室的被锁定"},
    {eNodeSubscription, 405, "对不起，你没有创建聊天室的权限"},
    {eNodeSubscription, 407, "该聊天室只允许成员进入"},
    {eNodeSubscription, 409, "昵称已经被使用，请换个昵称再进入"},
    {eNodeSubscription, 412, "您的积分低于聊天室允许进入的最低积分，不允许进入该聊天室!"},
    {eNodeSubscription, 503, "聊天室已满"},
};
const char kUnknownRoomError[] = "未知的错误";

// Never returns null: a pair that is not in the table gets the general text for an unknown error.
const char* RoomErrorTableText(int type, int code) {
  for (const auto& row : kRoomErrors)
    if (row.type == type && row.code == code) return row.text;
  return kUnknownRoomError;
}

// The leading decimal number of a text (0 when none), as atoi reads it.
int LeadingNumber(const std::string& text, size_t from, size_t to) {
  // Reads only the characters from from up to, but not including, to. An empty range gives 0, so
  // "(/50)" yields a current count of 0.
  if (from >= to) return 0;
  return std::atoi(text.substr(from, to - from).c_str());
}

}  // namespace

XMPPChatRoom::XMPPChatRoom(XMPPChannel* channel) : m_pChannel(channel), m_dwNextRoomId(g_id_room) {}

XMPPChatRoom::~XMPPChatRoom() { Clear(); }

XMPPChatRoom::XMPPChatRoom(const XMPPChatRoom& other) : ChatRoomStanzaTarget(other) { *this = other; }

// Makes a deep copy: each list owns its rooms and members, while the channel and the listener are
// shared pointers to the same objects. Rooms are copied field by field, so a field added to Room
// must be added here too; members are copied whole. The id counters come along, so that new
// entries in the copy do not repeat an id already in it.
XMPPChatRoom& XMPPChatRoom::operator=(const XMPPChatRoom& other) {
  if (this == &other) return *this;
  m_pChannel = other.m_pChannel;
  m_pListener = other.m_pListener;
  std::vector<std::unique_ptr<Room>> rooms;
  rooms.reserve(other.m_rooms.size());
  for (const auto& r : other.m_rooms) {
    auto copy = std::make_unique<Room>();
    copy->jid = r->jid;
    copy->id = r->id;
    copy->data = r->data;
    copy->nick = r->nick;
    copy->group = r->group;
    copy->type = r->type;
    copy->entered = r->entered;
    copy->maxCount = r->maxCount;
    copy->curCount = r->curCount;
    copy->dwNextMemberId = r->dwNextMemberId;
    for (const auto& m : r->members) copy->members.push_back(std::make_unique<Member>(*m));
    rooms.push_back(std::move(copy));
  }
  m_rooms = std::move(rooms);
  m_dwNextRoomId = other.m_dwNextRoomId;
  m_strLastError = other.m_strLastError;
  return *this;
}

// ---- requests ----

int XMPPChatRoom::SendRequest(iks* node) {
  // Send frees the node whether or not it succeeds, so neither this method nor its callers may
  // touch the node afterwards.
  if (m_pChannel->Send(node)) return 1;
  m_strLastError = m_pChannel->GetLastError();
  return 0;
}

int XMPPChatRoom::RequestRooms(const char* xmlns) {
  // Rooms not entered go before the request is sent, so the answer fills a fresh list. Indexes and
  // room pointers obtained earlier must not be used after this call.
  ClearListed();
  iks* iq = iks_new("iq");
  iks_insert_attrib(iq, "type", "get");
  iks_insert_attrib(iq, "to", WireText(g_gateway_chatroom).c_str());
  iks_insert_attrib(iq, "id", MakeRequestId(m_pChannel).c_str());
  iks_insert_attrib(iks_insert(iq, "query"), "xmlns", xmlns);
  return SendRequest(iq);
}

int XMPPChatRoom::BrowseRooms() { return RequestRooms("jabber:iq:browse"); }

int XMPPChatRoom::QueryRooms() { return RequestRooms("http://jabber.org/protocol/disco#items"); }

int XMPPChatRoom::EnterRoom(const char* room, const char* password, int icon, const char* nick) {
  // A room that is not in the list gives -1; the request is still sent, and only the nickname step
  // at the end is skipped.
  int index = Find(room);
  std::string nickname = nick && *nick ? nick : m_pChannel->GetUser();
  std::string to = std::string(room ? room : "") + "/" + nickname;

  iks* presence = iks_new("presence");
  iks_insert_attrib(presence, "to", WireText(to.c_str()).c_str());
  iks_insert_attrib(presence, "id", MakeRequestId(m_pChannel).c_str());
  // OnOccupant reads the icon of an occupant from this same vcard element.
  iks_insert_cdata(iks_insert(iks_insert(presence, "vcard"), "icon"), std::to_string(icon).c_str(), 0);
  iks* x = iks_insert(presence, "x");
  iks_insert_attrib(x, "xmlns", "http://jabber.org/protocol/muc");
  if (password && *password) iks_insert_cdata(iks_insert(x, "password"), WireText(password).c_str(), 0);
  if (!SendRequest(presence)) return 0;
  // Set only once the request is out. AddRoomMember compares incoming nicknames with this resource
  // to recognise the user's own presence; without it the room would never be marked as entered.
  if (Room* r = RoomAt(index)) r->jid.SetResource(nickname.c_str());
  return 1;
}

int XMPPChatRoom::LeaveRoom(const char* room) {
  Room* r = RoomAt(Find(room));
  if (!r) {
    m_strLastError = "请确定聊天室存在";
    return 0;
  }
  if (!r->entered) {
    m_strLastError = "请确定已经进入聊天室";
    return 0;
  }
  // The room counts as left from here on, without waiting for the server's presence. GetCurCount
  // then reports the figure from the room list again.
  r->entered = false;
  r->members.clear();
  // The resource still holds the nickname used to enter, and room/nickname is the user's own
  // address in the room.
  std::string to = std::string(room) + "/" + r->jid.Resource();
  iks* presence = iks_new("presence");
  iks_insert_attrib(presence, "to", WireText(to.c_str()).c_str());
  iks_insert_attrib(presence, "id", MakeRequestId(m_pChannel).c_str());
  iks_insert_attrib(presence, "type", "unavailable");
  return SendRequest(presence);
}

// ---- the list ----

void XMPPChatRoom::Clear() {
  // Unlike ClearListed, this also drops the entered rooms, so the ids can start over without
  // clashing.
  m_rooms.clear();
  m_dwNextRoomId = g_id_room;
}

void XMPPChatRoom::ClearListed() {
  // The user stays in the rooms entered, on the server as here: they keep
  // their ids, nicknames and members. New rooms then count on from the last
  // id, so that no two rooms share one.
  std::vector<std::unique_ptr<Room>> kept;
  for (auto& r : m_rooms)
    if (r->entered) kept.push_back(std::move(r));
  // Replacing the vector destroys the rooms that were not moved to kept. Those that were moved
  // keep their order but may get lower indexes.
  m_rooms = std::move(kept);
  if (m_rooms.empty()) m_dwNextRoomId = g_id_room;
}

int XMPPChatRoom::Find(const char* room) const { return Find(CJabberID(room)); }

// Compares without the stored resource, because an entered room carries the user's nickname there
// and would otherwise not match its bare address.
int XMPPChatRoom::Find(const CJabberID& room) const {
  for (size_t i = 0; i < m_rooms.size(); ++i) {
    const CJabberID& jid = m_rooms[i]->jid;
    if (CJabberID(jid.User().c_str(), jid.Server().c_str(), nullptr) == room) return static_cast<int>(i);
  }
  return -1;
}

int XMPPChatRoom::Find(DWORD id) const {
  for (size_t i = 0; i < m_rooms.size(); ++i)
    if (m_rooms[i]->id == id) return static_cast<int>(i);
  return -1;
}

// Nicknames must match byte for byte, including case. An unknown room, a null nickname and an
// absent member all give -1.
int XMPPChatRoom::FindMember(int room, const char* nick) const {
  const Room* r = RoomAt(room);
  if (!r || !nick) return -1;
  for (size_t i = 0; i < r->members.size(); ++i)
    if (r->members[i]->nick == nick) return static_cast<int>(i);
  return -1;
}

// The one range check behind the room accessors. It turns the -1 of a failed Find into null, so
// RoomAt(Find(...)) needs no check in between. The Room lives on the heap: the pointer survives
// additions to the list, but not the removal of that room.
XMPPChatRoom::Room* XMPPChatRoom::RoomAt(int room) const {
  if (room < 0 || room >= static_cast<int>(m_rooms.size())) return nullptr;
  return m_rooms[static_cast<size_t>(room)].get();
}

// A member pointer, and the texts the getters below take from it, last only until that member or
// its room is removed.
XMPPChatRoom::Member* XMPPChatRoom::MemberAt(int room, int member) const {
  const Room* r = RoomAt(room);
  if (!r || member < 0 || member >= static_cast<int>(r->members.size())) return nullptr;
  return r->members[static_cast<size_t>(member)].get();
}

// Points into the stored room, so a change made through it alters the address that Find and the
// nickname checks use.
CJabberID* XMPPChatRoom::GetJabberID(int room) {
  Room* r = RoomAt(room);
  return r ? &r->jid : nullptr;
}
DWORD XMPPChatRoom::GetID(int room) const {
  const Room* r = RoomAt(room);
  return r ? r->id : 0;
}
DWORD XMPPChatRoom::GetData(int room) const {
  const Room* r = RoomAt(room);
  return r ? r->data : 0;
}
const char* XMPPChatRoom::GetNick(int room) const {
  const Room* r = RoomAt(room);
  return r ? r->nick.c_str() : nullptr;
}
const char* XMPPChatRoom::GetGroup(int room) const {
  const Room* r = RoomAt(room);
  return r ? r->group.c_str() : nullptr;
}
const char* XMPPChatRoom::GetType(int room) const {
  const Room* r = RoomAt(room);
  return r ? r->type.c_str() : nullptr;
}
int XMPPChatRoom::GetMaxCount(int room) const {
  const Room* r = RoomAt(room);
  return r ? r->maxCount : -1;
}
// An entered room is counted by the occupants seen so far, another by the figure from the list. A
// room listed with 12 people shows 3 after entry if three presences have arrived. -1 means no such
// room or no figure.
int XMPPChatRoom::GetCurCount(int room) const {
  const Room* r = RoomAt(room);
  if (!r) return -1;
  return r->entered ? static_cast<int>(r->members.size()) : r->curCount;
}
int XMPPChatRoom::GetCurEnterCount() const {
  int n = 0;
  for (const auto& r : m_rooms) n += r->entered ? 1 : 0;
  return n;
}
bool XMPPChatRoom::IsEntered(int room) const {
  const Room* r = RoomAt(room);
  return r && r->entered;
}
void XMPPChatRoom::SetData(int room, DWORD data) {
  if (Room* r = RoomAt(room)) r->data = data;
}

const char* XMPPChatRoom::GetRoomMemberNick(int room, int member) const {
  const Member* m = MemberAt(room, member);
  return m ? m->nick.c_str() : nullptr;
}
const char* XMPPChatRoom::GetRoomMemberAffiliation(int room, int member) const {
  const Member* m = MemberAt(room, member);
  return m ? m->affiliation.c_str() : nullptr;
}
const char* XMPPChatRoom::GetRoomMemberRole(int room, int member) const {
  const Member* m = MemberAt(room, member);
  return m ? m->role.c_str() : nullptr;
}
const char* XMPPChatRoom::GetRoomMemberJabberID(int room, int member) const {
  const Member* m = MemberAt(room, member);
  return m ? m->jid.c_str() : nullptr;
}
DWORD XMPPChatRoom::GetRoomMemberID(int room, int member) const {
  const Member* m = MemberAt(room, member);
  return m ? m->id : 0;
}
DWORD XMPPChatRoom::GetRoomMemberData(int room, int member) const {
  const Member* m = MemberAt(room, member);
  return m ? m->data : 0;
}
// Leaves icon and image as they are when there is no such member, so the caller must set them
// beforehand.
void XMPPChatRoom::GetRoomMemberImage(int room, int member, int& icon, int& image) const {
  if (const Member* m = MemberAt(room, member)) {
    icon = m->icon;
    image = m->image;
  }
}
void XMPPChatRoom::SetRoomMemberData(int room, int member, DWORD data) {
  if (Member* m = MemberAt(room, member)) m->data = data;
}
void XMPPChatRoom::SetRoomMemberShield(int room, int member, int shield) {
  if (Member* m = MemberAt(room, member)) m->shield = shield;
}
int XMPPChatRoom::IsRoomMemberShield(int room, int member) const {
  const Member* m = MemberAt(room, member);
  return m ? m->shield : 0;
}

// Splits the count off a listed name: "Chess (12/50)" becomes "Chess" with cur 12 and max 50.
// Without a "(" followed by a slash, as in "Go (Blitz)", both stay -1 and the name is unchanged.
// If only the closing bracket is absent, cur is set, max stays -1 and the name stays whole.
void XMPPChatRoom::GetRoomCount(std::string& name, int& cur, int& max) {
  cur = max = -1;
  // Searches from the end, so that brackets inside the name do no harm: "Chess (new) (3/20)" keeps
  // "Chess (new)".
  size_t open = name.rfind('(');
  if (open == std::string::npos || open + 1 >= name.size()) return;
  size_t slash = name.find('/', open + 1);
  if (slash == std::string::npos) return;
  cur = LeadingNumber(name, open + 1, slash);
  size_t close = name.find(')', slash + 1);
  if (close == std::string::npos) return;
  max = LeadingNumber(name, slash + 1, close);
  // The character in front of "(" (normally a blank) goes with the tail.
  name.resize(open == 0 ? 0 : open - 1);
}

DWORD XMPPChatRoom::AddRoom(const char* jid, const char* nick, const char* group, const char* type,
                            int cur, int max) {
  // Rooms match by bare address: an entered room carries the own nickname
  // as its resource, and the list names the room bare.
  CJabberID listed(jid);
  for (auto& r : m_rooms) {
    if (r->jid.User() != listed.User() || r->jid.Server() != listed.Server()) continue;
    // A room already listed is refreshed in place and keeps its id, data, members and entered
    // state. An address that occurs twice in an answer therefore gives one room, with the later
    // values.
    r->group = BoundedName(group ? group : "");
    r->nick = BoundedName(nick ? nick : "");
    r->type = type ? type : "";
    r->curCount = cur;
    r->maxCount = max;
    return r->id;
  }
  auto room = std::make_unique<Room>();
  room->jid = listed;
  room->id = m_dwNextRoomId++;
  room->nick = BoundedName(nick ? nick : "");  // a name, within the bound
  room->group = BoundedName(group ? group : "");  // a name too
  room->type = type ? type : "";
  room->curCount = cur;
  room->maxCount = max;
  m_rooms.push_back(std::move(room));
  return m_rooms.back()->id;
}

void XMPPChatRoom::OnRoomList(iks* iq) {
  iks* query = iks_first_tag(iq);
  for (iks* item = iks_first_tag(query); item; item = iks_next_tag(item)) {
    // Other elements in the answer are skipped. Attributes absent from an item become empty texts.
    if (!IsName(item, "item")) continue;
    std::string jid = ReceivedTextRaw(iks_find_attrib(item, "jid"));
    std::string name = ReceivedText(iks_find_attrib(item, "name"));
    std::string moderated = ReceivedText(iks_find_attrib(item, "moderated"));
    std::string group = ReceivedTextRaw(iks_find_cdata(item, "group"));
    int cur = -1, max = -1;
    // Has to run before AddRoom, because it also cuts the count off the name that is stored.
    GetRoomCount(name, cur, max);
    AddRoom(jid.c_str(), name.c_str(), group.c_str(), moderated.c_str(), cur, max);
  }
  // Called once after the whole list is in, and also when the answer held no rooms.
  if (m_pListener) m_pListener->OnRoomList();
}

// ---- members ----

DWORD XMPPChatRoom::AddRoomMember(std::string& room, std::string& nick, std::string& affiliation,
                                  std::string& role, std::string& jid, int icon, int image) {
  // A presence from a room that is not in the list is stored nowhere and gives 0.
  Room* r = RoomAt(Find(room.c_str()));
  if (!r) return 0;
  // The own presence: the room confirms the nickname the user entered with.
  if (!nick.empty() && nick == r->jid.Resource()) r->entered = true;
  // A nickname occurs once per room. A repeated presence updates the member but keeps its id, and
  // the data and shield the host has set.
  for (auto& m : r->members) {
    if (m->nick != nick) continue;
    m->affiliation = affiliation;
    m->role = role;
    m->jid = jid;
    m->icon = icon;
    m->image = image;
    return m->id;
  }
  auto member = std::make_unique<Member>();
  member->nick = nick;
  member->affiliation = affiliation;
  member->role = role;
  member->jid = jid;
  member->icon = icon;
  member->image = image;
  // Each room counts its own member ids, so an id identifies a member only together with its room.
  member->id = r->dwNextMemberId++;
  r->members.push_back(std::move(member));
  return r->members.back()->id;
}

void XMPPChatRoom::DeleteRoomMember(std::string& room, std::string& nick) {
  Room* r = RoomAt(Find(room.c_str()));
  if (!r) return;
  for (size_t i = 0; i < r->members.size(); ++i) {
    if (r->members[i]->nick == nick) {
      r->members.erase(r->members.begin() + static_cast<long>(i));
      // The erase shifts the later members down, and no second one can have this nickname, so the
      // loop stops here.
      break;
    }
  }
  // The own unavailable presence: the user is out of the room.
  if (r->entered && nick == r->jid.Resource()) {
    // The comparison above needs the old resource, so it is cleared only now. The entry then has
    // its bare address again.
    r->jid.SetResource(nullptr);
    r->entered = false;
  }
}

void XMPPChatRoom::OnOccupant(NodeHeader& header, iks* x) {
  std::string room = header.from.Partial();
  std::string nick = header.from.Resource();
  // These values reach the listener when the vcard gives no number, and for every departure.
  int icon = 0, image = -1, present = 0;
  // Any other subtype that gets this far is treated as the occupant leaving.
  if (header.subtype == IKS_TYPE_AVAILABLE) {
    iks* item = iks_find(x, "item");
    std::string affiliation = ReceivedText(iks_find_attrib(item, "affiliation"));
    std::string role = ReceivedText(iks_find_attrib(item, "role"));
    std::string jid = ReceivedText(iks_find_attrib(item, "jid"));
    if (iks* vcard = iks_find(header.node, "vcard")) {
      if (const char* text = iks_find_cdata(vcard, "icon")) icon = std::atoi(text);
      if (const char* text = iks_find_cdata(vcard, "image")) image = std::atoi(text);
    }
    AddRoomMember(room, nick, affiliation, role, jid, icon, image);
    // Status code 201 is how the multi-user chat protocol reports a newly created room. The member
    // is stored by now, so the listener can already look it up.
    if (Equals(iks_find_attrib(iks_find(x, "status"), "code"), "201") && m_pListener)
      m_pListener->OnRoomCreated(room.c_str());
    present = 1;
  }
  // The order matters: an arrival is stored before this call and a departure removed after it, so
  // in both cases the listener can still find a member of a listed room.
  if (m_pListener) m_pListener->OnRoomMember(room.c_str(), nick.c_str(), icon, image, present);
  if (!present) DeleteRoomMember(room, nick);
}

// ---- received stanzas ----

int XMPPChatRoom::ErrorHandlers(NodeHeader& header) {
  std::string room = header.from.Partial();
  std::string nick = header.from.Resource();
  iks* error = iks_find(header.node, "error");
  const char* code = iks_find_attrib(error, "code");
  // 0 stands for an error without a code; it has no row in the table and so gets the general text.
  int number = code ? std::atoi(code) : 0;
  // The server's own text wins. Only when it is empty do the stanza kind and the code choose one:
  // an iq with 405 gets the text about removing someone of higher rank.
  std::string text = ReceivedTextRaw(iks_cdata(iks_child(error)));
  if (text.empty()) text = RoomErrorTableText(header.type, number);
  if (m_pListener) m_pListener->OnRoomError(room.c_str(), nick.c_str(), header.id, number, text.c_str());
  return 1;
}

// Errors go first, whatever their id or namespace, then the two fixed ids, then the namespaces. A
// stanza that matches one of these but fails its sender or subtype check still returns 1, so it is
// dropped here and not offered to the next store.
int XMPPChatRoom::IqHandlers(NodeHeader& header) {
  if (header.subtype == IKS_TYPE_ERROR) return ErrorHandlers(header);
  // The answers below come from a room itself or from the chat-room domain;
  // the same ids or namespaces from an occupant are dropped here.
  if (Equals(header.id, "GetRoomSetting")) {
    if (header.subtype == IKS_TYPE_RESULT && IsRoomAnswerSender(header)) OnSettingResult(header);
    return 1;
  }
  if (Equals(header.id, "SetRoomSetting")) {
    if (header.subtype == IKS_TYPE_RESULT && IsRoomAnswerSender(header) && m_pListener)
      m_pListener->OnRoomSettingSaved(header.from.Full().c_str(), 1);
    return 1;
  }
  // The two namespaces are those of QueryRooms and BrowseRooms; both answers are read by the same
  // code.
  if (Equals(header.ns, "http://jabber.org/protocol/disco#items") || Equals(header.ns, "jabber:iq:browse")) {
    // The list comes from the domain the request went to, as an answer.
    if (header.subtype == IKS_TYPE_RESULT && header.from.Full() == g_gateway_chatroom)
      OnRoomList(header.node);
    return 1;
  }
  if (Equals(header.ns, "http://jabber.org/protocol/muc#admin")) {
    if (IsRoomAnswerSender(header)) OnMucAdmin(header);
    return 1;
  }
  return 0;
}

int XMPPChatRoom::PresenceHandlers(NodeHeader& header) {
  if (header.subtype == IKS_TYPE_ERROR) return ErrorHandlers(header);
  int found = 0;
  // Looks at every direct child, as a presence may carry several x elements. Without one for
  // multi-user chat the result is 0 and the stanza is left to others.
  for (iks* x = iks_first_tag(header.node); x; x = iks_next_tag(x)) {
    if (IsName(x, "x") && Equals(iks_find_attrib(x, "xmlns"), "http://jabber.org/protocol/muc#user")) {
      OnOccupant(header, x);
      found = 1;
    }
  }
  return found;
}

// Counts as consumed in every case; only an error has an effect, through the listener.
int XMPPChatRoom::S10NHandlers(NodeHeader& header) {
  if (header.subtype == IKS_TYPE_ERROR) ErrorHandlers(header);
  return 1;
}

// Takes errors only. Ordinary room messages return 0 and stay available to the next store.
int XMPPChatRoom::MessageHandlers(NodeHeader& header) {
  if (header.subtype == IKS_TYPE_ERROR) return ErrorHandlers(header);
  return 0;
}
