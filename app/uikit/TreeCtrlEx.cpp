/*
 * Extends the tree with a list of chosen item values, a list of names, painting through
 * overridable hooks, tooltips, renaming in place and dragging. PaintTree fills one context per row
 * and hands it to the Draw hooks, narrowing the text's rectangle as icons take room. A rename runs
 * from BeginRename through OnEditChange to OnEditKillFocus, and editItem_ is set only while it
 * lasts. A drag begins with the base class's TVN_BEGINDRAG, goes on in OnMouseMove and two timers
 * and finishes in EndDrag; CanDrag, CanDrop and OnDrop decide about it and refuse unless
 * overridden.
 */
#include "app/uikit/TreeCtrlEx.h"

#include <QLineEdit>
#include <algorithm>
#include <cstdio>

#include "app/ui/Services.h"
#include "app/ui/TextFit.h"
#include "app/uikit/TreeImages.h"
#include "core/Text.h"
#include "platform/Clock.h"

namespace {

constexpr UINT kTextFlags = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS;  // 0x8824
constexpr COLORREF kFrameColor = 0xE6E6E6;
constexpr COLORREF kCountColor = 0x959595;
constexpr DWORD kDragDelayMs = 100;
constexpr int kDefaultImageSize = 18;
constexpr int kScrollZone = 10;

std::string FormatInt(const char* format, int value) {
  char buf[256];
  std::snprintf(buf, sizeof buf, format, value);
  return buf;
}

}  // namespace

// ---------------------------------------------------------------- CTreeEdit

BOOL CTreeEdit::PreTranslateMessage(MSG* msg) {
  if (msg && msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) {
    int start = 0, end = 0;
    GetSel(start, end);
    if (start == end) {
      // Moving the focus sends EN_KILLFOCUS, and OnEditKillFocus then ends the rename, so Return
      // needs no path of its own.
      if (tree_) tree_->SetFocus();
      return TRUE;
    }
    Clear();  // deletes the selection; the key goes on
    return FALSE;
  }
  return CEdit::PreTranslateMessage(msg);
}

void CTreeEdit::OnShowWindow(BOOL show, UINT status) {
  CEdit::OnShowWindow(show, status);
  if (!show && tree_ && tree_->m_hWnd) tree_->SetFocus();
}

// ---------------------------------------------------------------- CTreeCtrlEx

CTreeCtrlEx::CTreeCtrlEx() { font_.Create(12, FW_MEDIUM, "宋体"); }

CTreeCtrlEx::~CTreeCtrlEx() {
  // The editor is a child window: it goes before the tree's window.
  if (edit_) edit_->DestroyWindow();
  edit_.reset();
}

CImageList* CTreeCtrlEx::SetImageList(CImageList* list, int kind) {
  if (kind != 0) return CTreeCtrl::SetImageList(list, kind);
  // The control reserves 18-pixel pictures; the hooks draw from list.
  if (!defaultList_.GetSafeHandle()) {
    defaultList_.Create(kDefaultImageSize, kDefaultImageSize, ILC_COLOR24 | ILC_MASK, 7, 7);
    CTreeCtrl::SetImageList(&defaultList_, TVSIL_NORMAL);
  }
  // The caller gets back the list it passed before, not the 18-pixel one that the base control
  // holds.
  CImageList* prev = images_;
  images_ = list;
  Invalidate();
  return prev;
}

// ----- multi-selection

BOOL CTreeCtrlEx::AddToSelection(DWORD data) {
  if (IsSelected(data)) return FALSE;
  if (int(selection_.size()) >= kRecipientLimit) {
    MessageBox(FormatInt("一条消息最多只可以同时发给 %d 位用户", kRecipientLimit), "Zavi",
               MB_OK | MB_ICONWARNING);
    return FALSE;
  }
  // The order counts: the last value is the anchor for Shift and the one that DrawGroupCount puts
  // the number on.
  selection_.push_back(data);
  return TRUE;
}

void CTreeCtrlEx::Deselect(DWORD data) {
  auto it = std::find(selection_.begin(), selection_.end(), data);
  if (it != selection_.end()) selection_.erase(it);
}

void CTreeCtrlEx::SelectOnly(DWORD data) {
  selection_.clear();
  // DWORD(-1) means no value, so it only clears; GetSelectedAt answers the same number for a bad
  // index.
  if (data != DWORD(-1)) selection_.push_back(data);
}

