// roster.db, the roster store's cache of the contact list in the user's
// folder. Layout (little-endian):
//
//   offset 0   u32 version  the roster version of the copy
//   offset 4   u32 length   number of enciphered bytes that follow (x16)
//   offset 8   u32 check    version + length (wrapping)
//   offset 12  the roster text, AES-128-ECB with zero-filled blocks
//
// The text is the XML writer's form of <roster> with one <item> per contact
// (attributes jid nick fix group subscribe face sign pickey ignore, UTF-8).
// The key text is the service configuration's rosterDbKey.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "xmpp/XMPPRosterItem.h"

namespace rostercache {

constexpr size_t kHeaderBytes = 12;
// The largest enciphered body that is written and read back. A roster whose
// text would be longer is not cached at all (the file is removed), so that
// what is written can always be read. It holds about 1.5 million contacts
// (200,000 make some 8 MB): a roster that is not cached is downloaded whole
// at every login. The bound keeps a damaged length field from making the
// loader read and decipher gigabytes.
constexpr uint32_t kMaxBodyBytes = 64u << 20;

enum class LoadResult {
  Ok,
  NoFile,       // missing or unreadable
  ShortHeader,  // fewer than 12 bytes
  BadLength,    // length 0, not a multiple of 16, or above kMaxBodyBytes
  Truncated,    // fewer body bytes than the header announces
};

// The path folder/user/roster.db; an empty folder means the program's folder.
// "" when the user is not a non-empty run of ASCII digits (a login number),
// so that no other text can reach the path.
std::string FilePath(const std::string& folder, const std::string& user);

// The whole file for a text.
std::string Encode(uint32_t version, std::string_view text, std::string_view keyText);
// The header's version when its check field agrees, else 0 (also for a
// short header).
uint32_t HeaderVersion(std::string_view bytes);
// Reads a whole file image: version receives the version field as soon as
// the header is complete (whatever the check field says); text receives the
// deciphered body up to its first zero byte.
LoadResult Decode(std::string_view bytes, std::string_view keyText, uint32_t& version,
                  std::string& text);

// File forms of the above.
uint32_t ReadVersion(const std::string& path);
LoadResult Read(const std::string& path, std::string_view keyText, uint32_t& version,
                std::string& text);
// One whole read of the file, from one opening and one deciphering: what
// a login announces and what its load appends.
struct Contents {
  LoadResult result = LoadResult::NoFile;
  uint32_t version = 0;  // the version field (whatever the check says)
  // The version to announce to the service: the header's version when the
  // check field agrees and the whole file would load (complete body of a
  // valid length, a text that parses); else 0, so the service sends the
  // whole roster.
  uint32_t loadable = 0;
  bool parsed = false;  // the text parsed: items holds it
  std::vector<XMPPRosterItem> items;
};
Contents ReadContents(const std::string& path, std::string_view keyText);
// Writes a temporary file beside path and renames it over the file, so the
// old file stays whole until the new one is complete. A text beyond
// kMaxBodyBytes, or a failed write, gives false and, when error is given,
// the system's error number (E2BIG for a text too long); the old file is
// then removed (too long) or kept whole (write failure: a full disk, an
// I/O error, a folder that cannot be written).
bool Write(const std::string& path, uint32_t version, std::string_view text,
           std::string_view keyText, int* error = nullptr);
// The reason of a failed write for the user, from its error number.
std::string WriteFailureReason(int error);

// What the file keeps of one contact (texts ANSI, as in the store).
struct StoredItem {
  std::string jid;  // the bare address
  std::string nick;
  std::string group;
  std::string subscribe;
  std::string sign;
  int fix = 0;
  int face = 0;
  int pickey = 0;
  int ignore = 0;
};
StoredItem StoredOf(const XMPPRosterItem& item);
// Appends the <item/> element of one contact to a roster text.
void AppendItemText(std::string& out, const StoredItem& item);

// The roster text of the items (UTF-8 XML, no declaration).
std::string ToText(const StableList<XMPPRosterItem>& items);
// The items of a roster text, in order, with id 0 (the store numbers them);
// false when the text does not parse. Names and groups load within the
// bound of names; one as long as the bound is marked as maybe cut (the
// file keeps only the head of a longer one).
bool FromText(const std::string& text, std::vector<XMPPRosterItem>& items);

}  // namespace rostercache
