// SHA-1 and the seed puzzle of the allocation answer (and of the location
// service's login).
//
// The puzzle: the server sends a range [min, max] and the SHA-1 digest of a
// puzzle text; the seed is the first candidate in the range whose puzzle
// text has that digest. The puzzle text is the configured template
// (ServiceConfig::puzzleTemplate) with its three "%d" replaced by the
// candidate, min and max as signed 32-bit decimals.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// SHA-1 (FIPS 180-1). Sha1Reset starts a digest, Sha1Update adds bytes,
// Sha1Final pads the message and writes the 20-byte digest.
struct Sha1Context {
  alignas(8) unsigned char state[128];  // the library's state, opaque here
};
void Sha1Reset(Sha1Context* ctx);
void Sha1Update(Sha1Context* ctx, const void* data, size_t length);
void Sha1Final(Sha1Context* ctx, unsigned char digest[20]);

// 40 hexadecimal digits into 20 bytes, two digits a byte (GetShaStr). False
// (and no match possible) for a text of any other length.
bool Sha1FromHex(const char* text, unsigned char bytes[20]);

class SeedPuzzle {
 public:
  // tmpl: literal text with exactly three "%d"; any other template gives the
  // built-in default's form (valid() then tells false).
  explicit SeedPuzzle(const std::string& tmpl);
  // The configured template.
  SeedPuzzle();

  bool valid() const { return valid_; }

  // The puzzle text for one candidate.
  std::string Text(uint32_t candidate, uint32_t min, uint32_t max) const;

  struct Result {
    uint32_t seed = 0;
    bool found = false;
    bool cancelled = false;
  };
  // Searches min..max inclusive (64-bit counting, so max 0xFFFFFFFF ends).
  // No match: seed = max + 1 (modulo 2^32). min > max: seed = min, nothing
  // tried. cancel (may be null) is looked at every few thousand candidates;
  // a cancelled search reports cancelled and seed = the next candidate.
  Result Solve(uint32_t min, uint32_t max, const unsigned char hash[20],
               const std::atomic<bool>* cancel = nullptr) const;

 private:
  void Build(const std::string& tmpl);
  // The four literal parts around the three numbers.
  std::vector<std::string> parts_;
  bool valid_ = false;
};

// Writes v as a signed decimal into out (room for 11 characters); returns
// the number of characters.
size_t FormatSigned(int32_t v, char* out);