void CTreeCtrlEx::ClearSelection() {
  selection_.clear();
  Invalidate();
}

BOOL CTreeCtrlEx::IsSelected(DWORD data) const {
  return std::find(selection_.begin(), selection_.end(), data) != selection_.end();
}

BOOL CTreeCtrlEx::IsLastSelected(DWORD data) const {
  return !selection_.empty() && selection_.back() == data;
}

DWORD CTreeCtrlEx::GetSelectedAt(int index) const {
  if (index < 0 || index >= int(selection_.size())) return DWORD(-1);
  return selection_[size_t(index)];
}

BOOL CTreeCtrlEx::SelectWithKeys(HTREEITEM item, UINT flags) {
  if (!IsItem(item)) return FALSE;
  const DWORD data = DWORD(GetItemData(item));
  // Comparing with a copy covers every branch, a refused value included: picking the only chosen
  // value again returns FALSE and repaints nothing.
  const std::vector<DWORD> before = selection_;
  if ((flags & MK_SHIFT) && !selection_.empty()) {
    // From the line of the last chosen value to this one, in row order.
    const DWORD anchorData = selection_.back();
    int anchorRow = -1;
    const int rows = GetRowCount();
    for (int r = 0; r < rows && anchorRow < 0; ++r)
      if (DWORD(GetItemData(GetItemAtRow(r))) == anchorData) anchorRow = r;
    const int row = GetItemRow(item);
    // The anchor may have no row any more; then the clicked value alone is added.
    if (anchorRow < 0 || row < 0) {
      AddToSelection(data);
    } else {
      const int step = row >= anchorRow ? 1 : -1;
      // The test at the end lets the last row be handled too: anchor 7 and item 4 visit 7, 6, 5,
      // 4. Values chosen earlier stay.
      for (int r = anchorRow;; r += step) {
        HTREEITEM h = GetItemAtRow(r);
        if (h && GetParentItem(h) && !ItemHasChildren(h)) {
          const DWORD d = DWORD(GetItemData(h));
          // Going on would show the limit's message box again for each further row.
          if (!IsSelected(d) && !AddToSelection(d)) break;  // the limit
        }
        if (r == row) break;
      }
    }
  } else if (flags & MK_CONTROL) {
    if (IsSelected(data)) Deselect(data);
    else AddToSelection(data);
  } else {
    SelectOnly(data);
  }
  if (selection_ == before) return FALSE;
  Invalidate();
  return TRUE;
}

void CTreeCtrlEx::SetCheckImages(int check, int multiCheck) {
  checkImage_ = check;
  multiCheckImage_ = multiCheck;
}

void CTreeCtrlEx::GetCheckImages(int& check, int& multiCheck) const {
  check = checkImage_;
  multiCheck = multiCheckImage_;
}

void CTreeCtrlEx::SetHotItem(int data) {
  if (hot_ == data) return;
  hot_ = data;
  Invalidate();
}

void CTreeCtrlEx::ClearHotItem() {
  hot_ = -1;
  Invalidate();
}

// ----- sorting, copying, rows

int CTreeCtrlEx::SortCallback(LPARAM a, LPARAM b, LPARAM self) {
  return reinterpret_cast<CTreeCtrlEx*>(self)->CompareItems(DWORD_PTR(a), DWORD_PTR(b));
}

void CTreeCtrlEx::SortAll(HTREEITEM parent) {
  if (parent == TVI_ROOT) parent = nullptr;
  if (parent && !IsItem(parent)) return;
  // Lower levels are sorted first and this level after the loop, so the sibling chain being walked
  // does not change order meanwhile.
  for (HTREEITEM c = GetChildItem(parent ? parent : TVI_ROOT); c; c = GetNextSiblingItem(c))
    if (ItemHasChildren(c)) SortAll(c);
  TVSORTCB sort;
  sort.hParent = parent ? parent : TVI_ROOT;
  sort.lpfnCompare = &CTreeCtrlEx::SortCallback;
  sort.lParam = reinterpret_cast<LPARAM>(this);
  SortChildrenCB(&sort);
}

