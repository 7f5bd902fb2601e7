// What the chat windows need of the rest of the program, as one set of
// seams: the connection and the send call of the XMPP client, the message
// store, names and moods, and the main window's services (history dialog,
// contact card, content page, web pages). The program binds them at
// start-up (app/program/ChatBinding.h); tests fill them with fakes. UI
// thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/session/UnconfirmedSends.h"
#include "core/JabberID.h"
#include "app/ui/WinTypes.h"
#include "platform/Types.h"

class CMessageStore;
class CPictureManage;
class ImageList;
class CNevaroClient;
class CXMPPClient;
class VoiceState;

struct ChatServices {
  // The connection state of the service (2: logged in).
  std::function<int()> connectionState;
  // The logged-in user's JID.
  std::function<CJabberID()> ownJid;
  // Sends a text message; 1 when the library took it, else 0 with the
  // reason in *error.
  std::function<int(const std::string& to, const std::string& cc, int subtype, const std::string& body,
                    std::string* error)>
      sendMessage;
  // A text the library took (at the sendMessage just before) is on its way:
  // the session watches whether the server reads it (UnconfirmedSends), so
  // that a text a lost connection swallowed is told as not sent and comes
  // back into its input box.
  std::function<void(const SentText&)> textSent;
  // Answers a friend request.
  std::function<void(const CJabberID& jid, bool accept)> answerFriendRequest;
  // The history of record.db and the session's records.
  CMessageStore* store = nullptr;
  // The session's voice channel: who records or plays, the active record,
  // the voice records waiting to play. Unset: nothing records or plays.
  VoiceState* voice = nullptr;
  // The name a JID is shown under, and the mood of a contact.
  std::function<std::string(const CJabberID&)> displayName;
  std::function<std::string(const CJabberID&)> mood;
  // The avatar index of a contact (0 when unknown).
  std::function<int(const CJabberID&)> faceOf;
  // A roster contact's face, presence (0 unavailable ... 5 busy) and photo
  // key; false when the JID is not in the roster.
  std::function<bool(const CJabberID&, int* face, int* show, int* picKey)> rosterState;
  // A room member's icon and picture key (room JID with the member's nick);
  // false when the room or member is unknown. The user part of its real
  // JID (empty when the room did not reveal it).
  std::function<bool(const CJabberID&, int* icon, int* image)> roomMemberImage;
  std::function<std::string(const CJabberID&)> roomMemberUser;
  // A service number (its windows are of kind 6). Unset: the shell's rule.
  std::function<bool(const CJabberID&)> isServiceMember;
  // An entry of the service directory (a robot or a community), talked to
  // in a one-to-one window that takes text only. Unset: none is.
  std::function<bool(const CJabberID&)> isDirectoryEntry;
  // A contact's roster subscription ("both", "to", "from", "none", ...),
  // empty when the JID is not in the roster.
  std::function<std::string(const CJabberID&)> subscription;
  // The roster id of a contact (0 when the JID is not in the roster).
  std::function<DWORD(const CJabberID&)> rosterId;
  // Nothing waits to be read any more: the tray stops blinking and shows
  // the icon of the present state.
  std::function<void()> pendingEmptied;
  // The add-contact flow for a JID (the dialog, then the request).
  std::function<void(const CJabberID&)> addContact;
  // Pictures: the avatar lists (16, 48, 96 pixels), the presence overlays
  // (0 away, 1 busy) and the photo service. Unset: the main window's.
  const ImageList* faces[3] = {nullptr, nullptr, nullptr};
  const ImageList* overlays = nullptr;
  CPictureManage* photos = nullptr;
  // The main window's services.
  std::function<void(const CJabberID& peer)> openHistory;
  std::function<void(const std::string& address)> openContentPage;
  // Opens a web link carried by a message (the location client's link
  // service, which adds the session only for the service's own hosts).
  std::function<void(const std::string& url)> openServiceLink;
  // Without it: the service's own web hosts, and the user's number and
  // session for them.
  std::function<std::vector<std::string>()> serviceHosts;
  std::function<std::string()> sessionId;
  // Opens an http or https address in the browser (defaults to the UI
  // layer's service).
  std::function<bool(const std::string& url)> openWebPage;
};

ChatServices& GetChatServices();

// Registers the chat windows, the transcript and the emoticon table with
// the shell.
void RegisterChatWindows();
