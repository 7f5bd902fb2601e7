/*
 * Turns stored records into lists of runs (text, pictures, bitmaps, tiles and links) that say what
 * a transcript shows and in which look. Each item builder calls Begin, fills a fresh list through
 * Formatted, Link, Bitmap or Codes, and returns it. Formatted splits a text into web addresses and
 * emoticon codes, and PushText joins neighbouring text of one look. The counters pictures_ and
 * webLinks_ run on across the pieces of an item, so order matters: Head must measure a text before
 * it is drawn. CostWalk and TextHead bound how much of a body is shown.
 */
#include "app/chat/TranscriptWriter.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "app/chat/EmoticonText.h"
#include "app/chat/TranscriptFormat.h"
#include "app/chat/TranscriptRanges.h"
#include "core/JabberID.h"
#include "core/NameBound.h"

namespace {

// Appends a text run, joining it to the previous one when that is text of
// the same look and the new one leaves the paragraph as it is.
void PushText(TranscriptRuns& out, std::string_view text, COLORREF colour, DWORD effects, int indent) {
  // A negative indent leaves the paragraph as it is; with 0 or more a new run is always started,
  // because joining would lose the indent.
  if (indent < 0 && !out.empty()) {
    TranscriptRun& last = out.back();
    if (last.kind == TranscriptRun::kText && last.colour == colour && last.effects == effects) {
      last.text.append(text);
      return;
    }
  }
  TranscriptRun r;
  r.kind = TranscriptRun::kText;
  r.text = std::string(text);
  r.colour = colour;
  r.effects = effects;
  r.indent = indent;
  out.push_back(std::move(r));
}

}  // namespace

bool TranscriptWriter::ShowsReplyLink(const MessageRecord& r) const {
  return cx_.showReply && r.Flag != kRecordFlagOwn && r.Type != kRecordTypeSystem;
}

void TranscriptWriter::Codes(TranscriptRuns& out, std::string_view text, COLORREF colour, DWORD effects,
                             bool emoticons) {
  if (!emoticons || !cx_.shortcuts) {
    PushText(out, text, colour, effects, -1);
    return;
  }
  for (const EmoticonPiece& piece : SplitEmoticonCodes(text, *cx_.shortcuts)) {
    const std::string_view part = text.substr(piece.start, piece.length);
    // Past the picture cap a known code is written out as typed, so only its picture is lost.
    if (piece.index < 0 || pictures_ >= kMaxPicturesPerMessage) {
      PushText(out, part, colour, effects, -1);
      continue;
    }
    ++pictures_;
    TranscriptRun r;
    r.kind = TranscriptRun::kPicture;
    r.index = piece.index;
    r.colour = colour;
    r.effects = effects;
    out.push_back(std::move(r));
  }
}

void TranscriptWriter::Formatted(TranscriptRuns& out, std::string_view text, COLORREF colour, bool withEmoticons,
                                 DWORD effects, int indent, bool webLinks) {
  // Index of the empty run pushed next when it is not joined to earlier text. Text of the same
  // look fills it; a leading picture or web address leaves it empty, which the end of the method
  // handles.
  const size_t first = out.size();
  // An empty run still sets the paragraph, as an empty insertion does.
  PushText(out, std::string_view(), colour, effects, indent);
  const bool emoticons = withEmoticons && cx_.brow;
  if (!(webLinks && cx_.linkNotify)) {
    Codes(out, text, colour, effects, emoticons);
  } else {
    size_t at = 0;
    for (const TextRun& run : FindWebAddresses(text)) {
      // The address met at the cap is not consumed: at still lies before it, so the remainder
      // below includes it and the text leading up to it.
      if (webLinks_ >= kMaxWebLinksPerMessage) break;
      if (run.start > at) Codes(out, text.substr(at, run.start - at), colour, effects, emoticons);
      ++webLinks_;
      TranscriptRun r;
      r.kind = TranscriptRun::kWebLink;
      r.text = std::string(text.substr(run.start, run.length));
      r.colour = colour;
      r.effects = effects;
      out.push_back(std::move(r));
      at = run.start + run.length;
    }
    if (at < text.size()) {
      if (webLinks_ >= kMaxWebLinksPerMessage)
        PushText(out, text.substr(at), colour, effects, -1);  // the rest shows as it was typed
      else
        Codes(out, text.substr(at), colour, effects, emoticons);
    }
  }
  // The paragraph goes with the first run when the empty one was followed.
  if (out.size() > first + 1 && out[first].text.empty() && out[first].kind == TranscriptRun::kText) {
    // A text that starts with a picture gives an empty run and a picture run: the indent moves to
    // the picture and the empty run goes.
    out[first + 1].indent = indent;
    out.erase(out.begin() + std::ptrdiff_t(first));
  }
}

