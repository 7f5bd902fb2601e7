#include "app/shell/TitleBox.h"

#include "app/session/Globals.h"
#include "app/session/Neighbours.h"
#include "app/session/PictureManage.h"
#include "app/session/ReceiveRoad.h"
#include "app/session/ShellHelpers.h"
#include "app/ui/Services.h"
#include "app/ui/Skin.h"
#include "app/ui/StartupTrace.h"
#include "app/ui/UiText.h"
#include "core/Text.h"

#include <QBackingStore>
#include <QWindow>
#include <unordered_map>

namespace {
constexpr COLORREF kText = RGB(90, 85, 90);
constexpr COLORREF kWhite = RGB(255, 255, 255);

void RegisterTitleBoxTemplate() {
  static bool done = false;
  if (done) return;
  done = true;
  DialogTemplate t;
  t.id = IDD_TITLEBOX;
  // A child of its stage (see CTitleBox).
  t.style = WS_CHILD;
  t.exStyle = 0;
  t.cx = 134;
  t.cy = 80;
  RegisterDialogTemplate(t);
}

size_t CharBytes(const std::string& text, size_t i) {
  return (uint8_t(text[i]) >= 0x81 && i + 1 < text.size()) ? 2 : 1;
}

// The side of an emoticon's picture in the box: one line high.
constexpr int kPictureSide = 16;

// The widths of the characters of one font, each measured once, and of the
// emoticons of the text (pictures kPictureSide wide) when a table is given.
class CharWidths {
 public:
  CharWidths(CDC& dc, std::unordered_map<uint16_t, int>& cache, const IEmoticonTable* emoticons = nullptr)
      : dc_(dc), cache_(cache), emoticons_(emoticons) {}
  // The width of the n bytes (one character) at i.
  int Of(const std::string& text, size_t i, size_t n) {
    const uint16_t key = n == 2 ? uint16_t(uint8_t(text[i]) << 8 | uint8_t(text[i + 1])) : uint8_t(text[i]);
    const auto it = cache_.find(key);
    if (it != cache_.end()) return it->second;
    const int w = dc_.GetTextExtent(text.substr(i, n)).cx;
    cache_.emplace(key, w);
    return w;
  }
  // The piece of text at i that is drawn as one (an emoticon's code, or
  // one character): its length in bytes, its width and its emoticon (-1
  // for a character).
  size_t Piece(const std::string& text, size_t i, int& width, int& emoticon) {
    size_t length = 0;
    emoticon = emoticons_ ? emoticons_->CodeAt(text, i, length) : -1;
    if (emoticon >= 0 && length > 0) {
      width = kPictureSide;
      return length;
    }
    emoticon = -1;
    const size_t n = CharBytes(text, i);
    width = Of(text, i, n);
    return n;
  }
  int Of(const std::string& text) {
    int w = 0;
    for (size_t i = 0; i < text.size();) {
      int cw = 0, emoticon = -1;
      i += Piece(text, i, cw, emoticon);
      w += cw;
    }
    return w;
  }

