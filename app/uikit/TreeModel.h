// The tree control's model: items, their order, their state and the row
// geometry, with the interface of the Windows tree control (item handles,
// item data, image and selected-image pairs, insertion first, last, sorted or
// after a sibling, expanding and collapsing, every next-item code, item
// rectangles, hit tests, caret and drop target, sorting with a callback,
// scrolling by rows and keyboard navigation).
//
// It has no window: CTreeCtrl (TreeCtrl.h) puts it under a painted Qt view,
// and tests drive it directly. What a window supplies (its style, client
// size, the width of a text, the size of its image list, repainting and the
// notifications to the parent) comes through the virtual hooks at the end.
//
// Handles are never reused: a handle of a deleted item stays dead, and every
// operation given a dead or foreign handle fails (FALSE or null) instead of
// touching memory.
//
// Geometry (client coordinates; rows are the expanded items in tree order):
// - row r spans y = (r - first visible row) * item height, one item height;
// - an item at level L (0 for top-level items) has its button column at
//   [x - indent, x) where x = (L + root) * indent and root is 1 with
//   TVS_LINESATROOT (and lines or buttons), else 0; a top-level item without
//   root lines has no button column;
// - its image at [x, x + image width) when the normal image list is set;
// - its label (the text rectangle) from x + image width + 3 (x without an
//   image list), as wide as the text plus 4 (the text starts 2 pixels in).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/ui/WinTypes.h"

struct _TREEITEM;
using HTREEITEM = _TREEITEM*;

inline HTREEITEM const TVI_ROOT = reinterpret_cast<HTREEITEM>(intptr_t(-0x10000));
inline HTREEITEM const TVI_FIRST = reinterpret_cast<HTREEITEM>(intptr_t(-0x0FFFF));
inline HTREEITEM const TVI_LAST = reinterpret_cast<HTREEITEM>(intptr_t(-0x0FFFE));
inline HTREEITEM const TVI_SORT = reinterpret_cast<HTREEITEM>(intptr_t(-0x0FFFD));

using DWORD_PTR = uintptr_t;

// Styles.
constexpr DWORD TVS_HASBUTTONS = 0x0001;
constexpr DWORD TVS_HASLINES = 0x0002;
constexpr DWORD TVS_LINESATROOT = 0x0004;
constexpr DWORD TVS_EDITLABELS = 0x0008;
constexpr DWORD TVS_DISABLEDRAGDROP = 0x0010;
constexpr DWORD TVS_SHOWSELALWAYS = 0x0020;
constexpr DWORD TVS_NOTOOLTIPS = 0x0080;
constexpr DWORD TVS_CHECKBOXES = 0x0100;
constexpr DWORD TVS_TRACKSELECT = 0x0200;
constexpr DWORD TVS_SINGLEEXPAND = 0x0400;
constexpr DWORD TVS_FULLROWSELECT = 0x1000;
constexpr DWORD TVS_NOSCROLL = 0x2000;
constexpr DWORD TVS_NONEVENHEIGHT = 0x4000;
constexpr DWORD TVS_NOHSCROLL = 0x8000;

// Item mask bits.
constexpr UINT TVIF_TEXT = 0x0001;
constexpr UINT TVIF_IMAGE = 0x0002;
constexpr UINT TVIF_PARAM = 0x0004;
constexpr UINT TVIF_STATE = 0x0008;
constexpr UINT TVIF_HANDLE = 0x0010;
constexpr UINT TVIF_SELECTEDIMAGE = 0x0020;
constexpr UINT TVIF_CHILDREN = 0x0040;

// Item states.
constexpr UINT TVIS_SELECTED = 0x0002;
constexpr UINT TVIS_CUT = 0x0004;
constexpr UINT TVIS_DROPHILITED = 0x0008;
constexpr UINT TVIS_BOLD = 0x0010;
constexpr UINT TVIS_EXPANDED = 0x0020;
constexpr UINT TVIS_EXPANDEDONCE = 0x0040;
constexpr UINT TVIS_EXPANDPARTIAL = 0x0080;
constexpr UINT TVIS_OVERLAYMASK = 0x0F00;
constexpr UINT TVIS_STATEIMAGEMASK = 0xF000;
constexpr UINT TVIS_USERMASK = 0xF000;

