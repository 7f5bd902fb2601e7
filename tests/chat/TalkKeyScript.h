// A stretch of F2 events written as a script, for the press-to-talk tests.
// Steps are blank-separated: "P<stamp>" a press and "R<stamp>" a release
// (the window system's time stamp in ms), lower case ("p", "r") marked as
// auto-repeat; "+<ms>" the program clock moves on; "W" waits for the test's
// own state (the logic tests have none); "L" the keys leave the view (the
// focus went to another window or program).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace chattest {

struct TalkKeyStep {
  enum Kind { Press, Release, Advance, Wait, Leave } kind;
  bool marked = false;  // auto-repeat, for presses and releases
  uint32_t value = 0;   // the stamp, or the ms the clock moves on
};

// Calls step for each step of the script, in order; false for a step it
// cannot read (and none after it).
inline bool RunTalkKeyScript(const std::string& script, const std::function<void(const TalkKeyStep&)>& step) {
  size_t at = 0;
  while (at < script.size()) {
    size_t end = script.find(' ', at);
    if (end == std::string::npos) end = script.size();
    const std::string word = script.substr(at, end - at);
    at = end + 1;
    if (word.empty()) continue;
    if (word == "W" || word == "L") {
      step({word == "W" ? TalkKeyStep::Wait : TalkKeyStep::Leave});
      continue;
    }
    TalkKeyStep s{TalkKeyStep::Advance};
    switch (word[0]) {
      case 'P': case 'p': s.kind = TalkKeyStep::Press; break;
      case 'R': case 'r': s.kind = TalkKeyStep::Release; break;
      case '+': break;
      default: return false;
    }
    s.marked = word[0] == 'p' || word[0] == 'r';
    s.value = uint32_t(std::stoul(word.substr(1)));
    step(s);
  }
  return true;
}

}  // namespace chattest
