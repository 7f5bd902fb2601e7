/*
 * Builds and holds one content page from operations that arrive in stream order. The page is a
 * list of blocks holding boxes, which hold items; the first block is the root that ApplyPageHead()
 * creates, and body content needs it. The current pointers say where the next item goes, and
 * CreateItem() stamps it with the current style, link, block and box. Objects and texts are
 * allocated in the arena and stay valid until Clear(). Operations return 1 on success; running out
 * of memory goes through Fail(), while a plain 0 refuses an element that does not fit the page.
 */
#include "app/cms/engine/CMSDocument.h"

#include <cstring>

#include "app/cms/engine/CMSForm.h"
#include "app/cms/engine/CMSItems.h"

// A COLORREF has red in the low byte: 0x0C7728 is red 0x28, green 0x77, blue 0x0C. An unknown
// theme falls back to theme 0, an unknown index to black.
COLORREF CMSThemeColor(int theme, int index) {
  static const COLORREF kThemes[3][6] = {
      {0xFFFFFF, 0x000000, 0x0C7728, 0x000000, 0xB5FFDC, 0x03AA54},
      {0x48481E, 0xFFFFFF, 0x9E9E4D, 0x000000, 0xE8E8CF, 0xADAC57},
      {0xFFFFFF, 0x000000, 0x4717B8, 0x000000, 0xE0F8FE, 0x6A99AE},
  };
  if (theme < 0 || theme > 2) theme = 0;
  if (index < 0 || index > 5) return 0;
  return kThemes[theme][index];
}

CCMSDocument::CCMSDocument(CCMSClient* client) : m_client(client) {}

CCMSDocument::~CCMSDocument() { Clear(); }

// Lists, maps and current pointers refer to arena memory, so they have to be emptied along with
// FreeAll(); a new pointer member needs the same. m_client is kept.
void CCMSDocument::Clear() {
  // The items, boxes, blocks and forms live in the arena, which runs their
  // destructors; the lists only hold pointers.
  m_items.Clear();
  m_forms.Clear();
  m_blocks.Clear();
  m_links.Clear();
  m_images.Clear();
  m_pictureById.clear();
  m_imagesByName.clear();
  m_textStyles.Clear();
  m_paraStyles.Clear();
  m_arena.FreeAll();
  m_error = 0;
  m_markFlag = 0;
  m_headApplied = 0;
  m_currentTextStyle = 0;
  m_currentLink = nullptr;
  m_currentForm = nullptr;
  m_currentBlock = nullptr;
  m_currentBox = nullptr;
  m_lastFocusId = -1;
  m_focusCount = 0;
  for (auto& c : m_palette) c = 0;
  m_pageName = m_anchor = m_title = m_alert = nullptr;
  m_needsImages = 0;
  m_fromCache = m_expiry = 0;
  m_header0 = 0;
  m_header2 = 0;
  m_continuation = 0;
  m_cacheFlag = 0;
  m_cacheValue = 0;
  m_lifetime = 0;
}

int CCMSDocument::SetHeader(uint16_t field0, uint32_t field2, uint8_t cacheFlag,
                            uint32_t cacheValue, uint32_t lifetime) {
  m_header0 = field0;
  m_header2 = field2;
  m_cacheFlag = cacheFlag;
  m_cacheValue = cacheValue;
  m_lifetime = lifetime;
  return 1;
}

// The full name is kept, and the text after the first '#' is also copied as the anchor: "p#top"
// gives "top", while "p#" gives none.
int CCMSDocument::SetPageName(const char* name) {
  m_pageName = nullptr;
  m_anchor = nullptr;
  if (!name) return 1;
  m_pageName = m_arena.Dup(name);
  if (!m_pageName) return Fail();
  const char* hash = std::strchr(m_pageName, '#');
  if (hash && hash[1]) {
    m_anchor = m_arena.Dup(hash + 1);
    if (!m_anchor) return Fail();
  }
  return 1;
}

int CCMSDocument::SetTitle(const char* text) {
  m_title = nullptr;
  if (text && !(m_title = m_arena.Dup(text))) return Fail();
  return 1;
}

int CCMSDocument::SetAlert(const char* text) {
  m_alert = nullptr;
  if (text && !(m_alert = m_arena.Dup(text))) return Fail();
  return 1;
}

int CCMSDocument::SetPageMark() {
  m_markFlag = 1;
  return 1;
}

