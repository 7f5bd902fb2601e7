/*
 * Small helpers for time stamps, province lookup, map distances, group names, random text, file
 * access and name lists. They are largely independent: the current-time stamp is built by the
 * general formatter, the three province lookups share one constant table, and the reserved-name
 * test relies on a GBK-aware comparison private to this file. The file has no changeable globals
 * of its own, and no helper has to be called before another.
 */
#include "app/store/CommonHelpers.h"

#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

#include "app/store/StorePaths.h"
#include "core/Crypto.h"
#include "platform/Random.h"

namespace {

struct Province {
  int code;
  const char* name;
};

// A row's position is the list index, and codes have gaps, so the two must not be mixed: index 5
// is code 21. Rows and kProvinceCount must change together, since a missing row would be
// zero-filled with a null name.
const Province kProvinces[kProvinceCount] = {
    {11, "北京"}, {12, "天津"},   {13, "河北"},   {14, "山西"},   {15, "内蒙古"}, {21, "辽宁"},
    {22, "吉林"}, {23, "黑龙江"}, {31, "上海"},   {32, "江苏"},   {33, "浙江"},   {34, "安徽"},
    {35, "福建"}, {36, "江西"},   {37, "山东"},   {41, "河南"},   {42, "湖北"},   {43, "湖南"},
    {44, "广东"}, {45, "广西"},   {46, "海南省"}, {50, "重庆市"}, {51, "四川"},   {52, "贵州"},
    {53, "云南"}, {54, "西藏"},   {61, "陕西"},   {62, "甘肃"},   {63, "青海"},   {64, "宁夏"},
    {65, "新疆"}, {71, "台湾"},   {72, "香港"},   {73, "澳门"},
};

const char* const kReservedGroups[] = {"MSN", "yahoo", "ICQ", "QQ", "我的联系人", "黑名单",
                                       "陌生人", "其他", "服务"};

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// Compares two GBK texts, folding ASCII letters only; the second byte of a
// double-byte character is compared as it is.
bool GbkEqualsIgnoringCase(const char* a, const char* b) {
  // Equal lengths also keep every index into b below within its text.
  size_t la = std::strlen(a), lb = std::strlen(b);
  if (la != lb) return false;
  for (size_t i = 0; i < la; ++i) {
    unsigned char ca = static_cast<unsigned char>(a[i]);
    // A second byte can fall in the ASCII letter range, where folding would make two different
    // characters equal, so the pair is compared raw and skipped. A lead byte in last place has no
    // partner and is compared alone.
    if (ca >= 0x81 && ca <= 0xFE && i + 1 < la) {
      if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
      ++i;
      continue;
    }
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

}  // namespace

std::string FormatStamp(const struct tm& t) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "[%04d-%02d-%02d] %02d:%02d:%02d", t.tm_year + 1900,
                t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  return buf;
}

void FormatNowStamp(std::string& out) {
  time_t now = time(nullptr);
  struct tm t;
  localtime_r(&now, &t);
  out = FormatStamp(t);
}

std::string BuildDateVersion(const char* buildDate) {
  static const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Null is treated as an empty date and gives "Unknown01".
  std::string date = buildDate ? buildDate : "";
  std::string out;
  out += date.size() >= 2 ? date.substr(date.size() - 2) : date;
  std::string month = date.substr(0, 3);
  std::string number = "Unknown";
  for (int i = 0; i < 12; ++i) {
    if (month == kMonths[i]) {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%02d", i + 1);
      number = buf;
    }
  }
  out += number;
  size_t blank = date.find(' ');
  if (blank != std::string::npos) {
    // Single-digit days are padded with a blank, so "Feb  3 2024" yields " 3" here, then "03", and
    // "24020301" in the end.
    std::string day = date.substr(blank + 1, 2);
    for (char& c : day)
      if (c == ' ') c = '0';
    out += day;
  }
  out += "01";
  return out;
}

int ProvinceCodeAt(int index) {
  if (index < 0 || index >= kProvinceCount) return 99;
  return kProvinces[index].code;
}

int ProvinceIndexOf(int code) {
  for (int i = 0; i < kProvinceCount; ++i)
    if (kProvinces[i].code == code) return i;
  return -1;
}

const char* ProvinceNameAt(int index) {
  if (index < 0 || index >= kProvinceCount) return nullptr;
  return kProvinces[index].name;
}

double GroundDistance(double x1, double y1, double x2, double y2) {
  const double world = 131072.0 * 256.0;  // 2^17 tiles of 256 pixels
  const double pi = 3.14159265358979323846;
  const double r = 6378100.0;
  auto lon = [&](double x) { return x / world * 360.0; };
  // Inverse Mercator projection: y = 0 gives atan(1), a quarter of pi, hence latitude 0.
  auto lat = [&](double y) { return (2.0 * std::atan(std::exp(y / world * 2.0 * pi)) - pi / 2.0) * 180.0 / pi; };
  double lon1 = lon(x1), lon2 = lon(x2), lat1 = lat(y1), lat2 = lat(y2);
  // A degree of longitude shrinks with the cosine of the latitude, taken midway between the
  // points: about 111.3 km at the equator, half that at 60 degrees. Treating the area as flat
  // suits short distances.
  double dx = std::cos((lat1 + lat2) / 2.0 * pi / 180.0) * (lon2 - lon1) * pi * r / 180.0;
  double dy = (lat2 - lat1) * pi * r / 180.0;
  return std::hypot(dx, dy);
}

int64_t GetFileLength(const char* path) {
  if (!path || !*path) return 0;
  FILE* f = std::fopen(NativePath(path).c_str(), "rb");
  if (!f) return 0;
  struct stat st;
  int64_t size = fstat(fileno(f), &st) == 0 ? int64_t(st.st_size) : 0;
  std::fclose(f);
  return size;
}

int IsOtherIMName(const char* text) {
  if (!text) return 0;
  for (const char* name : kReservedGroups)
    if (GbkEqualsIgnoringCase(text, name)) return 1;
  return 0;
}

void RandomLetters(char* buffer, int n) {
  if (!buffer) return;
  for (int i = 0; i < n; ++i) {
    uint32_t index = SecureRandomBelow(26);
    bool capital = (SecureRandom32() & 1) != 0;
    buffer[i] = char((capital ? 'A' : 'a') + index);
  }
  // A negative n writes no letters but still stores the NUL, so buffer needs at least one byte.
  buffer[n < 0 ? 0 : n] = '\0';
}

int ReadEncryptedFile(void* buffer, int n, const char* key, int /*keyLength*/, FILE* file) {
  if (!buffer || !file || n < 0) return 0;
  if (!key) return std::fread(buffer, 1, size_t(n), file) == size_t(n) ? 1 : 0;
  std::vector<unsigned char> scratch(static_cast<size_t>(n));
  size_t got = std::fread(scratch.data(), 1, scratch.size(), file);
  // After a short read the bytes that did arrive are still deciphered into buffer, although the
  // answer is 0.
  Rc4Crypt(scratch.data(), got, buffer, std::string_view(key, std::strlen(key)));
  return got == size_t(n) ? 1 : 0;
}

std::string JoinNames(const std::string& jids,
                      const std::function<std::string(const CJabberID&)>& name) {
  std::string out;
  size_t start = 0;
  while (start <= jids.size()) {
    size_t end = jids.find(';', start);
    if (end == std::string::npos) end = jids.size();
    if (end > start) {
      std::string part = jids.substr(start, end - start);
      out += name ? name(CJabberID(part.c_str())) : part;
      out += ';';
    }
    // When no separator is left, end is the text's size, so this step passes it and ends the loop.
    start = end + 1;
  }
  if (!out.empty()) out.pop_back();
  return out;
}
