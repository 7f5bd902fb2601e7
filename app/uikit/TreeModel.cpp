/*
 * Holds a tree that behaves like the Win32 tree control without needing a window: items, caret,
 * expansion, scrolling, hit testing, sorting and keys. Items live in fixed blocks, and callers
 * hold handles that carry a generation, so the handle of a deleted item resolves to null.
 * Structural changes mark the visible rows stale through Dirty, and the next query rebuilds them;
 * geometry, scrolling and paging work from those rows. Events go out through SendTreeEvent. Their
 * handlers may change the tree, so expanding, selecting and deleting look their handles up again
 * afterwards.
 */
#include "app/uikit/TreeModel.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr UINT kVkAdd = 0x6B;
constexpr UINT kVkSubtract = 0x6D;
constexpr UINT kVkMultiply = 0x6A;

// Items a block holds, and the last generation a slot may have (handles stay
// positive, apart from TVI_ROOT and the other markers).
constexpr size_t kBlockItems = 4096;
constexpr uint32_t kLastGeneration = 0x7FFFFFFF;

// The Windows lstrcmpi on GBK bytes: ASCII letters compare without case,
// everything else by unsigned byte value.
int CompareNoCase(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char ca = static_cast<unsigned char>(a[i]);
    unsigned char cb = static_cast<unsigned char>(b[i]);
    // Folding goes to lower case, so '_' (0x5F) sorts before 'B', compared as 'b' (0x62); folding
    // to upper case would put it after.
    if (ca >= 'A' && ca <= 'Z') ca = static_cast<unsigned char>(ca - 'A' + 'a');
    if (cb >= 'A' && cb <= 'Z') cb = static_cast<unsigned char>(cb - 'A' + 'a');
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace

// One node. The links don't own anything: the memory belongs to the blocks, or to root_ for the
// root. A node keeps its address for life, so raw pointers to it hold until FreeItem resets it.
struct TreeModel::Item {
  // The wide fields first and the narrow ones after them, so that a tree of
  // many items packs them tight.
  uintptr_t id = 0;        // the handle; 0 for the root and a free slot
  std::string text;
  LPARAM param = 0;
  Item* parent = nullptr;
  Item* prev = nullptr;
  Item* next = nullptr;
  Item* first = nullptr;
  Item* last = nullptr;
  // row counts only while rowGen equals genRows_; a hidden item keeps its old row under an older
  // number.
  mutable uint64_t rowGen = 0;
  int image = 0;
  int selImage = 0;
  UINT state = 0;
  int children = 0;        // TVIF_CHILDREN as given
  int level = -1;          // -1 for the root
  mutable int row = -1;
  mutable int textWidth = -1;
  bool childrenGiven = false;

  // A given count lets an item without child nodes be expanded, so a handler can fill it on
  // TVN_ITEMEXPANDING. Real children count even if the given number is 0.
  bool HasChildren() const { return first != nullptr || (childrenGiven && children != 0); }
};

// The root lies outside the blocks and keeps id 0, so it has no handle and ForEachItem passes it
// by. Its null parent ends upward walks.
TreeModel::TreeModel() : root_(std::make_unique<Item>()) {
  root_->state = TVIS_EXPANDED;
}

TreeModel::~TreeModel() = default;

HTREEITEM TreeModel::Handle(const Item* item) {
  return item ? reinterpret_cast<HTREEITEM>(item->id) : nullptr;
}

// Splits the handle: the low 32 bits pick the slot, the high 32 bits must match the slot's
// generation. Slot 5 in generation 1 is 0x100000005; after a delete the slot is in generation 2
// and the old handle gives null.
TreeModel::Item* TreeModel::Get(HTREEITEM h) const {
  const uintptr_t id = reinterpret_cast<uintptr_t>(h);
  const uint64_t slot = uint64_t(id) & 0xFFFFFFFFu;
  if (!h || slot >= gens_.size() || (uint64_t(id) >> 32) != gens_[slot]) return nullptr;
  const std::unique_ptr<Item[]>& block = blocks_[slot / kBlockItems];
  if (!block) return nullptr;
  Item* item = &block[slot % kBlockItems];
  return item->id == id ? item : nullptr;
}

// Takes the most recently freed slot or opens a new one, allocating its block when needed. The
// item comes back unlinked with only its id set; the caller fills in the level and links it.
TreeModel::Item* TreeModel::NewItem_() {
  size_t slot;
  if (!freeSlots_.empty()) {
    slot = freeSlots_.back();
    freeSlots_.pop_back();
  } else {
    slot = gens_.size();
    // Generations start at 1, so the handle of slot 0 isn't null.
    gens_.push_back(1);
  }
  const size_t b = slot / kBlockItems;
  if (blocks_.size() <= b) blocks_.resize(b + 1);
  if (!blocks_[b]) blocks_[b] = std::make_unique<Item[]>(kBlockItems);
  Item* item = &blocks_[b][slot % kBlockItems];
  item->id = (uintptr_t(gens_[slot]) << 32) | uintptr_t(slot);
  ++live_;
  return item;
}

void TreeModel::FreeItem(Item* item) {
  // Read the slot first, because the reset below sets id to 0.
  const size_t slot = size_t(uint64_t(item->id) & 0xFFFFFFFFu);
  *item = Item();
  --live_;
  if (gens_[slot] < kLastGeneration) {
    ++gens_[slot];
    freeSlots_.push_back(uint32_t(slot));
  } else {
    gens_[slot] = 0;  // spent: Get never matches it again
  }
}

template <typename F>
void TreeModel::ForEachItem(F&& f) {
  for (const std::unique_ptr<Item[]>& block : blocks_)
    if (block)
      for (size_t i = 0; i < kBlockItems; ++i)
        if (block[i].id) f(block[i]);
}

// Null and TVI_ROOT both mean the root, while a stale handle gives null, so callers have to check
// the result before using it.
TreeModel::Item* TreeModel::ParentOf(HTREEITEM h) const {
  if (!h || h == TVI_ROOT) return root_.get();
  return Get(h);
}

bool TreeModel::IsItem(HTREEITEM item) const { return Get(item) != nullptr; }

// For changes that can alter the rows or their height. A new text or picture leaves the rows valid
// and calls OnTreeChanged alone.
void TreeModel::Dirty() {
  rowsDirty_ = true;
  OnTreeChanged(nullptr);
}

// Zero lets a change go ahead; a non-zero answer from an override refuses a TVN_SELCHANGING or
// TVN_ITEMEXPANDING.
LRESULT TreeModel::OnTreeEvent(TreeEvent&) { return 0; }

// Width without a font: 6 pixels a byte, so "abcd" gives 24 and a two-byte GBK character 12.
int TreeModel::MeasureItemText(const std::string& text, bool) const {
  return int(text.size()) * 6;
}

LRESULT TreeModel::SendTreeEvent(UINT code, UINT action, HTREEITEM oldItem, HTREEITEM newItem) {
  TreeEvent ev;
  ev.code = code;
  ev.action = action;
  ev.itemOld = oldItem;
  ev.itemNew = newItem;
  if (const Item* o = Get(oldItem)) {
    ev.stateOld = o->state;
    ev.paramOld = o->param;
  }
  if (const Item* n = Get(newItem)) {
    ev.stateNew = n->state;
    ev.paramNew = n->param;
  }
  return OnTreeEvent(ev);
}

// ----- items -----

void TreeModel::Unlink(Item* item) {
  // A missing neighbour means the item was at that end, so the parent's first or last pointer is
  // changed instead.
  Item* parent = item->parent;
  if (item->prev) item->prev->next = item->next; else parent->first = item->next;
  if (item->next) item->next->prev = item->prev; else parent->last = item->prev;
  item->prev = item->next = nullptr;
}

// A null prev makes the item the first child. item->next must be read before prev->next or
// parent->first is overwritten, or the rest of the list would be lost.
void TreeModel::LinkAfter(Item* parent, Item* prev, Item* item) {
  item->parent = parent;
  item->prev = prev;
  item->next = prev ? prev->next : parent->first;
  if (prev) prev->next = item; else parent->first = item;
  if (item->next) item->next->prev = item; else parent->last = item;
}

// Copies the fields named in mask, then picks the left neighbour and links behind it. A stale
// parent handle returns null before a slot is taken.
HTREEITEM TreeModel::InsertItem(const TVINSERTSTRUCT* insert) {
  if (!insert) return nullptr;
  Item* parent = ParentOf(insert->hParent);
  if (!parent) return nullptr;

  Item* item = NewItem_();
  item->level = parent->level + 1;
  const TVITEM& tv = insert->item;
  if ((tv.mask & TVIF_TEXT) && tv.pszText) item->text = tv.pszText;
  if (tv.mask & TVIF_IMAGE) item->image = tv.iImage;
  if (tv.mask & TVIF_SELECTEDIMAGE) item->selImage = tv.iSelectedImage;
  if (tv.mask & TVIF_PARAM) item->param = tv.lParam;
  if (tv.mask & TVIF_STATE) {
    // The caret and the drop target are set through Select only.
    const UINT mask = tv.stateMask & ~(TVIS_SELECTED | TVIS_DROPHILITED);
    item->state = tv.state & mask;
  }
  if (tv.mask & TVIF_CHILDREN) {
    item->children = tv.cChildren;
    item->childrenGiven = true;
  }

  Item* prev = nullptr;
  HTREEITEM after = insert->hInsertAfter;
  if (after == TVI_FIRST) {
    prev = nullptr;
  } else if (!after || after == TVI_LAST) {
    prev = parent->last;
  } else if (after == TVI_SORT) {
    // Before the first sibling whose text sorts after the new one.
    prev = parent->last;
    // Expects sorted siblings. Into "apple", "Cherry" a new "banana" stops at "Cherry" and takes
    // "apple" as prev. A text equal to a sibling's goes after it, and one below all of them gets a
    // null prev and comes first.
    for (Item* c = parent->first; c; c = c->next) {
      if (CompareNoCase(item->text, c->text) < 0) {
        prev = c->prev;
        break;
      }
    }
  } else {
    // After the given sibling; one that is not a child of this parent puts
    // the new item at the end, as the system control does.
    Item* a = Get(after);
    prev = (a && a->parent == parent) ? a : parent->last;
  }
  LinkAfter(parent, prev, item);
  Dirty();
  return Handle(item);
}

HTREEITEM TreeModel::InsertItem(UINT mask, const char* text, int image, int selectedImage,
                                UINT state, UINT stateMask, LPARAM lParam, HTREEITEM parent,
                                HTREEITEM after) {
  TVINSERTSTRUCT is;
  is.hParent = parent;
  is.hInsertAfter = after;
  is.item.mask = mask;
  is.item.pszText = const_cast<char*>(text);
  is.item.iImage = image;
  is.item.iSelectedImage = selectedImage;
  is.item.state = state;
  is.item.stateMask = stateMask;
  is.item.lParam = lParam;
  return InsertItem(&is);
}

HTREEITEM TreeModel::InsertItem(const char* text, HTREEITEM parent, HTREEITEM after) {
  return InsertItem(TVIF_TEXT, text, 0, 0, 0, 0, 0, parent, after);
}

HTREEITEM TreeModel::InsertItem(const char* text, int image, int selectedImage, HTREEITEM parent,
                                HTREEITEM after) {
  return InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE, text, image, selectedImage, 0, 0,
                    0, parent, after);
}

