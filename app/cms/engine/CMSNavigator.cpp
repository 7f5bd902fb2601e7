/*
 * Scrolls and moves the focus over a laid-out page, runs the layout itself, and turns keys and
 * clicks into calls on the watcher. Layout and Relayout start a job kept in m_job; if the yield
 * function interrupts it, ContinueLayout must be called until it returns true. Block 0 is the root
 * and the only one that scrolls by m_scroll; the others are pinned and laid out first, because the
 * root gets the height they leave. The focus is the pair m_focused and m_focusId, which change
 * together, with m_previous holding the item before. Visibility tests and moves depend on
 * positions from a finished layout.
 */
#include "app/cms/engine/CMSNavigator.h"

#include <algorithm>
#include <cstring>

#include "app/cms/engine/CMSForm.h"
#include "app/cms/engine/CMSItems.h"

namespace {

// Whether item stands in the same block and on the same line as focused
// (which is not null), so that Left and Right can move to it.
bool OnSameLine(const CCMSPageItem* item, const CCMSPageItem* focused) {
  // Compares the tops of the boxes, not of the items, so a text and a picture of different heights
  // in one box still count as one line.
  return item && item->block == focused->block && item->box && focused->box &&
         item->box->y == focused->box->y;
}

}  // namespace

CCMSNavigator::CCMSNavigator(CCMSClient* client, CCMSWatcher* watcher)
    : m_client(client), m_watcher(watcher) {}

void CCMSNavigator::ResetState() {
  m_scrollRange = 0;
  m_scroll = 0;
  m_focused = nullptr;
  m_previous = nullptr;
  m_focusId = -1;
  m_animate = false;
  m_focusVisible = 1;
}

void CCMSNavigator::Attach(CCMSDocument* document) {
  ResetState();
  m_job = Job{};
  m_document = document;
  // Forces a new index of focus ids. A new document could lie at the old address with the same
  // number of items, and the check in IndexFocusIds would not notice.
  m_indexedDocument = nullptr;
  m_firstOfId.clear();
  m_lastOfId.clear();
}

CCMSBlock* CCMSNavigator::Root() const { return m_document ? m_document->Block(0) : nullptr; }

int CCMSNavigator::RootHeight() const {
  CCMSBlock* root = Root();
  return root ? root->height : 0;
}

int CCMSNavigator::Clamp(int scroll) const {
  // The lower bound is applied last, so the result is not negative.
  return std::max(0, std::min(scroll, m_scrollRange));
}

int CCMSNavigator::SetScrollPosition(int scroll) {
  if (!Root()) return 0;
  m_scroll = Clamp(scroll);
  return m_scroll;
}

int CCMSNavigator::ScrollBy(int delta) {
  if (!Root()) return 0;
  m_scroll = Clamp(m_scroll + delta);
  return m_scroll;
}

int CCMSNavigator::LineDown() { return ScrollBy(m_lineHeight); }
int CCMSNavigator::LineUp() { return ScrollBy(-m_lineHeight); }
// A page step leaves one line of the old view in sight: with a root 200 high and lines of 16 it is
// 184.
int CCMSNavigator::PageDown() { return ScrollBy(RootHeight() - m_lineHeight); }
int CCMSNavigator::PageUp() { return ScrollBy(-(RootHeight() - m_lineHeight)); }
int CCMSNavigator::HalfPageDown() { return ScrollBy(RootHeight() / 2); }
int CCMSNavigator::HalfPageUp() { return ScrollBy(-(RootHeight() / 2)); }

int CCMSNavigator::GridColumns(int listKind) const { return listKind == 4 ? m_grid4 : m_grid3; }

int CCMSNavigator::Alignment(int paraStyle) const {
  // The high byte of a paragraph style is the alignment; LeftMargin reads the low byte as the
  // indent mark.
  return m_document ? (m_document->ParagraphStyle(paraStyle) >> 8) : 0;
}

