#include "app/session/ReceiveRoad.h"

#include <type_traits>

#include "app/session/MessageViewList.h"
#include "app/session/PendingMsgList.h"

namespace {

// A chat record is appended to its window; a voice or attachment record
// shows or redraws its item.
void Put(IReceiveSide& side, IMessageView* view, const ChatMessageRecord& record) { side.Add(view, record); }
void Put(IReceiveSide& side, IMessageView* view, const ViewMessageRecord& record) { side.Update(view, record); }

void StoreRow(IReceiveSide& side, ChatMessageRecord& record) { side.Store(record); }
void StoreRow(IReceiveSide& side, ViewMessageRecord& record) { side.Store(record); }

// Whether a stored record waits already in an entry of its own: a notice
// the service repeats, which the store keeps as the one still waiting.
bool Waits(const CPendingMsgList& pending, int id, int kind) {
  if (id <= 0) return false;
  for (int i = 0; i < pending.GetCount(); ++i)
    if (!pending.GetWindowAt(i) && pending.GetTypeAt(i) == kind && pending.GetFirstIdAt(i) == id &&
        pending.GetLastIdAt(i) == id)
      return true;
  return false;
}

}  // namespace

int ReceiveRoad::KindOf(const MessageRecord& record) {
  return record.Type == kRecordTypeSystem ? kRegistryService : kRegistryChat;
}

template <class Record>
void ReceiveRoad::Keep(Record& r, bool store) {
  if (r.Type != kRecordTypeSystem && !side_.IsFriend(r.Sender)) side_.AddStranger(r.Sender);
  // A member's private message is from that member of that room.
  const bool privateInRoom = r.SenderNick.empty() && r.FromType != kFromTypeRoom && IsRoomMember(r.Sender);
  side_.FillNames(r);
  if (privateInRoom) {
    MessageRecord room;
    room.Sender = CJabberID(r.Sender.Partial().c_str());
    side_.FillNames(room);
    r.SenderNick = RoomMemberName(r.SenderNick, room.SenderNick);
  }
  // A room keeps its own history, and an error answer is never kept.
  // It goes in as new (unread) with its row, not by an update after it: a
  // burst pays one statement per message.
  if (r.FromType != kFromTypeRoom && r.FromType != kFromTypeError && store) {
    r.Flag = kRecordFlagNew;
    StoreRow(side_, r);
  }
}

bool ReceiveRoad::FromOwnRoomAddress(const MessageRecord& r) {
  if (r.FromType == kFromTypeRoom || !IsRoomMember(r.Sender)) return false;
  return IsOwnRoomAddress(r.Sender, side_.OwnRoomNick(CJabberID(r.Sender.Partial().c_str())));
}

bool ReceiveRoad::RaiseIfShown(IMessageView* view) {
  if (!side_.IsShown(view)) return false;
  side_.Raise(view);
  return true;
}

template <class Record>
bool ReceiveRoad::DeliverShared(const Record& r, int kind, bool& shown) {
  if (!r.CC.empty()) {
    if (IMessageView* view = side_.GroupWindow(r)) {
      Put(side_, view, r);
      pending_.AddSession(view, r.ID);
      if (side_.IsShown(view)) {
        pending_.RemoveBySession(view);
        side_.Raise(view);
        shown = true;
      }
    } else {
      pending_.AddJid(r.Sender, r.ID, kind);
    }
    return true;
  }
  const CJabberID roomJid(r.Sender.Partial().c_str());
  IMessageView* view = side_.FindWindow(roomJid, kRegistryChat, true);
  if (!view) return false;
  Put(side_, view, r);
  if (side_.IsShown(view)) {
    // What waits for the room's window is the room's: a member's private
    // message waits under his whole address, for his private chat.
    pending_.RemoveByJid(roomJid, kind);
    side_.Raise(view);
    shown = true;
  }
  return true;
}