 private:
  CDC& dc_;
  std::unordered_map<uint16_t, int>& cache_;
  const IEmoticonTable* emoticons_;
};

// The line cut to w pixels with "…" at its end.
std::string Ellipsize(CharWidths& widths, const std::string& line, int w) {
  static const std::string dots = "…";
  const int room = w - widths.Of(dots);
  int used = 0;
  size_t i = 0;
  while (i < line.size()) {
    int cw = 0, emoticon = -1;
    const size_t n = widths.Piece(line, i, cw, emoticon);
    if (used + cw > room) break;
    used += cw;
    i += n;
  }
  return line.substr(0, i) + dots;
}

// Splits a GBK text into the lines a width of w pixels holds, at most
// maxLines; when text is left over, the last line ends in "…".
std::vector<std::string> WrapLines(CharWidths& widths, const std::string& text, int w, size_t maxLines) {
  std::vector<std::string> lines;
  std::string line;
  int used = 0;
  size_t i = 0;
  while (i < text.size() && lines.size() < maxLines) {
    if (text[i] == '\r') {
      ++i;
      continue;
    }
    if (text[i] == '\n') {
      lines.push_back(line);
      line.clear();
      used = 0;
      ++i;
      continue;
    }
    int cw = 0, emoticon = -1;
    const size_t n = widths.Piece(text, i, cw, emoticon);
    if (!line.empty() && used + cw > w) {
      lines.push_back(line);
      line.clear();
      used = 0;
      continue;
    }
    line.append(text, i, n);
    used += cw;
    i += n;
  }
  if (!line.empty() && lines.size() < maxLines) lines.push_back(line);
  while (i < text.size() && (text[i] == '\r' || text[i] == '\n')) ++i;
  if (i < text.size() && !lines.empty()) lines.back() = Ellipsize(widths, lines.back(), w);
  return lines;
}

// The header "name说:" (or "name说(N条):") in w pixels: a name too long
// for it is cut with "…", the rest is kept.
std::string FitHeader(CharWidths& widths, const std::string& header, int w) {
  if (widths.Of(header) <= w) return header;
  static const std::string said = "说";
  size_t tail = std::string::npos;
  for (size_t i = 0; i < header.size(); i += CharBytes(header, i))
    if (header.compare(i, said.size(), said) == 0) tail = i;
  if (tail == std::string::npos || tail == 0) return Ellipsize(widths, header, w);
  const std::string rest = header.substr(tail);
  return Ellipsize(widths, header.substr(0, tail), std::max(0, w - widths.Of(rest))) + rest;
}

// What the box shows of a message: its head (the box shows three lines;
// its emoticons are drawn as their pictures).
std::string ShownText(const std::string& text) {
  constexpr size_t kHead = 512;
  std::string head;
  for (size_t i = 0; i < text.size() && i < kHead;) {
    const size_t n = CharBytes(text, i);
    head.append(text, i, n);
    i += n;
  }
  if (head.size() < text.size()) head += "\n…";
  return head;
}
}  // namespace

// ------------------------------------------------------------ CTitleBoxView

BOOL CTitleBoxView::Create(const RECT& rect, CWnd* parent) {
  return CWnd::Create(nullptr, WS_CHILD, rect, parent, 7003);
}

int CTitleBoxView::OnCreate(CREATESTRUCT* cs) {
  if (CWnd::OnCreate(cs) == -1) return -1;
  font_.Create(12, 400, "宋体");
  bold_.Create(12, 700, "宋体");
  links_.SetOwner(this);
  CRect rc;
  GetClientRect(&rc);
  links_.SetItem(kLinkAction, "回复", rc.right - 50, rc.bottom - 30, RGB(0, 0, 255), RGB(0, 0, 255),
                 CLinkList::kVisible | CLinkList::kFixedRect);
  return 0;
}

void CTitleBoxView::SetText(const std::string& header, const std::string& raw) {
  const std::string text = ShownText(raw);
  header_ = header;
  lines_.clear();
  CImageDC dc(1, 1);
  dc.SelectObject(&font_);
  CharWidths widths(dc, charWidths_, &neighbours::EmoticonTable());
  CRect rc;
  GetClientRect(&rc);
  const int left = m_nKind == 1 ? 10 : 13 + 48;
  const size_t room = header.empty() ? 3 : 2;
  const int width = std::max(20, int(rc.right - 10 - left));
  lines_ = WrapLines(widths, text, width, room);
  if (!header.empty()) {
    CImageDC boldDc(1, 1);
    boldDc.SelectObject(&bold_);
    CharWidths boldWidths(boldDc, boldWidths_);
    header_ = FitHeader(boldWidths, header, width);
    lines_.insert(lines_.begin(), header_);
  }
  Layout();
  Invalidate();
}

void CTitleBoxView::SetMessage(const std::string& jid, const std::string& text) {
  m_nKind = 2;
  links_.SetItemText(kLinkAction, "发起对话");
  m_jids.clear();
  m_peer = jid.c_str();
  SetText(std::string(), text);
}

void CTitleBoxView::SetRecord(const MessageRecord& record, const std::string& text,
                              const std::string& header) {
  m_peer = record.Sender;
  m_jids.clear();
  // The sender and the other recipients, as the group's window was
  // registered with them ("a@mur; b@mur" from other clients included).
  if (!record.CC.empty()) SplitGroupMembers(record, m_jids);
  if (record.Type == kRecordTypeSystem) {
    m_nKind = 1;
    m_nRecordId = record.ID;
    links_.SetItemText(kLinkAction, "查看详情");
    SetText(std::string(), text);
  } else {
    m_nKind = 0;
    links_.SetItemText(kLinkAction, "回复");
    SetText(header, text);
  }
}

