#include "core/Text.h"

#include <iconv.h>

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace {

// The program's ANSI code page is GBK as Windows defines it (0x80 is the
// euro sign), fixed whatever the host locale says.
constexpr const char* kAnsi = "CP936";
constexpr const char* kUtf8 = "UTF-8";
constexpr const char* kUtf16 = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";

enum class Enc { Ansi, Utf8, Utf16 };

const char* Name(Enc e) {
  switch (e) {
    case Enc::Ansi: return kAnsi;
    case Enc::Utf8: return kUtf8;
    case Enc::Utf16: return kUtf16;
  }
  return kUtf8;
}

// One conversion descriptor per direction and thread: an iconv_t keeps state
// and must not be shared between threads, and opening one per call costs more
// than converting a short text.
class Converters {
 public:
  ~Converters() {
    for (auto& row : cd_)
      for (iconv_t& c : row)
        if (c != Invalid()) iconv_close(c);
  }
  iconv_t Get(Enc from, Enc to) {
    iconv_t& c = cd_[int(from)][int(to)];
    if (c == Invalid()) c = iconv_open(Name(to), Name(from));
    if (c != Invalid()) iconv(c, nullptr, nullptr, nullptr, nullptr);  // initial state
    return c;
  }
  static iconv_t Invalid() { return reinterpret_cast<iconv_t>(-1); }

 private:
  iconv_t cd_[3][3] = {{Invalid(), Invalid(), Invalid()},
                       {Invalid(), Invalid(), Invalid()},
                       {Invalid(), Invalid(), Invalid()}};
};

thread_local Converters t_converters;

inline bool InRange(unsigned char c, unsigned lo, unsigned hi) { return c >= lo && c <= hi; }

// Bytes to step over when the source has a sequence iconv refused at p (left
// bytes remain): the whole character when it is well-formed but has no
// counterpart in the target, else the malformed part, at least one unit.
size_t SkipAnsi(const unsigned char* p, size_t left) {
  if (left >= 2 && InRange(p[0], 0x81, 0xFE) && (InRange(p[1], 0x40, 0x7E) || InRange(p[1], 0x80, 0xFE)))
    return 2;  // a double-byte code without a character
  return 1;
}

size_t SkipUtf8(const unsigned char* p, size_t left) {
  const unsigned char c = p[0];
  size_t need;
  unsigned lo = 0x80, hi = 0xBF;  // range of the second byte
  if (InRange(c, 0xC2, 0xDF)) {
    need = 2;
  } else if (InRange(c, 0xE0, 0xEF)) {
    need = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (InRange(c, 0xF0, 0xF4)) {
    need = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 1;
  }
  size_t n = 1;
  while (n < need && n < left) {
    const unsigned char b = p[n];
    if (n == 1 ? !InRange(b, lo, hi) : !InRange(b, 0x80, 0xBF)) break;
    ++n;
  }
  return n;
}

size_t SkipUtf16(const unsigned char* p, size_t left) {
  if (left < 2) return left;
  char16_t u, v;
  std::memcpy(&u, p, 2);
  if (u >= 0xD800 && u <= 0xDBFF && left >= 4) {
    std::memcpy(&v, p + 2, 2);
    if (v >= 0xDC00 && v <= 0xDFFF) return 4;
  }
  return 2;
}

size_t Skip(Enc from, const unsigned char* p, size_t left) {
  switch (from) {
    case Enc::Ansi: return SkipAnsi(p, left);
    case Enc::Utf8: return SkipUtf8(p, left);
    case Enc::Utf16: return SkipUtf16(p, left);
  }
  return 1;
}

bool IsAscii(const char* in, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (static_cast<unsigned char>(in[i]) >= 0x80) return false;
  return true;
}

// Output units a source of inBytes needs in the usual case (more are added
// when it is not enough).
size_t Estimate(Enc from, Enc to, size_t inBytes) {
  if (to == Enc::Utf16) return from == Enc::Utf16 ? inBytes / 2 : inBytes;  // units
  if (from == Enc::Utf16) return inBytes / 2 * 3;
  if (to == Enc::Utf8) return inBytes + inBytes / 2;  // two GBK bytes give three
  return inBytes;                                      // UTF-8 to GBK never grows
}

// The GBK form of every BMP character, asked of iconv once per process:
// 0 where GBK has no counterpart (U+0000 is its own byte and never looked
// up), else the byte (below 0x100) or the lead and trail bytes. GBK holds
// nothing beyond the BMP.
class GbkTable {
 public:
  static const GbkTable& Get() {
    static const GbkTable table;
    return table;
  }
  uint16_t Code(char32_t cp) const { return cp < 0x10000 ? code_[cp] : 0; }

 private:
  GbkTable() : code_(0x10000, 0) {
    iconv_t cd = iconv_open(kAnsi, kUtf16);
    if (cd == Converters::Invalid()) return;  // the system lacks the tables: all '?'
    for (char32_t cp = 1; cp < 0x10000; ++cp) {
      if (cp >= 0xD800 && cp <= 0xDFFF) continue;
      const char16_t unit = char16_t(cp);
      char* src = const_cast<char*>(reinterpret_cast<const char*>(&unit));
      size_t srcLeft = 2;
      unsigned char bytes[8];
      char* dst = reinterpret_cast<char*>(bytes);
      size_t dstLeft = sizeof bytes;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == size_t(-1)) continue;
      const size_t n = sizeof bytes - dstLeft;
      if (n == 1)
        code_[cp] = bytes[0];
      else if (n == 2)
        code_[cp] = uint16_t(bytes[0] << 8 | bytes[1]);
    }
    iconv_close(cd);
  }
  std::vector<uint16_t> code_;
};

// The next character of a UTF-8 or UTF-16 source at p (left bytes remain):
// its code point and length, or the length to step over as one '?' (a
// malformed or incomplete sequence, cut as Skip cuts it) with ok false.
struct Decoded {
  char32_t cp = 0;
  size_t length = 1;
  bool ok = false;
};

Decoded DecodeUtf8(const unsigned char* p, size_t left) {
  const unsigned char c = p[0];
  if (c < 0x80) return {c, 1, true};
  const size_t n = SkipUtf8(p, left);
  const size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
  if (c < 0xC2 || c > 0xF4 || n < need) return {0, n, false};
  char32_t cp = c & (0x7F >> need);
  for (size_t i = 1; i < need; ++i) cp = cp << 6 | (p[i] & 0x3F);
  return {cp, need, true};
}

Decoded DecodeUtf16(const unsigned char* p, size_t left) {
  const size_t n = SkipUtf16(p, left);
  if (n < 2) return {0, n, false};
  char16_t u;
  std::memcpy(&u, p, 2);
  if (n == 4) {
    char16_t v;
    std::memcpy(&v, p + 2, 2);
    return {0x10000 + (char32_t(u - 0xD800) << 10) + (v - 0xDC00), 4, true};
  }
  if (u >= 0xD800 && u <= 0xDFFF) return {0, 2, false};  // a lone surrogate
  return {u, 2, true};
}

// UTF-8 or UTF-16 to GBK in one pass over the source: what GBK cannot hold,
// and every malformed sequence, becomes one '?'. (iconv, told to go on after
// each refusal, starts over on a large part of the rest every time: a text of
// refused characters costs the square of its length.)
void ConvertToAnsi(Enc from, const char* in, size_t inBytes, std::string& out) {
  out.clear();
  if (!in || inBytes == 0) return;
  out.resize(inBytes);  // GBK is never longer than the source
  char* o = out.data();
  const GbkTable& table = GbkTable::Get();
  const auto* p = reinterpret_cast<const unsigned char*>(in);
  const unsigned char* const end = p + inBytes;
  const bool utf8 = from == Enc::Utf8;
  while (p < end) {
    if (utf8 && *p < 0x80) {  // ASCII reads the same in both
      *o++ = char(*p++);
      continue;
    }
    const Decoded d = utf8 ? DecodeUtf8(p, size_t(end - p)) : DecodeUtf16(p, size_t(end - p));
    p += d.length;
    if (!d.ok) {
      *o++ = '?';
    } else if (d.cp == 0) {
      *o++ = '\0';
    } else if (const uint16_t code = table.Code(d.cp); code == 0) {
      *o++ = '?';
    } else if (code < 0x100) {
      *o++ = char(code);
    } else {
      *o++ = char(code >> 8);
      *o++ = char(code & 0xFF);
    }
  }
  out.resize(size_t(o - out.data()));
}

// Converts inBytes bytes at in into out (replaced, never appended to). Every
// refused or incomplete sequence becomes one '?' and the conversion goes on.
// Out is std::string (bytes) or std::u16string (UTF-16 units).
template <class Out>
void Convert(Enc from, Enc to, const char* in, size_t inBytes, Out& out) {
  using Unit = typename Out::value_type;
  out.clear();
  if (!in || inBytes == 0) return;
  // Plain ASCII reads the same in GBK and UTF-8 (JIDs, dates, numbers: most
  // of what the stores read back): no converter needed.
  if constexpr (std::is_same_v<Out, std::string>) {
    if (from != Enc::Utf16 && to != Enc::Utf16 && IsAscii(in, inBytes)) {
      out.assign(in, inBytes);
      return;
    }
  }
  if constexpr (std::is_same_v<Out, std::string>) {
    if (to == Enc::Ansi && from != Enc::Ansi) {
      ConvertToAnsi(from, in, inBytes, out);
      return;
    }
  }
  iconv_t cd = t_converters.Get(from, to);
  if (cd == Converters::Invalid()) return;  // the system lacks the tables

  out.resize(Estimate(from, to, inBytes) + 4);
  char* src = const_cast<char*>(in);
  size_t srcLeft = inBytes;
  size_t done = 0;  // output units written
  for (;;) {
    char* dst = reinterpret_cast<char*>(out.data()) + done * sizeof(Unit);
    size_t dstLeft = (out.size() - done) * sizeof(Unit);
    const size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    done = out.size() - dstLeft / sizeof(Unit);
    if (r != size_t(-1)) break;  // all input converted
    const int err = errno;
    if (err == E2BIG) {
      out.resize(out.size() + out.size() / 2 + 16);
      continue;
    }
    // EILSEQ (malformed, or no counterpart in the target) or EINVAL
    // (incomplete at the end): one '?' and on with the rest.
    if (done == out.size()) out.resize(out.size() + 16);
    out[done++] = Unit('?');
    const size_t skip = err == EINVAL
                            ? srcLeft
                            : Skip(from, reinterpret_cast<const unsigned char*>(src), srcLeft);
    src += skip;
    srcLeft -= skip;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (srcLeft == 0) break;
  }
  out.resize(done);
}

inline size_t Utf16Length(const char16_t* s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

}  // namespace

void AnsiToUtf8(const char* ansi, std::string& out) {
  Convert(Enc::Ansi, Enc::Utf8, ansi, ansi ? std::strlen(ansi) : 0, out);
}

void Utf8ToAnsi(const char* utf8, std::string& out) {
  Convert(Enc::Utf8, Enc::Ansi, utf8, utf8 ? std::strlen(utf8) : 0, out);
}

void AnsiToWide(const char* ansi, std::u16string& out) {
  Convert(Enc::Ansi, Enc::Utf16, ansi, ansi ? std::strlen(ansi) : 0, out);
}

void WideToAnsi(const char16_t* wide, std::string& out) {
  Convert(Enc::Utf16, Enc::Ansi, reinterpret_cast<const char*>(wide),
          wide ? Utf16Length(wide) * 2 : 0, out);
}

void AssignString(const char* text, std::string& out) {
  if (text)
    out.assign(text);
  else
    out.clear();
}

std::string AnsiToUtf8(std::string_view ansi) {
  std::string out;
  Convert(Enc::Ansi, Enc::Utf8, ansi.data(), ansi.size(), out);
  return out;
}

std::string Utf8ToAnsi(std::string_view utf8) {
  std::string out;
  Convert(Enc::Utf8, Enc::Ansi, utf8.data(), utf8.size(), out);
  return out;
}

std::u16string AnsiToWide(std::string_view ansi) {
  std::u16string out;
  Convert(Enc::Ansi, Enc::Utf16, ansi.data(), ansi.size(), out);
  return out;
}

std::string WideToAnsi(std::u16string_view wide) {
  std::string out;
  Convert(Enc::Utf16, Enc::Ansi, reinterpret_cast<const char*>(wide.data()), wide.size() * 2, out);
  return out;
}

std::u16string Utf8ToWide(std::string_view utf8) {
  std::u16string out;
  Convert(Enc::Utf8, Enc::Utf16, utf8.data(), utf8.size(), out);
  return out;
}

std::string WideToUtf8(std::u16string_view wide) {
  std::string out;
  Convert(Enc::Utf16, Enc::Utf8, reinterpret_cast<const char*>(wide.data()), wide.size() * 2, out);
  return out;
}

// Left to right over the original text, each occurrence replaced once; that
// is what searching on after every inserted replacement amounts to, done in
// one pass.
void ReplaceAll(std::string& text, const char* what, const char* with) {
  if (!what || !*what || text.empty()) return;  // an empty search text would never advance
  const std::string_view w(what);
  size_t pos = text.find(w);
  if (pos == std::string::npos) return;
  const std::string_view r(with ? with : "");
  std::string out;
  out.reserve(text.size() + (r.size() > w.size() ? r.size() - w.size() : 0) * 4);
  size_t from = 0;
  while (pos != std::string::npos) {
    out.append(text, from, pos - from);
    out.append(r);
    from = pos + w.size();
    pos = text.find(w, from);
  }
  out.append(text, from, std::string::npos);
  text.swap(out);
}

// The same result as the five passes < > ' " & in that order: the ampersand
// pass comes last, so the entities of the first four get their ampersand
// escaped again.
void AppendXmlEscaped(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '\'': out += "&apos;"; break;
      case '"': out += "&quot;"; break;
      default: out += c; break;
    }
  }
}