// Copies the single item without its children; text beyond the buffer is lost, and the data is set
// afterwards because the insert mask has no TVIF_PARAM. Null when the item can't be read or
// inserted.
HTREEITEM CTreeCtrlEx::CopyItem(HTREEITEM item, HTREEITEM newParent, HTREEITEM after) {
  char text[1024];
  TVITEM tv;
  tv.hItem = item;
  tv.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_STATE | TVIF_PARAM;
  tv.pszText = text;
  tv.cchTextMax = sizeof text;
  tv.stateMask = 0xFFFF;
  if (!GetItem(&tv)) return nullptr;
  HTREEITEM copy = InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_STATE, text,
                              tv.iImage, tv.iSelectedImage, tv.state, 0xFFFF, 0, newParent, after);
  if (copy) SetItemData(copy, DWORD_PTR(tv.lParam));
  return copy;
}

BOOL CTreeCtrlEx::GetRowRect(HTREEITEM item, RECT* rc, BOOL textOnly) const {
  if (!GetItemRect(item, rc, textOnly)) return FALSE;
  CRect root;
  // Rows of all depths start at the root item's left edge, so the indent belongs to the row; if
  // the root has no rectangle the item's own left stays.
  if (GetItemRect(GetRootItem(), &root, textOnly)) rc->left = root.left;
  return TRUE;
}

// With flags this is the exact hit test of the model; without them a whole row counts, from its
// picture to 3 pixels before the client's right edge, the same edge PaintTree uses.
HTREEITEM CTreeCtrlEx::HitTestRow(int x, int y, UINT* flags) const {
  if (flags) return HitTest(POINT{x, y}, flags);
  CRect client;
  GetClientRect(&client);
  const int imageW = images_ ? TreeImageListSize(images_).cx : 0;
  const int rows = int(GetVisibleCount()) + 1;
  HTREEITEM item = GetFirstVisibleItem();
  for (int i = 0; item && i < rows; ++i, item = GetNextVisibleItem(item)) {
    CRect r;
    if (!GetRowRect(item, &r, TRUE)) continue;
    r.left -= imageW;
    r.right = client.right - 3;
    if (r.PtInRect(POINT{x, y})) return item;
  }
  return nullptr;
}

// ----- names

BOOL CTreeCtrlEx::AddName(const std::string& name) {
  if (HasName(name)) return FALSE;
  names_.push_back(name);
  return TRUE;
}

BOOL CTreeCtrlEx::HasName(const std::string& name) const {
  return std::find(names_.begin(), names_.end(), name) != names_.end();
}

void CTreeCtrlEx::RemoveName(const std::string& name) {
  auto it = std::find(names_.begin(), names_.end(), name);
  if (it != names_.end()) names_.erase(it);
}

void CTreeCtrlEx::ResetNames(const char* name) {
  names_.clear();
  if (name) names_.push_back(name);
}

std::string CTreeCtrlEx::GetNameAt(int index) const {
  if (index < 0 || index >= int(names_.size())) return std::string();
  return names_[size_t(index)];
}

// ----- hooks

int CTreeCtrlEx::CompareItems(DWORD_PTR, DWORD_PTR) { return 0; }
// FALSE refuses the new name: OnEditKillFocus puts the old text back and goes on editing.
BOOL CTreeCtrlEx::OnEndRename(HTREEITEM, const char*) { return FALSE; }
BOOL CTreeCtrlEx::CanDrag(HTREEITEM) { return FALSE; }
// The target is passed by reference, so an override may redirect the drop; OnMouseMove and
// OfferDropTarget test the result with IsItem.
BOOL CTreeCtrlEx::CanDrop(HTREEITEM, HTREEITEM&) { return FALSE; }
BOOL CTreeCtrlEx::OnDrop(HTREEITEM, HTREEITEM) { return FALSE; }
void CTreeCtrlEx::DrawItemExtra(TreeDrawContext&, const CRect&, HTREEITEM) {}

void CTreeCtrlEx::DrawDistanceIcon(TreeDrawContext&, const CRect&, HTREEITEM, int& width) {
  width = 0;
}

void CTreeCtrlEx::DrawClientIcon(TreeDrawContext&, const CRect&, HTREEITEM, int& width) {
  width = 0;
}

