// Decisions of the start-up and of the main window that need no window:
// the data folder, the forwarded command line and its frame, the chat
// command, the hot-key text, the tray icon, automatic away, the window
// position file, the avatar file order and the signature block of the own
// vCard. The windows forward to these; tests drive them without widgets.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/JabberID.h"

namespace shell {

// ----- data folder -----
// Whether a folder can take new files. The real probe creates a file with
// a unique name (never an existing one) and removes it again.
using WritableProbe = std::function<bool(const std::string& folder)>;
bool ProbeFolderWritable(const std::string& folder);
// The data folder: the application folder where it can be written (or on
// systems that never probe), else "<documents>/My Zavi Files", created when
// missing. documents may be empty (the folder then hangs off the root).
std::string ChooseDataFolder(const std::string& appFolder, bool probe, const WritableProbe& writable,
                             const std::string& documents);

// ----- command line forwarded by a second start -----
constexpr uint32_t kForwardTag = 12;
// A forwarded text longer than this is refused by the receiver.
constexpr uint32_t kMaxForwardBytes = 4096;
// The command line of this process: the arguments after the program name
// joined by single blanks (empty without arguments).
std::string JoinCommandLine(int argc, char** argv);
// {u32 LE 12, u32 LE length, the bytes without NUL}.
std::string EncodeForwardFrame(const std::string& text);
// Reads frames as bytes arrive. Feed answers false once the stream is
// unusable (a wrong tag or a length above the bound); complete texts are
// handed out by Take.
class ForwardFrameReader {
 public:
  bool Feed(const char* data, size_t n);
  bool Take(std::string& text);
  bool Broken() const { return broken_; }

 private:
  std::string buffer_;
  std::vector<std::string> ready_;
  bool broken_ = false;
};

// "murmora:chat?jid=" and 1 to 16 digits: the JID <digits>@mur. False for
// anything else.
constexpr const char* kChatCommandPrefix = "murmora:chat?jid=";
bool ParseChatCommand(const std::string& text, CJabberID& jid);

// ----- memory after a burst -----
// Received stanzas are queued to the UI thread as fast as they arrive, so a
// flood grows the heap by the queue; once handled, the freed pages would
// stay with the process. The main window hands them back behind every
// kStanzasPerRelease handled stanzas.
constexpr int kStanzasPerRelease = 1000;
// Gives the heap's free pages back to the system.
void ReleaseFreeHeap();

// ----- hot key -----
constexpr unsigned kModAlt = 0x0001;
constexpr unsigned kModControl = 0x0002;
constexpr unsigned kModShift = 0x0004;
// The text "Ctrl + Alt + Z": modifiers from every part but the last, the key
// from the first character of the last part (0 when that part is empty).
void ParseHotKeyText(const std::string& text, unsigned& modifiers, unsigned& key);

// ----- tray -----
// Icons: 0 online, 1 offline, 2 away, 3 dnd, 4 new message, 5 blink, 6 invisible.
int ComputeTrayIndex(int connectState, bool pendingMessages, int subMsgPromptType, int showState);

// ----- automatic away -----
// The idle check every 500 ms while logged in.
class AutoAwayLogic {
 public:
  enum Action { kNothing, kGoAway, kComeBack };
  // Minutes of the setting, clamped to 1..1440 before they become ms.
  static uint32_t AwayAfterMs(int minutes);
  // lastInput and now are tick counts (ms, wrapping).
  Action Check(uint32_t lastInputTick, uint32_t now, int awayMinutes, int showState);
  // Whether a check at now needs the desktop's idle time: while away (to see
  // the user come back), or once the last input known is old enough for
  // away. Before then no input can make the user away sooner, so a check
  // that asks nothing decides the same.
  bool NeedsIdleTime(uint32_t now, int awayMinutes) const {
    return active_ || now - lastInput_ >= AwayAfterMs(awayMinutes);
  }
  // How long the idle check may wait from now. While away, kCheckMs (input
  // must bring the user back soon). Else until the last input known is old
  // enough for away: no input can bring that deadline nearer, and a later
  // input is seen by the check at the deadline, which waits again. Past the
  // deadline (a show state other than available, or no session) nothing
  // can make the user away before a new input has aged a whole period.
  // Never less than kCheckMs.
  uint32_t NextCheckMs(uint32_t now, int awayMinutes) const;
  static constexpr uint32_t kCheckMs = 500;
  bool Active() const { return active_; }
  void Reset(uint32_t now) {
    active_ = false;
    lastInput_ = now;
  }

