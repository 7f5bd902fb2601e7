/*
 * Makes the shell's decisions from values passed in: which data folder to use, when to go away,
 * which tray icon to show, where a card or a sliding window stands, how a vCard text is edited. A
 * forwarded text travels as a frame that EncodeForwardFrame() builds and ForwardFrameReader puts
 * together again from whatever portions arrive. Only that reader and AutoAwayLogic carry state
 * from call to call; the slide steps instead expect the caller to pass the returned position back
 * in. Some functions touch the system: the folder probe, the window position's ini file and the
 * heap release.
 */
#include "app/session/ShellLogic.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/store/StorePaths.h"
#include "core/Text.h"
#include "platform/Profile.h"
#include "platform/Random.h"

namespace shell {

// Creates a real file and removes it again, since permission bits alone do not reveal, for
// instance, a read-only mount.
bool ProbeFolderWritable(const std::string& folder) {
  const std::string native = NativePath(folder);
  for (int attempt = 0; attempt < 8; ++attempt) {
    char name[32];
    std::snprintf(name, sizeof name, "/.zavi-probe-%08x", unsigned(SecureRandom32()));
    const std::string path = native + name;
    // O_EXCL makes the call fail on a name that exists, so the probe never opens or deletes
    // someone else's file.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      ::unlink(path.c_str());
      return true;
    }
    // A taken name is the one error worth another random name; any other means the folder cannot
    // be written. After eight taken names the answer is also no.
    if (errno != EEXIST) return false;
  }
  return false;
}

std::string ChooseDataFolder(const std::string& appFolder, bool probe, const WritableProbe& writable,
                             const std::string& documents) {
  // Without probe the disk is not touched at all.
  if (!probe) return appFolder;
  // An empty writable function selects the real probe.
  if (writable ? writable(appFolder) : ProbeFolderWritable(appFolder)) return appFolder;
  std::string folder = documents;
  while (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  // Trailing separators are gone by now, so "/home/u/" and "/home/u" both give "/home/u/My Zavi
  // Files".
  folder += "/My Zavi Files";
  ::mkdir(NativePath(folder).c_str(), 0700);
  return folder;
}

// Leaves out the program name and adds no quotes: the single argument "a b" and the two arguments
// "a" and "b" give the same text.
std::string JoinCommandLine(int argc, char** argv) {
  std::string text;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) text += ' ';
    text += argv[i] ? argv[i] : "";
  }
  return text;
}

namespace {
// Lowest byte first on every host: 5 becomes 05 00 00 00.
void PutU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
}
uint32_t GetU32(const char* p) {
  uint32_t v = 0;
  // The step through uint8_t matters where char is signed: a byte of 0x80 or more would otherwise
  // be sign-extended and set the upper bits.
  for (int i = 0; i < 4; ++i) v |= uint32_t(uint8_t(p[i])) << (8 * i);
  return v;
}
}  // namespace

// Tag, length, text: "hi" makes 10 bytes, with 02 00 00 00 as the length. The text must stay
// within kMaxForwardBytes, as the reader gives up on a longer one.
std::string EncodeForwardFrame(const std::string& text) {
  std::string out;
  PutU32(out, kForwardTag);
  PutU32(out, uint32_t(text.size()));
  out += text;
  return out;
}

bool ForwardFrameReader::Feed(const char* data, size_t n) {
  if (broken_) return false;
  buffer_.append(data, n);
  while (buffer_.size() >= 8) {
    const uint32_t tag = GetU32(buffer_.data());
    const uint32_t length = GetU32(buffer_.data() + 4);
    // Judged from the header alone, before any of the text is awaited. Behind a bad header the
    // next frame's start cannot be found, so the reader stays broken for good; texts completed
    // earlier can still be taken.
    if (tag != kForwardTag || length > kMaxForwardBytes) {
      broken_ = true;
      buffer_.clear();
      return false;
    }
    // The frame is not complete yet: with a length of 5 and 11 bytes here, 13 are needed, so the
    // bytes wait for the next Feed().
    if (buffer_.size() < 8 + size_t(length)) break;
    ready_.push_back(buffer_.substr(8, length));
    buffer_.erase(0, 8 + size_t(length));
  }
  return true;
}

// Hands out one text per call, oldest first. One Feed() can complete several, so call it until it
// returns false.
bool ForwardFrameReader::Take(std::string& text) {
  if (ready_.empty()) return false;
  text = std::move(ready_.front());
  ready_.erase(ready_.begin());
  return true;
}

