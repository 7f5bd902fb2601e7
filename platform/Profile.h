// INI profile files, read and written like the Windows profile functions:
// sections and keys match without regard to ASCII case, values are raw bytes
// (GBK) without escaping, surrounding blanks of keys and values are trimmed,
// and a write keeps every other line of the file (comments and blank lines
// included) as it was. Files end lines with CRLF when they are created.
#pragma once

#include <string>
#include <vector>

#include "platform/Types.h"

// Copies the value (or def when missing) into buf, truncated to size-1 bytes
// and NUL-terminated; returns the number of bytes copied without the NUL.
DWORD GetPrivateProfileString(const char* section, const char* key, const char* def, char* buf,
                              DWORD size, const char* file);
UINT GetPrivateProfileInt(const char* section, const char* key, int def, const char* file);
// key null: removes the section; value null: removes the key. Creates the
// file and the section when missing. Returns FALSE when the file cannot be
// written.
BOOL WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const char* file);

// Convenience forms.
std::string ProfileGetString(const std::string& file, const std::string& section,
                             const std::string& key, const std::string& def = {});
std::vector<std::string> ProfileSectionNames(const std::string& file);
std::vector<std::string> ProfileKeyNames(const std::string& file, const std::string& section);
