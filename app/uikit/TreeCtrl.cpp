/*
 * Puts the tree model in a window: it paints the rows, turns mouse, wheel and key input into model
 * calls and reports what happened as notification records. Model changes arrive in OnTreeChanged,
 * which marks the scroll bar as due and posts one update; a size change, a paint or a question for
 * the client rectangle may settle the bar sooner. A press waits in left_ or right_ for its release
 * and is cleared before its notification goes out, since a handler may delete items or start a
 * drag. SendNotify is the common way out for the records.
 */
#include "app/uikit/TreeCtrl.h"

#include <QMouseEvent>
#include <QScrollBar>
#include <cstdlib>

#include "app/ui/UiText.h"
#include "app/uikit/TreeImages.h"

namespace {

constexpr int kScrollBarWidth = 16;
constexpr int kDragDistance = 4;  // pixels a pressed mouse moves before a drag starts

void FillTvItem(TVITEM& tv, HTREEITEM h, UINT state, LPARAM param) {
  tv = TVITEM{};
  tv.mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM;
  tv.hItem = h;
  tv.state = state;
  tv.stateMask = 0xFFFF;
  tv.lParam = param;
}

}  // namespace

CTreeCtrl::CTreeCtrl() {
  setFocusPolicy(Qt::ClickFocus);
  vscroll_ = new QScrollBar(Qt::Vertical, this);
  vscroll_->hide();
  vscroll_->setSingleStep(1);
  QObject::connect(vscroll_, &QScrollBar::valueChanged, this, [this](int v) {
    // SyncScrollBar sets the range and value itself, which also fires valueChanged; the guard
    // keeps those changes from coming back as a scroll by the user.
    if (!syncingScroll_) SetTopRow(v);
  });
}

CTreeCtrl::~CTreeCtrl() = default;

BOOL CTreeCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(nullptr, style | WS_CHILD, rect, parent, id);
}

// The tree keeps the bare pointer and draws from it at each paint, so the caller must keep the
// list alive until another one replaces it. A kind other than TVSIL_STATE sets the normal list.
CImageList* CTreeCtrl::SetImageList(CImageList* list, int kind) {
  CImageList* prev = nullptr;
  if (kind == TVSIL_STATE) {
    prev = stateList_;
    stateList_ = list;
  } else {
    prev = normalList_;
    normalList_ = list;
  }
  InvalidateTextWidths();
  OnTreeChanged(nullptr);
  return prev;
}

CImageList* CTreeCtrl::GetImageList(int kind) const {
  return kind == TVSIL_STATE ? stateList_ : normalList_;
}

void CTreeCtrl::GetClientRect(RECT* rc) const {
  if (!rc) return;
  // The scroll bar follows the rows first when they changed since.
  if (scrollSyncDue_ && !syncingScroll_) const_cast<CTreeCtrl*>(this)->SyncScrollBar();
  CWnd::GetClientRect(rc);
  if (vscroll_ && !vscroll_->isHidden()) rc->right = std::max(rc->left, rc->right - kScrollBarWidth);
}

SIZE CTreeCtrl::TreeClientSize() const {
  CRect rc;
  GetClientRect(&rc);
  return SIZE{rc.Width(), rc.Height()};
}

int CTreeCtrl::MeasureItemText(const std::string& text, bool bold) const {
  CClientDC dc(const_cast<CTreeCtrl*>(this));
  CFont* font = GetFont();
  if (font) dc.SelectObject(font);
  int w = dc.GetTextExtent(text).cx;
  // size() counts bytes, so a double-byte character adds one pixel and a single-byte one half: 8
  // bytes add 4.
  if (bold) w += int(text.size()) / 2;  // a bold face is about one pixel wider a character
  return w;
}

int CTreeCtrl::TreeFontHeight() const {
  const CFont* font = GetFont();
  return font ? font->GetCellHeight() : CFont::Default().GetCellHeight();
}

SIZE CTreeCtrl::TreeImageSize() const { return TreeImageListSize(normalList_); }

void CTreeCtrl::OnTreeChanged(const RECT*) {
  if (!m_hWnd) return;
  if (syncingScroll_) {
    // The scroll bar's own change (the text widths measured anew).
    update();
    return;
  }
  // The rows are counted, the scroll bar set and the window repainted once
  // for a whole run of changes (a load of many lines), when the run is over
  // or sooner when the geometry is asked for (GetClientRect) or painted.
  scrollSyncDue_ = true;
  // A posted call already covers this change: 1000 inserts in one run post a single call, while
  // scrollSyncDue_ is set anew each time.
  if (changeQueued_) return;
  changeQueued_ = true;
  // With this as the context object Qt drops the posted call when the control is destroyed before
  // the loop reaches it.
  QMetaObject::invokeMethod(
      this,
      [this] {
        changeQueued_ = false;
        if (scrollSyncDue_) SyncScrollBar();
        update();
      },
      Qt::QueuedConnection);
}