void XmlEscape(std::string& text) {
  size_t extra = 0;
  for (char c : text) {
    switch (c) {
      case '<': case '>': extra += 7; break;
      case '\'': case '"': extra += 9; break;
      case '&': extra += 4; break;
      default: break;
    }
  }
  if (extra == 0) return;
  std::string out;
  out.reserve(text.size() + extra);
  for (char c : text) {
    switch (c) {
      case '<': out.append("&amp;lt;"); break;
      case '>': out.append("&amp;gt;"); break;
      case '\'': out.append("&amp;apos;"); break;
      case '"': out.append("&amp;quot;"); break;
      case '&': out.append("&amp;"); break;
      default: out.push_back(c); break;
    }
  }
  text.swap(out);
}

int DecodeReceivedText(std::string& text, int percent) {
  ReplaceAll(text, "&lt;", "<");
  ReplaceAll(text, "&gt;", ">");
  ReplaceAll(text, "&apos;", "'");
  ReplaceAll(text, "&quot;", "\"");
  ReplaceAll(text, "&amp;", "&");
  if (percent == 0 || text.find('%') == std::string::npos) return 1;

  std::string out;
  out.reserve(text.size());
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    const char c = text[i];
    if (c != '%') {
      out.push_back(c);
      ++i;
      continue;
    }
    if (i + 1 == n) {  // a '%' at the very end stays
      out.push_back(c);
      break;
    }
    if (i + 2 == n || text[i + 2] == '%') return 1;  // malformed: leave every escape
    const int hi = HexDigitValue(text[i + 1]);
    const int lo = HexDigitValue(text[i + 2]);
    if (hi < 0 || lo < 0) return 1;
    out.push_back(static_cast<char>(hi * 16 + lo));
    i += 3;
  }
  text.swap(out);
  return 1;
}

void Split(const std::string& text, const std::string& delim, std::vector<std::string>& out) {
  out.clear();
  if (delim.empty()) {
    out.push_back(text);
    return;
  }
  size_t from = 0;
  for (size_t pos = text.find(delim); pos != std::string::npos; pos = text.find(delim, from)) {
    out.emplace_back(text, from, pos - from);
    from = pos + delim.size();
  }
  out.emplace_back(text, from, std::string::npos);
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Held in 32 unsigned bits: with 8 digits the caller reads all 32 bits; more
// digits keep the low 32 bits of the value.
int HexToInt(const char* text, int count) {
  if (!text || count <= 0) return 0;
  uint32_t sum = 0;
  int i = 0;
  for (; i < count; ++i) {
    const int d = HexDigitValue(text[i]);
    if (d < 0) break;
    sum = (sum << 4) | uint32_t(d);
  }
  // Digits not there keep their weight: "12" with count 4 is 0x1200.
  const int missing = count - i;
  sum = missing >= 8 ? 0 : sum << (4 * missing);
  return static_cast<int>(sum);
}

std::string UrlEncode(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '_' || c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}