void TranscriptWriter::Link(TranscriptRuns& out, std::string_view text, int recordId, int command) {
  // Without linkNotify the words still show, but as notice text that carries neither record ID nor
  // command.
  if (!cx_.linkNotify) {
    Formatted(out, text, cx_.palette.notice, false, 0, 0);
    return;
  }
  TranscriptRun r;
  r.kind = TranscriptRun::kLink;
  r.text = std::string(text);
  r.colour = cx_.palette.link;
  r.recordId = recordId;
  r.command = command;
  out.push_back(std::move(r));
}

void TranscriptWriter::Bitmap(TranscriptRuns& out, const char* skinPath) {
  TranscriptRun r;
  r.kind = TranscriptRun::kBitmap;
  r.text = skinPath;
  out.push_back(std::move(r));
}

void TranscriptWriter::AddItemHeader(TranscriptRuns& out, const MessageRecord& r) {
  const TranscriptPalette& p = cx_.palette;
  std::string name;
  if ((cx_.dateDisplay || cx_.headerEffects) && !r.SendDate.empty()) name = r.SendDate + " ";
  // The sender's name and number as a line shows them: a name stored
  // before names were bounded, or an address of any length, ends in an
  // ellipsis after the bound instead of filling the transcript.
  name += ShownName(r.SenderNick);
  // For a room sender the brackets hold the member's name, if one is known; the sender's number
  // appears only outside rooms, with showMur on.
  if (r.Sender.Server() == g_gateway_chatroom) {
    const std::string member = cx_.roomMemberName ? cx_.roomMemberName(r.Sender) : std::string();
    if (!member.empty()) name += "(" + ShownName(member) + ")";
  } else if (cx_.showMur && r.Type != kRecordTypeSystem && !r.Sender.User().empty()) {
    name += "(" + ShownName(r.Sender.User()) + ")";
  }
  if (r.Type >= kRecordTypeSystem) {
    if (cx_.headerEffects) {
      Formatted(out, name, p.notice, false, cx_.headerEffects, 95);
    } else {
      name += "：";
      Formatted(out, name, p.otherName, false, 0, 0);
    }
  } else {
    name += "：";
    const bool own = cx_.isOwnSender && cx_.isOwnSender(r.Sender);
    Formatted(out, name, own ? p.ownName : p.otherName, false, 0, 0);
  }
  // The indent of 0 keeps this break a run of its own, so the header's paragraph ends before the
  // content sets its own.
  Formatted(out, "\n", p.otherName, false, 0, 0);
}

void TranscriptWriter::TextBody(TranscriptRuns& out, const ChatMessageRecord& r) {
  const TranscriptPalette& p = cx_.palette;
  if (cx_.showHeader) AddItemHeader(out, r);
  // An own record with a Matter but no error type counts as unconfirmed. Both cases quote the
  // message, give Matter as the reason and offer no reply link.
  const bool unconfirmed = r.FromType != kFromTypeError && r.Flag == kRecordFlagOwn && !r.Matter.empty();
  if (r.FromType == kFromTypeError || unconfirmed) {
    Formatted(out, "消息 \"", p.notice, false, 0, 95);
    Formatted(out, Head(r.Message, true), p.notice, true, 0, 95);
    Formatted(out, unconfirmed ? std::string(" \"") + kUnconfirmedSendText + "\r\n" : std::string(" \"发送失败\r\n"),
              p.notice, false, 0, 95);
    Formatted(out, "原因: ", p.notice, false, 0, 95);
    Formatted(out, r.Matter, p.notice, false, 0, 95);
  } else {
    const COLORREF body = r.Type == kRecordTypeSystem ? p.notice : r.Flag == kRecordFlagOwn ? p.ownText : p.otherText;
    if (r.SubType == kNoticeAddRequest) {
      Formatted(out, r.Sender.User(), body, false, 0, 95);
      Formatted(out, "请求加你为好友", body, false, 0, 95);
      if (!r.Message.empty()) {
        Formatted(out, "\r\n(", body, false, 0, 95);
        Formatted(out, Head(r.Message, false), p.notice, false, 0, 95);
        Formatted(out, ")\r\n", body, false, 0, 95);
      }
      // Once the flag is kRecordFlagShown the two answers are plain words, so an item written
      // after that no longer offers the commands.
      if (r.Flag == kRecordFlagShown)
        Formatted(out, "同意", body, false, 0, 95);
      else
        Link(out, "同意", r.ID, kLinkAcceptFriend);
      Formatted(out, "  ", body, false, 0, 95);
      if (r.Flag == kRecordFlagShown)
        Formatted(out, "拒绝", body, false, 0, 95);
      else
        Link(out, "拒绝", r.ID, kLinkRejectFriend);
      Formatted(out, "\r\n查看此人", body, false, 0, 95);
      Link(out, "详情", r.ID, kLinkFriendDetails);
    } else {
      Body(out, r.Message, body, BodyShowsEmoticons(r.SubType));
    }
    if (ShowsReplyLink(r)) {
      Formatted(out, " ", body, false, 0, 95);
      Link(out, "回复", r.ID, kLinkReply);
    }
  }
  if (!r.Key.empty()) {
    Formatted(out, "\r\n", p.notice, false, 0, 95);
    // A link needs its whole address, so one that its head would cut becomes text. Otherwise
    // DataSize picks the command: 0 a web address, 1 a content page; another value leaves just the
    // line break.
    const std::string_view keyHead = Head(r.Key, false);
    if (keyHead.size() < r.Key.size()) {
      // An address longer than any body shown is no link: its head as text.
      Formatted(out, keyHead, p.notice, false, 0, 95);
      Formatted(out, kBodyCutNotice, p.notice, false, 0, 95);
    } else if (r.DataSize == 0)
      Link(out, r.Key, r.ID, kLinkWebAddress);
    else if (r.DataSize == 1)
      Link(out, r.Key, r.ID, kLinkContentPage);
  }
}