 private:
  bool active_ = false;
  uint32_t lastInput_ = 0;
};

// ----- window position file (interface.ini, section "Pos") -----
struct WindowPos {
  int left = 0, right = 1, top = 0, bottom = 1;
  // Right-Left or Bottom-Top of 1: nothing stored.
  bool Absent() const { return right - left == 1 || bottom - top == 1; }
};
WindowPos ReadWindowPos(const std::string& iniPath);
// Skipped (false) when right or bottom is negative (a minimised window).
bool WriteWindowPos(const std::string& iniPath, const WindowPos& pos);

// ----- avatars -----
// File indexes in list order: 0-3, 8-11, 15-16, 4-7, 12-14, then 17..count.
std::vector<int> AvatarFileOrder(int count);

// ----- own vCard -----
// Removes every "<SIGN/>", takes the first SIGN block's text as the
// signature (entity-decoded once) and removes the later blocks, keeping the
// first in the text.
void ExtractSignature(std::string& extra, std::string& signature);

// ----- the signature editor -----
// The prompt shown for an empty signature.
constexpr const char* kSignaturePrompt = "<请输入个人信息>";
// What committing the editor's text does: nothing when it equals the
// signature or the prompt; spaces only become empty.
struct SignatureCommit {
  bool publish = false;
  std::string signature;
};
SignatureCommit DecideSignatureCommit(const std::string& text, const std::string& current);
// The own vCard text with its SIGN element's text replaced (escaped), or
// without one the empty "<SIGN/>" removed and a SIGN element inserted after
// the first '>'. Empty when the text holds no "<vCard" ... "</vCard>".
std::string ReplaceVcardSignature(const std::string& vcard, const std::string& signature);
// The own vCard text with its PIC element's text (the photo number)
// replaced, its attributes kept; an empty "<PIC/>" (with or without
// attributes) takes the number, and without a PIC element one is inserted
// after the first '>'. Empty when the text holds no "<vCard" ... "</vCard>".
std::string ReplaceVcardPhotoNumber(const std::string& vcard, int pic);

// ----- automatic replies -----
// The status menu's table: at most 128 texts of at most 127 bytes, cut at a
// character boundary.
std::vector<std::string> AutoReplyTable(const std::vector<std::string>& texts);

// ----- contact card -----
// A screen rectangle (right and bottom exclusive, as RECT).
struct ScreenRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool operator==(const ScreenRect&) const = default;
};
constexpr int kCardWidth = 240, kCardHeight = 210;
// Lines the card gives its mood line ("近况：" and the mood) of this width
// in pixels: ceil(width / 190), at least 1.
int ContactCardLines(int moodWidth);
// Where the card goes. card: where it is now. With a point, the card's left
// edge is the point's x (leftOf: the point's x less the card's width and 2,
// or the main window's right edge + 2 when that is not positive) and its
// top the point's y, then it is pulled left and up so that it ends 2 pixels
// inside the work area. Without a point it keeps its place. The height
// becomes lines * 14 + 196 (lines 0: no mood line).
ScreenRect PlaceContactCard(const ScreenRect& card, const int* pointX, const int* pointY, bool leftOf,
                            int mainWindowRight, const ScreenRect& work, int lines);

// ----- resizing the main window -----
// The edge being dragged (the system's WMSZ_ values).
enum SizingEdge { kSizeLeft = 1, kSizeRight, kSizeTop, kSizeTopLeft, kSizeTopRight, kSizeBottom,
                  kSizeBottomLeft, kSizeBottomRight };
// Keeps the rectangle at least minWidth x minHeight, moving the dragged
// edge (right for the three right handles, else left; bottom for the three
// bottom handles, else top), and at most the work area's size, pulling the
// right and bottom edges in.
void ClampSizingRect(int edge, ScreenRect& rect, const ScreenRect& work, int minWidth, int minHeight);

// ----- slide-in notice -----
// Where a box of one slot rests and how it moves (work area top and bottom,
// box height; y values are the box's top edge in screen coordinates).
struct SlidePlan {
  int slot = 1;
  int workTop = 0, workBottom = 0, height = 0;
  int Step() const { return 2 * slot; }
  int RestTop() const { return workBottom - (slot * height + 2); }
  int HiddenTop() const { return workBottom; }
};
// One step of the slide-in: the new top, and whether it reached its rest.
int SlideInStep(const SlidePlan& plan, int top, bool& arrived);
// One step of the slide-out: the new top, and whether it is gone.
int SlideOutStep(const SlidePlan& plan, int top, bool& gone);

}  // namespace shell
