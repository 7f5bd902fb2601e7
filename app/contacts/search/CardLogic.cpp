/*
 * Works out the texts of a contact card and breaks its nickname and mood into lines. Both wrappers
 * cut the text with Characters, so a two-byte character is never split, and add up widths from the
 * caller's measure function.
 */
#include "app/contacts/search/CardLogic.h"

#include <cstdio>

#include "app/store/CommonHelpers.h"

namespace card {

const char* SexText(int sex) { return sex == 1 ? "男" : sex == 0 ? "女" : "保密"; }

std::string ProvinceText(int code) {
  const int index = code == 0 ? -1 : ProvinceIndexOf(code);
  const char* name = index >= 0 ? ProvinceNameAt(index) : nullptr;
  if (!name) return "其它";
  // Trailing spaces in the name are trimmed, as the text is shown alone.
  std::string text = name;
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string DistanceText(double metres) {
  // Both steps cut off rather than round: 2999.9 metres becomes 2999 and then 2 km.
  const long m = long(metres);
  if (m < 1000) return "距离约小于1公里";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s%ld公里", "相距约", m / 1000);
  return buf;
}

LoginLine LoginFor(const std::string& resource) {
  if (resource == "win") return {5, "电脑登录"};
  if (resource == "S60" || resource == "SPN" || resource == "ppc") return {4, "手机登录"};
  return {3, "手机登录"};
}

std::vector<std::string> Characters(const std::string& gbk) {
  std::vector<std::string> out;
  for (size_t i = 0; i < gbk.size();) {
    // A lead byte with nothing after it is taken as a single byte, so substr never spans past the
    // text and the loop still advances.
    const size_t n = (static_cast<unsigned char>(gbk[i]) >= 0x81 && i + 1 < gbk.size()) ? 2 : 1;
    out.push_back(gbk.substr(i, n));
    i += n;
  }
  return out;
}

std::pair<std::string, std::string> NickLines(const std::string& nick, int width, const Measure& measure) {
  if (measure(nick) <= width) return {nick, ""};
  std::string first, second;
  int sum = 0;
  bool over = false;
  for (const auto& c : Characters(nick)) {
    if (over) {
      second += c;
      continue;
    }
    first += c;
    sum += measure(c);
    // Tested after the character is added: at width 100 with 12-pixel characters the ninth brings
    // 108 and still belongs to the first line.
    over = sum > width;
  }
  return {first, second};
}

std::vector<std::string> MoodLines(const std::string& mood, int width, const Measure& measure) {
  if (mood.empty() || width <= 0) return {};
  const std::string text = "近况：" + mood;
  const int whole = measure(text);
  // At width 100 a text of 104 pixels stays one line, returned uncut below, while 105 makes two.
  int lines = whole / width;
  if (lines == 0)
    lines = 1;
  else if (whole % width > 4)
    ++lines;
  if (lines == 1) return {text};
  std::vector<std::string> out;
  std::string line;
  int sum = 0;
  for (const auto& c : Characters(text)) {
    const int w = measure(c);
    // The check for an empty line keeps a character wider than the whole width from producing a
    // blank line before it.
    if (sum + w > width && !line.empty()) {
      out.push_back(line);
      if (int(out.size()) == lines) return out;
      line.clear();
      sum = 0;
    }
    line += c;
    sum += w;
  }
  if (!line.empty() && int(out.size()) < lines) out.push_back(line);
  return out;
}

}  // namespace card
