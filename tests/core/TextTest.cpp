/*
 * Checks conversion between GBK, UTF-8 and UTF-16, and the text edits: replacing, XML escaping,
 * decoding received text, splitting, hexadecimal numbers and URL encoding. Conversions come in a
 * pointer form that overwrites an output string and a form that returns its result; the tests hold
 * them to the same answers. Invalid input, and characters the target cannot hold, become '?' and
 * the conversion goes on. Expected values depend on narrow literals being compiled as GBK, where a
 * Chinese character takes two bytes.
 */
#include "core/Text.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// UTF-8 test data is written u8"..."; plain narrow literals are GBK.
std::string U8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

TEST(TextConvert, ChineseRoundTripsBetweenGbkUtf8AndUtf16) {
  const std::string gbk = "中文测试 ABC 宋体，你好！";
  const std::string utf8 = U8(u8"中文测试 ABC 宋体，你好！");
  const std::u16string wide = u"中文测试 ABC 宋体，你好！";
  // Guards the rest of the file: with another literal encoding the GBK expectations below would
  // compare the wrong bytes.
  ASSERT_EQ(std::string("中文").size(), 4u);  // literals are double-byte GBK
  EXPECT_EQ(std::string("中文"), "\xD6\xD0\xCE\xC4");

  std::string s;
  std::u16string w;
  AnsiToUtf8(gbk.c_str(), s);
  EXPECT_EQ(s, utf8);
  Utf8ToAnsi(utf8.c_str(), s);
  EXPECT_EQ(s, gbk);
  AnsiToWide(gbk.c_str(), w);
  EXPECT_EQ(w, wide);
  WideToAnsi(wide.c_str(), s);
  EXPECT_EQ(s, gbk);

  EXPECT_EQ(AnsiToUtf8(gbk), utf8);
  EXPECT_EQ(Utf8ToAnsi(utf8), gbk);
  EXPECT_EQ(AnsiToWide(gbk), wide);
  EXPECT_EQ(WideToAnsi(wide), gbk);
  EXPECT_EQ(Utf8ToWide(utf8), wide);
  EXPECT_EQ(WideToUtf8(wide), utf8);

  // The euro sign is the single byte 0x80 of the Windows table.
  EXPECT_EQ(AnsiToUtf8(std::string_view("\x80")), U8(u8"€"));
  EXPECT_EQ(Utf8ToAnsi(U8(u8"€")), "\x80");
  EXPECT_EQ(AnsiToWide(std::string_view("\x80")), u"\u20AC");
  EXPECT_EQ(WideToAnsi(u"\u20AC"), "\x80");

  // Embedded NULs pass through the length-aware forms.
  EXPECT_EQ(AnsiToUtf8(std::string_view("a\0b", 3)), std::string("a\0b", 3));
}

// The outputs hold "old" before a null or empty input, so a call that returned early without
// clearing them would be noticed.
TEST(TextConvert, NullAndEmptyInputEmptyTheOutput) {
  std::string s = "old";
  std::u16string w = u"old";
  AnsiToUtf8(nullptr, s);
  EXPECT_EQ(s, "");
  s = "old";
  AnsiToUtf8("", s);
  EXPECT_EQ(s, "");
  s = "old";
  Utf8ToAnsi(nullptr, s);
  EXPECT_EQ(s, "");
  s = "old";
  Utf8ToAnsi("", s);
  EXPECT_EQ(s, "");
  AnsiToWide(nullptr, w);
  EXPECT_EQ(w, u"");
  w = u"old";
  AnsiToWide("", w);
  EXPECT_EQ(w, u"");
  s = "old";
  WideToAnsi(nullptr, s);
  EXPECT_EQ(s, "");
  s = "old";
  WideToAnsi(u"", s);
  EXPECT_EQ(s, "");
  s = "old";
  AssignString(nullptr, s);
  EXPECT_EQ(s, "");
  AssignString("新", s);
  EXPECT_EQ(s, "新");
  // Replaced, never appended to.
  s = "old";
  AnsiToUtf8("x", s);
  EXPECT_EQ(s, "x");
}

// One input and its expected output. The test over the whole BMP uses it too, there as a unit
// repeated to build a long text.
struct BadCase {
  const char* name;
  std::string in;
  std::string out;
};

