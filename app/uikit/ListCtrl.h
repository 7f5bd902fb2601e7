// CListCtrl: the list-view control in report view, painted here: a header
// row of columns, rows of texts with item data, single or multiple
// selection, full-row select and grid lines, scrolling by rows. It reports
// to its parent with WM_NOTIFY: NM_CLICK, NM_DBLCLK, NM_RCLICK
// (NMITEMACTIVATE), LVN_ITEMCHANGED (NMLISTVIEW) and LVN_COLUMNCLICK.
// Dialog templates make it from the class name "SysListView32".
//
// Typing selects the next row whose first column begins with what was typed
// (ListSearch.h's TypeAhead): a pause starts a new search, the same letter
// again steps to the next row with that letter.
//
// CListCtrlEx: the chat-history dialog's lists, whose row height follows
// their font.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/ui/ListSearch.h"
#include "app/ui/Menu.h"
#include "app/ui/Wnd.h"

class QScrollBar;

using DWORD_PTR = uintptr_t;

constexpr DWORD LVS_REPORT = 0x0001;
constexpr DWORD LVS_SINGLESEL = 0x0004;
constexpr DWORD LVS_SHOWSELALWAYS = 0x0008;
constexpr DWORD LVS_OWNERDRAWFIXED = 0x0400;
constexpr DWORD LVS_NOCOLUMNHEADER = 0x4000;
constexpr DWORD LVS_EX_GRIDLINES = 0x0001;
constexpr DWORD LVS_EX_FULLROWSELECT = 0x0020;

constexpr UINT LVIS_FOCUSED = 0x0001;
constexpr UINT LVIS_SELECTED = 0x0002;
constexpr UINT LVNI_ALL = 0x0000;
constexpr UINT LVNI_FOCUSED = 0x0001;
constexpr UINT LVNI_SELECTED = 0x0002;
constexpr UINT LVIF_TEXT = 0x0001;
constexpr UINT LVIF_STATE = 0x0008;
constexpr UINT LVIF_PARAM = 0x0004;
constexpr int LVCFMT_LEFT = 0;
constexpr int LVCFMT_RIGHT = 1;
constexpr int LVCFMT_CENTER = 2;
constexpr UINT LVHT_NOWHERE = 0x0001;
constexpr UINT LVHT_ONITEMLABEL = 0x0004;

constexpr UINT LVN_ITEMCHANGED = UINT(-101);
constexpr UINT LVN_COLUMNCLICK = UINT(-108);
constexpr UINT ODT_LISTVIEW = 102;

struct NMLISTVIEW {
  NMHDR hdr;
  int iItem;
  int iSubItem;
  UINT uNewState;
  UINT uOldState;
  UINT uChanged;
  POINT ptAction;
  LPARAM lParam;
};

struct NMITEMACTIVATE {
  NMHDR hdr;
  int iItem;
  int iSubItem;
  UINT uNewState;
  UINT uOldState;
  UINT uChanged;
  POINT ptAction;
  LPARAM lParam;
  UINT uKeyFlags;
};

struct WINDOWPOS {
  HWND hwnd;
  HWND hwndInsertAfter;
  int x, y, cx, cy;
  UINT flags;
};

// Where the texts of rows appended by CListCtrl::AppendSourceRows come
// from: such a row holds a key, and its column texts are read here when they
// are wanted (painting, GetItemText, typing), so that a long list costs no
// text until it shows. The texts of a key must not change while rows name it.
class IListRowSource {
 public:
  virtual ~IListRowSource() = default;
  virtual std::string RowText(size_t key, int column) const = 0;
};

// MFC's iteration over selected rows.
using POSITION = intptr_t;

class CListCtrl : public CWnd {
  Q_OBJECT

 public:
  CListCtrl();
  ~CListCtrl() override;

  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  using CWnd::Create;

  DWORD SetExtendedStyle(DWORD exStyle);
  DWORD GetExtendedStyle() const { return exStyle_; }

  // Columns.
  int InsertColumn(int col, const char* heading, int format = LVCFMT_LEFT, int width = -1);
  BOOL DeleteColumn(int col);
  int GetColumnCount() const { return int(columns_.size()); }
  BOOL SetColumnWidth(int col, int width);
  int GetColumnWidth(int col) const;

