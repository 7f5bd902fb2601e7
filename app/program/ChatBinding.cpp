/*
 * Fills the chat windows' and the transcript's service tables with small functions that forward to
 * the XMPP client, the location client and the session's helpers. One call binds or unbinds: a
 * null client clears the entries that would use it and resets the transcript's table. The
 * functions keep raw pointers and fetch the roster or the rooms afresh at each call, so whatever
 * is bound must outlive the binding.
 */
#include "app/program/ChatBinding.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "app/chat/ChatServices.h"
#include "app/chat/TranscriptServices.h"
#include "app/session/Globals.h"
#include "app/session/Neighbours.h"
#include "app/session/ShellHelpers.h"
#include "core/JabberID.h"
#include "nevaro/NevaroClient.h"
#include "xmpp/XMPPChatRoom.h"
#include "xmpp/XMPPClient.h"
#include "xmpp/XMPPRoster.h"

void BindChatServices(CXMPPClient* client, CNevaroClient* nevaro, CMessageStore* store,
                      UnconfirmedSends* sends, VoiceState* voice) {
  ChatServices& s = GetChatServices();
  s.store = store;
  s.voice = voice;
  // A text is watched from the read mark taken before it was written: an
  // answer read while it is being sent, before it is watched, is after it.
  auto sendMark = std::make_shared<uint64_t>(0);
  // Watching needs both: the client supplies the read mark, sends keeps the texts.
  if (client && sends)
    s.textSent = [sends, sendMark](const SentText& text) { sends->Sent(text, *sendMark); };
  else
    s.textSent = nullptr;
  if (nevaro)
    s.openServiceLink = [nevaro](const std::string& url) { nevaro->ExcuteLink(url.c_str()); };
  else
    s.openServiceLink = nullptr;
  if (!client) {
    s.connectionState = nullptr;
    s.ownJid = nullptr;
    s.sendMessage = nullptr;
    s.answerFriendRequest = nullptr;
    s.mood = nullptr;
    s.faceOf = nullptr;
    s.rosterState = nullptr;
    s.subscription = nullptr;
    s.roomMemberImage = nullptr;
    s.roomMemberUser = nullptr;
    s.addContact = nullptr;
    s.rosterId = nullptr;
    s.pendingEmptied = nullptr;
    s.isDirectoryEntry = nullptr;
    // A fresh table drops the transcript's functions that still hold the old client. The voice
    // channel is dropped with them, so it is set again after the reset.
    GetTranscriptServices() = TranscriptServices();
    GetTranscriptServices().voice = voice;
    return;
  }
  s.connectionState = [client] { return int(client->GetMurState()); };
  s.ownJid = [client] {
    CJabberID jid;
    jid.SetUser(client->GetUser());
    jid.SetServer(g_gateway_service);
    return jid;
  };
  // Returns the client's own result, 0 meaning failure; only then is the error text written, if
  // the caller gave a place for it. The mark is shared with textSent, so each send replaces the
  // one before.
  s.sendMessage = [client, sendMark](const std::string& to, const std::string& cc, int subtype,
                                     const std::string& body, std::string* error) {
    *sendMark = client->ReadMark();
    const int ok = client->SendMessageA("", to.c_str(), cc.c_str(), subtype, body.c_str(), "");
    if (!ok && error) *error = client->GetLastError();
    return ok;
  };
  s.answerFriendRequest = [client](const CJabberID& jid, bool accept) {
    if (accept)
      client->GetRoster()->Subscribed(jid.Full().c_str());
    else
      client->GetRoster()->Unsubscribed(jid.Full().c_str());
  };
  s.rosterState = [client](const CJabberID& jid, int* face, int* show, int* picKey) {
    XMPPRoster* roster = client->GetRoster();
    const int i = roster->Find(jid, 0);
    // A miss leaves the three outputs as the caller had them.
    if (i < 0) return false;
    *face = roster->GetFace(i);
    *show = int(roster->GetShow(i));
    *picKey = roster->GetPicKey(i);
    return true;
  };
  s.rosterId = [client](const CJabberID& jid) -> DWORD {
    XMPPRoster* roster = client->GetRoster();
    const int i = roster->Find(jid, 1);
    // 0 stands for a JID that is not in the roster.
    return i < 0 ? 0 : roster->GetID(i);
  };
  s.pendingEmptied = [] { neighbours::MainWindow().StopTrayAfterReading(); };
  s.subscription = [client](const CJabberID& jid) {
    XMPPRoster* roster = client->GetRoster();
    const int i = roster->Find(jid, 0);
    const char* sub = i < 0 ? nullptr : roster->GetSubscribe(i);
    return std::string(sub ? sub : "");
  };
  s.roomMemberImage = [client](const CJabberID& jid, int* icon, int* image) {
    XMPPChatRoom* rooms = client->GetChatRoom();
    CJabberID room = jid;
    room.SetResource("");
    const int r = rooms->Find(room);
    // For room/nick the room is looked up without its resource and the member by nick. An unknown
    // room or an empty nick gives -1 here, so FindMember is not called with an index of -1.
    const int m = r < 0 || jid.Resource().empty() ? -1 : rooms->FindMember(r, jid.Resource().c_str());
    if (m < 0) return false;
    rooms->GetRoomMemberImage(r, m, *icon, *image);
    return true;
  };
  s.roomMemberUser = [](const CJabberID& jid) { return GetRoomMemberName(jid); };
  s.isDirectoryEntry = [client](const CJabberID& jid) {
    return client->GetCommunity()->Find(jid.Partial().c_str()) >= 0;
  };
  s.addContact = [](const CJabberID& jid) { AddContact(jid.Full().c_str(), nullptr, 1); };
  s.faceOf = [client](const CJabberID& jid) {
    XMPPRoster* roster = client->GetRoster();
    const int i = roster->Find(jid, 1);
    // A negative face, say -1, becomes 0, the same answer as for a JID not in the roster;
    // rosterState passes the number on unchanged.
    return i < 0 ? 0 : std::max(0, roster->GetFace(i));
  };
  s.mood = [client](const CJabberID& jid) {
    XMPPRoster* roster = client->GetRoster();
    const int i = roster->Find(jid, 1);
    const char* mood = i < 0 ? nullptr : roster->GetMood(i);
    return std::string(mood ? mood : "");
  };
  // Set only while empty, so a function its owner put here earlier stays. Unbinding leaves this
  // one and displayName in place, as neither holds the client.
  if (!s.openContentPage)
    s.openContentPage = [](const std::string& address) { neighbours::MainWindow().OpenContentPage(address); };
  if (!s.displayName) s.displayName = [](const CJabberID& jid) { return GetDisplayName(jid); };
  TranscriptServices& t = GetTranscriptServices();
  t.voice = voice;
  t.roomMemberName = [](const CJabberID& jid) { return GetRoomMemberName(jid); };
  t.isOwnSender = [client](const CJabberID& sender) {
    const std::string user = client->GetUser() ? client->GetUser() : "";
    if (user.empty()) return false;
    // Outside the chat-room server the sender's user part is compared directly. In a room the real
    // JID behind the sender is looked up first, and a sender without one does not count as our
    // own.
    if (sender.Server() != g_gateway_chatroom) return sender.User() == user;
    const std::string real = GetRealJidText(sender);
    return !real.empty() && CJabberID(real.c_str()).User() == user;
  };
}
