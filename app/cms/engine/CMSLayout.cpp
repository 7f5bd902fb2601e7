// Layout, drawing, hit tests and animation of blocks, boxes and page items.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/cms/engine/CMSForm.h"
#include "app/cms/engine/CMSItems.h"
#include "app/cms/engine/CMSNavigator.h"

namespace {

constexpr COLORREF kGrey = 8421504;      // R, G and B 128
constexpr COLORREF kOrange = 22015;      // R 255, G 85, B 0
constexpr uint32_t kPlaceholderMax = 12;

// Bytes of 0x80 and up open a two-byte character. Callers also check that a second byte follows,
// so one standing last in a text counts as a single byte.
bool IsLead(unsigned char c) { return c >= 0x80; }

bool PreferClient(const CCMSNavigator* nav) {
  CCMSClient* client = nav ? nav->Client() : nullptr;
  return client && client->PreferClientColors();
}

// Without a document the colour comes from the theme table, so drawing code can ask for a palette
// entry without checking first.
COLORREF Palette(CCMSNavigator* nav, int n) {
  CCMSDocument* doc = nav ? nav->Document() : nullptr;
  return doc ? doc->PaletteColor(n) : CMSThemeColor(0, n);
}

// Grid boxes take a column of the block; table cells keep their width
// (a last-column cell of width 0 takes the rest of the row); other boxes
// take the block's width.
void SetBoxWidth(CCMSNavigator* nav, CCMSBlock* block, CCMSBox* box) {
  // Integer division: a block 250 wide with 3 columns gives boxes of 83. The column count must not
  // be zero; the navigator's StartBlocks sets it to at least 1 before blocks are laid out.
  if (box->kind == CCMSBox::kGrid3) box->width = block->width / nav->GridColumns(3);
  else if (box->kind == CCMSBox::kGrid4) box->width = block->width / nav->GridColumns(4);
  else if (box->IsCell()) {
    // Relies on box->x having been set from the cursor already, as LayoutSome does before it calls
    // this.
    if (box->width == 0 && box->LastColumn()) box->width = block->width - box->x;
  } else box->width = block->width;
}

// Puts one item at the cursor. A rule or other non-inline item first closes a line that is under
// way. An item at the box's left edge gets the paragraph's left margin before it is measured, so
// Measure sees its final starting x.
void PlaceItem(CCMSNavigator* nav, CanvasSink* canvas, CCMSBlock* block, CCMSPageItem* item) {
  CCMSLayoutCursor& c = block->cursor;
  c.lineLast = item;
  if (!item->IsInline() && c.x != 0) block->EndLine(canvas, 1);
  if (!c.lineFirst) c.lineFirst = item;
  if (c.x == item->box->x) c.x = item->box->x + nav->LeftMargin(item->paraStyle, item->box);
  item->Measure(canvas, c);
}

// Finishes a box and sets the cursor for the next one. Grid boxes and table cells that do not end
// their row send the cursor back up to the top of this box, one column to the right. Other boxes
// close the open line and take their height from the cursor.
void EndBox(CanvasSink* canvas, CCMSNavigator* nav, CCMSBlock* block, CCMSBox* box) {
  CCMSLayoutCursor& c = block->cursor;
  if (box->IsGrid()) {
    int columns = nav->GridColumns(box->ListKind());
    int column = box->index % columns;
    bool lastItem = box->index >= box->count - 1;
    // The next grid box stands beside this one. With a block 240 wide and 3 columns, the box after
    // column 0 starts at x = 80. The last column, or the last box of a short row, falls through
    // and ends the line.
    if (!lastItem && column != columns - 1) {
      c.x = (column + 1) * block->width / columns;
      c.y = box->y;
      c.lineHeight = 0;
      c.rightEdge = 0;
      c.rowFirst = nullptr;
      return;
    }
  }
  // Must come before EndLine, which clears lineHeight. The cell's height is what its finished
  // lines took plus the line still open, and the tallest cell so far sets the row height.
  if (box->IsCell()) c.rowHeight = std::max(c.rowHeight, c.lineHeight + c.y - box->y);
  if (c.x != 0) block->EndLine(canvas, 1);
  if (box->IsCell()) {
    // rowFirst and rowHeight are left alone here, because the last cell of the row needs both.
    if (!box->LastColumn()) {
      c.x = box->x + box->width;
      c.y = box->y;
      c.lineHeight = 0;
      c.rightEdge = 0;
      return;
    }
    c.x = 0;
    c.y = box->y + c.rowHeight + c.lineSpacing;
    c.lineHeight = 0;
    c.rightEdge = 0;
    // Cells of a row share the height of the tallest one, known only now that the last cell is
    // done. The loop therefore goes back from the row's first box to this one.
    const size_t first = c.rowFirst ? c.rowFirst->order : box->order;
    for (size_t i = first; i <= box->order && i < block->boxes.Count(); ++i)
      block->boxes[i]->height = c.rowHeight;
    c.rowHeight = 0;
  } else {
    // EndLine adds the line spacing after a line as well, so it is taken off again. An empty box
    // would come out negative and gets height 0.
    box->height = std::max(0, c.y - c.lineSpacing - box->y);
  }
  c.rowFirst = nullptr;
}

// Horizontal shift of a finished line by its paragraph alignment.
int AlignShift(CCMSPageItem* item, const CCMSLayoutCursor& c) {
  int align = item->nav ? item->nav->Alignment(item->paraStyle) : 0;
  // rightEdge is how far the line reaches. In a block 240 wide, a line reaching to 100 moves by 70
  // when centred and by 140 when set to the right.
  if (align == 1) return (item->block->width - c.rightEdge) / 2;
  if (align == 2) return item->block->width - c.rightEdge;
  return 0;
}

// A range that only partly shows counts as visible, and so does one whose bottom just touches the
// block's top edge. Text lines and whole items are both tested with it.
bool VisibleInBlock(const CCMSBlock* block, int y, int h, int scroll) {
  int top = y - block->ScrollIn(scroll);
  return top < block->height && top + h >= 0;
}

// Draws the bullet, letter or number of a list entry, 8 or 12 pixels left of the first item.
// LeftMargin adds 16 for this box kind, which leaves the room. It changes the canvas colour, so
// the caller has to apply the item's text style again.
void DrawMarker(CCMSNavigator* nav, CanvasSink* canvas, CCMSBox* box, CCMSPageItem* first,
                int scroll) {
  int type = box->markerStyle;
  int index = box->index;
  int x = first->ScreenX(first->x);
  int y = first->ScreenY(first->y, scroll);
  int h = canvas->GetTextHeight(" ", 1);
  COLORREF colour = Palette(nav, 1);
  canvas->SetColor(colour);
  char text[16];
  switch (type) {
    case 1: canvas->FillCircle(x - 8, y + (h - 4) / 2, 2, colour); break;
    case 3: canvas->DrawCircle(x - 8, y + (h - 4) / 2, 2); break;
    case 4:
    case 6:
    case 5:
    case 7: {
      char base = (type == 4 || type == 6) ? 'A' : 'a';
      // The letter stops at the 26th entry: index 2 gives C or c, index 30 still gives Z or z.
      text[0] = static_cast<char>(base + std::min(std::max(index, 0), 25));
      text[1] = '.';
      canvas->DrawString(x - 12, y, text, 2);
      break;
    }
    case 8: {
      // Numbers start at 1 for index 0 and stop at 101, so a long list keeps to three digits.
      int n = std::snprintf(text, sizeof text, "%d", std::min(index + 1, 101));
      canvas->DrawString(x - 12, y, text, n);
      break;
    }
    default: canvas->FillRectangle(x - 8, y + (h - 4) / 2, 4, 4, colour); break;
  }
}

}  // namespace

