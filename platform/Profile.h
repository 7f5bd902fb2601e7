// INI profile files, read and written like the Windows profile functions:
// sections and keys match without regard to ASCII case, values are raw bytes
// (GBK) without escaping, surrounding blanks of keys and values are trimmed,
// and a write keeps every other line of the file (comments and blank lines
// included) as it was. Files end lines with CRLF when they are created.
#pragma once

#include <string>
#include <vector>

#include "platform/Types.h"

// Copies the value (or def when missing, less its trailing blanks) into buf,
// truncated to size-1 bytes without splitting a GBK character, and
// NUL-terminated; returns the number of bytes copied without the NUL. A value
// in matching quotes reads without them. Section null: the section names;
// key null: the section's key names; each name NUL-ended and the list ended
// by a second NUL (cut to fit, answering size-2). File names go to the system
// as they are (UTF-8); a missing file reads as empty.
DWORD GetPrivateProfileString(const char* section, const char* key, const char* def, char* buf,
                              DWORD size, const char* file);
// Integers read as Windows reads them: an optional sign, 0x/0o/0b prefixes,
// digits up to the first other character, wrapping at 32 bits ("-1" is
// 0xFFFFFFFF, "12px" is 12, "abc" is 0); a missing or empty value gives def.
UINT GetPrivateProfileInt(const char* section, const char* key, int def, const char* file);
// key null: removes the section; value null: removes the key. Creates the
// file and the section when missing. Returns FALSE when the file cannot be
// written, and refuses (FALSE, file untouched) a section, key or value with a
// line break, or a key that would not read back as itself (empty, with '=',
// or starting with '[' or ';'). The file is replaced atomically; a new line
// takes the file's own line ends (CRLF in a new file), an existing file keeps
// its permission bits and a new one is 0644. Writers within the process are
// serialised, so concurrent writes of different keys all land.
BOOL WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const char* file);

// Convenience forms.
std::string ProfileGetString(const std::string& file, const std::string& section,
                             const std::string& key, const std::string& def = {});
std::vector<std::string> ProfileSectionNames(const std::string& file);
std::vector<std::string> ProfileKeyNames(const std::string& file, const std::string& section);
