/*
 * Draws and drives small skinned child windows: text links, a static cut to the shape of its
 * picture, and an animation stepped by a timer. The link list holds the items and paints them,
 * while its host window feeds it mouse positions and repaints whichever links it invalidates. A
 * press or key goes from the host to its parent as WM_COMMAND, and the static hands that message
 * on to its own parent, so links placed inside it still reach the window above. Link rectangles
 * without a fixed size are measured while drawing, so hit-testing and the focus frame depend on an
 * earlier paint.
 */
#include "app/uikit/Links.h"

#include <algorithm>

// ---------------------------------------------------------------- CLinkList

CLinkList::CLinkList() {
  font_.Create(12, FW_MEDIUM, "宋体");
  underlined_.Create(12, FW_MEDIUM, "宋体", true);
  // A COLORREF keeps blue in its high byte, so this is red 0x84, green 0x9E and blue 0xCE.
  separatorPen_.CreatePen(PS_SOLID, 0, 0xCE9E84);
}

CLinkList::~CLinkList() { Clear(); }

CLinkList::Item* CLinkList::Find(int id) {
  for (auto& it : items_)
    if (it->id == id) return it.get();
  return nullptr;
}

const CLinkList::Item* CLinkList::Find(int id) const {
  for (const auto& it : items_)
    if (it->id == id) return it.get();
  return nullptr;
}

// New links go to the end of the list, and that order decides which of two overlapping links is
// hit and which one the keys follow. Like the other setters here it does not repaint; the caller
// has to invalidate the window.
void CLinkList::SetItem(int id, const char* text, int left, int top, COLORREF normal,
                        COLORREF hover, int flags) {
  Item* it = Find(id);
  if (!it) {
    items_.push_back(std::make_unique<Item>());
    it = items_.back().get();
    it->id = id;
  }
  it->text = text ? text : "";
  // Zero right and bottom make Draw measure the text again. They also wipe a fixed rectangle, so
  // SetItemRect has to follow each SetItem for such a link.
  it->rect = CRect(left, top, 0, 0);
  it->normal = normal;
  it->hover = hover;
  it->flags = flags;
}

void CLinkList::SetItemFlags(int id, int flags) {
  if (Item* it = Find(id)) it->flags = flags;
}

const char* CLinkList::GetItemText(int id) const {
  const Item* it = Find(id);
  return it ? it->text.c_str() : nullptr;
}

void CLinkList::SetItemText(int id, const char* text) {
  if (Item* it = Find(id)) it->text = text ? text : "";
}

BOOL CLinkList::GetItemRect(int id, RECT* rc) const {
  const Item* it = Find(id);
  if (!it || !rc) return FALSE;
  *rc = it->rect;
  return TRUE;
}

void CLinkList::SetItemRect(int id, const RECT& rc) {
  Item* it = Find(id);
  // Other links are left alone because Draw works out their rectangle.
  if (it && (it->flags & kFixedRect)) it->rect = rc;
}

int CLinkList::FirstVisible() const {
  for (const auto& it : items_)
    if (it->flags & kVisible) return it->id;
  return 0;
}

int CLinkList::HitTest(int x, int y) const {
  for (const auto& it : items_)
    if ((it->flags & kVisible) && it->rect.PtInRect(POINT{x, y})) return it->id;
  // 0 stands for no link, here and in FirstVisible, hover_ and Follow, so real links need ids
  // other than 0.
  return 0;
}

void CLinkList::InvalidateItem(int id) {
  const Item* it = Find(id);
  if (!it || !owner_ || !owner_->m_hWnd) return;
  CRect r = it->rect;
  // The separator is drawn at right + 2 and a rectangle's right edge is exclusive, so 3 more
  // pixels are needed to cover it.
  if (it->flags & kSeparator) r.right += 3;
  owner_->InvalidateRect(&r, TRUE);
}

void CLinkList::SetHover(int id) {
  // Mouse moves within one link end here, which avoids a repaint for each of them.
  if (id == hover_) return;
  const int old = hover_;
  hover_ = id;
  InvalidateItem(old);
  InvalidateItem(id);
}