// Walks the text from its start, since a byte in the middle does not tell whether it begins a
// character. With a limit of 12, eleven ASCII bytes followed by a two-byte character give 11,
// because the pair would reach 13.
uint32_t CMSCutAtCharacter(const char* text, uint32_t n, uint32_t limit) {
  uint32_t i = 0;
  while (i < n) {
    uint32_t step = (IsLead(static_cast<unsigned char>(text[i])) && i + 1 < n) ? 2 : 1;
    if (i + step > limit) break;
    i += step;
  }
  return i;
}

// Closes the current line. The items on it are aligned first, while lineHeight and rightEdge still
// describe that line, and then the cursor goes to the start of the next one. With keep 0 the last
// item carries on and becomes the first of the new line; otherwise the next item placed becomes
// the first.
void CCMSBlock::EndLine(CanvasSink* canvas, int keep) {
  CCMSLayoutCursor& c = cursor;
  if (c.lineFirst && c.lineLast) {
    CCMSDocument* doc = c.lineFirst->Document();
    if (doc) {
      const auto& items = doc->Items();
      for (size_t i = c.lineFirst->order; i <= c.lineLast->order && i < items.Count(); ++i) {
        CCMSPageItem* item = items[i];
        // The order range runs over the document's items, so items that belong to another block
        // are passed over.
        if (item->block == this) item->AlignInLine(c);
      }
    }
  }
  c.lineFirst = keep ? nullptr : c.lineLast;
  c.x = 0;
  // A line without height still moves the cursor down by the line spacing.
  c.y += c.lineSpacing + c.lineHeight;
  c.lineHeight = 0;
  c.rightEdge = 0;
}