TEST(TextConvert, WhatTheTargetCannotHoldAndInvalidInputBecomeQuestionMarks) {
  // A character that starts validly and breaks off costs one '?' for all its bytes: E4 B8 before
  // 'A' gives "?A". Bytes that can form no valid sequence cost one each, so C0 AF gives two, ED A0
  // 80 three and F5 80 80 80 four. A valid character missing from GBK costs one, however many
  // bytes it has.
  const BadCase toGbk[] = {
      {"emoji", U8(u8"a😀b"), "a?b"},
      {"devanagari", U8(u8"ॐ中"), "?中"},
      {"stray byte", "a\xFF" "b", "a?b"},
      {"lone continuation", "\x80x", "?x"},
      {"truncated at end", "a\xE4\xB8", "a?"},
      {"truncated before ascii", "\xE4\xB8" "A", "?A"},
      {"overlong", "\xC0\xAF", "??"},
      {"encoded surrogate", "\xED\xA0\x80" "z", "???z"},
      {"beyond unicode", "\xF5\x80\x80\x80", "????"},
  };
  for (const auto& c : toGbk) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Utf8ToAnsi(c.in), c.out);
    std::string s;
    Utf8ToAnsi(c.in.c_str(), s);
    EXPECT_EQ(s, c.out);
  }

  // A lead byte without a valid second byte costs one '?', and the byte after it is kept: 81 20
  // gives '?' and a blank. A well-formed pair with no character assigned, A2 A0, costs one '?' for
  // both bytes.
  const BadCase fromGbk[] = {
      {"0xFF", "a\xFF" "b", "a?b"},
      {"lead at end", "a\x81", "a?"},
      {"lead before blank", "\x81 x", "? x"},
      {"unassigned double byte", "\xA2\xA0" "A", "?A"},
  };
  for (const auto& c : fromGbk) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AnsiToUtf8(c.in), c.out);
    std::u16string w;
    // The expected texts are plain ASCII, so widening char by char gives their UTF-16 form.
    for (char ch : c.out) w.push_back(char16_t(ch));
    EXPECT_EQ(AnsiToWide(c.in), w);
  }

  // The emoji is a surrogate pair in UTF-16 and still gives a single '?', as does each lone half
  // below.
  EXPECT_EQ(WideToAnsi(u"a😀b"), "a?b");
  const char16_t loneHigh[] = {u'a', 0xD800, u'b', 0};
  const char16_t loneLow[] = {0xDC00, u'中', 0};
  // The unit after 0xDBFF is the terminator, which must not be taken for the second half of a
  // pair.
  const char16_t highAtEnd[] = {u'x', 0xDBFF, 0};
  std::string s;
  WideToAnsi(loneHigh, s);
  EXPECT_EQ(s, "a?b");
  WideToAnsi(loneLow, s);
  EXPECT_EQ(s, "?中");
  WideToAnsi(highAtEnd, s);
  EXPECT_EQ(s, "x?");
  EXPECT_EQ(WideToUtf8(loneHigh), "a?b");
  EXPECT_EQ(Utf8ToWide("\xFF" "a"), u"?a");
}

TEST(TextConvert, LongTextsGrowTheOutputAndKeepGoingAfterBadBytes) {
  // 0x80 is one GBK byte and three UTF-8 bytes: the output outgrows its
  // first estimate.
  const std::string euros(5000, '\x80');
  std::string expect;
  // 5000 GBK bytes become 15000 UTF-8 bytes.
  for (int i = 0; i < 5000; ++i) expect += U8(u8"€");
  EXPECT_EQ(AnsiToUtf8(euros), expect);
  EXPECT_EQ(Utf8ToAnsi(expect), euros);

  std::string mixed, mixedUtf8, back;
  for (int i = 0; i < 3000; ++i) {
    // The literal is split before "a" because a hex escape takes every hexadecimal digit that
    // follows, and 'a' is one.
    mixed += "中\xFF" "a";
    mixedUtf8 += U8(u8"中?a");
    back += "中?a";
  }
  EXPECT_EQ(AnsiToUtf8(mixed), mixedUtf8);
  // The way back gives '?' and not 0xFF: a replaced byte cannot be recovered.
  EXPECT_EQ(Utf8ToAnsi(mixedUtf8), back);
}