std::vector<HTREEITEM> TreeModel::AppendItems(std::vector<NewItem> items, HTREEITEM under) {
  return AppendItems(items.size(), [&items](size_t i, NewItem& n) { n = std::move(items[i]); }, under);
}

// Adds a batch with one Dirty at the end instead of one per item. An entry's parent is negative
// for under itself, or the index of an earlier entry. The result keeps the batch's indexes, with
// null for a skipped entry.
std::vector<HTREEITEM> TreeModel::AppendItems(size_t count, const std::function<void(size_t, NewItem&)>& make,
                                              HTREEITEM under) {
  std::vector<HTREEITEM> handles(count, nullptr);
  std::vector<Item*> made(count, nullptr);
  Item* top = ParentOf(under);
  NewItem n;
  for (size_t i = 0; i < count; ++i) {
    n = NewItem();
    make(i, n);
    // With parents -1, 0 and 5, entry 0 goes below under and entry 1 below entry 0, while entry 2
    // names no earlier entry and is skipped. An entry that names a skipped one finds null in made
    // and is skipped too.
    Item* parent = n.parent < 0 ? top : (size_t(n.parent) < i ? made[size_t(n.parent)] : nullptr);
    if (!parent) continue;
    Item* item = NewItem_();
    item->level = parent->level + 1;
    item->text = std::move(n.text);
    item->image = n.image;
    item->selImage = n.selectedImage;
    item->param = n.param;
    if (n.children >= 0) {
      item->children = n.children;
      item->childrenGiven = true;
    }
    LinkAfter(parent, parent->last, item);
    made[i] = item;
    handles[i] = Handle(item);
  }
  if (count > 0) Dirty();
  return handles;
}

