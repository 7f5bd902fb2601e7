/*
 * Tests a domain against the gateway names and converts text to and from AES-128 blocks in buffers
 * the caller owns. Both ciphers make out an empty string before they look at the input, so each
 * later early return leaves it terminated.
 */
#include "xmpp/XMPPFunctions.h"

#include <cstring>
#include <string>

#include "core/Crypto.h"
#include "core/JabberID.h"

int IsOtherIM(const char* domain) {
  if (!domain) return 0;
  for (const char* gateway : {g_gateway_msn, g_gateway_yahoo, g_gateway_qq, g_gateway_icq})
    if (std::strcmp(domain, gateway) == 0) return 1;
  return 0;
}

namespace {

// The key text as the cipher uses it: at most its first 16 bytes.
std::string_view KeyText(const char* key) {
  return std::string_view(key, strnlen(key, 16));
}

}  // namespace

void AES128Crypt(const char* plain, char* out, const char* key) {
  if (!key || !out) return;
  out[0] = '\0';
  if (!plain) return;
  const size_t len = std::strlen(plain);
  if (len == 0 || len > size_t(kAes128TextMax)) return;
  std::string hex = HexLower(Aes128EcbEncrypt(std::string_view(plain, len), KeyText(key)));
  // The + 1 copies the terminating zero too: one block gives 32 digits, so 33 bytes.
  std::memcpy(out, hex.c_str(), hex.size() + 1);
}

void AES128Decrypt(const char* cipher, char* out, const char* key) {
  if (!key || !out) return;
  out[0] = '\0';
  if (!cipher) return;
  const size_t len = std::strlen(cipher);
  if (len == 0 || len > size_t(kAes128TextMax)) return;
  std::string padded(cipher, len);
  // Rounds up to whole blocks: 17 bytes give (17 + 15) / 16 * 16 = 32.
  padded.resize((len + 15) / 16 * 16, '\0');
  std::string plain;
  if (!Aes128EcbDecrypt(padded, KeyText(key), plain)) return;
  std::memcpy(out, plain.data(), plain.size());
  out[plain.size()] = '\0';
}
