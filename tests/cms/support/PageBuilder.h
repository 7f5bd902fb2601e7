// Writes content pages opcode by opcode, as the content server sends them:
// little-endian integers, length-prefixed UTF-8 strings, colours as R, G, B.
// It knows the page format only, nothing of the engine, so the engine's
// decoder is checked against an independent writer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace cmstest {

// UTF-8 text for a page: plain ASCII literals, u8"..." literals or bytes.
struct Utf8 {
  Utf8(const char* s) : bytes(s ? s : "") {}
  Utf8(const char8_t* s) : bytes(s ? reinterpret_cast<const char*>(s) : "") {}
  Utf8(std::string s) : bytes(std::move(s)) {}
  Utf8(std::string_view s) : bytes(s) {}
  Utf8(std::u8string_view s) : bytes(reinterpret_cast<const char*>(s.data()), s.size()) {}
  std::string bytes;
};

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
};

struct PageHeader {
  uint16_t field0 = 0;
  uint32_t field2 = 0;
  uint8_t continuation = 0;
  uint8_t cache = 0;
  uint32_t cacheValue = 0;
  uint32_t lifetime = 0;
  uint8_t marker = 0xFF;
};

class PageBuilder {
 public:
  // Raw parts, also for malformed input. Strings longer than their length
  // prefix can count get the low bits of their length, as on the wire.
  PageBuilder& U8(uint8_t v);
  PageBuilder& U16(uint16_t v);
  PageBuilder& U32(uint32_t v);
  PageBuilder& Raw(std::string_view bytes);
  PageBuilder& Str8(const Utf8& s);
  PageBuilder& Str16(const Utf8& s);
  PageBuilder& Str32(const Utf8& s);
  PageBuilder& Colour(Rgb c);

  // Header and resources.
  PageBuilder& Header(const PageHeader& h = {});
  PageBuilder& Name(const Utf8& name);
  // '#' of a new page: default text colour, page background, then link,
  // focused link, focus fill and focus border colours, and the unused text.
  PageBuilder& Head(Rgb text = {0, 0, 0}, Rgb background = {255, 255, 255},
                    Rgb link = {0, 0, 255}, Rgb focusText = {255, 255, 0},
                    Rgb focusFill = {0, 0, 128}, Rgb focusBorder = {0, 0, 64},
                    const Utf8& extra = "");
  // '#' of a continuation: the single byte.
  PageBuilder& ContinuationHead();
  PageBuilder& Mark();
  PageBuilder& Title(const Utf8& text);
  PageBuilder& Alert(const Utf8& text);

  // Body.
  PageBuilder& Anchor(const Utf8& name);
  PageBuilder& Break();
  PageBuilder& Cell(uint16_t width, uint8_t wrap);
  PageBuilder& Block(uint8_t kind, uint16_t width, uint16_t height, uint8_t flag, Rgb c);
  PageBuilder& End();
  PageBuilder& Form(const Utf8& name, uint8_t byte1, uint8_t byte2, const Utf8& target);
  PageBuilder& Table(uint8_t rows, uint8_t columns, uint8_t cellFlag = 0);
  PageBuilder& Rule();
  // Kind 1 carries the picture bytes; other kinds a placeholder text.
  PageBuilder& Image(uint8_t kind, uint32_t id, uint16_t width, uint16_t height, const Utf8& name,
                     std::string_view data);
  PageBuilder& ListItem();
  PageBuilder& Link(uint8_t kind, const Utf8& target, const Utf8& captions = "",
                    const Utf8& prompt = "", const Utf8& confirm = "", const Utf8& name = "",
                    uint8_t mode = 0);
  // Colour bytes R, G, B, then the direction byte (0 left, else right).
  PageBuilder& Marquee(uint8_t fill, Rgb c, uint8_t direction, uint16_t height, uint8_t passes);
  PageBuilder& Para(uint16_t style, uint8_t fill = 0, Rgb c = {255, 255, 255});
  PageBuilder& EndPage();
  PageBuilder& Stop();
  PageBuilder& Style(uint8_t font, Rgb c);
  PageBuilder& Text(const Utf8& text);
  PageBuilder& List(uint16_t count, uint8_t marker, uint8_t kind);
  PageBuilder& BlankLine();
  PageBuilder& SelectStyle(int8_t index);
  // 'a' submit, 'b' button, 'r' reset.
  PageBuilder& Button(char kind, uint8_t kept, const Utf8& name, const Utf8& label);
  // 'c' check box, 'o' radio button.
  PageBuilder& Check(char kind, uint8_t kept, uint8_t checked, const Utf8& name, const Utf8& value);
  PageBuilder& TextD(uint8_t kept1, int8_t kept3, const Utf8& name, const Utf8& text);
  PageBuilder& Option(uint8_t selected, const Utf8& value, const Utf8& text);
  PageBuilder& Hidden(const Utf8& name, const Utf8& value);
  // 'j' contact pick, 'l' list field.
  PageBuilder& Field(char kind, uint8_t kept, const Utf8& name, const Utf8& value);
  PageBuilder& TextM(uint8_t kept1, uint8_t kept2, int8_t kept3, int8_t width, const Utf8& name,
                     const Utf8& text);
  // 'p' password, 'x' text.
  PageBuilder& TextPX(char kind, uint8_t kept1, uint8_t kept2, int8_t width, int8_t kept3,
                      int8_t kept4, const Utf8& name, const Utf8& text);
  PageBuilder& Select(uint8_t kept1, uint8_t kept5, const Utf8& name);
  PageBuilder& TextY(uint8_t kept1, const Utf8& name, const Utf8& text);

  // A new page header, name and head in one step.
  PageBuilder& Begin(const Utf8& name, const PageHeader& h = {});

  const std::string& Bytes() const { return m_bytes; }
  const uint8_t* Data() const { return reinterpret_cast<const uint8_t*>(m_bytes.data()); }
  size_t Size() const { return m_bytes.size(); }

 private:
  std::string m_bytes;
};

}  // namespace cmstest
