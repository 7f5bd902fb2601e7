/*
 * Turns plain values such as a view kind, sizes, ticks and addresses into answers that the caller
 * carries out. Most functions keep nothing between calls; the exceptions are the recipient list,
 * the press-to-talk state machine and the flood tick, which the caller owns and passes by
 * reference. The view kind selects the branch in the layout, toolbar, key and recipient code, so a
 * new kind has to be considered in each of them. The press-to-talk calls depend on order: a
 * release only starts a wait, and a later check either ends the hold or finds that a new press has
 * cancelled it.
 */
#include "app/chat/ChatLogic.h"

#include <cstdlib>

#include <algorithm>
#include <cctype>

#include "app/session/ReceiveRoad.h"
#include "app/store/Records.h"

bool IsSmallFrameKind(int kind) { return kind == 5 || kind == 6; }

// Kind 3 is tested first because it also lies inside the 0 to 6 range below; a kind outside that
// range yields kFromTypeNone.
int MessageTypeForKind(int kind) {
  if (kind == 3) return kFromTypeRoom;
  if (kind >= 0 && kind <= 6) return kFromTypeChat;
  return kFromTypeNone;
}

int RegistryKindForView(int kind) { return kind == 6 ? kRegistryService : kRegistryChat; }

std::string FixedTitleForKind(int kind) {
  if (kind == 0) return "综合聊天";
  if (kind == 2) return "多人聊天";
  return std::string();
}

int ViewKindForPeer(int kind, const CJabberID& peer) {
  return kind == 1 && peer.Server() == g_gateway_chatroom ? 4 : kind;
}

// The callback is asked twice for a member, once with the full address and once with its Partial()
// form, which supplies the room's name.
std::string PrivateChatName(const CJabberID& peer,
                            const std::function<std::string(const CJabberID&)>& displayName) {
  if (!IsRoomMember(peer)) return displayName(peer);
  return RoomMemberName(displayName(peer), displayName(CJabberID(peer.Partial().c_str())));
}

namespace {
constexpr int kMarginLeft = 2, kMarginTop = 2, kMarginRight = 3, kMarginBottom = 3;
constexpr int kHeader = 24, kToolbar = 23, kInput = 60, kRecordBar = 21, kPaneTitle = 22, kLinkRow = 18;
constexpr int kBigPicture = 104;
// Clamps the far edges, so a window too small for its strips gives empty rectangles, never
// inverted ones.
RECT R(int l, int t, int r, int b) { return {l, t, std::max(l, r), std::max(t, b)}; }
}  // namespace

// Strips are stacked from the bottom edge upwards with 2-pixel gaps, and the transcript gets what
// remains, so the order of the blocks matters. For kind 0 at 600 x 400 without recording, bottom
// is 397, the input starts at 337, the toolbar spans 312 to 335, the link row 292 to 310, and the
// transcript 2 to 290.
MessageViewLayout LayoutMessageView(int kind, int w, int h, bool recording, bool closeRow, int sendWidth) {
  MessageViewLayout L;
  const int left = kMarginLeft, top = kMarginTop, right = w - kMarginRight, bottom = h - kMarginBottom;
  if (IsSmallFrameKind(kind)) {
    const int tBottom = closeRow ? bottom - 30 : bottom;
    L.transcript = R(left, top, right, tBottom);
    // The button is 75 x 24 and starts 5 pixels below the transcript, so it ends 1 pixel above the
    // bottom of the 30 reserved.
    if (closeRow) L.closeButton = R(right - 75, tBottom + 7 - 2, right, tBottom + 7 - 2 + 24);
    return L;
  }
  const int paneWidth = kind == 3 ? 155 : 110;
  const int paneLeft = right - paneWidth;
  L.rightPane = R(paneLeft, top, right, bottom);
  const int mainRight = paneLeft - 4;
  int y = top;
  if (kind == 1 || kind == 2 || kind == 4) {
    L.header = R(left, top, mainRight, top + kHeader);
    y = top + kHeader + 2;
  }
  L.input = R(left + 5, bottom - kInput, mainRight - sendWidth - 4, bottom);
  L.send = R(mainRight - sendWidth, bottom - kInput + (kInput - 24) / 2, mainRight, bottom - kInput + (kInput - 24) / 2 + 24);
  L.toolbar = R(left, L.input.top - 2 - kToolbar, mainRight, L.input.top - 2);
  int transcriptBottom = L.toolbar.top - 2;
  if (kind == 0) {
    L.linkRow = R(left + 5, transcriptBottom - kLinkRow, mainRight, transcriptBottom);
    transcriptBottom = L.linkRow.top - 2;
  }
  if (recording) {
    L.recordBar = R(left, transcriptBottom - kRecordBar, mainRight, transcriptBottom);
    transcriptBottom = L.recordBar.top - 2;
  }
  L.transcript = R(left, y, mainRight, transcriptBottom);
  if (kind == 2 || kind == 3) {
    L.paneTitle = R(paneLeft, top, right, top + kPaneTitle);
    // Kind 3 has no own picture, so its tree may run to the bottom; kind 2 stops 4 pixels above
    // the picture.
    const int treeBottom = kind == 3 ? bottom : bottom - kBigPicture - 4;
    L.paneTree = R(paneLeft, top + kPaneTitle, right, treeBottom);
  }
  // Centred in the pane: with a width of 110 and a frame of 104, 3 pixels stay free on each side.
  if (kind == 1 || kind == 4) L.bigPicture = R(paneLeft + (paneWidth - kBigPicture) / 2, top, paneLeft + (paneWidth + kBigPicture) / 2, top + kBigPicture);
  if (kind != 3) {
    const RECT own = R(paneLeft + (paneWidth - kBigPicture) / 2, bottom - kBigPicture, paneLeft + (paneWidth + kBigPicture) / 2, bottom);
    L.ownPicture = own;
  }
  return L;
}

