// What a link does in a message view, decided without a window: a link of
// the transcript (reply, a friend request's answer, the history, a web or
// content-page address, the sender's card, voice and attachment commands,
// an address typed in a message) and the view's own links (the partner's
// name, "清除"). The view answers the questions and carries out the steps
// (ILinkSide).
#pragma once

#include <string>
#include <vector>

#include "app/store/Records.h"
#include "core/JabberID.h"
#include "platform/Types.h"

// A click on a link of the transcript.
struct LinkClick {
  // The transcript knows the range as a link of a record (id, command);
  // false: text that only looks like a link (a typed address).
  bool known = false;
  int id = 0;
  int command = 0;
  // The text of the clicked range.
  std::string text;
};

// What the links ask of the message view and have it do.
class ILinkSide {
 public:
  virtual ~ILinkSide() = default;

  // The message store.
  virtual bool ChatRecord(int id, ChatMessageRecord& record) = 0;
  virtual bool MediaRecord(int id, ViewMessageRecord& record) = 0;
  virtual void SetFlag(int id, int flag) = 0;
  // Turns the record's next link in the transcript back into plain text.
  virtual void DisableItemLink(int id) = 0;

  // Friend requests: the answer, the setting AutoAdd, the sender's
  // subscription (empty when not in the roster), the add-contact flow.
  virtual void AnswerFriendRequest(const CJabberID& sender, bool accept) = 0;
  virtual bool AutoAdd() = 0;
  virtual std::string Subscription(const CJabberID& jid) = 0;
  virtual void AddContact(const CJabberID& jid) = 0;

  // The recipients and the contact panel's ticks that follow them.
  virtual DWORD RosterId(const CJabberID& jid) = 0;  // 0: not a contact
  virtual void ClearChecked() = 0;
  virtual void AddChecked(DWORD rosterId) = 0;
  virtual void RedrawContacts() = 0;
  virtual void ClearRecipients() = 0;
  virtual int AddRecipient(const CJabberID& jid) = 0;  // 0: the list is full
  virtual void UpdateRecipientText() = 0;

  // The main window: the history dialog, a contact card at the view's
  // top-left corner, a content page (false: none can be opened).
  virtual void OpenHistory(const CJabberID& bare) = 0;
  virtual void ShowContactCard(const std::string& jid) = 0;
  virtual bool OpenContentPage(const std::string& address) = 0;
  // The chat window steps aside (minimised).
  virtual void MinimiseFrame() = 0;
  // The real user of a room member (room JID with its nick), empty when the
  // room did not reveal it.
  virtual std::string RoomMemberUser(const CJabberID& member) = 0;

  // Web links: the link service (false: none bound), else the browser with
  // the service's own hosts, the user's JID and session.
  virtual bool OpenServiceLink(const std::string& url) = 0;
  virtual std::vector<std::string> ServiceHosts() = 0;
  virtual CJabberID OwnJid() = 0;
  virtual std::string SessionId() = 0;
  virtual void OpenWebPage(const std::string& url) = 0;

  // Voice and attachments.
  virtual void PlayVoice(int id) = 0;
  virtual void StopVoice() = 0;
  virtual void AttachmentLink(int id, int command) = 0;
};

class ChatLinks {
 public:
  // kind: the view's kind (kViewOwn ... kViewService).
  ChatLinks(ILinkSide& side, int kind) : side_(side), kind_(kind) {}

  // A link of the transcript clicked in the conversation with peer.
  void Follow(const LinkClick& click, const CJabberID& peer);
  // A link of the view (IDC_LINK_PEER, IDC_LINK_CLEAR, IDC_LINK_RECIPIENTS).
  void RunViewLink(int id, const CJabberID& peer);
  // The partner's card: a contact's own, a room member's only when the room
  // revealed who it is.
  void ShowPeerCard(const CJabberID& peer);

 private:
  void Reply(int id);
  void AnswerFriend(const ChatMessageRecord& record, bool accept);
  void OpenWebLink(const std::string& text);

  ILinkSide& side_;
  int kind_;
};