bool ParseChatCommand(const std::string& text, CJabberID& jid) {
  const size_t prefix = std::strlen(kChatCommandPrefix);
  if (text.size() < prefix || text.compare(0, prefix, kChatCommandPrefix) != 0) return false;
  const std::string digits = text.substr(prefix);
  // Only 1 to 16 digits are accepted, so the text cannot bring in a server or resource of its own.
  // jid is written only on success.
  if (digits.empty() || digits.size() > 16) return false;
  for (char c : digits)
    if (c < '0' || c > '9') return false;
  jid = CJabberID(digits.c_str(), "mur", "");
  return true;
}

void ReleaseFreeHeap() {
#ifdef __GLIBC__
  // glibc keeps freed memory for later allocations; this hands what it can back to the system.
  // With other C libraries the function does nothing.
  malloc_trim(0);
#endif
}

// The last piece is the key, those before it are modifiers, and unknown words among them are
// ignored. "Ctrl + Alt + Z" gives kModControl | kModAlt and the key 90, the code of 'Z'.
void ParseHotKeyText(const std::string& text, unsigned& modifiers, unsigned& key) {
  modifiers = 0;
  key = 0;
  std::vector<std::string> parts;
  Split(text, " + ", parts);
  if (parts.empty()) return;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    if (parts[i] == "Ctrl") modifiers |= kModControl;
    else if (parts[i] == "Shift") modifiers |= kModShift;
    else if (parts[i] == "Alt") modifiers |= kModAlt;
  }
  if (!parts.back().empty()) key = uint8_t(parts.back()[0]);
}

// The connection outranks waiting messages, and these outrank the show state: connected with
// messages pending and prompt type 1 gives 4 for any showState, while prompt type 0 with showState
// 5 gives 3.
int ComputeTrayIndex(int connectState, bool pendingMessages, int subMsgPromptType, int showState) {
  if (connectState != 2) return 1;
  if (pendingMessages && subMsgPromptType != 0) return 4;
  switch (showState) {
    case 0: return 1;
    case 1:
    case 2: return 0;
    case 5: return 3;
    case 6: return 6;
    default: return 2;
  }
}

uint32_t AutoAwayLogic::AwayAfterMs(int minutes) {
  // Zero and negative settings count as one minute. The upper end, 1440 minutes, is 86,400,000 ms
  // and fits in 32 bits.
  minutes = std::clamp(minutes, 1, 1440);
  return uint32_t(minutes) * 60000u;
}

AutoAwayLogic::Action AutoAwayLogic::Check(uint32_t lastInputTick, uint32_t now, int awayMinutes,
                                           int showState) {
  if (active_) {
    // The signed difference holds across the tick counter's wrap: from 0xFFFFFFF0 to 0x10 is +32,
    // so it counts as newer input.
    if (int32_t(lastInputTick - lastInput_) > 0) {
      lastInput_ = lastInputTick;
      active_ = false;
      return kComeBack;
    }
    return kNothing;
  }
  lastInput_ = lastInputTick;
  // Unsigned subtraction survives the wrap too, but lastInputTick must not lie after now, or the
  // idle time becomes huge. A show state other than 1 is left alone. kGoAway is reported once,
  // then active_ holds until new input.
  if (now - lastInputTick >= AwayAfterMs(awayMinutes) && showState == 1) {
    active_ = true;
    return kGoAway;
  }
  return kNothing;
}

uint32_t AutoAwayLogic::NextCheckMs(uint32_t now, int awayMinutes) const {
  if (active_) return kCheckMs;
  const uint32_t after = AwayAfterMs(awayMinutes), idle = now - lastInput_;
  // Waits for the time still missing: 5 minutes set and 2 idle leave 180,000 ms, though never less
  // than kCheckMs. If the time is already up without going away, a whole period is waited again.
  return std::max(kCheckMs, idle >= after ? after : after - idle);
}

WindowPos ReadWindowPos(const std::string& iniPath) {
  const std::string file = NativePath(iniPath);
  WindowPos p;
  p.left = int(GetPrivateProfileInt("Pos", "Left", 0, file.c_str()));
  p.right = int(GetPrivateProfileInt("Pos", "Right", 1, file.c_str()));
  p.top = int(GetPrivateProfileInt("Pos", "Top", 0, file.c_str()));
  p.bottom = int(GetPrivateProfileInt("Pos", "Bottom", 1, file.c_str()));
  return p;
}

