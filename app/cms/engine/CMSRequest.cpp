/*
 * Builds the binary requests for a page, a form and a list of images in a buffer the caller owns.
 * Each encoder writes the common header, then its own tail, and last empties the arena that holds
 * the converted texts. The result is the length the whole request needs, even when the buffer is
 * null or too small, so a caller can measure first; the request is complete only if that length is
 * within the buffer's size.
 */
#include "app/cms/engine/CMSRequest.h"

#include <cstring>
#include <string>

#include "app/cms/engine/CMSForm.h"
#include "app/cms/engine/CMSItems.h"
#include "app/cms/engine/CMSText.h"

// Little-endian field writer that stops writing at the first field that
// does not fit but keeps counting.
class CCMSRequestEncoder::Writer {
 public:
  Writer(uint8_t* buffer, uint32_t size) : m_buf(buffer), m_size(buffer ? size : 0) {}
  // The position advances even when nothing is copied, which is what makes the final length a
  // measurement. With a 6-byte buffer, Str("hello") writes its 2-byte length, then finds 2 + 5 > 6
  // and stops, so a cut request can end between a length and its text.
  void Bytes(const void* data, uint32_t n) {
    if (!m_stopped && m_buf && m_pos + n <= m_size) {
      if (n) std::memcpy(m_buf + m_pos, data, n);
    } else {
      m_stopped = true;
    }
    m_pos += n;
  }
  void U8(uint8_t v) { Bytes(&v, 1); }
  void U16(uint16_t v) {
    uint8_t b[2];
    PutLE16(b, v);
    Bytes(b, 2);
  }
  void U32(uint32_t v) {
    uint8_t b[4];
    PutLE32(b, v);
    Bytes(b, 4);
  }
  // A u16 length (the low 16 bits of the byte count) and that many bytes.
  void Str(const char* text) {
    uint16_t n = static_cast<uint16_t>(text ? std::strlen(text) & 0xFFFF : 0);
    U16(n);
    Bytes(text, n);
  }
  // Overwrites a byte already written (the type byte).
  void Patch(uint32_t at, uint8_t v) {
    if (m_buf && at < m_size) m_buf[at] = v;
  }
  uint64_t Length() const { return m_pos; }
  uint8_t* Buffer() const { return m_buf; }
  uint32_t Size() const { return m_size; }

 private:
  uint8_t* m_buf;
  uint32_t m_size;
  uint64_t m_pos = 0;
  bool m_stopped = false;
};

CCMSRequestEncoder::CCMSRequestEncoder() : m_arena(1024) {}

// The copy goes to the arena because the local string dies on return; it stays usable until
// FreeAll. Str measures it with strlen, so the copy has to end in a zero byte. Null stays null,
// which Str writes as length 0.
const char* CCMSRequestEncoder::ToUtf8(const char* text) {
  if (!text) return nullptr;
  std::string out;
  CMSAnsiToUtf8(text, std::strlen(text), out);
  return m_arena.Dup(out.data(), out.size());
}

uint32_t CCMSRequestEncoder::Header(Writer& out, CCMSClient* client, const char* address,
                                    uint8_t type) {
  // Every value is asked once, before anything is written.
  const char* addr = ToUtf8(address);
  const char* user = client->GetUserName();
  const uint8_t device = client->GetDeviceByte();
  const char* platform = ToUtf8(client->GetPlatformText());
  const uint16_t width = static_cast<uint16_t>(client->GetViewWidth() - 8);
  const uint16_t height = client->GetViewHeight();
  const uint32_t cacheSize = static_cast<uint32_t>(client->GetCacheSize());
  const uint8_t option = client->GetOptionByte();
  const uint8_t flags = client->GetFlags();
  const char* session = client->GetSessionID();
  const uint8_t marker = client->GetMarkerByte();
  const uint32_t longitude = static_cast<uint32_t>(client->GetLongitude());
  const uint32_t latitude = static_cast<uint32_t>(client->GetLatitude());

  // The fields carry no tags, so their order and widths are the format. They take 35 bytes plus
  // the four texts: address, user, platform and session. User and session go out as the client
  // gives them, without conversion.
  out.U8(type);
  out.U32(0);  // reserved: always zero on the wire
  out.Str(addr);
  out.U16(0x0105);
  out.Str(user);
  out.U8(device);
  out.Str(platform);
  out.U16(width);
  out.U16(height);
  out.U32(cacheSize);
  out.U8(option);
  out.U8(flags);
  out.Str(session);
  out.U8(marker);
  out.U32(longitude);
  out.U32(latitude);
  return static_cast<uint32_t>(out.Length());
}

