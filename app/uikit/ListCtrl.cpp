/*
 * Implements a report-style list: columns, rows, selection, scrolling, type-ahead and painting. A
 * row holds either its own texts or a key into a shared row source that is asked for the text when
 * needed; before columns shift or another source arrives, keyed rows are copied into texts of
 * their own. SetTop and SyncScroll keep the first shown row and the scroll bar in step after
 * changes to rows or size. Presses on rows and keys go through SelectRow, which reports state
 * changes to the parent by WM_NOTIFY. A subclass takes its row height from the font, and a
 * registration function makes the controls available to dialogs.
 */
#include "app/uikit/ListCtrl.h"

#include <QScrollBar>
#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "app/ui/Dialog.h"
#include "app/ui/UiText.h"
#include "app/uikit/TreeCtrl.h"

namespace {

constexpr int kScrollBarWidth = 16;
constexpr COLORREF kHeaderFace = 0xF0F0F0;
constexpr COLORREF kHeaderLine = 0xA0A0A0;
constexpr COLORREF kGridLine = 0xE0E0E0;

}  // namespace

CListCtrl::CListCtrl() {
  setFocusPolicy(Qt::ClickFocus);
  vscroll_ = new QScrollBar(Qt::Vertical, this);
  vscroll_->hide();
  QObject::connect(vscroll_, &QScrollBar::valueChanged, this, [this](int v) {
    // SyncScroll sets the bar's value itself while syncing_ is true; without the check that would
    // come back here as if the user had scrolled.
    if (!syncing_) SetTop(v);
  });
}

CListCtrl::~CListCtrl() = default;

BOOL CListCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(nullptr, style | WS_CHILD, rect, parent, id);
}

DWORD CListCtrl::SetExtendedStyle(DWORD exStyle) {
  const DWORD prev = exStyle_;
  exStyle_ = exStyle;
  Invalidate();
  return prev;
}

int CListCtrl::InsertColumn(int col, const char* heading, int format, int width) {
  Column c;
  c.heading = heading ? heading : "";
  c.format = format;
  // A negative width stands for the default of 100 pixels.
  c.width = width < 0 ? 100 : width;
  col = std::clamp(col, 0, int(columns_.size()));
  // A source is asked by column position, so keyed rows have to be copied while the positions
  // still match. After the insertion, the source's column 1 would turn up under whatever heading
  // moved there.
  TakeSourceTexts();
  columns_.insert(columns_.begin() + col, c);
  // A row with fewer texts than col needs no gap, since missing texts read as empty.
  for (Row& r : rows_)
    if (int(r.texts.size()) > col) r.texts.insert(r.texts.begin() + col, std::string());
  Invalidate();
  return col;
}

BOOL CListCtrl::DeleteColumn(int col) {
  if (col < 0 || col >= int(columns_.size())) return FALSE;
  // Copied before the erase, so the deleted column's text can be removed from each row and the
  // later ones move left.
  TakeSourceTexts();
  columns_.erase(columns_.begin() + col);
  for (Row& r : rows_)
    if (int(r.texts.size()) > col) r.texts.erase(r.texts.begin() + col);
  Invalidate();
  return TRUE;
}

BOOL CListCtrl::SetColumnWidth(int col, int width) {
  if (col < 0 || col >= int(columns_.size())) return FALSE;
  columns_[size_t(col)].width = std::max(0, width);
  Invalidate();
  return TRUE;
}

int CListCtrl::GetColumnWidth(int col) const {
  if (col < 0 || col >= int(columns_.size())) return 0;
  return columns_[size_t(col)].width;
}

int CListCtrl::InsertItem(int index, const char* text) {
  return InsertItem(LVIF_TEXT, index, text, 0, 0, 0, 0);
}

int CListCtrl::InsertItem(UINT mask, int index, const char* text, UINT state, UINT stateMask, int,
                          LPARAM lParam) {
  Row r;
  // The first text is stored even when it is empty, so a row made here has column 0.
  r.texts.push_back((mask & LVIF_TEXT) && text ? text : "");
  if (mask & LVIF_PARAM) r.data = DWORD_PTR(lParam);
  // The state goes in directly, without an LVN_ITEMCHANGED to the parent.
  if (mask & LVIF_STATE) r.state = state & stateMask;
  index = std::clamp(index, 0, int(rows_.size()));
  rows_.insert(rows_.begin() + index, r);
  // Keeps the anchor on the same row: with the anchor at 3, an insertion at 3 or above moves it to
  // 4. An anchor of -1 stays as it is.
  if (anchor_ >= index) ++anchor_;
  SyncScroll();
  Invalidate();
  return index;
}

