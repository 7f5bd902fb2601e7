// The receive road's decisions without a window: each case feeds one record
// to the road over a recording main window and compares the steps it took,
// in order, and what the pending list holds afterwards.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/session/MessageViewList.h"
#include "app/session/PendingMsgList.h"
#include "app/session/ReceiveRoad.h"

namespace {

// Stand-ins for windows: the road only passes them back to its side.
char g_slots[3];
// Each points at its own byte of g_slots, so the three compare unequal and can serve as map values
// and set members. No IMessageView object lies behind them, and calling a method through one would
// be undefined behaviour.
IMessageView* const kOne = reinterpret_cast<IMessageView*>(&g_slots[0]);
IMessageView* const kGroup = reinterpret_cast<IMessageView*>(&g_slots[1]);
IMessageView* const kRoomWnd = reinterpret_cast<IMessageView*>(&g_slots[2]);

// Calls that do something, plus the shield question, leave a line in the log. Plain questions such
// as Prompts, IsFriend, FindWindow, IsShown and SoundDue leave none, so a case's steps don't pin
// how often or when the road asks them.
class RecordingSide final : public IReceiveSide {
 public:
  ReceivePrompts prompts;
  bool shielded = false, isFriend = true, soundDue = true, canAutoPlay = false;
  // "jid kind full|bare" -> window.
  std::map<std::string, IMessageView*> windows;
  std::set<IMessageView*> shown;
  IMessageView* group = nullptr;
  IMessageView* roomNotice = kRoomWnd;
  std::vector<std::string> log;
  int chatId = 7;  // the id the store gives a chat record
  std::string ownNick;  // the user's nickname in every room

  ReceivePrompts Prompts() override { return prompts; }
  std::string OwnRoomNick(const CJabberID&) override { return ownNick; }
  bool IsShieldedRoomMember(const CJabberID& room, const std::string& nick) override {
    // An empty nick still leaves the space after the room, which is why the room notice case
    // expects a blank before its first semicolon.
    log.push_back("shield? " + room.Full() + " " + nick);
    return shielded;
  }
  bool IsFriend(const CJabberID&) override { return isFriend; }
  void AddStranger(const CJabberID& who) override { log.push_back("stranger " + who.Full()); }
  void FillNames(MessageRecord&) override { log.push_back("names"); }
  // Stored with the flag it carries: a received record goes in as new.
  void Store(ChatMessageRecord& r) override {
    // The id goes back to the caller through the reference. The repeated notice test depends on
    // it: it sets chatId to 7 or 8 and finds those ids in the pending list.
    r.ID = chatId;
    log.push_back("store chat flag " + std::to_string(r.Flag));
  }
  void Store(ViewMessageRecord& r) override {
    r.ID = 9;
    // Media() builds records with flag 0 and the cases expect "store media flag 2", so the road
    // has to set the flag before it calls Store.
    log.push_back("store media flag " + std::to_string(r.Flag));
  }
  void SetFlag(int id, int flag) override { log.push_back("flag " + std::to_string(id) + "=" + std::to_string(flag)); }
  // The key is built from exactly what the road asks, with no matching by resource. "alice@mur/pc
  // 6 bare" is found only for that full address, kind 6 and full false, so a setup's key also
  // checks the arguments of the lookup.
  IMessageView* FindWindow(const CJabberID& jid, int kind, bool full) override {
    const auto it = windows.find(jid.Full() + " " + std::to_string(kind) + (full ? " full" : " bare"));
    return it == windows.end() ? nullptr : it->second;
  }
  IMessageView* GroupWindow(const MessageRecord&) override { return group; }
  IMessageView* OpenRoomNoticeWindow(const CJabberID& room) override {
    log.push_back("open room " + room.Full());
    return roomNotice;
  }
  bool IsShown(IMessageView* v) override { return shown.count(v) != 0; }
  void Add(IMessageView* v, const ChatMessageRecord&) override { log.push_back("add " + Name(v)); }
  void Update(IMessageView* v, const ViewMessageRecord&) override { log.push_back("update " + Name(v)); }
  void Raise(IMessageView* v) override { log.push_back("raise " + Name(v)); }
  bool SoundDue() override { return soundDue; }
  void PlayPrompt(bool system) override {
    log.push_back(system ? "sound system" : "sound message");
    soundDue = false;  // the next one waits a second
  }
  void StartTrayFlash() override { log.push_back("flash"); }
  void UpdateTrayIcon() override { log.push_back("tray"); }
  void AskAttention() override { log.push_back("attention"); }
  void ShowPopup(const ChatMessageRecord&) override { log.push_back("slide-in chat"); }
  void ShowPopup(const ViewMessageRecord&) override { log.push_back("slide-in media"); }
  void OpenPending() override { log.push_back("open pending"); }
  bool CanAutoPlay() override { return canAutoPlay; }
  void PlayVoice(int id) override { log.push_back("play " + std::to_string(id)); }
  void QueueVoice(int id) override { log.push_back("queue " + std::to_string(id)); }

