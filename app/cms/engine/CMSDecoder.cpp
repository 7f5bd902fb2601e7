/*
 * Turns a byte stream of page elements into calls on a CCMSDocument. Feed() loops over the bytes
 * and picks a handler by m_state: header, page name, resources, body, then complete, after which
 * further bytes start a new header. Handlers read ahead of m_pos and move it only once the whole
 * element is present, so a 0 without an error leaves the element unread and its bytes are carried
 * into the next Feed(). A 0 with m_error set ends decoding until Begin() or Reset(). Begin() has
 * to come first, since it supplies the owner and the current page.
 */
#include "app/cms/engine/CMSDecoder.h"

#include <cstring>

#include "app/cms/engine/CMSText.h"

// Reads operands at logical positions (carried bytes, then the chunk)
// without consuming them; a read past the available bytes clears ok() and
// the handler then waits for more data. All bounds arithmetic is 64-bit, so
// a length field near 2^32 can never wrap a check.
class CCMSDecoder::Cursor {
 public:
  Cursor(const CCMSDecoder& d, uint64_t pos) : m_d(d), m_pos(pos) {}
  bool ok() const { return m_ok; }
  uint64_t pos() const { return m_pos; }
  // m_pos never passes m_end, so the subtraction cannot underflow. A failure sticks: later reads
  // return 0 and move nothing, which lets a handler read all its operands and test ok() once.
  bool Need(uint64_t n) {
    if (m_ok && m_d.m_end - m_pos >= n) return true;
    m_ok = false;
    return false;
  }
  uint8_t U8() { return Need(1) ? m_d.ByteAt(m_pos++) : 0; }
  uint16_t U16() {
    if (!Need(2)) return 0;
    uint16_t v = static_cast<uint16_t>(m_d.ByteAt(m_pos) | (m_d.ByteAt(m_pos + 1) << 8));
    m_pos += 2;
    return v;
  }
  uint32_t U32() {
    if (!Need(4)) return 0;
    uint32_t v = 0;
    // Little-endian, built from the highest byte down: 78 56 34 12 gives 0x12345678.
    for (int i = 3; i >= 0; --i) v = (v << 8) | m_d.ByteAt(m_pos + static_cast<uint64_t>(i));
    m_pos += 4;
    return v;
  }
  void Skip(uint64_t n) {
    if (Need(n)) m_pos += n;
  }
  // A string with a length prefix of width bytes.
  Part Str(int width) {
    uint32_t len = width == 1 ? U8() : width == 2 ? U16() : U32();
    Part p;
    if (!m_ok || !Need(len)) return p;
    p.pos = m_pos;
    p.len = len;
    m_pos += len;
    return p;
  }

 private:
  const CCMSDecoder& m_d;
  uint64_t m_pos;
  bool m_ok = true;
};

CCMSDecoder::CCMSDecoder() = default;
CCMSDecoder::~CCMSDecoder() = default;

// m_owner is kept but m_document is dropped, so after a bare Reset() a new page can start while a
// continuation is refused. kComplete is the resting state, which Feed() turns into kHeader at the
// first byte.
void CCMSDecoder::Reset() {
  m_stack.clear();
  m_carried.clear();
  m_carried.shrink_to_fit();
  m_chunk = nullptr;
  m_chunkLen = 0;
  m_end = 0;
  m_pos = 0;
  m_document = nullptr;
  m_error = kNone;
  m_state = kComplete;
  m_continuation = false;
  m_list = {};
  m_table = {};
}

void CCMSDecoder::Begin(CCMSDecoderOwner* owner) {
  Reset();
  m_owner = owner;
  m_document = owner ? owner->Document() : nullptr;
}

// With 3 carried bytes, position 5 is m_chunk[2]. There is no bounds check, so callers must first
// make sure that pos is below m_end.
uint8_t CCMSDecoder::ByteAt(uint64_t pos) const {
  const uint64_t carried = m_carried.size();
  return pos < carried ? m_carried[pos] : m_chunk[pos - carried];
}