void TranscriptWriter::Body(TranscriptRuns& out, std::string_view text, COLORREF colour, bool withEmoticons) {
  // Measured once, before any run is added: drawing raises pictures_, and a later call would get a
  // smaller allowance.
  const std::string_view head = Head(text, withEmoticons);
  if (head.size() == text.size()) {
    Formatted(out, text, colour, withEmoticons, 0, 95, true);
    return;
  }
  // A web address that runs into the cut would lead somewhere else: after
  // the last blank of the head, addresses stay text. (Blanks and line
  // breaks are never the second byte of a GBK character.)
  const size_t lastBlank = head.find_last_of(" \t\r\n");
  // For a head "see abc" the last blank is at 3 and linked is 4: "see " may hold links, "abc"
  // stays text. Without a blank linked is 0 and the whole head stays text.
  const size_t linked = lastBlank == std::string_view::npos ? 0 : lastBlank + 1;
  if (linked > 0) Formatted(out, head.substr(0, linked), colour, withEmoticons, 0, 95, true);
  if (linked < head.size()) Formatted(out, head.substr(linked), colour, withEmoticons, 0, 95);
  Formatted(out, kBodyCutNotice, cx_.palette.notice, false, 0, 95);
}

std::string_view TranscriptWriter::Head(std::string_view text, bool withEmoticons) const {
  // Codes are priced as pictures only when they will be drawn as pictures; otherwise the null
  // makes TextHead charge them as text.
  const bool pictures = withEmoticons && cx_.brow && cx_.shortcuts;
  return TextHead(text, kMaxShownBodyCost, pictures ? cx_.shortcuts : nullptr, kMaxPicturesPerMessage - pictures_);
}

TranscriptRuns TranscriptWriter::TextItem(const ChatMessageRecord& record) {
  Begin();
  TranscriptRuns out;
  TextBody(out, record);
  Formatted(out, "\r\n", cx_.palette.notice, false, 0, 95);
  return out;
}

// A rerendered item differs from a fresh one by a blank after the icon and by its closing break,
// which is white with indent 0.
TranscriptRuns TranscriptWriter::VoiceItem(const ViewMessageRecord& r, bool rerender) {
  Begin();
  const TranscriptPalette& p = cx_.palette;
  TranscriptRuns out;
  if (cx_.showHeader) AddItemHeader(out, r);
  const DirectionLook look = DirectionForFlag(r.Flag);
  Bitmap(out, look.icon);
  if (rerender) Formatted(out, " ", p.notice, false, 0, 0);
  if (r.FromType == kFromTypeError) {
    Formatted(out, "[音频消息]", p.notice, false, 0, 95);
    Formatted(out, r.Matter, p.notice, false, 0, 95);
  } else {
    Formatted(out, "[音频消息]", look.label, false, 0, 95);
    Formatted(out, VoiceDurationText(uint32_t(r.DataSize)), look.label, false, 0, 95);
    // A message that failed to come (or to play) says so after its length,
    // and 播放 tries it again.
    if (!r.Matter.empty()) {
      Formatted(out, r.Matter, p.notice, false, 0, 95);
      Formatted(out, " ", look.label, false, 0, 95);
    }
    // Only the record whose ID equals playingVoiceId offers to stop, so its item has to be written
    // again when playing starts or ends.
    if (r.ID == cx_.playingVoiceId)
      Link(out, "停止", r.ID, kLinkStopVoice);
    else
      Link(out, "播放", r.ID, kLinkPlayVoice);
    if (ShowsReplyLink(r)) {
      Formatted(out, " ", look.label, false, 0, 95);
      Link(out, "回复", r.ID, kLinkReply);
    }
  }
  if (rerender)
    Formatted(out, "\r\n", RGB(255, 255, 255), false, 0, 0);
  else
    Formatted(out, "\r\n", look.label, false, 0, 95);
  return out;
}

