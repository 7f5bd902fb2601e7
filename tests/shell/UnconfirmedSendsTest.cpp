// Which own texts a lost connection swallowed: those the server said
// nothing after, told apart by the client's read marks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/session/UnconfirmedSends.h"

namespace {

std::string Texts(const std::vector<SentText>& sent) {
  std::string out;
  for (const SentText& t : sent) out += (out.empty() ? "" : ",") + t.text;
  return out;
}

TEST(UnconfirmedSends, ALostConnectionNamesTheTextsTheServerSaidNothingAfter) {
  struct Send {
    const char* text;
    uint64_t mark;  // the read mark when it went out
  };
  struct Case {
    const char* name;
    std::vector<Send> sends;
    uint64_t lostAt;
    const char* lost;
  } cases[] = {
      {"nothing sent", {}, 3, ""},
      {"the server spoke after both", {{"a", 1}, {"b", 2}}, 3, ""},
      {"silent since the second", {{"a", 1}, {"b", 2}, {"c", 2}}, 2, "b,c"},
      {"silent since the first", {{"a", 5}, {"b", 5}}, 5, "a,b"},
      {"the server spoke between the last two", {{"a", 1}, {"b", 1}, {"c", 2}}, 2, "c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UnconfirmedSends sends;
    int id = 1;
    for (const Send& s : c.sends) sends.Sent(SentText{id++, "10001", "1:10002@mur", s.text}, s.mark);
    EXPECT_EQ(Texts(sends.Lost(c.lostAt)), c.lost);
    EXPECT_TRUE(sends.Lost(0).empty());  // told once
  }
}

TEST(UnconfirmedSends, AnsweredTextsAreForgottenAtTheNextSend) {
  UnconfirmedSends sends;
  for (uint64_t mark = 0; mark < 1000; ++mark) sends.Sent(SentText{int(mark), "u", "c", std::to_string(mark)}, mark);
  sends.Sent(SentText{1000, "u", "c", "again"}, 999);
  // Even asked from the first mark, only what the server never answered is
  // still kept: a long session keeps no more than that.
  EXPECT_EQ(Texts(sends.Lost(0)), "999,again");
  sends.Sent(SentText{1001, "u", "c", "t"}, 1000);
  sends.Clear();
  EXPECT_TRUE(sends.Lost(1000).empty());
}

TEST(UnconfirmedSends, TheTextComesBackBeforeWhatWasTyped) {
  EXPECT_EQ(UnconfirmedSends::DraftWith("你好", ""), "你好");
  EXPECT_EQ(UnconfirmedSends::DraftWith("你好", "还在写"), "你好\r\n还在写");
  EXPECT_EQ(UnconfirmedSends::DraftWith("", "还在写"), "还在写");
}

}  // namespace