// Copies only where the part lies in both buffers. The pointer is good until the scratch string is
// reused or Feed() drops the chunk, so it must not be kept beyond the handler.
const uint8_t* CCMSDecoder::Bytes(const Part& part, std::string& scratch) const {
  if (part.len == 0) return nullptr;
  const uint64_t carried = m_carried.size();
  if (part.pos >= carried) return m_chunk + (part.pos - carried);
  if (part.pos + part.len <= carried) return m_carried.data() + part.pos;
  // The part spans the seam between the carried bytes and the chunk.
  const size_t first = static_cast<size_t>(carried - part.pos);
  // With 10 carried bytes and a part at 7 of length 8, first is 3 and the other 5 bytes come from
  // the start of the chunk.
  scratch.assign(reinterpret_cast<const char*>(m_carried.data() + part.pos), first);
  scratch.append(reinterpret_cast<const char*>(m_chunk), part.len - first);
  return reinterpret_cast<const uint8_t*>(scratch.data());
}

// The result points into out, so texts needed at the same time must use different m_text entries.
const char* CCMSDecoder::Text(const Part& part, std::string& out) {
  if (part.len == 0) return nullptr;
  CMSUtf8ToAnsi(Bytes(part, m_scratch), part.len, out);
  return out.c_str();
}

// Turns a builder's result into the handlers' convention. A refusal has to set m_error, because
// Feed() reads a bare 0 as an element still waiting for bytes.
int CCMSDecoder::Built(int result) {
  if (result) return 1;
  // A builder operation that refuses without an error code (a control
  // outside a form, an image of unknown kind) is a format error of the page.
  m_error = (m_document && m_document->Error()) ? static_cast<int32_t>(m_document->Error())
                                                 : kFormat;
  return 0;
}

int CCMSDecoder::Feed(const uint8_t* data, uint32_t length, bool more) {
  if (!m_owner) return Fail(kNotStarted);
  if (m_error) return 0;
  m_more = more;
  m_chunk = data;
  m_chunkLen = data ? length : 0;
  m_end = m_carried.size() + m_chunkLen;
  m_pos = 0;
  int ok = 1;
  while (m_pos < m_end) {
    switch (m_state) {
      case kHeader: ok = Header(); break;
      case kPageName: ok = PageName(); break;
      case kResources: ok = Resource(); break;
      case kBody: ok = Body(); break;
      // Bytes after a finished page, or the first ones after Reset(), begin a new header. Nothing
      // is consumed here; the loop runs again with the new state.
      default:
        m_state = kHeader;
        continue;
    }
    if (!ok) break;
  }
  if (m_pos >= m_end || m_error) {
    m_carried.clear();
    m_chunk = nullptr;
    m_chunkLen = 0;
    return m_error ? 0 : 1;
  }
  // The element at m_pos is incomplete: keep the tail for the next chunk.
  std::vector<uint8_t> tail;
  try {
    tail.reserve(static_cast<size_t>(m_end - m_pos));
    // If m_pos lies in the carried bytes, their rest is copied and then the whole chunk; otherwise
    // this loop does nothing. With 3 carried bytes, a chunk of 10 and m_pos 5, from is 2 and the
    // tail holds 8 bytes.
    for (uint64_t p = m_pos; p < m_carried.size(); ++p) tail.push_back(m_carried[p]);
    uint64_t from = m_pos > m_carried.size() ? m_pos - m_carried.size() : 0;
    tail.insert(tail.end(), m_chunk + from, m_chunk + m_chunkLen);
  } catch (...) {
    m_carried.clear();
    return Fail(kNoMemory);
  }
  m_carried.swap(tail);
  m_chunk = nullptr;
  m_chunkLen = 0;
  return 1;
}

