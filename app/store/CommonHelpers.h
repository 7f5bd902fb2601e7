// Pure helpers of the main program: time stamps, the build-date version,
// the province table, map distances, file lengths, reserved group names,
// random letters and reading an enciphered file. No Qt and no network.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>

#include "core/JabberID.h"

// The current local time as "[yyyy-mm-dd] hh:mm:ss".
void FormatNowStamp(std::string& out);
// The same for a given broken-down time.
std::string FormatStamp(const struct tm& t);

// The build string from a build date "Mmm dd yyyy" (as __DATE__ gives it):
// the year's last two digits, the month number ("Unknown" for an unknown
// month), the day (a blank becomes '0') and "01". "Oct 27 2010" gives
// "10102701".
std::string BuildDateVersion(const char* buildDate = __DATE__);

// The province table: 34 rows of (code, name) in list order.
int ProvinceCodeAt(int index);        // 99 for an index outside the table
int ProvinceIndexOf(int code);        // -1 when no row has the code
const char* ProvinceNameAt(int index);  // GBK; null outside the table
constexpr int kProvinceCount = 34;

// Ground distance in metres between two points given in pixels of a
// Mercator map at zoom 17 with 256-pixel tiles (from longitude 0 and the
// equator, y northwards).
double GroundDistance(double x1, double y1, double x2, double y2);

// Size of a file in bytes (GBK path); 0 when it cannot be opened.
int64_t GetFileLength(const char* path);

// 1 when the text is one of the reserved group names, ignoring the case of
// ASCII letters (the bytes of double-byte characters compare exactly).
int IsOtherIMName(const char* text);

// Writes n random letters (capital or small) and a terminating NUL into
// buffer, which holds at least n + 1 bytes.
void RandomLetters(char* buffer, int n);

// Reads n bytes from file into buffer; with a key (its length by strlen,
// keyLength is not used) the bytes are deciphered with RC4 under it.
// 1 when n bytes were read.
int ReadEncryptedFile(void* buffer, int n, const char* key, int keyLength, FILE* file);

// The display names of ';'-separated JID texts, joined by ';' (empty parts
// skipped, no trailing ';').
std::string JoinNames(const std::string& jids, const std::function<std::string(const CJabberID&)>& name);