// Next-item codes.
constexpr UINT TVGN_ROOT = 0x0000;
constexpr UINT TVGN_NEXT = 0x0001;
constexpr UINT TVGN_PREVIOUS = 0x0002;
constexpr UINT TVGN_PARENT = 0x0003;
constexpr UINT TVGN_CHILD = 0x0004;
constexpr UINT TVGN_FIRSTVISIBLE = 0x0005;
constexpr UINT TVGN_NEXTVISIBLE = 0x0006;
constexpr UINT TVGN_PREVIOUSVISIBLE = 0x0007;
constexpr UINT TVGN_DROPHILITE = 0x0008;
constexpr UINT TVGN_CARET = 0x0009;
constexpr UINT TVGN_LASTVISIBLE = 0x000A;
constexpr UINT TVGN_NEXTSELECTED = 0x000B;

// Expand codes.
constexpr UINT TVE_COLLAPSE = 0x0001;
constexpr UINT TVE_EXPAND = 0x0002;
constexpr UINT TVE_TOGGLE = 0x0003;
constexpr UINT TVE_EXPANDPARTIAL = 0x4000;
constexpr UINT TVE_COLLAPSERESET = 0x8000;

// Selection-change causes.
constexpr UINT TVC_UNKNOWN = 0x0000;
constexpr UINT TVC_BYMOUSE = 0x0001;
constexpr UINT TVC_BYKEYBOARD = 0x0002;

// Hit-test flags.
constexpr UINT TVHT_NOWHERE = 0x0001;
constexpr UINT TVHT_ONITEMICON = 0x0002;
constexpr UINT TVHT_ONITEMLABEL = 0x0004;
constexpr UINT TVHT_ONITEMSTATEICON = 0x0040;
constexpr UINT TVHT_ONITEM = TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMSTATEICON;
constexpr UINT TVHT_ONITEMINDENT = 0x0008;
constexpr UINT TVHT_ONITEMBUTTON = 0x0010;
constexpr UINT TVHT_ONITEMRIGHT = 0x0020;
constexpr UINT TVHT_ABOVE = 0x0100;
constexpr UINT TVHT_BELOW = 0x0200;
constexpr UINT TVHT_TORIGHT = 0x0400;
constexpr UINT TVHT_TOLEFT = 0x0800;

// Notification codes (the tree's, and the common ones it sends).
constexpr UINT NM_CLICK = UINT(-2);
constexpr UINT NM_DBLCLK = UINT(-3);
constexpr UINT NM_RETURN = UINT(-4);
constexpr UINT NM_RCLICK = UINT(-5);
constexpr UINT NM_RDBLCLK = UINT(-6);
constexpr UINT NM_SETFOCUS = UINT(-7);
constexpr UINT NM_KILLFOCUS = UINT(-8);
constexpr UINT TVN_SELCHANGING = UINT(-401);
constexpr UINT TVN_SELCHANGED = UINT(-402);
constexpr UINT TVN_ITEMEXPANDING = UINT(-405);
constexpr UINT TVN_ITEMEXPANDED = UINT(-406);
constexpr UINT TVN_BEGINDRAG = UINT(-407);
constexpr UINT TVN_BEGINRDRAG = UINT(-408);
constexpr UINT TVN_DELETEITEM = UINT(-409);
constexpr UINT TVN_KEYDOWN = UINT(-412);

// Image lists of the control.
constexpr int TVSIL_NORMAL = 0;
constexpr int TVSIL_STATE = 2;

struct TVITEM {
  UINT mask = 0;
  HTREEITEM hItem = nullptr;
  UINT state = 0;
  UINT stateMask = 0;
  char* pszText = nullptr;  // GBK; in: the text, out: a buffer of cchTextMax bytes
  int cchTextMax = 0;
  int iImage = 0;
  int iSelectedImage = 0;
  int cChildren = 0;
  LPARAM lParam = 0;
};

struct TVINSERTSTRUCT {
  HTREEITEM hParent = nullptr;
  HTREEITEM hInsertAfter = nullptr;
  TVITEM item;
};

// The sort callback: negative when the first item goes first.
using PFNTVCOMPARE = int (*)(LPARAM lParam1, LPARAM lParam2, LPARAM lParamSort);
struct TVSORTCB {
  HTREEITEM hParent = nullptr;
  PFNTVCOMPARE lpfnCompare = nullptr;
  LPARAM lParam = 0;
};

struct TVHITTESTINFO {
  POINT pt{0, 0};
  UINT flags = 0;
  HTREEITEM hItem = nullptr;
};