void CTreeCtrl::SyncScrollBar() {
  if (!vscroll_ || syncingScroll_) return;
  scrollSyncDue_ = false;
  // While set, valueChanged is ignored, OnTreeChanged only repaints, and GetClientRect doesn't
  // call back here; without it, asking for the geometry below could recurse.
  syncingScroll_ = true;
  const bool want = !(GetStyle() & TVS_NOSCROLL) && GetMaxTopRow() > 0;
  // isHidden() tells the bar's own state; isVisible() would be false too while the tree's window
  // is not shown yet, and the bar would seem to need a change each time.
  if (want != !vscroll_->isHidden()) {
    vscroll_->setVisible(want);
    InvalidateTextWidths();
  }
  if (want) {
    CRect rc;
    // The bar lies in the strip that this class's GetClientRect cuts off, so the full rectangle is
    // needed: 200 wide puts it at 184.
    CWnd::GetClientRect(&rc);
    vscroll_->setGeometry(rc.right - kScrollBarWidth, 0, kScrollBarWidth, rc.Height());
    const int visible = int(GetVisibleCount());
    // The range goes before the value, because the bar clamps a value to its present range: 50 set
    // under an old 0 to 10 would end as 10.
    vscroll_->setRange(0, GetMaxTopRow());
    vscroll_->setPageStep(std::max(1, visible));
    vscroll_->setValue(GetTopRow());
  }
  syncingScroll_ = false;
}

void CTreeCtrl::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  SyncScrollBar();
  update();
}

// ----- notifications -----

BOOL CTreeCtrl::OnReflectedNotify(NMHDR*, LRESULT*) { return FALSE; }

// hdr must be the first member of its record, as receivers cast the pointer back by code. The
// callers keep the records on their stack, so a receiver must not hold the pointer after it
// returns. The answer is 0 when there is no parent window.
LRESULT CTreeCtrl::SendNotify(NMHDR* hdr, UINT code) {
  hdr->hwndFrom = m_hWnd;
  hdr->idFrom = UINT_PTR(GetDlgCtrlID());
  hdr->code = code;
  LRESULT result = 0;
  if (OnReflectedNotify(hdr, &result)) return result;
  CWnd* parent = GetParent();
  if (!parent || !parent->m_hWnd) return 0;
  return parent->SendMessage(WM_NOTIFY, WPARAM(GetDlgCtrlID()), reinterpret_cast<LPARAM>(hdr));
}

LRESULT CTreeCtrl::OnTreeEvent(TreeEvent& e) {
  if (!m_hWnd) return 0;
  if (e.code == TVN_KEYDOWN) {
    NMTVKEYDOWN kd{};
    kd.wVKey = e.vkey;
    return SendNotify(&kd.hdr, e.code);
  }
  NMTREEVIEW nm{};
  nm.action = e.action;
  FillTvItem(nm.itemOld, e.itemOld, e.stateOld, e.paramOld);
  FillTvItem(nm.itemNew, e.itemNew, e.stateNew, e.paramNew);
  nm.ptDrag = e.pt;
  return SendNotify(&nm.hdr, e.code);
}

LRESULT CTreeCtrl::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  return CWnd::WindowProc(msg, wParam, lParam);
}

// ----- painting -----

BOOL CTreeCtrl::OnEraseBkgnd(CDC*) { return TRUE; }

void CTreeCtrl::OnPaint() {
  CPaintDC paint(this);
  SyncScrollBar();
  CRect rc;
  GetClientRect(&rc);
  CImageDC dc(std::max(1, rc.Width()), std::max(1, rc.Height()));
  dc.FillSolidRect(rc, bkColor_);
  if (GetFont()) dc.SelectObject(GetFont());
  dc.SetBkMode(TRANSPARENT);
  const int visible = int(GetVisibleCount()) + 1;
  HTREEITEM item = GetFirstVisibleItem();
  for (int i = 0; item && i < visible; ++i, item = GetNextVisibleItem(item)) DrawDefaultItem(dc, item);
  paint.BitBlt(0, 0, rc.Width(), rc.Height(), &dc, 0, 0, SRCCOPY);
}