// Every character of the BMP, one after another in one text, against
// iconv asked about that character alone: the one pass over a text gives
// what the code page holds, and '?' for the rest, whatever surrounds it.
TEST(TextConvert, EveryCharacterConvertsToGbkAsTheCodePageHoldsIt) {
  // The explicit little-endian form matches the bytes that memcpy takes from a char32_t on a
  // little-endian machine, and expects no byte order mark.
  iconv_t cd = iconv_open("CP936", "UTF-32LE");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  std::u16string wide;
  std::string expect;
  for (char32_t cp = 1; cp < 0x10000; ++cp) {
    // Surrogates are no characters, and side by side in wide 0xDBFF and 0xDC00 would join into one
    // pair.
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    wide.push_back(char16_t(cp));
    char in[4];
    std::memcpy(in, &cp, 4);
    char out[8];
    char* src = in;
    char* dst = out;
    size_t srcLeft = 4, dstLeft = sizeof out;
    // Puts the descriptor back into its initial state, so a refused character cannot affect the
    // next one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == size_t(-1))
      expect += '?';
    else
      expect.append(out, sizeof out - dstLeft);
  }
  iconv_close(cd);
  // The text holds 63487 characters: 65535 code points less the 2048 surrogates.
  const std::string utf8 = WideToUtf8(wide);
  EXPECT_EQ(Utf8ToAnsi(utf8), expect);
  EXPECT_EQ(WideToAnsi(wide), expect);
  std::string viaPointer;
  Utf8ToAnsi(utf8.c_str(), viaPointer);
  EXPECT_EQ(viaPointer, expect);

  // Long texts of refused characters of every width, between kept ones.
  const BadCase runs[] = {
      {"beyond the BMP", U8(u8"😀"), "?"},
      {"combining mark", U8(u8"á"), "a?"},
      {"right to left", U8(u8"שלום "), "???? "},
      {"tag character", U8(u8"󠁁"), "?"},
  };
  for (const auto& c : runs) {
    SCOPED_TRACE(c.name);
    std::string in, out;
    for (int i = 0; i < 20000; ++i) {
      in += c.in + U8(u8"字");
      out += c.out + "字";
    }
    EXPECT_EQ(Utf8ToAnsi(in), out);
    // Through UTF-16 a character beyond the BMP becomes two units, yet it must still give one '?'.
    EXPECT_EQ(WideToAnsi(Utf8ToWide(in)), out);
  }
}

// State shared between conversions without protection would show up as mangled text. The threads
// only count mismatches in an atomic, and the check follows once all are joined.
TEST(TextConvert, ConvertsOnManyThreadsAtOnce) {
  std::vector<std::thread> threads;
  std::atomic<int> bad{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i)
        if (Utf8ToAnsi(AnsiToUtf8(std::string_view("多线程 text"))) != "多线程 text") ++bad;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(bad.load(), 0);
}