// One notification of the tree, before the window turns it into WM_NOTIFY.
struct TreeEvent {
  UINT code = 0;
  UINT action = 0;             // TVC_* for selection, TVE_* for expansion
  HTREEITEM itemOld = nullptr;
  HTREEITEM itemNew = nullptr;
  UINT stateOld = 0, stateNew = 0;
  LPARAM paramOld = 0, paramNew = 0;
  POINT pt{0, 0};              // drag point (TVN_BEGINDRAG)
  WORD vkey = 0;               // TVN_KEYDOWN
};

class TreeModel {
 public:
  TreeModel();
  virtual ~TreeModel();
  TreeModel(const TreeModel&) = delete;
  TreeModel& operator=(const TreeModel&) = delete;

  // ----- items -----
  HTREEITEM InsertItem(const TVINSERTSTRUCT* insert);
  HTREEITEM InsertItem(UINT mask, const char* text, int image, int selectedImage, UINT state,
                       UINT stateMask, LPARAM lParam, HTREEITEM parent, HTREEITEM after);
  HTREEITEM InsertItem(const char* text, HTREEITEM parent = TVI_ROOT, HTREEITEM after = TVI_LAST);
  HTREEITEM InsertItem(const char* text, int image, int selectedImage, HTREEITEM parent = TVI_ROOT,
                       HTREEITEM after = TVI_LAST);
  HTREEITEM InsertItem(const std::string& text, HTREEITEM parent = TVI_ROOT,
                       HTREEITEM after = TVI_LAST) {
    return InsertItem(text.c_str(), parent, after);
  }
  HTREEITEM InsertItem(const std::string& text, int image, int selectedImage,
                       HTREEITEM parent = TVI_ROOT, HTREEITEM after = TVI_LAST) {
    return InsertItem(text.c_str(), image, selectedImage, parent, after);
  }
  // One item of AppendItems: its text, images and data, below an item made
  // earlier in the same call (parent: its index there) or, with parent -1,
  // below the call's `under`.
  struct NewItem {
    std::string text;
    int image = 0;
    int selectedImage = 0;
    LPARAM param = 0;
    int parent = -1;
    // TVIF_CHILDREN: 1 shows the expand button before any child is made
    // (they are made when the item first expands); -1 not given.
    int children = -1;
  };
  // Inserts the items in order, each as the last child of its parent, as
  // InsertItem with TVI_LAST and SetItemData would one by one, and tells
  // the window once for them all; their handles in the same order (null
  // for an item whose parent is not a live item, and below it).
  std::vector<HTREEITEM> AppendItems(std::vector<NewItem> items, HTREEITEM under = TVI_ROOT);
  // The same with the items made one at a time (make fills the item of
  // each index, from 0 to count - 1, in order), so that a long run needs no
  // list of them.
  std::vector<HTREEITEM> AppendItems(size_t count, const std::function<void(size_t index, NewItem& item)>& make,
                                     HTREEITEM under = TVI_ROOT);
  // Every item back to the state of a new one (collapsed, not selected, no
  // state bits), no caret and no drop target, the first row at the top: the
  // tree as DeleteAllItems and the same items inserted anew would leave it,
  // with the handles kept and without a notification.
  void ResetItemStates();
  // Deletes the item and everything below it (TVI_ROOT: all items).
  BOOL DeleteItem(HTREEITEM item);
  BOOL DeleteAllItems();
  // True for a live item of this tree.
  bool IsItem(HTREEITEM item) const;

  UINT GetCount() const { return UINT(live_); }
  // Rows that fit in the client area in full.
  UINT GetVisibleCount() const;
  BOOL ItemHasChildren(HTREEITEM item) const;

  std::string GetItemText(HTREEITEM item) const;
  BOOL SetItemText(HTREEITEM item, const char* text);
  BOOL SetItemText(HTREEITEM item, const std::string& text) { return SetItemText(item, text.c_str()); }
  BOOL GetItemImage(HTREEITEM item, int& image, int& selectedImage) const;
  BOOL SetItemImage(HTREEITEM item, int image, int selectedImage);
  UINT GetItemState(HTREEITEM item, UINT stateMask) const;
  BOOL SetItemState(HTREEITEM item, UINT state, UINT stateMask);
  DWORD_PTR GetItemData(HTREEITEM item) const;
  BOOL SetItemData(HTREEITEM item, DWORD_PTR data);
  BOOL GetItem(TVITEM* item) const;
  BOOL SetItem(const TVITEM* item);
  BOOL SetItem(HTREEITEM item, UINT mask, const char* text, int image, int selectedImage,
               UINT state, UINT stateMask, LPARAM lParam);
  // Level below the root: 0 for top-level items, -1 for no item.
  int GetItemLevel(HTREEITEM item) const;

