// Page items: the things a box lays out in lines and draws. An item's x and
// y are relative to its block; its screen position adds the box's scroll
// offset and the block's y, less the scroll position in the root block.
#pragma once

#include <cstdint>
#include <vector>

#include "app/cms/engine/CMSDocument.h"

class CCMSNavigator;

class CCMSPageItem {
 public:
  explicit CCMSPageItem(char k) : kind(k) {}
  virtual ~CCMSPageItem() = default;

  virtual bool HitTest(int px, int py, int scroll);
  virtual bool IsInline() { return false; }
  virtual void AlignInLine(CCMSLayoutCursor& cursor) {}
  virtual void Measure(CanvasSink* canvas, CCMSLayoutCursor& cursor);
  virtual void Draw(CanvasSink* canvas, int scroll) {}

  int ScreenX(int px) const;
  int ScreenY(int py, int scroll) const;
  CCMSDocument* Document() const;
  // The item is a link (or control) carrying the navigator's focus id.
  bool IsFocused() const;
  bool FocusVisible() const;

  CCMSNavigator* nav = nullptr;
  CCMSBox* box = nullptr;
  CCMSBlock* block = nullptr;
  int x = 0, y = 0, height = 0, width = 0;
  int focusId = -1;
  char kind;
  int textStyle = 0;
  int paraStyle = -1;
  CCMSLink* link = nullptr;
  uint32_t bufLen = 0;
  char* buf = nullptr;
  size_t order = 0;  // index in the document's items
};

// A horizontal rule.
class CCMSLineItem : public CCMSPageItem {
 public:
  CCMSLineItem() : CCMSPageItem('H') {}
  void Measure(CanvasSink* canvas, CCMSLayoutCursor& cursor) override;
  void Draw(CanvasSink* canvas, int scroll) override;
};

// One line of a text: a byte range and where it is drawn.
struct CCMSLineRecord {
  uint32_t start = 0, end = 0;
  int width = 0, height = 0;
  int x = 0, y = 0;
};

class CCMSTextItem : public CCMSPageItem {
 public:
  CCMSTextItem() : CCMSPageItem('T') {}
  bool HitTest(int px, int py, int scroll) override;
  bool IsInline() override { return true; }
  void AlignInLine(CCMSLayoutCursor& cursor) override;
  void Measure(CanvasSink* canvas, CCMSLayoutCursor& cursor) override;
  void Draw(CanvasSink* canvas, int scroll) override;

  size_t LineCount() const { return m_inUse; }
  const CCMSLineRecord& Line(size_t i) const { return m_lines[i]; }

 private:
  void AddLine(uint32_t start, uint32_t end, int w, int h, int lx, int ly);
  void SingleLine(CanvasSink* canvas, CCMSLayoutCursor& cursor);
  void WrapText(CanvasSink* canvas, CCMSLayoutCursor& cursor);
  int ContinuationMargin();

  // Kept between layouts, so a re-layout allocates nothing new.
  std::vector<CCMSLineRecord> m_lines;
  size_t m_inUse = 0;
};

class CCMSImageItem : public CCMSPageItem {
 public:
  CCMSImageItem() : CCMSPageItem('I') {}
  bool IsInline() override { return true; }
  void AlignInLine(CCMSLayoutCursor& cursor) override;
  void Measure(CanvasSink* canvas, CCMSLayoutCursor& cursor) override;
  void Draw(CanvasSink* canvas, int scroll) override;

  // The picture bytes (of the data owner) when the state is 1.
  const uint8_t* PictureData() const;
  uint32_t PictureLength() const;
  // The placeholder text's length as drawn (at most 12 bytes, whole
  // characters only).
  uint32_t PlaceholderLength() const;

  uint32_t imageId = 0;
  uint8_t state = 0;  // 1 picture present; 0 or 255 placeholder
  uint16_t declWidth = 0, declHeight = 0;
  CCMSImageItem* owner = nullptr;
  const char* name = nullptr;
};

// Never made by a page (table cells are boxes); kept for its measuring rule.
class CCMSTableCell : public CCMSPageItem {
 public:
  CCMSTableCell() : CCMSPageItem('C') {}
  bool IsInline() override { return true; }
  void Measure(CanvasSink* canvas, CCMSLayoutCursor& cursor) override;
  int column = 0;
  int columns = 0;
};

// Length of the longest whole-character beginning of text[0, n) of at most
// limit bytes.
uint32_t CMSCutAtCharacter(const char* text, uint32_t n, uint32_t limit);