void CTreeCtrlEx::DrawBackground(CDC* dc) {
  CRect client;
  GetClientRect(&client);
  dc->FillSolidRect(client, 0xFFFFFF);
  if (!frame_) return;
  CRect whole;
  CWnd::GetClientRect(&whole);
  dc->FillSolidRect(CRect(0, 0, 1, whole.bottom), kFrameColor);
  dc->FillSolidRect(CRect(whole.right - 1, 0, whole.right, whole.bottom), kFrameColor);
  // The bottom edge only where the tree ends with its parent.
  const QWidget* parent = parentWidget();
  // QRect::bottom() is top + height - 1: a tree at 0, 300 high, in a parent 300 high gives 299 on
  // both sides.
  if (parent && geometry().bottom() == parent->height() - 1)
    dc->FillSolidRect(CRect(0, whole.bottom - 1, whole.right, whole.bottom), kFrameColor);
}

void CTreeCtrlEx::DrawSelection(TreeDrawContext& ctx, const CRect& rect) {
  CRect client;
  GetClientRect(&client);
  // Leaves the frame's columns free: in a client 200 wide rect.right is 197, so the fill runs from
  // 1 up to 199. The last pixel line stays empty as a gap between rows.
  ctx.dc->FillSolidRect(CRect(client.left + 1, rect.top, rect.right + 2, rect.bottom - 1),
                        selectionColor_);
}

void CTreeCtrlEx::DrawItemState(TreeDrawContext& ctx, const CRect& rect, HTREEITEM) {
  if (!ctx.selected || !ctx.images) return;
  if (ctx.checkImage < 0 || ctx.checkImage >= TreeImageListCount(ctx.images)) return;
  DrawTreeImageListEntry(*ctx.dc, ctx.images, ctx.checkImage, rect.left - 2 * ctx.imageWidth - 3,
                         rect.top);
}

void CTreeCtrlEx::DrawItemImage(TreeDrawContext& ctx, const CRect& rect, HTREEITEM item) {
  if (!ctx.images) return;
  int image = 0, selected = 0;
  if (!GetItemImage(item, image, selected)) return;
  DrawTreeImageListEntry(*ctx.dc, ctx.images, image, rect.left - ctx.imageWidth,
                         rect.top + (rect.Height() - ctx.imageHeight) / 2);
}

void CTreeCtrlEx::DrawGroupCount(TreeDrawContext& ctx, const CRect& rect, HTREEITEM, int& width) {
  width = 0;
  if (!IsLastSelected(DWORD(ctx.data))) return;
  const std::string text = FormatInt("(%d)", GetSelectedCount());
  const int textW = ctx.dc->GetTextExtent(text).cx;
  CRect r(rect.right - textW - 1, rect.top, rect.right, rect.bottom);
  const COLORREF old = ctx.dc->SetTextColor(kCountColor);
  ctx.dc->DrawText(text, &r, kTextFlags);
  ctx.dc->SetTextColor(old);
  width = textW + 2;
}

void CTreeCtrlEx::DrawItemText(TreeDrawContext& ctx, const CRect& rect, HTREEITEM item) {
  CRect label;
  if (!GetItemRect(item, &label, TRUE)) return;
  label.MoveToXY(rect.left, rect.top);
  // A label wider than its room is cut here so that DT_END_ELLIPSIS can end it with dots.
  if (label.right > rect.right) label.right = rect.right;
  ctx.dc->DrawText(GetItemText(item), &label, kTextFlags);
}

// ----- painting

TreeDrawContext CTreeCtrlEx::MakeContext(CDC* dc) const {
  TreeDrawContext ctx;
  ctx.dc = dc;
  ctx.images = images_;
  if (images_) {
    const SIZE sz = TreeImageListSize(images_);
    ctx.imageWidth = sz.cx;
    ctx.imageHeight = sz.cy;
    // Exactly one chosen value takes the single check picture, any other number the multiple one.
    ctx.checkImage = selection_.size() == 1 ? checkImage_ : multiCheckImage_;
  }
  return ctx;
}

void CTreeCtrlEx::FillContext(TreeDrawContext& ctx, HTREEITEM item) const {
  ctx.item = item;
  ctx.state = GetItemState(item, 0xFFFF);
  ctx.data = GetItemData(item);
  ctx.selected = IsSelected(DWORD(ctx.data));
  ctx.topLevel = GetParentItem(item) == nullptr;
  ctx.nameListed = FALSE;
  if (ctx.data == 8 || ctx.data == 10) ctx.nameListed = HasName(GetItemText(item) + "@mur");
}