  // ----- navigation -----
  HTREEITEM GetNextItem(HTREEITEM item, UINT code) const;
  HTREEITEM GetRootItem() const { return GetNextItem(nullptr, TVGN_ROOT); }
  HTREEITEM GetChildItem(HTREEITEM item) const { return GetNextItem(item, TVGN_CHILD); }
  HTREEITEM GetNextSiblingItem(HTREEITEM item) const { return GetNextItem(item, TVGN_NEXT); }
  HTREEITEM GetPrevSiblingItem(HTREEITEM item) const { return GetNextItem(item, TVGN_PREVIOUS); }
  HTREEITEM GetParentItem(HTREEITEM item) const { return GetNextItem(item, TVGN_PARENT); }
  HTREEITEM GetFirstVisibleItem() const { return GetNextItem(nullptr, TVGN_FIRSTVISIBLE); }
  HTREEITEM GetNextVisibleItem(HTREEITEM item) const { return GetNextItem(item, TVGN_NEXTVISIBLE); }
  HTREEITEM GetPrevVisibleItem(HTREEITEM item) const {
    return GetNextItem(item, TVGN_PREVIOUSVISIBLE);
  }
  HTREEITEM GetLastVisibleItem() const { return GetNextItem(nullptr, TVGN_LASTVISIBLE); }
  HTREEITEM GetSelectedItem() const { return GetNextItem(nullptr, TVGN_CARET); }
  HTREEITEM GetDropHilightItem() const { return GetNextItem(nullptr, TVGN_DROPHILITE); }
  // The item after this one in depth-first order (children first), whether
  // expanded or not; null after the last.
  HTREEITEM GetNextItemInOrder(HTREEITEM item) const;
  // Calls visit with each child of parent (TVI_ROOT or null: the top
  // level) in order, its text and its data, without looking each handle up:
  // a pass over many items costs a step each. visit must not change the
  // tree.
  void VisitChildren(HTREEITEM parent,
                     const std::function<void(HTREEITEM item, const std::string& text, DWORD_PTR data)>& visit) const;

  // ----- expanding -----
  // The control's TVM_EXPAND: no notifications, except TVN_ITEMEXPANDING and
  // TVN_ITEMEXPANDED the first time an item expands.
  BOOL Expand(HTREEITEM item, UINT code);
  // Expanding or collapsing as the user does it (button, keyboard,
  // double-click): TVN_ITEMEXPANDING first (non-zero answer vetoes it), then
  // TVN_ITEMEXPANDED.
  BOOL ExpandByUser(HTREEITEM item, UINT code);
  // Expands every item that has children (no notifications).
  void ExpandAll(HTREEITEM parent = TVI_ROOT);

  // ----- selection -----
  BOOL Select(HTREEITEM item, UINT code);
  BOOL SelectItem(HTREEITEM item) { return Select(item, TVGN_CARET); }
  BOOL SelectDropTarget(HTREEITEM item) { return Select(item, TVGN_DROPHILITE); }
  BOOL SelectSetFirstVisible(HTREEITEM item) { return Select(item, TVGN_FIRSTVISIBLE); }
  // Moves the caret as the mouse or keyboard does (TVC_BYMOUSE,
  // TVC_BYKEYBOARD): TVN_SELCHANGING may veto it.
  BOOL SelectByAction(HTREEITEM item, UINT action);
  // Expands the ancestors and scrolls the item into view.
  BOOL EnsureVisible(HTREEITEM item);

  // ----- sorting -----
  // Sorts the children of the parent by text (ASCII case ignored).
  BOOL SortChildren(HTREEITEM parent);
  // Sorts the children of sort->hParent with the callback on item data
  // (stable: equal items keep their order).
  BOOL SortChildrenCB(const TVSORTCB* sort);

  // ----- geometry -----
  // FALSE when the item is not in an expanded branch. textOnly: the label,
  // else the whole row (0 to the client width).
  BOOL GetItemRect(HTREEITEM item, RECT* rc, BOOL textOnly) const;
  HTREEITEM HitTest(POINT pt, UINT* flags = nullptr) const;
  HTREEITEM HitTest(TVHITTESTINFO* info) const;
  // Item height; -1 restores the natural height. Returns the previous one.
  int SetItemHeight(int height);
  int GetItemHeight() const;
  UINT GetIndent() const { return indent_; }
  void SetIndent(UINT indent);
  // Row of an expanded item (0 for the first top-level item), -1 otherwise.
  int GetItemRow(HTREEITEM item) const;
  int GetRowCount() const;
  HTREEITEM GetItemAtRow(int row) const;