// Sets colour and font for a text style. An unknown index falls back to style 0, and if that is
// missing too the canvas stays as it was.
void CCMSNavigator::ApplyTextStyle(CanvasSink* canvas, int index) const {
  const CCMSNavigator* nav = this;
  CCMSDocument* doc = m_document;
  if (!doc) return;
  const CCMSTextStyle* style = doc->TextStyle(index);
  if (!style) style = doc->TextStyle(0);
  if (!style) return;
  COLORREF colour;
  // Colour 0 in a style means not set and gives palette entry 1, so a style cannot ask for black
  // by the value 0.
  if (!PreferClient(nav)) colour = style->Colour() ? style->Colour() : doc->PaletteColor(1);
  else colour = doc->PaletteColor(1);
  canvas->SetColor(colour);
  // The low eight bits hold four two-bit fields, passed on in place without shifting: 0x45 gives
  // 1, 4, 0 and 0x40.
  canvas->SetFont(style->font & 0x03, style->font & 0x0C, style->font & 0x30, style->font & 0xC0);
}

// Lays the block out in one go, with no yield function, and tells whether it holds a ticker or
// marquee.
bool CCMSBlock::LayoutBlock(CCMSNavigator* nav, CanvasSink* canvas) {
  BeginLayout();
  LayoutSome(nav, canvas, nullptr);
  return layoutAnimate;
}

// Resets the cursor and the resume position. It has to run once before the first LayoutSome of a
// layout and not between its later calls, or the block would start over.
void CCMSBlock::BeginLayout() {
  cursor = CCMSLayoutCursor{};
  cursor.y = cursor.lineSpacing;
  layoutBox = 0;
  layoutItem = 0;
  layoutBoxBegun = false;
  layoutAnimate = false;
}

// Lays out boxes until done or until yield asks for a pause, and returns false when paused. The
// position is kept in layoutBox, layoutItem, layoutBoxBegun and the cursor, so the next call goes
// on where this one stopped.
bool CCMSBlock::LayoutSome(CCMSNavigator* nav, CanvasSink* canvas,
                           const std::function<bool()>* yield) {
  CCMSLayoutCursor& c = cursor;
  unsigned placed = 0;
  while (layoutBox < boxes.Count()) {
    CCMSBox* box = boxes[layoutBox];
    // Done once for a box. After a pause in the middle of a box the cursor has moved on, and
    // setting the box's x and y again would misplace it.
    if (!layoutBoxBegun) {
      layoutBoxBegun = true;
      box->offset = 0;
      box->x = c.x;
      box->y = c.y;
      if (!c.rowFirst) c.rowFirst = box;
      SetBoxWidth(nav, this, box);
      if (!box->IsCell()) c.rowHeight = 0;
      if (box->kind == CCMSBox::kTicker || box->kind == CCMSBox::kMarquee) layoutAnimate = true;
    }
    while (layoutItem < box->items.Count()) {
      // Yield is asked at every 64th step, before the item is taken from the list, so the item at
      // layoutItem is placed by the next call and none is lost.
      if (yield && *yield && (++placed & 63) == 0 && (*yield)()) return false;
      CCMSPageItem* item = box->items[layoutItem++];
      // Measure reads margins and the focus through nav, and text widths depend on the font, so
      // both are set before the item is placed.
      item->nav = nav;
      nav->ApplyTextStyle(canvas, item->textStyle);
      PlaceItem(nav, canvas, this, item);
    }
    EndBox(canvas, nav, this, box);
    // The position moves to the next box before yield is asked, so that a resumed call does not
    // end this box twice.
    ++layoutBox;
    layoutItem = 0;
    layoutBoxBegun = false;
    // Empty boxes count too: a page of nothing but breaks is no endless run.
    if (yield && *yield && (++placed & 63) == 0 && (*yield)()) {
      // A pause wanted after the last box is ignored, since nothing is left to resume.
      if (layoutBox < boxes.Count()) return false;
    }
  }
  height = c.y;
  return true;
}