// An item counts as its own descendant; callers that mean strictly below exclude it themselves.
bool TreeModel::IsDescendant(const Item* ancestor, const Item* item) const {
  for (const Item* p = item; p; p = p->parent)
    if (p == ancestor) return true;
  return false;
}

// Works depth first, so children are reported and freed before their parent. An item is still
// linked and readable while its own TVN_DELETEITEM and OnItemDeleting run.
void TreeModel::DeleteSubtree(Item* item) {
  // Above zero this stops DeleteAllItems from releasing the blocks, because outer calls still hold
  // pointers into them.
  ++deleting_;
  while (item->first) DeleteSubtree(item->first);
  const HTREEITEM h = Handle(item);
  SendTreeEvent(TVN_DELETEITEM, 0, h, nullptr);
  OnItemDeleting(h);
  // The handlers may have deleted children again or the item itself (its
  // slot stays in place while a delete is under way).
  if (Get(h) == item) {
    while (item->first) DeleteSubtree(item->first);
    // Both raw pointers must go before the slot is reused, or a new item would pass for the caret
    // or drop target.
    if (caret_ == item) caret_ = nullptr;
    if (drop_ == item) drop_ = nullptr;
    Unlink(item);
    FreeItem(item);
  }
  --deleting_;
}

// A null or root handle empties the tree. If the caret lies in the deleted branch it moves to the
// next sibling, else to the parent, else, at the top level, to the previous sibling.
BOOL TreeModel::DeleteItem(HTREEITEM h) {
  if (!h || h == TVI_ROOT) return DeleteAllItems();
  Item* item = Get(h);
  if (!item) return FALSE;
  Item* newCaret = nullptr;
  if (caret_ && IsDescendant(item, caret_)) {
    if (item->next) newCaret = item->next;
    else if (item->parent != root_.get()) newCaret = item->parent;
    else newCaret = item->prev;
  }
  // Kept as a handle because delete handlers may remove this item as well.
  const HTREEITEM newCaretHandle = Handle(newCaret);
  DeleteSubtree(item);
  Dirty();
  if (Item* c = Get(newCaretHandle)) DoSelect(c, TVC_UNKNOWN, true);
  return TRUE;
}

BOOL TreeModel::DeleteAllItems() {
  while (root_->first) DeleteSubtree(root_->first);
  if (live_ == 0 && deleting_ == 0 && !blocks_.empty()) {
    // An empty tree gives its blocks back; every slot still usable is free,
    // the lowest taken first.
    blocks_.clear();
    freeSlots_.clear();
    for (size_t slot = gens_.size(); slot-- > 0;)
      if (gens_[slot] != 0) freeSlots_.push_back(uint32_t(slot));
  }
  caret_ = drop_ = nullptr;
  topRow_ = 0;
  Dirty();
  return TRUE;
}

// Clears every state bit, so all branches close and only top-level items keep a row. No selection
// or expansion events are sent.
void TreeModel::ResetItemStates() {
  ForEachItem([](Item& item) { item.state = 0; });
  caret_ = drop_ = nullptr;
  topRow_ = 0;
  Dirty();
}

// Counts rows that fit whole: 100 pixels at 18 a row give 5.
UINT TreeModel::GetVisibleCount() const {
  const int h = GetItemHeight();
  const int count = h > 0 ? TreeClientSize().cy / h : 0;
  return UINT(std::max(0, count));
}

BOOL TreeModel::ItemHasChildren(HTREEITEM h) const {
  const Item* item = Get(h);
  return item && item->HasChildren() ? TRUE : FALSE;
}

std::string TreeModel::GetItemText(HTREEITEM h) const {
  const Item* item = Get(h);
  return item ? item->text : std::string();
}

BOOL TreeModel::SetItemText(HTREEITEM h, const char* text) {
  Item* item = Get(h);
  if (!item) return FALSE;
  item->text = text ? text : "";
  item->textWidth = -1;
  OnTreeChanged(nullptr);
  return TRUE;
}

BOOL TreeModel::GetItemImage(HTREEITEM h, int& image, int& selectedImage) const {
  const Item* item = Get(h);
  if (!item) return FALSE;
  image = item->image;
  selectedImage = item->selImage;
  return TRUE;
}

BOOL TreeModel::SetItemImage(HTREEITEM h, int image, int selectedImage) {
  Item* item = Get(h);
  if (!item) return FALSE;
  item->image = image;
  item->selImage = selectedImage;
  OnTreeChanged(nullptr);
  return TRUE;
}

UINT TreeModel::GetItemState(HTREEITEM h, UINT stateMask) const {
  const Item* item = Get(h);
  return item ? (item->state & stateMask) : 0;
}

