/*
 * Implements two pane containers and the tooltip reply used by the tabbed one. The stacked
 * container is an accordion: a caption click changes the open flags, and Layout then places every
 * window from those flags. The tabbed container keeps a vector of tabs and a selected and a hot
 * index into it; mouse handling updates the indices, ShowPane fits the selected window beside the
 * strip, and painting reads the same indices. Changes to the tab vector must therefore keep both
 * indices and the overflow flag in step.
 */
#include "app/uikit/Panes.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "app/ui/Services.h"
#include "app/uikit/Buttons.h"
#include "core/Text.h"

namespace {

// Captions that are not a CRubricWnd, null included, are left alone, so callers need no type
// check.
void SetCaptionSelected(CWnd* caption, int open) {
  if (auto* rubric = dynamic_cast<CRubricWnd*>(caption)) {
    rubric->SetSelected(open);
    rubric->Invalidate();
  }
}

}  // namespace

// The reply stores a pointer to buffer, not a copy, so the buffer must outlive the notification.
// Ampersands are expanded before the cut, so the added characters count against size. For the wide
// form the buffer must also be aligned for char16_t.
void AnswerTooltip(NMHDR* hdr, std::string text, char* buffer, size_t size) {
  ReplaceAll(text, "&", "\r&&");
  if (hdr->code == TTN_NEEDTEXTA) {
    size_t n = 0;
    while (n < text.size()) {
      const unsigned char c = static_cast<unsigned char>(text[n]);
      // A byte from 0x81 to 0xFE leads a two-byte GBK character, which is copied whole or not at
      // all. With size 160 there is room for 159 bytes, so 80 such characters are cut to 79, or
      // 158 bytes.
      const size_t len = (c >= 0x81 && c <= 0xFE && n + 1 < text.size()) ? 2 : 1;
      if (n + len > size - 1) break;
      n += len;
    }
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
    reinterpret_cast<NMTTDISPINFOA*>(hdr)->lpszText = buffer;
  } else {
    std::memset(buffer, 0, size);
    std::u16string wide = AnsiToWide(text);
    // One unit is held back for the terminator, which the memset has already written: 160 bytes
    // give 79 characters.
    const size_t room = size / sizeof(char16_t) - 1;
    if (wide.size() > room) wide.resize(room);
    std::memcpy(buffer, wide.data(), wide.size() * sizeof(char16_t));
    reinterpret_cast<NMTTDISPINFOW*>(hdr)->lpszText = reinterpret_cast<char16_t*>(buffer);
  }
}

// ---------------------------------------------------------------- CStackedWndCtrl

CStackedWndCtrl::CStackedWndCtrl() = default;

CStackedWndCtrl::~CStackedWndCtrl() { DestroyPanes(); }

// Runs from OnDestroy and again from the destructor. Clearing the vector makes the second run do
// nothing, so no pane is deleted twice.
void CStackedWndCtrl::DestroyPanes() {
  for (auto& p : panes_) {
    if (p->caption) {
      p->caption->DestroyWindow();
      delete p->caption;
    }
    if (p->content) {
      p->content->DestroyWindow();
      delete p->content;
    }
  }
  panes_.clear();
}

void CStackedWndCtrl::OnDestroy() {
  DestroyPanes();
  CWnd::OnDestroy();
}

int CStackedWndCtrl::AddPane(CWnd* caption, CWnd* content) {
  std::unique_ptr<TDS_PANE> pane;
  try {
    pane = std::make_unique<TDS_PANE>();
    // Reserving here keeps the later push_back from allocating, so everything that can run out of
    // memory happens before the pane takes the two windows. On -1 they still belong to the caller.
    panes_.reserve(panes_.size() + 1);
  } catch (const std::bad_alloc&) {
    MessageBox("Failed to add a new pane to the stack.\n\nOut of memory.", std::string(),
               MB_OK | MB_ICONERROR);
    return -1;
  }
  pane->caption = caption;
  pane->content = content;
  // The first pane starts open and later ones closed, which sets up the rule of one open pane that
  // OnCaptionClicked keeps.
  pane->open = panes_.empty() ? 1 : 0;
  SetCaptionSelected(caption, pane->open);
  panes_.push_back(std::move(pane));
  Layout();
  return int(panes_.size()) - 1;
}