  // ----- scrolling (by rows) -----
  int GetTopRow() const { return TopRow(); }
  // Sets the first visible row, kept within 0 and the last full page.
  void SetTopRow(int row);
  void ScrollLines(int delta) { SetTopRow(TopRow() + delta); }
  int GetMaxTopRow() const;

  // ----- keyboard -----
  // The tree's own key handling (after TVN_KEYDOWN went to the parent):
  // arrows, Home, End, Page Up/Down, Backspace, +, - and *. With ctrl the
  // arrows and paging keys scroll without moving the caret. TRUE when the
  // key did something.
  BOOL HandleKeyDown(UINT vk, bool ctrl = false);

  // ----- what a window supplies -----
  // For a tree without a window (tests, the model alone).
  void SetModelStyle(DWORD style) { modelStyle_ = style; }
  void SetModelClientSize(int width, int height);
  void SetModelImageSize(int width, int height);

 protected:
  // The notifications to the parent; the answer is the parent's result.
  virtual LRESULT OnTreeEvent(TreeEvent& event);
  virtual DWORD TreeStyle() const { return modelStyle_; }
  virtual SIZE TreeClientSize() const { return SIZE{clientW_, clientH_}; }
  // Width of an item's text in pixels (default: 6 pixels a byte, which is
  // what 宋体 12 measures for GBK text).
  virtual int MeasureItemText(const std::string& text, bool bold) const;
  // Height of the window's font (for the natural item height).
  virtual int TreeFontHeight() const { return 12; }
  // Size of the control's normal image list (0 x 0 without one).
  virtual SIZE TreeImageSize() const { return SIZE{imageW_, imageH_}; }
  // The tree changed: rc is the area to repaint (null: everything).
  virtual void OnTreeChanged(const RECT* rc) {}
  // An item is about to be deleted (after TVN_DELETEITEM).
  virtual void OnItemDeleting(HTREEITEM item) {}

  LRESULT SendTreeEvent(UINT code, UINT action, HTREEITEM oldItem, HTREEITEM newItem);
  // The font changed: texts are measured again.
  void InvalidateTextWidths();
  // The indent column's left edge of the item (x of its button column).
  int ItemIndentX(HTREEITEM item) const;
  // Scrolls so that the children of an opened item show (user expansion).
  void RevealChildren(HTREEITEM item);

 private:
  struct Item;
  Item* Get(HTREEITEM h) const;
  Item* ParentOf(HTREEITEM h) const;  // TVI_ROOT and null: the root
  static HTREEITEM Handle(const Item* item);
  void Unlink(Item* item);
  void LinkAfter(Item* parent, Item* prev, Item* item);
  void DeleteSubtree(Item* item);
  bool IsExpandedBranch(const Item* item) const;
  bool IsDescendant(const Item* ancestor, const Item* item) const;
  void Dirty();
  void RebuildRows() const;
  int NaturalHeight() const;
  int ItemTextWidth(const Item* item) const;
  BOOL DoExpand(Item* item, UINT code, bool user);
  BOOL DoSelect(Item* item, UINT action, bool notify);
  void SortItems(Item* parent, const std::function<bool(const Item*, const Item*)>& less);

  std::unique_ptr<Item> root_;
  // The items live in slots of fixed blocks, so that a load of many items
  // costs no allocation an item and their addresses stay put. A handle is
  // its slot and the slot's generation, which every delete raises: the
  // handle of a deleted item never names a later one. A slot whose
  // generation is spent is never handed out again. The blocks go when the
  // tree is emptied; the generations stay.
  Item* NewItem_();
  void FreeItem(Item* item);
  template <typename F>
  void ForEachItem(F&& f);
  std::vector<std::unique_ptr<Item[]>> blocks_;
  std::vector<uint32_t> gens_;       // by slot
  std::vector<uint32_t> freeSlots_;  // taken from the back
  size_t live_ = 0;
  int deleting_ = 0;                 // DeleteSubtree calls under way
  Item* caret_ = nullptr;
  Item* drop_ = nullptr;
  int TopRow() const;  // the first visible row, kept within range
  mutable int topRow_ = 0;
  int itemHeight_ = -1;  // -1: natural
  UINT indent_ = 19;
  mutable std::vector<Item*> rows_;
  mutable bool rowsDirty_ = true;
  mutable uint64_t genRows_ = 0;

  DWORD modelStyle_ = 0;
  int clientW_ = 200, clientH_ = 400;
  int imageW_ = 0, imageH_ = 0;
};
