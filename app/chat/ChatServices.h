// What the chat windows need of the rest of the program, as one set of
// seams: the connection and the send call of the XMPP client, the message
// store, names and moods, and the main window's services (history dialog,
// contact card, content page, web pages). The main window binds them at
// start-up (BindChatServices); tests fill them with fakes. UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/JabberID.h"
#include "app/ui/WinTypes.h"
#include "platform/Types.h"

class CMessageStore;
class CXMPPClient;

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
  // Answers a friend request.
  std::function<void(const CJabberID& jid, bool accept)> answerFriendRequest;
  // The history of record.db and the session's records.
  CMessageStore* store = nullptr;
  // The name a JID is shown under, and the mood of a contact.
  std::function<std::string(const CJabberID&)> displayName;
  std::function<std::string(const CJabberID&)> mood;
  // The avatar index of a contact (0 when unknown).
  std::function<int(const CJabberID&)> faceOf;
  // The main window's services.
  std::function<void(const CJabberID& peer)> openHistory;
  std::function<void(const CJabberID& jid, POINT at)> showContactCard;
  std::function<void(const std::string& address)> openContentPage;
  // The service's own web hosts, and the user's number and session for them.
  std::function<std::vector<std::string>()> serviceHosts;
  std::function<std::string()> sessionId;
  // Opens an http or https address in the browser (defaults to the UI
  // layer's service).
  std::function<bool(const std::string& url)> openWebPage;
};

ChatServices& GetChatServices();

// Binds the program's XMPP client and store; the main window's services are
// set by their owner.
void BindChatServices(CXMPPClient* client, CMessageStore* store);
// Registers the chat windows, the transcript and the emoticon table with
// the shell.
void RegisterChatWindows();