int CCMSDecoder::Header() {
  // The header is never carried over: a reply arrives whole (a part of a
  // reply that the host hands over in parts waits for the next part).
  if (m_end - m_pos < 17) return m_more ? 0 : Fail(kFormat);
  uint8_t h[17];
  for (int i = 0; i < 17; ++i) h[i] = ByteAt(m_pos + static_cast<uint64_t>(i));
  // The marker is checked before anything changes, so a bad header leaves
  // the page on screen alone.
  if (h[16] != 0xFF) return Fail(kFormat);
  if (h[6] == 0) {
    CCMSDocument* doc = m_owner->NewDocument();
    if (!doc) return Fail(kNoMemory);
    m_document = doc;
    doc->SetHeader(GetLE16(h), GetLE32(h + 2), h[7], GetLE32(h + 8), GetLE32(h + 12));
    m_continuation = false;
  } else {
    // More data for the page on screen; there must be one.
    if (!m_document) return Fail(kFormat);
    m_continuation = true;
  }
  m_pos += 17;
  // The decoder's list, table and nesting state never crosses a header, so a continuation starts
  // outside any element even if the earlier reply left one open.
  m_list = {};
  m_table = {};
  m_stack.clear();
  m_state = kPageName;
  return 1;
}

int CCMSDecoder::PageName() {
  Cursor cur(*this, m_pos);
  Part part = cur.Str(2);
  if (!cur.ok()) return 0;
  m_pos = cur.pos();
  const char* name = Text(part, m_text[0]);
  if (m_continuation) {
    // A continuation belongs to the page it names; one for another page
    // (a late reply after the user moved on) is refused.
    const char* current = m_document->PageName();
    // Two absent names count as equal. The whole name is compared, so a different part after '#'
    // also makes it another page.
    bool same = (!name && !current) || (name && current && std::strcmp(name, current) == 0);
    if (!same) return Fail(kFormat);
    m_document->MarkContinuation();
  } else if (!m_document->SetPageName(name)) {
    return Built(0);
  }
  m_state = kResources;
  return 1;
}

int CCMSDecoder::Resource() {
  Cursor cur(*this, m_pos);
  const uint8_t op = cur.U8();
  CCMSDocument* doc = m_document;
  switch (op) {
    case '#': {
      // In a continuation '#' has no operands and leads straight to the body. The head must
      // already be applied, because it creates the root block that body elements need.
      if (m_continuation) {
        m_pos = cur.pos();
        if (!doc->HeadApplied()) return Fail(kFormat);
        m_state = kBody;
        return 1;
      }
      uint8_t b[18];
      for (uint8_t& v : b) v = cur.U8();
      cur.Str(2);  // read and not used
      if (!cur.ok()) return 0;
      m_pos = cur.pos();
      // Three bytes each, in red, green, blue order: text colour, page background, then palette
      // entries 2 to 5.
      if (!Built(doc->ApplyPageHead(b[0], b[1], b[2], b[3], b[4], b[5]))) return 0;
      if (!Built(doc->SetPageColors(RGB(b[6], b[7], b[8]), RGB(b[9], b[10], b[11]),
                                    RGB(b[12], b[13], b[14]), RGB(b[15], b[16], b[17]))))
        return 0;
      m_state = kBody;
      return 1;
    }
    case '+':
      m_pos = cur.pos();
      return Built(doc->SetPageMark());
    case 'I':
      // Pictures in the resources fill waiting images of the page on screen;
      // a new page has nothing to hold them before its head.
      if (!m_continuation) return Fail(kFormat);
      return Image(cur);
    case 'T':
    case 'W': {
      Part text = cur.Str(2);
      if (!cur.ok()) return 0;
      m_pos = cur.pos();
      const char* t = Text(text, m_text[0]);
      return Built(op == 'T' ? doc->SetTitle(t) : doc->SetAlert(t));
    }
    default: return Fail(kFormat);
  }
}

// Serves both the resource and the body state; the caller has already read the opcode through cur.
// Nothing reaches the document until the picture data have fully arrived, so a large picture is
// carried across chunks.
int CCMSDecoder::Image(Cursor& cur) {
  const uint8_t kind = cur.U8();
  const uint32_t id = cur.U32();
  const uint16_t width = cur.U16();
  const uint16_t height = cur.U16();
  Part name = cur.Str(2);
  Part data = cur.Str(4);
  if (!cur.ok()) return 0;
  m_pos = cur.pos();
  const char* n = Text(name, m_text[0]);
  const uint8_t* bytes;
  uint32_t length;
  // Kind 1 brings picture bytes, which must stay unconverted; for other kinds the data are text.
  // m_scratch can be reused because the name already sits in m_text[0].
  if (kind == 1) {
    bytes = Bytes(data, m_scratch);
    length = data.len;
  } else {
    const char* text = Text(data, m_text[1]);
    bytes = reinterpret_cast<const uint8_t*>(text);
    length = text ? static_cast<uint32_t>(m_text[1].size()) : 0;
  }
  if (!Built(m_document->AddImage(kind, id, width, height, n, length, bytes))) return 0;
  // AddImage() also returns 1 when it drops a picture or finds no image waiting for it, so such a
  // picture is still handed to the owner.
  if (kind == 1 && n && !std::strchr(n, '?') && m_owner)
    m_owner->SaveImage(n, width, height, bytes, length);
  return 1;
}