// Paints the block's background, then for each box its highlight or own background, its marker and
// its visible items. When the client's colours are preferred, block and box colours from the page
// are passed over.
void CCMSBlock::DrawBlock(CCMSNavigator* nav, CanvasSink* canvas, CCMSPageItem* focused,
                          int scroll) {
  bool prefer = PreferClient(nav);
  COLORREF fill = (usesPageBackground || prefer) ? Palette(nav, 0) : colour;
  canvas->FillRectangle(0, y, width, height, fill & 0xFFFFFF);
  // What has to be added to a block-relative y to get the screen y.
  int c = y - ScrollIn(scroll);
  int focusId = nav->FocusId();
  for (CCMSBox* box : boxes) {
    // Boxes without a focus id carry -1 too, so without this test they would match when nothing
    // has the focus.
    bool holdsFocus = focusId != -1 && box->focusId == focusId;
    if (box->IsRow() && holdsFocus && nav->FocusVisible()) {
      canvas->SetColor(Palette(nav, 5));
      canvas->FillRoundRect(box->x, box->y + c - 2, width, box->height + 4, 6, Palette(nav, 4));
    } else if (!prefer && !box->transparent) {
      canvas->FillRectangle(box->x, box->y + c - 2, width, box->height + cursor.lineSpacing,
                            box->colour & 0xFFFFFF);
    }
    bool first = true;
    for (CCMSPageItem* item : box->items) {
      bool isFirst = first;
      // Cleared before the visibility test: if the first item is scrolled out of view, a later
      // item must not get the marker in its place.
      first = false;
      if (!VisibleInBlock(this, item->y, item->height, scroll)) continue;
      nav->ApplyTextStyle(canvas, item->textStyle);
      if (isFirst && box->kind == CCMSBox::kList0 && box->markerStyle) {
        DrawMarker(nav, canvas, box, item, scroll);
        nav->ApplyTextStyle(canvas, item->textStyle);
      }
      item->Draw(canvas, scroll);
    }
  }
}

// ---- CCMSPageItem -------------------------------------------------------

CCMSDocument* CCMSPageItem::Document() const { return nav ? nav->Document() : nullptr; }

int CCMSPageItem::ScreenX(int px) const { return px + (box ? box->offset : 0); }

int CCMSPageItem::ScreenY(int py, int scroll) const {
  return py + (block ? block->y - block->ScrollIn(scroll) : 0);
}

bool CCMSPageItem::IsFocused() const {
  return nav && focusId != -1 && focusId == nav->FocusId();
}

bool CCMSPageItem::FocusVisible() const { return nav && nav->FocusVisible(); }

// Turns the screen point back into block coordinates, the reverse of ScreenX and ScreenY, and
// counts the edges as inside. A link in a row box is hit anywhere in that box. The block must be
// set; Click checks this beforehand.
bool CCMSPageItem::HitTest(int px, int py, int scroll) {
  int lx = px - (box ? box->offset : 0);
  int ly = py - block->y + block->ScrollIn(scroll);
  if (link && box && box->IsRow())
    return lx >= 0 && lx <= box->width && ly >= box->y && ly <= box->y + box->height;
  return lx >= x && lx <= x + width && ly >= y && ly <= y + height;
}

// Records the cursor as the item's position. The other Measure methods call this first and then
// work out size and cursor movement.
void CCMSPageItem::Measure(CanvasSink* canvas, CCMSLayoutCursor& cursor) {
  x = cursor.x;
  y = cursor.y;
}

// ---- CCMSLineItem -------------------------------------------------------

void CCMSLineItem::Measure(CanvasSink* canvas, CCMSLayoutCursor& cursor) {
  CCMSPageItem::Measure(canvas, cursor);
  int h = canvas->GetTextHeight("_", 1);
  x = 0;
  // Puts the rule at half the height of a text line: with a height of 16 it lies 8 below the
  // cursor.
  y = cursor.y + h / 2;
  height = 1;
  width = canvas->GetWidth();
  // The rule moves the cursor down itself. It leaves cursor.x at 0, and PlaceItem and EndBox call
  // EndLine only when x is not 0.
  cursor.y += h;
  cursor.lineHeight = h;
  cursor.x = 0;
  cursor.rightEdge = width;
}

void CCMSLineItem::Draw(CanvasSink* canvas, int scroll) {
  int sy = ScreenY(y, scroll);
  canvas->DrawLine(0, sy, canvas->GetWidth(), sy);
}

// ---- CCMSTextItem -------------------------------------------------------