void CTreeCtrlEx::PaintTree(CDC& dc) {
  CRect client;
  GetClientRect(&client);
  if (GetFont()) dc.SelectObject(GetFont());
  dc.SetBkMode(TRANSPARENT);
  DrawBackground(&dc);
  const TreeDrawContext base = MakeContext(&dc);
  const int rows = int(GetVisibleCount()) + 1;
  HTREEITEM item = GetFirstVisibleItem();
  for (int i = 0; item && i < rows; ++i, item = GetNextVisibleItem(item)) {
    CRect text;
    if (!GetItemRect(item, &text, TRUE)) continue;
    TreeDrawContext ctx = base;
    FillContext(ctx, item);
    CRect rc(text.left, text.top, client.right - 3, text.bottom);
    // Later steps paint over earlier ones, so the selection goes first; a top-level item gets no
    // bar even when its value is chosen.
    if (ctx.selected && !ctx.topLevel) DrawSelection(ctx, rc);
    DrawItemExtra(ctx, rc, item);
    DrawItemImage(ctx, rc, item);
    int clientIcon = 0;
    DrawClientIcon(ctx, rc, item, clientIcon);
    rc.left += 4;
    // Each icon narrows the room for the text: in a client 200 wide rc.right goes from 197 by a
    // 16-pixel client icon to 179 and by a 12-pixel distance icon to 167.
    rc.right -= clientIcon + 2;
    int distanceIcon = 0;
    DrawDistanceIcon(ctx, rc, item, distanceIcon);
    rc.right -= distanceIcon;
    DrawItemText(ctx, rc, item);
  }
  if (dragging_ && !dragImage_.isNull()) {
    BLENDFUNCTION blend;
    blend.SourceConstantAlpha = 160;
    // Drawn last, over the rows, at 160 of 255 opacity, with the hot spot kept under the mouse.
    dc.AlphaBlend(lastPoint_.x - dragHotSpot_.x, lastPoint_.y - dragHotSpot_.y, dragImage_.width(),
                  dragImage_.height(), dragImage_, 0, 0, dragImage_.width(), dragImage_.height(),
                  blend);
  }
}

void CTreeCtrlEx::OnPaint() {
  CPaintDC paint(this);
  SyncScrollBar();
  CRect client;
  GetClientRect(&client);
  CImageDC mem(std::max(1, client.Width()), std::max(1, client.Height()));
  PaintTree(mem);
  paint.BitBlt(0, 0, client.Width(), client.Height(), &mem, 0, 0, SRCCOPY);
}

void CTreeCtrlEx::OnSize(UINT type, int cx, int cy) {
  CTreeCtrl::OnSize(type, cx, cy);
  Invalidate();
}

// ----- tooltips

INT_PTR CTreeCtrlEx::OnToolHitTest(CPoint point, TOOLINFO* info) const {
  if (!m_hWnd || !isVisible()) return -1;
  HTREEITEM item = HitTestRow(point.x, point.y);
  if (!item) return -1;
  CRect r;
  GetItemRect(item, &r, TRUE);
  r.left -= (images_ ? TreeImageListSize(images_).cx : 0) + 2;
  if (info) {
    info->hwnd = m_hWnd;
    info->uId = reinterpret_cast<UINT_PTR>(item);
    info->rect = r;
    info->textCallback = true;
  }
  // The item itself is the tool id, so another row counts as another tool; OnNotify gets it back
  // as idFrom.
  return reinterpret_cast<INT_PTR>(item);
}

