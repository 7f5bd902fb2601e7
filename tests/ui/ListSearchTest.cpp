// Finding list items by the beginning of their text: the list box's prefix
// search and typing into a list, on the program clock.
#include <gtest/gtest.h>

#include <QStringList>
#include <string>
#include <vector>

#include "app/ui/ListSearch.h"
#include "platform/Clock.h"

namespace {

ListItemText TextsOf(const QStringList& items) {
  return [items](int i) { return items.at(i); };
}

TEST(ListSearch, PrefixSearchStartsAfterTheItemWrapsAndIgnoresCase) {
  const QStringList items{QStringLiteral("Apple"), QStringLiteral("banana"), QStringLiteral("apricot"),
                          QString::fromUtf8(u8"张三"), QString::fromUtf8(u8"张三丰"), QStringLiteral("")};
  struct Case {
    int startAfter;
    const char8_t* prefix;
    int found;
  } cases[] = {
      {-1, u8"a", 0},     {0, u8"a", 2},       {2, u8"A", 0},         {-1, u8"AP", 0},
      {0, u8"apr", 2},    {-1, u8"b", 1},      {1, u8"b", 1},         {-1, u8"c", -1},
      {-1, u8"张三", 3},  {3, u8"张三", 4},    {4, u8"张三丰", 4},    {-1, u8"", 0},
      {4, u8"", 5},       {5, u8"", 0},        {-7, u8"b", 1},        {99, u8"a", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FindPrefix(int(items.size()), c.startAfter, QString::fromUtf8(c.prefix), TextsOf(items)),
              c.found)
        << "after " << c.startAfter << " \"" << QString::fromUtf8(c.prefix).toStdString() << "\"";
  EXPECT_EQ(FindPrefix(0, -1, QString(), TextsOf({})), -1) << "an empty list has no match";
}

// Each step types one character with the current item as it then is; the
// clock may move first.
TEST(ListSearch, TypingAddsUpUntilAPauseAndRepeatingALetterSteps) {
  ScopedTestClock clock;
  const QStringList items{QStringLiteral("bob"), QStringLiteral("carl"), QStringLiteral("Cathy"),
                          QStringLiteral("cecil"), QStringLiteral("dora"), QString::fromUtf8(u8"王五")};
  struct Step {
    uint64_t waitMs;
    const char8_t* typed;  // one character
    int selected;       // -1: nothing newly selected, the current item stays
  } steps[] = {
      {0, u8"c", 1},      // a new search begins after the current item (0)
      {0, u8"a", 1},      // u8"ca": carl still fits
      {0, u8"t", 2},      // u8"cat": Cathy, case aside
      {0, u8"x", -1},     // u8"catx": nothing
      {1500, u8"c", 3},   // after a pause: u8"c" again, from the item after Cathy
      {0, u8"c", 1},      // u8"cc": the next one with c, wrapping round
      {0, u8"c", 2},      // u8"ccc"
      {2000, u8"z", -1},  // nothing begins with z (and with u8"z王" either)
      {1200, u8"王", 5},
      {0, u8"d", -1},     // u8"王d"
      {1001, u8"d", 4},
  };
  TypeAhead search;
  int current = 0;
  for (const Step& s : steps) {
    clock.Advance(s.waitMs);
    const int got = search.Type(QString::fromUtf8(s.typed), current, int(items.size()), TextsOf(items));
    EXPECT_EQ(got, s.selected) << "typed \"" << search.Typed().toStdString() << "\"";
    if (got >= 0) current = got;
  }
}

TEST(ListSearch, TypedBytesMakeCharactersAndControlCharactersAreNotSearched) {
  ScopedTestClock clock;
  const QStringList items{QStringLiteral("a"), QString::fromUtf8(u8"中国"), QString::fromUtf8(u8"中文")};
  TypeAhead search;
  const std::string zhong = "中";  // GBK bytes
  ASSERT_EQ(zhong.size(), 2u);
  EXPECT_EQ(search.TypeByte(static_cast<unsigned char>(zhong[0]), 0, 3, TextsOf(items)), -1)
      << "a lead byte waits";
  EXPECT_EQ(search.TypeByte(static_cast<unsigned char>(zhong[1]), 0, 3, TextsOf(items)), 1);
  for (unsigned char control : {'\b', '\t', '\r', '\x1b'})
    EXPECT_EQ(search.TypeByte(control, 1, 3, TextsOf(items)), -1);
  EXPECT_EQ(search.Typed(), QString::fromUtf8(u8"中"));
  search.Reset();
  EXPECT_EQ(search.TypeByte('A', 1, 3, TextsOf(items)), 0);
}

}  // namespace
