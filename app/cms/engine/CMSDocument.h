// The in-memory form of one content page: name and anchor, page head
// (palette and root block), text and paragraph styles, blocks of boxes, page
// items, links, forms and images. The decoder builds it through the builder
// operations, in the order of the page stream; everything it holds lives in
// its own arena and goes in one step with Clear.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/cms/engine/CMSArena.h"
#include "app/cms/engine/CMSHost.h"

class CCMSPageItem;
class CCMSImageItem;
class CCMSFormItem;
class CCMSNavigator;

// Font bits (bits 0-1 size class, 2-3 bold, 4-5 italic, 6-7 underline) and
// the text colour.
struct CCMSTextStyle {
  uint8_t font = 0;
  uint8_t r = 0, g = 0, b = 0;
  COLORREF Colour() const { return RGB(r, g, b); }
};

struct CCMSLink {
  uint8_t kind = 0;  // 0 plain; other kinds go to the link list; 2 list only
  const char* target = nullptr;
  const char* caption = nullptr;
  const char* altCaption = nullptr;
  const char* prompt = nullptr;
  const char* confirm = nullptr;
  const char* name = nullptr;
  uint8_t mode = 0;
  uint8_t external = 0;  // the page's mode byte was 'd'
};

class CCMSForm {
 public:
  // Every control but the buttons gets its initial value, check and
  // selection back.
  void ResetForm();

  const char* name = nullptr;
  uint8_t byte1 = 0, byte2 = 0;
  const char* target = nullptr;
  CCMSList<CCMSFormItem*> controls;
  CCMSFormItem* last = nullptr;
};

struct CCMSBlock;

// A run of items laid out together.
struct CCMSBox {
  // Box kinds.
  enum : uint8_t { kPlain = 0, kList0 = 1, kList1 = 2, kTicker = 3, kGrid3 = 4, kGrid4 = 5,
                   kMarquee = 6, kCell = 7, kCellFlagged = 8 };
  int height = 0;
  int width = 0;
  int offset = 0;  // horizontal scroll of tickers and marquees
  int x = 0, y = 0;
  int focusId = -1;  // focus id of the last link item in it
  CCMSBlock* block = nullptr;
  uint8_t kind = kPlain;
  uint8_t markerStyle = 0;  // list kind 0: marker style + 1
  int index = 0;  // list item index or column index
  int count = 0;  // list item count or column count
  bool transparent = true;
  COLORREF colour = 0;
  // Marquee.
  uint8_t direction = 0;
  uint8_t passLimit = 1;
  uint8_t passesDone = 0;
  int travelled = 0;
  uint8_t stored = 0;
  uint8_t wrap = 1;
  CCMSList<CCMSPageItem*> items;
  size_t order = 0;  // index in its block's boxes

  bool IsCell() const { return kind == kCell || kind == kCellFlagged; }
  bool IsGrid() const { return kind == kGrid3 || kind == kGrid4; }
  bool IsRow() const { return kind == kList0 || kind == kList1; }
  // List kind of a list-item box, or -1.
  int ListKind() const { return kind >= kList0 && kind <= kGrid4 ? kind - 1 : -1; }
  // A table cell in the last column of its row (a table without columns
  // has every cell alone on its row).
  bool LastColumn() const { return count <= 0 || index % count == count - 1; }
};

// Where layout stands inside a block.
struct CCMSLayoutCursor {
  int x = 0, y = 0;
  int lineHeight = 0;
  int rightEdge = 0;
  CCMSPageItem* lineFirst = nullptr;
  CCMSPageItem* lineLast = nullptr;
  CCMSBox* rowFirst = nullptr;
  int lineSpacing = 4;
  int rowHeight = 0;
};

struct CCMSBlock {
  uint8_t kind = 0xFF;  // 0xFF root; 0, 2 pinned top; 1, 3 pinned bottom
  bool root = false;
  int width = 0;
  int height = 0;
  int contentHeight = 0;
  bool usesPageBackground = false;
  COLORREF colour = 0;
  int y = 0;
  CCMSList<CCMSBox*> boxes;
  CCMSLayoutCursor cursor;