int CCMSNavigator::LeftMargin(int paraStyle, const CCMSBox* box) const {
  int margin = m_leftMargin;
  uint16_t style = m_document ? m_document->ParagraphStyle(paraStyle) : 0;
  // The indent goes to left-aligned paragraphs alone: style 0x0001 is indented, 0x0101 is centred
  // and keeps the plain margin.
  if ((style >> 8) == 0 && (style & 0xFF)) margin = m_indent;
  if (box) {
    if (box->kind == CCMSBox::kGrid3) margin = m_leftMargin;
    else if (box->kind == CCMSBox::kList0) margin += 16;
    else if (box->kind == CCMSBox::kGrid4) margin = 0;
  }
  return margin;
}

int CCMSNavigator::Relayout(CanvasSink* canvas) {
  // A Layout still pending starts over as a Layout: its report must come.
  const bool layout = m_job.phase == Job::kLayout || m_job.phase == Job::kLayoutAgain;
  const int focusId = m_job.focusId;
  m_job = Job{};
  if (!Root()) return 0;
  m_job.phase = layout ? Job::kLayout : Job::kRelayout;
  m_job.focusId = focusId;
  StartBlocks(canvas);
  // The job is cleared only when it is done. After an interruption it stays as it is for
  // ContinueLayout. A plain relayout does not call FinishLayout, so focus and scroll position stay
  // and no report is sent.
  if (LayBlocks(canvas) && (!layout || FinishLayout(canvas))) m_job = Job{};
  return m_scrollRange;
}

// Works out the sizes that depend on the view and sets the job to its first block. A view 240 wide
// gives 3 and 4 grid columns and an indent of 16; one 150 wide gives 2, 3 and 15.
void CCMSNavigator::StartBlocks(CanvasSink* canvas) {
  const int w = canvas->GetWidth();
  // A view narrower than one grid column still has one column.
  m_grid3 = std::max(1, w / 75);
  m_grid4 = std::max(1, w / 50);
  m_indent = std::min(std::max(w / 10, 0), 16);
  m_job.block = 1;
  m_job.begun = false;
  m_job.top = 0;
  m_job.bottom = canvas->GetHeight();
  m_job.animate = false;
}

bool CCMSNavigator::LayBlocks(CanvasSink* canvas) {
  CCMSBlock* root = Root();
  if (!root) return true;
  const int w = canvas->GetWidth();
  const std::function<bool()>* yield = m_yield ? &m_yield : nullptr;
  const auto& blocks = m_document->Blocks();
  // The pinned blocks first, in page order; the root block last (index 0).
  while (m_job.block <= blocks.Count()) {
    const bool isRoot = m_job.block == blocks.Count();
    CCMSBlock* block = isRoot ? root : blocks[m_job.block];
    if (!m_job.begun) {
      // Kept in the job so that a resumed call goes on inside the block and does not begin it
      // again.
      m_job.begun = true;
      block->width = w;
      if (isRoot) block->y = m_job.top;
      block->BeginLayout();
    }
    if (!block->LayoutSome(this, canvas, yield)) return false;
    m_job.animate |= block->layoutAnimate;
    m_job.begun = false;
    ++m_job.block;
    if (isRoot) break;
    // Kinds 0 and 2 stack downwards from the top edge, 1 and 3 upwards from the bottom. In a view
    // 320 high, a top block of 40 and a bottom block of 30 leave the root y = 40 and a height of
    // 250.
    if (block->kind == 0 || block->kind == 2) {
      block->y = m_job.top;
      m_job.top += block->height;
    } else if (block->kind == 1 || block->kind == 3) {
      m_job.bottom -= block->height;
      block->y = m_job.bottom;
    } else {
      block->y = 0;
    }
  }
  // The full content height has to be saved before height is replaced by the visible part. Content
  // of 600 in a root of 250 gives a scroll range of 350.
  root->contentHeight = root->height;
  root->height = std::max(1, m_job.bottom - m_job.top);
  m_animate = m_job.animate;
  m_scrollRange = std::max(0, root->contentHeight - root->height);
  m_scroll = Clamp(m_scroll);
  return true;
}

