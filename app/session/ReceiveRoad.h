// What a received message does, decided without a window. A chat record or a
// voice/attachment record passes the room-member shield, makes its sender a
// stranger when not a friend, is stored unread, goes to the window that
// shows it or waits in the pending list, and tells the user by sound, tray
// or slide-in; a voice message plays at once or waits its turn. A notice
// the service repeats (a friend request, a room's invitation), which the
// store keeps as the one still waiting, waits in the pending list once.
// The session answers the questions and carries out the steps
// (IReceiveSide).
#pragma once

#include <string>

#include "app/store/Records.h"
#include "core/NameBound.h"
#include "core/JabberID.h"

class IMessageView;
class CPendingMsgList;

// The own show state in which nothing sounds and no voice plays by itself.
constexpr int kShowDoNotDisturb = 5;

// MsgPromptType: how a message no window shows reaches the user.
enum : int {
  kPromptOpenAtOnce = 0,  // the pending conversation opens
  kPromptNotify = 1,      // the tray or a slide-in tells of it (SubMsgPromptType)
};

// SubMsgPromptType, with kPromptNotify; any other value: the slide-in only.
enum : int {
  kNotifyTrayFlash = 0,
  kNotifyTrayIcon = 1,
  kNotifySlideInAndTray = 2,
};

// The settings and state the prompts of one record depend on.
struct ReceivePrompts {
  bool soundPrompt = false;  // SoundPrompt
  bool autoPlay = false;     // AutoPlay
  int msgPromptType = kPromptNotify;
  int subMsgPromptType = kNotifyTrayFlash;
  bool doNotDisturb = false;  // the own show state is kShowDoNotDisturb
  bool trayShown = true;      // a tray icon can tell of new messages
};

// What the receive road asks of the program and has it do.
class IReceiveSide {
 public:
  virtual ~IReceiveSide() = default;

  virtual ReceivePrompts Prompts() = 0;
  // A member of a known room the user has muted.
  virtual bool IsShieldedRoomMember(const CJabberID& room, const std::string& nick) = 0;
  // The user's own nickname in a room ("" when the user is not in it).
  virtual std::string OwnRoomNick(const CJabberID& room) = 0;
  virtual bool IsFriend(const CJabberID& sender) = 0;
  virtual void AddStranger(const CJabberID& sender) = 0;

  // The message store: the display names, the new row (its ID set), the flag.
  virtual void FillNames(MessageRecord& record) = 0;
  virtual void Store(ChatMessageRecord& record) = 0;
  virtual void Store(ViewMessageRecord& record) = 0;
  virtual void SetFlag(int id, int flag) = 0;

  // The registered window of the JID and registry kind (full or bare match).
  virtual IMessageView* FindWindow(const CJabberID& jid, int kind, bool fullMatch) = 0;
  // The multi-recipient window of the record's sender and CC set, made and
  // registered when absent; null when none could be made.
  virtual IMessageView* GroupWindow(const MessageRecord& record) = 0;
  // A new service window of a room, for a room notice nobody shows.
  virtual IMessageView* OpenRoomNoticeWindow(const CJabberID& room) = 0;
  virtual bool IsShown(IMessageView* view) = 0;
  virtual void Add(IMessageView* view, const ChatMessageRecord& record) = 0;
  virtual void Update(IMessageView* view, const ViewMessageRecord& record) = 0;
  // Shows or raises the window's frame.
  virtual void Raise(IMessageView* view) = 0;

  // More than a second has passed since the last prompt sound.
  virtual bool SoundDue() = 0;
  virtual void PlayPrompt(bool system) = 0;
  virtual void StartTrayFlash() = 0;
  virtual void UpdateTrayIcon() = 0;
  // The main window asks for attention (no tray to show the message).
  virtual void AskAttention() = 0;
  virtual void ShowPopup(const ChatMessageRecord& record) = 0;
  virtual void ShowPopup(const ViewMessageRecord& record) = 0;
  // Opens the first pending conversation.
  virtual void OpenPending() = 0;

  // Automatic playback is on and the voice channel free.
  virtual bool CanAutoPlay() = 0;
  virtual void PlayVoice(int id) = 0;
  // The voice message waits for the channel.
  virtual void QueueVoice(int id) = 0;
};

// A member of a chat room (the room's address with the member's nick): a
// message of one that is not a room message is a private chat inside that
// room.
inline bool IsRoomMember(const CJabberID& jid) {
  return jid.Server() == g_gateway_chatroom && !jid.Resource().empty();
}
// The user's own address in a room: the room's address with the nickname
// the user has there (ownNick, "" when not in the room). Nobody else
// speaks from it, so a private message from it is nobody's line, and
// nothing is answered to it: a service that hands the user's own message
// back would bring every answer back too.
inline bool IsOwnRoomAddress(const CJabberID& sender, const std::string& ownNick) {
  return IsRoomMember(sender) && !ownNick.empty() && ownNick == sender.Resource();
}
// The name of such a member's private messages and conversation: the nick
// with the room's name beside it, so it never reads as a contact's name.
// It is one name, within the bound of every name: a long nick gives way to
// the room's name.
inline std::string RoomMemberName(const std::string& nick, const std::string& roomName) {
  const std::string room = "(" + roomName + ")";
  size_t roomChars = 0;
  for (size_t at = 0; at < room.size(); ++roomChars) at += GbkHeadBytes(std::string_view(room).substr(at), 1);
  if (roomChars >= kNameMaxChars) return BoundedName(nick + room);
  return nick.substr(0, GbkHeadBytes(nick, kNameMaxChars - roomChars)) + room;
}

class ReceiveRoad {
 public:
  ReceiveRoad(IReceiveSide& side, CPendingMsgList& pending) : side_(side), pending_(pending) {}

  // store false: unread history delivered again after login (already stored).
  void Receive(ChatMessageRecord& record, bool store);
  void Receive(ViewMessageRecord& record, bool store);
  // The pending list grew: the conversation opens at once, or the prompt
  // sounds.
  void NotifyPending(bool system, bool voice);

  // Registry kind of a record's conversation.
  static int KindOf(const MessageRecord& record);

 private:
  // A private message from the user's own address in a room (the room's
  // address with the user's own nickname there): nobody else speaks from
  // it, so it is never shown as a member's line.
  bool FromOwnRoomAddress(const MessageRecord& record);
  // Stranger, names and the unread row.
  template <class Record>
  void Keep(Record& record, bool store);
  // A record with a CC set goes to its group window, a room record to the
  // room's window. False for a room record without a window.
  template <class Record>
  bool DeliverShared(const Record& record, int kind, bool& shown);
  // The window shows the record: raised, true.
  bool RaiseIfShown(IMessageView* view);
  // The prompt sound, and for a record no window shows the tray or the
  // slide-in. silentForAutoPlay: automatic playback keeps the sound off.
  template <class Record>
  void Prompt(const Record& record, bool room, bool silentForAutoPlay, bool shown);

  IReceiveSide& side_;
  CPendingMsgList& pending_;
};