// 'E' does not say what it ends, so m_stack decides; a surplus 'E' is ignored. Ends of list items
// and cells are counted, and the last one starts a fresh box so that what follows lies outside the
// list or table.
int CCMSDecoder::EndElement() {
  if (m_stack.empty()) return 1;
  const uint8_t top = m_stack.back();
  m_stack.pop_back();
  CCMSDocument* doc = m_document;
  switch (top) {
    case 'L': return Built(doc->EndLink());
    case 'K':
      if (!m_list.open) return 1;
      // A list of 3 passes counters 0, 1 and 2 to BeginListItem(); the third end makes the counter
      // 3 and closes the list.
      if (++m_list.counter == m_list.count) {
        m_list.open = false;
        return Built(doc->NewBox());
      }
      return 1;
    case 'F': return Built(doc->EndForm()) && Built(doc->NewBox());
    case 'M': return Built(doc->EndMarquee()) && Built(doc->NewBox());
    case 'D': return Built(doc->EndBlock());
    case 'C':
      if (!m_table.open) return 1;
      if (++m_table.counter == m_table.rows * m_table.columns) {
        m_table.open = false;
        return Built(doc->NewBox());
      }
      return 1;
    default: return 1;
  }
}

// Goes over op twice: first to read the operands, whose number depends on the kind, then to call
// the builder. The document thus stays untouched while the control is incomplete.
int CCMSDecoder::Control(Cursor& cur, uint8_t op) {
  CCMSDocument* doc = m_document;
  uint8_t b[5] = {};
  Part name, value;
  switch (op) {
    case 'a':
    case 'b':
    case 'r':
    case 'c':
    case 'o':
    case 'd':
    case 'h':
    case 'j':
    case 'l':
      b[0] = cur.U8();
      b[1] = cur.U8();
      break;
    case 'm':
      for (int i = 0; i < 4; ++i) b[i] = cur.U8();
      break;
    case 'p':
    case 'x':
      for (int i = 0; i < 5; ++i) b[i] = cur.U8();
      break;
    case 's':
      for (int i = 0; i < 3; ++i) b[i] = cur.U8();
      break;
    case 'y': b[0] = cur.U8(); break;
    default: return Fail(kFormat);
  }
  name = cur.Str(1);
  // A select has two bytes here in place of a value; skipping them puts m_pos on the next opcode.
  if (op == 's') cur.Skip(2);
  else value = cur.Str(2);
  if (!cur.ok()) return 0;
  m_pos = cur.pos();
  const char* n = Text(name, m_text[0]);
  const char* v = Text(value, m_text[1]);
  const char kind = static_cast<char>(op);
  auto i8 = [](uint8_t x) { return static_cast<int>(static_cast<int8_t>(x)); };
  switch (op) {
    case 'a':
    case 'b':
    case 'r': return Built(doc->AddButton(kind, b[0], n, v));
    case 'c':
    case 'o': return Built(doc->AddFormControl(kind, 0, b[0], 0, 0, 0, b[1] != 0, n, v));
    case 'd': return Built(doc->AddFormControl(kind, 0, b[0], 0, 0, i8(b[1]), 0, n, v));
    case 'h': return Built(doc->AddFormControl(kind, 0, 0, 0, 0, 0, 0, n, v));
    case 'j':
    case 'l':
    case 'y': return Built(doc->AddFormControl(kind, 0, b[0], 0, 0, 0, 0, n, v));
    // 'm' takes the width from its fourth byte, 'p' and 'x' from their third, so these calls
    // cannot be merged.
    case 'm': return Built(doc->AddFormControl(kind, 0, b[0], b[1], i8(b[3]), i8(b[2]), 0, n, v));
    case 'p':
    case 'x':
      return Built(doc->AddFormControl(kind, i8(b[4]), b[0], b[1], i8(b[2]), i8(b[3]), 0, n, v));
    case 's': return Built(doc->AddSelect(b[0], b[1], n));
    default: return Fail(kFormat);
  }
}