int CCMSNavigator::Layout(CanvasSink* canvas, int scroll, int focusId) {
  ResetState();
  m_job = Job{};
  if (!Root()) return 0;
  // Taken over unchecked, since the range is not known yet; LayBlocks clamps it at the end.
  m_scroll = scroll;
  canvas->SetFont(0, 0, 0, 0);
  m_lineHeight = canvas->GetTextHeight("H", 1);
  m_job.phase = Job::kLayout;
  m_job.focusId = focusId;
  StartBlocks(canvas);
  if (LayBlocks(canvas) && FinishLayout(canvas)) m_job = Job{};
  return m_scrollRange;
}

// Picks the scroll position and focus after the first pass, then reports the page. Returns false
// if a second pass was needed and got interrupted; the report then comes from ContinueLayout.
bool CCMSNavigator::FinishLayout(CanvasSink* canvas) {
  if (m_job.phase == Job::kLayout) {
    if (m_document->Anchor()) ScrollToAnchor(m_document->Anchor());
    const int focusId = m_job.focusId;
    // The focus id asked for wins; if no item carries it, the first focusable item in view is
    // taken. An anchor has to be scrolled to before that, as it decides what is in view.
    CCMSPageItem* item = focusId >= 0 ? FirstItemWithId(focusId) : nullptr;
    if (!item) item = FirstVisibleFocusable(false);
    if (item) {
      Focus(item);
      // A focused row of list kind 1 unfolds: the page is laid out again.
      if (item->box && item->box->kind == CCMSBox::kList1) {
        // The phase changes before the second pass, so that a resumed job does not choose the
        // focus again.
        m_job.phase = Job::kLayoutAgain;
        StartBlocks(canvas);
        if (!LayBlocks(canvas)) return false;
      }
    }
  }
  if (m_watcher) m_watcher->OnPageLaidOut(m_scrollRange, m_animate ? 1 : 0);
  return true;
}

bool CCMSNavigator::ContinueLayout(CanvasSink* canvas) {
  if (m_job.phase == Job::kIdle) return true;
  if (!Root()) {
    m_job = Job{};
    return true;
  }
  if (!LayBlocks(canvas)) return false;
  if (m_job.phase == Job::kLayout || m_job.phase == Job::kLayoutAgain) {
    if (m_job.phase == Job::kLayoutAgain) m_job.phase = Job::kIdle;  // the second pass is done
    if (!FinishLayout(canvas)) return false;
  }
  m_job = Job{};
  return true;
}

void CCMSNavigator::Draw(CanvasSink* canvas) {
  if (!Root()) return;
  canvas->SetBackColor(m_document->PaletteColor(0));
  canvas->Clear();
  // The root is drawn first. Lines that stick out past its edges are then covered by the pinned
  // blocks painted after it.
  for (CCMSBlock* block : m_document->Blocks()) block->DrawBlock(this, canvas, m_focused, m_scroll);
  canvas->Flush();
}

bool CCMSNavigator::Tick(CanvasSink* canvas) {
  if (!Root()) return false;
  bool moved = false;
  // The results are joined with |=, which does not stop at the first true, so each box takes its
  // step. One redraw is asked for the whole round.
  for (CCMSBlock* block : m_document->Blocks())
    for (CCMSBox* box : block->boxes) moved |= Animate(box, m_marqueeStep, m_focused);
  if (moved && m_watcher) m_watcher->OnRedraw(0);
  return moved;
}

// ---- Visibility ---------------------------------------------------------

bool CCMSNavigator::PartlyVisible(CCMSPageItem* item, int scroll) const {
  CCMSBlock* block = item->block;
  int y = item->y, h = item->height;
  // A marquee's items are judged by their box.
  if (item->box && item->box->kind == CCMSBox::kMarquee) {
    y = item->box->y;
    h = item->box->height;
  }
  int top = y - block->ScrollIn(scroll);
  if (top >= block->height) return false;
  // An item without height counts as visible if its top lies in the block.
  return h > 0 ? top + h > 0 : top >= 0;
}

