#include "app/chat/ChatLinks.h"

#include "app/chat/ChatLogic.h"
#include "app/chat/TranscriptRanges.h"
#include "app/session/Neighbours.h"

void ChatLinks::Follow(const LinkClick& click, const CJabberID& peer) {
  if (!click.known) {
    // An address typed in a message: only http and https, as it stands.
    const std::string url = WebLinkToOpen(click.text, {}, std::string(), std::string());
    if (!url.empty()) side_.OpenWebPage(url);
    return;
  }
  const int id = click.id;
  ChatMessageRecord record;
  const bool needsRecord = click.command == kLinkAcceptFriend || click.command == kLinkRejectFriend ||
                           click.command == kLinkFriendDetails;
  if (needsRecord && !side_.ChatRecord(id, record)) return;
  switch (click.command) {
    case kLinkReply: Reply(id); break;
    case kLinkAcceptFriend:
    case kLinkRejectFriend: AnswerFriend(record, click.command == kLinkAcceptFriend); break;
    case kLinkHistory: {
      CJabberID bare = peer;
      bare.SetResource("");
      side_.OpenHistory(bare);
      break;
    }
    case kLinkWebAddress: OpenWebLink(click.text); break;
    case kLinkFriendDetails: side_.ShowContactCard(record.Sender.Full()); break;
    case kLinkContentPage:
      // The page shows in the main window; the chat steps aside.
      if (!click.text.empty() && side_.OpenContentPage(click.text)) side_.MinimiseFrame();
      break;
    case kLinkPlayVoice: side_.PlayVoice(id); break;
    case kLinkStopVoice: side_.StopVoice(); break;
    case kLinkTransfer:
    case kLinkOpenFile:
    case kLinkOpenFolder:
    case kLinkSaveAs:
    case kLinkCancel: side_.AttachmentLink(id, click.command); break;
    default: break;
  }
}

void ChatLinks::Reply(int id) {
  // A text, voice or attachment item: the sender becomes the one recipient
  // of the combined window, ticked in the contact panel when a contact.
  ChatMessageRecord chat;
  ViewMessageRecord media;
  CJabberID sender;
  if (side_.ChatRecord(id, chat))
    sender = chat.Sender;
  else if (side_.MediaRecord(id, media))
    sender = media.Sender;
  else
    return;
  if (kind_ != kViewOwn) return;
  side_.ClearChecked();
  side_.ClearRecipients();
  if (const DWORD rosterId = side_.RosterId(sender)) side_.AddChecked(rosterId);
  side_.RedrawContacts();
  side_.AddRecipient(sender);
  side_.UpdateRecipientText();
}

void ChatLinks::AnswerFriend(const ChatMessageRecord& record, bool accept) {
  side_.SetFlag(record.ID, kRecordFlagShown);
  // The accept and the refuse link become plain text.
  side_.DisableItemLink(record.ID);
  side_.DisableItemLink(record.ID);
  side_.AnswerFriendRequest(record.Sender, accept);
  if (!accept || !side_.AutoAdd()) return;
  // Asked back unless the sender is already a contact the user sees.
  const std::string sub = side_.Subscription(record.Sender);
  if (sub.empty() || sub == g_subscribe_none || sub == g_subscribe_from) side_.AddContact(record.Sender);
}

void ChatLinks::OpenWebLink(const std::string& text) {
  if (UrlHost(text).empty()) return;  // only http and https
  if (side_.OpenServiceLink(text)) return;
  const std::string url = WebLinkToOpen(text, side_.ServiceHosts(), side_.OwnJid().User(), side_.SessionId());
  if (!url.empty()) side_.OpenWebPage(url);
}

void ChatLinks::RunViewLink(int id, const CJabberID& peer) {
  if (id == IDC_LINK_PEER) {
    ShowPeerCard(peer);
    return;
  }
  if (id != IDC_LINK_CLEAR) return;  // the recipient line does nothing when clicked
  // The contact panel's ticks follow the recipients.
  side_.ClearChecked();
  side_.RedrawContacts();
  side_.ClearRecipients();
  side_.UpdateRecipientText();
}

void ChatLinks::ShowPeerCard(const CJabberID& peer) {
  std::string jid;
  if (kind_ == kViewSingle) {
    jid = peer.Full();
  } else if (kind_ == kViewPrivate) {
    const std::string user = side_.RoomMemberUser(peer);
    if (!user.empty()) jid = user + "@" + std::string(g_gateway_service);
  }
  if (!jid.empty()) side_.ShowContactCard(jid);
}
