// What the chat windows ask of the session (IChatHost): answered from the
// XMPP client's connection, roster and rooms, the location client's link
// service, the session's store, sends and voice channel, and the main
// window for what leaves the chat.
#include <algorithm>

#include "app/session/Globals.h"
#include "app/session/Neighbours.h"
#include "app/session/Session.h"
#include "app/session/ShellHelpers.h"
#include "nevaro/NevaroClient.h"
#include "xmpp/XMPPChatRoom.h"
#include "xmpp/XMPPClient.h"
#include "xmpp/XMPPCommunity.h"
#include "xmpp/XMPPRoster.h"

// Turns each question or request of a chat window into a lookup or call on the shared client
// objects, so the windows never touch those globals themselves. Methods that use the clients
// directly first check ShellGlobalsBuilt and give a neutral answer (0, false, empty or nullopt)
// before the globals exist. Roster and room queries go from address to index to field, a negative
// index meaning not found. Sending takes two steps: SendText notes the read mark, and TextSent
// files the text under it.
int Session::ConnectionState() { return ShellGlobalsBuilt() ? int(g_xmpp_client.GetMurState()) : 0; }

std::optional<CJabberID> Session::OwnJid() {
  if (!ShellGlobalsBuilt()) return std::nullopt;
  CJabberID jid;
  jid.SetUser(g_xmpp_client.GetUser());
  jid.SetServer(g_gateway_service);
  return jid;
}

bool Session::SendText(const std::string& to, const std::string& cc, int subtype, const std::string& body,
                       std::string* error) {
  if (!ShellGlobalsBuilt()) return false;
  // Taken before the send, so the mark covers only what had been read before this text went out.
  // It stays in the member until TextSent uses it; another SendText in between overwrites it.
  sendMark_ = g_xmpp_client.ReadMark();
  const int ok = g_xmpp_client.SendMessageA("", to.c_str(), cc.c_str(), subtype, body.c_str(), "");
  // Filled only when the client refuses the send; a false from the guard above leaves the caller's
  // string untouched.
  if (!ok && error) *error = g_xmpp_client.GetLastError();
  return ok != 0;
}

void Session::TextSent(const SentText& text) { unconfirmed_.Sent(text, sendMark_); }

void Session::AnswerFriendRequest(const CJabberID& jid, bool accept) {
  if (!ShellGlobalsBuilt()) return;
  if (accept)
    g_xmpp_client.GetRoster()->Subscribed(jid.Full().c_str());
  else
    g_xmpp_client.GetRoster()->Unsubscribed(jid.Full().c_str());
}

void Session::AddContact(const CJabberID& jid) { ::AddContact(jid.Full().c_str(), nullptr, 1); }

std::string Session::DisplayName(const CJabberID& jid) { return GetDisplayName(jid); }

std::string Session::Mood(const CJabberID& jid) {
  if (!ShellGlobalsBuilt()) return std::string();
  XMPPRoster* roster = g_xmpp_client.GetRoster();
  const int i = roster->Find(jid, 1);
  const char* mood = i < 0 ? nullptr : roster->GetMood(i);
  return std::string(mood ? mood : "");
}

// The three outputs are written only when true is returned; on false they keep the caller's
// values.
bool Session::RosterState(const CJabberID& jid, int* face, int* show, int* picKey) {
  if (!ShellGlobalsBuilt()) return false;
  XMPPRoster* roster = g_xmpp_client.GetRoster();
  const int i = roster->Find(jid, 0);
  if (i < 0) return false;
  *face = roster->GetFace(i);
  *show = int(roster->GetShow(i));
  *picKey = roster->GetPicKey(i);
  return true;
}

std::string Session::Subscription(const CJabberID& jid) {
  if (!ShellGlobalsBuilt()) return std::string();
  XMPPRoster* roster = g_xmpp_client.GetRoster();
  const int i = roster->Find(jid, 0);
  const char* sub = i < 0 ? nullptr : roster->GetSubscribe(i);
  // Empty stands both for an address not in the roster and for an entry without a subscription
  // text.
  return std::string(sub ? sub : "");
}

DWORD Session::RosterId(const CJabberID& jid) {
  if (!ShellGlobalsBuilt()) return 0;
  XMPPRoster* roster = g_xmpp_client.GetRoster();
  const int i = roster->Find(jid, 1);
  return i < 0 ? 0 : roster->GetID(i);
}

bool Session::RoomMemberImage(const CJabberID& member, int* icon, int* image) {
  if (!ShellGlobalsBuilt()) return false;
  XMPPChatRoom* rooms = g_xmpp_client.GetChatRoom();
  CJabberID room = member;
  room.SetResource("");
  const int r = rooms->Find(room);
  // For room@server/nick the bare address finds the room and the resource finds the member. An
  // unknown room or an empty nick gives -1 without asking FindMember.
  const int m = r < 0 || member.Resource().empty() ? -1 : rooms->FindMember(r, member.Resource().c_str());
  if (m < 0) return false;
  rooms->GetRoomMemberImage(r, m, *icon, *image);
  return true;
}

std::string Session::RoomMemberUser(const CJabberID& member) { return GetRoomMemberName(member); }

std::string Session::RoomMemberName(const CJabberID& member) { return GetRoomMemberName(member); }

bool Session::IsOwnSender(const CJabberID& sender) {
  if (!ShellGlobalsBuilt()) return false;
  const std::string user = g_xmpp_client.GetUser() ? g_xmpp_client.GetUser() : "";
  // Without this, a sender with no user part would compare equal to an empty own name.
  if (user.empty()) return false;
  if (sender.Server() != g_gateway_chatroom) return sender.User() == user;
  // In a room address the user part names the room, so the member's real address is compared
  // instead; when none is known, the sender counts as someone else.
  const std::string real = GetRealJidText(sender);
  return !real.empty() && CJabberID(real.c_str()).User() == user;
}

void Session::PendingEmptied() { Frame().StopTrayAfterReading(); }

bool Session::OpenContentPage(const std::string& address) {
  Frame().OpenContentPage(address);
  return true;
}

bool Session::OpenServiceLink(const std::string& url) {
  if (!ShellGlobalsBuilt()) return false;
  g_nevaro_client.ExcuteLink(url.c_str());
  // True means the link was handed over, not that it opened.
  return true;
}