  // Rows.
  int InsertItem(int index, const char* text);
  int InsertItem(UINT mask, int index, const char* text, UINT state, UINT stateMask, int image,
                 LPARAM lParam);
  BOOL DeleteItem(int index);
  BOOL DeleteAllItems();
  // Appends rows at the end in one go, as InsertItem and SetItemText would
  // one by one: each with its column texts (the first is the item's own;
  // texts past the last column are dropped) and its item data (data may be
  // shorter: 0 for the rest). The scroll bar and the window follow once.
  void AppendRows(std::vector<std::vector<std::string>> texts, const std::vector<DWORD_PTR>& data);
  // Appends rows whose texts source gives by their keys, with their item
  // data (data may be shorter: 0 for the rest), as AppendRows with the same
  // texts would. The list keeps source while rows name it; rows of another
  // source take their texts in first. SetItemText and column changes give a
  // row texts of its own.
  void AppendSourceRows(std::shared_ptr<const IListRowSource> source, const std::vector<size_t>& keys,
                        const std::vector<DWORD_PTR>& data);
  int GetItemCount() const { return int(rows_.size()); }
  BOOL SetItemText(int index, int subItem, const char* text);
  std::string GetItemText(int index, int subItem) const;
  BOOL SetItemData(int index, DWORD_PTR data);
  DWORD_PTR GetItemData(int index) const;
  BOOL SetItemState(int index, UINT state, UINT mask);
  UINT GetItemState(int index, UINT mask) const;
  // LVNI_SELECTED or LVNI_FOCUSED after start (-1: from the first).
  int GetNextItem(int start, UINT flags) const;
  UINT GetSelectedCount() const;
  POSITION GetFirstSelectedItemPosition() const;
  int GetNextSelectedItem(POSITION& pos) const;
  BOOL EnsureVisible(int index, BOOL partialOK = FALSE);
  int GetTopIndex() const { return top_; }
  int GetCountPerPage() const;
  BOOL GetItemRect(int index, RECT* rc, UINT code = 0) const;
  int HitTest(CPoint point, UINT* flags = nullptr) const;
  int GetRowHeight() const { return rowHeight_; }
  int GetHeaderHeight() const;

  void SetFont(CFont* font, BOOL redraw = TRUE);
  // Reflected WM_MEASUREITEM of owner-drawn rows: TRUE with the row height.
  virtual BOOL MeasureRow(MEASUREITEMSTRUCT* mis);
  void Paint(CDC& dc);

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void OnPaint() override;
  BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
  void OnSize(UINT type, int cx, int cy) override;
  void OnLButtonDown(UINT flags, CPoint point) override;
  void OnLButtonDblClk(UINT flags, CPoint point) override;
  void OnRButtonDown(UINT flags, CPoint point) override;
  BOOL OnMouseWheel(UINT flags, short delta, CPoint screenPoint) override;
  void OnKeyDown(UINT ch, UINT repeat, UINT flags) override;
  void OnChar(UINT ch, UINT repeat, UINT flags) override;

  void Remeasure();
  void SyncScroll();
  void SetTop(int top);
  LRESULT Notify(UINT code, int item, int subItem, CPoint point, UINT keys);
  void NotifyChanged(int item, UINT oldState, UINT newState);
  void SelectRow(int index, UINT keys);

  struct Column {
    std::string heading;
    int format = LVCFMT_LEFT;
    int width = 100;
  };
  static constexpr size_t kOwnTexts = size_t(-1);
  struct Row {
    std::vector<std::string> texts;
    DWORD_PTR data = 0;
    UINT state = 0;
    size_t key = kOwnTexts;  // else its texts come from source_
  };
  // A row's text of a column ("" past its texts).
  std::string RowText(const Row& r, size_t column) const;
  // The row takes its texts from source_ in.
  void TakeTexts(Row& r) const;
  // The rows that read source_ take their texts in; source_ goes.
  void TakeSourceTexts();
  std::vector<Column> columns_;
  std::vector<Row> rows_;
  std::shared_ptr<const IListRowSource> source_;
  DWORD exStyle_ = 0;
  int rowHeight_ = 16;
  int top_ = 0;
  int anchor_ = -1;
  QScrollBar* vscroll_ = nullptr;
  bool syncing_ = false;
  TypeAhead typeAhead_;
};

class CListCtrlEx : public CListCtrl {
  Q_OBJECT

 public:
  CListCtrlEx();
  ~CListCtrlEx() override;
  // After a font change the rows are measured again (the control is told
  // its size changed).
  void SetFont(CFont* font, BOOL redraw = TRUE);
  // The row height is the font's height.
  BOOL MeasureRow(MEASUREITEMSTRUCT* mis) override;
};

// Registers "SysListView32" and "SysTreeView32" for dialog templates (once).
void RegisterKitControlClasses();
