// Free functions the library exports: the foreign-network gateway test and
// the AES-128 text cipher of the gateway logins.
#pragma once

// 1 when domain is exactly one of the four gateway domains (MSN, Yahoo, QQ,
// ICQ), else 0. It takes a domain, not a whole address.
int IsOtherIM(const char* domain);

// The longest text the two ciphers below take, in bytes (32 blocks).
constexpr int kAes128TextMax = 512;

// AES-128-ECB of the text up to its terminating zero, zero-filled 16-byte
// blocks, written to out as lower-case hex (32 digits per block) and a
// terminating zero; the key is the first 16 bytes of key, zero-filled. out
// must hold 32 characters per block plus one. A null key writes nothing; an
// empty or null text, or one longer than kAes128TextMax, writes "".
void AES128Crypt(const char* plain, char* out, const char* key);
// The reverse for raw cipher bytes read up to the first zero byte (not the
// hex text): 16 bytes per block into out, then a terminating zero. out must
// hold 16 bytes per block plus one. A null key writes nothing; an empty or
// null input, or one longer than kAes128TextMax, writes just the zero.
void AES128Decrypt(const char* cipher, char* out, const char* key);