// The selected and drop-highlight bits go through the selection code, which keeps caret_ and drop_
// in step with them. The other bits are written directly, without expansion events.
BOOL TreeModel::SetItemState(HTREEITEM h, UINT state, UINT stateMask) {
  Item* item = Get(h);
  if (!item) return FALSE;
  // Selection and drop highlight follow Select; expansion follows Expand
  // only when the item has children to show, as the control does.
  if (stateMask & TVIS_SELECTED) {
    if (state & TVIS_SELECTED) DoSelect(item, TVC_UNKNOWN, true);
    else if (caret_ == item) DoSelect(nullptr, TVC_UNKNOWN, true);
  }
  if (stateMask & TVIS_DROPHILITED) {
    if (state & TVIS_DROPHILITED) Select(h, TVGN_DROPHILITE);
    else if (drop_ == item) Select(nullptr, TVGN_DROPHILITE);
  }
  const UINT plain = stateMask & ~(TVIS_SELECTED | TVIS_DROPHILITED);
  const UINT before = item->state;
  item->state = (item->state & ~plain) | (state & plain);
  // XOR leaves the bits that really changed, so writing the expansion an item already has doesn't
  // make the rows stale.
  if (((before ^ item->state) & TVIS_EXPANDED) != 0) {
    Dirty();
    if (!(item->state & TVIS_EXPANDED) && caret_ && caret_ != item && IsDescendant(item, caret_))
      DoSelect(item, TVC_UNKNOWN, true);
  } else if (((before ^ item->state) & TVIS_BOLD) != 0) {
    item->textWidth = -1;
    OnTreeChanged(nullptr);
  } else {
    OnTreeChanged(nullptr);
  }
  return TRUE;
}

DWORD_PTR TreeModel::GetItemData(HTREEITEM h) const {
  const Item* item = Get(h);
  return item ? DWORD_PTR(item->param) : 0;
}

BOOL TreeModel::SetItemData(HTREEITEM h, DWORD_PTR data) {
  Item* item = Get(h);
  if (!item) return FALSE;
  item->param = LPARAM(data);
  return TRUE;
}

BOOL TreeModel::GetItem(TVITEM* tv) const {
  if (!tv) return FALSE;
  const Item* item = Get(tv->hItem);
  if (!item) return FALSE;
  if (tv->mask & TVIF_TEXT) {
    if (tv->pszText && tv->cchTextMax > 0) {
      // Cut on a character boundary: a GBK lead byte never stands alone.
      size_t n = std::min(item->text.size(), size_t(tv->cchTextMax - 1));
      // Two two-byte characters with cchTextMax 4 give n = 3: i reaches 2, the second character
      // would end at 4, so one character and the terminator are copied.
      size_t i = 0;
      while (i < n) {
        const unsigned char c = static_cast<unsigned char>(item->text[i]);
        const size_t len = (c >= 0x81 && c <= 0xFE) ? 2 : 1;
        if (i + len > n) break;
        i += len;
      }
      std::memcpy(tv->pszText, item->text.data(), i);
      tv->pszText[i] = '\0';
    }
  }
  if (tv->mask & TVIF_IMAGE) tv->iImage = item->image;
  if (tv->mask & TVIF_SELECTEDIMAGE) tv->iSelectedImage = item->selImage;
  if (tv->mask & TVIF_PARAM) tv->lParam = item->param;
  if (tv->mask & TVIF_STATE) tv->state = item->state & tv->stateMask;
  if (tv->mask & TVIF_CHILDREN) tv->cChildren = item->HasChildren() ? 1 : 0;
  return TRUE;
}

BOOL TreeModel::SetItem(const TVITEM* tv) {
  if (!tv) return FALSE;
  Item* item = Get(tv->hItem);
  if (!item) return FALSE;
  if (tv->mask & TVIF_TEXT) {
    item->text = tv->pszText ? tv->pszText : "";
    item->textWidth = -1;
  }
  if (tv->mask & TVIF_IMAGE) item->image = tv->iImage;
  if (tv->mask & TVIF_SELECTEDIMAGE) item->selImage = tv->iSelectedImage;
  if (tv->mask & TVIF_PARAM) item->param = tv->lParam;
  if (tv->mask & TVIF_CHILDREN) {
    item->children = tv->cChildren;
    item->childrenGiven = true;
    Dirty();
  }
  // State goes last because SetItemState reports the change itself, hence the early return.
  if (tv->mask & TVIF_STATE) return SetItemState(tv->hItem, tv->state, tv->stateMask);
  OnTreeChanged(nullptr);
  return TRUE;
}

BOOL TreeModel::SetItem(HTREEITEM h, UINT mask, const char* text, int image, int selectedImage,
                        UINT state, UINT stateMask, LPARAM lParam) {
  TVITEM tv;
  tv.hItem = h;
  tv.mask = mask;
  tv.pszText = const_cast<char*>(text);
  tv.iImage = image;
  tv.iSelectedImage = selectedImage;
  tv.state = state;
  tv.stateMask = stateMask;
  tv.lParam = lParam;
  return SetItem(&tv);
}

int TreeModel::GetItemLevel(HTREEITEM h) const {
  const Item* item = Get(h);
  return item ? item->level : -1;
}

// ----- rows -----

bool TreeModel::IsExpandedBranch(const Item* item) const {
  // Looks at the ancestors only; whether the item itself is open doesn't matter.
  for (const Item* p = item->parent; p && p != root_.get(); p = p->parent)
    if (!(p->state & TVIS_EXPANDED)) return false;
  return true;
}