CWnd* CStackedWndCtrl::GetPaneWnd(int index, int* open) const {
  if (index < 0 || index >= int(panes_.size())) return nullptr;
  if (open) *open = panes_[size_t(index)]->open;
  return panes_[size_t(index)]->content;
}

CWnd* CStackedWndCtrl::GetPaneCaption(int index) const {
  if (index < 0 || index >= int(panes_.size())) return nullptr;
  return panes_[size_t(index)]->caption;
}

void CStackedWndCtrl::Layout() {
  if (!m_hWnd) return;
  CRect area;
  if (CWnd* parent = GetParent()) parent->GetClientRect(&area);
  else GetClientRect(&area);
  const int W = area.Width();
  const int n = int(panes_.size());
  int y = area.top;
  for (int i = 0; i < n; ++i) {
    TDS_PANE& p = *panes_[size_t(i)];
    if (p.caption && p.caption->m_hWnd) {
      p.caption->MoveWindow(0, y, W, kCaptionHeight);
      p.caption->ShowWindow(SW_SHOW);
    }
    if (p.open) {
      // Here d is where the open content must end, less one caption height, so that the captions
      // below fit at the bottom. With a height of 400 and the second of three panes open, y is 25
      // and d is 400 - 2 * 25 = 350. The content runs from 50 for 325 pixels, and the third
      // caption lands at 375.
      const int d = area.bottom - (n - i) * kCaptionHeight;
      if (p.content && p.content->m_hWnd) {
        // In an area too short for the captions the content shrinks to nothing instead of getting
        // a negative height.
        p.content->MoveWindow(0, y + kCaptionHeight, W, std::max(0, d - y));
        p.content->ShowWindow(SW_SHOW);
      }
      y = d;
    } else if (p.content && p.content->m_hWnd) {
      p.content->ShowWindow(SW_HIDE);
    }
    y += kCaptionHeight;
  }
}

// Opens the clicked pane first and closes the others only if that changed something, so a click on
// the open pane or an unknown handle never leaves the stack fully closed. Caption marks are set
// again in either case. The result is TRUE only when another pane was opened.
BOOL CStackedWndCtrl::OnCaptionClicked(HWND caption) {
  bool opened = false;
  for (auto& p : panes_) {
    const bool clicked = p->caption && p->caption->m_hWnd == caption;
    if (clicked && !p->open) {
      p->open = 1;
      opened = true;
      p->caption->SetFocus();
    }
  }
  if (opened) {
    for (auto& p : panes_)
      if (!(p->caption && p->caption->m_hWnd == caption)) p->open = 0;
  }
  for (auto& p : panes_) SetCaptionSelected(p->caption, p->open);
  if (opened) Layout();
  Invalidate();
  return opened ? TRUE : FALSE;
}

LRESULT CStackedWndCtrl::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_RUBRIC_CLICK:
      return OnCaptionClicked(reinterpret_cast<HWND>(wParam));
    case WM_RUBRIC_NAVIGATE:
      // Navigation is sent and so handled by the parent before this returns, whereas the refresh
      // below is posted and handled later.
      if (CWnd* parent = GetParent()) parent->SendMessage(WM_RUBRIC_NAVIGATE, wParam, 0);
      return 1;
    case WM_STACK_REFRESH:
      // A wParam of 0 also repaints the first caption; the parent gets the message for any value.
      if (wParam == 0 && !panes_.empty() && panes_[0]->caption) panes_[0]->caption->Invalidate();
      if (CWnd* parent = GetParent()) parent->PostMessage(WM_STACK_REFRESH, wParam, lParam);
      return 1;
    case WM_RUBRIC_SETNAV:
      if (!panes_.empty() && panes_[0]->caption)
        panes_[0]->caption->SendMessage(WM_RUBRIC_SETNAV, wParam, lParam);
      return 1;
    default:
      return CWnd::WindowProc(msg, wParam, lParam);
  }
}