LinkRowPlaces PlaceLinkRow(const RECT& row, int recipientsWidth, int clearWidth) {
  LinkRowPlaces p;
  constexpr int kGap = 10;
  // Never below zero, which keeps the bounds of the clamp in order. With a row of 200, a clear
  // width of 30 and a text of 300, room is 160, so the text is cut to 160 and the clear link spans
  // 170 to 200.
  const int room = std::max(0, int(row.right - row.left) - clearWidth - kGap);
  const int width = std::clamp(recipientsWidth, 0, room);
  p.recipients = R(row.left, row.top, row.left + width, row.bottom);
  // Without recipient text the gap is dropped too and the clear link starts at the row's left.
  const int clearLeft = width > 0 ? p.recipients.right + kGap : row.left;
  p.clear = R(clearLeft, row.top, std::min<int>(clearLeft + clearWidth, row.right), row.bottom);
  return p;
}

std::vector<ToolbarButton> ToolbarButtonsForKind(int kind) {
  std::vector<ToolbarButton> b;
  if (IsSmallFrameKind(kind)) return b;
  b.push_back({IDC_BTN_EMOTICON, "表情", 0});
  b.push_back({IDC_BTN_QUICK_REPLY, "快捷回复", 1});
  if (kind == 0 || kind == 1 || kind == 2) {
    b.push_back({IDC_BTN_ATTACH, "附件", 2});
    b.push_back({IDC_BTN_VOICE, "语音对讲(F2)", 4});
    b.push_back({IDC_BTN_VOICE_BUSY, "语音对讲(F2)", 3});
  }
  b.push_back({IDC_BTN_SEND, "", 5});
  if (kind == 3) b.push_back({IDC_BTN_RIGHTS, "权限管理", 9});
  return b;
}

bool FloodAllows(uint32_t now, uint32_t& last) {
  if (last == 0) {
    last = now;
    return true;
  }
  // Unsigned subtraction stays right across the wrap: from 0xFFFFFF00 to 0x00000300 is 1024 ms, so
  // the text passes. A gap of exactly 1000 passes as well.
  if (uint32_t(now - last) < 1000) return false;
  last = now;
  return true;
}

// Duplicates are looked for before the limit, so an address already listed still returns 1 when
// the list is full.
int RecipientList::Add(const CJabberID& jid) {
  for (const CJabberID& j : list_)
    if (j == jid) return 1;
  if (list_.size() >= kMax) return 0;
  list_.push_back(jid);
  return 1;
}

void RecipientList::Remove(const CJabberID& jid) {
  for (auto it = list_.begin(); it != list_.end(); ++it)
    if (*it == jid) {
      // Erasing invalidates the iterator, so the loop must end here; one removal is enough because
      // Add keeps entries unique.
      list_.erase(it);
      return;
    }
}

// Both outputs are cleared first, so an empty list leaves them empty. Recipients A, B and C give
// to = A and cc = "B;C".
void RecipientList::GetRecipients(int kind, const CJabberID& peer, std::string& to, std::string& cc) const {
  to.clear();
  cc.clear();
  if (kind == 0 || kind == 2) {
    if (list_.empty()) return;
    to = list_[0].Full();
    for (size_t i = 1; i < list_.size(); ++i) {
      if (!cc.empty()) cc += ";";
      cc += list_[i].Full();
    }
    return;
  }
  to = peer.Full();
}