uint32_t CCMSRequestEncoder::WriteHeader(CCMSClient* client, const char* address, uint8_t* buffer,
                                         uint32_t size) {
  if (!client) return 0;
  Writer out(buffer, size);
  uint32_t n = Header(out, client, address, 0);
  m_arena.FreeAll();
  return n;
}

uint32_t CCMSRequestEncoder::EncodePage(CCMSClient* client, const char* address, uint8_t* buffer,
                                        uint32_t size, uint32_t cacheValue) {
  if (!client) return 0;
  Writer out(buffer, size);
  Header(out, client, address, 0);
  // These 8 bytes have the same shape as the tail in EncodeForm, here with a pair count of 0.
  out.U32(cacheValue);
  out.U8(0);
  out.U8(0);
  out.U16(0);
  m_arena.FreeAll();
  return static_cast<uint32_t>(out.Length());
}

uint32_t CCMSRequestEncoder::EncodeForm(CCMSClient* client, CCMSForm* form, uint8_t* buffer,
                                        uint32_t size) {
  if (!client || !form) return 0;
  Writer out(buffer, size);
  Header(out, client, form->target, 0);
  // The count goes out before the pairs, so the controls are filtered into a list first. Kinds
  // 'a', 'b' and 'r' are left out, and 'c' and 'o' count only when checked: one checked and one
  // unchecked 'c' give a count of 1.
  std::vector<CCMSFormItem*> pairs;
  for (CCMSFormItem* control : form->controls) {
    int k = control->controlKind;
    if (k == 'a' || k == 'b' || k == 'r') continue;
    if ((k == 'c' || k == 'o') && !control->checked) continue;
    // The count is 16 bits; the pairs written never outnumber it.
    if (pairs.size() == 0xFFFF) break;
    pairs.push_back(control);
  }
  out.U32(0);
  out.U8(form->byte1);
  out.U8(form->byte2);
  out.U16(static_cast<uint16_t>(pairs.size()));
  for (CCMSFormItem* control : pairs) {
    out.Str(ToUtf8(control->Name()));
    out.Str(ToUtf8(control->SubmittedValue()));
  }
  m_arena.FreeAll();
  return static_cast<uint32_t>(out.Length());
}

uint32_t CCMSRequestEncoder::EncodeImageList(CCMSClient* client, const char* pageAddress,
                                             const std::vector<CCMSImageItem*>& images,
                                             uint8_t* buffer, uint32_t size) {
  if (!client) return 0;
  Writer out(buffer, size);
  Header(out, client, pageAddress, 0);
  out.U32(0);
  out.U8(0);
  out.U8(0);
  out.U16(0);
  // Header wrote type 0 as the first byte; it becomes 3 here without moving the write position, so
  // the length is unaffected.
  if (buffer && size > 0) out.Patch(0, 3);
  std::vector<CCMSImageItem*> list;
  for (CCMSImageItem* image : images) {
    if (!image || image->kind != 'I') continue;
    // Stopping at 65535 keeps the u16 count equal to the number of entries written; one more would
    // turn it into 0.
    if (list.size() == 0xFFFF) break;
    list.push_back(image);
  }
  out.U16(static_cast<uint16_t>(list.size()));
  for (CCMSImageItem* image : list) {
    out.U16(image->declWidth);
    out.U16(image->declHeight);
    out.Str(ToUtf8(image->name));
  }
  m_arena.FreeAll();
  return static_cast<uint32_t>(out.Length());
}