// Nothing is drawn, but constructing the paint DC validates the update region. Without it WM_PAINT
// would keep coming.
void CStackedWndCtrl::OnPaint() { CPaintDC dc(this); }

void CStackedWndCtrl::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  Layout();
}

// ---------------------------------------------------------------- CWndContainers

CWndContainers::CWndContainers() {
  framePen_.CreatePen(PS_SOLID, 1, 0xC1C1C1);
  whitePen_.CreatePen(PS_SOLID, 1, 0xFFFFFF);
  darkPen_.CreatePen(PS_SOLID, 1, 0xA05818);
  lightPen_.CreatePen(PS_SOLID, 1, 0xE8D0A0);
}

CWndContainers::~CWndContainers() = default;

BOOL CWndContainers::Create(const RECT& rect, CWnd* parent) {
  return CWnd::Create(nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, rect, parent, 0);
}

// The image list must hold three consecutive pictures per tab: normal, selected, hover. A
// normalPicture of 6 uses 6, 7 and 8. Adding a tab neither selects it nor shows its pane.
void CWndContainers::AddTab(CWnd* pane, int id, int value, int normalPicture, const char* tip) {
  Tab t;
  t.pane = pane;
  t.id = id;
  t.value = value;
  t.tip = tip ? tip : "";
  t.normal = normalPicture;
  t.selected = normalPicture + 1;
  t.hover = normalPicture + 2;
  tabs_.push_back(t);
  overflow_ = visibleCount_ < int(tabs_.size());
  Invalidate();
}

void CWndContainers::ShowPane(CWnd* pane) {
  if (!pane || !pane->m_hWnd) return;
  CRect rc;
  GetClientRect(&rc);
  // Beside the strip the pane keeps a 3 pixel inset for the frame. A 300 by 200 client gives left
  // 3 + 34 = 37, top 3, right 297 and bottom 197. Without a strip the pane fills the client.
  if (!NoStrip()) {
    rc.DeflateRect(3, 3);
    rc.left += tabWidth_ - 1;
  }
  pane->MoveWindow(rc, FALSE);
  pane->ShowWindow(SW_SHOW);
}

// The old pane is hidden before the search, so with an unknown id the unchanged index simply shows
// it again. If several tabs share the id, the last one wins.
void CWndContainers::SelectPane(int id) {
  if (selected_ >= 0 && selected_ < int(tabs_.size()) && tabs_[size_t(selected_)].pane)
    tabs_[size_t(selected_)].pane->ShowWindow(SW_HIDE);
  for (size_t i = 0; i < tabs_.size(); ++i)
    if (tabs_[i].id == id) selected_ = int(i);
  if (selected_ >= 0 && selected_ < int(tabs_.size())) ShowPane(tabs_[size_t(selected_)].pane);
  Invalidate();
}

// Keeps selected_ on the same tab: with tab 3 selected, removing tab 1 moves the index to 2, and
// removing the selected tab leaves none. The hot index is dropped, since it may now name a
// different tab. The pane's window is not touched.
void CWndContainers::RemoveTab(int id) {
  for (size_t i = 0; i < tabs_.size(); ++i) {
    if (tabs_[i].id != id) continue;
    tabs_.erase(tabs_.begin() + long(i));
    if (selected_ == int(i)) selected_ = -1;
    else if (selected_ > int(i)) --selected_;
    hot_ = -1;
    overflow_ = visibleCount_ < int(tabs_.size());
    Invalidate();
    return;
  }
}

CWnd* CWndContainers::FindTabWindow(int id) const {
  for (const Tab& t : tabs_)
    if (t.id == id) return t.pane;
  return nullptr;
}

int CWndContainers::GetSelectedId() const {
  if (selected_ < 0 || selected_ >= int(tabs_.size())) return -1;
  return tabs_[size_t(selected_)].id;
}

void CWndContainers::SetTabText(int id, const char* text) {
  for (Tab& t : tabs_)
    if (t.id == id) t.tip = text ? text : "";
}

void CWndContainers::StepForward() {
  // With nothing selected the index is -1, so the first step lands on tab 0.
  if (selected_ < int(tabs_.size()) - 1) ++selected_;
}