bool CCMSNavigator::FullyVisible(CCMSPageItem* item, int scroll) const {
  CCMSBlock* block = item->block;
  const int s = block->ScrollIn(scroll);
  auto inside = [&](int y, int h) {
    int top = y - s;
    // An item taller than the block could not fit whole, so it is enough that part of it shows;
    // otherwise it could not be reached by the focus.
    if (h > block->height) return top < block->height && top + h > 0;
    return top >= 0 && top + h <= block->height;
  };
  CCMSBox* box = item->box;
  if (box && box->kind == CCMSBox::kMarquee) return inside(box->y, box->height);
  if (!inside(item->y, item->height)) return false;
  // In grid kind 4 the whole box must be in view as well, so that a picture is not focused with
  // its caption cut off.
  if (box && box->kind == CCMSBox::kGrid4) return inside(box->y, box->height);
  return true;
}

// Builds tables from focus id to first and last item, as several items may share an id. They are
// kept until the document or its item count changes.
void CCMSNavigator::IndexFocusIds() const {
  const auto& items = m_document->Items();
  if (m_indexedDocument == m_document && m_indexedItems == items.Count()) return;
  const size_t ids = static_cast<size_t>(std::max(m_document->LastFocusId() + 1, 0));
  m_firstOfId.assign(ids, nullptr);
  m_lastOfId.assign(ids, nullptr);
  for (CCMSPageItem* item : items) {
    // Items without an id, or with one above the document's last id, are left out, which keeps the
    // table access in range.
    if (item->focusId < 0 || static_cast<size_t>(item->focusId) >= ids) continue;
    if (!m_firstOfId[item->focusId]) m_firstOfId[item->focusId] = item;
    m_lastOfId[item->focusId] = item;
  }
  m_indexedDocument = m_document;
  m_indexedItems = items.Count();
}

CCMSPageItem* CCMSNavigator::FirstItemWithId(int id) const {
  if (!m_document || id < 0) return nullptr;
  IndexFocusIds();
  return static_cast<size_t>(id) < m_firstOfId.size() ? m_firstOfId[id] : nullptr;
}

CCMSPageItem* CCMSNavigator::LastItemWithId(int id) const {
  if (!m_document || id < 0) return nullptr;
  IndexFocusIds();
  return static_cast<size_t>(id) < m_lastOfId.size() ? m_lastOfId[id] : nullptr;
}

CCMSPageItem* CCMSNavigator::FirstVisibleFocusable(bool rootOnly) const {
  CCMSBlock* root = Root();
  for (CCMSPageItem* item : m_document->Items()) {
    if (item->focusId == -1) continue;
    if (rootOnly && item->block != root) continue;
    if (FullyVisible(item, m_scroll)) return item;
  }
  return nullptr;
}

CCMSPageItem* CCMSNavigator::LastVisibleFocusable(bool rootOnly) const {
  CCMSBlock* root = Root();
  const auto& items = m_document->Items();
  for (size_t i = items.Count(); i-- > 0;) {
    CCMSPageItem* item = items[i];
    if (item->focusId == -1) continue;
    if (rootOnly && item->block != root) continue;
    if (FullyVisible(item, m_scroll)) return item;
  }
  return nullptr;
}

void CCMSNavigator::Focus(CCMSPageItem* item) {
  m_previous = m_focused;
  m_focused = item;
  m_focusId = item ? item->focusId : -1;
}

// ---- Focus moves --------------------------------------------------------

int CCMSNavigator::Home() {
  if (!Root()) return 0;
  // The scroll position is set first because the search for a visible item uses it.
  m_scroll = 0;
  Focus(FirstVisibleFocusable(true));
  return m_scroll;
}

int CCMSNavigator::End() {
  if (!Root()) return 0;
  m_previous = m_focused;
  m_focusId = m_document->LastFocusId();
  m_focused = LastItemWithId(m_focusId);
  m_scroll = m_scrollRange;
  return m_scroll;
}

// Gives the id to go to when moving down; inside a grid that is one row further, not one item.
int CCMSNavigator::StepForward(int id) const {
  const int last = m_document->LastFocusId();
  int step = 1;
  CCMSBox* box = m_focused ? m_focused->box : nullptr;
  if (box && box->IsGrid() && id >= 0) {
    const int columns = GridColumns(box->ListKind());
    const int k = box->index, n = box->count;
    // With 3 columns and 8 entries, entry 1 steps by 3 to entry 4. Entry 6 stands in the last row
    // and steps by 2, out of the grid. Entry 5 has nothing below it and steps by 2 to the last
    // entry, 7.
    if (k + columns <= n - 1) step = columns;
    else if (k / columns == (n - 1) / columns) step = std::max(1, n - k);
    else step = std::max(1, n - 1 - k);
  }
  id += step;
  while (id <= last && !FirstItemWithId(id)) id += step;
  return std::min(id, last);
}

