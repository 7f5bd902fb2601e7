// What the roster store reports to the host (the session implements it).
// Every call comes on the host's thread, inside CXMPPClient::Parse, in the
// order the stanza's handling produces them. Texts are ANSI, owned by the
// caller and valid only during the call; an absent text arrives as "" unless
// the operation says null. Operations with a body here have nothing to do
// by default; the others must be implemented.
#pragma once

#include <iksemel.h>

#include <optional>
#include <string>

#include "platform/Types.h"
#include "xmpp/XMPPServiceTypes.h"

// A received message: a chat, a room's, a headline, an error, or the
// service's invitation into a room.
struct ReceivedMessage {
  std::string from;                  // the sender's address
  std::string cc;                    // the other recipients ("a@mur;b@mur")
  iksubtype subtype = IKS_TYPE_NONE;
  std::string body;
  std::string error;                 // an error message's text
  std::string stamp;                 // when it was sent (the delay stamp)
  std::string link;                  // the web address or content page it carries
  int linkKind = -1;                 // 0 a web address, 1 a content page, -1 none
  bool systemInvite = false;         // the service's room invitation: no cc, error nor link
};

// A voice or attachment notice.
struct ReceivedMedia {
  std::string from;
  std::string cc;
  iksubtype subtype = IKS_TYPE_NONE;
  std::string body;
  char type = 0;                     // 'a' voice, 'c' attachment, 'e' a voice upload complete
  int server = 0;
  int session = 0;
  unsigned short message = 0;
  std::optional<std::string> key;    // the raw UTF-8 attribute text, when there is one
  std::string host;
  std::string stamp;
  int length = 0;
  std::string error;
};

// The version component's answer to the version check.
struct VersionAnswer {
  std::string action;      // "minor", "major", "force", "notify"...
  VerInfo info;            // the version it names
  std::string message;
  std::string code;
  std::string url;         // where the new version is
  int session = 0;         // the content message that comes with it
  unsigned short messageId = 0;
  std::string key;
  int contentMessage = 0;
};

class XMPPRosterListener {
 public:
  // The login was accepted; the connection state is already 2.
  virtual void OnLogin() = 0;
  // The login was refused; mobile is the raw UTF-8 attribute text or null.
  virtual void OnLoginError(int code, const char* text, const char* mobile) = 0;
  // A gateway domain became available.
  virtual void OnOtherIMOnline(const char* gateway) = 0;
  // A gateway refused the registration or sent a presence error.
  virtual void OnOtherIMError(const char* gateway, int code, const char* text) = 0;
  // The answer to the roster download was processed.
  virtual void OnRosterLoaded() = 0;
  // One item of a roster push or a gateway's roster exchange was stored.
  virtual void OnRosterItem(const char* jid, DWORD id) = 0;
  // A vCard request failed. jid is the address that answered (the one
  // asked; "" when the server answered without one), own non-zero when
  // that is the user's own address (user and server).
  virtual void OnVcardError(const char* text, int code, const char* jid, int own) = 0;
  // A user search found nothing.
  virtual void OnSearchEmpty() = 0;
  // An SMS invitation failed.
  virtual void OnInviteError(const char* text, int code) = 0;
  // A blacklist request failed.
  virtual void OnBlacklistError(const char* text, int code) = 0;
  // A vCard arrived; ownVcard (the vCard element as XML text) is null except
  // for the user's own vCard.
  virtual void OnVcard(const VcardInfo& vcard, const char* ownVcard) = 0;
  // One search hit.
  virtual void OnSearchItem(const VcardInfo& hit) = 0;
  // A gateway domain became unavailable.
  virtual void OnOtherIMOffline(const char* gateway, const char* status) = 0;
  // A roster item's presence or profile values changed.
  virtual void OnPresence(const char* jid) = 0;
  // A sender went from unavailable to plain available.
  virtual void OnContactOnline(const char* jid) = 0;
  // Somebody asks to subscribe to the user's presence.
  virtual void OnSubscribeRequest(const char* jid, const char* status, const char* answer) = 0;
  // A subscription request of the user was accepted.
  virtual void OnSubscribed(const char* jid) = 0;
  // A subscription was refused or cancelled.
  virtual void OnUnsubscribed(const char* jid, const char* status) = 0;
  // A subscription request with a protection answer failed.
  virtual void OnSubscribeError(const char* jid, int code, const char* text) {}
  // The service reported the user's own address unavailable.
  virtual void OnLoginElsewhere(const char* status) = 0;
  // A voice or attachment notice. Non-zero: the notice was consumed.
  virtual int OnExtern(const ReceivedMedia& notice) = 0;
  // A message arrived.
  virtual void OnMessage(const ReceivedMessage& message) = 0;
  // A gateway contact left the roster because its gateway went offline;
  // data is the item's data value.
  virtual void OnOtherIMItemRemoved(const char* jid, DWORD data) = 0;
  // The version check answered.
  virtual void OnCheckVersion(const VersionAnswer& answer) = 0;
  // The phone-protection answer.
  virtual void OnProtectPhone(const char* phone, const char* error) = 0;
  // The stored own location.
  virtual void OnNevaroLocation(const char* x, const char* y, const char* visible,
                                const char* time, const char* desc) = 0;
  // The stranger-blocking rule.
  virtual void OnBlockStranger(const char* action, const char* type, const char* value) = 0;
  // An online-notice request failed; id is the stanza id as received.
  virtual void OnNotifyError(const char* id, int code, const char* text) {}
  virtual void OnNotifyAdded() {}
  virtual void OnNotifyListBegin() {}
  virtual void OnNotifyItem(const char* subject, const char* body, int scn, int createtime,
                            int expires, const char* res) {}
  virtual void OnNotifyListEnd() {}
  virtual void OnNotifyDeleted() {}
  // The blacklist download was processed.
  virtual void OnBlacklistLoaded() {}
  // A blacklist push changed the list.
  virtual void OnBlacklistChanged() {}
  virtual void OnKickoffError(const char* id) {}
  virtual void OnKickoffState(const char* jid, int kickoff) {}
  virtual void OnKickoffResult(const char* id) {}
  virtual void OnForbidKeyError(const char* id) {}
  virtual void OnForbidKeyListBegin() {}
  virtual void OnForbidKeyItem(const KeyInfo* key) {}
  virtual void OnForbidKeySet() {}
  // The password change answered: 1 done, 0 failed.
  virtual void OnChangePassword(int ok) {}
  // The service ended the session as invalid.
  virtual void OnSessionOut() = 0;
  // The user's own subscription-protection question and answer.
  virtual void OnSubscribeHint(const char* hint, const char* pass) = 0;
  // A subscription-protection request failed.
  virtual void OnSubscribeHintError(const char* text, int code) = 0;
  // A subscription request was refused because the contact protects it with
  // a question; hint is that question.
  virtual void OnPresenceError(const char* jid, const char* hint) {}
  // A roster item's photo number grew; user is the address's user part;
  // reserved is always 0.
  virtual void OnPicKey(const char* user, int pic, int reserved) = 0;
  // The location broadcast failed.
  virtual void OnBroadCastError(const char* text, int code) {}

 protected:
  ~XMPPRosterListener() = default;
};