// Takes effect once per page; a second head returns 1 without changes. It must come before body
// content, since NewBox() refuses to work without a block.
int CCMSDocument::ApplyPageHead(uint8_t r, uint8_t g, uint8_t b, uint8_t R, uint8_t G, uint8_t B) {
  if (m_headApplied) return 1;
  m_palette[0] = RGB(R, G, B);
  CCMSTextStyle* style = m_arena.New<CCMSTextStyle>();
  if (!style) return Fail();
  style->font = 0;
  style->r = r;
  style->g = g;
  style->b = b;
  // The page's text colour has to be style 0, the one items start with, so an entry already there
  // is overwritten in place.
  if (m_textStyles.Empty()) {
    if (!m_textStyles.Append(style)) return Fail();
  } else {
    *m_textStyles.At(0) = *style;
  }
  // This block must be the first in m_blocks: EndBlock() and AddBlankLine() take entry 0 as the
  // root. Flag 0 makes it use the page background.
  if (!BeginBlock(0xFF, 0, 0, 0, R, G, B)) return 0;
  m_currentBlock->root = true;
  m_currentTextStyle = 0;
  m_currentLink = nullptr;
  m_currentForm = nullptr;
  m_lastFocusId = -1;
  m_headApplied = 1;
  return 1;
}

int CCMSDocument::SetPageColors(COLORREF c2, COLORREF c3, COLORREF c4, COLORREF c5) {
  m_palette[2] = c2;
  m_palette[3] = c3;
  m_palette[4] = c4;
  m_palette[5] = c5;
  return 1;
}

// Only style 0 is compared, so repeating another style appends a further entry. Appending keeps
// the indices held by earlier items valid.
int CCMSDocument::AddTextStyle(uint8_t font, uint8_t r, uint8_t g, uint8_t b) {
  const CCMSTextStyle* first = m_textStyles.At(0);
  if (first && first->font == font && first->r == r && first->g == g && first->b == b) {
    m_currentTextStyle = 0;
    return 1;
  }
  CCMSTextStyle* style = m_arena.New<CCMSTextStyle>();
  if (!style) return Fail();
  style->font = font;
  style->r = r;
  style->g = g;
  style->b = b;
  if (!m_textStyles.Append(style)) return Fail();
  m_currentTextStyle = static_cast<int>(m_textStyles.Count() - 1);
  return 1;
}

int CCMSDocument::SelectTextStyle(int index) {
  // Any index is kept; TextStyle() answers null for one the page never
  // defined and drawing then uses the default style.
  m_currentTextStyle = index;
  return 1;
}

int CCMSDocument::AddParagraphStyle(uint16_t style) {
  if (!m_paraStyles.Append(style)) return Fail();
  return 1;
}

// A list item, cell or marquee box is coloured itself; after a plain box a new one is started, so
// content already placed keeps its background. White counts as transparent whatever the flag says
// and leaves the stored colour alone.
int CCMSDocument::SetBoxBackground(uint8_t flag, uint8_t r, uint8_t g, uint8_t b) {
  if (!m_currentBox || m_currentBox->kind == CCMSBox::kPlain) {
    if (!NewBox()) return 0;
  }
  if (r == 255 && g == 255 && b == 255) {
    m_currentBox->transparent = true;
  } else {
    m_currentBox->transparent = (flag == 0);
    m_currentBox->colour = RGB(r, g, b);
  }
  return 1;
}

int CCMSDocument::NewBox() {
  if (!m_currentBlock) return 0;
  CCMSBox* box = m_arena.New<CCMSBox>();
  if (!box) return Fail();
  box->block = m_currentBlock;
  box->order = m_currentBlock->boxes.Count();
  if (!m_currentBlock->boxes.Append(box)) return Fail();
  m_currentBox = box;
  return 1;
}

int CCMSDocument::BeginListItem(int listKind, int markerStyle, int count, int index) {
  if (!NewBox()) return 0;
  // Kinds 0 to 4 are stored as 1 to 5; another value leaves the new box's default kind.
  if (listKind >= 0 && listKind <= 4) m_currentBox->kind = static_cast<uint8_t>(listKind + 1);
  if (m_currentBox->kind == CCMSBox::kList0)
    m_currentBox->markerStyle = static_cast<uint8_t>(markerStyle + 1);
  m_currentBox->index = index;
  m_currentBox->count = count;
  return 1;
}