// Lists the items of open branches from top to bottom, so an item's row is its index in rows_.
// With A open over A1 and A2, then B, the rows are A 0, A1 1, A2 2, B 3; with A closed, B is row
// 1.
void TreeModel::RebuildRows() const {
  if (!rowsDirty_) return;
  rows_.clear();
  // The new number invalidates the rows of items left out of this pass without visiting them.
  const uint64_t gen = genRows_ + 1;
  // Depth-first over expanded branches, without recursion.
  const Item* item = root_->first;
  while (item) {
    item->row = int(rows_.size());
    item->rowGen = gen;
    rows_.push_back(const_cast<Item*>(item));
    if (item->first && (item->state & TVIS_EXPANDED)) {
      item = item->first;
      continue;
    }
    // After a last child, climb until an ancestor has a next sibling; reaching the root ends the
    // walk.
    while (item && !item->next) {
      item = item->parent;
      if (item == root_.get()) item = nullptr;
    }
    if (item) item = item->next;
  }
  rowsDirty_ = false;
  genRows_ = gen;
}

int TreeModel::GetItemRow(HTREEITEM h) const {
  const Item* item = Get(h);
  if (!item) return -1;
  RebuildRows();
  return item->rowGen == genRows_ ? item->row : -1;
}

int TreeModel::GetRowCount() const {
  RebuildRows();
  return int(rows_.size());
}

HTREEITEM TreeModel::GetItemAtRow(int row) const {
  RebuildRows();
  if (row < 0 || row >= int(rows_.size())) return nullptr;
  return Handle(rows_[size_t(row)]);
}

// The last top row that still fills the view: 50 rows with 10 visible give 40, and a tree that
// fits gives 0.
int TreeModel::GetMaxTopRow() const {
  const int rows = GetRowCount();
  return std::max(0, rows - int(GetVisibleCount()));
}

// Clamped on reading, because rows may have gone or the view may have grown since topRow_ was set:
// a stored 45 becomes 40 when that is the limit.
int TreeModel::TopRow() const {
  const int maxTop = GetMaxTopRow();
  if (topRow_ > maxTop) topRow_ = maxTop;
  if (topRow_ < 0) topRow_ = 0;
  return topRow_;
}

// Compares clamped values, so scrolling past an end reports no change.
void TreeModel::SetTopRow(int row) {
  const int before = TopRow();
  topRow_ = row;
  if (TopRow() != before) OnTreeChanged(nullptr);
}

void TreeModel::SetModelClientSize(int width, int height) {
  clientW_ = width;
  clientH_ = height;
  OnTreeChanged(nullptr);
}

void TreeModel::SetModelImageSize(int width, int height) {
  imageW_ = width;
  imageH_ = height;
  Dirty();
}

// A font height of 15 gives 19, an 18-pixel image doesn't raise it, and rounding down to even
// leaves 18. HitTest divides by the height, so it must be at least 1.
int TreeModel::NaturalHeight() const {
  int h = std::max(TreeFontHeight() + 4, int(TreeImageSize().cy));
  if (!(TreeStyle() & TVS_NONEVENHEIGHT)) h &= ~1;
  return std::max(h, 1);
}

int TreeModel::GetItemHeight() const { return itemHeight_ > 0 ? itemHeight_ : NaturalHeight(); }

// Returns the former height. -1 goes back to the natural height; without TVS_NONEVENHEIGHT, 21
// becomes 20, while 1 is kept because rounding would make it 0.
int TreeModel::SetItemHeight(int height) {
  const int before = GetItemHeight();
  if (height == -1) {
    itemHeight_ = -1;
  } else {
    int h = std::max(height, 1);
    if (!(TreeStyle() & TVS_NONEVENHEIGHT) && h > 1) h &= ~1;
    itemHeight_ = h;
  }
  Dirty();
  return before;
}

void TreeModel::SetIndent(UINT indent) {
  indent_ = indent;
  OnTreeChanged(nullptr);
}

// Needed when measuring itself would give another result, as with a new font; each width is then
// measured again on demand.
void TreeModel::InvalidateTextWidths() {
  ForEachItem([](Item& item) { item.textWidth = -1; });
  OnTreeChanged(nullptr);
}

int TreeModel::ItemTextWidth(const Item* item) const {
  if (item->textWidth < 0) item->textWidth = MeasureItemText(item->text, (item->state & TVIS_BOLD) != 0);
  return item->textWidth;
}

// Left edge of the picture. At level 2 with an indent of 19 it is 38, or 57 when lines or buttons
// at the root add a column.
int TreeModel::ItemIndentX(HTREEITEM h) const {
  const Item* item = Get(h);
  if (!item) return 0;
  const DWORD style = TreeStyle();
  const int root =
      ((style & TVS_LINESATROOT) && (style & (TVS_HASLINES | TVS_HASBUTTONS))) ? 1 : 0;
  return (item->level + root) * int(indent_);
}

// Fails for an item inside a closed branch, but a row scrolled out of view still gets a rectangle,
// with a negative top if it lies above. Row 7 with top row 5 and height 18 starts at 36.
BOOL TreeModel::GetItemRect(HTREEITEM h, RECT* rc, BOOL textOnly) const {
  if (!rc) return FALSE;
  const int row = GetItemRow(h);
  if (row < 0) return FALSE;
  const Item* item = Get(h);
  const int height = GetItemHeight();
  const int top = (row - TopRow()) * height;
  if (textOnly) {
    const int imageW = TreeImageSize().cx;
    // An indent of 38 with 18-pixel images puts the text at 59.
    const int left = ItemIndentX(h) + (imageW > 0 ? imageW + 3 : 0);
    *rc = RECT{left, top, left + ItemTextWidth(item) + 4, top + height};
  } else {
    *rc = RECT{0, top, TreeClientSize().cx, top + height};
  }
  return TRUE;
}

HTREEITEM TreeModel::HitTest(POINT pt, UINT* flags) const {
  TVHITTESTINFO info;
  info.pt = pt;
  HTREEITEM item = HitTest(&info);
  if (flags) *flags = info.flags;
  return item;
}