BOOL CListCtrl::DeleteItem(int index) {
  if (index < 0 || index >= int(rows_.size())) return FALSE;
  rows_.erase(rows_.begin() + index);
  if (anchor_ == index) anchor_ = -1;
  else if (anchor_ > index) --anchor_;
  // Fewer rows can make the old top too large: with 10 rows, 4 to a page and top 6, deleting one
  // row brings top to 5. SetTop returns early when top is unchanged, so SyncScroll is still needed
  // for the bar's new range.
  SetTop(top_);
  SyncScroll();
  Invalidate();
  return TRUE;
}

BOOL CListCtrl::DeleteAllItems() {
  rows_.clear();
  // No keyed rows are left, so the list lets go of its share of the source.
  source_.reset();
  anchor_ = -1;
  top_ = 0;
  SyncScroll();
  Invalidate();
  return TRUE;
}

// Adds the whole batch with one scroll update and one repaint. Texts beyond the last column are
// dropped, and rows without an entry in data get 0.
void CListCtrl::AppendRows(std::vector<std::vector<std::string>> texts, const std::vector<DWORD_PTR>& data) {
  if (texts.empty()) return;
  // Counts at least one column, so that a row keeps its first text before columns exist.
  const size_t columns = size_t(std::max(1, GetColumnCount()));
  rows_.reserve(rows_.size() + texts.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    Row r;
    r.texts = std::move(texts[i]);
    if (r.texts.empty()) r.texts.emplace_back();
    if (r.texts.size() > columns) r.texts.resize(columns);
    r.data = i < data.size() ? data[i] : 0;
    rows_.push_back(std::move(r));
  }
  SyncScroll();
  Invalidate();
}

void CListCtrl::AppendSourceRows(std::shared_ptr<const IListRowSource> source, const std::vector<size_t>& keys,
                                 const std::vector<DWORD_PTR>& data) {
  if (keys.empty() || !source) return;
  // The list holds one source at a time. Rows keyed to the old one are copied out first, or their
  // keys would be looked up in the new one.
  if (source_ != source) TakeSourceTexts();
  source_ = std::move(source);
  rows_.reserve(rows_.size() + keys.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    Row r;
    // A source must not use kOwnTexts as a key, because that value marks a row that holds its own
    // texts.
    r.key = keys[i];
    r.data = i < data.size() ? data[i] : 0;
    rows_.push_back(std::move(r));
  }
  SyncScroll();
  Invalidate();
}

// Gives an empty string for a column out of range, whichever way the row keeps its texts.
std::string CListCtrl::RowText(const Row& r, size_t column) const {
  if (r.key != kOwnTexts)
    return source_ && column < size_t(std::max(1, GetColumnCount())) ? source_->RowText(r.key, int(column))
                                                                      : std::string();
  return column < r.texts.size() ? r.texts[column] : std::string();
}

void CListCtrl::TakeTexts(Row& r) const {
  if (r.key == kOwnTexts) return;
  const size_t columns = size_t(std::max(1, GetColumnCount()));
  r.texts.resize(columns);
  for (size_t c = 0; c < columns; ++c) r.texts[c] = RowText(r, c);
  // Set last, because RowText reaches the source through the key while the texts are being copied.
  r.key = kOwnTexts;
}

void CListCtrl::TakeSourceTexts() {
  if (!source_) return;
  for (Row& r : rows_) TakeTexts(r);
  // Released only after the loop, which still reads from it.
  source_.reset();
}

BOOL CListCtrl::SetItemText(int index, int subItem, const char* text) {
  if (index < 0 || index >= int(rows_.size()) || subItem < 0 || subItem >= std::max(1, GetColumnCount()))
    return FALSE;
  Row& r = rows_[size_t(index)];
  // Turns just this row into one with its own texts, so the edit stays in the list and the other
  // keyed rows go on reading the source.
  TakeTexts(r);
  if (int(r.texts.size()) <= subItem) r.texts.resize(size_t(subItem) + 1);
  r.texts[size_t(subItem)] = text ? text : "";
  Invalidate();
  return TRUE;
}