void CLinkList::Draw(CDC* dc) {
  if (!dc) return;
  // The loop selects this list's own fonts into the caller's DC, so the old font and colour are
  // kept and put back at the end.
  const COLORREF oldColor = dc->GetTextColor();
  CFont* oldFont = dc->GetCurrentFont();
  for (auto& p : items_) {
    Item& it = *p;
    if (!(it.flags & kVisible)) continue;
    const bool hot = it.id == hover_;
    dc->SelectObject(hot ? &underlined_ : &font_);
    dc->SetTextColor(hot ? it.hover : it.normal);
    dc->SetBkMode(TRANSPARENT);
    if (it.flags & kFixedRect) {
      CRect r = it.rect;
      dc->DrawText(it.text, &r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    } else {
      dc->TextOut(it.rect.left, it.rect.top, it.text);
      // Both edges at 0 mean not measured yet. A link at 10, 5 whose text is 48 by 12 gets right
      // 58 and bottom 17. This has to come before the separator, which is placed from the right
      // edge.
      if (it.rect.right == 0 && it.rect.bottom == 0) {
        // The hit area is the text as first drawn.
        const CSize size = dc->GetTextExtent(it.text);
        it.rect.right = it.rect.left + size.cx;
        it.rect.bottom = it.rect.top + size.cy;
      }
    }
    if (it.flags & kSeparator) {
      CPen* old = dc->SelectObject(&separatorPen_);
      dc->MoveTo(it.rect.right + 2, it.rect.top);
      dc->LineTo(it.rect.right + 2, it.rect.bottom);
      dc->SelectObject(old);
    }
  }
  dc->SetTextColor(oldColor);
  dc->SelectObject(oldFont);
}

void CLinkList::Clear() {
  items_.clear();
  // Without this, a link added later under the same id would come up underlined.
  hover_ = 0;
}

// ---------------------------------------------------------------- CHyperLinkWnd

CHyperLinkWnd::CHyperLinkWnd() { links_.SetOwner(this); }

CHyperLinkWnd::~CHyperLinkWnd() = default;

BOOL CHyperLinkWnd::Create(const RECT& rect, CWnd* parent) {
  return CWnd::Create(nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, rect,
                      parent, kControlId);
}

void CHyperLinkWnd::OnPaint() {
  PaintBuffered(this, [this](CDC& dc) {
    CRect rc;
    GetClientRect(&rc);
    dc.FillSolidRect(rc, 0xFFFFFF);
    links_.Draw(&dc);
    // The focus: a dotted frame round the link the keys follow.
    RECT link{};
    // This comes after links_.Draw, which fills in the rectangle on the first paint. A link at 10,
    // 5, 58, 17 gets its frame from 8, 4 to 59, 17.
    if (hasFocus() && links_.GetItemRect(KeyboardLink(), &link)) {
      CPen dotted(PS_DOT, 1, 0x000000);
      CPen* old = dc.SelectObject(&dotted);
      const int l = link.left - 2, t = link.top - 1, r = link.right + 1, b = link.bottom;
      dc.MoveTo(l, t);
      dc.LineTo(r, t);
      dc.LineTo(r, b);
      dc.LineTo(l, b);
      dc.LineTo(l, t);
      dc.SelectObject(old);
    }
  });
}

// Qt::TabFocus leaves out the mouse, so clicking a link does not move the focus here.
void CHyperLinkWnd::SetTabStop(BOOL on) { setFocusPolicy(on ? Qt::TabFocus : Qt::NoFocus); }

int CHyperLinkWnd::KeyboardLink() const { return links_.FirstVisible(); }

BOOL CHyperLinkWnd::PreTranslateMessage(MSG* msg) {
  if (msg && msg->message == WM_KEYDOWN && hasFocus() && (msg->wParam == VK_RETURN || msg->wParam == VK_SPACE)) {
    Follow(KeyboardLink());
    // The key counts as handled even when no link is visible and Follow did nothing.
    return TRUE;
  }
  return CWnd::PreTranslateMessage(msg);
}

void CHyperLinkWnd::OnSetFocus(CWnd* oldWnd) {
  CWnd::OnSetFocus(oldWnd);
  // The dotted frame depends on hasFocus(), so gaining and losing the focus both need a repaint.
  Invalidate(FALSE);
}

void CHyperLinkWnd::OnKillFocus(CWnd* newWnd) {
  CWnd::OnKillFocus(newWnd);
  Invalidate(FALSE);
}

// The id travels in the low word of wParam, so it must fit in 16 bits. SendMessage returns only
// after the parent has handled the command.
void CHyperLinkWnd::Follow(int id) {
  if (!id) return;
  CWnd* parent = GetParent();
  if (parent && parent->m_hWnd)
    parent->SendMessage(WM_COMMAND, MAKEWPARAM(id, 0), reinterpret_cast<LPARAM>(m_hWnd));
}

void CHyperLinkWnd::OnMouseMove(UINT, CPoint point) {
  links_.SetHover(links_.HitTest(point.x, point.y));
  TrackMouseLeave();
}

void CHyperLinkWnd::OnMouseLeave() { links_.SetHover(0); }

void CHyperLinkWnd::OnLButtonDown(UINT, CPoint point) { Follow(links_.HitTest(point.x, point.y)); }

// ---------------------------------------------------------------- CSkinStatic

CSkinStatic::CSkinStatic() = default;

CSkinStatic::~CSkinStatic() = default;

BOOL CSkinStatic::LoadPicture(const char* path, COLORREF background) {
  // A failed load returns before the window's shape or contents are touched.
  if (!picture_.LoadFile(path, background)) return FALSE;
  Shape();
  Invalidate();
  return TRUE;
}

void CSkinStatic::SetText(const char* text, int left, COLORREF colour) {
  text_ = text ? text : "";
  textLeft_ = left;
  textColor_ = colour;
  Invalidate();
}

// The region is kept in region_ even before the window exists, because OnPaint clips with it too.
// OnSize calls this again and can then apply it to the window.
void CSkinStatic::Shape() {
  if (picture_.IsNull()) return;
  // Pixels of the key (red and blue 230 to 255, no green) are cut away.
  region_ = picture_.BitmapToRegion(0xE600E6, 0x190019);
  if (m_hWnd) SetWindowRgn(region_, FALSE);
}

void CSkinStatic::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  Shape();
}

