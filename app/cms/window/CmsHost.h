// What the content-page browser needs of the rest of the program, as two
// small interfaces the program binds at start-up (SetCmsHost), so that the
// browser, its page actions and the content page are tested with doubles:
//
//  * CCmsSession: facts of the logged-in session (the location service's
//    user, session key, state and home addresses, the content server of the
//    allocation answer, the XMPP state, own Jabber ID, position and
//    transport) and the two location-service requests a page can start.
//  * CCmsPeers: the other windows a page action reaches: the contact
//    picker, the add-contact dialog, the chat windows and the history store.
//
// Everything is called on the UI thread. Texts are GBK unless said
// otherwise. Without a bound host the answers are those of a program that
// is logged out (empty texts, state 0, pickers cancelled).
#pragma once

#include <string>
#include <vector>

#include "app/store/Records.h"

class CCmsSession {
 public:
  virtual ~CCmsSession() = default;
  // Location service: the user name and session id (texts owned by the
  // client), its state (0 offline, 1 connecting, 2 online) and the two home
  // addresses of its allocation answer.
  virtual std::string NevaroUser() = 0;
  virtual std::string NevaroSessionID() = 0;
  virtual int NevaroState() = 0;
  virtual std::string CommunityHome() = 0;
  virtual std::string NewsHome() = 0;
  // The content-page server of the allocation answer (host of at most 127
  // characters); false when there is none.
  virtual bool CmsServer(std::string& host, int& port) = 0;
  // The service's own web hosts (allocation answer and the location
  // service's address table): only these get the session key in a link.
  virtual bool IsServiceHost(const std::string& host) = 0;
  // XMPP client: connection state (2 logged in), the own Jabber ID text
  // (user@mur/resource), the own position (false when none), the transport
  // model (0 direct TCP, 1 HTTP, 2 HTTP through the operator's gateway).
  virtual int MurState() = 0;
  virtual std::string OwnJid() = 0;
  virtual bool Location(int& x, int& y) = 0;
  virtual int TransportModel() = 0;
  // Location-service pages: the blog-writing page opens; the portrait is
  // posted (1 when the request started).
  virtual void WriteBlog() = 0;
  virtual int PostPortrait(const std::vector<uint8_t>& data, const std::string& extension) = 0;
};

class CCmsPeers {
 public:
  virtual ~CCmsPeers() = default;
  // The contact picker run modally with a limit; true on OK with the
  // checked contacts' Jabber ID texts in order.
  virtual bool PickContacts(int limit, std::vector<std::string>& jids) = 0;
  // The add-contact dialog with the Jabber ID and the request text filled in.
  virtual void AddContact(const std::string& jid, const std::string& text) = 0;
  // Finds or creates the one-to-one chat window of jid, gives it the own
  // Jabber ID as peer and posts the show request. fromPicker: opened from
  // the contact picker, so the contact's waiting messages are dropped from
  // the pending list and the window is registered anew.
  virtual void OpenChat(const std::string& jid, bool fromPicker) = 0;
  // Finds or creates the multi-recipient window of exactly these Jabber IDs
  // and posts the show request.
  virtual void OpenGroupChat(const std::vector<std::string>& jids) = 0;
  // Sends a chat message with a content-page link (the XMPP client's
  // SendMessageA with subtype 2); true when it was handed to the connection.
  virtual bool SendChatMessage(const std::string& from, const std::string& to,
                               const std::string& cc, const std::string& body,
                               const std::string& pageAddress) = 0;
  // Fills the display names and writes the record to the history; false
  // when it could not be written and will not be (a record the disk cannot
  // take now but that is kept to be written later counts as written).
  virtual bool StoreChatRecord(ChatMessageRecord& record) = 0;
};

// The bound host; never null (a logged-out stand-in when nothing is bound).
CCmsSession* CmsSession();
CCmsPeers* CmsPeers();
// Binds the program's implementations (null restores the stand-in). Not
// owned; they must outlive the browser windows.
void SetCmsHost(CCmsSession* session, CCmsPeers* peers);
