// The text rules of emoticon codes, tips and typed web addresses, without a
// window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/chat/EmoticonText.h"

namespace {

TEST(EmoticonTextTest, SplitsCodesByEarliestMatchAndTableOrder) {
  // Index 0 is the start of index 1: the longer code gets picture 0 and its
  // rest stays text.
  const std::vector<std::string> codes = {"/a", "/ab", "", "哈哈"};
  auto pieces = SplitEmoticonCodes("x/aby", codes);
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[0].index, -1);
  EXPECT_EQ(pieces[1].index, 0);
  EXPECT_EQ(pieces[2].start, 3u);
  // A double-byte code is removed whole; the text goes on at the next
  // character. A byte pair that only straddles characters never matches.
  const std::string text = "好哈哈吗";
  pieces = SplitEmoticonCodes(text, codes);
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[1].index, 3);
  EXPECT_EQ(text.substr(pieces[2].start), "吗");
  EXPECT_EQ(FindOnCharBoundary("a\xB9\xFE\xB9", "\xFE\xB9"), std::string::npos);
  EXPECT_EQ(FindOnCharBoundary("a\xB9\xFE\xB9\xFE", "\xB9\xFE", 3), 3u);
  // Thousands of codes stay linear and complete.
  std::string many;
  for (int i = 0; i < 5000; ++i) many += "/a";
  EXPECT_EQ(SplitEmoticonCodes(many, codes).size(), 5000u);
}

TEST(EmoticonTextTest, TipsAndWebAddresses) {
  EXPECT_EQ(EscapeTipAmpersands("猫&狗"), "猫\r&&狗");
  EXPECT_EQ(TipDisplayText(EscapeTipAmpersands("a&b&&c")), "a&b&&c");
  const std::string t = "看 http://a.cn/x?y=1 和HTTPS://b.com/好 及 ftp://c 还有 http://";
  const auto runs = FindWebAddresses(t);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(t.substr(runs[0].start, runs[0].length), "http://a.cn/x?y=1");
  EXPECT_EQ(t.substr(runs[1].start, runs[1].length), "HTTPS://b.com/");
}

}  // namespace