// Inserted text is not searched again: "aaa" with "a" replaced by "aa" gives six letters and ends.
// A null replacement counts as empty, and a null or empty search text changes nothing.
TEST(TextEdit, ReplaceAll) {
  struct Case {
    const char* text;
    const char* what;
    const char* with;
    const char* out;
  } cases[] = {
      {"a&&b", "&", "&amp;", "a&amp;&amp;b"},
      {"aaa", "a", "aa", "aaaaaa"},
      {"abab", "ab", "", ""},
      {"abab", "ab", nullptr, ""},
      {"abc", nullptr, "x", "abc"},
      {"abc", "", "x", "abc"},
      {"", "a", "b", ""},
      {"xaxa", "a", "b", "xbxb"},
      {"中文中", "中", "英", "英文英"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string t = c.text;
    ReplaceAll(t, c.what, c.with);
    EXPECT_EQ(t, c.out);
  }
}

// The ampersand is escaped last and so also hits the entities just inserted: "<" becomes "&lt;"
// and then "&amp;lt;". A plain "&" is escaped once.
TEST(TextEdit, XmlEscapeDoubleEscapesTheFirstFourEntities) {
  const std::pair<const char*, const char*> cases[] = {
      {"<", "&amp;lt;"},
      {">", "&amp;gt;"},
      {"'", "&amp;apos;"},
      {"\"", "&amp;quot;"},
      {"&", "&amp;"},
      {"a<b&c", "a&amp;lt;b&amp;c"},
      {"好友 group", "好友 group"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) {
    std::string t = in;
    XmlEscape(t);
    EXPECT_EQ(t, out) << in;
  }
  EXPECT_EQ(std::string("&amp;lt;").size(), 8u);

  // The same as the five passes in table order.
  std::string text = "x<y>&'\"&lt;z\"'>>&&<";
  std::string passes = text;
  ReplaceAll(passes, "<", "&lt;");
  ReplaceAll(passes, ">", "&gt;");
  ReplaceAll(passes, "'", "&apos;");
  ReplaceAll(passes, "\"", "&quot;");
  // Has to come last; run first, it would leave "<" as "&lt;".
  ReplaceAll(passes, "&", "&amp;");
  XmlEscape(text);
  EXPECT_EQ(text, passes);
}

// Entities lose one level only, so "&amp;lt;" gives "&lt;" and not "<". Percent decoding is all or
// nothing: one malformed sequence leaves every percent sequence as it was, while the entities are
// still decoded, as "&lt;%41%4" giving "<%41%4" shows.
TEST(TextEdit, DecodeReceivedText) {
  struct Case {
    const char* in;
    int percent;
    const char* out;
  } cases[] = {
      {"&amp;lt;", 0, "&lt;"},
      {"&lt;", 0, "<"},
      {"&lt;&gt;&apos;&quot;&amp;", 0, "<>'\"&"},
      {"%41", 0, "%41"},
      {"%41", 1, "A"},
      {"%e4%B8%aD", 1, "\xE4\xB8\xAD"},
      {"a%20b%2F", 1, "a b/"},
      {"100%", 1, "100%"},
      {"%", 1, "%"},
      {"&lt;%41%4", 1, "<%41%4"},       // one character after the last '%'
      {"&amp;%41%zz", 1, "&%41%zz"},    // not hexadecimal
      {"&quot;%41%%", 1, "\"%41%%"},    // two '%' at the end
      {"%4%41", 1, "%4%41"},            // '%' as the second character after '%'
      {"%%41", 1, "%%41"},
      {"&lt;b&gt;%41", 1, "<b>A"},
      {"", 1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.in) + " / " + std::to_string(c.percent));
    std::string t = c.in;
    // The result is 1 even when the percent sequences were left alone, so it does not tell whether
    // they were decoded.
    EXPECT_EQ(DecodeReceivedText(t, c.percent), 1);
    EXPECT_EQ(t, c.out);
  }
  std::string nul = "a%00b";
  DecodeReceivedText(nul, 1);
  // The decoded zero byte is part of the text; without the length 3 the expected string would end
  // after "a".
  EXPECT_EQ(nul, std::string("a\0b", 3));
}

// The delimiter matches as a whole string, and n matches give n + 1 parts, so empty text gives one
// empty part. An empty delimiter never splits.
TEST(TextEdit, Split) {
  struct Case {
    std::string text, delim;
    std::vector<std::string> parts;
  } cases[] = {
      {"Ctrl + Alt + Z", " + ", {"Ctrl", "Alt", "Z"}},
      {"abc", " ", {"abc"}},
      {"", " ", {""}},
      {"a ", " ", {"a", ""}},
      {" a", " ", {"", "a"}},
      {"a  b", " ", {"a", "", "b"}},
      {"a b", "", {"a b"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("[" + c.text + "]");
    // The old entry must be gone afterwards: Split replaces the list and does not append to it.
    std::vector<std::string> out = {"stale"};
    Split(c.text, c.delim, out);
    EXPECT_EQ(out, c.parts);
  }
}

// The count sets how many digits the number has, and a missing or invalid digit counts as 0: "12"
// with 4 gives 0x1200. With 12 digits the leading 1 is shifted out of the 32 bits, leaving 0. A
// count beyond the text must not read past its terminator.
TEST(TextEdit, HexToInt) {
  struct Case {
    const char* text;
    int count;
    uint32_t value;
  } cases[] = {
      {"ff", 2, 255},
      {"FFFFFFFF", 8, 0xFFFFFFFFu},
      {"7fffffff", 8, 0x7FFFFFFFu},
      {"12", 4, 0x1200},
      {"1g", 2, 0x10},
      {"AbC", 3, 0xABC},
      {"abcd", 2, 0xAB},
      {"", 2, 0},
      {nullptr, 2, 0},
      {"12", 0, 0},
      {"123456789", 9, 0x23456789u},  // more than 8 digits keep the low 32 bits
      {"1", 12, 0},
      {"1", 1000000, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(null)");
    EXPECT_EQ(static_cast<uint32_t>(HexToInt(c.text, c.count)), c.value);
  }
}

TEST(TextEdit, HexDigitValue) {
  EXPECT_EQ(HexDigitValue('0'), 0);
  EXPECT_EQ(HexDigitValue('9'), 9);
  EXPECT_EQ(HexDigitValue('a'), 10);
  EXPECT_EQ(HexDigitValue('F'), 15);
  EXPECT_EQ(HexDigitValue('g'), -1);
  EXPECT_EQ(HexDigitValue('\0'), -1);
  // This byte is negative where char is signed, and its low seven bits equal those of '0', so it
  // must be neither used as a raw index nor masked.
  EXPECT_EQ(HexDigitValue('\xB0'), -1);
}

TEST(TextEdit, UrlEncode) {
  // Encoding goes byte by byte over the GBK text, so the Chinese character gives %D6%D0, not its
  // UTF-8 bytes. A blank becomes %20, not '+'.
  EXPECT_EQ(UrlEncode("a b&c=d/中"), "a%20b%26c%3Dd%2F%D6%D0");
  EXPECT_EQ(UrlEncode("AZaz09-_.~"), "AZaz09-_.~");
  EXPECT_EQ(UrlEncode("%+#"), "%25%2B%23");
  EXPECT_EQ(UrlEncode(""), "");
}

}  // namespace
