// The decisions of a chat window and its message view, without Qt: where
// things go at a given size, which toolbar buttons a kind offers, the flood
// rule, the recipient list, which keys act, which web links may open, the
// order in which history rows are shown, and the close question.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/ui/WinTypes.h"
#include "core/JabberID.h"

// ----- kinds -----
bool IsSmallFrameKind(int kind);  // 5 and 6: no toolbar, no input area
// The message type of a send (a record's FromType): kFromTypeRoom for rooms,
// kFromTypeChat otherwise.
int MessageTypeForKind(int kind);
// The registry kind a frame registers its view under: kRegistryService for
// services, else kRegistryChat.
int RegistryKindForView(int kind);
// The frame title of the kinds that have a fixed one ("综合聊天", "多人聊天"),
// else empty (the peer's display name).
std::string FixedTitleForKind(int kind);
// The kind a window asked for one-to-one (1) takes for its peer: an address
// of a chat room (a member, or the room itself) is talked to privately
// inside the room (4), as the pending conversations open it; any other
// peer or kind stays.
int ViewKindForPeer(int kind, const CJabberID& peer);
// The title and header name of a private chat inside a room: a member's
// nick with the room's name beside it; the room's own address is the room.
std::string PrivateChatName(const CJabberID& peer,
                            const std::function<std::string(const CJabberID&)>& displayName);

// ----- where a new window opens -----
// The template places every chat window at the centre of the work area: a
// window opened while others are there moves down and right by step pixels
// until its corner is on none of theirs and it hides none of them whole (so
// each one's caption and edge stay in sight), and starts again from the work area's corner plus a step
// for each round when that would leave the work area. `window` is the
// placed rectangle; the answer has its size.
RECT PlaceChatWindow(const RECT& window, const std::vector<RECT>& open, const RECT& work, int step = 24);

// ----- layout -----
struct MessageViewLayout {
  RECT header{0, 0, 0, 0};      // empty when the kind has none
  RECT transcript{0, 0, 0, 0};
  RECT recordBar{0, 0, 0, 0};   // empty unless recording
  RECT toolbar{0, 0, 0, 0};     // empty for small frames
  RECT input{0, 0, 0, 0};
  RECT send{0, 0, 0, 0};
  RECT rightPane{0, 0, 0, 0};   // empty for small frames
  RECT paneTitle{0, 0, 0, 0};   // member or recipient pane title row
  RECT paneTree{0, 0, 0, 0};    // the tree below it
  RECT bigPicture{0, 0, 0, 0};  // frame behind the partner's 96-pixel picture
  RECT ownPicture{0, 0, 0, 0};  // frame behind the user's own picture
  RECT closeButton{0, 0, 0, 0};
  RECT linkRow{0, 0, 0, 0};     // kind 0: "清除" and the recipient line
};
// sendWidth: the send button's image width.
MessageViewLayout LayoutMessageView(int kind, int width, int height, bool recording, bool closeRow,
                                    int sendWidth = 60);

// ----- links -----
constexpr int IDC_LINK_CLEAR = 2010;       // kind 0: "清除"
constexpr int IDC_LINK_PEER = 2011;        // kinds 1 and 4: over the header name
constexpr int IDC_LINK_RECIPIENTS = 2012;  // kind 0: "接收人：" and the names
// The places of the link row's two links: the recipient line from the
// row's left, as wide as its text but leaving room for "清除", which
// follows it.
struct LinkRowPlaces {
  RECT recipients{0, 0, 0, 0};
  RECT clear{0, 0, 0, 0};
};
LinkRowPlaces PlaceLinkRow(const RECT& row, int recipientsWidth, int clearWidth);

// ----- toolbar -----
struct ToolbarButton {
  int id;
  const char* text;
  int image;
};
std::vector<ToolbarButton> ToolbarButtonsForKind(int kind);
constexpr int IDC_BTN_EMOTICON = 2005;
constexpr int IDC_BTN_QUICK_REPLY = 2006;
constexpr int IDC_BTN_ATTACH = 2007;
constexpr int IDC_BTN_VOICE = 2008;
constexpr int IDC_BTN_VOICE_BUSY = 2019;
constexpr int IDC_BTN_SEND = 2009;
constexpr int IDC_BTN_RIGHTS = 2014;
constexpr int IDC_BTN_CLOSE = 2018;

// ----- flood rule -----
// One text message per second from the whole session. last is the tick of
// the last text actually sent (0 before the first). True: send now (last
// becomes now); false: refused, last unchanged. Ticks wrap at 2^32.
bool FloodAllows(uint32_t now, uint32_t& last);
// The notice of a refused text.
inline constexpr const char* kFloodNotice = ";), 对不起，你说话太快了，请休息一下吧。\r\n";

// ----- recipients -----
class RecipientList {
 public:
  static constexpr size_t kMax = 20;
  // 1 when present or added, 0 when full.
  int Add(const CJabberID& jid);
  void Remove(const CJabberID& jid);
  void Clear() { list_.clear(); }
  size_t Count() const { return list_.size(); }
  const std::vector<CJabberID>& Items() const { return list_; }
  // Kinds 0 and 2: the first recipient and the others joined by ";"; other
  // kinds: the peer and no copy.
  void GetRecipients(int kind, const CJabberID& peer, std::string& to, std::string& cc) const;

