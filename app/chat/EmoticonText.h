// Text rules of emoticons and message bodies, on GBK text and without Qt:
// finding shortcut codes the way a double-byte aware search does, the
// caption convention for tooltips, and web addresses in message text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// True for a GBK lead byte (it and the next byte form one character).
inline bool IsGbkLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

// The first occurrence of needle at or after from that begins on a character
// boundary (from must be one), or npos. An empty needle never matches.
size_t FindOnCharBoundary(std::string_view text, std::string_view needle, size_t from = 0);

// One piece of a text split at its emoticon codes.
struct EmoticonPiece {
  size_t start = 0;   // byte offset in the text
  size_t length = 0;  // bytes
  int index = -1;     // emoticon index, -1 for plain text
};

// Splits text at the shortcut codes: the earliest occurrence wins, and of
// codes that begin at the same place the lower index (there is no longest
// match); empty codes never match. Linear in the text for a fixed table.
std::vector<EmoticonPiece> SplitEmoticonCodes(std::string_view text,
                                              const std::vector<std::string>& shortcuts);

// The tooltip convention of the program's captions: every "&" becomes a
// carriage return followed by "&&".
std::string EscapeTipAmpersands(std::string_view tip);
// What such a text shows: the carriage returns dropped and "&&" read as "&".
std::string TipDisplayText(std::string_view escaped);

// http:// and https:// addresses in a text (ASCII, case-insensitive scheme),
// each running to the first blank, control character, non-ASCII byte or one
// of "<>\"'". Offsets and lengths in bytes.
struct TextRun {
  size_t start = 0;
  size_t length = 0;
};
std::vector<TextRun> FindWebAddresses(std::string_view text);