std::string CListCtrl::GetItemText(int index, int subItem) const {
  if (index < 0 || index >= int(rows_.size()) || subItem < 0) return std::string();
  return RowText(rows_[size_t(index)], size_t(subItem));
}

BOOL CListCtrl::SetItemData(int index, DWORD_PTR data) {
  if (index < 0 || index >= int(rows_.size())) return FALSE;
  rows_[size_t(index)].data = data;
  return TRUE;
}

DWORD_PTR CListCtrl::GetItemData(int index) const {
  if (index < 0 || index >= int(rows_.size())) return 0;
  return rows_[size_t(index)].data;
}

// Sends nothing when the state is the same, so callers can set states freely. The structure lives
// on the stack, which works because SendMessage returns only after the parent has handled it.
void CListCtrl::NotifyChanged(int item, UINT oldState, UINT newState) {
  if (oldState == newState) return;
  NMLISTVIEW nm{};
  nm.hdr.hwndFrom = m_hWnd;
  nm.hdr.idFrom = UINT_PTR(GetDlgCtrlID());
  nm.hdr.code = LVN_ITEMCHANGED;
  nm.iItem = item;
  nm.iSubItem = 0;
  nm.uOldState = oldState;
  nm.uNewState = newState;
  nm.uChanged = LVIF_STATE;
  nm.lParam = LPARAM(GetItemData(item));
  CWnd* parent = GetParent();
  if (parent && parent->m_hWnd)
    parent->SendMessage(WM_NOTIFY, WPARAM(GetDlgCtrlID()), reinterpret_cast<LPARAM>(&nm));
}

// Changes just the bits in mask; index -1 applies the change to each row.
BOOL CListCtrl::SetItemState(int index, UINT state, UINT mask) {
  auto apply = [&](int i) {
    Row& r = rows_[size_t(i)];
    const UINT before = r.state;
    r.state = (r.state & ~mask) | (state & mask);
    if ((r.state & LVIS_FOCUSED) && !(before & LVIS_FOCUSED)) {
      // Only one row may have the focus. The previous one loses its bit here without a notice of
      // its own.
      for (size_t j = 0; j < rows_.size(); ++j)
        if (int(j) != i) rows_[j].state &= ~LVIS_FOCUSED;
    }
    NotifyChanged(i, before, r.state);
  };
  if (index == -1) {
    for (int i = 0; i < int(rows_.size()); ++i) apply(i);
  } else {
    if (index < 0 || index >= int(rows_.size())) return FALSE;
    // In a single-selection list the other rows are deselected first, so the parent hears of the
    // lost selection before the new one.
    if ((GetStyle() & LVS_SINGLESEL) && (state & mask & LVIS_SELECTED)) {
      for (int i = 0; i < int(rows_.size()); ++i)
        if (i != index && (rows_[size_t(i)].state & LVIS_SELECTED)) {
          const UINT before = rows_[size_t(i)].state;
          rows_[size_t(i)].state &= ~LVIS_SELECTED;
          NotifyChanged(i, before, rows_[size_t(i)].state);
        }
    }
    apply(index);
  }
  Invalidate();
  return TRUE;
}

UINT CListCtrl::GetItemState(int index, UINT mask) const {
  if (index < 0 || index >= int(rows_.size())) return 0;
  return rows_[size_t(index)].state & mask;
}

// The search begins after start, so -1 begins at row 0. With both flags set, a row must be
// selected and focused to count.
int CListCtrl::GetNextItem(int start, UINT flags) const {
  for (int i = std::max(0, start + 1); i < int(rows_.size()); ++i) {
    const UINT s = rows_[size_t(i)].state;
    if (flags == LVNI_ALL) return i;
    if ((flags & LVNI_SELECTED) && !(s & LVIS_SELECTED)) continue;
    if ((flags & LVNI_FOCUSED) && !(s & LVIS_FOCUSED)) continue;
    return i;
  }
  return -1;
}

UINT CListCtrl::GetSelectedCount() const {
  UINT n = 0;
  for (const Row& r : rows_)
    if (r.state & LVIS_SELECTED) ++n;
  return n;
}

POSITION CListCtrl::GetFirstSelectedItemPosition() const {
  const int first = GetNextItem(-1, LVNI_SELECTED);
  // A POSITION is the row index plus 1, because 0 has to mean the end.
  return first < 0 ? 0 : POSITION(first + 1);
}

