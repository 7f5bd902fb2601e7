/*
 * Stands in for the canvas, window, client and cache that the engine talks to. Drawing calls and
 * window reports become short lines of text, kept in order of arrival, so a test can compare them
 * with expected strings. Text measuring is answered from the bytes and the public settings alone,
 * which makes layouts repeatable. The cache keeps pages and images in one map by address and hands
 * out heap copies, each of which has to come back through FreeData.
 */
#include "tests/cms/support/FakeHost.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace cmstest {

namespace {

// A format may use fewer than four numbers, since printf ignores surplus arguments; the circle
// calls rely on this.
std::string Fmt(const char* f, int a, int b, int c = 0, int d = 0) {
  char buf[96];
  std::snprintf(buf, sizeof buf, f, a, b, c, d);
  return buf;
}

// The value is printed as it stands, without swapping bytes: in the Win32 layout red is the low
// byte, so pure red reads #0000FF.
std::string Hex(COLORREF c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "#%06X", c);
  return buf;
}

// Building a std::string from a null pointer is undefined, so null gets a visible word instead.
std::string Text(const char* s) { return s ? s : "(null)"; }

}  // namespace

// ---- FakeCanvas ---------------------------------------------------------

int FakeCanvas::Width(const char* text, int length) const {
  int w = 0;
  for (int i = 0; i < length; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // A lead byte takes the next byte with it, whatever that is. With the default widths, "a", one
    // double-byte character and "b" give 6 + 12 + 6 = 24. A lead byte at the very end has no
    // partner and falls through to the single-byte cases.
    if (c >= 0x80 && i + 1 < length) {
      w += wideWidth;
      ++i;
    } else if (c == zeroWidthByte) {
      w += 0;
    } else {
      w += charWidth;
    }
  }
  return w;
}

int FakeCanvas::GetTextWidth(const char* text, int length) {
  if (!text || length <= 0) return 0;
  // Counted here and not in Width, so a test can call Width itself without changing the total.
  measuredBytes += static_cast<uint64_t>(length);
  return Width(text, length);
}

int FakeCanvas::GetTextHeight(const char*, int) { return lineHeight; }

void FakeCanvas::SetBackColor(COLORREF c) { Add("Back " + Hex(c)); }
void FakeCanvas::Clear() { Add("Clear"); }
void FakeCanvas::Flush() { Add("Flush"); }

void FakeCanvas::SetColor(COLORREF c) {
  // Kept even when recording is off, because only Add looks at the record switch.
  colour = c;
  Add("Color " + Hex(c));
}

void FakeCanvas::SetFont(int sizeClass, int bold, int italic, int underline) {
  // Flags are reduced to 0 or 1, so SetFont(2, 8, 0, 1) is logged as "Font 2,1,0,1".
  Add(Fmt("Font %d,%d,%d,%d", sizeClass, bold != 0, italic != 0, underline != 0));
}

void FakeCanvas::DrawLine(int x1, int y1, int x2, int y2) {
  Add(Fmt("Line %d,%d,%d,%d", x1, y1, x2, y2));
}

void FakeCanvas::DrawRect(int x, int y, int w, int h) { Add(Fmt("Rect %d,%d,%d,%d", x, y, w, h)); }

void FakeCanvas::FillRectangle(int x, int y, int w, int h, COLORREF c) {
  Add(Fmt("Fill %d,%d,%d,%d", x, y, w, h) + " " + Hex(c));
}

void FakeCanvas::FillRoundRect(int x, int y, int w, int h, int corner, COLORREF c) {
  Add(Fmt("Round %d,%d,%d,%d", x, y, w, h) + " r" + std::to_string(corner) + " " + Hex(c));
}

void FakeCanvas::DrawCircle(int x, int y, int r) { Add(Fmt("Circle %d,%d,%d", x, y, r)); }

void FakeCanvas::FillCircle(int x, int y, int r, COLORREF c) {
  Add(Fmt("FillCircle %d,%d,%d", x, y, r) + " " + Hex(c));
}

void FakeCanvas::DrawString(int x, int y, const char* text, int length) {
  // The text is taken by length and need not end in a zero; a negative length becomes 0, as the
  // cast would otherwise make it huge.
  Add(Fmt("Str %d,%d:", x, y) + std::string(text, static_cast<size_t>(length > 0 ? length : 0)));
}

void FakeCanvas::DrawImage(int x, int y, int w, int h, const uint8_t*, uint32_t length) {
  Add(Fmt("Image %d,%d,%d,%d", x, y, w, h) + " len" + std::to_string(length));
}

// Searching backwards from position 0 can match only at the start, so this is a prefix test;
// cutting four characters drops "Str ".
std::vector<std::string> FakeCanvas::Strings() const {
  std::vector<std::string> out;
  for (const std::string& c : calls)
    if (c.rfind("Str ", 0) == 0) out.push_back(c.substr(4));
  return out;
}

// A plain prefix match: "Fill" also returns the FillCircle calls, while "Fill " with the space
// returns rectangles only.
std::vector<std::string> FakeCanvas::CallsOf(const std::string& prefix) const {
  std::vector<std::string> out;
  for (const std::string& c : calls)
    if (c.rfind(prefix, 0) == 0) out.push_back(c);
  return out;
}

// ---- RecordingHost ------------------------------------------------------

RecordingHost::RecordingHost() = default;

// Compares whole lines, so "phone" does not find "phone 123".
bool RecordingHost::Saw(const std::string& event) const {
  for (const std::string& e : events)
    if (e == event) return true;
  return false;
}