void CCMSTextItem::AddLine(uint32_t start, uint32_t end, int w, int h, int lx, int ly) {
  // Records from m_inUse on are left over from an earlier layout and must not be read. The vector
  // grows only when none of them is free for reuse.
  if (m_inUse == m_lines.size()) m_lines.emplace_back();
  CCMSLineRecord& r = m_lines[m_inUse++];
  r.start = start;
  r.end = end;
  r.width = w;
  r.height = h;
  r.x = lx;
  r.y = ly;
  // The item's width becomes that of its widest line, so callers set it to 0 before they add the
  // first one.
  width = std::max(width, w);
}

// Tests the lines one by one, so a click in the empty space beside a short line of a wrapped link
// misses. Links in row boxes use the whole box instead.
bool CCMSTextItem::HitTest(int px, int py, int scroll) {
  if (link && box && box->IsRow()) return CCMSPageItem::HitTest(px, py, scroll);
  int lx = px - (box ? box->offset : 0);
  int ly = py - block->y + block->ScrollIn(scroll);
  for (size_t i = 0; i < m_inUse; ++i) {
    const CCMSLineRecord& r = m_lines[i];
    if (lx >= r.x && lx <= r.x + r.width && ly >= r.y && ly <= r.y + r.height) return true;
  }
  return false;
}

void CCMSTextItem::Measure(CanvasSink* canvas, CCMSLayoutCursor& cursor) {
  CCMSPageItem::Measure(canvas, cursor);
  m_inUse = 0;
  bool wrap;
  switch (box->kind) {
    case CCMSBox::kList1:
      // Such a row stays on one line until it gets the focus and then unfolds. Its height
      // therefore depends on the focus, which is why the navigator lays the page out again after
      // focusing one.
      wrap = nav->FocusId() != -1 && box->focusId == nav->FocusId();
      break;
    case CCMSBox::kTicker:
    case CCMSBox::kGrid3:
    case CCMSBox::kGrid4:
    case CCMSBox::kMarquee: wrap = false; break;
    case CCMSBox::kCell:
    case CCMSBox::kCellFlagged: wrap = box->wrap != 0; break;
    default: wrap = true; break;
  }
  if (wrap) WrapText(canvas, cursor);
  else SingleLine(canvas, cursor);
}

// Puts the text on one line, up to its first newline; what comes after the newline gets no line
// record and is not drawn.
void CCMSTextItem::SingleLine(CanvasSink* canvas, CCMSLayoutCursor& cursor) {
  const char* nl = bufLen ? static_cast<const char*>(std::memchr(buf, '\n', bufLen)) : nullptr;
  uint32_t end = nl ? static_cast<uint32_t>(nl - buf) : bufLen;
  int w = canvas->GetTextWidth(buf, static_cast<int>(end));
  int h = canvas->GetTextHeight(" ", 1);
  width = 0;
  AddLine(0, end, w, h, x, y);
  width = w;
  height = h;
  // After a newline the cursor moves on by a full canvas width, which puts later items of the box
  // beyond the visible part.
  cursor.x += nl ? canvas->GetWidth() : w;
  cursor.lineHeight = std::max(cursor.lineHeight, height);
  cursor.rightEdge = cursor.x;
  // For moving boxes the width is that of the content and may exceed the block. Animate uses it to
  // tell how far the text has to travel.
  if (box->kind == CCMSBox::kTicker || box->kind == CCMSBox::kMarquee) box->width = cursor.rightEdge;
}

// The left edge for the second and later lines. In list kind 1 they line up under the box's first
// text, for example to the right of a leading picture.
int CCMSTextItem::ContinuationMargin() {
  if (box->kind == CCMSBox::kList1) {
    for (CCMSPageItem* item : box->items)
      if (item->kind == 'T') return item->x;
  }
  return nav->LeftMargin(paraStyle, box);
}