// With rows 2 and 5 selected, pos starts at 3; the first call returns 2 and sets pos to 6, the
// second returns 5 and sets it to 0. The next row is fixed during the call, so deleting rows
// between calls would make pos point at a different one.
int CListCtrl::GetNextSelectedItem(POSITION& pos) const {
  const int current = int(pos) - 1;
  const int next = GetNextItem(current, LVNI_SELECTED);
  pos = next < 0 ? 0 : POSITION(next + 1);
  return current;
}

int CListCtrl::GetHeaderHeight() const {
  if (GetStyle() & LVS_NOCOLUMNHEADER) return 0;
  const CFont* f = GetFont();
  // The header is 6 pixels taller than the font's cell, or 18 when no font is set.
  return (f ? f->GetCellHeight() : 12) + 6;
}

int CListCtrl::GetCountPerPage() const {
  CRect rc;
  GetClientRect(&rc);
  // Counts whole rows only: a client height of 200 with a header of 18 and rows of 16 gives 182 /
  // 16 = 11.
  return std::max(0, (rc.Height() - GetHeaderHeight()) / std::max(1, rowHeight_));
}

void CListCtrl::SetTop(int top) {
  // The last page stays full: 20 rows with 11 to a page allow a top of at most 9.
  const int maxTop = std::max(0, int(rows_.size()) - GetCountPerPage());
  top = std::clamp(top, 0, maxTop);
  // A caller that changed the rows or the size has to call SyncScroll itself, since an unchanged
  // top ends here.
  if (top == top_) return;
  top_ = top;
  SyncScroll();
  Invalidate();
}

void CListCtrl::SyncScroll() {
  // Does nothing before the window exists, or when called from within its own changes to the bar.
  if (!vscroll_ || syncing_ || !m_hWnd) return;
  syncing_ = true;
  const int perPage = GetCountPerPage();
  const int maxTop = std::max(0, int(rows_.size()) - perPage);
  // The bar is shown only when the rows do not fit on one page.
  vscroll_->setVisible(maxTop > 0);
  if (maxTop > 0) {
    CRect rc;
    GetClientRect(&rc);
    const int header = GetHeaderHeight();
    vscroll_->setGeometry(rc.right - kScrollBarWidth, header, kScrollBarWidth, rc.Height() - header);
    vscroll_->setRange(0, maxTop);
    vscroll_->setPageStep(std::max(1, perPage));
    vscroll_->setValue(top_);
  }
  syncing_ = false;
}

BOOL CListCtrl::EnsureVisible(int index, BOOL) {
  if (index < 0 || index >= int(rows_.size())) return FALSE;
  const int perPage = std::max(1, GetCountPerPage());
  if (index < top_) SetTop(index);
  else if (index >= top_ + perPage) SetTop(index - perPage + 1);
  return TRUE;
}

BOOL CListCtrl::GetItemRect(int index, RECT* rc, UINT) const {
  if (!rc || index < 0 || index >= int(rows_.size())) return FALSE;
  CRect client;
  GetClientRect(&client);
  int width = 0;
  for (const Column& c : columns_) width += c.width;
  // Rows scrolled off the top get a position above the list's first row: with top 5, a header of
  // 18 and rows of 16, row 3 starts at 18 - 32 = -14.
  const int top = GetHeaderHeight() + (index - top_) * rowHeight_;
  *rc = RECT{0, top, std::max(width, 1), top + rowHeight_};
  return TRUE;
}

int CListCtrl::HitTest(CPoint point, UINT* flags) const {
  if (flags) *flags = LVHT_NOWHERE;
  const int header = GetHeaderHeight();
  if (point.y < header || point.x < 0) return -1;
  // With top 5, a header of 18 and rows of 16, y 50 is row 5 + 32 / 16 = 7.
  const int index = top_ + (point.y - header) / std::max(1, rowHeight_);
  if (index >= int(rows_.size())) return -1;
  int width = 0;
  for (const Column& c : columns_) width += c.width;
  const bool fullRow = (exStyle_ & LVS_EX_FULLROWSELECT) != 0;
  // Without full-row selection only the first column reacts, matching the width that Paint
  // highlights.
  const int reach = fullRow ? width : (columns_.empty() ? width : columns_[0].width);
  if (point.x >= reach) return -1;
  if (flags) *flags = LVHT_ONITEMLABEL;
  return index;
}