  static std::string Name(IMessageView* v) { return v == kOne ? "one" : v == kGroup ? "group" : "room"; }
};

// One string lets a single comparison check the steps, their order and that there are no extra
// ones. {"names", "flash"} becomes "names; flash", and an empty log gives "".
std::string Joined(const std::vector<std::string>& steps) {
  std::string out;
  for (const auto& s : steps) out += (out.empty() ? "" : "; ") + s;
  return out;
}

// The defaults make a plain text chat from a person; the system, error and room cases override
// type, fromType or subType. ID is left alone because Store supplies it.
ChatMessageRecord Chat(const char* from, int type = kRecordTypeChat, int fromType = kFromTypeChat,
                       int subType = kChatSubTypeText) {
  ChatMessageRecord r;
  r.Sender = CJabberID(from);
  r.Type = type;
  r.FromType = fromType;
  r.Flag = 0;  // the road stores a received record as new, whatever it says
  r.SubType = subType;
  return r;
}

ViewMessageRecord Media(const char* from, int subType, int fromType = kFromTypeChat) {
  ViewMessageRecord r;
  r.Sender = CJabberID(from);
  r.Type = kRecordTypeMedia;
  r.FromType = fromType;
  r.Flag = 0;  // the road stores a received record as new, whatever it says
  r.SubType = subType;
  return r;
}

// The address carries a resource, pc, so the tests can tell whether the road keeps it: the pending
// entry at the end of the group test must still hold the whole address.
const char* kAlice = "alice@mur/pc";
const char* kRoomMember = "lounge@chatroom.mur/bob";

struct ChatCase {
  const char* name;
  std::function<void(RecordingSide&)> setup;
  ChatMessageRecord record;
  // Passed on to Receive. True is no promise that Store is called: the error answer and the room
  // chats run with true and expect no store step.
  bool store;
  const char* steps;
  int pending;
};

TEST(ReceiveRoadLogic, ChatRecords) {
  const ChatCase cases[] = {
      {"friend's chat in a shown window: read there, no slide-in",
       [](RecordingSide& s) {
         s.windows["alice@mur/pc 6 bare"] = kOne;
         // Without this line the window would count as hidden: the record would still be added,
         // but no raise would follow, as in the hidden case below.
         s.shown.insert(kOne);
         s.prompts.soundPrompt = true;
       },
       Chat(kAlice), true, "names; store chat flag 2; add one; raise one; sound message", 0},
      {"stranger without a window: pending, tray flashes, one sound only",
       [](RecordingSide& s) {
         s.isFriend = false;
         s.prompts.soundPrompt = true;
       },
       Chat(kAlice), true, "stranger alice@mur/pc; names; store chat flag 2; sound message; flash", 1},
      {"window hidden: the record waits in it, the tray icon tells",
       [](RecordingSide& s) {
         // A window that is hidden still takes the record, so the pending list stays at 0 although
         // the user has yet to see it.
         s.windows["alice@mur/pc 6 bare"] = kOne;
         s.prompts.subMsgPromptType = kNotifyTrayIcon;
       },
       Chat(kAlice), true, "names; store chat flag 2; add one; tray", 0},
      {"unread history again after login: nothing stored twice",
       [](RecordingSide& s) { s.prompts.subMsgPromptType = kNotifySlideInAndTray; },
       Chat(kAlice), false, "names; slide-in chat; tray", 1},
      {"system notice: no stranger, pending as a service record, system sound, slide-in",
       [](RecordingSide& s) {
         // Even with a sender who is no friend the steps have no stranger line, because a system
         // record skips that part.
         s.isFriend = false;
         s.windows["alice@mur/pc 8 bare"] = kOne;  // a notice never goes to a window directly
         s.prompts.soundPrompt = true;
         s.prompts.subMsgPromptType = 3;
       },
       Chat(kAlice, kRecordTypeSystem, 0, kNoticeInfo), true, "names; store chat flag 2; sound system; slide-in chat",
       1},
      {"do not disturb: silent", [](RecordingSide& s) { s.prompts.soundPrompt = true; s.prompts.doNotDisturb = true; },
       Chat(kAlice), true, "names; store chat flag 2; flash", 1},
      {"an error answer is shown, never stored", [](RecordingSide&) {},
       Chat(kAlice, kRecordTypeChat, kFromTypeError), true, "names; flash", 1},
      {"prompt 'open at once': the pending conversation opens",
       [](RecordingSide& s) { s.prompts.msgPromptType = kPromptOpenAtOnce; s.prompts.soundPrompt = true; },
       Chat(kAlice), true, "names; store chat flag 2; sound message; open pending", 1},
      {"no tray: slide-in, tray icon and the main window's attention",
       [](RecordingSide& s) { s.prompts.trayShown = false; },
       Chat(kAlice), true, "names; store chat flag 2; slide-in chat; tray; attention", 1},
      {"shielded room member: dropped before anything", [](RecordingSide& s) { s.shielded = true; },
       Chat(kRoomMember, kRecordTypeChat, kFromTypeRoom), true, "shield? lounge@chatroom.mur bob", 0},
      {"room chat without the room's window: dropped, not stored",
       [](RecordingSide& s) { s.prompts.soundPrompt = true; },
       Chat(kRoomMember, kRecordTypeChat, kFromTypeRoom), true, "shield? lounge@chatroom.mur bob; names", 0},
      {"room chat in the shown room window: no sound for a room",
       [](RecordingSide& s) {
         // A room's window is looked up by the room's address without the nick and with full true,
         // while a person's chat uses the whole address and full false.
         s.windows["lounge@chatroom.mur 6 full"] = kRoomWnd;
         s.shown.insert(kRoomWnd);
         // The switch is on, so the missing sound step comes from the room rule and not from the
         // settings.
         s.prompts.soundPrompt = true;
       },
       Chat(kRoomMember, kRecordTypeChat, kFromTypeRoom), true,
       "shield? lounge@chatroom.mur bob; names; add room; raise room", 0},
      {"room notice without a window opens one; no slide-in for a room",
       [](RecordingSide& s) { s.prompts.subMsgPromptType = kNotifySlideInAndTray; },
       Chat("lounge@chatroom.mur", kRecordTypeSystem, kFromTypeRoom, kNoticeInfo), true,
       "shield? lounge@chatroom.mur ; names; open room lounge@chatroom.mur; add room; raise room; tray", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingSide side;
    CPendingMsgList pending;
    c.setup(side);
    // The table is const, while the flag and id are written into the record on its way through the
    // road and Store, so each case works on a copy.
    ChatMessageRecord r = c.record;
    ReceiveRoad(side, pending).Receive(r, c.store);
    EXPECT_EQ(Joined(side.log), c.steps);
    EXPECT_EQ(pending.GetCount(), c.pending);
  }
}

// A hidden group window gets the record and also a pending entry, unlike a hidden window for one
// person, where the pending list stays empty. Shown, it is raised and nothing waits.
TEST(ReceiveRoadLogic, GroupMessageWaitsForItsWindowUntilShown) {
  for (const bool shown : {false, true}) {
    SCOPED_TRACE(shown ? "shown" : "hidden");
    RecordingSide side;
    CPendingMsgList pending;
    side.group = kGroup;
    if (shown) side.shown.insert(kGroup);
    ChatMessageRecord r = Chat(kAlice);
    r.CC = "carol@mur;dave@mur";
    ReceiveRoad(side, pending).Receive(r, true);
    EXPECT_EQ(Joined(side.log), shown ? "names; store chat flag 2; add group; raise group"
                                      : "names; store chat flag 2; add group; flash");
    ASSERT_EQ(pending.GetCount(), shown ? 0 : 1);
    if (!shown) {
      EXPECT_EQ(pending.GetWindowAt(0), kGroup);
    }
  }
  // No group window could be made: the record waits under its sender.
  RecordingSide side;
  CPendingMsgList pending;
  ChatMessageRecord r = Chat(kAlice);
  r.CC = "carol@mur";
  ReceiveRoad(side, pending).Receive(r, true);
  ASSERT_EQ(pending.GetCount(), 1);
  EXPECT_EQ(pending.GetJidAt(0).Full(), kAlice);
  EXPECT_EQ(pending.GetTypeAt(0), kRegistryChat);
}

// A notice the service repeats comes back from the store as the one that
// still waits (its id): it waits once and is told again; another notice
// waits beside it.
TEST(ReceiveRoadLogic, ARepeatedNoticeWaitsOnce) {
  RecordingSide side;
  side.prompts.subMsgPromptType = kNotifySlideInAndTray;
  CPendingMsgList pending;
  // After the first 7 the list holds one entry, the second 7 finds it waiting and adds nothing,
  // and 8 makes two. The side and the list are shared by all three rounds, since the repeat is
  // recognised through the list.
  for (const int id : {7, 7, 8}) {
    side.chatId = id;
    ChatMessageRecord r = Chat(kAlice, kRecordTypeSystem, 0, kNoticeAddRequest);
    ReceiveRoad(side, pending).Receive(r, true);
  }
  // Storing and prompting happen in each of the three rounds; the repeat is held back only in the
  // pending list.
  EXPECT_EQ(Joined(side.log), "names; store chat flag 2; slide-in chat; tray; names; store chat flag 2; slide-in chat; "
                              "tray; names; store chat flag 2; slide-in chat; tray");
  ASSERT_EQ(pending.GetCount(), 2);
  EXPECT_EQ(pending.GetFirstIdAt(0), 7);
  EXPECT_EQ(pending.GetFirstIdAt(1), 8);
}

struct MediaCase {
  const char* name;
  std::function<void(RecordingSide&)> setup;
  ViewMessageRecord record;
  const char* steps;
  int pending;
};

TEST(ReceiveRoadLogic, VoiceAndAttachmentRecords) {
  const MediaCase cases[] = {
      {"voice in a shown window, channel free: marked read, played, no prompt sound",
       [](RecordingSide& s) {
         // Media looks for its window with full true, where a chat record from the same sender
         // asks with full false.
         s.windows["alice@mur/pc 6 full"] = kOne;
         s.shown.insert(kOne);
         // The free channel gives play 9 instead of queue 9. The flag is set twice on the way: 4
         // once the shown window has the record, then 3 just before playback, so 3 is what stays.
         s.canAutoPlay = true;
         s.prompts.autoPlay = true;
         s.prompts.soundPrompt = true;
       },
       Media(kAlice, kMediaVoice), "names; store media flag 2; update one; flag 9=4; raise one; flag 9=3; play 9", 0},
      {"voice without a window, channel busy: queued, sound, slide-in",
       [](RecordingSide& s) {
         s.prompts.soundPrompt = true;
         s.prompts.subMsgPromptType = 3;
       },
       Media(kAlice, kMediaVoice), "names; store media flag 2; queue 9; sound message; slide-in media", 1},
      {"automatic playback on: the voice is the prompt, no sound",
       [](RecordingSide& s) {
         // The sound switch is on, yet autoPlay keeps the prompt sound away. The voice is queued
         // either way, as the case before shows.
         s.prompts.soundPrompt = true;
         s.prompts.autoPlay = true;
       },
       Media(kAlice, kMediaVoice), "names; store media flag 2; queue 9; flash", 1},
      {"attachment: nothing plays", [](RecordingSide&) {}, Media(kAlice, kMediaAttachment),
       "names; store media flag 2; flash", 1},
      {"media from a room without a window: nothing opened, the slide-in still tells",
       [](RecordingSide& s) { s.prompts.subMsgPromptType = kNotifySlideInAndTray; },
       Media(kRoomMember, kMediaAttachment, kFromTypeRoom), "names; slide-in media; tray", 0},
      {"voice of an error answer: neither stored nor played", [](RecordingSide& s) { s.canAutoPlay = true; },
       Media(kAlice, kMediaVoice, kFromTypeError), "names; flash", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingSide side;
    CPendingMsgList pending;
    c.setup(side);
    ViewMessageRecord r = c.record;
    // Store is allowed in each case, so the missing store steps of the room and error cases are
    // the road's own decision.
    ReceiveRoad(side, pending).Receive(r, true);
    EXPECT_EQ(Joined(side.log), c.steps);
    EXPECT_EQ(pending.GetCount(), c.pending);
  }
}

}  // namespace