// Breaks the text into lines that fit the box. Widths are summed character
// by character, so a paragraph costs time in proportion to its length.
void CCMSTextItem::WrapText(CanvasSink* canvas, CCMSLayoutCursor& cursor) {
  const int c = canvas->GetTextHeight(" ", 1);
  // The current line may already hold something taller, such as a picture, so its height starts
  // from what the cursor has. Later lines start from the plain text height.
  int d = std::max(cursor.lineHeight, c);
  width = 0;
  height = 0;
  uint32_t e = 0;
  long lastSpace = -1;
  int spaceEndWidth = 0;  // width of [e, lastSpace]
  int seg = 0;            // width of [e, i)
  int lineX = cursor.x;
  const int right = box->x + box->width;
  const uint32_t n = bufLen;
  // A text that starts a line keeps at least its first character there.
  const bool startsLine =
      cursor.lineFirst == this || cursor.x <= box->x + nav->LeftMargin(paraStyle, box);
  unsigned char* text = reinterpret_cast<unsigned char*>(buf);
  uint32_t i = 0;
  while (i < n) {
    // The newline belongs to neither line: the record ends before it and the next segment starts
    // after it. EndLine puts the cursor at 0, so the margin is set again afterwards.
    if (text[i] == '\n') {
      int w = seg;
      AddLine(e, i, w, c, lineX, cursor.y);
      cursor.lineHeight = d;
      cursor.rightEdge = cursor.x + w;
      block->EndLine(canvas, w);
      cursor.x = box->x + ContinuationMargin();
      lineX = cursor.x;
      d = c;
      e = i + 1;
      lastSpace = -1;
      seg = 0;
      ++i;
      continue;
    }
    uint32_t len = (IsLead(text[i]) && i + 1 < n) ? 2 : 1;
    int cw = canvas->GetTextWidth(buf + i, static_cast<int>(len));
    if (cw == 0) {
      // A character the font cannot show is overwritten in the item's own buffer. The byte count
      // stays the same, so line offsets hold; a two-byte character becomes two question marks.
      for (uint32_t k = 0; k < len; ++k) text[i + k] = '?';
      cw = canvas->GetTextWidth(buf + i, static_cast<int>(len));
    }
    if (text[i] == ' ') {
      lastSpace = static_cast<long>(i);
      spaceEndWidth = seg + cw;
    }
    int a = cursor.x + seg + cw;
    // The first character of a line is accepted even if it is too wide, which avoids an empty line
    // above it. A text that starts behind another item may instead move down whole, leaving an
    // empty record on the old line.
    bool atLineStart = (i == e) && (e > 0 || startsLine);
    if (a < right || atLineStart) {
      seg += cw;
      i += len;
      continue;
    }
    // Does not fit: break before this character, or just after the last
    // blank of the segment when an ASCII byte follows that blank.
    uint32_t brk = i;
    int recordWidth = seg;
    // Take a right edge of 100, a margin of 0 and characters 10 wide: in "hello world" the tenth
    // character would reach 100 and does not fit. The break falls after the blank at 5, so the
    // record covers bytes 0 to 6 with width 60, and seg becomes 90 + 10 - 60 = 40. A blank that
    // itself does not fit fails the test against i, and the line breaks before it.
    if (lastSpace >= static_cast<long>(e) && lastSpace < static_cast<long>(i) &&
        text[lastSpace + 1] < 0x80) {
      brk = static_cast<uint32_t>(lastSpace) + 1;
      recordWidth = spaceEndWidth;
    }
    AddLine(e, brk, recordWidth, c, lineX, cursor.y);
    cursor.lineHeight = d;
    cursor.rightEdge = cursor.x + recordWidth;
    block->EndLine(canvas, 0);
    cursor.x = box->x + ContinuationMargin();
    lineX = cursor.x;
    seg = seg + cw - recordWidth;  // width of [brk, i]
    d = c;
    e = brk;
    lastSpace = -1;
    // This character is already counted in seg for the new line, so the loop goes on behind it.
    i += len;
  }
  height = cursor.y - y;
  // The rest of the text stays on an open line, so the next inline item can follow it there. A
  // text ending in a newline has no rest and gets no further record.
  if (e < n) {
    AddLine(e, n, seg, c, lineX, cursor.y);
    cursor.x += seg;
    height += c;
  }
  cursor.lineHeight = d;
  cursor.rightEdge = cursor.x;
}

void CCMSTextItem::AlignInLine(CCMSLayoutCursor& cursor) {
  if (m_inUse == 0) return;
  // EndLine runs right after a wrapped line is recorded, so the last record is the line being
  // closed and earlier ones are left alone.
  CCMSLineRecord& r = m_lines[m_inUse - 1];
  if (box->kind == CCMSBox::kGrid4) {
    r.x += (box->width - width) / 2;
  } else {
    // Items stand on the bottom of the line: a record 16 high on a line of 20 moves down by 4.
    r.y += cursor.lineHeight - r.height;
    r.x = std::max(0, r.x + AlignShift(this, cursor));
  }
  // A one-line text takes over the aligned position, because visibility and row tests use the
  // item's own x and y.
  if (m_inUse == 1) {
    x = r.x;
    y = r.y;
  }
}