void CTitleBoxView::Layout() {
  if (!m_hWnd) return;
  CRect rc;
  GetClientRect(&rc);
  CImageDC dc(1, 1);
  dc.SelectObject(&font_);
  const std::string text = links_.GetItemText(kLinkAction) ? links_.GetItemText(kLinkAction) : "";
  // The link's own rectangle (flags 5), so it answers clicks before it is
  // first drawn; 2 pixels spare for the link's medium weight.
  const CSize s = dc.GetTextExtent(text);
  const CRect r(rc.right - 10 - s.cx - 2, rc.bottom - 5 - s.cy, rc.right - 10, rc.bottom - 5);
  links_.SetItem(kLinkAction, text.c_str(), r.left, r.top, RGB(0, 0, 255), RGB(0, 0, 255),
                 CLinkList::kVisible | CLinkList::kFixedRect);
  links_.SetItemRect(kLinkAction, r);
}

void CTitleBoxView::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  Layout();
}

void CTitleBoxView::OnPaint() {
  CPaintDC dc(this);
  CRect rc;
  GetClientRect(&rc);
  dc.FillSolidRect(rc, kWhite);
  int left = 10;
  if (m_nKind != 1) {
    const ImageList& faces = g_face_lists[1];
    const int face = (m_nFace >= 0 && m_nFace < faces.GetCount()) ? m_nFace : 0;
    int w = 48, h = 48;
    if (!faces.GetSize(face, w, h)) w = h = 48;
    CRect frame(rc.left + 5, rc.top, rc.left + w + 13, rc.top + h + 8);
    CPen pen(PS_SOLID, 1, RGB(216, 216, 216));
    CPen* old = dc.SelectObject(&pen);
    dc.MoveTo(frame.left, frame.top);
    dc.LineTo(frame.right - 1, frame.top);
    dc.LineTo(frame.right - 1, frame.bottom - 1);
    dc.LineTo(frame.left, frame.bottom - 1);
    dc.LineTo(frame.left, frame.top);
    dc.SelectObject(old);
    // The peer's photo when the roster names one, else the avatar.
    bool photo = false;
    if (XMPPRoster* roster = ShellGlobalsBuilt() ? g_xmpp_client.GetRoster() : nullptr) {
      const int index = roster->Find(m_peer, 1);
      const int key = index >= 0 ? roster->GetPicKey(index) : 0;
      if (key > 0)
        photo = DrawCachedPhoto(&dc, m_peer.User(), 48, key,
                                CRect(frame.left + 4, frame.top + 4, frame.left + 4 + w, frame.top + 4 + h), m_hWnd);
    }
    if (!photo) faces.DrawAt(&dc, face, frame.left + 4, frame.top + 4, TRUE);
    left = w + 13 + 4;
  }
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(kText);
  int y = rc.top + 4;
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (i == 0 && !header_.empty()) {
      dc.SelectObject(&bold_);
      dc.TextOut(left, y, lines_[i]);
    } else {
      dc.SelectObject(&font_);
      DrawLine(dc, left, y, lines_[i]);
    }
    y += 16;
  }
  dc.SelectObject(&font_);
  links_.Draw(&dc);
}

void CTitleBoxView::DrawLine(CDC& dc, int x, int y, const std::string& line) {
  const IEmoticonTable& emoticons = neighbours::EmoticonTable();
  CharWidths widths(dc, charWidths_, &emoticons);
  // Runs of text between the emoticons, each picture in its square.
  size_t run = 0;
  int runX = x;
  for (size_t i = 0; i < line.size();) {
    int cw = 0, emoticon = -1;
    const size_t n = widths.Piece(line, i, cw, emoticon);
    if (emoticon >= 0) {
      if (i > run) dc.TextOut(runX, y, line.substr(run, i - run));
      emoticons.DrawPicture(&dc, emoticon, CRect(x, y - 1, x + kPictureSide, y - 1 + kPictureSide));
      run = i + n;
      runX = x + cw;
    }
    x += cw;
    i += n;
  }
  if (run < line.size()) dc.TextOut(runX, y, line.substr(run));
}

LRESULT CTitleBoxView::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  // A photo this box asked for has arrived.
  if (msg == WM_PHOTO_READY) {
    Invalidate();
    return 0;
  }
  return CWnd::WindowProc(msg, wParam, lParam);
}

void CTitleBoxView::OnMouseMove(UINT flags, CPoint point) {
  links_.SetHover(links_.HitTest(point.x, point.y));
  CWnd::OnMouseMove(flags, point);
}

