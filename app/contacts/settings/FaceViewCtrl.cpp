/*
 * Shows grouped avatar pictures in a popup and tells the owner which one was clicked. Redraw lays
 * the groups out and draws them whole into cache_; OnPaint then copies the part starting at
 * scroll_, so scrolling needs a repaint but no new drawing. Mouse moves go through
 * face::UpdateHover and redraw the cache when the hover changes. The image list must hold its
 * pictures before Create and AddGroup, which take their sizes from it, and Redraw must follow
 * added items, because adding them does not touch the cache.
 */
#include "app/contacts/settings/FaceViewCtrl.h"

#include <QScrollBar>

#include "app/ui/PopupDismiss.h"
#include "app/ui/Services.h"
#include "app/ui/UiText.h"

namespace {
constexpr COLORREF kBackground = RGB(255, 255, 255);
constexpr COLORREF kBorder = RGB(128, 128, 128);
constexpr COLORREF kText = RGB(128, 128, 128);
constexpr COLORREF kHoverFrame = RGB(138, 138, 138);
constexpr int kBarWidth = 16;
constexpr int kStep = 20;
constexpr int SB_LINEUP = 0, SB_LINEDOWN = 1, SB_PAGEUP = 2, SB_PAGEDOWN = 3, SB_THUMBPOSITION = 4,
              SB_THUMBTRACK = 5, SB_TOP = 6, SB_BOTTOM = 7;
}  // namespace

CFaceViewCtrl::CFaceViewCtrl(ImageList* images) : images_(images) {}

CFaceViewCtrl::~CFaceViewCtrl() = default;

BOOL CFaceViewCtrl::Create(POINT drop, int columns, CWnd* owner) {
  owner_ = owner;
  int w = 0, h = 0;
  PictureSize(&w, &h);
  int cx = 0, cy = 0;
  // The size comes from the image list's count, not from the items added to the groups.
  face::PickerSize(w, images_ ? images_->GetCount() : 0, columns, spacing_, &cx, &cy);
  if (owner) owner->ClientToScreen(&drop);
  return CreateEx(WS_EX_TOOLWINDOW, "", WS_POPUP, CRect(drop.x, drop.y, drop.x + cx, drop.y + cy),
                  nullptr, 0);
}

int CFaceViewCtrl::OnCreate(CREATESTRUCT* cs) {
  const int rc = CWnd::OnCreate(cs);
  font_.Create(12, 500, "宋体");
  bar_ = new QScrollBar(Qt::Vertical, this);
  bar_->hide();
  QObject::connect(bar_, &QScrollBar::valueChanged, this, [this](int v) {
    // Scroll stores scroll_ before it moves the bar, so the signal that move raises finds equal
    // values and stops here.
    if (v != scroll_) Scroll(SB_THUMBTRACK, v);
  });
  setFocusPolicy(Qt::StrongFocus);
  // Escape and a click outside hide it as losing the focus does.
  ui::DismissLikeAPopup(*this, [this] {
    // Without an owner the picker stays open, here as in OnKillFocus and OnLButtonDown.
    if (owner_) ShowWindow(SW_HIDE);
  });
  return rc;
}

void CFaceViewCtrl::PictureSize(int* w, int* h) const {
  *w = *h = 0;
  // Entry 0 stands for the whole list; an empty or missing list gives 0 x 0.
  if (images_ && images_->GetCount() > 0) images_->GetSize(0, *w, *h);
}

int CFaceViewCtrl::AddGroup(const char* title) {
  int w = 0, h = 0;
  PictureSize(&w, &h);
  // The group keeps this picture size for good; filling the image list later does not change it.
  groups_.emplace_back(title ? title : "", spacing_, w, h);
  return int(groups_.size()) - 1;
}

int CFaceViewCtrl::AddItem(int group, int image, const char* tip, int value) {
  if (group < 0 || size_t(group) >= groups_.size()) return -1;
  return groups_[size_t(group)].AddItem(image, tip ? tip : "", value);
}

bool CFaceViewCtrl::GetItemValue(int group, int item, int& value) const {
  if (group < 0 || size_t(group) >= groups_.size()) return false;
  const face::FaceItem* it = groups_[size_t(group)].Item(item);
  if (!it) return false;
  value = it->value;
  return true;
}

// Asks isHidden rather than isVisible, because a bar that was shown counts as visible in Qt only
// once the popup itself is on screen, and the layout also runs before that.
bool CFaceViewCtrl::ScrollBarShown() const { return bar_ && !bar_->isHidden(); }

int CFaceViewCtrl::VisibleWidth() const {
  CRect rc;
  GetClientRect(&rc);
  return rc.Width() - 2 - (ScrollBarShown() ? kBarWidth : 0);
}

void CFaceViewCtrl::UpdateLayout() {
  CRect rc;
  GetClientRect(&rc);
  // The bar takes 16 pixels of width, which can push pictures into further rows. When the first
  // round shows or hides it, the second measures again at the new width. Narrowing never lowers
  // the content and widening never raises it, so the second round confirms the choice and sets
  // max_.
  for (int round = 0; round < 2; ++round) {
    const int visibleH = rc.Height() - 2;
    int content = 0;
    for (const auto& g : groups_) content += g.GetHeight(VisibleWidth(), TextHeight());
    const bool needed = content > visibleH;
    if (ScrollBarShown() == needed) {
      max_ = needed ? content - visibleH : 0;
      break;
    }
    if (needed) bar_->show();
    else bar_->hide();
    max_ = 0;
  }
  if (bar_) {
    bar_->setGeometry(rc.Width() - 1 - kBarWidth, 1, kBarWidth, rc.Height() - 2);
    bar_->setRange(0, max_);
    bar_->setPageStep(rc.Height() - 2);
  }
  // Content may have shrunk or the window grown since the last layout, so the old position can lie
  // past the new end.
  scroll_ = face::ClampScroll(scroll_, max_);
  if (bar_) bar_->setValue(scroll_);
}