void CCMSTextItem::Draw(CanvasSink* canvas, int scroll) {
  CCMSDocument* doc = Document();
  if (!doc) return;
  bool focusedLink = link && IsFocused();
  bool row = box->IsRow();
  bool visible = FocusVisible();
  // Link colours replace the text colour only for style 0 or when the client's colours are
  // preferred; other styles keep their own.
  bool recolour = PreferClient(nav) || textStyle == 0;
  for (size_t i = 0; i < m_inUse; ++i) {
    const CCMSLineRecord& r = m_lines[i];
    if (!VisibleInBlock(block, r.y, r.height, scroll)) continue;
    int sx = ScreenX(r.x);
    int sy = ScreenY(r.y, scroll);
    bool marked = false;
    if (focusedLink && !row && visible) {
      canvas->SetColor(doc->PaletteColor(5));
      // The highlight reaches 1 pixel past the text at the sides and 2 above and below. It is
      // drawn before the text, which would otherwise be covered.
      canvas->FillRoundRect(sx - 1, sy - 2, r.width + 2, r.height + 4, 6, doc->PaletteColor(4));
      marked = true;
    }
    if (recolour && focusedLink && visible) canvas->SetColor(doc->PaletteColor(3));
    else if (recolour && link && !row) canvas->SetColor(doc->PaletteColor(2));
    else if (marked) nav->ApplyTextStyle(canvas, textStyle);
    canvas->DrawString(sx, sy, buf + r.start, static_cast<int>(r.end - r.start));
  }
}

// ---- CCMSImageItem ------------------------------------------------------

const uint8_t* CCMSImageItem::PictureData() const {
  // A picture used more than once is stored with its owner; an image without an owner holds its
  // own bytes.
  const CCMSImageItem* o = owner ? owner : this;
  return reinterpret_cast<const uint8_t*>(o->buf);
}

uint32_t CCMSImageItem::PictureLength() const {
  const CCMSImageItem* o = owner ? owner : this;
  return o->buf ? o->bufLen : 0;
}

uint32_t CCMSImageItem::PlaceholderLength() const {
  if (!buf) return 0;
  // The search for the end is bounded by bufLen, so the text need not end in a zero byte.
  uint32_t n = static_cast<uint32_t>(strnlen(buf, bufLen));
  return CMSCutAtCharacter(buf, n, kPlaceholderMax);
}

void CCMSImageItem::Measure(CanvasSink* canvas, CCMSLayoutCursor& cursor) {
  CCMSPageItem::Measure(canvas, cursor);
  bool mayWrap;
  switch (box->kind) {
    case CCMSBox::kList1:
      mayWrap = nav->FocusId() != -1 && box->focusId == nav->FocusId();
      break;
    case CCMSBox::kTicker:
    case CCMSBox::kGrid3:
    case CCMSBox::kMarquee:
    case CCMSBox::kGrid4: mayWrap = false; break;
    case CCMSBox::kCell:
    case CCMSBox::kCellFlagged: mayWrap = box->wrap != 0; break;
    default: mayWrap = true; break;
  }
  // The size comes from the placeholder text, measured in the same plain font that Draw sets. In
  // other states the width and height already in the item are used.
  if (state == 0) {
    canvas->SetFont(0, 0, 0, 0);
    width = buf ? canvas->GetTextWidth(buf, static_cast<int>(PlaceholderLength())) : 0;
    height = canvas->GetTextHeight(" ", 1);
  }
  int margin = nav->LeftMargin(paraStyle, box);
  // Goes to a new line if it would pass the right edge, unless it already stands at the line's
  // start, where moving down would gain nothing. In a box from 0 to 200 with margin 4, an image 80
  // wide at x = 150 moves to x = 4.
  if (mayWrap && box->x + box->width < x + width && box->x + margin < x) {
    // This item is already lineLast, so EndLine may shift it along with the old line. Its x and y
    // must therefore be set after this call.
    block->EndLine(canvas, 0);
    x = box->x + margin;
    y = cursor.y;
    cursor.lineHeight = height;
    cursor.x = cursor.rightEdge = x + width;
  } else {
    cursor.x = x + width;
    cursor.lineHeight = std::max(cursor.lineHeight, height);
    cursor.rightEdge = cursor.x;
  }
  if (box->kind == CCMSBox::kGrid4) {
    block->EndLine(canvas, 1);
    // EndLine has sent the cursor to the block's left edge. It goes back to the picture's x so
    // that a caption below stays in this grid column.
    cursor.x = x;
  }
}

