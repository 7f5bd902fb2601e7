#include "core/Crypto.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string FromHex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(char(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

TEST(Crypto, Sha1KnownAnswers) {
  EXPECT_EQ(Sha1Hex(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  EXPECT_EQ(Sha1Hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(Sha1Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
  EXPECT_EQ(Sha1Raw("abc"), FromHex("a9993e364706816aba3e25717850c26c9cd0d89d"));
  EXPECT_EQ(HexLower(std::string("\x00\xAB\xff", 3)), "00abff");
}

TEST(Crypto, AesKnownAnswerAndZeroPadding) {
  const std::string key = FromHex("000102030405060708090a0b0c0d0e0f");
  const std::string plain = FromHex("00112233445566778899aabbccddeeff");
  const std::string cipher = Aes128EcbEncrypt(plain, key);
  EXPECT_EQ(HexLower(cipher), "69c4e0d86a7b0430d8cdb78070b4c55a");
  std::string back;
  ASSERT_TRUE(Aes128EcbDecrypt(cipher, key, back));
  EXPECT_EQ(back, plain);

  // ECB: equal blocks give equal cipher blocks.
  const std::string two = Aes128EcbEncrypt(plain + plain, key);
  EXPECT_EQ(two, cipher + cipher);

  // Short text and short key are zero-filled; a longer key counts 16 bytes.
  const std::string c3 = Aes128EcbEncrypt("abc", "short");
  ASSERT_EQ(c3.size(), 16u);
  EXPECT_EQ(c3, Aes128EcbEncrypt(std::string("abc") + std::string(13, '\0'),
                                 std::string("short") + std::string(11, '\0')));
  EXPECT_EQ(Aes128EcbEncrypt("abc", "0123456789abcdefIGNORED"),
            Aes128EcbEncrypt("abc", "0123456789abcdef"));
  ASSERT_TRUE(Aes128EcbDecrypt(c3, "short", back));
  EXPECT_EQ(back, std::string("abc") + std::string(13, '\0'));
  EXPECT_EQ(Aes128EcbEncrypt(std::string(17, 'x'), "k").size(), 32u);

  EXPECT_EQ(Aes128EcbEncrypt("", "k"), "");
  back = "stale";
  EXPECT_TRUE(Aes128EcbDecrypt("", "k", back));
  EXPECT_EQ(back, "");
  back = "stale";
  EXPECT_FALSE(Aes128EcbDecrypt(std::string(15, 'x'), "k", back));
  EXPECT_EQ(back, "");
}

// A long text (the cipher of roster.db of a large roster) gives block for
// block what each block gives alone, and comes back whole, with a short key
// zero-filled as for short texts; one just short of the long text's way
// too.
TEST(Crypto, AesOfLongTextsIsTheBlocksCipher) {
  for (const size_t size : {size_t(64 * 1024 - 16), size_t(64 * 1024), size_t(1 << 20) + 5}) {
    SCOPED_TRACE(size);
    std::string plain(size, '\0');
    for (size_t i = 0; i < size; ++i) plain[i] = char(i * 131 + i / 251);
    const std::string cipher = Aes128EcbEncrypt(plain, "plumes  ink");
    ASSERT_EQ(cipher.size(), (size + 15) / 16 * 16);
    for (size_t at : {size_t(0), size_t(16 * 1000), cipher.size() - 16})
      EXPECT_EQ(cipher.substr(at, 16), Aes128EcbEncrypt(plain.substr(at, 16), "plumes  ink")) << at;
    std::string back;
    ASSERT_TRUE(Aes128EcbDecrypt(cipher, "plumes  ink", back));
    EXPECT_EQ(back.substr(0, size), plain);
    EXPECT_EQ(back.substr(size), std::string(cipher.size() - size, '\0'));
  }
}

TEST(Crypto, Rc4KnownAnswers) {
  EXPECT_EQ(HexLower(Rc4Crypt("Plaintext", "Key")), "bbf316e8d940af0ad3");
  EXPECT_EQ(HexLower(Rc4Crypt("pedia", "Wiki")), "1021bf0420");
  EXPECT_EQ(HexLower(Rc4Crypt("Attack at dawn", "Secret")), "45a01f645fc35b383552544b9bf5");
  // A fresh key schedule each call: enciphering twice gives the text back.
  const std::string body = "<allot>中文</allot>";
  EXPECT_EQ(Rc4Crypt(Rc4Crypt(body, "kiwi or plum"), "kiwi or plum"), body);
  char buf[5];
  Rc4Crypt("pedia", 5, buf, "Wiki");
  EXPECT_EQ(HexLower(std::string(buf, 5)), "1021bf0420");
  EXPECT_EQ(Rc4Crypt("", "Key"), "");
  EXPECT_EQ(Rc4Crypt("abc", "").size(), 3u);  // an empty key does not fault
}

}  // namespace
