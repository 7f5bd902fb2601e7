#include "app/shell/TitleBox.h"

#include "app/shell/Globals.h"
#include "app/ui/Services.h"
#include "app/ui/Skin.h"
#include "core/Text.h"

namespace {
constexpr COLORREF kText = RGB(90, 85, 90);
constexpr COLORREF kWhite = RGB(255, 255, 255);

void RegisterTitleBoxTemplate() {
  static bool done = false;
  if (done) return;
  done = true;
  DialogTemplate t;
  t.id = IDD_TITLEBOX;
  t.style = WS_POPUP;
  t.exStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
  t.cx = 134;
  t.cy = 80;
  RegisterDialogTemplate(t);
}

// Splits a GBK text into the lines a width of w pixels holds.
std::vector<std::string> WrapLines(CDC& dc, const std::string& text, int w, size_t maxLines) {
  std::vector<std::string> lines;
  std::string line;
  size_t i = 0;
  while (i < text.size() && lines.size() < maxLines) {
    if (text[i] == '\r') {
      ++i;
      continue;
    }
    if (text[i] == '\n') {
      lines.push_back(line);
      line.clear();
      ++i;
      continue;
    }
    const size_t width = (uint8_t(text[i]) >= 0x81 && i + 1 < text.size()) ? 2 : 1;
    const std::string next = line + text.substr(i, width);
    if (!line.empty() && dc.GetTextExtent(next).cx > w) {
      lines.push_back(line);
      line.clear();
      continue;
    }
    line = next;
    i += width;
  }
  if (!line.empty() && lines.size() < maxLines) lines.push_back(line);
  return lines;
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
  links_.SetItem(kLinkAction, "回复", rc.right - 50, rc.bottom - 30, RGB(0, 0, 255), RGB(0, 0, 255), CLinkList::kVisible);
  return 0;
}

void CTitleBoxView::SetText(const std::string& header, const std::string& text) {
  header_ = header;
  lines_.clear();
  CImageDC dc(1, 1);
  dc.SelectObject(&font_);
  CRect rc;
  GetClientRect(&rc);
  const int left = m_nKind == 1 ? 10 : 13 + 48;
  const size_t room = header.empty() ? 3 : 2;
  lines_ = WrapLines(dc, text, std::max(20, int(rc.right - 10 - left)), room);
  if (!header.empty()) lines_.insert(lines_.begin(), header);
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
  if (!record.CC.empty()) {
    m_jids.push_back(record.Sender);
    std::vector<std::string> parts;
    Split(record.CC, ";", parts);
    for (const auto& p : parts)
      if (!p.empty()) m_jids.emplace_back(p.c_str());
  }
  if (record.Type == 5) {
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
  const char* text = links_.GetItemText(kLinkAction);
  const CSize s = dc.GetTextExtent(std::string(text ? text : ""));
  links_.SetItem(kLinkAction, text ? text : "", rc.right - 10 - s.cx, rc.bottom - 5 - s.cy, RGB(0, 0, 255),
                 RGB(0, 0, 255), CLinkList::kVisible);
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
    faces.DrawAt(&dc, face, frame.left + 4, frame.top + 4, TRUE);
    left = w + 13 + 4;
  }
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(kText);
  int y = rc.top + 4;
  for (size_t i = 0; i < lines_.size(); ++i) {
    dc.SelectObject(i == 0 && !header_.empty() ? &bold_ : &font_);
    dc.TextOut(left, y, lines_[i]);
    y += 16;
  }
  dc.SelectObject(&font_);
  links_.Draw(&dc);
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
  CWnd::OnLButtonDown(flags, point);
}

// ---------------------------------------------------------------- CTitleBox

CTitleBox::CTitleBox() : CDialogXP(IDD_TITLEBOX) {
  RegisterTitleBoxTemplate();
  SetCaptionStyle(kCaptionSmall);
  SetFrameStyle(TRUE, FALSE, FALSE, FALSE, FALSE);
  SetShowIcon(FALSE);
  SetMovable(FALSE);
}

CTitleBox::~CTitleBox() {
  if (m_hWnd) DestroyWindow();
}

BOOL CTitleBox::CreateBox() {
  if (m_hWnd) return TRUE;
  return Create(IDD_TITLEBOX, nullptr);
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
}

shell::SlidePlan CTitleBox::Plan() const {
  const CRect work = GetWorkArea();
  CRect w;
  GetWindowRect(&w);
  shell::SlidePlan p;
  p.slot = slot_;
  p.workTop = work.top;
  p.workBottom = work.bottom;
  p.height = w.Height();
  return p;
}

void CTitleBox::Start(int slot, int face) {
  KillTimer(kTimerSlideIn);
  KillTimer(kTimerStay);
  KillTimer(kTimerSlideOut);
  slot_ = slot;
  face_ = face;
  view_.m_nFace = face;
  ShowWindow(SW_SHOWNOACTIVATE);
  view_.ShowWindow(SW_SHOW);
  Invalidate();
  phase_ = 1;
  SetTimer(kTimerSlideIn, 20);
}

void CTitleBox::ShowMessage(int slot, const std::string& jid, int face, const std::string& text) {
  CreateBox();
  view_.SetMessage(jid, text);
  SetTitle("");
  Start(slot, face);
}

void CTitleBox::ShowSystemMessage(int slot, const std::string& jid, int face,
                                  const ChatMessageRecord& record) {
  CreateBox();
  const std::string name = record.SenderNick.empty() ? record.Sender.User() : record.SenderNick;
  view_.SetRecord(record, record.Message, name + "说:");
  SetTitle(record.Type == 5 ? "系统消息" : "");
  (void)jid;
  Start(slot, face);
}

void CTitleBox::ShowNotice(int slot, const std::string& jid, int face, const ViewMessageRecord& record) {
  CreateBox();
  const std::string name = record.SenderNick.empty() ? record.Sender.User() : record.SenderNick;
  const std::string text = record.SubType == kMediaVoice ? "[语音消息]" : "[附件] " + record.Message;
  view_.SetRecord(record, text, name + "说:");
  SetTitle(record.Type == 5 ? name : "");
  (void)jid;
  Start(slot, face);
}

void CTitleBox::OnCancel() {
  KillTimer(kTimerSlideIn);
  KillTimer(kTimerStay);
  KillTimer(kTimerSlideOut);
  phase_ = 0;
  ShowWindow(SW_HIDE);
}

void CTitleBox::OnTimer(UINT_PTR id) {
  CRect w;
  GetWindowRect(&w);
  const shell::SlidePlan plan = Plan();
  if (id == kTimerSlideIn) {
    bool arrived = false;
    const int top = shell::SlideInStep(plan, w.top, arrived);
    SetWindowPos(HWND_TOPMOST, w.left, top, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
    if (arrived) {
      KillTimer(kTimerSlideIn);
      phase_ = 2;
      SetTimer(kTimerStay, UINT(stayMs_));
    }
    return;
  }
  if (id == kTimerStay) {
    KillTimer(kTimerStay);
    phase_ = 3;
    SetTimer(kTimerSlideOut, 20);
    return;
  }
  if (id == kTimerSlideOut) {
    bool gone = false;
    const int top = shell::SlideOutStep(plan, w.top, gone);
    SetWindowPos(HWND_TOPMOST, w.left, top, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
    if (gone) {
      KillTimer(kTimerSlideOut);
      phase_ = 0;
      ShowWindow(SW_HIDE);
    }
    return;
  }
  CDialogXP::OnTimer(id);
}