  // Lays out the boxes for the block's width; true when it holds a ticker or
  // marquee box.
  bool LayoutBlock(CCMSNavigator* nav, CanvasSink* canvas);
  // The same in steps: BeginLayout, then LayoutSome until it answers true.
  // Each call places items until yield (checked every 64 items, null:
  // never) answers true; the next call goes on where it stopped.
  void BeginLayout();
  bool LayoutSome(CCMSNavigator* nav, CanvasSink* canvas, const std::function<bool()>* yield);
  // Where a layout in steps stands.
  size_t layoutBox = 0;
  size_t layoutItem = 0;
  bool layoutBoxBegun = false;
  bool layoutAnimate = false;
  void DrawBlock(CCMSNavigator* nav, CanvasSink* canvas, CCMSPageItem* focused, int scroll);
  // Ends the current line: aligns its items with the line's final metrics
  // and moves the cursor to the next line. With keep 0 the line's last item
  // goes on into the next line.
  void EndLine(CanvasSink* canvas, int keep);
  // The scroll position applies to the root block only.
  int ScrollIn(int scroll) const { return root ? scroll : 0; }
};

class CCMSDocument {
 public:
  explicit CCMSDocument(CCMSClient* client = nullptr);
  ~CCMSDocument();
  CCMSDocument(const CCMSDocument&) = delete;
  CCMSDocument& operator=(const CCMSDocument&) = delete;

  // Releases everything the page holds.
  void Clear();

  // Builder operations: 1 on success, 0 on failure (Error() says 2 when
  // memory ran out, 0 for a refusal).
  int SetHeader(uint16_t field0, uint32_t field2, uint8_t cacheFlag, uint32_t cacheValue,
                uint32_t lifetime);
  void MarkContinuation() { m_continuation = 255; }
  int SetPageName(const char* name);
  int SetTitle(const char* text);
  int SetAlert(const char* text);
  int SetPageMark();
  int ApplyPageHead(uint8_t r, uint8_t g, uint8_t b, uint8_t R, uint8_t G, uint8_t B);
  int SetPageColors(COLORREF c2, COLORREF c3, COLORREF c4, COLORREF c5);
  int AddTextStyle(uint8_t font, uint8_t r, uint8_t g, uint8_t b);
  int SelectTextStyle(int index);
  int AddParagraphStyle(uint16_t style);
  int SetBoxBackground(uint8_t flag, uint8_t r, uint8_t g, uint8_t b);
  int NewBox();
  int BeginListItem(int listKind, int markerStyle, int count, int index);
  int BeginCell(int width, int wrap, int cellFlag, int columns, int column);
  int BeginMarquee(uint8_t flag, uint32_t colour, uint8_t direction, int height, uint8_t passes);
  int EndMarquee();
  int BeginBlock(uint8_t kind, int width, int height, uint8_t flag, uint8_t r, uint8_t g, uint8_t b);
  int EndBlock();
  int BeginLink(uint8_t kind, const char* target, const char* captions, const char* prompt,
                const char* confirm, const char* name, uint8_t mode);
  int EndLink();
  int BeginForm(const char* name, uint8_t byte1, uint8_t byte2, const char* target);
  int EndForm();
  int AddButton(char kind, int kept1, const char* name, const char* label);
  int AddFormControl(char kind, int kept4, int kept1, int kept2, int width, int kept3, int checked,
                     const char* name, const char* value);
  int AddSelect(int kept1, int kept5, const char* name);
  int AddOption(int selected, const char* value, const char* text);
  int AddText(const char* text, uint32_t length);
  int AddAnchor(const char* name, uint32_t length);
  int AddImage(uint8_t kind, uint32_t id, uint16_t width, uint16_t height, const char* name,
               uint32_t length, const uint8_t* data);
  int FillImages(const char* name, uint16_t width, uint16_t height, uint32_t length,
                 const uint8_t* data);
  int AddItem(char kind);
  int AddBlankLine();
  int EndPage();

