// The bound of names: GBK names cut to their first kNameMaxChars
// characters, never inside a double-byte character; shown with an ellipsis
// when cut.
#include "core/NameBound.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Repeat(const std::string& unit, size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += unit;
  return s;
}

TEST(NameBound, CutsOnACharacterBoundary) {
  const std::string zhong = "中";  // two bytes in GBK
  ASSERT_EQ(zhong.size(), 2u);
  const struct {
    const char* why;
    std::string name;
    std::string bounded;
  } cases[] = {
      {"empty", "", ""},
      {"short", "小红", "小红"},
      {"exactly the bound, ASCII", std::string(kNameMaxChars, 'a'), std::string(kNameMaxChars, 'a')},
      {"one more, ASCII", std::string(kNameMaxChars + 1, 'a'), std::string(kNameMaxChars, 'a')},
      {"a megabyte of one word", std::string(1 << 20, 'n'), std::string(kNameMaxChars, 'n')},
      {"exactly the bound, Chinese", Repeat(zhong, kNameMaxChars), Repeat(zhong, kNameMaxChars)},
      {"Chinese, longer", Repeat(zhong, kNameMaxChars + 3), Repeat(zhong, kNameMaxChars)},
      // One ASCII letter first: byte 256 is the first byte of a character,
      // which stays out whole.
      {"mixed, the cut after a double-byte character", "a" + Repeat(zhong, kNameMaxChars),
       "a" + Repeat(zhong, kNameMaxChars - 1)},
      {"a lead byte alone at the end counts one", std::string(kNameMaxChars - 1, 'a') + "\xD6",
       std::string(kNameMaxChars - 1, 'a') + "\xD6"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    std::string name = c.name;
    EXPECT_EQ(BoundName(name), c.bounded != c.name);
    EXPECT_EQ(name, c.bounded);
    EXPECT_EQ(BoundedName(c.name), c.bounded);
    // Shown: whole within the bound, else the bounded head and "…".
    EXPECT_EQ(ShownName(c.name), c.bounded == c.name ? c.name : c.bounded + "…");
  }
}

}  // namespace