int CCMSNavigator::StepBack(int id) const {
  int step = 1;
  CCMSBox* box = m_focused ? m_focused->box : nullptr;
  if (box && box->IsGrid()) {
    const int columns = GridColumns(box->ListKind());
    const int k = box->index;
    // From the first row the step leads to the id before the grid: entry 1 goes back by 2. Lower
    // rows go up by one row.
    step = k < columns ? k + 1 : columns;
    if (step < 1) step = 1;
  }
  id -= step;
  while (id >= 0 && !FirstItemWithId(id)) id -= step;
  return id < 0 ? -1 : id;
}

// Looks for the nearest item on another row, preferring one at the same x as the focus. Without a
// focus it takes the item with the next id.
bool CCMSNavigator::FindNextRow(bool forward) {
  const int saved = m_focusId;
  int id = forward ? StepForward(m_focusId) : StepBack(m_focusId);
  if (id == -1) return false;
  CCMSPageItem* focused = m_focused;
  CCMSPageItem* candidate = nullptr;
  CCMSPageItem* taken = nullptr;
  const auto& items = m_document->Items();
  const size_t n = items.Count();
  auto otherRow = [](CCMSPageItem* a, CCMSPageItem* b) {
    return a->block != b->block || a->y != b->y;
  };
  for (size_t k = 0; k < n; ++k) {
    CCMSPageItem* item = items[forward ? k : n - 1 - k];
    if (item->focusId != id) continue;
    if (!focused) {
      taken = item;
      break;
    }
    // The first match on another row becomes the candidate, and the search goes on along that row.
    // With ids 5 and 6 at x 0 and 80 on the next row, a focus at x 80 first finds 5 as candidate
    // and then takes 6. A match on a third row ends the search.
    if (!candidate) {
      if (otherRow(item, focused)) candidate = item;
    } else if (otherRow(item, candidate)) {
      break;
    }
    if (candidate && !otherRow(item, candidate) && item->x == focused->x) {
      taken = item;
      break;
    }
    id += forward ? 1 : -1;
  }
  if (!taken) taken = candidate;
  if (!taken) {
    m_focusId = saved;
    return false;
  }
  Focus(taken);
  return true;
}

int CCMSNavigator::MoveVertical(bool down) {
  CCMSBlock* root = Root();
  if (!root) return 0;
  // If the user has scrolled the focused item out of view, the focus goes to an item on the screen
  // instead of stepping from where it was.
  if (m_focused && m_focused->block == root && !PartlyVisible(m_focused, m_scroll)) {
    CCMSPageItem* item = down ? FirstVisibleFocusable(true) : LastVisibleFocusable(true);
    if (item) {
      Focus(item);
      AfterFocusChange();
      return m_scroll;
    }
  }
  CCMSPageItem* before = m_focused;
  const int beforeId = m_focusId;
  bool moved = FindNextRow(down);
  // A new focus in the root that is not wholly in view makes the page scroll by half its height.
  // Long stretches without links are passed this way.
  bool unseen = moved && m_focused->block == root && !FullyVisible(m_focused, m_scroll);
  if (!moved || unseen || m_focusId == beforeId) {
    if (down) HalfPageDown();
    else HalfPageUp();
    if (unseen && !FullyVisible(m_focused, m_scroll)) {
      // Still out of view after scrolling, so the old focus returns. It also stands in m_previous,
      // and AfterFocusChange then sees no change.
      m_focused = before;
      m_focusId = beforeId;
    }
  }
  AfterFocusChange();
  return m_scroll;
}

int CCMSNavigator::Down() { return MoveVertical(true); }
int CCMSNavigator::Up() { return MoveVertical(false); }