void CTitleBoxView::OnLButtonDown(UINT flags, CPoint point) {
  if (links_.HitTest(point.x, point.y) == kLinkAction) {
    if (onAction) onAction(*this);
    if (auto* box = dynamic_cast<CTitleBox*>(GetParent())) box->OnCancel();
    return;
  }
  if (auto* box = dynamic_cast<CTitleBox*>(GetParent())) box->ActivateOnPress();
  CWnd::OnLButtonDown(flags, point);
}

// ---------------------------------------------------------------- CTitleBox

// The window the box slides in. It is never painted, so it keeps no picture
// on the display; the box is a native window of its own inside it, whose
// picture (in memory the program shares with the display server) is as
// large as the box. Both native windows go when the box has gone, and are
// made again when the next box shows.
class CTitleBoxStage : public CWnd {
 public:
  void GiveBackStore() {
    if (internalWinId()) destroy(true, true);
  }
};

CTitleBox::CTitleBox() : CDialogXP(IDD_TITLEBOX) {
  RegisterTitleBoxTemplate();
  SetCaptionStyle(kCaptionSmall);
  SetFrameStyle(TRUE, FALSE, FALSE, FALSE, FALSE);
  SetShowIcon(FALSE);
  SetMovable(FALSE);
}

CTitleBox::~CTitleBox() {
  GiveBackStore();
  if (m_hWnd) DestroyWindow();
  // The stage must not take the box with it.
  setParent(nullptr);
  stage_.reset();
}

BOOL CTitleBox::CreateBox() {
  if (m_hWnd) return TRUE;
  if (!stage_) {
    stage_ = std::make_unique<CTitleBoxStage>();
    if (!stage_->CreateEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, "", WS_POPUP, CRect(0, 0, 1, 1), nullptr, 0)) {
      stage_.reset();
      return FALSE;
    }
  }
  if (!Create(IDD_TITLEBOX, stage_.get())) return FALSE;
  // A window of its own inside the stage (see EnterStage).
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  systemIcon_.LoadTransparent(SkinFilePath("InfoCenter\\System.bmp"), RGB(255, 255, 255));
  return TRUE;
}

BOOL CTitleBox::OnInitDialog() {
  CDialogXP::OnInitDialog();
  CRect rc;
  GetClientRect(&rc);
  view_.Create(CRect(3, 28, rc.right - 3, rc.bottom - 3), this);
  return TRUE;
}

void CTitleBox::OnSize(UINT type, int cx, int cy) {
  CDialogXP::OnSize(type, cx, cy);
  if (view_.m_hWnd) {
    view_.MoveWindow(3, 28, std::max(0, cx - 6), std::max(0, cy - 31));
    view_.ShowWindow(SW_SHOW);
  }
  if (stage_ && stage_->m_hWnd) FitStage();
}

CRect CTitleBox::ScreenRect() const { return CRect(left_, top_, left_ + width(), top_ + height()); }

void CTitleBox::PlaceAt(int left, int top) {
  if (!CreateBox()) return;
  left_ = left;
  top_ = top;
  // A hidden box takes its stage when it is shown, with its slot.
  if (stage_->isVisible()) FitStage();
}

void CTitleBox::FitStage() {
  // The stage spans the box's whole path, from just above its slot's
  // resting place down to where it is hidden under the work area: a slide
  // neither moves nor resizes a top-level window. The stage takes a new
  // place only when the slot, the box's size or the work area changes.
  const shell::SlidePlan plan = Plan();
  const int h = height();
  const int top = std::min(top_, plan.RestTop() - plan.Step());
  const int bottom = std::max(top_, plan.HiddenTop() + plan.Step()) + h;
  const CRect stage(left_, top, left_ + width(), bottom);
  if (stage != stageRect_) {
    stageRect_ = stage;
    stage_->MoveWindow(stage.left, stage.top, stage.Width(), stage.Height());
  }
  const int y = top_ - stageRect_.top;
  const QRect g = geometry();
  // Sliding, the display server moves the box's picture with its window:
  // the box needs no word from it about the rows it uncovers, nor about
  // its move. Standing, it takes them again.
  SetWindowExposures(this, phase_ != 1 && phase_ != 3);
  // The stage shows the box's rounded outline and nothing else; input
  // outside it goes to what lies below. While the box moves the stage
  // shows its old place and its new one, so that all of the box is on
  // show as it moves and the server carries its whole picture along.
  CRgn region;
  region.CreateRoundRectRgn(0, y, g.width(), y + g.height(), 9, 9);
  if (g.y() != y || g.x() != 0) {
    CRgn old, path;
    old.CreateRoundRectRgn(0, g.y(), g.width(), g.y() + g.height(), 9, 9);
    path.CreateRectRgn(0, 0, 0, 0);
    path.CombineRgn(&old, &region, RGN_OR);
    stage_->SetWindowRgn(&path, FALSE);
    // Its place in the stage as such (a move would count a frame).
    setGeometry(0, y, g.width(), g.height());
    // The rows it brings onto the screen (from below its edge, or from
    // under another notice) are put from its picture at once: it shows
    // whole at each step without being painted again.
    QBackingStore* store = backingStore();
    if (store && windowHandle() && windowHandle()->isExposed() && !store->size().isEmpty())
      store->flush(QRegion(0, 0, g.width(), g.height()), windowHandle());
  }
  stage_->SetWindowRgn(&region, FALSE);
}