void CFaceViewCtrl::Redraw() {
  if (!m_hWnd) return;
  UpdateLayout();
  const int width = std::max(1, VisibleWidth());
  int content = 0;
  for (const auto& g : groups_) content += g.GetHeight(width, TextHeight());
  // At least 1 x 1, so that there is an image to draw on even without groups.
  CImageDC dc(width, std::max(1, content));
  dc.FillSolidRect(CRect(0, 0, width, std::max(1, content)), kBackground);
  CFont* oldFont = dc.SelectObject(&font_);
  dc.SetTextColor(kText);
  dc.SetBkMode(TRANSPARENT);
  CPen pen(PS_SOLID, 0, kBorder);
  CPen hoverPen(PS_SOLID, 1, kHoverFrame);
  int top = 0;
  for (const auto& g : groups_) {
    const int h = g.GetHeight(width, TextHeight());
    if (h == 0) continue;
    const int s = g.Spacing();
    dc.TextOut(s, top + s, g.TitleLine());
    // Remembers the pen that was selected before the local ones, so that it can be put back before
    // they are destroyed.
    CPen* old = dc.SelectObject(&pen);
    dc.MoveTo(s, top + s + TextHeight() + s);
    dc.LineTo(width - s, top + s + TextHeight() + s);
    dc.SelectObject(&hoverPen);
    for (int i = 0; i < g.GetCount(); ++i) {
      const face::Box cell = g.GetItemCell(i, width, TextHeight());
      if (i == g.GetHover()) {
        dc.SelectStockObject(NULL_BRUSH);
        dc.Rectangle(cell.left, top + cell.top, cell.right, top + cell.bottom);
      }
      // The cell is one spacing larger than the picture, so half a spacing centres the picture
      // inside the hover frame.
      if (images_)
        images_->DrawAt(&dc, g.Item(i)->image, cell.left + s / 2, top + cell.top + s / 2, TRUE);
    }
    dc.SelectObject(old);
    top += h;
  }
  dc.SelectObject(oldFont);
  // The copy owns its pixels and outlives dc.
  cache_ = dc.Image().copy();
  Invalidate(FALSE);
}

void CFaceViewCtrl::OnPaint() {
  PaintBuffered(this, [this](CDC& dc) {
    CRect rc;
    GetClientRect(&rc);
    dc.FillSolidRect(rc, kBackground);
    dc.Draw3dRect(rc, kBorder, kBorder);
    if (!cache_.isNull())
      dc.BitBlt(1, 1, std::min(cache_.width(), rc.Width() - 2), rc.Height() - 2, cache_, 0, scroll_);
  });
}

void CFaceViewCtrl::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  if (!groups_.empty()) Redraw();
}

void CFaceViewCtrl::OnMouseMove(UINT, CPoint point) {
  const int group = hoverGroup_;
  const int item = group >= 0 ? groups_[size_t(group)].GetHover() : -1;
  // Turns client into content coordinates by taking off the 1-pixel border and adding the scroll:
  // at scroll 40, client y 11 becomes 50.
  face::UpdateHover(groups_, point.x - 1, point.y - 1 + scroll_, VisibleWidth(), TextHeight(), &hoverGroup_);
  const int nowItem = hoverGroup_ >= 0 ? groups_[size_t(hoverGroup_)].GetHover() : -1;
  if (group != hoverGroup_ || item != nowItem) Redraw();
}

void CFaceViewCtrl::OnLButtonDown(UINT flags, CPoint point) {
  if (GetFocus() != this) SetFocus();
  // Brings the hover up to date first, since a click can arrive without a preceding move.
  OnMouseMove(flags, point);
  if (!owner_) return;
  const int group = hoverGroup_;
  const int item = group >= 0 ? groups_[size_t(group)].GetHover() : -1;
  ShowWindow(SW_HIDE);
  // Sent after hiding, so the owner's handler runs with the picker already gone. The cast through
  // intptr_t keeps -1 intact when the owner converts wParam back to a signed number.
  owner_->SendMessage(WM_FACE_PICKED, WPARAM(intptr_t(group)), LPARAM(item));
}

void CFaceViewCtrl::OnKillFocus(CWnd* newWnd) {
  CWnd::OnKillFocus(newWnd);
  if (owner_) ShowWindow(SW_HIDE);
}

BOOL CFaceViewCtrl::OnMouseWheel(UINT, short delta, CPoint) {
  // Uses just the sign of delta: a wheel message moves the content 20 pixels however large the
  // turn.
  Scroll(delta > 0 ? SB_LINEUP : SB_LINEDOWN);
  return TRUE;
}

void CFaceViewCtrl::Scroll(int code, int thumb) {
  int pos = scroll_;
  switch (code) {
    case SB_LINEUP:
    // Page codes move by the same 20 pixels as line codes.
    case SB_PAGEUP: pos -= kStep; break;
    case SB_LINEDOWN:
    case SB_PAGEDOWN: pos += kStep; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: pos = thumb; break;
    case SB_TOP: pos = 0; break;
    case SB_BOTTOM: pos = max_; break;
    default: return;
  }
  scroll_ = face::ClampScroll(pos, max_);
  if (bar_ && bar_->value() != scroll_) bar_->setValue(scroll_);
  Invalidate(FALSE);
}