void CTreeCtrl::DrawDefaultItem(CDC& dc, HTREEITEM item) {
  CRect label;
  if (!GetItemRect(item, &label, TRUE)) return;
  const DWORD style = GetStyle();
  // Button: a 9-pixel box with a plus or a minus, centred in the column.
  if ((style & TVS_HASBUTTONS) && ItemHasChildren(item) &&
      (GetItemLevel(item) > 0 || (style & TVS_LINESATROOT))) {
    // Centres the box in the indent column left of the item: with an indent of 19 it starts at
    // ItemIndentX - 19 + 5.
    const int x = ItemIndentX(item) - int(GetIndent()) + (int(GetIndent()) - 9) / 2;
    const int y = label.top + (label.Height() - 9) / 2;
    dc.FillSolidRect(CRect(x, y, x + 9, y + 9), 0x808080);
    dc.FillSolidRect(CRect(x + 1, y + 1, x + 8, y + 8), 0xFFFFFF);
    dc.FillSolidRect(CRect(x + 2, y + 4, x + 7, y + 5), 0);
    if (!GetItemState(item, TVIS_EXPANDED)) dc.FillSolidRect(CRect(x + 4, y + 2, x + 5, y + 7), 0);
  }
  const UINT state = GetItemState(item, 0xFFFF);
  int image = 0, selected = 0;
  GetItemImage(item, image, selected);
  if (normalList_) {
    const SIZE sz = TreeImageSize();
    DrawTreeImageListEntry(dc, normalList_, (state & TVIS_SELECTED) ? selected : image,
                           ItemIndentX(item), label.top + (label.Height() - sz.cy) / 2);
  }
  const bool hilite = (state & TVIS_DROPHILITED) ||
                      ((state & TVIS_SELECTED) && (hasFocus() || (style & TVS_SHOWSELALWAYS)));
  if (hilite) dc.FillSolidRect(label, GetSysColor(COLOR_HIGHLIGHT));
  dc.SetTextColor(hilite ? GetSysColor(COLOR_HIGHLIGHTTEXT) : GetSysColor(COLOR_WINDOWTEXT));
  CRect text = label;
  text.left += 2;
  dc.DrawText(GetItemText(item), &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}

QImage CTreeCtrl::CreateDragImage(HTREEITEM item) {
  CRect label;
  if (!GetItemRect(item, &label, TRUE)) return QImage();
  const SIZE imageSize = TreeImageSize();
  const int w = label.Width() + imageSize.cx + 3;
  const int h = label.Height();
  CImageDC dc(std::max(1, w), std::max(1, h));
  dc.FillSolidRect(CRect(0, 0, w, h), 0xFFFFFF);
  if (GetFont()) dc.SelectObject(GetFont());
  int image = 0, selected = 0;
  GetItemImage(item, image, selected);
  if (normalList_) DrawTreeImageListEntry(dc, normalList_, image, 0, (h - imageSize.cy) / 2);
  dc.SetBkMode(TRANSPARENT);
  // The text starts 5 pixels after the picture: a 60-pixel label and a 16-pixel image give w = 79
  // and left = 21.
  CRect text(w - label.Width() + 2, 0, w, h);
  dc.DrawText(GetItemText(item), &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  return dc.Image();
}

// ----- mouse -----

void CTreeCtrl::OnLButtonDown(UINT flags, CPoint point) {
  if (!hasFocus()) SetFocus();
  UINT hit = 0;
  HTREEITEM item = HitTest(point, &hit);
  left_ = Press{};
  if (item && (hit & TVHT_ONITEMBUTTON)) {
    // The press isn't kept in left_, so its release sends no NM_CLICK and selects nothing.
    if (ItemHasChildren(item)) ExpandByUser(item, TVE_TOGGLE);
    return;
  }
  left_.active = true;
  left_.item = item;
  left_.flags = hit;
  left_.point = point;
  // Like the system control, hold the mouse until the release or a drag.
  if (item && (hit & TVHT_ONITEM) && !GetCapture()) {
    SetCapture();
    // Marks a capture taken here; one that was held before the press, as in CTreeCtrlEx, is left
    // to its holder.
    left_.captured = true;
  }
}

void CTreeCtrl::OnMouseMove(UINT flags, CPoint point) {
  if (!left_.active || !(flags & MK_LBUTTON)) return;
  if (!left_.item || !(left_.flags & TVHT_ONITEM) || (GetStyle() & TVS_DISABLEDRAGDROP)) return;
  // Either axis is enough: from (10, 10) a move to (14, 14) does nothing yet, one to (15, 10)
  // starts the drag.
  if (std::abs(point.x - left_.point.x) <= kDragDistance &&
      std::abs(point.y - left_.point.y) <= kDragDistance)
    return;
  const Press press = left_;
  // Clearing the press first means one drag per press and no NM_CLICK at the release.
  left_ = Press{};
  if (press.captured && GetCapture() == this) ReleaseCapture();
  if (!IsItem(press.item)) return;
  TreeEvent e;
  e.code = TVN_BEGINDRAG;
  e.itemNew = press.item;
  e.stateNew = GetItemState(press.item, 0xFFFF);
  e.paramNew = LPARAM(GetItemData(press.item));
  e.pt = press.point;
  OnTreeEvent(e);
}

void CTreeCtrl::OnLButtonUp(UINT, CPoint) {
  if (!left_.active) return;
  const Press press = left_;
  left_ = Press{};
  if (press.captured && GetCapture() == this) ReleaseCapture();
  NMHDR hdr{};
  if (SendNotify(&hdr, NM_CLICK) != 0) return;
  // The NM_CLICK handler may have deleted the item.
  if (!IsItem(press.item)) return;
  UINT selectOn = TVHT_ONITEMICON | TVHT_ONITEMLABEL;
  if (GetStyle() & TVS_FULLROWSELECT) selectOn |= TVHT_ONITEMRIGHT | TVHT_ONITEMINDENT;
  if (press.flags & selectOn) SelectByAction(press.item, TVC_BYMOUSE);
}

void CTreeCtrl::OnLButtonDblClk(UINT, CPoint point) {
  // The release that ends a double-click finds no press and sends no second NM_CLICK.
  left_ = Press{};
  UINT hit = 0;
  HTREEITEM item = HitTest(point, &hit);
  NMHDR hdr{};
  if (SendNotify(&hdr, NM_DBLCLK) != 0) return;
  if (IsItem(item) && (hit & (TVHT_ONITEM | TVHT_ONITEMBUTTON)) && ItemHasChildren(item))
    ExpandByUser(item, TVE_TOGGLE);
}

void CTreeCtrl::OnRButtonDown(UINT, CPoint point) {
  if (!hasFocus()) SetFocus();
  right_ = Press{};
  right_.active = true;
  right_.item = HitTest(point, &right_.flags);
  right_.point = point;
}

void CTreeCtrl::OnRButtonUp(UINT, CPoint point) {
  if (!right_.active) return;
  right_ = Press{};
  NMHDR hdr{};
  if (SendNotify(&hdr, NM_RCLICK) != 0) return;
  CWnd* parent = GetParent();
  if (!parent || !parent->m_hWnd) return;
  CPoint screen = point;
  ClientToScreen(&screen);
  parent->SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(m_hWnd),
                      MAKELPARAM(screen.x, screen.y));
}

void CTreeCtrl::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::RightButton) DispatchMouse(e, WM_RBUTTONUP);
  else CWnd::mouseReleaseEvent(e);
}

