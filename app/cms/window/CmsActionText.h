// The text of a page action: "Name(arg0,arg1,...)". No Qt.
#pragma once

#include <string>
#include <vector>

struct CmsActionCall {
  static constexpr size_t kArgCount = 16;
  std::string name;
  // Always kArgCount texts; those the action does not supply are empty.
  std::vector<std::string> args;
};

// Parses an action text. The name is the text before the first '('; the
// arguments are the text between that '(' and the first ')' after it,
// split at each ',' from the left (after the 15th split the rest, commas
// and all, is the 16th argument), with every '"' and '\'' removed; blanks
// stay. False for a text without '(' or without a ')' after it.
bool ParseAction(const char* text, CmsActionCall& out);

// A page text argument: Base64 of UTF-8 text, answered as ANSI (GBK). An
// empty or undecodable argument gives an empty text.
std::string DecodePageText(const std::string& base64);