int CCMSNavigator::Right() {
  if (!Root() || !m_focused) return -1;
  CCMSPageItem* item = FirstItemWithId(m_focusId + 1);
  if (!OnSameLine(item, m_focused)) return -1;
  Focus(item);
  AfterFocusChange();
  return m_scroll;
}

// Returns -1 if there is nothing to the left, else the scroll position. The last item of the
// previous id is used, being the nearest one.
int CCMSNavigator::Left() {
  if (!Root() || !m_focused || m_focusId <= 0) return -1;
  CCMSPageItem* item = LastItemWithId(m_focusId - 1);
  if (!OnSameLine(item, m_focused)) return -1;
  Focus(item);
  AfterFocusChange();
  return m_scroll;
}

void CCMSNavigator::AfterFocusChange() {
  CCMSPageItem* item = m_focused;
  if (item && item->box && item->box->kind == CCMSBox::kMarquee) {
    int pos = item->x + item->box->offset;
    // Brings a focused item that has run out of the block back into sight, with its left edge at x
    // = 40.
    if (pos < 0 || pos > item->block->width) item->box->offset = 40 - item->x;
  }
  auto inRow1 = [](CCMSPageItem* i) { return i && i->box && i->box->kind == CCMSBox::kList1; };
  // Rows of list kind 1 fold and unfold with the focus, so the watcher is told when one gains or
  // loses it.
  if ((inRow1(m_focused) || inRow1(m_previous)) && m_focused != m_previous && m_watcher)
    m_watcher->OnRedraw(1);
}

bool CCMSNavigator::Activate() {
  if (!Root() || !m_watcher || m_focusId == -1 || !m_focused) return false;
  CCMSPageItem* item = m_focused;
  if (item->kind == 'F') {
    // The cast relies on kind 'F' being used by form items alone.
    static_cast<CCMSFormItem*>(item)->ActivateControl(m_watcher);
    return true;
  }
  CCMSLink* link = item->link;
  if (!link) return false;
  AfterFocusChange();
  const char* target = link->target;
  if (!target) return false;
  // The prefixes are tested before the link's flags, so an sms target goes to OnSms even if the
  // link is marked external. The watcher gets what follows the prefix: "sms:123" arrives as "123".
  auto starts = [&](const char* prefix) {
    return std::strncmp(target, prefix, std::strlen(prefix)) == 0;
  };
  if (target[0] == '#') ScrollToAnchor(target + 1);
  else if (starts("action:")) m_watcher->OnAction(target + 7);
  else if (starts("sms:")) m_watcher->OnSms(target + 4);
  else if (starts("wtai://wp/mc;")) m_watcher->OnPhoneCall(target + 13);
  else if (link->external) m_watcher->OnOpenExternal(target, link->caption);
  else if (link->confirm) m_watcher->OnConfirmLink(target, link->confirm);
  else m_watcher->OnOpenLink(target, link->prompt, link->name, link->mode);
  return true;
}

bool CCMSNavigator::Click(int x, int y) {
  if (!Root()) return false;
  for (CCMSPageItem* item : m_document->Items()) {
    if (!item->block || !item->HitTest(x, y, m_scroll)) continue;
    // The first item hit in document order decides. If it cannot take the focus, the click ends
    // here and items behind it are not tried.
    if (item->focusId == -1) return false;
    Focus(item);
    Activate();
    return true;
  }
  return false;
}

bool CCMSNavigator::CanMoveDown(int flag) {
  if (!Root()) return false;
  if (flag == 0 || m_scroll < m_scrollRange) return true;
  // At the bottom of the page a move down is still possible if a further focusable item exists.
  int id = StepForward(m_focusId);
  return id != m_focusId && FirstItemWithId(id) != nullptr;
}

void CCMSNavigator::ScrollToAnchor(const char* name) {
  // An unknown name leaves y at 0 and so scrolls to the top.
  int y = 0;
  if (m_document && name) {
    for (CCMSPageItem* item : m_document->Items()) {
      if (item->kind == 'A' && item->buf && std::strcmp(item->buf, name) == 0) {
        y = item->y;
        break;
      }
    }
  }
  m_scroll = Clamp(y);
}
