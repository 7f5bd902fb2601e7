// What "send" does in a message view, decided without a window: the checks
// (logged in, a kind that sends, something to send, someone to send it to),
// the attachment tile or the text, the program-wide flood rule, the send
// call, and the own record that is stored and shown (rooms wait for the
// service's echo). The view answers the questions and carries out the
// steps (ISendSide).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/store/Records.h"
#include "core/JabberID.h"

// The message boxes of a send that cannot go.
inline constexpr const char* kEmptyMessageText = "消息不能为空";
inline constexpr const char* kNoRecipientText = "接收者不能为空";
// The reason shown with an own text the client could not send, when the
// client gave none.
inline constexpr const char* kSendFailedText = "网络连接失败";
// The input box takes at most this many characters (emoticons counted as
// their shortcut codes).
constexpr int kInputLimit = 1024;

// What sending asks of the message view and has it do.
class ISendSide {
 public:
  virtual ~ISendSide() = default;

  // The connection to the service is logged in.
  virtual bool LoggedIn() = 0;
  // The input box: its text with every emoticon as its shortcut code, and
  // whether it holds the attachment tile.
  virtual std::string InputText() = 0;
  virtual bool HasAttachmentTile() = 0;
  virtual void ClearInput() = 0;
  virtual void FocusInput() = 0;
  // The "to" JID and the copy list of the conversation.
  virtual void Recipients(std::string& to, std::string& cc) = 0;
  // A message box with an exclamation mark.
  virtual void Warn(const std::string& text) = 0;
  // The attachment tile goes (its upload follows).
  virtual void SendAttachment(const std::string& text, const std::string& to, const std::string& cc) = 0;
  // A line of the client in the transcript (the flood notice).
  virtual void ShowNotice(const std::string& text) = 0;
  // Hands the text to the client: true when it took it, else false with the
  // reason in error.
  virtual bool SendText(const std::string& to, const std::string& cc, int type, const std::string& text,
                        std::string& error) = 0;
  // The own JID, the record's names, the store (its ID set), the transcript.
  virtual CJabberID OwnJid() = 0;
  virtual void FillNames(ChatMessageRecord& record) = 0;
  virtual void Store(ChatMessageRecord& record) = 0;
  virtual void Show(const ChatMessageRecord& record) = 0;
  // The stored own text went out: whether the server read it is watched.
  virtual void WatchDelivery(const ChatMessageRecord& record) = 0;
  // The program's millisecond tick (the flood rule's clock).
  virtual uint32_t Now() = 0;
  // When the session's last text went out (0: none yet), one for all its
  // windows: what the flood rule measures against.
  virtual uint32_t LastSendTick() = 0;
  virtual void SetLastSendTick(uint32_t tick) = 0;
};

class ChatSend {
 public:
  // kind: the view's kind (kViewOwn ... kViewService).
  ChatSend(ISendSide& side, int kind) : side_(side), kind_(kind) {}

  // The send button or Enter: sends what the input box holds.
  void SendInput();

  // The own text record of a send: sent, or refused with its reason (shown
  // as a failed send, kFromTypeError).
  static ChatMessageRecord OwnTextRecord(const CJabberID& own, const std::string& to, const std::string& cc,
                                         int type, const std::string& text, bool sent, const std::string& error);
  // The limit notice when a text inserted into the input box would make it
  // longer than kInputLimit characters; empty when it fits. Lengths in
  // characters.
  static std::string InsertTooLong(size_t present, size_t inserted);
  // The notice that the input box holds at most limit characters: a Chinese
  // character counts as one, as a letter does, so both figures are limit.
  static std::string LimitNotice(int limit);
  // The beginning of a kept draft that can fill the input box: a position
  // of the box is a character, a line break ("\r\n") or an emoticon code
  // of at most longestCode bytes, so no draft the box held is longer than
  // kInputLimit positions of that many bytes. A longer one (a damaged
  // store) is cut on a character boundary; the box cuts what remains over.
  static std::string DraftThatFits(std::string_view draft, size_t longestCode);

 private:
  ISendSide& side_;
  int kind_;
};
