#include "xmpp/StanzaUtil.h"

#include <cstring>
#include <string_view>

#include "core/Text.h"
#include "xmpp/XMPPChannel.h"

namespace {

bool IsAscii(const char* s) {
  for (; *s; ++s)
    if (static_cast<unsigned char>(*s) >= 0x80) return false;
  return true;
}

}  // namespace

bool IsPlainText(const char* utf8) {
  for (const char* p = utf8; *p; ++p)
    if (static_cast<unsigned char>(*p) >= 0x80 || *p == '&') return false;
  return true;
}

bool IsRoutableAddress(const char* utf8) {
  constexpr size_t kMaxPart = 1023;
  const std::string_view a(utf8 ? utf8 : "");
  // The resource is whatever follows the first slash; the user part ends at
  // an at sign before it.
  const size_t slash = a.find('/');
  const std::string_view bare = a.substr(0, slash);
  if (slash != std::string_view::npos && a.size() - slash - 1 > kMaxPart) return false;
  const size_t at = bare.find('@');
  if (at != std::string_view::npos && at > kMaxPart) return false;
  const size_t domain = at == std::string_view::npos ? bare.size() : bare.size() - at - 1;
  return domain <= kMaxPart;
}

std::string ReceivedTextRaw(const char* utf8) {
  if (!utf8 || !*utf8) return std::string();
  // ASCII is the same in UTF-8 and in the ANSI code page.
  if (IsAscii(utf8)) return std::string(utf8);
  std::string out;
  Utf8ToAnsi(utf8, out);
  return out;
}

std::string ReceivedTextHead(const char* utf8, size_t maxChars) {
  if (!utf8) return std::string();
  // A character starts at every byte that is not a continuation byte.
  size_t end = 0, chars = 0;
  for (; utf8[end]; ++end) {
    if ((static_cast<unsigned char>(utf8[end]) & 0xC0) != 0x80 && chars++ == maxChars) break;
  }
  return ReceivedTextRaw(std::string(utf8, end).c_str());
}

std::string ReceivedText(const char* utf8) {
  std::string out = ReceivedTextRaw(utf8);
  if (out.find('&') != std::string::npos) DecodeReceivedText(out, 0);
  return out;
}

std::string WireText(const char* ansi) {
  if (!ansi || !*ansi) return std::string();
  if (IsAscii(ansi)) return std::string(ansi);
  std::string out;
  AnsiToUtf8(ansi, out);
  return out;
}

std::string NodeToString(iks* node) {
  if (!node) return std::string();
  char* text = iks_string(nullptr, node);
  if (!text) return std::string();
  std::string out(text);
  iks_free(text);
  return out;
}

std::string MakeRequestId(XMPPChannel* channel) {
  return "Murmora" + std::to_string(channel->NextId());
}