TranscriptRuns TranscriptWriter::AttachmentItem(const ViewMessageRecord& r, TileState tile, bool rerender) {
  Begin();
  const TranscriptPalette& p = cx_.palette;
  TranscriptRuns out;
  if (cx_.showHeader) AddItemHeader(out, r);
  const DirectionLook look = DirectionForFlag(r.Flag);
  const bool failed = r.FromType == kFromTypeError || !r.Matter.empty();
  // This and the next three local functions append straight to out, so the order of the calls
  // below is the order in the transcript.
  auto tileRun = [&] {
    TranscriptRun t;
    t.kind = TranscriptRun::kTile;
    out.push_back(std::move(t));
  };
  auto stateLinks = [&] {
    bool first = true;
    // Blanks go between links, not before the first: a complete file gives 打开, a blank, 打开目录.
    for (const StateLink& l : AttachmentStateLinks(tile.complete, tile.transmitting, r.Flag)) {
      if (!first) Formatted(out, " ", look.label, false, 0, 95);
      Link(out, l.text, r.ID, l.command);
      first = false;
    }
  };
  auto tileOrText = [&] {
    if (tile.present)
      tileRun();
    else
      Formatted(out, "[附件消息]", p.notice, false, 0, 95);
  };
  auto tail = [&] {
    if (!tile.present && r.DataSize != 0)
      Formatted(out, AttachmentSizeText(uint32_t(r.DataSize)), look.label, false, 0, 95);
    if (ShowsReplyLink(r)) {
      Formatted(out, " ", look.label, false, 0, 95);
      Link(out, "回复", r.ID, kLinkReply);
    }
  };
  if (!rerender) {
    // A fresh failure shows tile or label and then a reason, without icon or links. The rerendered
    // form below keeps the icon, offers links only while Matter is empty, and puts the reason
    // last.
    if (failed) {
      tileOrText();
      Formatted(out, r.Matter.empty() ? std::string_view("附件传输失败!") : std::string_view(r.Matter), p.notice, false, 0,
                95);
    } else {
      Bitmap(out, look.icon);
      if (tile.present) tileRun();
      stateLinks();
      Formatted(out, " ", look.label, false, 0, 95);
      if (r.Message.empty())
        Formatted(out, "[附件消息]", look.label, false, 0, 95, true);
      else
        Body(out, r.Message, look.label, true);
      tail();
    }
  } else {
    Bitmap(out, look.icon);
    tileOrText();
    if (r.Matter.empty()) stateLinks();
    Formatted(out, " ", look.label, false, 0, 95);
    if (!r.Message.empty()) Body(out, r.Message, look.label, true);
    tail();
    if (failed) Formatted(out, r.Matter, p.notice, false, 0, 95);
  }
  Formatted(out, "\r\n", look.label, false, 0, 95);
  return out;
}

TranscriptRuns TranscriptWriter::HistoryLink() {
  Begin();
  TranscriptRuns out;
  Link(out, "单击此处", -1, kLinkHistory);
  Formatted(out, "查看与此联系人的全部对话记录\r\n", cx_.palette.notice, false, 0, 95);
  Bitmap(out, "InfoCenter\\Separator.bmp");
  Formatted(out, "\r\n", cx_.palette.notice, false, 0, 95);
  return out;
}

TranscriptRuns TranscriptWriter::Separator() {
  Begin();
  TranscriptRuns out;
  Bitmap(out, "InfoCenter\\Separator.bmp");
  Formatted(out, "\r\n", cx_.palette.notice, false, 0, 95);
  return out;
}

