// Address encoding and the buffer conversions.
#include <gtest/gtest.h>

#include <cstring>

#include "app/cms/window/CmsText.h"
#include "core/Text.h"

namespace {

// A result of 0 is turned into "<0>", so a refusal stands out in the table from encoded text.
std::string Encode(const std::string& in, size_t size = 1024) {
  std::vector<char> out(size, 'X');
  const int n = PercentEncode(out.data(), size, in.data(), in.size());
  return n ? std::string(out.data(), size_t(n)) : std::string("<0>");
}

TEST(CmsText, PercentEncodeTable) {
  // A blank becomes '+' and the hex digits are lower case. The size counts the closing NUL: "%%"
  // would need 3 + 3 + 1 = 7 bytes, so with 4 it is refused whole, not cut to one "%25".
  struct Case {
    std::string in;
    size_t size;
    std::string out;
  } cases[] = {
      {"a b-c.d_e~", 1024, "a+b-c.d_e%7e"},
      {"\xC4\xE3", 1024, "%c4%e3"},
      {"AZaz09", 1024, "AZaz09"},
      {std::string("\0\xff/", 3), 1024, "%00%ff%2f"},
      {"%", 4, "%25"},     // three bytes and the NUL fit exactly
      {"%%", 4, "<0>"},    // does not fit
  };
  for (const Case& c : cases) EXPECT_EQ(Encode(c.in, c.size), c.out) << c.in;
}

TEST(CmsText, BufferConversionsRespectTheirSize) {
  char buf[8];
  std::memset(buf, 'X', sizeof buf);
  EXPECT_EQ(AnsiToUtf8Buffer(buf, sizeof buf, ""), 2);
  EXPECT_EQ(buf[0], '\0');
  // Only the NUL is written for empty text; the filler behind it stays.
  EXPECT_EQ(buf[1], 'X');
  // Three GBK characters are nine UTF-8 bytes: two fit in eight.
  std::memset(buf, 'X', sizeof buf);
  // Two characters take 6 bytes and the NUL a seventh. The two bytes of the third that would still
  // fit are left out, so no broken character ends the text.
  AnsiToUtf8Buffer(buf, sizeof buf, "你好吗");
  EXPECT_EQ(std::string(buf), AnsiToUtf8(std::string_view("你好")));
  // UTF-8 back to GBK cut at a character boundary.
  char small[4];
  const std::string utf8 = AnsiToUtf8(std::string_view("你好"));
  // The result counts the NUL: two GBK bytes and one more. Both characters would need 5 bytes, and
  // the buffer has 4.
  EXPECT_EQ(Utf8ToAnsiBuffer(small, sizeof small, utf8.c_str()), 3);
  EXPECT_EQ(std::string(small), "你");
  // With no room at all there is no place even for a NUL, and the answer is 0.
  EXPECT_EQ(Utf8ToAnsiBuffer(small, 0, utf8.c_str()), 0);
}

TEST(CmsText, PromptAddresses) {
  // An address that already has a '?' is continued with '&'. An empty field name becomes "var",
  // and the value is turned into UTF-8 before encoding, so one GBK character gives three escapes.
  EXPECT_EQ(PromptAddress("page?x=1", "q", "a b"), "page?x=1&q=a+b");
  EXPECT_EQ(PromptAddress("page", "", "a b"), "page?var=a+b");
  EXPECT_EQ(PromptAddress("page", "q", "你"), "page?q=%e4%bd%a0");
  // A long entry stays within the 1024-byte buffer, cut between characters.
  std::string longText;
  for (int i = 0; i < 600; ++i) longText += "你";
  const std::string url = PromptAddress("p", "q", longText);
  const std::string value = url.substr(std::strlen("p?q="));
  // One character takes 3 * 3 = 9 bytes once encoded. 113 of them make 1017, the most that fits
  // into 1023, which is why the value must also exceed 1000.
  EXPECT_LE(value.size(), 1023u);
  EXPECT_EQ(value.size() % 9, 0u) << "whole characters only";
  EXPECT_GT(value.size(), 1000u);
}

// The user and key go behind an existing query with '&' but in front of the '#' part, which
// browsers do not send to the server.
TEST(CmsText, ExternalAddressesCarryTheKeyOnlyWhenAsked) {
  EXPECT_EQ(ExternalAddress("http://zavi.example/a", true, "10001", "K"),
            "http://zavi.example/a?MUR=10001&MURSID=K");
  EXPECT_EQ(ExternalAddress("https://zavi.example/a?b=1#top", true, "10001", "K"),
            "https://zavi.example/a?b=1&MUR=10001&MURSID=K#top");
  EXPECT_EQ(ExternalAddress("http://other.example/a", false, "10001", "K"),
            "http://other.example/a");
  // Only http and https addresses that name a host are accepted; others give an empty string, even
  // when the key is asked for.
  for (const char* refused : {"ftp://zavi.example/a", "file:///etc/passwd", "javascript:alert(1)",
                              "zavi.example/a", "http://"})
    EXPECT_EQ(ExternalAddress(refused, true, "10001", "K"), "") << refused;
  // Scheme, user name, port and path are dropped and the case is lowered, so hosts can be compared
  // as plain strings.
  EXPECT_EQ(HostOf("HTTP://User@Zavi.Example:8080/x"), "zavi.example");
}

}  // namespace