// Outside the client area only direction flags are set, two of them past a corner, and no item is
// returned. Inside, y gives the row and x the part of it, and the item is returned for every part,
// even right of the label.
HTREEITEM TreeModel::HitTest(TVHITTESTINFO* info) const {
  if (!info) return nullptr;
  const SIZE client = TreeClientSize();
  UINT flags = 0;
  if (info->pt.x < 0) flags |= TVHT_TOLEFT;
  if (info->pt.x >= client.cx) flags |= TVHT_TORIGHT;
  if (info->pt.y < 0) flags |= TVHT_ABOVE;
  if (info->pt.y >= client.cy) flags |= TVHT_BELOW;
  info->hItem = nullptr;
  if (flags) {
    info->flags = flags;
    return nullptr;
  }
  const int height = GetItemHeight();
  const int row = TopRow() + info->pt.y / height;
  HTREEITEM h = GetItemAtRow(row);
  if (!h) {
    info->flags = TVHT_NOWHERE;
    return nullptr;
  }
  const Item* item = Get(h);
  const DWORD style = TreeStyle();
  const bool rootLines = (style & TVS_LINESATROOT) && (style & (TVS_HASLINES | TVS_HASBUTTONS));
  const int x = info->pt.x;
  const int indentX = ItemIndentX(h);
  // The button column lies just left of the picture. A top-level item without root lines has none:
  // both edges are equal, so TVHT_ONITEMBUTTON can't result.
  const int buttonX = (item->level > 0 || rootLines) ? indentX - int(indent_) : indentX;
  const int imageW = TreeImageSize().cx;
  const int labelX = indentX + (imageW > 0 ? imageW + 3 : 0);
  // At level 1 with an indent of 19, no root lines and 18-pixel images, x from 0 to 18 is the
  // button, 19 to 39 the icon, and the label starts at 40.
  if (x < buttonX) flags = TVHT_ONITEMINDENT;
  else if (x < indentX) flags = TVHT_ONITEMBUTTON;
  else if (x < labelX) flags = TVHT_ONITEMICON;
  else if (x < labelX + ItemTextWidth(item) + 4) flags = TVHT_ONITEMLABEL;
  else flags = TVHT_ONITEMRIGHT;
  info->flags = flags;
  info->hItem = h;
  return h;
}

// ----- navigation -----

HTREEITEM TreeModel::GetNextItem(HTREEITEM h, UINT code) const {
  switch (code) {
    case TVGN_ROOT: return Handle(root_->first);
    case TVGN_CARET: return Handle(caret_);
    case TVGN_DROPHILITE: return Handle(drop_);
    case TVGN_FIRSTVISIBLE: return GetItemAtRow(TopRow());
    // The last row of the whole tree, whether scrolled into view or not.
    case TVGN_LASTVISIBLE: {
      RebuildRows();
      return rows_.empty() ? nullptr : Handle(rows_.back());
    }
    case TVGN_NEXTSELECTED: return nullptr;
    default: break;
  }
  // Comes before the lookup because null and TVI_ROOT are valid parents here.
  if (code == TVGN_CHILD) {
    const Item* parent = ParentOf(h);
    return parent ? Handle(parent->first) : nullptr;
  }
  const Item* item = Get(h);
  if (!item) return nullptr;
  switch (code) {
    case TVGN_NEXT: return Handle(item->next);
    case TVGN_PREVIOUS: return Handle(item->prev);
    case TVGN_PARENT: return item->parent == root_.get() ? nullptr : Handle(item->parent);
    case TVGN_NEXTVISIBLE: {
      const int row = GetItemRow(h);
      return row < 0 ? nullptr : GetItemAtRow(row + 1);
    }
    case TVGN_PREVIOUSVISIBLE: {
      const int row = GetItemRow(h);
      return row <= 0 ? nullptr : GetItemAtRow(row - 1);
    }
    default: return nullptr;
  }
}

// Steps through the whole tree depth first, closed branches included: to the first child, else the
// next sibling, else the next sibling of the nearest ancestor that has one.
HTREEITEM TreeModel::GetNextItemInOrder(HTREEITEM h) const {
  const Item* item = Get(h);
  if (!item) return nullptr;
  if (item->first) return Handle(item->first);
  while (item && item != root_.get()) {
    if (item->next) return Handle(item->next);
    item = item->parent;
  }
  return nullptr;
}

// Follows the live list, so visit must leave the children in place.
void TreeModel::VisitChildren(
    HTREEITEM parent, const std::function<void(HTREEITEM, const std::string&, DWORD_PTR)>& visit) const {
  const Item* p = ParentOf(parent);
  if (!p) return;
  for (const Item* c = p->first; c; c = c->next) visit(Handle(c), c->text, DWORD_PTR(c->param));
}

// ----- expanding -----

BOOL TreeModel::DoExpand(Item* item, UINT code, bool user) {
  if (!item || item == root_.get()) return FALSE;
  // TVE_TOGGLE is the collapse and expand bits together, so the mask strips extra flags such as
  // TVE_COLLAPSERESET.
  UINT action = code & TVE_TOGGLE;
  if (action == TVE_TOGGLE) action = (item->state & TVIS_EXPANDED) ? TVE_COLLAPSE : TVE_EXPAND;
  const HTREEITEM h = Handle(item);
  if (action == TVE_EXPAND) {
    if (!item->HasChildren()) return FALSE;
    if (item->state & TVIS_EXPANDED) return TRUE;
    // Expansion by code asks just the first time, which gives a handler its chance to add
    // children; expansion by the user asks each time.
    const bool notify = user || !(item->state & TVIS_EXPANDEDONCE);
    if (notify && SendTreeEvent(TVN_ITEMEXPANDING, TVE_EXPAND, nullptr, h) != 0) return FALSE;
    item = Get(h);  // the handler may have deleted it
    if (!item) return FALSE;
    item->state |= TVIS_EXPANDED | TVIS_EXPANDEDONCE;
    Dirty();
    if (notify) SendTreeEvent(TVN_ITEMEXPANDED, TVE_EXPAND, nullptr, h);
    if (user) RevealChildren(h);
    return TRUE;
  }
  if (action == TVE_COLLAPSE) {
    if (!(item->state & TVIS_EXPANDED)) {
      if ((code & TVE_COLLAPSERESET) && item->first) {
        while (item->first) DeleteSubtree(item->first);
        item->state &= ~TVIS_EXPANDEDONCE;
        Dirty();
      }
      return FALSE;
    }
    // A collapse by code is silent; the user's is announced and can be refused.
    if (user && SendTreeEvent(TVN_ITEMEXPANDING, TVE_COLLAPSE, nullptr, h) != 0) return FALSE;
    item = Get(h);
    if (!item) return FALSE;
    item->state &= ~TVIS_EXPANDED;
    if (code & TVE_COLLAPSERESET) {
      while (item->first) DeleteSubtree(item->first);
      // With its children gone, the item sends TVN_ITEMEXPANDING again at the next expansion, so a
      // handler can refill it.
      item->state &= ~TVIS_EXPANDEDONCE;
    }
    Dirty();
    // Left inside the closed branch, the caret would sit on an item without a row, so it moves up
    // to the closed item. The drop highlight is cleared instead.
    if (caret_ && caret_ != item && IsDescendant(item, caret_)) DoSelect(item, TVC_UNKNOWN, true);
    if (drop_ && drop_ != item && IsDescendant(item, drop_)) Select(nullptr, TVGN_DROPHILITE);
    if (user) SendTreeEvent(TVN_ITEMEXPANDED, TVE_COLLAPSE, nullptr, h);
    return TRUE;
  }
  return FALSE;
}

