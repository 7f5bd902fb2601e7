// How a stored record becomes transcript text, without Qt: the header line,
// the body of a text, voice or attachment item, the history link and the
// separator, each as a list of runs (text in a colour, a link with its
// command, an emoticon picture, a skin bitmap, the attachment tile). The
// transcript control applies the runs in one pass, under one layout.
//
// What one message may show is bounded: at most kMaxPicturesPerMessage
// emoticon pictures (later codes stay as their text) and kMaxWebLinksPerMessage
// typed web addresses as links (later ones stay plain text), and of a body
// the head that the layout can take in one go (kMaxShownBodyCost, see
// TextHead) followed by a notice that the message is longer (record.db
// keeps it whole), so that no single message can take the window. Ordinary
// messages, long ones included, are shown whole, in the chat window as in
// the history.
//
// Threads: none of its own; a writer is a value used on the caller's thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/store/Records.h"
#include "app/ui/WinTypes.h"

class CJabberID;

constexpr int kMaxPicturesPerMessage = 3000;
constexpr int kMaxWebLinksPerMessage = 100;
// What the layout of a body (or an attachment's note) may cost before the
// rest is cut, in the units of TextHead: about 65 ms of layout at
// worst, some 130,000 letters, 60,000 Chinese characters of ordinary text or
// 1,300 emoticon pictures.
constexpr size_t kMaxShownBodyCost = 131072;

struct TranscriptRun {
  enum Kind {
    kText,     // text: GBK, "\r\n" and "\r" as line breaks
    kLink,     // a recorded link: text, recordId, command
    kWebLink,  // a web address typed in a message: a link run with no entry
    kPicture,  // the emoticon picture of index
    kBitmap,   // the skin bitmap named by text (user value 0xFFFF)
    kTile,     // the item's attachment tile
  };
  Kind kind = kText;
  std::string text;
  COLORREF colour = 0;
  DWORD effects = 0;
  // Before the run, the paragraph at the caret takes this start indent
  // (twips) and the double line spacing; -1 leaves the paragraph as it is.
  int indent = -1;
  int recordId = 0;
  int command = 0;
  int index = -1;

  bool operator==(const TranscriptRun&) const = default;
};
using TranscriptRuns = std::vector<TranscriptRun>;

struct TranscriptPalette {
  COLORREF notice = RGB(83, 83, 83);
  COLORREF ownText = RGB(83, 83, 83);
  COLORREF otherText = RGB(83, 83, 83);
  COLORREF link = RGB(0, 104, 183);
  COLORREF ownName = RGB(90, 140, 11);
  COLORREF otherName = RGB(0, 0, 0);
};

// What a writer reads besides the record: the control's options, the user's
// settings, the emoticon codes and who sent an item.
struct TranscriptWriterContext {
  TranscriptPalette palette;
  bool showHeader = false;
  bool showReply = false;
  DWORD headerEffects = 0;
  bool linkNotify = false;  // links are created only while set
  bool dateDisplay = false;
  bool showMur = false;
  bool brow = true;              // emoticon codes as pictures
  int playingVoiceId = -1;
  const std::vector<std::string>* shortcuts = nullptr;  // the emoticon table's codes
  std::function<bool(const CJabberID&)> isOwnSender;
  std::function<std::string(const CJabberID&)> roomMemberName;
};

// The state of an attachment item's tile as the item shows it.
struct TileState {
  bool present = false;
  bool transmitting = false;
  bool complete = false;
};

class TranscriptWriter {
 public:
  explicit TranscriptWriter(const TranscriptWriterContext& context) : cx_(context) {}

  // A text record's item: header, body, reply and Key lines, closing break.
  TranscriptRuns TextItem(const ChatMessageRecord& record);
  // A voice item (kMediaVoice) or attachment item (kMediaAttachment), appended or
  // re-rendered in place; the header line when the options ask for it.
  TranscriptRuns VoiceItem(const ViewMessageRecord& record, bool rerender);
  TranscriptRuns AttachmentItem(const ViewMessageRecord& record, TileState tile, bool rerender);
  TranscriptRuns HistoryLink();
  TranscriptRuns Separator();
  // One formatted insertion (the slide-in's lines, the notices).
  TranscriptRuns Text(std::string_view text, COLORREF colour, bool withEmoticons, DWORD effects, int indent);
  // Text at the input box's selection: the runs carry no colour or indent.
  TranscriptRuns InputText(std::string_view text, bool withEmoticons);

  // The header line alone.
  void AddItemHeader(TranscriptRuns& out, const MessageRecord& record);
  bool ShowsReplyLink(const MessageRecord& record) const;

 private:
  void Formatted(TranscriptRuns& out, std::string_view text, COLORREF colour, bool withEmoticons, DWORD effects,
                 int indent, bool webLinks = false);
  void Codes(TranscriptRuns& out, std::string_view text, COLORREF colour, DWORD effects, bool emoticons);
  void Link(TranscriptRuns& out, std::string_view text, int recordId, int command);
  void Bitmap(TranscriptRuns& out, const char* skinPath);
  void TextBody(TranscriptRuns& out, const ChatMessageRecord& record);
  // The head of a body (or note) that the bound lets the layout take.
  std::string_view Head(std::string_view text, bool withEmoticons) const;
  // A body's head (Formatted with web links) and, when it was cut, the notice.
  void Body(TranscriptRuns& out, std::string_view text, COLORREF colour, bool withEmoticons);
  void Begin() { pictures_ = webLinks_ = 0; }

  TranscriptWriterContext cx_;
  int pictures_ = 0;
  int webLinks_ = 0;
};

// What laying out a GBK text costs the transcript, in units of about half a
// microsecond (an ASCII letter's share). The control gives every long run
// without a break its break opportunities, so the cost is the sum over the
// characters: 1 for a letter, digit, blank or control byte; 2 for ASCII
// punctuation (a row of '?', what characters GBK lacks arrive as, lays out
// at half the speed of letters) and for a Chinese character; 4 for the
// symbol rows (punctuation, kana, Greek, Cyrillic, box drawing: the
// program's face leaves many of them to fallback faces); 56 more the first
// time a double-byte character appears in the text (its glyph is loaded);
// 100 for an emoticon code shown as its picture. Combining marks,
// right-to-left scripts and characters beyond the BMP never reach the
// layout: GBK holds none of them, they arrive as '?'.
//
// TextHead gives the longest head of a GBK text whose cost stays within
// budget (double-byte aware; a line break counts as its two characters); the
// whole text when it does. With codes, the first `pictures` codes found as
// SplitEmoticonCodes finds them cost as pictures.
std::string_view TextHead(std::string_view gbk, size_t budget, const std::vector<std::string>* codes = nullptr,
                          int pictures = 0);
// An own text that went out as the connection was lost, with nothing from
// the server after it: it may have arrived or not (its Matter: the reason).
inline constexpr const char* kUnconfirmedSendText = "未确认送达，无法确定对方是否收到";
// The notice that follows the head of a body cut by the bound.
inline constexpr const char* kBodyCutNotice = "\r\n……（消息过长，只显示了开头，全文保存在聊天记录中）";
