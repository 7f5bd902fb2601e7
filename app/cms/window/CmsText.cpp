/*
 * Turns text into URL parts and takes addresses apart. AppendEncoded writes one byte's encoding
 * and EncodedSize predicts its length, so the two must agree on how each byte is treated;
 * PercentEncode and PromptAddress rely on that to decide what fits before they write. The address
 * checks build on each other: HostOf needs a scheme from SchemeOf, IsWebAddress needs both, and
 * ExternalAddress refuses what IsWebAddress rejects. Entered text and user names are converted
 * from ANSI to UTF-8 before they are encoded into an address.
 */
#include "app/cms/window/CmsText.h"

#include <algorithm>
#include <cstring>

#include "core/Text.h"

namespace {

bool Unreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_';
}

// Bytes one encoded input byte takes.
size_t EncodedSize(unsigned char c) { return Unreserved(c) || c == ' ' ? 1 : 3; }

// The byte is unsigned, so the shift yields 0 to 15: 0xE4 becomes "%e4".
void AppendEncoded(std::string& out, unsigned char c) {
  static const char kHex[] = "0123456789abcdef";
  if (Unreserved(c)) {
    out += char(c);
  } else if (c == ' ') {
    out += '+';
  } else {
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
}

// Length of the UTF-8 sequence starting with lead byte c (1 for a stray byte).
size_t Utf8SeqLen(unsigned char c) {
  if (c >= 0xF0 && c < 0xF8) return 4;
  if (c >= 0xE0) return 3;
  if (c >= 0xC0) return 2;
  return 1;
}

// Copies text into out cut to fit size - 1 bytes at a boundary given by
// seqLen, with a NUL; returns the bytes written including the NUL.
template <typename SeqLen>
size_t CopyCut(char* out, size_t size, const std::string& text, SeqLen seqLen) {
  // Without this, size - 1 below would wrap round to a huge limit.
  if (size == 0) return 0;
  size_t n = 0;
  while (n < text.size()) {
    size_t step = std::max<size_t>(1, seqLen(text, n));
    // Whole characters only: with size 5, two three-byte characters give the first one and a NUL,
    // and 4 is returned.
    if (n + step > text.size() || n + step > size - 1) break;
    n += step;
  }
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
  return n + 1;
}

}  // namespace

int PercentEncode(char* out, size_t size, const char* input, size_t length) {
  if (!out || size == 0) return 0;
  // Starts at 1 for the NUL: "a/b" needs 1 + 1 + 3 + 1 = 6 bytes. Empty input also answers 0, but
  // then out holds an empty string.
  size_t need = 1;
  for (size_t i = 0; i < length; ++i) need += EncodedSize(static_cast<unsigned char>(input[i]));
  if (need > size) return 0;
  std::string encoded;
  encoded.reserve(need);
  for (size_t i = 0; i < length; ++i) AppendEncoded(encoded, static_cast<unsigned char>(input[i]));
  std::memcpy(out, encoded.c_str(), encoded.size() + 1);
  return int(encoded.size());
}

int AnsiToUtf8Buffer(char* out, size_t size, const char* ansi) {
  if (!out) return 0;
  const std::string utf8 = AnsiToUtf8(std::string_view(ansi ? ansi : ""));
  size_t written = CopyCut(out, size, utf8, [](const std::string& s, size_t i) {
    return Utf8SeqLen(static_cast<unsigned char>(s[i]));
  });
  return written ? int(written) + 1 : 0;
}

int Utf8ToAnsiBuffer(char* out, size_t size, const char* utf8) {
  if (!out) return 0;
  const std::string ansi = Utf8ToAnsi(std::string_view(utf8 ? utf8 : ""));
  return int(CopyCut(out, size, ansi, [](const std::string& s, size_t i) -> size_t {
    // In GBK a byte from 0x81 to 0xFE leads a two-byte character.
    unsigned char c = static_cast<unsigned char>(s[i]);
    return c >= 0x81 && c <= 0xFE ? 2 : 1;
  }));
}

std::string PromptAddress(const std::string& address, const std::string& name,
                          const std::string& enteredAnsi) {
  constexpr size_t kBuffer = 1024;
  const std::string utf8 = AnsiToUtf8(std::string_view(enteredAnsi));
  std::string value;
  size_t i = 0;
  while (i < utf8.size()) {
    // The clamp keeps a sequence cut off at the end of the text from reading past it.
    size_t step = std::min(Utf8SeqLen(static_cast<unsigned char>(utf8[i])), utf8.size() - i);
    size_t grow = 0;
    for (size_t k = 0; k < step; ++k) grow += EncodedSize(static_cast<unsigned char>(utf8[i + k]));
    // The limit is tested for a whole character: one of three UTF-8 bytes takes 9 encoded bytes,
    // so 113 of them fit in 1017 and the next would pass 1023.
    if (value.size() + grow > kBuffer - 1) break;
    for (size_t k = 0; k < step; ++k) AppendEncoded(value, static_cast<unsigned char>(utf8[i + k]));
    i += step;
  }
  std::string out = address;
  out += address.find('?') == std::string::npos ? '?' : '&';
  out += name.empty() ? std::string("var") : name;
  out += '=';
  out += value;
  return out;
}

std::string SchemeOf(const std::string& address) {
  size_t p = address.find("://");
  if (p == std::string::npos || p == 0) return {};
  std::string scheme = address.substr(0, p);
  for (char& c : scheme) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
          c == '-' || c == '.'))
      return {};
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return scheme;
}

std::string HostOf(const std::string& address) {
  if (SchemeOf(address).empty()) return {};
  size_t start = address.find("://") + 3;
  size_t end = address.find_first_of("/?#", start);
  std::string authority = address.substr(start, end == std::string::npos ? std::string::npos
                                                                            : end - start);
  size_t at = authority.rfind('@');
  if (at != std::string::npos) authority.erase(0, at + 1);
  // A bracketed IPv6 host contains colons, so it is returned before the port is cut.
  if (!authority.empty() && authority[0] == '[') {
    size_t close = authority.find(']');
    return close == std::string::npos ? std::string() : authority.substr(0, close + 1);
  }
  size_t colon = authority.find(':');
  if (colon != std::string::npos) authority.erase(colon);
  for (char& c : authority)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return authority;
}

bool IsWebAddress(const std::string& address) {
  const std::string scheme = SchemeOf(address);
  return (scheme == "http" || scheme == "https") && !HostOf(address).empty();
}

std::string ExternalAddress(const std::string& ansiAddress, bool withSessionKey,
                            const std::string& user, const std::string& sessionId) {
  std::string url = AnsiToUtf8(std::string_view(ansiAddress));
  if (!IsWebAddress(url)) return {};
  if (!withSessionKey) return url;
  auto encode = [](const std::string& text) {
    std::string out;
    for (unsigned char c : text) AppendEncoded(out, c);
    return out;
  };
  // A fragment stays at the end.
  std::string fragment;
  size_t hash = url.find('#');
  if (hash != std::string::npos) {
    fragment = url.substr(hash);
    url.erase(hash);
  }
  // Tested after the fragment is removed, so a '?' inside the fragment does not count as a query.
  url += url.find('?') == std::string::npos ? '?' : '&';
  url += "MUR=" + encode(AnsiToUtf8(std::string_view(user))) + "&MURSID=" + encode(sessionId);
  return url + fragment;
}
