// The one bound for the names the program keeps and shows: a contact's
// roster name and group, a vCard nickname, a room's name and category and a
// room member's nickname, a directory entry's name. A name from the network or from a stored file
// may be of any length (a peer or an older file can hold megabytes); the
// program keeps and stores its first kNameMaxChars characters, well above
// what any real name needs, so that one name can never cost a window or a
// stored row more than a few hundred characters. The message store reads
// stored nicknames back under the same bound, so stored and live names
// agree.
//
// Names inside the program are GBK: a character is one byte, or two when
// the first is 0x81..0xFE. A cut never splits a double-byte character.
// Addresses (Jabber IDs) are not names and are never cut here.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

inline constexpr size_t kNameMaxChars = 256;

// The byte length of the first `chars` characters of a GBK text (the whole
// text when it has no more). A lead byte at the very end counts as one.
inline size_t GbkHeadBytes(std::string_view gbk, size_t chars) {
  size_t i = 0;
  for (size_t n = 0; n < chars && i < gbk.size(); ++n) {
    const auto c = static_cast<unsigned char>(gbk[i]);
    i += (c >= 0x81 && c <= 0xFE && i + 1 < gbk.size()) ? 2 : 1;
  }
  return i;
}

// Cuts a GBK name to its first kNameMaxChars characters; true when it was cut.
inline bool BoundName(std::string& gbk) {
  if (gbk.size() <= kNameMaxChars) return false;  // a byte is at most a character
  const size_t head = GbkHeadBytes(gbk, kNameMaxChars);
  if (head >= gbk.size()) return false;
  gbk.resize(head);
  return true;
}

// True when the name holds kNameMaxChars characters or more: as long as a
// bounded name can be, so it may be the head of a longer one.
inline bool FillsNameBound(std::string_view gbk) { return GbkHeadBytes(gbk, kNameMaxChars - 1) < gbk.size(); }

inline std::string BoundedName(std::string_view gbk) {
  return std::string(gbk.substr(0, GbkHeadBytes(gbk, kNameMaxChars)));
}

// A contact's signature (the SIGN of his presence) is kept and stored at
// no more than kSignMaxChars characters: the longest the program lets a
// user write (the top panel's editor), which the card's mood lines and the
// contact list show whole. One of any length from the network would
// otherwise cost every contact line, and roster.db, all of it.
inline constexpr size_t kSignMaxChars = 80;

inline std::string BoundedSign(std::string_view gbk) {
  return std::string(gbk.substr(0, GbkHeadBytes(gbk, kSignMaxChars)));
}

// A name as a line shows it: within the bound as it is, else its first
// kNameMaxChars characters and an ellipsis (GBK "…"), so that the reader
// sees the name goes on.
inline std::string ShownName(std::string_view gbk) {
  const size_t head = GbkHeadBytes(gbk, kNameMaxChars);
  if (head >= gbk.size()) return std::string(gbk);
  std::string out(gbk.substr(0, head));
  out += "\xA1\xAD";  // … in GBK
  return out;
}