int CCMSDocument::BeginCell(int width, int wrap, int cellFlag, int columns, int column) {
  if (!NewBox()) return 0;
  m_currentBox->kind = cellFlag ? CCMSBox::kCellFlagged : CCMSBox::kCell;
  m_currentBox->width = width;
  m_currentBox->wrap = static_cast<uint8_t>(wrap);
  m_currentBox->count = columns;
  m_currentBox->index = column;
  return 1;
}

int CCMSDocument::BeginMarquee(uint8_t flag, uint32_t colour, uint8_t direction, int height,
                               uint8_t passes) {
  if (!NewBox()) return 0;
  CCMSBox* box = m_currentBox;
  box->kind = CCMSBox::kMarquee;
  box->transparent = (flag == 0);
  box->colour = colour;
  box->direction = direction;
  box->height = height;
  box->passLimit = passes ? passes : 1;
  return 1;
}

int CCMSDocument::EndMarquee() {
  if (!m_currentBox) return 1;
  // Items inside a link already carry a focus id, so a marquee holding one needs no placeholder.
  for (CCMSPageItem* item : m_currentBox->items)
    if (item->focusId != -1) return 1;
  // Every marquee can take the focus: an invisible placeholder carries it.
  CCMSPageItem* item = CreateItem('N', 0);
  if (!item) return m_error ? 0 : 1;
  item->focusId = NewFocusId();
  return 1;
}

// New items go to this block from here on. NewBox() gives it a first box; without that,
// CreateItem() would still use the box of the previous block.
int CCMSDocument::BeginBlock(uint8_t kind, int width, int height, uint8_t flag, uint8_t r,
                             uint8_t g, uint8_t b) {
  CCMSBlock* block = m_arena.New<CCMSBlock>();
  if (!block) return Fail();
  block->kind = kind;
  block->width = width;
  block->height = height;
  block->usesPageBackground = (flag == 0);
  block->colour = RGB(r, g, b);
  block->y = 0;
  if (!m_blocks.Append(block)) return Fail();
  m_currentBlock = block;
  return NewBox();
}

// Blocks do not nest: the end leads back to the root, not to the block that was open before. The
// new box keeps following items apart from the root's earlier content.
int CCMSDocument::EndBlock() {
  CCMSBlock* root = m_blocks.At(0);
  if (!root) return 0;
  m_currentBlock = root;
  return NewBox();
}

// Items created before EndLink() point to this link. Kind 2 gets no focus id, and AddText() and
// AddImage() drop their content while it is open; kind 0 becomes current but is not listed in
// m_links.
int CCMSDocument::BeginLink(uint8_t kind, const char* target, const char* captions,
                            const char* prompt, const char* confirm, const char* name,
                            uint8_t mode) {
  CCMSLink* link = m_arena.New<CCMSLink>();
  if (!link) return Fail();
  link->kind = kind;
  if (target && !(link->target = m_arena.Dup(target))) return Fail();
  if (captions) {
    const char* comma = std::strchr(captions, ',');
    if (!comma) {
      if (!(link->caption = m_arena.Dup(captions))) return Fail();
    } else {
      // Split at the first comma only: "a,b,c" gives "a" and "b,c". An empty half stays unset.
      size_t n = static_cast<size_t>(comma - captions);
      if (n && !(link->caption = m_arena.Dup(captions, n))) return Fail();
      if (comma[1] && !(link->altCaption = m_arena.Dup(comma + 1))) return Fail();
    }
  }
  // A confirm text takes precedence: prompt, name and mode are then not stored, though external
  // below still depends on the mode passed in.
  if (confirm) {
    if (!(link->confirm = m_arena.Dup(confirm))) return Fail();
  } else {
    if (prompt && !(link->prompt = m_arena.Dup(prompt))) return Fail();
    if (name && !(link->name = m_arena.Dup(name))) return Fail();
    link->mode = mode;
  }
  link->external = (mode == 100);
  m_currentLink = link;
  if (kind != 0 && !m_links.Append(link)) return Fail();
  if (kind != 2) NewFocusId();
  return 1;
}

int CCMSDocument::EndLink() {
  m_currentLink = nullptr;
  return 1;
}