void CWndContainers::StepBack() {
  if (selected_ > 0) --selected_;
}

int CWndContainers::TabFromPoint(CPoint point) const {
  if (NoStrip()) return -1;
  // The check on negative y matters because integer division rounds towards zero: -5 / 41 would
  // count as row 0.
  if (point.x < 0 || point.x > tabWidth_ - 1 || point.y < 0) return -1;
  // With firstVisible_ at 0, y = 90 gives 90 / 41 = 2, the third tab.
  const int tab = point.y / tabHeight_ + firstVisible_;
  return tab < int(tabs_.size()) ? tab : -1;
}

void CWndContainers::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  // Two rows of the height are kept free of tabs: 400 pixels hold 9 rows, so 7 tabs show. A very
  // low window makes this negative, which Paint treats as none.
  visibleCount_ = cy / tabHeight_ - 2;
  overflow_ = visibleCount_ < int(tabs_.size());
  if (selected_ >= 0 && selected_ < int(tabs_.size())) ShowPane(tabs_[size_t(selected_)].pane);
  Invalidate();
}

void CWndContainers::OnMouseMove(UINT, CPoint point) {
  const int tab = TabFromPoint(point);
  if (tab != hot_) {
    hot_ = tab;
    Invalidate();
  }
  // Requests the leave notice that lets OnMouseLeave clear the hot tab.
  TrackMouseLeave();
}

void CWndContainers::OnMouseLeave() {
  if (hot_ == -1) return;
  hot_ = -1;
  Invalidate();
}

void CWndContainers::OnLButtonDown(UINT, CPoint point) {
  // The press names its tab: a tooltip or a notice that came up over the
  // strip since the last move may have taken the hot tab away.
  hot_ = TabFromPoint(point);
  if (hot_ < 0 || hot_ == selected_ || hot_ >= int(tabs_.size())) return;
  if (selected_ >= 0 && selected_ < int(tabs_.size()) && tabs_[size_t(selected_)].pane)
    tabs_[size_t(selected_)].pane->ShowWindow(SW_HIDE);
  selected_ = hot_;
  // Cleared so the new tab is not also hot; the next mouse move works it out afresh.
  hot_ = -1;
  ShowPane(tabs_[size_t(selected_)].pane);
  Invalidate();
}

// The tab's id serves as the tool id, which OnNotify later matches against idFrom to find the
// text. The third visible tab gets a rectangle from y 82 to 123.
INT_PTR CWndContainers::OnToolHitTest(CPoint point, TOOLINFO* info) const {
  const int tab = TabFromPoint(point);
  if (tab < 0) return -1;
  const int top = (tab - firstVisible_) * tabHeight_;
  if (info) {
    info->hwnd = m_hWnd;
    info->uId = UINT_PTR(tabs_[size_t(tab)].id);
    info->rect = CRect(1, top, tabWidth_ + 1, top + tabHeight_);
    info->textCallback = true;
  }
  return tabs_[size_t(tab)].id;
}

BOOL CWndContainers::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  auto* hdr = reinterpret_cast<NMHDR*>(lParam);
  if (hdr && (hdr->code == TTN_NEEDTEXTA || hdr->code == TTN_NEEDTEXTW)) {
    if (result) *result = 0;
    for (const Tab& t : tabs_) {
      if (UINT_PTR(t.id) == hdr->idFrom) {
        AnswerTooltip(hdr, t.tip, tipBuffer_, sizeof tipBuffer_);
        break;
      }
    }
    // Tooltip requests count as handled even when no tab has the id; the text is then left as it
    // came.
    return TRUE;
  }
  return CWnd::OnNotify(wParam, lParam, result);
}

void CWndContainers::DrawPicture(CDC& dc, int index, const CRect& rc) {
  if (!images_) return;
  int w = 0, h = 0;
  images_->GetSize(index, w, h);
  CRect inner = rc;
  inner.DeflateRect(2, 2);
  // A picture smaller than the rectangle less 2 pixels a side is centred at its own size. A 24 by
  // 24 picture in a 35 by 41 tab goes to x = 2 + 7 / 2 = 5 and y = 2 + 13 / 2 = 8. Larger ones are
  // drawn with the full rectangle.
  if (w < inner.Width() && h < inner.Height()) {
    const int x = inner.left + (inner.Width() - w) / 2;
    const int y = inner.top + (inner.Height() - h) / 2;
    images_->DrawAt(&dc, index, x, y, TRUE);
  } else {
    images_->Draw(&dc, index, rc, TRUE);
  }
}

