// What the chat windows and their transcripts ask of the logged-in session:
// the connection and the send, the message store and the voice channel, the
// roster's and the rooms' answers about a JID, and the roads that leave the
// chat (history, content page, the service's links, adding a contact). The
// session implements it (Session); the program registers it
// (neighbours::SetChatHost) and tests register their own. Every answer has
// a default that stands for "nothing behind it": a chat window without a
// session shows its peer and sends nothing. UI thread only.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/session/UnconfirmedSends.h"
#include "core/JabberID.h"
#include "platform/Types.h"

class CMessageStore;
class CMessageViewList;
class CPendingMsgList;
class CPictureManage;
class ImageList;
class VoiceState;

class IChatHost {
 public:
  virtual ~IChatHost() = default;

  // The service connection's state (2: logged in).
  virtual int ConnectionState() { return 0; }
  // The logged-in user's JID; none: the window keeps the one it was opened
  // with.
  virtual std::optional<CJabberID> OwnJid() { return std::nullopt; }
  // Sends a text message; false with the reason in *error when the library
  // did not take it.
  virtual bool SendText(const std::string& to, const std::string& cc, int subtype, const std::string& body,
                        std::string* error) {
    (void)to, (void)cc, (void)subtype, (void)body, (void)error;
    return false;
  }
  // A text the library took (at the SendText just before) is on its way:
  // the session watches whether the server reads it, so that a text a lost
  // connection swallowed is told as not sent and comes back into its box.
  virtual void TextSent(const SentText& text) { (void)text; }
  // When the session's last text went out (0: none yet), shared by all the
  // chat windows for the one-text-a-second rule.
  virtual uint32_t LastSendTick() { return 0; }
  virtual void SetLastSendTick(uint32_t tick) { (void)tick; }
  // Answers a friend request.
  virtual void AnswerFriendRequest(const CJabberID& jid, bool accept) { (void)jid, (void)accept; }
  // Asks the user to add a JID (the dialog, then the request).
  virtual void AddContact(const CJabberID& jid) { (void)jid; }

  // The history of record.db and the session's records; null: none.
  virtual CMessageStore* Store() { return nullptr; }
  // The conversations waiting to be read; null: none (a chat window that
  // goes is forgotten there).
  virtual CPendingMsgList* PendingList() { return nullptr; }
  // The registry of the session's chat windows, by peer and kind; null:
  // none (a window registers nowhere and is found by nobody).
  virtual CMessageViewList* WindowList() { return nullptr; }
  // The voice channel: who records or plays, the active record, the voice
  // records waiting to play. Null: nothing records or plays.
  virtual VoiceState* VoiceChannelState() { return nullptr; }

  // The name a JID is shown under.
  virtual std::string DisplayName(const CJabberID& jid) { return jid.User(); }
  // A contact's mood line.
  virtual std::string Mood(const CJabberID& jid) {
    (void)jid;
    return std::string();
  }
  // A roster contact's face, presence (0 unavailable ... 5 busy) and photo
  // key; false when the JID is not in the roster.
  virtual bool RosterState(const CJabberID& jid, int* face, int* show, int* picKey) {
    (void)jid, (void)face, (void)show, (void)picKey;
    return false;
  }
  // A contact's roster subscription ("both", "to", "from", "none", ...),
  // empty when the JID is not in the roster.
  virtual std::string Subscription(const CJabberID& jid) {
    (void)jid;
    return std::string();
  }
  // The roster id of a contact (0 when the JID is not in the roster).
  virtual DWORD RosterId(const CJabberID& jid) {
    (void)jid;
    return 0;
  }
  // A room member's icon and picture key (room JID with the member's nick);
  // false when the room or member is unknown.
  virtual bool RoomMemberImage(const CJabberID& member, int* icon, int* image) {
    (void)member, (void)icon, (void)image;
    return false;
  }
  // The user part of a room member's real JID (empty when the room did not
  // reveal it).
  virtual std::string RoomMemberUser(const CJabberID& member) {
    (void)member;
    return std::string();
  }
  // The name a room member shows in the transcript's headers (empty when
  // unknown).
  virtual std::string RoomMemberName(const CJabberID& member) {
    (void)member;
    return std::string();
  }
  // True when an item's sender is the logged-in user (the own JID, or a
  // room member whose real JID has the user's number).
  virtual bool IsOwnSender(const CJabberID& sender) {
    (void)sender;
    return false;
  }
  // A service number (its windows are of kind 6); the default is the
  // program's rule for the service's numbers.
  virtual bool IsServiceMember(const CJabberID& jid);

  // Nothing waits to be read any more: the tray stops blinking and shows
  // the icon of the present state.
  virtual void PendingEmptied() {}
  // The history window on a peer's records; the default opens the
  // program's history window (neighbours::CreateChatHistory).
  virtual void OpenHistory(const CJabberID& peer);
  // Opens a content page address; false when nothing can.
  virtual bool OpenContentPage(const std::string& address) {
    (void)address;
    return false;
  }
  // Opens a web link carried by a message through the location client's
  // link service (which adds the session only for the service's own
  // hosts); false when nothing can, and the window opens it itself.
  virtual bool OpenServiceLink(const std::string& url) {
    (void)url;
    return false;
  }
  // Without the link service: the service's own web hosts, and the
  // session for them.
  virtual std::vector<std::string> ServiceHosts() { return {}; }
  virtual std::string SessionId() { return std::string(); }
  // Opens an http or https address; false: the window uses the desktop's
  // browser.
  virtual bool OpenWebPage(const std::string& url) {
    (void)url;
    return false;
  }

  // Pictures: the avatar lists (16, 48, 96 pixels) and the presence
  // overlays (0 away, 1 busy); null: the program's own.
  virtual const ImageList* Faces(int sizeIndex) {
    (void)sizeIndex;
    return nullptr;
  }
  virtual const ImageList* Overlays() { return nullptr; }
  // The session's contact-photo service; null: no photos.
  virtual CPictureManage* Photos() { return nullptr; }
};

namespace neighbours {
// The session the chat windows ask (null unregisters), and the registered
// one or one that answers the defaults.
void SetChatHost(IChatHost* host);
IChatHost& ChatHost();
}  // namespace neighbours