void TreeModel::RevealChildren(HTREEITEM h) {
  // As the system control does when the user opens an item: scroll so that
  // its children show, as many as fit, without scrolling the item away.
  Item* item = Get(h);
  if (!item || !(item->state & TVIS_EXPANDED)) return;
  Item* last = item;
  while (last->last && (last->state & TVIS_EXPANDED)) last = last->last;
  const int row = GetItemRow(h);
  const int lastRow = GetItemRow(Handle(last));
  if (row < 0 || lastRow < 0) return;
  const int visible = std::max(1, int(GetVisibleCount()));
  // With 5 rows visible from row 0 and the item at row 3, a last row of 6 scrolls to 2 and shows
  // everything. A last row of 9 would need 5, so the item's own row 3 is the limit.
  if (lastRow >= TopRow() + visible) SetTopRow(std::min(row, lastRow - visible + 1));
}

BOOL TreeModel::Expand(HTREEITEM h, UINT code) { return DoExpand(Get(h), code, false); }

BOOL TreeModel::ExpandByUser(HTREEITEM h, UINT code) { return DoExpand(Get(h), code, true); }

// Opens the branches below parent but not parent itself, and sends no expansion events. Items with
// just a given child count are marked open too.
void TreeModel::ExpandAll(HTREEITEM parent) {
  Item* p = ParentOf(parent);
  if (!p) return;
  bool changed = false;
  // Depth-first without recursion, over every item below p.
  Item* item = p->first;
  while (item) {
    if (item->HasChildren() && !(item->state & TVIS_EXPANDED)) {
      item->state |= TVIS_EXPANDED | TVIS_EXPANDEDONCE;
      changed = true;
    }
    if (item->first) {
      item = item->first;
      continue;
    }
    while (item && item != p && !item->next) item = item->parent;
    // Back at p the walk is over; going on would enter its siblings.
    if (!item || item == p) break;
    item = item->next;
  }
  if (changed) Dirty();
}

// ----- selection -----

BOOL TreeModel::DoSelect(Item* item, UINT action, bool notify) {
  // Choosing the caret again scrolls it into view without selection events.
  if (item == caret_) {
    if (item) EnsureVisible(Handle(item));
    return TRUE;
  }
  const HTREEITEM oldH = Handle(caret_);
  const HTREEITEM newH = Handle(item);
  if (notify && SendTreeEvent(TVN_SELCHANGING, action, oldH, newH) != 0) return FALSE;
  // The handler may have deleted either item.
  Item* oldItem = Get(oldH);
  item = Get(newH);
  if (newH && !item) return FALSE;
  if (oldItem) oldItem->state &= ~TVIS_SELECTED;
  // caret_ and TVIS_SELECTED change together, before TVN_SELCHANGED, so its handler reads the new
  // selection.
  caret_ = item;
  if (item) item->state |= TVIS_SELECTED;
  if (item) EnsureVisible(newH);
  OnTreeChanged(nullptr);
  if (notify) SendTreeEvent(TVN_SELCHANGED, action, oldH, newH);
  return TRUE;
}

// Null clears the caret, while a stale handle is refused rather than taken for null.
BOOL TreeModel::SelectByAction(HTREEITEM h, UINT action) {
  Item* item = Get(h);
  if (h && !item) return FALSE;
  return DoSelect(item, action, true);
}

BOOL TreeModel::Select(HTREEITEM h, UINT code) {
  Item* item = Get(h);
  if (h && !item) return FALSE;
  switch (code) {
    case TVGN_CARET:
      return DoSelect(item, TVC_UNKNOWN, true);
    case TVGN_DROPHILITE:
      if (drop_ == item) return TRUE;
      if (drop_) drop_->state &= ~TVIS_DROPHILITED;
      drop_ = item;
      if (drop_) drop_->state |= TVIS_DROPHILITED;
      OnTreeChanged(nullptr);
      return TRUE;
    case TVGN_FIRSTVISIBLE: {
      if (!item) return FALSE;
      // Opens closed ancestors first, since a hidden item has no row to scroll to. Near the end of
      // the tree the top row is clamped, and the item then stays lower in the view.
      EnsureVisible(h);
      SetTopRow(GetItemRow(h));
      return TRUE;
    }
    default:
      return FALSE;
  }
}