int CCMSDecoder::Body() {
  Cursor cur(*this, m_pos);
  const uint8_t op = cur.U8();
  CCMSDocument* doc = m_document;
  switch (op) {
    case 'A': {
      Part name = cur.Str(2);
      if (!cur.ok()) return 0;
      m_pos = cur.pos();
      const char* t = Text(name, m_text[0]);
      return Built(doc->AddAnchor(t, t ? static_cast<uint32_t>(m_text[0].size()) : 0));
    }
    case 'B':
      m_pos = cur.pos();
      // Inside a list or table a break must stay in the current box, so it becomes a newline text.
      if (m_list.open || m_table.open) return Built(doc->AddText("\n", 1));
      return Built(doc->NewBox());
    case 'C': {
      uint16_t width = cur.U16();
      uint8_t wrap = cur.U8();
      if (!cur.ok()) return 0;
      if (!m_table.open) return Fail(kFormat);
      m_pos = cur.pos();
      // A table without columns puts every cell in column 0.
      int column = m_table.columns ? m_table.counter % m_table.columns : 0;
      // With 3 columns the fourth cell has counter 3 and is back in column 0. The counter moves
      // only at a cell's 'E'.
      if (!Built(doc->BeginCell(width, wrap, m_table.cellFlag, m_table.columns, column))) return 0;
      m_stack.push_back('C');
      return 1;
    }
    case 'D': {
      uint8_t kind = cur.U8();
      uint16_t width = cur.U16();
      uint16_t height = cur.U16();
      uint8_t flag = cur.U8();
      // Separate declarations fix the read order. C++ leaves the evaluation order of function
      // arguments open, so cursor reads must not move into the call.
      uint8_t r = cur.U8(), g = cur.U8(), b = cur.U8();
      if (!cur.ok()) return 0;
      m_pos = cur.pos();
      if (!Built(doc->BeginBlock(kind, width, height, flag, r, g, b))) return 0;
      m_stack.push_back('D');
      return 1;
    }
    case 'E':
      m_pos = cur.pos();
      return EndElement();
    case 'F': {
      Part name = cur.Str(1);
      uint8_t b1 = cur.U8(), b2 = cur.U8();
      Part target = cur.Str(2);
      if (!cur.ok()) return 0;
      m_pos = cur.pos();
      const char* n = Text(name, m_text[0]);
      const char* t = Text(target, m_text[1]);
      if (!Built(doc->BeginForm(n, b1, b2, t))) return 0;
      m_stack.push_back('F');
      return 1;
    }
    case 'G': {
      uint8_t rows = cur.U8(), columns = cur.U8(), flag = cur.U8();
      if (!cur.ok()) return 0;
      m_pos = cur.pos();
      // There is one table state, not a stack, so another 'G' restarts the count. The document
      // sees nothing until the first 'C'.
      m_table.open = true;
      m_table.rows = rows;
      m_table.columns = columns;
      m_table.cellFlag = flag;
      m_table.counter = 0;
      return 1;
    }
    case 'H':
      m_pos = cur.pos();
      return Built(doc->AddItem('H')) && Built(doc->NewBox());
    case 'I': return Image(cur);
    case 'K':
      m_pos = cur.pos();
      if (!m_list.open) return Fail(kFormat);
      if (!Built(doc->BeginListItem(m_list.kind, m_list.marker, m_list.count, m_list.counter)))
        return 0;
      m_stack.push_back('K');
      return 1;
    case 'L': {
      uint8_t kind = cur.U8();
      Part target = cur.Str(2);
      Part captions = cur.Str(1);
      Part prompt = cur.Str(1);
      Part confirm = cur.Str(1);
      Part name = cur.Str(1);
      uint8_t mode = cur.U8();
      if (!cur.ok()) return 0;
      m_pos = cur.pos();
      // Five texts are in use at once, hence five buffers; sharing one would overwrite an earlier
      // text.
      const char* t = Text(target, m_text[0]);
      const char* c = Text(captions, m_text[1]);
      const char* p = Text(prompt, m_text[2]);
      const char* q = Text(confirm, m_text[3]);
      const char* n = Text(name, m_text[4]);
      if (!Built(doc->BeginLink(kind, t, c, p, q, n, mode))) return 0;
      m_stack.push_back('L');
      return 1;
    }
    case 'M': {
      uint8_t flag = cur.U8();
      uint32_t colour = cur.U32();
      uint8_t stored = cur.U8();
      uint16_t height = cur.U16();
      uint8_t passes = cur.U8();
      if (!cur.ok()) return 0;
      m_pos = cur.pos();
      // The top byte of the colour word is the direction: 0x020000FF gives 2.
      uint8_t direction = static_cast<uint8_t>(colour >> 24);
      if (!Built(doc->BeginMarquee(flag, colour, direction, height, passes))) return 0;
      (void)stored;
      m_stack.push_back('M');
      return 1;
    }
    case 'P': {
      uint16_t style = cur.U16();
      uint8_t flag = cur.U8();
      uint8_t r = cur.U8(), g = cur.U8(), b = cur.U8();
      if (!cur.ok()) return 0;
      m_pos = cur.pos();
      // The style is appended, not replaced: items created earlier keep their index and later ones
      // take the new one.
      return Built(doc->AddParagraphStyle(style)) && Built(doc->SetBoxBackground(flag, r, g, b));
    }
    case 'Q':
      m_pos = cur.pos();
      if (!Built(doc->EndPage())) return 0;
      m_state = kComplete;
      return 1;
    // Handled like any other error: the rest of the chunk is dropped and later chunks are refused.
    case 'R': return Fail(kStopped);
    case 'S': {
      uint8_t font = cur.U8();
      uint8_t r = cur.U8(), g = cur.U8(), b = cur.U8();
      if (!cur.ok()) return 0;
      m_pos = cur.pos();
      return Built(doc->AddTextStyle(font, r, g, b));
    }
    case 'T': {
      Part text = cur.Str(2);
      if (!cur.ok()) return 0;
      m_pos = cur.pos();
      const char* t = Text(text, m_text[0]);
      // AddText() would turn an empty text into a space, so an empty element ends here.
      if (!t) return 1;
      return Built(doc->AddText(t, static_cast<uint32_t>(m_text[0].size())));
    }
    case 'U': {
      uint16_t count = cur.U16();
      uint8_t marker = cur.U8();
      uint8_t kind = cur.U8();
      if (!cur.ok()) return 0;
      m_pos = cur.pos();
      m_list.open = true;
      m_list.count = count;
      m_list.marker = marker;
      m_list.kind = kind;
      m_list.counter = 0;
      return 1;
    }
    case 'V':
      m_pos = cur.pos();
      return Built(doc->AddBlankLine());
    case 'Y': {
      uint8_t index = cur.U8();
      if (!cur.ok()) return 0;
      m_pos = cur.pos();
      // The index is signed: 0xFF becomes -1, for which TextStyle() returns null.
      return Built(doc->SelectTextStyle(static_cast<int8_t>(index)));
    }
    case 'e': {
      uint8_t selected = cur.U8();
      Part value = cur.Str(2);
      Part text = cur.Str(2);
      if (!cur.ok()) return 0;
      m_pos = cur.pos();
      const char* v = Text(value, m_text[0]);
      const char* t = Text(text, m_text[1]);
      return Built(doc->AddOption(selected != 0, v, t));
    }
    case 'a':
    case 'b':
    case 'c':
    case 'd':
    case 'h':
    case 'j':
    case 'l':
    case 'm':
    case 'o':
    case 'p':
    case 'r':
    case 's':
    case 'x':
    case 'y': return Control(cur, op);
    default:
      // Unknown opcodes, and 'f', which this client does not decode.
      return Fail(kFormat);
  }
}
