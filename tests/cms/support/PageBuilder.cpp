/*
 * Assembles the bytes of a page by appending to one buffer. Apart from the header, the name and
 * the basic writers, a call adds a record made of a letter and its fields. Every call returns the
 * builder, so a page is written as a chain, and the order of the calls is the order of the bytes;
 * nothing here checks that order. Numbers go low byte first, and texts follow their length in
 * bytes.
 */
#include "tests/cms/support/PageBuilder.h"

namespace cmstest {

PageBuilder& PageBuilder::U8(uint8_t v) {
  m_bytes.push_back(static_cast<char>(v));
  return *this;
}

// Low byte first: 0x1234 is written as 34 12.
PageBuilder& PageBuilder::U16(uint16_t v) {
  U8(static_cast<uint8_t>(v));
  return U8(static_cast<uint8_t>(v >> 8));
}

// Built from two halves, low half first, so 0x12345678 becomes 78 56 34 12.
PageBuilder& PageBuilder::U32(uint32_t v) {
  U16(static_cast<uint16_t>(v));
  return U16(static_cast<uint16_t>(v >> 16));
}

// Adds no length, so callers that need one write it first.
PageBuilder& PageBuilder::Raw(std::string_view bytes) {
  m_bytes.append(bytes);
  return *this;
}

// The length counts bytes, not characters, and has one byte, so the text must stay within 255
// bytes; "abc" gives 03 61 62 63.
PageBuilder& PageBuilder::Str8(const Utf8& s) {
  U8(static_cast<uint8_t>(s.bytes.size()));
  return Raw(s.bytes);
}

// As Str8 but with a two-byte length, for texts up to 65535 bytes.
PageBuilder& PageBuilder::Str16(const Utf8& s) {
  U16(static_cast<uint16_t>(s.bytes.size()));
  return Raw(s.bytes);
}

PageBuilder& PageBuilder::Str32(const Utf8& s) {
  U32(static_cast<uint32_t>(s.bytes.size()));
  return Raw(s.bytes);
}

PageBuilder& PageBuilder::Colour(Rgb c) { return U8(c.r).U8(c.g).U8(c.b); }

// Always 17 bytes (2+4+1+1+4+4+1) with no letter in front, so the name's length begins at offset
// 17.
PageBuilder& PageBuilder::Header(const PageHeader& h) {
  U16(h.field0);
  U32(h.field2);
  U8(h.continuation);
  U8(h.cache);
  U32(h.cacheValue);
  U32(h.lifetime);
  return U8(h.marker);
}

PageBuilder& PageBuilder::Name(const Utf8& name) { return Str16(name); }

PageBuilder& PageBuilder::Head(Rgb text, Rgb background, Rgb link, Rgb focusText, Rgb focusFill,
                               Rgb focusBorder, const Utf8& extra) {
  // The letter, six colours of three bytes and the length of the extra text make 21 bytes before
  // that text.
  U8('#');
  Colour(text).Colour(background);
  Colour(link).Colour(focusText).Colour(focusFill).Colour(focusBorder);
  return Str16(extra);
}

// Uses the same letter as Head but nothing follows it, so the letter alone does not tell the two
// forms apart.
PageBuilder& PageBuilder::ContinuationHead() { return U8('#'); }
PageBuilder& PageBuilder::Mark() { return U8('+'); }
// Gives the same bytes as Text, so only the place in the page can set a title apart.
PageBuilder& PageBuilder::Title(const Utf8& text) { return U8('T').Str16(text); }
PageBuilder& PageBuilder::Alert(const Utf8& text) { return U8('W').Str16(text); }

PageBuilder& PageBuilder::Anchor(const Utf8& name) { return U8('A').Str16(name); }
PageBuilder& PageBuilder::Break() { return U8('B'); }
PageBuilder& PageBuilder::Cell(uint16_t width, uint8_t wrap) { return U8('C').U16(width).U8(wrap); }

PageBuilder& PageBuilder::Block(uint8_t kind, uint16_t width, uint16_t height, uint8_t flag,
                                Rgb c) {
  return U8('D').U8(kind).U16(width).U16(height).U8(flag).Colour(c);
}

PageBuilder& PageBuilder::End() { return U8('E'); }

PageBuilder& PageBuilder::Form(const Utf8& name, uint8_t byte1, uint8_t byte2,
                               const Utf8& target) {
  return U8('F').Str8(name).U8(byte1).U8(byte2).Str16(target);
}

PageBuilder& PageBuilder::Table(uint8_t rows, uint8_t columns, uint8_t cellFlag) {
  return U8('G').U8(rows).U8(columns).U8(cellFlag);
}

PageBuilder& PageBuilder::Rule() { return U8('H'); }

PageBuilder& PageBuilder::Image(uint8_t kind, uint32_t id, uint16_t width, uint16_t height,
                                const Utf8& name, std::string_view data) {
  // The name has a two-byte length but the data a four-byte one, which is written even when there
  // is no data.
  U8('I').U8(kind).U32(id).U16(width).U16(height).Str16(name);
  U32(static_cast<uint32_t>(data.size()));
  return Raw(data);
}

PageBuilder& PageBuilder::ListItem() { return U8('K'); }

PageBuilder& PageBuilder::Link(uint8_t kind, const Utf8& target, const Utf8& captions,
                               const Utf8& prompt, const Utf8& confirm, const Utf8& name,
                               uint8_t mode) {
  // The target has a two-byte length, the four texts after it one byte each, so those are limited
  // to 255 bytes.
  return U8('L').U8(kind).Str16(target).Str8(captions).Str8(prompt).Str8(confirm).Str8(name).U8(
      mode);
}

// Ten bytes counting the letter as byte 0: height fills bytes 7 and 8, passes is byte 9.
PageBuilder& PageBuilder::Marquee(uint8_t fill, Rgb c, uint8_t direction, uint16_t height,
                                  uint8_t passes) {
  // Bytes 2-5 are the colour as a 32-bit value whose top byte (offset 5) is
  // the direction; byte 6 is not used.
  return U8('M').U8(fill).Colour(c).U8(direction).U8(0).U16(height).U8(passes);
}

PageBuilder& PageBuilder::Para(uint16_t style, uint8_t fill, Rgb c) {
  return U8('P').U16(style).U8(fill).Colour(c);
}

PageBuilder& PageBuilder::EndPage() { return U8('Q'); }
PageBuilder& PageBuilder::Stop() { return U8('R'); }
PageBuilder& PageBuilder::Style(uint8_t font, Rgb c) { return U8('S').U8(font).Colour(c); }
PageBuilder& PageBuilder::Text(const Utf8& text) { return U8('T').Str16(text); }

PageBuilder& PageBuilder::List(uint16_t count, uint8_t marker, uint8_t kind) {
  return U8('U').U16(count).U8(marker).U8(kind);
}

PageBuilder& PageBuilder::BlankLine() { return U8('V'); }
PageBuilder& PageBuilder::SelectStyle(int8_t index) {
  // The cast keeps the bit pattern of a negative index: -1 is written as FF.
  return U8('Y').U8(static_cast<uint8_t>(index));
}

PageBuilder& PageBuilder::Button(char kind, uint8_t kept, const Utf8& name, const Utf8& label) {
  // The fixed zero fills the place where Check writes its checked byte, so both records have one
  // layout.
  return U8(static_cast<uint8_t>(kind)).U8(kept).U8(0).Str8(name).Str16(label);
}

PageBuilder& PageBuilder::Check(char kind, uint8_t kept, uint8_t checked, const Utf8& name,
                                const Utf8& value) {
  return U8(static_cast<uint8_t>(kind)).U8(kept).U8(checked).Str8(name).Str16(value);
}

PageBuilder& PageBuilder::TextD(uint8_t kept1, int8_t kept3, const Utf8& name, const Utf8& text) {
  return U8('d').U8(kept1).U8(static_cast<uint8_t>(kept3)).Str8(name).Str16(text);
}

PageBuilder& PageBuilder::Option(uint8_t selected, const Utf8& value, const Utf8& text) {
  return U8('e').U8(selected).Str16(value).Str16(text);
}

PageBuilder& PageBuilder::Hidden(const Utf8& name, const Utf8& value) {
  // The same bytes as Field('h', 0, name, value).
  return U8('h').U8(0).U8(0).Str8(name).Str16(value);
}

PageBuilder& PageBuilder::Field(char kind, uint8_t kept, const Utf8& name, const Utf8& value) {
  return U8(static_cast<uint8_t>(kind)).U8(kept).U8(0).Str8(name).Str16(value);
}

// Here kept3 comes before width, while TextPX writes width first; swapping them would still
// compile, as both are int8_t.
PageBuilder& PageBuilder::TextM(uint8_t kept1, uint8_t kept2, int8_t kept3, int8_t width,
                                const Utf8& name, const Utf8& text) {
  return U8('m')
      .U8(kept1)
      .U8(kept2)
      .U8(static_cast<uint8_t>(kept3))
      .U8(static_cast<uint8_t>(width))
      .Str8(name)
      .Str16(text);
}

PageBuilder& PageBuilder::TextPX(char kind, uint8_t kept1, uint8_t kept2, int8_t width,
                                 int8_t kept3, int8_t kept4, const Utf8& name, const Utf8& text) {
  return U8(static_cast<uint8_t>(kind))
      .U8(kept1)
      .U8(kept2)
      .U8(static_cast<uint8_t>(width))
      .U8(static_cast<uint8_t>(kept3))
      .U8(static_cast<uint8_t>(kept4))
      .Str8(name)
      .Str16(text);
}

PageBuilder& PageBuilder::Select(uint8_t kept1, uint8_t kept5, const Utf8& name) {
  // Options are not part of this record; they are added by separate Option calls.
  return U8('s').U8(kept1).U8(kept5).U8(0).Str8(name).U8(0).U8(0);
}

PageBuilder& PageBuilder::TextY(uint8_t kept1, const Utf8& name, const Utf8& text) {
  return U8('y').U8(kept1).Str8(name).Str16(text);
}

// Header, name and head have to come in this order. With a three-byte name the '#' lands at offset
// 22: 17 header bytes, 2 for the length, 3 for the name. Nothing is cleared first, so a second
// call appends another start.
PageBuilder& PageBuilder::Begin(const Utf8& name, const PageHeader& h) {
  return Header(h).Name(name).Head();
}

}  // namespace cmstest