void RecordingHost::OnPhoneCall(const char* number) { events.push_back("phone " + Text(number)); }
void RecordingHost::OnSms(const char* text) { events.push_back("sms " + Text(text)); }
void RecordingHost::OnAction(const char* text) { events.push_back("action " + Text(text)); }

void RecordingHost::OnOpenLink(const char* address, const char* prompt, const char* name,
                               uint8_t mode) {
  events.push_back("open " + Text(address) + " prompt=" + Text(prompt) + " name=" + Text(name) +
                   " mode=" + std::to_string(mode));
}

void RecordingHost::OnConfirmLink(const char* address, const char* question) {
  events.push_back("confirm " + Text(address) + " ? " + Text(question));
}

void RecordingHost::OnOpenExternal(const char* address, const char* caption) {
  events.push_back("external " + Text(address) + " " + Text(caption));
}

void RecordingHost::OnSubmitForm(CCMSForm* form) {
  // Only the pointer is kept; the host does not own the form, and ClearRecords leaves this field
  // as it was.
  submitted = form;
  events.push_back("submit");
}

void RecordingHost::OnInputField(CCMSFormItem* item) {
  inputItem = item;
  events.push_back("input");
}

void RecordingHost::OnPickContact(CCMSFormItem* item) {
  // Shares the field with OnInputField; the event line tells which of the two calls set it.
  inputItem = item;
  events.push_back("pick");
}

void RecordingHost::SendRequest(const char* address, const uint8_t* data, uint32_t length,
                                int kind) {
  Request r;
  r.address = Text(address);
  // Copied by length, so zero bytes inside the request survive and the record does not depend on
  // the sender's buffer.
  r.bytes.assign(reinterpret_cast<const char*>(data), length);
  r.kind = kind;
  requests.push_back(std::move(r));
  events.push_back("request " + std::to_string(kind) + " " + Text(address));
}

void RecordingHost::OnPageLaidOut(int scrollHeight, int animate) {
  ++laidOut;
  lastScrollHeight = scrollHeight;
  lastAnimate = animate;
  events.push_back("laidout " + std::to_string(scrollHeight) + " " + std::to_string(animate));
}

void RecordingHost::OnStopAnimation() { events.push_back("stopanimation"); }
void RecordingHost::OnRedraw(int relayout) { events.push_back("redraw " + std::to_string(relayout)); }
void RecordingHost::OnAlert(const char* text) { events.push_back("alert " + Text(text)); }

int RecordingHost::GetStockText(int, char* buffer, int size) {
  // Returns the full length even when the copy is cut: "cms test" into a buffer of 5 stores "cms "
  // plus the zero and returns 8. A null buffer just asks for the length.
  int n = static_cast<int>(stockText.size());
  if (buffer && size > 0) {
    int copy = n < size - 1 ? n : size - 1;
    std::memcpy(buffer, stockText.data(), static_cast<size_t>(copy));
    buffer[copy] = 0;
  }
  return n;
}

// ---- MemCache -----------------------------------------------------------

int MemCache::WritePage(const char* address, uint32_t secondsToLive, uint32_t value,
                        const uint8_t* data, uint32_t length) {
  // A null address shares the empty key, and writing to a known address replaces the earlier
  // record, page or image.
  Stored& s = records[address ? address : ""];
  // Stored as a point in time: with the clock at 1000000 and 60 seconds to live this is 1000060.
  // Reads do not check it and return the record regardless.
  s.expiry = now + secondsToLive;
  s.value = value;
  s.width = s.height = 0;
  s.data.assign(reinterpret_cast<const char*>(data), length);
  ++pageWrites;
  return 1;
}

int MemCache::WriteImage(const char* address, uint16_t width, uint16_t height,
                         const uint8_t* data, uint32_t length) {
  Stored& s = records[address ? address : ""];
  s.expiry = 0;
  s.value = 0;
  s.width = width;
  s.height = height;
  s.data.assign(reinterpret_cast<const char*>(data), length);
  ++imageWrites;
  return 1;
}

int MemCache::Fill(const char* address, CCMSCacheRecord* record) {
  // Counts misses as well as hits.
  ++reads;
  auto it = records.find(address ? address : "");
  if (it == records.end()) return 0;
  record->expiry = it->second.expiry;
  record->value = it->second.value;
  record->width = it->second.width;
  record->height = it->second.height;
  record->length = static_cast<uint32_t>(it->second.data.size());
  record->data = nullptr;
  // An empty record leaves data null and is not counted as outstanding, which matches the test in
  // FreeData.
  if (record->length) {
    record->data = static_cast<uint8_t*>(std::malloc(record->length));
    std::memcpy(record->data, it->second.data.data(), record->length);
    ++outstanding;
  }
  return 1;
}

int MemCache::ReadPage(const char* address, CCMSCacheRecord* record) {
  *record = CCMSCacheRecord{};
  return Fill(address, record);
}

int MemCache::ReadImage(const char* address, uint16_t width, uint16_t height,
                        CCMSCacheRecord* record) {
  *record = CCMSCacheRecord{};
  // The size is not part of the key. A hit overwrites these two with the stored size; a miss
  // leaves the requested size in the record.
  record->width = width;
  record->height = height;
  return Fill(address, record);
}

int MemCache::Delete(const char* address) {
  ++deletes;
  return records.erase(address ? address : "") ? 1 : 0;
}

void MemCache::FreeData(CCMSCacheRecord* record) {
  // Lowered only when there was data, and the pointer is cleared below, so a second call on the
  // same record changes nothing.
  if (record->data) --outstanding;
  std::free(record->data);
  record->data = nullptr;
  record->length = 0;
}

}  // namespace cmstest
