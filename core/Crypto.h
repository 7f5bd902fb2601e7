// The ciphers and digests the service and the stored files use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// AES-128 in ECB mode with zero padding: the key is the first 16 bytes of
// keyText, zero-filled when shorter; each 16-byte block is enciphered on its
// own, the last one zero-filled. The result is the input length rounded up to
// a multiple of 16 (empty for empty input).
std::string Aes128EcbEncrypt(std::string_view plain, std::string_view keyText);
// Deciphers whole blocks; a length that is not a multiple of 16 gives "" and
// false.
bool Aes128EcbDecrypt(std::string_view cipher, std::string_view keyText, std::string& plain);

// RC4 with a fresh key schedule from keyText's bytes; enciphers and deciphers.
void Rc4Crypt(const void* in, size_t len, void* out, std::string_view keyText);
std::string Rc4Crypt(std::string_view in, std::string_view keyText);

// SHA-1 of data: 20 raw bytes, or 40 lower-case hex digits.
std::string Sha1Raw(std::string_view data);
std::string Sha1Hex(std::string_view data);
std::string HexLower(std::string_view bytes);