BOOL CTreeCtrlEx::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  auto* hdr = reinterpret_cast<NMHDR*>(lParam);
  if (hdr && (hdr->code == TTN_NEEDTEXTA || hdr->code == TTN_NEEDTEXTW)) {
    if (result) *result = 0;
    const UINT flags = hdr->code == TTN_NEEDTEXTA
                           ? reinterpret_cast<NMTTDISPINFOA*>(hdr)->uFlags
                           : reinterpret_cast<NMTTDISPINFOW*>(hdr)->uFlags;
    // With this flag idFrom is a window handle and must not be read as an item.
    if (flags & TTF_IDISHWND) return TRUE;
    std::string text = GetItemText(reinterpret_cast<HTREEITEM>(hdr->idFrom));
    ReplaceAll(text, "&", "\r&&");
    if (hdr->code == TTN_NEEDTEXTA) {
      // Cut to the buffer on a character boundary.
      size_t n = 0;
      while (n < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[n]);
        // A lead byte at the very end counts as one byte, so the copy never reads past the text.
        const size_t len = (c >= 0x81 && c <= 0xFE && n + 1 < text.size()) ? 2 : 1;
        if (n + len > sizeof tipBuffer_ - 1) break;
        n += len;
      }
      std::memcpy(tipBuffer_, text.data(), n);
      tipBuffer_[n] = 0;
      // The record takes a pointer, so the text must outlive this call: it stays in the member
      // buffer until the next tip overwrites it.
      reinterpret_cast<NMTTDISPINFOA*>(hdr)->lpszText = tipBuffer_;
    } else {
      std::memset(tipBuffer_, 0, sizeof tipBuffer_);
      std::u16string wide = AnsiToWide(text);
      // Counted in UTF-16 units with one left for the terminator, which the memset supplied: 100
      // bytes would hold 49 units of text.
      const size_t room = sizeof tipBuffer_ / sizeof(char16_t) - 1;
      if (wide.size() > room) wide.resize(room);
      std::memcpy(tipBuffer_, wide.data(), wide.size() * sizeof(char16_t));
      reinterpret_cast<NMTTDISPINFOW*>(hdr)->lpszText = reinterpret_cast<char16_t*>(tipBuffer_);
    }
    return TRUE;
  }
  return CTreeCtrl::OnNotify(wParam, lParam, result);
}

// ----- renaming

void CTreeCtrlEx::PlaceEdit(const std::string& text) {
  if (!edit_ || !IsItem(editItem_)) return;
  CRect label;
  if (!GetItemRect(editItem_, &label, TRUE)) return;
  CRect client;
  GetClientRect(&client);
  CClientDC dc(this);
  dc.SelectObject(&font_);
  // Measured with the editor's font; an empty text counts as one space so that the editor keeps
  // its height.
  const CSize size = dc.GetTextExtent(text.empty() ? std::string(" ") : text);
  // 18 pixels of extra room while the row has them: label at 40, text 50 and client 200 wide give
  // right = 108, at most 197.
  const int right = std::min(label.left + size.cx + 18, int(client.right) - 3);
  const int top = label.top + (label.Height() - size.cy) / 2;
  edit_->MoveWindow(label.left, top, std::max(1, right - label.left), size.cy);
}

void CTreeCtrlEx::BeginRename(HTREEITEM item, int limit, const char* text) {
  if (!IsItem(item) || !m_hWnd) return;
  renameLimit_ = limit;
  if (edit_ && !edit_->m_hWnd) edit_.reset();  // destroyed with an earlier window
  if (!edit_) {
    edit_ = std::make_unique<CTreeEdit>(this);
    if (!edit_->Create(nullptr, WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, CRect(0, 0, 1, 1),
                       this, kEditId)) {
      edit_.reset();
      return;
    }
    edit_->SetFont(&font_);
    if (QLineEdit* le = edit_->LineEdit()) {
      le->setFrame(false);
      le->setTextMargins(0, 0, 0, 0);
      le->setContentsMargins(0, 0, 0, 0);
    }
  }
  std::string start = text ? std::string(text) : GetItemText(item);
  TruncateText(start, limit, TRUE);
  textBefore_ = start;
  renameText_ = start;
  // PlaceEdit needs editItem_, so it is set first.
  editItem_ = item;
  PlaceEdit(start);
  // SetWindowText sends EN_CHANGE; the flag makes OnEditChange ignore changes the code makes
  // itself.
  settingEditText_ = true;
  edit_->SetWindowText(start);
  settingEditText_ = false;
  edit_->ShowWindow(SW_SHOW);
  edit_->SetSel(0, -1);
  edit_->SetFocus();
}

BOOL CTreeCtrlEx::IsEditFocused() const {
  return edit_ && edit_->m_hWnd && CWnd::GetFocus() == edit_.get() ? TRUE : FALSE;
}

void CTreeCtrlEx::HideEdit() {
  if (!edit_) return;
  // Cleared before hiding, because the focus loss would otherwise be taken by OnEditKillFocus as
  // the end of a rename.
  editItem_ = nullptr;
  settingEditText_ = true;
  edit_->SetWindowText(std::string());
  settingEditText_ = false;
  edit_->ShowWindow(SW_HIDE);
}