bool WriteWindowPos(const std::string& iniPath, const WindowPos& pos) {
  // Nothing is written for a window lying wholly left of or above the origin, so the position
  // saved before stays.
  if (pos.right < 0 || pos.bottom < 0) return false;
  const std::string file = NativePath(iniPath);
  const std::pair<const char*, int> keys[] = {
      {"Left", pos.left}, {"Right", pos.right}, {"Top", pos.top}, {"Bottom", pos.bottom}};
  bool ok = true;
  for (const auto& [key, value] : keys) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    // The write stands before "&& ok" so that the remaining keys are still written after one has
    // failed.
    ok = WritePrivateProfileString("Pos", key, text, file.c_str()) && ok;
  }
  return ok;
}

std::vector<int> AvatarFileOrder(int count) {
  // These 17 come whatever count is; a count of 20 appends 17 to 20, making 21 entries.
  std::vector<int> order = {0, 1, 2, 3, 8, 9, 10, 11, 15, 16, 4, 5, 6, 7, 12, 13, 14};
  for (int i = 17; i <= count; ++i) order.push_back(i);
  return order;
}

// The first block's text is copied out and the block stays in extra:
// "<SIGN>a</SIGN>x<SIGN>b</SIGN>" gives "a" and leaves "<SIGN>a</SIGN>x". Without both tags
// signature keeps its old value.
void ExtractSignature(std::string& extra, std::string& signature) {
  ReplaceAll(extra, "<SIGN/>", "");
  static const std::string open = "<SIGN>", close = "</SIGN>";
  const size_t first = extra.find(open);
  const size_t firstEnd = extra.find(close);
  if (first == std::string::npos || firstEnd == std::string::npos) return;
  const size_t textStart = first + open.size();
  signature = firstEnd > textStart ? extra.substr(textStart, firstEnd - textStart) : std::string();
  DecodeReceivedText(signature, 0);
  // Later blocks go, tags and content; one without its end stays.
  size_t from = firstEnd + close.size();
  for (;;) {
    const size_t next = extra.find(open, from);
    if (next == std::string::npos) break;
    const size_t end = extra.find(close, next + open.size());
    if (end == std::string::npos) break;
    extra.erase(next, end + close.size() - next);
    from = next;
  }
}

SignatureCommit DecideSignatureCommit(const std::string& text, const std::string& current) {
  SignatureCommit c;
  if (text == current || text == kSignaturePrompt) return c;
  // Blanks only count as an empty signature, which is published and so clears the current one.
  c.signature = text.find_first_not_of(' ') == std::string::npos ? std::string() : text;
  c.publish = true;
  return c;
}

std::string ReplaceVcardSignature(const std::string& vcard, const std::string& signature) {
  if (vcard.find("<vCard") == std::string::npos || vcard.find("</vCard>") == std::string::npos) return {};
  std::string escaped = signature;
  // Character data: & and < must go, the rest may stay.
  ReplaceAll(escaped, "&", "&amp;");
  // Must follow the replacement of &, or "<" would end up as "&amp;lt;".
  ReplaceAll(escaped, "<", "&lt;");
  ReplaceAll(escaped, ">", "&gt;");
  std::string out = vcard;
  const size_t open = out.find("<SIGN>");
  const size_t close = open == std::string::npos ? std::string::npos : out.find("</SIGN>", open);
  if (open != std::string::npos && close != std::string::npos) {
    out.replace(open + 6, close - open - 6, escaped);
    return out;
  }
  ReplaceAll(out, "<SIGN/>", "");
  // The new block goes behind the first '>' of the text, so the vCard's opening tag has to come
  // first.
  const size_t gt = out.find('>');
  if (gt == std::string::npos) return {};
  out.insert(gt + 1, "<SIGN>" + escaped + "</SIGN>");
  return out;
}

std::string ReplaceVcardPhotoNumber(const std::string& vcard, int pic) {
  if (vcard.find("<vCard") == std::string::npos || vcard.find("</vCard>") == std::string::npos) return {};
  const std::string number = std::to_string(pic);
  std::string out = vcard;
  // "<PIC" followed by the end of its name (not "<PICTURE>").
  size_t open = out.find("<PIC");
  while (open != std::string::npos && open + 4 < out.size() && out[open + 4] != '>' && out[open + 4] != '/' &&
         out[open + 4] != ' ')
    open = out.find("<PIC", open + 4);
  if (open == std::string::npos || open + 4 >= out.size()) {
    const size_t gt = out.find('>');
    out.insert(gt + 1, "<PIC>" + number + "</PIC>");
    return out;
  }
  const size_t end = out.find('>', open);
  if (end == std::string::npos) return {};
  // The short form "<PIC/>": its "/>" is replaced, which for 7 gives "<PIC>7</PIC>".
  if (out[end - 1] == '/') {
    out.replace(end - 1, 2, ">" + number + "</PIC>");
    return out;
  }
  const size_t close = out.find("</PIC>", end);
  if (close == std::string::npos) return {};
  out.replace(end + 1, close - end - 1, number);
  return out;
}