  // Reading.
  uint32_t Error() const { return m_error; }
  bool HeadApplied() const { return m_headApplied != 0; }
  const char* PageName() const { return m_pageName; }
  const char* Anchor() const { return m_anchor; }
  const char* Title() const { return m_title; }
  const char* Alert() const { return m_alert; }
  uint32_t MarkFlag() const { return m_markFlag; }
  uint8_t CacheFlag() const { return m_cacheFlag; }
  uint32_t CacheValue() const { return m_cacheValue; }
  // The lifetime in seconds; 0 on the page means one year.
  uint32_t Lifetime() const { return m_lifetime ? m_lifetime : 31536000u; }
  uint8_t Continuation() const { return m_continuation; }
  bool NeedsImages() const { return m_continuation == 0 && m_needsImages; }
  uint16_t HeaderField0() const { return m_header0; }
  uint32_t HeaderField2() const { return m_header2; }
  COLORREF PaletteColor(int n);
  uint16_t ParagraphStyle(int index) const;
  // The text style at index, or null for an index the page never defined.
  const CCMSTextStyle* TextStyle(int index) const;
  size_t TextStyleCount() const { return m_textStyles.Count(); }
  int CurrentTextStyle() const { return m_currentTextStyle; }
  const CCMSList<CCMSBlock*>& Blocks() const { return m_blocks; }
  CCMSBlock* Block(size_t index) const { return m_blocks.At(index); }
  const CCMSList<CCMSImageItem*>& Images() const { return m_images; }
  const CCMSList<CCMSPageItem*>& Items() const { return m_items; }
  const CCMSList<CCMSForm*>& Forms() const { return m_forms; }
  const CCMSList<CCMSLink*>& Links() const { return m_links; }
  int FocusCount() const { return m_lastFocusId + 1; }
  int LastFocusId() const { return m_lastFocusId; }
  CCMSArena& Arena() { return m_arena; }
  CCMSClient* Client() const { return m_client; }
  void SetClient(CCMSClient* client) { m_client = client; }
  void SetLoadInfo(uint32_t fromCache, uint32_t expiry) {
    m_fromCache = fromCache;
    m_expiry = expiry;
  }
  uint32_t FromCache() const { return m_fromCache; }
  uint32_t Expiry() const { return m_expiry; }

  // Link list accessors.
  size_t LinkCount() const { return m_links.Count(); }
  const CCMSLink* LinkAt(size_t index) const { return m_links.At(index); }

  // The host's text index (GetStockText), copied into the arena.
  const char* StockText(int index);

 private:
  CCMSPageItem* CreateItem(char kind, uint32_t bufferSize);
  CCMSFormItem* CreateFormControl(char kind);
  int NewFocusId() { return ++m_lastFocusId; }
  int Fail() {
    m_error = 2;
    return 0;
  }

  uint32_t m_error = 0;
  CCMSArena m_arena{4096};  // a page makes thousands of small objects
  uint32_t m_markFlag = 0;
  uint32_t m_headApplied = 0;
  int m_currentTextStyle = 0;
  CCMSLink* m_currentLink = nullptr;
  CCMSForm* m_currentForm = nullptr;
  CCMSBlock* m_currentBlock = nullptr;
  int m_lastFocusId = -1;
  int m_focusCount = 0;
  CCMSBox* m_currentBox = nullptr;
  CCMSList<CCMSTextStyle*> m_textStyles;
  CCMSList<CCMSPageItem*> m_items;
  CCMSList<uint16_t> m_paraStyles;
  CCMSList<CCMSForm*> m_forms;
  CCMSList<CCMSBlock*> m_blocks;
  CCMSList<CCMSImageItem*> m_images;
  // The pictures by id (the first in page order that has data) and by name
  // (in page order): a page may hold thousands of them.
  void IndexPicture(CCMSImageItem* image);
  std::unordered_map<uint32_t, CCMSImageItem*> m_pictureById;
  std::unordered_map<std::string_view, std::vector<CCMSImageItem*>> m_imagesByName;
  CCMSList<CCMSLink*> m_links;
  COLORREF m_palette[6] = {};
  char* m_pageName = nullptr;
  char* m_anchor = nullptr;
  char* m_title = nullptr;
  char* m_alert = nullptr;
  uint32_t m_needsImages = 0;
  uint32_t m_fromCache = 0, m_expiry = 0;
  uint16_t m_header0 = 0;
  uint32_t m_header2 = 0;
  uint8_t m_continuation = 0;
  uint8_t m_cacheFlag = 0;
  uint32_t m_cacheValue = 0;
  uint32_t m_lifetime = 0;
  CCMSClient* m_client = nullptr;
};