// Takes the text whole, without the bound of TextHead, and web addresses stay text; the picture
// cap still applies.
TranscriptRuns TranscriptWriter::Text(std::string_view text, COLORREF colour, bool withEmoticons, DWORD effects,
                                      int indent) {
  Begin();
  TranscriptRuns out;
  Formatted(out, text, colour, withEmoticons, effects, indent);
  return out;
}

TranscriptRuns TranscriptWriter::InputText(std::string_view text, bool withEmoticons) {
  Begin();
  TranscriptRuns out;
  // Skips Formatted, so input text sets no indent and gets no web links.
  Codes(out, text, 0, 0, withEmoticons && cx_.brow);
  return out;
}

namespace {

// Layout costs (see TextHead).
constexpr size_t kSingleByteCost = 1, kPunctuationCost = 2, kDoubleByteCost = 2, kSymbolCost = 4, kNewGlyphCost = 56,
                 kPictureCost = 100;

bool IsAsciiPunctuation(unsigned char c) { return c > 0x20 && c < 0x7F && !std::isalnum(c); }

// Walks a GBK text while its cost stays within a budget, across the pieces
// of one text (the glyphs met stay known).
class CostWalk {
 public:
  explicit CostWalk(size_t budget) : budget_(budget) {}
  // Takes cost when it fits.
  bool Take(size_t cost) {
    // A cost that reaches the budget exactly still fits; one that is refused leaves spent_
    // unchanged.
    if (spent_ + cost > budget_) return false;
    spent_ += cost;
    return true;
  }
  // Bytes of text taken before the budget ran out (all of it when it did not).
  size_t Text(std::string_view gbk) {
    size_t bytes = 0;
    while (bytes < gbk.size()) {
      const auto lead = static_cast<unsigned char>(gbk[bytes]);
      // A lead byte at the very end has no partner and counts as a single byte, so the walk does
      // not read past the text.
      const bool wide = IsGbkLeadByte(lead) && bytes + 1 < gbk.size();
      size_t cost = kSingleByteCost;
      if (wide) {
        cost = lead >= 0xA1 && lead <= 0xA9 ? kSymbolCost : kDoubleByteCost;
        // The table of 65536 flags is made at the first double-byte character, so plain ASCII text
        // needs no memory for it.
        if (seen_.empty()) seen_.resize(0x10000);
        const size_t code = size_t(lead) << 8 | static_cast<unsigned char>(gbk[bytes + 1]);
        if (!seen_[code]) cost += kNewGlyphCost;
        if (!Take(cost)) break;
        seen_[code] = true;
      } else if (!Take(IsAsciiPunctuation(lead) ? kPunctuationCost : cost)) {
        break;
      }
      bytes += wide ? 2 : 1;
    }
    return bytes;
  }

 private:
  size_t budget_;
  size_t spent_ = 0;
  std::vector<bool> seen_;  // double-byte characters met so far, by code
};

}  // namespace

// Walks the text piece by piece and returns the leading part whose cost fits the budget. Codes
// cost a picture each while the allowance lasts, later ones are charged by their characters. The
// result is a view into gbk and lives no longer than that text.
std::string_view TextHead(std::string_view gbk, size_t budget, const std::vector<std::string>* codes, int pictures) {
  CostWalk walk(budget);
  if (!codes || pictures <= 0) return gbk.substr(0, walk.Text(gbk));
  // Every character costs at least one per byte: the head lies within the
  // budget's bytes (and the longest code that may begin at its end).
  size_t longest = 0;
  for (const std::string& c : *codes) longest = std::max(longest, c.size());
  // Splitting just this part keeps the search for codes bounded by the budget, however long the
  // text is.
  const std::string_view reach = gbk.substr(0, budget + longest + 1);
  size_t bytes = 0;
  for (const EmoticonPiece& piece : SplitEmoticonCodes(reach, *codes)) {
    if (piece.index >= 0 && pictures > 0) {
      // A picture that does not fit is left out whole: the cut falls before its code, not inside
      // it.
      if (!walk.Take(kPictureCost)) return gbk.substr(0, bytes);
      --pictures;
      bytes = piece.start + piece.length;
      continue;
    }
    const size_t taken = walk.Text(reach.substr(piece.start, piece.length));
    bytes = piece.start + taken;
    if (taken < piece.length) return gbk.substr(0, bytes);
  }
  // When all of reach was taken, the walk goes on over the rest as plain text with what remains of
  // the budget; if reach was the whole text, that rest is empty.
  return gbk.substr(0, bytes < reach.size() ? bytes : bytes + walk.Text(gbk.substr(bytes)));
}