void CTitleBox::EnterStage() {
  EmbedInnerWindow(this, stage_.get());
}

void CTitleBox::GiveBackStore() {
  SetWindowExposures(this, true);
  // The box's window goes before its stage's, which holds it.
  if (internalWinId()) destroy(true, true);
  if (stage_) stage_->GiveBackStore();
}

void CTitleBox::MoveTop(int top) {
  top_ = top;
  FitStage();
}

void CTitleBox::ShowStage(bool show) {
  if (!stage_ || !stage_->m_hWnd) return;
  if (show) {
    FitStage();
    stage_->ShowWindow(SW_SHOWNOACTIVATE);
  } else {
    ShowWindow(SW_HIDE);
    stage_->ShowWindow(SW_HIDE);
    GiveBackStore();
  }
}

shell::SlidePlan CTitleBox::Plan() const {
  const CRect work = GetWorkArea();
  shell::SlidePlan p;
  p.slot = slot_;
  p.workTop = work.top;
  p.workBottom = work.bottom;
  p.height = height();
  return p;
}

void CTitleBox::Start(int slot, int face) {
  KillTimer(kTimerSlideIn);
  KillTimer(kTimerStay);
  KillTimer(kTimerSlideOut);
  KillTimer(kTimerUpdate);
  updateDue_ = false;
  count_ = 0;
  slot_ = slot;
  face_ = face;
  view_.m_nFace = face;
  EnterStage();
  ShowWindow(SW_SHOWNOACTIVATE);
  view_.ShowWindow(SW_SHOW);
  if (phase_ == 0) TraceStartup("notice-shown");
  phase_ = 1;
  NameStage();
  ShowStage(true);
  Invalidate();
  SetTimerOnBeat(kTimerSlideIn, kSlideStepMs);
}

void CTitleBox::NameStage() {
  if (!stage_ || !stage_->m_hWnd) return;
  const std::vector<std::string>& lines = view_.Lines();
  const std::string& name = !m_strTitle.empty() || lines.empty() ? m_strTitle : lines.front();
  // Only a new name goes to the display server: hundreds of contacts come
  // online at a login, most of them into a box already named alike.
  const QString title = AnsiToQString(name);
  if (stage_->windowTitle() != title) stage_->setWindowTitle(title);
}

void CTitleBox::SetSystemCaption(bool system, const std::string& title) {
  const BOOL showIcon = system && systemIcon_.GetCount() > 0;
  // A box given another contact's notice with the caption it already has
  // keeps its caption: only its text changes, drawn with the next paint
  // rather than at once (hundreds of contacts come online at a login).
  const bool unchanged = !system && showIcon == showIcon_ && title == m_strTitle;
  SetShowIcon(showIcon);
  if (system) SetCaptionIcon(systemIcon_);
  if (!unchanged) SetTitle(title);
}

void CTitleBox::ShowMessage(int slot, const std::string& jid, int face, const std::string& text) {
  CreateBox();
  view_.SetMessage(jid, text);
  SetSystemCaption(false, "");
  Start(slot, face);
}

namespace {
// The header of a message: the sender's name, with the count of the
// messages told when there are more than one.
std::string SaidBy(const MessageRecord& record, int count) {
  const std::string name = record.SenderNick.empty() ? record.Sender.User() : record.SenderNick;
  return count > 1 ? name + "说(" + std::to_string(count) + "条):" : name + "说:";
}
// The conversation a sender's messages belong to: a contact's whatever
// resource writes; a room member's that member's alone (by the room's
// address every member would be one).
std::string ConversationOf(const CJabberID& sender) {
  return IsRoomMember(sender) ? sender.Full() : sender.Partial();
}
}  // namespace