template <class Record>
void ReceiveRoad::Prompt(const Record& r, bool room, bool silentForAutoPlay, bool shown) {
  const ReceivePrompts p = side_.Prompts();
  if (!p.doNotDisturb && !room && p.soundPrompt && !(silentForAutoPlay && p.autoPlay) && side_.SoundDue())
    side_.PlayPrompt(r.SubType >= kSystemNoticeSubType);
  if (shown) return;
  // A room's chat slides nothing in; its notices and media do.
  const bool popupAllowed = !room || !std::is_same_v<Record, ChatMessageRecord>;
  if (p.msgPromptType == kPromptNotify) {
    if (!p.trayShown) {
      // Nothing shows a tray icon here: the slide-in tells of the message,
      // and the main window asks for attention.
      if (popupAllowed) side_.ShowPopup(r);
      side_.UpdateTrayIcon();
      side_.AskAttention();
    } else {
      switch (p.subMsgPromptType) {
        case kNotifyTrayFlash:
          side_.StartTrayFlash();
          break;
        case kNotifyTrayIcon:
          side_.UpdateTrayIcon();
          break;
        case kNotifySlideInAndTray:
          if (popupAllowed) side_.ShowPopup(r);
          side_.UpdateTrayIcon();
          break;
        default:
          if (popupAllowed) side_.ShowPopup(r);
          break;
      }
    }
  }
}

void ReceiveRoad::Receive(ChatMessageRecord& r, bool store) {
  const bool room = r.FromType == kFromTypeRoom;
  const CJabberID roomJid(r.Sender.Partial().c_str());
  if (room && side_.IsShieldedRoomMember(roomJid, r.Sender.Resource())) return;
  if (FromOwnRoomAddress(r)) return;
  const int kind = KindOf(r);
  Keep(r, store);
  bool shown = false;
  if (!r.CC.empty() || room) {
    if (!DeliverShared(r, kind, shown) && room) {
      // A room notice opens the room's window; a room chat without one is
      // dropped.
      if (r.Type != kRecordTypeSystem) return;
      if (IMessageView* view = side_.OpenRoomNoticeWindow(roomJid)) {
        side_.Add(view, r);
        side_.Raise(view);
      }
    }
  } else if (r.Type == kRecordTypeSystem) {
    if (!Waits(pending_, r.ID, kind)) pending_.AddJid(r.Sender, r.ID, kind);
  } else if (IMessageView* view = side_.FindWindow(r.Sender, kind, IsRoomMember(r.Sender))) {
    // A room member's private message goes to the private chat with that
    // member, found by the whole address: by the room's alone it would be
    // the room's window, among the public lines.
    side_.Add(view, r);
    shown = RaiseIfShown(view);
  } else {
    pending_.AddJid(r.Sender, r.ID, kind);
  }
  Prompt(r, room, false, shown);
  if (!shown) NotifyPending(r.SubType >= kSystemNoticeSubType, false);
}

void ReceiveRoad::Receive(ViewMessageRecord& r, bool store) {
  const bool room = r.FromType == kFromTypeRoom;
  if (FromOwnRoomAddress(r)) return;
  const int kind = KindOf(r);
  Keep(r, store);
  bool shown = false;
  if (!r.CC.empty() || room) {
    DeliverShared(r, kind, shown);
  } else if (IMessageView* view = side_.FindWindow(r.Sender, kind, true)) {
    side_.Update(view, r);
    if (r.ID > 0) side_.SetFlag(r.ID, kRecordFlagShown);
    shown = RaiseIfShown(view);
  } else {
    pending_.AddJid(r.Sender, r.ID, kind);
  }
  const bool voice = r.SubType == kMediaVoice;
  if (voice && r.FromType != kFromTypeError) {
    if (side_.CanAutoPlay()) {
      side_.SetFlag(r.ID, kRecordFlagAutoPlay);
      side_.PlayVoice(r.ID);
    } else {
      side_.QueueVoice(r.ID);
    }
  }
  // With automatic playback the voice itself is the prompt.
  Prompt(r, room, true, shown);
  if (!shown) NotifyPending(false, voice);
}

void ReceiveRoad::NotifyPending(bool system, bool voice) {
  const ReceivePrompts p = side_.Prompts();
  if (p.msgPromptType == kPromptOpenAtOnce) {
    side_.OpenPending();
    return;
  }
  if (pending_.GetCount() == 0 || p.doNotDisturb || !p.soundPrompt || (p.autoPlay && voice)) return;
  if (side_.SoundDue()) side_.PlayPrompt(system);
}