void CWndContainers::OnPaint() {
  // With single-pane mode on and exactly one tab there is no strip or frame to draw, just a white
  // ground.
  if (NoStrip()) {
    CPaintDC paint(this);
    CRect rc;
    GetClientRect(&rc);
    paint.FillSolidRect(rc, 0xFFFFFF);
    return;
  }
  PaintBuffered(this, [this](CDC& dc) { Paint(dc); });
}

void CWndContainers::Paint(CDC& dc) {
  CRect rc;
  GetClientRect(&rc);
  dc.FillSolidRect(rc, 0xFFFFFF);
  // The sizes stay 0 without an image list, so the frame lines below then run to the plain edges.
  int w14 = 0, h14 = 0, w21 = 0, h21 = 0, w22 = 0, h22 = 0, w23 = 0, h23 = 0, w24 = 0, h24 = 0;
  if (images_) {
    images_->GetSize(14, w14, h14);
    images_->GetSize(21, w21, h21);
    images_->GetSize(22, w22, h22);
    images_->GetSize(23, w23, h23);
    images_->GetSize(24, w24, h24);
    images_->Draw(&dc, 14, CRect(tabWidth_, rc.top - 2, tabWidth_ + w14, rc.bottom + 2), TRUE);
    images_->DrawAt(&dc, 21, tabWidth_, rc.top, TRUE);
    images_->Draw(&dc, 23, CRect(rc.right - w23, rc.top + h24, rc.right, rc.bottom), TRUE);
    images_->DrawAt(&dc, 24, rc.right - w24, rc.top, TRUE);
  }
  CPen* old = dc.SelectObject(&framePen_);
  dc.MoveTo(tabWidth_ - 1, rc.top);
  dc.LineTo(tabWidth_ - 1, rc.bottom);
  dc.MoveTo(rc.right - 1, rc.top + h24);
  dc.LineTo(rc.right - 1, rc.bottom - h24);
  dc.MoveTo(tabWidth_ + w21, rc.bottom - 1);
  dc.LineTo(rc.right - w21, rc.bottom - 1);
  // Limits the rows to the tabs that exist and to those that fit, with a negative visibleCount_
  // taken as 0.
  const int count = std::min(int(tabs_.size()) - firstVisible_, std::max(0, visibleCount_));
  for (int i = 0; i < count; ++i) {
    const int index = firstVisible_ + i;
    const Tab& t = tabs_[size_t(index)];
    const CRect tab(0, i * tabHeight_, tabWidth_, i * tabHeight_ + tabHeight_);
    if (index == selected_) {
      DrawPicture(dc, t.selected, tab);
      int from = 0;
      // Selected in the first row, the tab touches the top edge and the line starts at x = 0 to
      // cover it. In a lower row a corner picture is drawn instead and the line starts after it.
      if (i != 0) {
        if (images_) images_->DrawAt(&dc, 22, tabWidth_, rc.top, TRUE);
        from = tabWidth_ + w22;
      }
      dc.MoveTo(from, rc.top);
      dc.LineTo(rc.right - w24, rc.top);
    } else if (index == hot_) {
      DrawPicture(dc, t.hover, tab);
    } else {
      int w = 0, h = 0;
      if (images_) images_->GetSize(t.normal, w, h);
      // The rectangle ends one pixel short of the tab, leaving the frame line at tabWidth_ - 1
      // visible. It is exactly as wide as the picture, so DrawPicture does not centre it but draws
      // it over the tab's full height.
      DrawPicture(dc, t.normal, CRect(tab.right - w - 1, tab.top, tab.right - 1, tab.bottom));
    }
  }
  // The pen belongs to the window and must not stay selected in a DC when it is deleted.
  dc.SelectObject(old);
}