void CCMSImageItem::AlignInLine(CCMSLayoutCursor& cursor) {
  if (box->kind == CCMSBox::kGrid4) {
    x += (box->width - width) / 2;
    return;
  }
  y += cursor.lineHeight - height;
  x = std::max(0, x + AlignShift(this, cursor));
}

void CCMSImageItem::Draw(CanvasSink* canvas, int scroll) {
  CCMSDocument* doc = Document();
  if (!doc) return;
  int sx = ScreenX(x);
  int sy = ScreenY(y, scroll);
  bool focusedLink = link && IsFocused();
  bool visible = FocusVisible();
  bool row = box->IsRow();
  if (state == 1) {
    if (focusedLink && visible) canvas->FillRectangle(sx, sy, width, height, doc->PaletteColor(4));
    canvas->DrawImage(sx, sy, width, height, PictureData(), PictureLength());
    // The focused picture gets a frame two pixels thick, made of two rectangles. In grid kind 4
    // the fill behind the picture is the only mark.
    if (focusedLink && visible && box->kind != CCMSBox::kGrid4) {
      canvas->SetColor(kOrange);
      canvas->DrawRect(sx, sy, width, height);
      canvas->DrawRect(sx - 1, sy - 1, width + 2, height + 2);
    }
    return;
  }
  uint32_t n = PlaceholderLength();
  if (!n) return;
  if (focusedLink && !row && visible) {
    canvas->SetColor(doc->PaletteColor(5));
    canvas->FillRoundRect(sx - 1, sy - 2, width + 2, height + 4, 6, doc->PaletteColor(4));
  }
  if (!link || row) canvas->SetColor(kGrey);
  else if (focusedLink && visible) canvas->SetColor(doc->PaletteColor(3));
  else canvas->SetColor(doc->PaletteColor(2));
  canvas->SetFont(0, 0, 0, 0);
  canvas->DrawString(sx, sy, buf, static_cast<int>(n));
}

// ---- CCMSTableCell ------------------------------------------------------

void CCMSTableCell::Measure(CanvasSink* canvas, CCMSLayoutCursor& cursor) {
  CCMSPageItem::Measure(canvas, cursor);
  // The test for columns <= 0 comes first and keeps the remainder from dividing by zero.
  bool last = columns <= 0 || column % columns == columns - 1;
  cursor.x = nav->LeftMargin(paraStyle, box) + (last ? 0 : width);
  cursor.lineHeight = std::max(cursor.lineHeight, height);
  cursor.y = y;
}

// ---- Animation ----------------------------------------------------------

bool CCMSNavigator::Animate(CCMSBox* box, int step, CCMSPageItem* focused) {
  // Moves one box a step sideways and returns whether its offset changed, so that the caller can
  // redraw.
  const int blockWidth = box->block ? box->block->width : 0;
  const bool holdsFocus = focused && focused->box == box;
  if (box->kind == CCMSBox::kTicker) {
    if (box->width <= blockWidth) return false;
    // A ticker runs only while it holds the focus, and only if its text is wider than the block.
    // On losing the focus it jumps back to offset 0, reported as one last movement.
    if (holdsFocus) {
      box->offset -= step;
      if (box->width + box->offset < 0) box->offset = blockWidth;
      return true;
    }
    if (box->offset != 0) {
      box->offset = 0;
      return true;
    }
    return false;
  }
  if (box->kind == CCMSBox::kMarquee && !box->items.Empty()) {
    // A pass limit of 255 means without end. A marquee that has used up its passes runs again
    // while it holds the focus.
    bool running = box->passLimit == 255 || box->passesDone < box->passLimit || holdsFocus;
    if (!running) {
      if (box->offset == 0) return false;
      box->offset = 0;
      return true;
    }
    box->travelled += step;
    if (box->direction) box->offset += step;
    else box->offset -= step;
    // One pass is the way across the block plus the box's own width. With a block of 240, a box of
    // 100 and steps of 4 to the left, the pass ends after 340 with the offset at 4. Setting
    // travelled to -4 makes the next pass count from offset 0.
    if (box->travelled >= box->width + blockWidth) {
      if (box->passesDone < 255) ++box->passesDone;
      box->travelled = box->direction ? box->offset : -box->offset;
    }
    // Once the text has left the block on one side, it comes in again from the other.
    if (box->direction && box->offset > blockWidth) box->offset = -box->width;
    else if (!box->direction && box->offset + box->width < 0) box->offset = blockWidth;
    return true;
  }
  return false;
}
