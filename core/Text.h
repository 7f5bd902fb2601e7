// Text conversions between the program's ANSI code page (GBK, code page 936,
// whatever the host locale), UTF-8 and UTF-16, and the small string helpers
// every library shares. Characters the target cannot hold, and invalid input
// sequences, become '?'. A null or empty input empties the output.
#pragma once

#include <string>
#include <string_view>
#include <vector>

void AnsiToUtf8(const char* ansi, std::string& out);
void Utf8ToAnsi(const char* utf8, std::string& out);
void AnsiToWide(const char* ansi, std::u16string& out);
void WideToAnsi(const char16_t* wide, std::string& out);
void AssignString(const char* text, std::string& out);

// Length-aware forms (embedded NULs are converted like any other byte).
std::string AnsiToUtf8(std::string_view ansi);
std::string Utf8ToAnsi(std::string_view utf8);
std::u16string AnsiToWide(std::string_view ansi);
std::string WideToAnsi(std::u16string_view wide);
std::u16string Utf8ToWide(std::string_view utf8);
std::string WideToUtf8(std::u16string_view wide);

// Replaces every occurrence of what (null: nothing happens) by with (null:
// empty); the inserted text is never searched again.
void ReplaceAll(std::string& text, const char* what, const char* with);
// Escapes < > ' " & in that order, so the four entities made first get their
// ampersand escaped again ("<" gives "&amp;lt;"). Stored keys and the
// service's group names depend on this form.
void XmlEscape(std::string& text);
// Appends text with & < > ' " as their entities, once: what an XML writer
// puts in an attribute value or element text.
void AppendXmlEscaped(std::string& out, std::string_view text);
// Decodes one level of the five entities and, when percent is non-zero,
// %XX escapes (a malformed escape leaves every escape undecoded). Returns 1.
int DecodeReceivedText(std::string& text, int percent);
// Splits at every occurrence of delim, keeping empty parts. An empty delim
// gives the whole text as one part.
void Split(const std::string& text, const std::string& delim, std::vector<std::string>& out);
// Value of one hexadecimal digit (either case); -1 for any other character.
int HexDigitValue(char c);
// Value of count hexadecimal digits; stops at the first non-digit, keeping
// the weights of a count-digit number ("12" with count 4 gives 0x1200).
int HexToInt(const char* text, int count);

// Percent-encodes every byte outside A-Z a-z 0-9 - _ . ~ (for URL query
// values).
std::string UrlEncode(std::string_view text);