BOOL CTreeCtrlEx::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (LOWORD(wParam) == kEditId && edit_) {
    const UINT code = HIWORD(wParam);
    if (code == EN_CHANGE) OnEditChange();
    else if (code == EN_KILLFOCUS) OnEditKillFocus();
    return TRUE;
  }
  return CTreeCtrl::OnCommand(wParam, lParam);
}

void CTreeCtrlEx::OnEditChange() {
  if (settingEditText_ || !editItem_ || !edit_) return;
  std::string text = edit_->GetWindowTextString();
  if (text.empty()) return;
  if (IsTextWithinLength(edit_.get(), renameLimit_)) {
    renameText_ = text;
    PlaceEdit(text);
    return;
  }
  // The caret is read before the text is replaced, which moves it.
  int start = 0, end = 0;
  edit_->GetSel(start, end);
  TruncateText(text, renameLimit_, TRUE);
  settingEditText_ = true;
  edit_->SetWindowText(text);
  settingEditText_ = false;
  renameText_ = text;
  PlaceEdit(text);
  // The message box takes the focus from the editor; without the flag OnEditKillFocus would end
  // the rename.
  warningShown_ = true;
  MessageBox(FormatInt("长度不能超过%d字", renameLimit_), "Zavi", MB_OK);
  warningShown_ = false;
  // The item may have been deleted while the box was open; OnItemDeleting then cleared editItem_.
  if (!edit_ || !editItem_) return;
  edit_->ShowWindow(SW_SHOW);
  edit_->SetFocus();
  const int len = int(text.size());
  edit_->SetSel(std::min(start, len), std::min(end, len));
}

void CTreeCtrlEx::OnEditKillFocus() {
  if (warningShown_ || !editItem_ || !edit_) return;
  const std::string text = edit_->GetWindowTextString();
  if (!IsTextWithinLength(edit_.get(), renameLimit_)) return;
  const HTREEITEM item = editItem_;
  editItem_ = nullptr;  // hiding moves the focus again
  edit_->ShowWindow(SW_HIDE);
  // An empty text is passed as null; the pointer is good only during the call.
  if (OnEndRename(item, text.empty() ? nullptr : text.c_str())) return;
  // Refused: back to the text it started with, still editing.
  if (!edit_ || !IsItem(item)) return;
  editItem_ = item;
  settingEditText_ = true;
  edit_->SetWindowText(textBefore_);
  settingEditText_ = false;
  renameText_ = textBefore_;
  PlaceEdit(textBefore_);
  edit_->ShowWindow(SW_SHOW);
  edit_->SetSel(0, -1);
  edit_->SetFocus();
}

// Drops the drag, drop and rename pointers to an item that is going away. After a drag is cut off
// like this the scroll timer stops itself at its next tick.
void CTreeCtrlEx::OnItemDeleting(HTREEITEM item) {
  if (item == dropTarget_) dropTarget_ = nullptr;
  if (item == dragItem_) {
    dragging_ = FALSE;
    dragItem_ = nullptr;
    dragImage_ = QImage();
  }
  if (item == editItem_) HideEdit();
}

// ----- dragging

void CTreeCtrlEx::OnLButtonDown(UINT flags, CPoint point) {
  // Taken before the base class runs, so it finds the mouse held and does not release it at the
  // start of a drag; OnLButtonUp here does.
  SetCapture();
  pressTime_ = GetTickCount();
  CTreeCtrl::OnLButtonDown(flags, point);
}

BOOL CTreeCtrlEx::OnReflectedNotify(NMHDR* hdr, LRESULT* result) {
  if (hdr && hdr->code == TVN_BEGINDRAG) {
    BeginDrag(reinterpret_cast<NMTREEVIEW*>(hdr));
    if (result) *result = 0;
    return TRUE;
  }
  return CTreeCtrl::OnReflectedNotify(hdr, result);
}

void CTreeCtrlEx::BeginDrag(const NMTREEVIEW* nm) {
  if (!nm || dragging_) return;
  // A move this soon after the press starts nothing, and since the base class has dropped the
  // press, a new press is needed for another try.
  if (GetTickCount() - pressTime_ < kDragDelayMs) return;
  HTREEITEM item = nm->itemNew.hItem;
  if (!IsItem(item) || !CanDrag(item)) return;
  dragItem_ = item;
  dropTarget_ = nullptr;
  dragImage_ = CreateDragImage(item);
  if (dragImage_.isNull()) {
    dragItem_ = nullptr;
    return;
  }
  dragging_ = TRUE;
  lastPoint_ = CPoint(nm->ptDrag);
  SetCapture();
  SetFocus();
  SetTimer(kScrollTimer, 50);
  Invalidate();
}