// The order of the tests is the rule: Ctrl+Enter comes before the login check, so it works when
// logged out, while every other key then passes through.
KeyAction ClassifyKey(const KeyContext& c, UINT vk, bool down, bool autoRepeat, bool ctrl) {
  if (vk == VK_RETURN && ctrl) return down ? KeyAction::NewLine : KeyAction::Pass;
  if (!c.loggedIn) return KeyAction::Pass;
  if (vk == VK_ESCAPE && down) return KeyAction::Swallow;
  if (vk == VK_F2) {
    // A repeat neither starts nor stops a recording. Repeated releases are swallowed; repeated
    // presses pass only where a first press could not have started a recording.
    if (autoRepeat) return (down && (c.channelBusy || c.kind == 3 || c.recording)) ? KeyAction::Pass : KeyAction::Swallow;
    if (down) {
      if (!c.channelBusy && c.kind != 3 && !c.recording) return KeyAction::StartRecording;
      return KeyAction::Pass;
    }
    return c.audioOwner ? KeyAction::StopRecording : KeyAction::Swallow;
  }
  if (vk == VK_RETURN && down && !ctrl) return IsSmallFrameKind(c.kind) ? KeyAction::Pass : KeyAction::Send;
  return KeyAction::Pass;
}

bool PressToTalkKey::Press(bool marked, uint32_t stamp) {
  // A press during the grace moves Releasing back to Held, and that is what stops Due from ending
  // the hold.
  if (state_ != State::Up) {
    state_ = State::Held;
    return true;
  }
  state_ = State::Held;
  if (marked) return true;  // the hold began before this window had the keys
  // Takes the distance in either direction, since subtracting the larger unsigned stamp would
  // wrap. With endStamp_ 5000, a press stamped 5006 counts as a repeat and one stamped 5300 begins
  // a new hold. A zero on either side rules out the match.
  const uint32_t apart = stamp >= endStamp_ ? stamp - endStamp_ : endStamp_ - stamp;
  return stamp != 0 && endStamp_ != 0 && apart <= kSameStampMs;
}

bool PressToTalkKey::Release(bool marked, uint32_t stamp, uint64_t now) {
  if (marked) return false;
  state_ = State::Releasing;
  releaseStamp_ = stamp;
  releasedAt_ = now;
  return true;
}

bool PressToTalkKey::Due(uint64_t now) {
  // Released at 10000, the hold is still pending at 10199 and ends at 10200. The time passed in
  // must come from the same clock as Release's and not lie before it, because the difference is
  // unsigned.
  if (state_ != State::Releasing || now - releasedAt_ < kReleaseGraceMs) return false;
  state_ = State::Up;
  // Kept for Press, which compares a late press with this stamp.
  endStamp_ = releaseStamp_;
  return true;
}

bool PressToTalkKey::Drop() {
  // A release this view saw ends the hold by its grace, as ever.
  if (state_ != State::Held) return false;
  state_ = State::Up;
  // Zero switches off the stamp comparison, so the next unmarked press begins a new hold.
  endStamp_ = 0;
  return true;
}

std::string UrlHost(const std::string& url) {
  std::string lower;
  // The cast is needed because tolower is undefined for negative char values, which UTF-8 bytes
  // can be.
  for (char ch : url) lower += char(std::tolower(static_cast<unsigned char>(ch)));
  size_t start;
  if (lower.rfind("http://", 0) == 0)
    start = 7;
  else if (lower.rfind("https://", 0) == 0)
    start = 8;
  else
    return std::string();
  size_t end = lower.find_first_of("/?#", start);
  std::string authority = lower.substr(start, end == std::string::npos ? std::string::npos : end - start);
  // The host follows the last '@' of the authority, so "user@host:80" becomes "host".
  const size_t at = authority.rfind('@');
  if (at != std::string::npos) authority = authority.substr(at + 1);
  const size_t colon = authority.rfind(':');
  // A bracketed IPv6 address contains colons of its own, so it is left whole, along with any port.
  if (colon != std::string::npos && authority.find(']') == std::string::npos) authority = authority.substr(0, colon);
  return authority;
}