int CCMSDocument::BeginForm(const char* name, uint8_t byte1, uint8_t byte2, const char* target) {
  CCMSForm* form = m_arena.New<CCMSForm>();
  if (!form) return Fail();
  if (name && !(form->name = m_arena.Dup(name))) return Fail();
  if (target && !(form->target = m_arena.Dup(target))) return Fail();
  form->byte1 = byte1;
  form->byte2 = byte2;
  if (!m_forms.Append(form)) return Fail();
  m_currentForm = form;
  return 1;
}

int CCMSDocument::EndForm() {
  m_currentForm = nullptr;
  return 1;
}

// Asks the client twice, first for the length and then for the text. A length of 5 needs 6 bytes,
// and the last is set to 0 whatever the client wrote. Null means that memory ran out; a missing
// client or text gives an empty string.
const char* CCMSDocument::StockText(int index) {
  if (!m_client) return "";
  int n = m_client->GetStockText(index, nullptr, 0);
  if (n <= 0) return "";
  char* buffer = static_cast<char*>(m_arena.Alloc(static_cast<size_t>(n) + 1));
  if (!buffer) return nullptr;
  buffer[0] = 0;
  m_client->GetStockText(index, buffer, n + 1);
  buffer[n] = 0;
  return buffer;
}

int CCMSDocument::AddButton(char kind, int kept1, const char* name, const char* label) {
  CCMSFormItem* control = CreateFormControl(kind);
  if (!control) return 0;
  control->kept1 = kept1;
  if (name && !(control->name = m_arena.Dup(name))) return Fail();
  // Without a label, 'a' and 'r' get stock texts and other kinds a space. The width follows from
  // the text actually used.
  const char* text = label;
  if (!text) {
    if (kind == 'a') text = StockText(0);
    else if (kind == 'r') text = StockText(1);
    else text = " ";
    if (!text) return Fail();
  }
  char* copy = m_arena.Dup(text);
  if (!copy) return Fail();
  control->value = copy;
  control->widthChars = static_cast<int>(std::strlen(copy));
  return 1;
}

int CCMSDocument::AddFormControl(char kind, int kept4, int kept1, int kept2, int width, int kept3,
                                 int checked, const char* name, const char* value) {
  CCMSFormItem* control = CreateFormControl(kind);
  if (!control) return 0;
  control->kept4 = kept4;
  control->kept1 = kept1;
  control->kept2 = kept2;
  control->widthChars = width ? width : 20;
  control->kept3 = kept3;
  control->checked = control->initialChecked = checked;
  if (name && !(control->name = m_arena.Dup(name))) return Fail();
  if (value) {
    char* copy = m_arena.Dup(value);
    if (!copy) return Fail();
    control->value = control->initialValue = copy;
  }
  return 1;
}

int CCMSDocument::AddSelect(int kept1, int kept5, const char* name) {
  CCMSFormItem* control = CreateFormControl('s');
  if (!control) return 0;
  control->kept1 = kept1;
  control->kept5 = kept5;
  control->widthChars = 0;
  if (name && !(control->name = m_arena.Dup(name))) return Fail();
  return 1;
}

// Applies to the control added last, so options have to follow their select directly. Outside a
// form, or before its first control, the option is ignored and counts as success.
int CCMSDocument::AddOption(int selected, const char* value, const char* text) {
  if (!m_currentForm || !m_currentForm->last) return 1;
  CCMSFormItem* control = m_currentForm->last;
  const char* v = value ? m_arena.Dup(value) : nullptr;
  const char* t = text ? m_arena.Dup(text) : nullptr;
  if ((value && !v) || (text && !t)) return Fail();
  // Both lists grow together, with null for a missing part, so one index serves both. The last
  // option marked selected wins.
  if (!control->optionValues.Append(v) || !control->optionTexts.Append(t)) return Fail();
  if (selected) {
    control->selected = control->initialSelected =
        static_cast<int>(control->optionValues.Count() - 1);
  }
  return 1;
}

// The buffer has one byte more than the text for the terminator, which bufLen does not count:
// "abc" takes 4 bytes and bufLen is 3.
int CCMSDocument::AddText(const char* text, uint32_t length) {
  if (m_currentLink && m_currentLink->kind == 2) return 1;
  if (!text || length == 0) {
    text = " ";
    length = 1;
  }
  CCMSPageItem* item = CreateItem('T', length + 1);
  if (!item) return 0;
  std::memcpy(item->buf, text, length);
  item->buf[length] = 0;
  item->bufLen = length;
  return 1;
}