BOOL CTreeCtrl::OnMouseWheel(UINT, short delta, CPoint) {
  // Whole notches only: 240 gives 2 and scrolls 6 rows up, 60 gives 0.
  const int notches = delta / 120;
  if (notches != 0) ScrollLines(-3 * notches);
  return TRUE;
}

// ----- keys -----

void CTreeCtrl::OnKeyDown(UINT ch, UINT, UINT) {
  TreeEvent e;
  e.code = TVN_KEYDOWN;
  e.vkey = WORD(ch);
  OnTreeEvent(e);
  if (ch == VK_RETURN) {
    NMHDR hdr{};
    SendNotify(&hdr, NM_RETURN);
    return;
  }
  const bool ctrl = (GetKeyState(int(VK_CONTROL)) & 0x8000) != 0;
  HandleKeyDown(ch, ctrl);
}

void CTreeCtrl::OnChar(UINT ch, UINT, UINT) {
  const HTREEITEM caret = GetSelectedItem();
  // TypeByte takes the typed text byte by byte and gives the row to go to, or a negative number
  // for none; -1 tells it that no caret exists.
  const int row = typeAhead_.TypeByte(static_cast<unsigned char>(ch), caret ? GetItemRow(caret) : -1,
                                      GetRowCount(), [this](int r) {
                                        return AnsiToQString(GetItemText(GetItemAtRow(r)));
                                      });
  if (row < 0) return;
  const HTREEITEM item = GetItemAtRow(row);
  if (item && item != caret) SelectByAction(item, TVC_BYKEYBOARD);
}