std::vector<std::string> AutoReplyTable(const std::vector<std::string>& texts) {
  std::vector<std::string> table;
  for (const auto& t : texts) {
    if (table.size() == 128) break;
    std::string s = t;
    if (s.size() > 127) {
      // Cut at a GBK character boundary.
      size_t i = 0;
      while (i < s.size()) {
        // A lead byte counts together with the byte after it: after 126 single bytes a double-byte
        // character would reach 128, so the cut falls at 126.
        const size_t width = (uint8_t(s[i]) >= 0x81 && i + 1 < s.size()) ? 2 : 1;
        if (i + width > 127) break;
        i += width;
      }
      s.resize(i);
    }
    table.push_back(s);
  }
  return table;
}

int ContactCardLines(int moodWidth) {
  // Rounds up to whole lines of 190: a width of 190 needs 1 line, 191 needs 2, and 0 still gives
  // 1.
  const int lines = (moodWidth + 189) / 190;
  return lines < 1 ? 1 : lines;
}

ScreenRect PlaceContactCard(const ScreenRect& card, const int* pointX, const int* pointY, bool leftOf,
                            int mainWindowRight, const ScreenRect& work, int lines) {
  ScreenRect r = card;
  if (pointX && pointY) {
    const int w = card.Width(), h = card.Height();
    int left = *pointX;
    if (leftOf) {
      left = *pointX - w - 2;
      // No room to the left of the point, so the card goes to the right of the main window.
      if (left <= 0) left = mainWindowRight + 2;
    }
    r = ScreenRect{left, *pointY, left + w, *pointY + h};
    if (r.right > work.right) {
      // Shifts the card to end 2 inside the work area: right 1030 with work.right 1000 moves it by
      // 32, to 998.
      const int by = r.right - (work.right - 2);
      r.left -= by;
      r.right -= by;
    }
    if (r.bottom > work.bottom) {
      const int by = r.bottom - (work.bottom - 2);
      r.top -= by;
      r.bottom -= by;
    }
  }
  r.bottom = r.top + lines * 14 + 196;
  return r;
}

void ClampSizingRect(int edge, ScreenRect& r, const ScreenRect& work, int minWidth, int minHeight) {
  const bool rightEdge = edge == kSizeRight || edge == kSizeTopRight || edge == kSizeBottomRight;
  const bool bottomEdge = edge == kSizeBottom || edge == kSizeBottomLeft || edge == kSizeBottomRight;
  // The edge being dragged gives way and the opposite one stays: dragging the left edge of
  // 100..150 with a minimum of 80 gives 70..150.
  if (r.Width() < minWidth) {
    if (rightEdge) r.right = r.left + minWidth;
    else r.left = r.right - minWidth;
  }
  if (r.Height() < minHeight) {
    if (bottomEdge) r.bottom = r.top + minHeight;
    else r.top = r.bottom - minHeight;
  }
  // Comes after the minimum, so a work area smaller than the minimum wins.
  if (r.Width() > work.Width()) r.right = r.left + work.Width();
  if (r.Height() > work.Height()) r.bottom = r.top + work.Height();
}

// Ends just past the rest position, not on it: with RestTop() 700 and Step() 20, 710 gives 690 and
// arrived.
int SlideInStep(const SlidePlan& plan, int top, bool& arrived) {
  arrived = false;
  if (top >= plan.RestTop()) top -= plan.Step();
  if (top < plan.RestTop()) arrived = true;
  return top;
}

// The mirror of SlideInStep(): with HiddenTop() 800 and Step() 20, 790 gives 810 and gone.
int SlideOutStep(const SlidePlan& plan, int top, bool& gone) {
  gone = false;
  if (top <= plan.HiddenTop()) top += plan.Step();
  if (top > plan.HiddenTop()) gone = true;
  return top;
}

}  // namespace shell