int CCMSDocument::AddAnchor(const char* name, uint32_t length) {
  CCMSPageItem* item = CreateItem('A', name ? length + 1 : 0);
  if (!item) return 0;
  if (name) {
    std::memcpy(item->buf, name, length);
    item->buf[length] = 0;
    item->bufLen = length;
  }
  return 1;
}

// Kind 1 brings the picture itself, kinds 0 and 255 a text in its place. In a continuation no item
// is created: kind 1 goes to FillImages() and the other two are ignored.
int CCMSDocument::AddImage(uint8_t kind, uint32_t id, uint16_t width, uint16_t height,
                           const char* name, uint32_t length, const uint8_t* data) {
  if (m_currentLink && m_currentLink->kind == 2) return 1;
  if (kind == 1) {
    if (m_continuation) {
      m_needsImages = 0;
      return FillImages(name, width, height, length, data);
    }
  } else if (kind == 0 || kind == 255) {
    if (m_continuation) return 1;
  } else {
    return 0;
  }
  uint32_t bufferSize = 0;
  const char* text = nullptr;
  CCMSImageItem* shared = nullptr;
  if (kind == 1) {
    bufferSize = data ? length : 0;
  } else {
    auto found = m_pictureById.find(id);
    if (found != m_pictureById.end()) shared = found->second;
    if (!shared && data) {
      text = reinterpret_cast<const char*>(data);
      // The text ends at its first zero byte, if there is one. Here bufLen will count the
      // terminator, unlike in AddText(): "abc" gives 4.
      bufferSize = static_cast<uint32_t>(strnlen(text, length)) + 1;
    }
  }
  auto* item = static_cast<CCMSImageItem*>(CreateItem('I', bufferSize));
  if (!item) return 0;
  item->imageId = id;
  item->state = kind;
  item->width = item->declWidth = width;
  item->height = item->declHeight = height;
  if (name && !(item->name = m_arena.Dup(name))) return Fail();
  if (kind == 1) {
    if (bufferSize) {
      std::memcpy(item->buf, data, length);
      item->bufLen = length;
    }
  } else if (shared) {
    // Points at the image that holds the buffer, not at another sharer, so owner chains stay one
    // step long. A declared size of 0 is filled from the shared picture.
    item->owner = shared->owner ? shared->owner : shared;
    item->state = shared->state;
    item->buf = shared->buf;
    item->bufLen = shared->bufLen;
    if (!item->declWidth) item->width = item->declWidth = shared->declWidth;
    if (!item->declHeight) item->height = item->declHeight = shared->declHeight;
  } else {
    if (text) {
      std::memcpy(item->buf, text, bufferSize - 1);
      item->buf[bufferSize - 1] = 0;
      item->bufLen = bufferSize;
    }
    if (kind != 255) m_needsImages = 1;
  }
  if (!m_images.Append(item)) return Fail();
  // The standard containers throw when memory runs out; this turns that into the same error return
  // as for the arena.
  try {
    if (item->name) m_imagesByName[item->name].push_back(item);
    IndexPicture(item);
  } catch (...) {
    return Fail();
  }
  return 1;
}

// Keeps, for each id, the earliest image on the page that has a buffer. If items 9 and 4 have the
// same id, 4 replaces 9, as can happen when FillImages() fills an earlier image later.
void CCMSDocument::IndexPicture(CCMSImageItem* image) {
  if (!image->buf) return;
  CCMSImageItem*& first = m_pictureById[image->imageId];
  if (!first || image->order < first->order) first = image;
}

// A name that no image has is no error, but a missing name or empty data is refused. Images of one
// name share a single copy, held by the first, whose owner is therefore null.
int CCMSDocument::FillImages(const char* name, uint16_t width, uint16_t height, uint32_t length,
                             const uint8_t* data) {
  if (!data || !length || !name) return 0;
  auto named = m_imagesByName.find(name);
  if (named == m_imagesByName.end()) return 1;
  CCMSImageItem* first = nullptr;
  for (CCMSImageItem* image : named->second) {
    if (!first) {
      char* copy = static_cast<char*>(m_arena.Alloc(length));
      if (!copy) return Fail();
      std::memcpy(copy, data, length);
      image->buf = copy;
      image->bufLen = length;
      image->owner = nullptr;
      first = image;
    } else {
      image->owner = first;
      image->buf = first->buf;
      image->bufLen = first->bufLen;
    }
    image->state = 1;
    image->width = image->declWidth = width;
    image->height = image->declHeight = height;
    try {
      IndexPicture(image);
    } catch (...) {
      return Fail();
    }
  }
  return 1;
}