 private:
  std::vector<CJabberID> list_;
};

// ----- keys -----
// NewLine: Ctrl+Enter puts a line break into the input box (whether or not
// the user is logged in), and sends nothing. A view without an input area
// (kinds 5 and 6) passes Enter on: it has nothing to send.
enum class KeyAction { Pass, Swallow, Send, StartRecording, StopRecording, NewLine };
struct KeyContext {
  bool loggedIn = false;
  int kind = 1;
  bool channelBusy = false;  // some window owns the voice channel
  bool recording = false;
  bool audioOwner = false;   // this view owns it
};
// vk: the virtual key; down: press or release; autoRepeat: a repeated
// press or release of a held key (ignored); ctrl: a Ctrl key is held.
KeyAction ClassifyKey(const KeyContext& c, UINT vk, bool down, bool autoRepeat, bool ctrl);

// ----- press to talk -----
// F2 held down is one recording, and one message, however the window system
// repeats the key. A held key comes as repeated presses and, under X11, as
// release and press pairs in between. Most are marked as repeats, but not
// all: the window system marks a release only when the press that follows
// it has already arrived, which on a busy machine it may not have; with the
// keyboard's detectable auto-repeat only the presses come, unmarked. So:
// - a hold begins with a press of F2 while the key is up, and every press
//   during the hold is a repeat, marked or not;
// - a release (not marked) ends the hold only once kReleaseGraceMs of the
//   program clock have passed without a press of F2; a press within that
//   time shows the key is still held, and the hold goes on;
// - a press that comes later but carries the time stamp of the release that
//   ended the hold (the X server stamps an auto-repeat's release and press
//   with one time) belongs to that hold too: it starts nothing, and the
//   hold goes on without a recording until its real release.
// A lift and a press again after the grace (a second, say) are two holds.
// Time stamps are the window system's milliseconds, 0 when unknown.
class PressToTalkKey {
 public:
  static constexpr uint32_t kReleaseGraceMs = 200;
  // Two stamps this close are one moment of the X server.
  static constexpr uint32_t kSameStampMs = 10;

  // A press of F2; marked: marked as a repeat. True when it repeats the
  // hold under way (start nothing), false when it begins a hold.
  bool Press(bool marked, uint32_t stamp);
  // A release of F2 at program time now. True when it may end the hold:
  // the caller looks again (Due) once kReleaseGraceMs have passed. A
  // marked release is a repeat: false.
  bool Release(bool marked, uint32_t stamp, uint64_t now);
  // True once, when the grace of a release has passed without a press: the
  // hold has ended, and what it started stops now.
  bool Due(uint64_t now);
  // The keys went elsewhere during the hold (the focus moved to another
  // window or program, a box took them): its release will not come here,
  // and the hold ends now. True when a hold was under way whose release
  // has not come; a hold whose release came here ends by the grace (Due).
  bool Drop();
  bool Held() const { return state_ != State::Up; }
  bool ReleasePending() const { return state_ == State::Releasing; }

 private:
  enum class State { Up, Held, Releasing };
  State state_ = State::Up;
  uint32_t releaseStamp_ = 0;
  uint64_t releasedAt_ = 0;
  uint32_t endStamp_ = 0;  // of the release that ended the last hold
};

// ----- links -----
// The address a link from a message may open: only http and https. The
// user's number and session key are appended only for the service's own
// hosts. Empty: refused.
std::string WebLinkToOpen(const std::string& url, const std::vector<std::string>& serviceHosts,
                          const std::string& user, const std::string& session);
// The host of an http or https address (lower case), else empty.
std::string UrlHost(const std::string& url);

// ----- history rows -----
// One step of showing the rows that arrived (newest first).
struct HistoryStep {
  enum Kind { HistoryLink, Separator, Record } kind;
  int id = 0;
  int type = 0;
};
struct HistoryRow {
  int id;
  int type;
};
std::vector<HistoryStep> PlanHistory(const std::vector<HistoryRow>& rowsNewestFirst, int firstId);

// ----- closing -----
// The question before closing while the voice channel (a) or a transfer (b)
// is busy; empty when neither.
std::string CloseQuestion(bool audio, bool transfer);

// ----- flashing -----
// The counter of timer 4004: -1 idle, else the milliseconds flashed.
struct FlashCounter {
  int value = -1;
  bool Start() {  // true when it started (it was idle)
    if (value != -1) return false;
    value = 0;
    return true;
  }
  // One 500 ms tick; true when flashing ends with it.
  bool Tick() {
    value += 500;
    if (value > 15499) {
      value = -1;
      return true;
    }
    return false;
  }
  void Stop() { value = -1; }
  bool Active() const { return value != -1; }
};

// ----- member list -----
// The 16-pixel picture of a participant: the face (the offline face when
// unavailable), the overlay (-1 none, 0 away, 1 busy) and whether the photo
// is asked for.
struct MemberPicture {
  int face = 0;
  int overlay = -1;
  bool photo = false;
};
MemberPicture MemberPictureFor(bool inRoster, int face, int show, int faceCount, int picKey);
// "用户资料" is offered for members of the service only.
bool MemberCardEnabled(const CJabberID& jid);