void CSkinStatic::OnPaint() {
  CPaintDC dc(this);
  CRect rc;
  GetClientRect(&rc);
  // What the picture leaves (and the whole window before one is loaded)
  // shows the parent's background: erasing is swallowed, and a window whose
  // pixels nobody paints would show whatever its buffer held.
  CWnd* under = GetParent();
  dc.FillSolidRect(rc, under ? under->GetBackgroundColor() : GetBackgroundColor());
  if (!picture_.IsNull()) {
    dc.SaveDC();
    CRgn clip;
    clip.CreateFromQRegion(region_);
    // An empty region would clip away the whole picture, so it is then drawn unclipped.
    if (!region_.isEmpty()) dc.SelectClipRgn(&clip);
    dc.BitBlt(0, 0, picture_.GetWidth(), picture_.GetHeight(), picture_.Image(), 0, 0, SRCCOPY);
    // Takes the clip off again before the text is drawn.
    dc.RestoreDC(-1);
  }
  if (!text_.empty()) {
    CWnd* parent = GetParent();
    if (parent && parent->GetFont()) dc.SelectObject(parent->GetFont());
    dc.SetTextColor(textColor_);
    dc.SetBkMode(TRANSPARENT);
    CRect t = rc;
    t.left = textLeft_;
    dc.DrawText(text_, &t, DT_SINGLELINE | DT_VCENTER);
  }
}

LRESULT CSkinStatic::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COMMAND) {
    // The parent gets the command first, and the base class still sees it afterwards.
    if (CWnd* parent = GetParent()) parent->SendMessage(WM_COMMAND, wParam, lParam);
  }
  return CWnd::WindowProc(msg, wParam, lParam);
}

// ---------------------------------------------------------------- CAnimateWnd

CAnimateWnd::CAnimateWnd() = default;

CAnimateWnd::~CAnimateWnd() = default;

BOOL CAnimateWnd::Create(const RECT& rect, CWnd* parent) {
  return CWnd::Create(nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, rect,
                      parent, kControlId);
}

// Step 0 shows no image, so eight images make nine steps, 0 to 8. frame_ at -1 means nothing is
// drawn; if the timer is running, its next tick brings it to 0.
const ImageList* CAnimateWnd::SetImageList(const ImageList* list) {
  const ImageList* prev = images_;
  images_ = list;
  frame_ = -1;
  frameCount_ = list ? list->GetCount() + 1 : 0;
  return prev;
}

void CAnimateWnd::Start(UINT intervalMs) {
  // Calling Start while running replaces the timer and begins again from the empty step.
  if (timer_) KillTimer(timer_);
  frame_ = 0;
  timer_ = UINT(SetTimer(kTimerId, intervalMs));
  Invalidate();
}

void CAnimateWnd::Stop() {
  if (timer_) {
    KillTimer(timer_);
    timer_ = 0;
    frame_ = -1;
  }
  Invalidate();
}

void CAnimateWnd::OnTimer(UINT_PTR id) {
  if (id != kTimerId) {
    CWnd::OnTimer(id);
    return;
  }
  ++frame_;
  // With eight images, step 8 shows them all and the next tick goes back to 0.
  if (frame_ >= frameCount_) frame_ = 0;
  Invalidate();
}

void CAnimateWnd::OnPaint() { PaintBuffered(this, [this](CDC& dc) { Paint(dc); }); }

void CAnimateWnd::Paint(CDC& dc) {
  CRect rc;
  GetClientRect(&rc);
  dc.FillSolidRect(rc, 0xFFFFFF);
  // Only a list of exactly eight images is drawn; otherwise the window stays white.
  if (!images_ || images_->GetCount() != 8 || frame_ < 0 || frame_ > 8) return;
  int w = 0, h = 0;
  images_->GetSize(1, w, h);
  // One image's size centres all of them: 40 pixels wide in a client of 100 gives 30 to 70.
  const CRect at(rc.left + (rc.Width() - w) / 2, rc.top + (rc.Height() - h) / 2,
                 rc.left + (rc.Width() - w) / 2 + w, rc.top + (rc.Height() - h) / 2 + h);
  // Each step stacks the images before it, so step 3 draws images 0, 1 and 2 over each other.
  for (int i = 0; i < frame_; ++i) images_->Draw(&dc, i, at, TRUE);
}