void CListCtrl::SetFont(CFont* font, BOOL redraw) {
  CWnd::SetFont(font, redraw);
  Remeasure();
}

// The base gives no height, so Remeasure falls back to the font. A subclass that returns TRUE with
// a height above 0 sets the row height instead.
BOOL CListCtrl::MeasureRow(MEASUREITEMSTRUCT*) { return FALSE; }

void CListCtrl::Remeasure() {
  MEASUREITEMSTRUCT mis{};
  mis.CtlType = ODT_LISTVIEW;
  mis.CtlID = UINT(GetDlgCtrlID());
  if (MeasureRow(&mis) && mis.itemHeight > 0) {
    rowHeight_ = int(mis.itemHeight);
  } else {
    const CFont* f = GetFont();
    rowHeight_ = (f ? f->GetCellHeight() : 12) + 4;
  }
  SyncScroll();
  Invalidate();
}

LRESULT CListCtrl::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  // Any change of position or size measures the rows again and goes no further.
  // CListCtrlEx::SetFont sends this message for that effect.
  if (msg == WM_WINDOWPOSCHANGED) {
    Remeasure();
    return 0;
  }
  return CWnd::WindowProc(msg, wParam, lParam);
}

void CListCtrl::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  // A taller window fits more rows and so lowers the largest top; the list is pulled down to fill
  // the page. SyncScroll then places the bar even if top did not move.
  SetTop(top_);
  SyncScroll();
}

LRESULT CListCtrl::Notify(UINT code, int item, int subItem, CPoint point, UINT keys) {
  NMITEMACTIVATE nm{};
  nm.hdr.hwndFrom = m_hWnd;
  nm.hdr.idFrom = UINT_PTR(GetDlgCtrlID());
  nm.hdr.code = code;
  nm.iItem = item;
  nm.iSubItem = subItem;
  nm.ptAction = point;
  nm.uKeyFlags = keys;
  // item may be -1 for a click beside the rows, and the data is then 0.
  nm.lParam = LPARAM(GetItemData(item));
  CWnd* parent = GetParent();
  if (!parent || !parent->m_hWnd) return 0;
  return parent->SendMessage(WM_NOTIFY, WPARAM(GetDlgCtrlID()), reinterpret_cast<LPARAM>(&nm));
}

