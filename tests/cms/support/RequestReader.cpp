/*
 * Decodes one posted request strictly front to back: the common header, a short tail, then form
 * pairs, or a closing word and perhaps images. The fields carry no tags, so the order of the reads
 * is the format. A short read makes every later read yield zero or an empty string, so success is
 * judged once, at the end.
 */
#include "tests/cms/support/RequestReader.h"

namespace cmstest {

namespace {

class Reader {
 public:
  explicit Reader(const std::string& b) : m_b(b) {}
  bool ok() const { return m_ok; }
  size_t pos() const { return m_pos; }
  bool AtEnd() const { return m_pos == m_b.size(); }
  uint8_t U8() {
    if (m_pos + 1 > m_b.size()) return Bad();
    return static_cast<uint8_t>(m_b[m_pos++]);
  }
  uint16_t U16() {
    // Separate statements fix the order, low byte first: bytes 34 12 give 0x1234.
    uint16_t lo = U8();
    uint16_t hi = U8();
    return static_cast<uint16_t>(lo | (hi << 8));
  }
  uint32_t U32() {
    uint32_t lo = U16();
    uint32_t hi = U16();
    return lo | (hi << 16);
  }
  std::string Str() {
    uint16_t n = U16();
    if (!m_ok || m_pos + n > m_b.size()) {
      Bad();
      return std::string();
    }
    std::string s = m_b.substr(m_pos, n);
    m_pos += n;
    return s;
  }

 private:
  uint8_t Bad() {
    m_ok = false;
    // Jumping to the end makes later reads fail too, instead of resuming mid-field.
    m_pos = m_b.size();
    return 0;
  }
  const std::string& m_b;
  size_t m_pos = 0;
  bool m_ok = true;
};

}  // namespace

bool ReadRequest(const std::string& bytes, ParsedRequest::Kind kind, ParsedRequest& out,
                 std::string* error) {
  Reader r(bytes);
  out = ParsedRequest{};
  out.type = r.U8();
  for (uint8_t& b : out.reserved) b = r.U8();
  out.address = r.Str();
  out.constant = r.U16();
  out.user = r.Str();
  out.device = r.U8();
  out.platform = r.Str();
  out.viewWidth = r.U16();
  out.viewHeight = r.U16();
  out.cacheSize = r.U32();
  out.option = r.U8();
  out.flags = r.U8();
  out.session = r.Str();
  out.marker = r.U8();
  out.longitude = r.U32();
  out.latitude = r.U32();
  // Counts the header bytes, including string prefixes.
  out.headerLength = r.pos();
  out.cacheValue = r.U32();
  out.byte1 = r.U8();
  out.byte2 = r.U8();
  if (kind == ParsedRequest::kForm) {
    uint16_t n = r.U16();
    // Testing ok() keeps a truncated request with a large count from appending up to 65535 empty
    // pairs.
    for (uint16_t i = 0; i < n && r.ok(); ++i) {
      std::string name = r.Str();
      std::string value = r.Str();
      out.pairs.emplace_back(std::move(name), std::move(value));
    }
  } else {
    out.word = r.U16();
    if (kind == ParsedRequest::kImageList) {
      uint16_t n = r.U16();
      for (uint16_t i = 0; i < n && r.ok(); ++i) {
        ParsedRequest::Image image;
        image.width = r.U16();
        image.height = r.U16();
        image.name = r.Str();
        out.images.push_back(std::move(image));
      }
    }
  }
  // Must precede the AtEnd() test, which a failed read also satisfies; out stays partly filled.
  if (!r.ok()) {
    if (error) *error = "request ends inside a field";
    return false;
  }
  if (!r.AtEnd()) {
    if (error) *error = "bytes left after the request";
    return false;
  }
  return true;
}

}  // namespace cmstest
