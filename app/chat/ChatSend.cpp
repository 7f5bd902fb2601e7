/*
 * Runs one send as a fixed series of steps on ISendSide: the checks, then the attachment or the
 * text, then the record of the outcome. A refusal by the checks or the flood rule returns before
 * the input box is cleared, so what the user wrote stays there.
 */
#include "app/chat/ChatSend.h"

#include <algorithm>
#include <cstdio>

#include "app/chat/ChatLogic.h"
#include "app/chat/EmoticonText.h"
#include "app/session/Neighbours.h"
#include "app/store/CommonHelpers.h"

void ChatSend::SendInput() {
  if (!side_.LoggedIn() || kind_ == kViewService) return;
  const std::string text = side_.InputText();
  const bool tile = side_.HasAttachmentTile();
  if (text.empty() && !tile) {
    side_.Warn(kEmptyMessageText);
    return;
  }
  std::string to, cc;
  side_.Recipients(to, cc);
  if (to.empty()) {
    side_.Warn(kNoRecipientText);
    return;
  }
  if (tile) {  // not subject to the flood rule
    side_.SendAttachment(text, to, cc);
    return;
  }
  // The flood rule refuses before the box is cleared, so a refused text stays.
  uint32_t last = side_.LastSendTick();
  if (!FloodAllows(side_.Now(), last)) {
    side_.ShowNotice(kFloodNotice);
    return;
  }
  // Reached only when the rule allows the text, so a refused attempt leaves the session's tick as
  // it was.
  side_.SetLastSendTick(last);
  side_.ClearInput();
  const int type = MessageTypeForKind(kind_);
  std::string error;
  const bool sent = side_.SendText(to, cc, type, text, error);
  // An own room message is shown by the service's echo; one the client
  // refused is shown here, and never stored.
  if (kind_ != kViewRoom || !sent) {
    ChatMessageRecord r = OwnTextRecord(side_.OwnJid(), to, cc, type, text, sent, error);
    side_.FillNames(r);
    // Store comes first because it replaces the ID of -1 that OwnTextRecord sets, and Show and
    // WatchDelivery get the same record. Outside rooms a refused text is stored too.
    if (kind_ != kViewRoom) side_.Store(r);
    side_.Show(r);
    if (sent && kind_ != kViewRoom) side_.WatchDelivery(r);
  }
  side_.FocusInput();
}

ChatMessageRecord ChatSend::OwnTextRecord(const CJabberID& own, const std::string& to, const std::string& cc, int type,
                                          const std::string& text, bool sent, const std::string& error) {
  ChatMessageRecord r;
  r.Sender = own;
  r.Receiver = to.c_str();
  r.CC = cc;
  r.FromType = sent ? type : kFromTypeError;
  r.Matter = sent ? std::string() : (error.empty() ? std::string(kSendFailedText) : error);
  r.Type = kRecordTypeChat;
  r.Flag = kRecordFlagOwn;
  r.SubType = kChatSubTypeText;
  r.Message = text;
  FormatNowStamp(r.SendDate);
  r.ID = -1;
  return r;
}

std::string ChatSend::InsertTooLong(size_t present, size_t inserted) {
  // The limit itself still fits: 1000 present and 24 inserted give an empty string, 25 give the
  // notice.
  if (present + inserted <= size_t(kInputLimit)) return std::string();
  return LimitNotice(kInputLimit);
}

std::string ChatSend::DraftThatFits(std::string_view draft, size_t longestCode) {
  // At least two bytes a position, since a GBK character or a line break takes two. With a longest
  // code of 5 bytes the limit is 1024 * 5 = 5120 bytes.
  const size_t most = size_t(kInputLimit) * std::max<size_t>(2, longestCode);
  if (draft.size() <= most) return std::string(draft);
  size_t end = 0;
  while (end < draft.size()) {
    // A character that would cross the limit is dropped whole: with most at 2048 and end at 2047,
    // a lead byte makes next 2049 and the loop stops.
    const size_t next = end + (IsGbkLeadByte(uint8_t(draft[end])) ? 2 : 1);
    if (next > most) break;
    end = next;
  }
  return std::string(draft.substr(0, end));
}

std::string ChatSend::LimitNotice(int limit) {
  char buf[128];
  std::snprintf(buf, sizeof buf, "文本消息最长不可以超过%d中文(%d英文字母)", limit, limit);
  return buf;
}