void CTreeCtrlEx::OfferDropTarget(HTREEITEM item) {
  if (!item || !dragging_) return;
  HTREEITEM target = item;
  // Unlike in OnMouseMove a refusal leaves the former target in place.
  if (CanDrop(dragItem_, target) && IsItem(target)) {
    SelectDropTarget(target);
    dropTarget_ = target;
  }
}

void CTreeCtrlEx::OnMouseMove(UINT flags, CPoint point) {
  if (!dragging_) {
    CTreeCtrl::OnMouseMove(flags, point);
    return;
  }
  // Each move starts the 100 ms again, so the hover timer fires only once the mouse rests.
  SetTimer(kHoverTimer, 100);
  lastPoint_ = point;
  HTREEITEM target = HitTest(point);
  if (target && CanDrop(dragItem_, target) && IsItem(target)) {
    CRect r;
    CRect client;
    GetClientRect(&client);
    const bool visible =
        GetItemRect(target, &r, FALSE) && r.top >= client.top && r.bottom <= client.bottom;
    // A row cut by the edge, such as 190 to 208 in a client 200 high, clears the selection instead
    // of taking it.
    SelectItem(visible ? target : nullptr);
    SelectDropTarget(target);
    dropTarget_ = target;
  } else {
    SelectDropTarget(nullptr);
    dropTarget_ = nullptr;
  }
  Invalidate();
}

void CTreeCtrlEx::OnTimer(UINT_PTR id) {
  if (id == kHoverTimer) {
    KillTimer(kHoverTimer);
    if (!dragging_) return;
    HTREEITEM item = HitTest(lastPoint_);
    if (!item || !ItemHasChildren(item)) return;
    // CanDrop may change its argument; the copy keeps item as the one to expand.
    HTREEITEM target = item;
    if (!CanDrop(dragItem_, target) || !IsItem(item)) return;
    SelectItem(item);
    if (!GetItemState(item, TVIS_EXPANDED)) {
      int image = 0, selected = 0;
      GetItemImage(item, image, selected);
      // Swaps the two pictures as the item opens: 3 and 4 become 4 and 3.
      SetItemImage(item, selected, image);
      Expand(item, TVE_EXPAND);
    }
    return;
  }
  if (id == kScrollTimer) {
    if (!dragging_) {
      KillTimer(kScrollTimer);
      return;
    }
    POINT p;
    // The cursor is asked for because a mouse resting at the edge sends no moves while the rows
    // must go on scrolling.
    GetCursorPos(&p);
    ScreenToClient(&p);
    CRect client;
    GetClientRect(&client);
    if (p.y < client.top + kScrollZone) {
      ScrollLines(-1);
      OfferDropTarget(GetFirstVisibleItem());
    } else if (p.y >= client.bottom - kScrollZone) {
      ScrollLines(1);
      // The last row that fits: top 5 with 10 visible gives 14, held to 11 when there are 12 rows.
      const int last = GetTopRow() + int(GetVisibleCount()) - 1;
      OfferDropTarget(GetItemAtRow(std::min(last, GetRowCount() - 1)));
    }
    return;
  }
  CTreeCtrl::OnTimer(id);
}

void CTreeCtrlEx::EndDrag() {
  dragging_ = FALSE;
  dragImage_ = QImage();
  SelectDropTarget(nullptr);
  // The state is copied and cleared before OnDrop, which then may open a window, delete items or
  // start over without meeting a half-finished drag.
  const HTREEITEM dragged = dragItem_;
  const HTREEITEM target = dropTarget_;
  dragItem_ = nullptr;
  dropTarget_ = nullptr;
  KillTimer(kHoverTimer);
  KillTimer(kScrollTimer);
  Invalidate();
  // The target is null when the release was over no accepted item, so an override must expect
  // that.
  OnDrop(dragged, target);
}

void CTreeCtrlEx::OnLButtonUp(UINT flags, CPoint point) {
  if (GetCapture() == this) ReleaseCapture();
  if (dragging_) {
    // Skips the base class, so the release that drops an item sends no NM_CLICK.
    EndDrag();
    return;
  }
  CTreeCtrl::OnLButtonUp(flags, point);
}