BOOL TreeModel::EnsureVisible(HTREEITEM h) {
  Item* item = Get(h);
  if (!item) return FALSE;
  // Expand the collapsed ancestors, outermost first.
  std::vector<Item*> chain;
  for (Item* p = item->parent; p && p != root_.get(); p = p->parent) chain.push_back(p);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (!((*it)->state & TVIS_EXPANDED)) {
      const HTREEITEM ph = Handle(*it);
      DoExpand(*it, TVE_EXPAND, false);
      // While h exists its ancestors do too, so the pointers left in chain are still good.
      if (!Get(ph) || !Get(h)) return FALSE;
    }
  }
  const int row = GetItemRow(h);
  // Still no row: a handler refused to let an ancestor open.
  if (row < 0) return FALSE;
  const int top = TopRow();
  const int visible = std::max(1, int(GetVisibleCount()));
  // With top row 5 and 10 visible, row 3 makes 3 the top row and row 20 makes it 11; rows 5 to 14
  // scroll nothing.
  if (row < top) SetTopRow(row);
  else if (row >= top + visible) SetTopRow(row - visible + 1);
  return TRUE;
}

// ----- sorting -----

void TreeModel::SortItems(Item* parent, const std::function<bool(const Item*, const Item*)>& less) {
  // Sorts pointers and then relinks them, so handles stay valid and subtrees move with their
  // items. Equal items keep their order.
  std::vector<Item*> kids;
  for (Item* c = parent->first; c; c = c->next) kids.push_back(c);
  if (kids.size() < 2) return;
  std::stable_sort(kids.begin(), kids.end(), less);
  parent->first = kids.front();
  parent->last = kids.back();
  for (size_t i = 0; i < kids.size(); ++i) {
    kids[i]->prev = i ? kids[i - 1] : nullptr;
    kids[i]->next = i + 1 < kids.size() ? kids[i + 1] : nullptr;
  }
  Dirty();
}

BOOL TreeModel::SortChildren(HTREEITEM h) {
  Item* parent = ParentOf(h);
  if (!parent) return FALSE;
  SortItems(parent, [](const Item* a, const Item* b) { return CompareNoCase(a->text, b->text) < 0; });
  return TRUE;
}

// The callback gets the items' data values, not handles, and a negative answer puts the first one
// ahead.
BOOL TreeModel::SortChildrenCB(const TVSORTCB* sort) {
  if (!sort || !sort->lpfnCompare) return FALSE;
  Item* parent = ParentOf(sort->hParent);
  if (!parent) return FALSE;
  const PFNTVCOMPARE cmp = sort->lpfnCompare;
  const LPARAM lp = sort->lParam;
  SortItems(parent, [cmp, lp](const Item* a, const Item* b) { return cmp(a->param, b->param, lp) < 0; });
  return TRUE;
}

// ----- keyboard -----

BOOL TreeModel::HandleKeyDown(UINT vk, bool ctrl) {
  // A page is one row less than the view, so one row stays in sight: 10 visible rows move by 9.
  const int page = std::max(1, int(GetVisibleCount()) - 1);
  // With ctrl these keys scroll and leave the caret alone; other keys go on to the plain handling.
  if (ctrl) {
    switch (vk) {
      case VK_UP: ScrollLines(-1); return TRUE;
      case VK_DOWN: ScrollLines(1); return TRUE;
      case VK_PRIOR: ScrollLines(-page); return TRUE;
      case VK_NEXT: ScrollLines(page); return TRUE;
      case VK_HOME: SetTopRow(0); return TRUE;
      case VK_END: SetTopRow(GetMaxTopRow()); return TRUE;
      default: break;
    }
  }
  const HTREEITEM cur = GetSelectedItem();
  HTREEITEM target = nullptr;
  switch (vk) {
    case VK_UP:
      target = cur ? GetPrevVisibleItem(cur) : GetRootItem();
      break;
    case VK_DOWN:
      target = cur ? GetNextVisibleItem(cur) : GetRootItem();
      break;
    case VK_HOME:
      target = GetRootItem();
      break;
    case VK_END:
      target = GetLastVisibleItem();
      break;
    case VK_PRIOR:
    case VK_NEXT: {
      const int rows = GetRowCount();
      if (rows == 0) return FALSE;
      const int row = cur ? GetItemRow(cur) : 0;
      // From row 4 of 20 with a page of 9, page up gives -5, clamped to 0, and page down gives 13.
      int to = vk == VK_PRIOR ? row - page : row + page;
      to = std::clamp(to, 0, rows - 1);
      target = GetItemAtRow(to);
      break;
    }
    // Left closes an open branch; on a closed item or a leaf it goes to the parent.
    case VK_LEFT:
      if (!cur) return FALSE;
      if (ItemHasChildren(cur) && GetItemState(cur, TVIS_EXPANDED))
        return ExpandByUser(cur, TVE_COLLAPSE);
      target = GetParentItem(cur);
      break;
    case VK_BACK:
      if (!cur) return FALSE;
      target = GetParentItem(cur);
      break;
    case VK_RIGHT:
      if (!cur || !ItemHasChildren(cur)) return FALSE;
      if (!GetItemState(cur, TVIS_EXPANDED)) return ExpandByUser(cur, TVE_EXPAND);
      target = GetChildItem(cur);
      break;
    case kVkAdd:
      return cur ? ExpandByUser(cur, TVE_EXPAND) : FALSE;
    case kVkSubtract:
      return cur ? ExpandByUser(cur, TVE_COLLAPSE) : FALSE;
    case kVkMultiply: {
      if (!cur) return FALSE;
      // The item and everything below it, as the user expanding each.
      std::vector<HTREEITEM> todo{cur};
      // Children are read after expanding, so those added by a handler are included.
      while (!todo.empty()) {
        const HTREEITEM h = todo.back();
        todo.pop_back();
        // The handler of an earlier expansion may have deleted an item still waiting here.
        if (!IsItem(h)) continue;
        if (ItemHasChildren(h)) ExpandByUser(h, TVE_EXPAND);
        for (HTREEITEM c = GetChildItem(h); c; c = GetNextSiblingItem(c)) todo.push_back(c);
      }
      return TRUE;
    }
    default:
      return FALSE;
  }
  // FALSE tells the caller that the key moved nothing, as with Up on the first row.
  if (!target || target == cur) return FALSE;
  return SelectByAction(target, TVC_BYKEYBOARD);
}