std::string WebLinkToOpen(const std::string& url, const std::vector<std::string>& serviceHosts,
                          const std::string& user, const std::string& session) {
  // A space, a control character or DEL anywhere refuses the whole address; bytes above 0x7F pass.
  for (char ch : url)
    if (static_cast<unsigned char>(ch) <= 0x20 || ch == 0x7F) return std::string();
  const std::string host = UrlHost(url);
  if (host.empty()) return std::string();
  bool own = false;
  for (const std::string& h : serviceHosts) {
    std::string lh;
    for (char ch : h) lh += char(std::tolower(static_cast<unsigned char>(ch)));
    // The match is exact apart from letter case, so a subdomain of a listed host does not count,
    // and empty entries are skipped.
    if (!lh.empty() && lh == host) own = true;
  }
  if (!own || user.empty()) return url;
  // An address without a query gets "?&MUR=", one that has a '?' gets "&MUR=".
  return url + (url.find('?') == std::string::npos ? "?" : "") + "&MUR=" + user + "&MURSID=" + session;
}

// Walks the newest-first rows backwards, so the steps come out oldest first. Rows 9, 8, 5, 4 with
// firstId 8 give the link, 4, 5, the separator, 8, 9. If no row is older than firstId, neither
// link nor separator appears.
std::vector<HistoryStep> PlanHistory(const std::vector<HistoryRow>& rows, int firstId) {
  std::vector<HistoryStep> out;
  bool linked = false, separated = false;
  for (size_t i = rows.size(); i-- > 0;) {
    const HistoryRow& r = rows[i];
    if (!linked && (firstId == -1 || r.id < firstId)) {
      out.push_back({HistoryStep::HistoryLink});
      linked = true;
    }
    if (linked && !separated && firstId != -1 && r.id >= firstId) {
      out.push_back({HistoryStep::Separator});
      separated = true;
    }
    out.push_back({HistoryStep::Record, r.id, r.type});
  }
  // Reached when every row counted as history, as with firstId -1; the separator then closes the
  // list.
  if (linked && !separated) out.push_back({HistoryStep::Separator});
  return out;
}

std::string CloseQuestion(bool audio, bool transfer) {
  if (audio && transfer) return "正在播放语音信息和处理附件信息，关闭窗口将停止播放以及附件处理失败!您要关闭该窗口吗?";
  if (audio) return "正在播放语音信息，关闭窗口将停止播放!您要关闭该窗口吗?";
  if (transfer) return "正在处理附件信息，关闭窗口将处理失败!您要关闭该窗口吗?";
  return std::string();
}

MemberPicture MemberPictureFor(bool inRoster, int face, int show, int faceCount, int picKey) {
  MemberPicture p;
  if (!inRoster) return p;
  p.face = (face < 0 || face >= faceCount) ? 0 : face;
  // An unavailable contact returns early, without overlay or photo, whatever its picKey.
  if (show == 0) {
    p.face = faceCount > 0 ? faceCount - 1 : 0;
    return p;
  }
  if (show == 3 || show == 4) p.overlay = 0;
  if (show == 5) p.overlay = 1;
  p.photo = picKey > 0;
  return p;
}

bool MemberCardEnabled(const CJabberID& jid) { return jid.Server() == g_gateway_service; }

RECT PlaceChatWindow(const RECT& window, const std::vector<RECT>& open, const RECT& work, int step) {
  const int w = window.right - window.left, h = window.bottom - window.top;
  // A step of zero or less would never move the window off a taken corner.
  if (step <= 0) step = 24;
  // Taken: the new window would sit on an open one's corner, or hide it
  // whole (a larger window centred on a smaller one).
  auto corner_taken = [&](int x, int y) {
    for (const RECT& r : open) {
      // With a step of 24, corners less than 12 pixels apart in both directions count as the same.
      if (std::abs(r.left - x) < step / 2 && std::abs(r.top - y) < step / 2) return true;
      if (r.left >= x && r.top >= y && r.right <= x + w && r.bottom <= y + h) return true;
    }
    return false;
  };
  auto fits = [&](int x, int y) { return x + w <= work.right && y + h <= work.bottom; };
  int x = window.left, y = window.top;
  // Every open window needs at most one step; a round more than that finds
  // a free corner or ends at the start.
  int round = 0;
  for (size_t tries = 0; tries <= open.size() + 1 && corner_taken(x, y); ++tries) {
    x += step;
    y += step;
    if (!fits(x, y)) {
      ++round;
      // Each round starts one step further in, so it does not retrace the previous diagonal. In a
      // 1000 x 700 work area at 0,0, a 400 x 300 window stepping from 590,390 to 614,414 would
      // stick out and restarts at 24,24.
      x = work.left + step * round;
      y = work.top + step * round;
      if (!fits(x, y)) {
        // If even the restart does not fit, the requested place is used and the overlap accepted.
        x = window.left;
        y = window.top;
        break;
      }
    }
  }
  return RECT{x, y, x + w, y + h};
}
