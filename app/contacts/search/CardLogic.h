// The contact card's decisions, apart from its window: the row texts, the
// login line by the contact's resource, the position link's text by the
// distance, and the wrapping of the nickname and the mood text through a
// measure function (pixel width of a GBK text). Texts are GBK.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace card {

using Measure = std::function<int(const std::string& gbk)>;

// "男" for 1, "女" for 0, "保密" otherwise.
const char* SexText(int sex);
// The province name, "其它" for 0 or an unknown code.
std::string ProvinceText(int code);
// The position link's text for a distance in metres.
std::string DistanceText(double metres);
// The login line's picture (5 computer, 4 phone with voice, 3 phone) and
// text, by the contact's resource ("win" exactly is a computer).
struct LoginLine {
  int image;
  const char* text;
};
LoginLine LoginFor(const std::string& resource);

// The GBK text cut into characters (one or two bytes each).
std::vector<std::string> Characters(const std::string& gbk);

// The nickname's two lines when it is wider than width: the first holds
// the characters up to and including the one at which the accumulated
// width exceeds width; the second the rest (empty when it fits).
std::pair<std::string, std::string> NickLines(const std::string& nick, int width, const Measure& measure);

// The mood lines ("近况：" + mood) within width: the count by the whole
// text's width (a remainder of at most 4 pixels stays on the last line),
// then the characters line by line.
std::vector<std::string> MoodLines(const std::string& mood, int width, const Measure& measure);

}  // namespace card
