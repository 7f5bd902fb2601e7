#include "core/Crypto.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

// RC4 lives in OpenSSL 3's legacy provider as far as EVP is concerned; the
// low-level functions still work without it. The allocation and location
// protocols fix RC4, so the deprecated calls stay, with their warning
// silenced here only. AES-128-ECB goes through the block functions as well
// (see AesBlocks).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <openssl/aes.h>
#include <openssl/crypto.h>
#include <openssl/rc4.h>

#include <algorithm>
#include <cstring>

namespace {

void MakeAesKey(std::string_view keyText, unsigned char key[16]) {
  std::memset(key, 0, 16);
  std::memcpy(key, keyText.data(), keyText.size() < 16 ? keyText.size() : 16);
}

// Runs AES-128-ECB without padding over whole blocks. The block functions,
// not EVP, for short texts: the stored-account file is read before the
// login page is on screen, and EVP's first use loads the configuration and
// the default provider, a millisecond and more for a few blocks. A long
// text (roster.db of a large roster, megabytes) goes through EVP, whose
// AES uses the processor's AES instructions, many times faster than the
// block functions' tables; the bytes are the same.
constexpr size_t kEvpFromBytes = 64 * 1024;

bool AesBlocksEvp(bool encrypt, const unsigned char* in, size_t len, const unsigned char key[16],
                  unsigned char* out) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  if (!ctx) return false;
  bool ok = EVP_CipherInit_ex(ctx, EVP_aes_128_ecb(), nullptr, key, nullptr, encrypt ? 1 : 0) == 1 &&
            EVP_CIPHER_CTX_set_padding(ctx, 0) == 1;
  size_t done = 0;
  while (ok && done < len) {
    // EVP counts in int: at most 1 GB a call.
    const int chunk = int(std::min<size_t>(len - done, size_t(1) << 30));
    int written = 0;
    ok = EVP_CipherUpdate(ctx, out + done, &written, in + done, chunk) == 1 && written == chunk;
    done += size_t(chunk);
  }
  EVP_CIPHER_CTX_free(ctx);
  return ok;
}

bool AesBlocks(bool encrypt, const unsigned char* in, size_t len, std::string_view keyText,
               unsigned char* out) {
  if (len % AES_BLOCK_SIZE != 0) return false;
  unsigned char key[16];
  MakeAesKey(keyText, key);
  // EVP can fail where the block functions cannot (no memory for its
  // context, no provider offering AES): the block functions then do it.
  if (len >= kEvpFromBytes && AesBlocksEvp(encrypt, in, len, key, out)) {
    OPENSSL_cleanse(key, sizeof key);
    return true;
  }
  AES_KEY schedule;
  const int set = encrypt ? AES_set_encrypt_key(key, 128, &schedule) : AES_set_decrypt_key(key, 128, &schedule);
  OPENSSL_cleanse(key, sizeof key);
  if (set != 0) return false;
  for (size_t done = 0; done < len; done += AES_BLOCK_SIZE)
    AES_ecb_encrypt(in + done, out + done, &schedule, encrypt ? AES_ENCRYPT : AES_DECRYPT);
  OPENSSL_cleanse(&schedule, sizeof schedule);
  return true;
}

}  // namespace

std::string Aes128EcbEncrypt(std::string_view plain, std::string_view keyText) {
  if (plain.empty()) return {};
  std::string padded(plain);
  padded.resize((plain.size() + 15) / 16 * 16, '\0');
  std::string out(padded.size(), '\0');
  if (!AesBlocks(true, reinterpret_cast<const unsigned char*>(padded.data()), padded.size(), keyText,
                 reinterpret_cast<unsigned char*>(out.data())))
    return {};
  return out;
}

bool Aes128EcbDecrypt(std::string_view cipher, std::string_view keyText, std::string& plain) {
  plain.clear();
  if (cipher.size() % 16 != 0) return false;
  if (cipher.empty()) return true;
  std::string out(cipher.size(), '\0');
  if (!AesBlocks(false, reinterpret_cast<const unsigned char*>(cipher.data()), cipher.size(),
                 keyText, reinterpret_cast<unsigned char*>(out.data())))
    return false;
  plain.swap(out);
  return true;
}

void Rc4Crypt(const void* in, size_t len, void* out, std::string_view keyText) {
  if (len == 0) return;
  RC4_KEY key;
  // RC4_set_key takes an int length, at most 256 bytes count, and an empty
  // key would make it read past the key: that one is taken as a single 0.
  static const unsigned char kZero = 0;
  const int keyLen = keyText.size() > 256 ? 256 : int(keyText.size());
  RC4_set_key(&key, keyLen ? keyLen : 1,
              keyLen ? reinterpret_cast<const unsigned char*>(keyText.data()) : &kZero);
  RC4(&key, len, static_cast<const unsigned char*>(in), static_cast<unsigned char*>(out));
  OPENSSL_cleanse(&key, sizeof key);
}

std::string Rc4Crypt(std::string_view in, std::string_view keyText) {
  std::string out(in.size(), '\0');
  Rc4Crypt(in.data(), in.size(), out.data(), keyText);
  return out;
}

#pragma GCC diagnostic pop

std::string Sha1Raw(std::string_view data) {
  unsigned char md[SHA_DIGEST_LENGTH];
  unsigned int mdLen = 0;
  if (EVP_Digest(data.data(), data.size(), md, &mdLen, EVP_sha1(), nullptr) != 1 ||
      mdLen != SHA_DIGEST_LENGTH)
    return {};
  return std::string(reinterpret_cast<const char*>(md), mdLen);
}

std::string Sha1Hex(std::string_view data) { return HexLower(Sha1Raw(data)); }

std::string HexLower(std::string_view bytes) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 15]);
  }
  return out;
}