int CCMSDocument::AddItem(char kind) { return CreateItem(kind, 0) ? 1 : 0; }

int CCMSDocument::AddBlankLine() {
  // Only the root block gets blank lines; elsewhere the request is ignored and counts as success.
  if (m_currentBlock != m_blocks.At(0)) return 1;
  if (!AddText(" ", 1)) return 0;
  return NewBox();
}

int CCMSDocument::EndPage() {
  // Ids count from 0, so a last id of 4 gives a count of 5, and the initial -1 gives 0.
  m_focusCount = m_lastFocusId + 1;
  return 1;
}

COLORREF CCMSDocument::PaletteColor(int n) {
  auto theme = [&](int i) -> COLORREF {
    return m_client ? m_client->GetThemeColor(i) : CMSThemeColor(0, i);
  };
  if (m_client && m_client->PreferClientColors()) return theme(n);
  COLORREF c;
  if (n == 0 || (n >= 2 && n <= 5)) c = m_palette[n];
  else if (n == 1) return theme(1);
  else return 0;
  // White from the page counts as no choice and yields the theme colour; the mask ignores the top
  // byte.
  if ((c & 0xFFFFFF) == 0xFFFFFF) return theme(n);
  return c;
}

uint16_t CCMSDocument::ParagraphStyle(int index) const {
  // Items created before the first paragraph style have index -1, which as a size_t would become a
  // huge number.
  if (index < 0) return 0;
  return m_paraStyles.At(static_cast<size_t>(index));
}

const CCMSTextStyle* CCMSDocument::TextStyle(int index) const {
  if (index < 0) return nullptr;
  return m_textStyles.At(static_cast<size_t>(index));
}

CCMSPageItem* CCMSDocument::CreateItem(char kind, uint32_t bufferSize) {
  if (!m_currentBox) return nullptr;
  CCMSPageItem* item = nullptr;
  switch (kind) {
    case 'A':
    case 'N': item = m_arena.New<CCMSPageItem>(kind); break;
    case 'C': item = m_arena.New<CCMSTableCell>(); break;
    case 'F': item = m_arena.New<CCMSFormItem>(); break;
    case 'H': item = m_arena.New<CCMSLineItem>(); break;
    case 'I': item = m_arena.New<CCMSImageItem>(); break;
    case 'T': item = m_arena.New<CCMSTextItem>(); break;
    default: return nullptr;
  }
  if (!item) {
    Fail();
    return nullptr;
  }
  item->textStyle = m_currentTextStyle;
  item->paraStyle = static_cast<int>(m_paraStyles.Count()) - 1;
  item->link = m_currentLink;
  item->block = m_currentBlock;
  item->box = m_currentBox;
  // Takes the latest focus id, normally the one BeginLink() drew, so the texts and images of one
  // link act as a single focus stop. The box records it too.
  if (m_currentLink) {
    item->focusId = m_lastFocusId;
    m_currentBox->focusId = m_lastFocusId;
  }
  if (bufferSize) {
    item->buf = static_cast<char*>(m_arena.Alloc(bufferSize));
    if (!item->buf) {
      Fail();
      return nullptr;
    }
  }
  item->order = m_items.Count();
  if (!m_currentBox->items.Append(item) || !m_items.Append(item)) {
    Fail();
    return nullptr;
  }
  return item;
}

CCMSFormItem* CCMSDocument::CreateFormControl(char kind) {
  if (!m_currentForm) return nullptr;
  auto* control = static_cast<CCMSFormItem*>(CreateItem('F', 0));
  if (!control) return nullptr;
  if (!m_currentForm->controls.Append(control)) {
    Fail();
    return nullptr;
  }
  m_currentForm->last = control;
  control->arena = &m_arena;
  control->form = m_currentForm;
  control->controlKind = kind;
  // Overrides what CreateItem() set: controls use style 0, and a focusable one gets its own id in
  // place of a link's. 'h' draws none.
  control->textStyle = 0;
  if (kind != 'h') control->focusId = NewFocusId();
  return control;
}
