// SHA-1 and the seed puzzle, checked against OpenSSL's SHA-1 computed here.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "core/SeedPuzzle.h"
#include "core/ServiceConfig.h"
#include "tests/support/TestSupport.h"

namespace {

// An independent SHA-1 that the project's own code is checked against.
std::string OpenSslSha1(const std::string& data) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(data.data(), data.size(), md, &len, EVP_sha1(), nullptr);
  return std::string(reinterpret_cast<char*>(md), len);
}

std::string Hex(const std::string& bytes) {
  static const char* h = "0123456789abcdef";
  std::string out;
  // The bytes must be unsigned. A signed 0xa9 would be negative and index outside the digit table.
  for (unsigned char c : bytes) {
    out += h[c >> 4];
    out += h[c & 15];
  }
  return out;
}

// Hashes the data in pieces of step bytes to exercise the buffering between updates. The step must
// be above zero or the loop would not advance. A million bytes in steps of 4096 make 244 full
// pieces and a last one of 576. Empty data goes from reset to final with no update.
std::string OurSha1(const std::string& data, size_t step) {
  Sha1Context ctx;
  Sha1Reset(&ctx);
  for (size_t i = 0; i < data.size(); i += step)
    Sha1Update(&ctx, data.data() + i, std::min(step, data.size() - i));
  unsigned char md[20];
  Sha1Final(&ctx, md);
  return std::string(reinterpret_cast<char*>(md), 20);
}

TEST(Sha1, PublishedVectors) {
  EXPECT_EQ(Hex(OurSha1("abc", 3)), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(Hex(OurSha1("", 1)), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  EXPECT_EQ(Hex(OurSha1(std::string(1000000, 'a'), 4096)),
            "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

TEST(SeedPuzzle, TextFollowsTheTemplateWithSignedNumbers) {
  SeedPuzzle p("x%dy%dz%d");
  EXPECT_TRUE(p.valid());
  // The numbers go in as seed, min, max and are printed as signed 32-bit values, so 4294967295
  // becomes -1.
  EXPECT_EQ(p.Text(7, 0, 4294967295u), "x7y0z-1");
  EXPECT_EQ(p.Text(0x80000000u, 1, 2), "x-2147483648y1z2");
  // The configured default: 23 fixed characters, nothing after the last
  // number, at most 56 bytes.
  const std::string tmpl = ServiceConfig().puzzleTemplate;
  SeedPuzzle def(tmpl);
  EXPECT_TRUE(def.valid());
  EXPECT_EQ(def.Text(0, 0, 0).size(), 23u + 3u);
  // The longest signed number, -2147483648, has 11 characters, and 23 + 3 * 11 = 56. SHA-1 padding
  // needs at least 9 more bytes, so this text no longer fits one 64-byte block.
  EXPECT_EQ(def.Text(0x80000000u, 0x80000000u, 0x80000000u).size(), 56u);
  EXPECT_EQ(def.Text(5, 6, 7).back(), '7');
}

TEST(SeedPuzzle, OnlyThreeNumberTemplatesAreUsed) {
  // These formats would make printf-style code read or write through arguments that do not match.
  // An object built from one reports itself invalid but still works, using the default template.
  for (const char* bad : {"%s%d%d%d", "%d%d", "%d%d%d%d", "plain", "%n%d%d%d", "%d%d%d%"}) {
    SCOPED_TRACE(bad);
    SeedPuzzle p(bad);
    EXPECT_FALSE(p.valid());
    EXPECT_EQ(p.Text(1, 2, 3), SeedPuzzle(ServiceConfig().puzzleTemplate).Text(1, 2, 3));
  }
}

TEST(SeedPuzzle, SolvesAgainstOpenSslDigests) {
  SeedPuzzle p(ServiceConfig().puzzleTemplate);
  // The ranges cross the points where the text changes shape: 99 to 100 adds a digit, and
  // 0x7FFFFFFF to 0x80000000 turns the printed number negative. When nothing matches the result is
  // max + 1, so 100 to 200 gives 201 and a range ending at 0xFFFFFFFF wraps to 0.
  struct Case {
    uint32_t min, max, seed;
    bool found;
    uint32_t expect;
  } cases[] = {
      {100, 100, 100, true, 100},
      {100, 5000, 4321, true, 4321},
      {100, 200, 300, false, 201},
      {0x7FFFFFF0u, 0x80000010u, 0x80000001u, true, 0x80000001u},
      {0xFFFFFF00u, 0xFFFFFFFFu, 0xFFFFFFFFu, true, 0xFFFFFFFFu},
      {0xFFFFFF00u, 0xFFFFFFFFu, 7, false, 0},
      {9, 8, 9, false, 9},
      {95, 105, 101, true, 101},                              // digits grow
      {0xFFFFFFF5u, 0xFFFFFFFFu, 0xFFFFFFFBu, true, 0xFFFFFFFBu},  // -11 .. -1
      {0x80000000u, 0x80000100u, 0x800000F0u, true, 0x800000F0u},  // 56 bytes: two blocks
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.seed);
    // The range is part of the hashed text, so the digest must be made with the same min and max
    // that Solve is given.
    std::string digest = OpenSslSha1(p.Text(k.seed, k.min, k.max));
    SeedPuzzle::Result r =
        p.Solve(k.min, k.max, reinterpret_cast<const unsigned char*>(digest.data()));
    EXPECT_EQ(r.found, k.found);
    EXPECT_EQ(r.seed, k.expect);
    EXPECT_FALSE(r.cancelled);
  }
}

TEST(SeedPuzzle, HexHashNeedsExactlyFortyDigits) {
  unsigned char b[20];
  EXPECT_TRUE(Sha1FromHex("a9993e364706816aba3e25717850c26c9cd0d89d", b));
  // The first and last bytes together show that the digits are stored in reading order and fill
  // all 20 bytes.
  EXPECT_EQ(b[0], 0xa9);
  EXPECT_EQ(b[19], 0x9d);
  EXPECT_TRUE(Sha1FromHex("A9993E364706816ABA3E25717850C26C9CD0D89D", b));
  EXPECT_EQ(b[0], 0xa9);
  EXPECT_FALSE(Sha1FromHex("a9993e364706816aba3e25717850c26c9cd0d89", b));
  EXPECT_FALSE(Sha1FromHex("a9993e364706816aba3e25717850c26c9cd0d89d0", b));
  EXPECT_FALSE(Sha1FromHex(nullptr, b));
}

TEST(SeedPuzzle, AWholeRangeSearchCanBeStopped) {
  SeedPuzzle p(ServiceConfig().puzzleTemplate);
  unsigned char never[20] = {0};
  std::atomic<bool> cancel{false};
  SeedPuzzle::Result r;
  std::atomic<bool> started{false};
  std::thread t([&] {
    // Set just before the search starts, so the cancel may come before the first candidate or in
    // the middle. Both must end as cancelled.
    started = true;
    r = p.Solve(0, 0xFFFFFFFFu, never, &cancel);
  });
  ASSERT_TRUE(testsupport::WaitFor([&] { return started.load(); }));
  auto t0 = std::chrono::steady_clock::now();
  cancel = true;
  // The result is a plain object written by the other thread, so it is read only after the join.
  t.join();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));  // not the whole range
  EXPECT_TRUE(r.cancelled);
  EXPECT_FALSE(r.found);
}

}  // namespace
