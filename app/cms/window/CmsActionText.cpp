/*
 * Splits an action text into its name and a fixed set of arguments, and decodes the Base64 that
 * some arguments carry; neither function keeps state between calls.
 */
#include "app/cms/window/CmsActionText.h"

#include <iksemel.h>

#include "core/Text.h"

bool ParseAction(const char* text, CmsActionCall& out) {
  out.name.clear();
  // All slots exist before parsing, so after success a caller may read any index from 0 to 15
  // unchecked.
  out.args.assign(CmsActionCall::kArgCount, std::string());
  if (!text) return false;
  const std::string all = text;
  const size_t open = all.find('(');
  if (open == std::string::npos) return false;
  const size_t close = all.find(')', open + 1);
  if (close == std::string::npos) return false;
  out.name = all.substr(0, open);
  const std::string inner = all.substr(open + 1, close - open - 1);
  size_t index = 0;
  size_t start = 0;
  while (true) {
    size_t comma = index + 1 < CmsActionCall::kArgCount ? inner.find(',', start) : std::string::npos;
    // "Refresh()" still yields one empty piece; after a trailing comma start equals the length of
    // inner, where substr gives an empty text.
    std::string piece = inner.substr(start, comma == std::string::npos ? std::string::npos
                                                                         : comma - start);
    std::string& arg = out.args[index];
    for (char c : piece)
      if (c != '"' && c != '\'') arg += c;
    if (comma == std::string::npos) break;
    start = comma + 1;
    ++index;
  }
  return true;
}

std::string DecodePageText(const std::string& base64) {
  if (base64.empty()) return {};
  char* decoded = iks_base64_decode(base64.c_str());
  if (!decoded) return {};
  std::string utf8 = decoded;
  // iksemel allocated the buffer, so iks_free releases it, after the copy.
  iks_free(decoded);
  return Utf8ToAnsi(std::string_view(utf8));
}