void CTitleBox::ShowSystemMessage(int slot, const std::string& jid, int face,
                                  const ChatMessageRecord& record) {
  CreateBox();
  view_.SetRecord(record, record.Message, SaidBy(record, 1));
  SetSystemCaption(record.Type == kRecordTypeSystem, record.Type == kRecordTypeSystem ? "系统消息" : "");
  (void)jid;
  Start(slot, face);
  if (record.Type != kRecordTypeSystem) {
    count_ = 1;
    sender_ = ConversationOf(record.Sender);
    cc_ = record.CC;
  }
}

bool CTitleBox::TellsOf(const ChatMessageRecord& record) const {
  if (phase_ == 0 || count_ == 0 || record.Type == kRecordTypeSystem || view_.m_nKind != kNoticeReply ||
      ConversationOf(record.Sender) != sender_ || record.CC.empty() != cc_.empty())
    return false;
  if (record.CC == cc_) return true;
  // The same recipients written another way.
  std::vector<CJabberID> members;
  SplitGroupMembers(record, members);
  return members == view_.m_jids;
}

void CTitleBox::ActivateOnPress() {
  CWnd* active = ::GetActiveWindow();
  if (active != this && active != stage_.get()) SetActiveWindow();
}

void CTitleBox::OnLButtonDown(UINT flags, CPoint point) {
  ActivateOnPress();
  CDialogXP::OnLButtonDown(flags, point);
}

void CTitleBox::AddMessage(const ChatMessageRecord& record) {
  ++count_;
  latest_ = record;
  if (updateDue_) return;
  updateDue_ = true;
  SetTimer(kTimerUpdate, kNoticeUpdateMs);
}

void CTitleBox::ShowNotice(int slot, const std::string& jid, int face, const ViewMessageRecord& record) {
  CreateBox();
  const std::string name = record.SenderNick.empty() ? record.Sender.User() : record.SenderNick;
  const std::string text = record.SubType == kMediaVoice ? "[语音消息]" : "[附件] " + record.Message;
  view_.SetRecord(record, text, name + "说:");
  SetSystemCaption(record.Type == kRecordTypeSystem, record.Type == kRecordTypeSystem ? name : "");
  (void)jid;
  Start(slot, face);
}

void CTitleBox::OnCancel() {
  KillTimer(kTimerSlideIn);
  KillTimer(kTimerStay);
  KillTimer(kTimerSlideOut);
  KillTimer(kTimerUpdate);
  updateDue_ = false;
  count_ = 0;
  if (phase_ != 0) TraceStartup("notice-gone");
  phase_ = 0;
  ShowStage(false);
}

void CTitleBox::OnTimer(UINT_PTR id) {
  if (id == kTimerUpdate) {
    KillTimer(kTimerUpdate);
    updateDue_ = false;
    if (phase_ == 0) return;
    // The newest message, under the count of all told.
    view_.SetRecord(latest_, latest_.Message, SaidBy(latest_, count_));
    NameStage();
    // The box stays its time from the newest message; sliding out, it
    // comes back up from where it is.
    if (phase_ == 2) {
      KillTimer(kTimerStay);
      SetTimer(kTimerStay, UINT(stayMs_));
    } else if (phase_ == 3) {
      KillTimer(kTimerSlideOut);
      phase_ = 1;
      SetTimerOnBeat(kTimerSlideIn, kSlideStepMs);
    }
    return;
  }
  const CRect w = ScreenRect();
  const shell::SlidePlan plan = Plan();
  if (id == kTimerSlideIn) {
    bool arrived = false;
    MoveTop(shell::SlideInStep(plan, w.top, arrived));
    if (arrived) {
      KillTimer(kTimerSlideIn);
      TraceStartup("notice-arrived");
      phase_ = 2;
      FitStage();
      SetTimer(kTimerStay, UINT(stayMs_));
    }
    return;
  }
  if (id == kTimerStay) {
    KillTimer(kTimerStay);
    phase_ = 3;
    SetTimerOnBeat(kTimerSlideOut, kSlideStepMs);
    return;
  }
  if (id == kTimerSlideOut) {
    bool gone = false;
    MoveTop(shell::SlideOutStep(plan, w.top, gone));
    if (gone) {
      KillTimer(kTimerSlideOut);
      TraceStartup("notice-gone");
      phase_ = 0;
      ShowStage(false);
    }
    return;
  }
  CDialogXP::OnTimer(id);
}