void CListCtrl::SelectRow(int index, UINT keys) {
  const bool single = (GetStyle() & LVS_SINGLESEL) != 0;
  if (index < 0) {
    // A plain click on empty space clears the selection; with Ctrl or Shift held it is kept.
    if (!(keys & (MK_CONTROL | MK_SHIFT))) SetItemState(-1, 0, LVIS_SELECTED);
    return;
  }
  if (!single && (keys & MK_CONTROL)) {
    // Ctrl flips this row alone and makes it the start of the next Shift range.
    SetItemState(index, GetItemState(index, LVIS_SELECTED) ^ LVIS_SELECTED, LVIS_SELECTED);
    SetItemState(index, LVIS_FOCUSED, LVIS_FOCUSED);
    anchor_ = index;
    return;
  }
  // The anchor stays where it is, so a further Shift click spans from the same row: with the
  // anchor at 4, clicking 7 selects 4 to 7, and then clicking 2 selects 2 to 4. Without an anchor
  // this falls through to a plain selection.
  if (!single && (keys & MK_SHIFT) && anchor_ >= 0) {
    const int lo = std::min(anchor_, index), hi = std::max(anchor_, index);
    for (int i = 0; i < int(rows_.size()); ++i)
      SetItemState(i, (i >= lo && i <= hi) ? LVIS_SELECTED : 0, LVIS_SELECTED);
    SetItemState(index, LVIS_FOCUSED, LVIS_FOCUSED);
    return;
  }
  for (int i = 0; i < int(rows_.size()); ++i)
    if (i != index) SetItemState(i, 0, LVIS_SELECTED);
  SetItemState(index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  anchor_ = index;
}

void CListCtrl::OnLButtonDown(UINT flags, CPoint point) {
  if (!hasFocus()) SetFocus();
  if (point.y < GetHeaderHeight()) {
    int x = 0;
    for (int c = 0; c < int(columns_.size()); ++c) {
      // x is the right edge of column c. With widths 80 and 60, a press at 100 belongs to column
      // 1, and one at 140 or beyond sends nothing.
      x += columns_[size_t(c)].width;
      if (point.x < x) {
        NMLISTVIEW nm{};
        nm.hdr.hwndFrom = m_hWnd;
        nm.hdr.idFrom = UINT_PTR(GetDlgCtrlID());
        nm.hdr.code = LVN_COLUMNCLICK;
        nm.iItem = -1;
        nm.iSubItem = c;
        if (CWnd* parent = GetParent())
          parent->SendMessage(WM_NOTIFY, WPARAM(GetDlgCtrlID()), reinterpret_cast<LPARAM>(&nm));
        break;
      }
    }
    return;
  }
  const int index = HitTest(point);
  // Selected before the notice, so a handler of NM_CLICK finds the new selection in place.
  SelectRow(index, flags);
  Notify(NM_CLICK, index, 0, point, flags);
}

void CListCtrl::OnLButtonDblClk(UINT flags, CPoint point) {
  Notify(NM_DBLCLK, HitTest(point), 0, point, flags);
}

void CListCtrl::OnRButtonDown(UINT flags, CPoint point) {
  if (!hasFocus()) SetFocus();
  const int index = HitTest(point);
  // A right press on a selected row keeps the whole selection for a command on all of it. On
  // another row it selects that one, and on empty space it changes nothing.
  if (index >= 0 && !GetItemState(index, LVIS_SELECTED)) SelectRow(index, 0);
  Notify(NM_RCLICK, index, 0, point, flags);
}

BOOL CListCtrl::OnMouseWheel(UINT, short delta, CPoint) {
  // 120 is one notch of the wheel and moves three rows; turning towards the user gives a negative
  // delta and so a larger top.
  SetTop(top_ - 3 * (delta / 120));
  return TRUE;
}

void CListCtrl::OnKeyDown(UINT ch, UINT, UINT) {
  // With no focused row this is -1, and both Down and Up lead to row 0. In an empty list the range
  // check below stops each of the keys.
  const int focus = GetNextItem(-1, LVNI_FOCUSED);
  int to = -1;
  if (ch == VK_DOWN) to = std::min(int(rows_.size()) - 1, focus + 1);
  else if (ch == VK_UP) to = std::max(0, focus - 1);
  else if (ch == VK_HOME) to = 0;
  else if (ch == VK_END) to = int(rows_.size()) - 1;
  if (to < 0 || to >= int(rows_.size())) return;
  SelectRow(to, 0);
  EnsureVisible(to);
}

void CListCtrl::OnChar(UINT ch, UINT, UINT) {
  // The characters arrive one byte at a time and are matched against the text in column 0. A
  // negative result leaves the selection as it is.
  const int to = typeAhead_.TypeByte(static_cast<unsigned char>(ch), GetNextItem(-1, LVNI_FOCUSED),
                                     GetItemCount(), [this](int row) {
                                       return AnsiToQString(GetItemText(row, 0));
                                     });
  if (to < 0) return;
  SelectRow(to, 0);
  EnsureVisible(to);
}

void CListCtrl::OnPaint() { PaintBuffered(this, [this](CDC& dc) { Paint(dc); }); }

void CListCtrl::Paint(CDC& dc) {
  CRect client;
  GetClientRect(&client);
  CRect rc = client;
  // isHidden() reports the bar's own state, even while a parent window is not shown.
  if (vscroll_ && !vscroll_->isHidden()) rc.right -= kScrollBarWidth;
  dc.FillSolidRect(rc, 0xFFFFFF);
  if (GetFont()) dc.SelectObject(GetFont());
  dc.SetBkMode(TRANSPARENT);
  const int header = GetHeaderHeight();
  if (header > 0) {
    // The scroll bar starts below the header, which runs the full width.
    dc.FillSolidRect(CRect(client.left, 0, client.right, header), kHeaderFace);
    dc.FillSolidRect(CRect(client.left, header - 1, client.right, header), kHeaderLine);
    int x = 0;
    dc.SetTextColor(0);
    for (const Column& c : columns_) {
      CRect t(x + 4, 0, x + c.width - 4, header);
      dc.DrawText(c.heading, &t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
      x += c.width;
      dc.FillSolidRect(CRect(x - 1, 2, x, header - 2), kHeaderLine);
    }
  }
  // With LVS_SHOWSELALWAYS the selection keeps its highlight colour without the focus; otherwise
  // it turns to the button face colour.
  const bool focus = hasFocus() || (GetStyle() & LVS_SHOWSELALWAYS);
  const bool fullRow = (exStyle_ & LVS_EX_FULLROWSELECT) != 0;
  // One more than the whole rows, for the row cut off at the bottom edge.
  const int perPage = GetCountPerPage() + 1;
  int total = 0;
  for (const Column& c : columns_) total += c.width;
  for (int i = top_; i < int(rows_.size()) && i < top_ + perPage; ++i) {
    const Row& r = rows_[size_t(i)];
    const int y = header + (i - top_) * rowHeight_;
    const bool selected = (r.state & LVIS_SELECTED) != 0;
    if (selected) {
      const int right = fullRow ? total : (columns_.empty() ? total : columns_[0].width);
      dc.FillSolidRect(CRect(0, y, right, y + rowHeight_),
                       focus ? GetSysColor(COLOR_HIGHLIGHT) : GetSysColor(COLOR_BTNFACE));
    }
    int x = 0;
    for (size_t c = 0; c < columns_.size(); ++c) {
      // The light text colour is used only in cells that have the highlight behind them.
      const bool hilite = selected && focus && (fullRow || c == 0);
      dc.SetTextColor(hilite ? GetSysColor(COLOR_HIGHLIGHTTEXT) : GetSysColor(COLOR_WINDOWTEXT));
      CRect t(x + 4, y, x + columns_[c].width - 2, y + rowHeight_);
      UINT align = columns_[c].format == LVCFMT_RIGHT ? DT_RIGHT
                   : columns_[c].format == LVCFMT_CENTER ? DT_CENTER : DT_LEFT;
      // A row with its own texts may have fewer than there are columns; the remaining cells stay
      // blank.
      if (r.key != kOwnTexts || c < r.texts.size())
        dc.DrawText(RowText(r, c), &t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS | align);
      x += columns_[c].width;
    }
    if (exStyle_ & LVS_EX_GRIDLINES) {
      dc.FillSolidRect(CRect(0, y + rowHeight_ - 1, total, y + rowHeight_), kGridLine);
    }
  }
  if (exStyle_ & LVS_EX_GRIDLINES) {
    int x = 0;
    // The vertical lines end with the last row drawn: 20 rows, top 5 and perPage 12 give min(20,
    // 17) - 5 = 12 rows. They come after the rows, so the selection does not cover them.
    const int bottom = header + (std::min(int(rows_.size()), top_ + perPage) - top_) * rowHeight_;
    for (const Column& c : columns_) {
      x += c.width;
      dc.FillSolidRect(CRect(x - 1, header, x, bottom), kGridLine);
    }
  }
}

// ---------------------------------------------------------------- CListCtrlEx

CListCtrlEx::CListCtrlEx() = default;

CListCtrlEx::~CListCtrlEx() = default;

void CListCtrlEx::SetFont(CFont* font, BOOL redraw) {
  // Goes past CListCtrl::SetFont; the message sent below does the measuring. Without a window the
  // function stops early, and the rows are measured on a later WM_WINDOWPOSCHANGED.
  CWnd::SetFont(font, redraw);
  if (!m_hWnd) return;
  CRect rc;
  CWnd::GetClientRect(&rc);
  WINDOWPOS wp{};
  wp.hwnd = m_hWnd;
  wp.cx = rc.Width();
  wp.cy = rc.Height();
  wp.flags = SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER;  // 0x216
  SendMessage(WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
}

// Makes a row exactly as high as the font, without the 4 pixels that Remeasure adds otherwise.
// lfHeight is negative when it gives the character height, so -12 becomes 12; a height of 0
// returns FALSE and leaves the choice to Remeasure.
BOOL CListCtrlEx::MeasureRow(MEASUREITEMSTRUCT* mis) {
  const CFont* font = GetFont();
  if (!font || !mis) return FALSE;
  LOGFONT lf;
  font->GetLogFont(&lf);
  mis->itemHeight = UINT(std::abs(lf.lfHeight));
  return mis->itemHeight > 0;
}

// Ties the class names used in dialog templates to functions that make the controls. Further calls
// do nothing, also from other threads. A list in a template becomes a plain CListCtrl, not a
// CListCtrlEx.
void RegisterKitControlClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterControlClass("SysListView32", [](const DialogItemTemplate&) -> CWnd* { return new CListCtrl; });
    RegisterControlClass("SysTreeView32", [](const DialogItemTemplate&) -> CWnd* { return new CTreeCtrl; });
  });
}
