// The low-level SHA-1 calls: one fixed state, no allocation per digest,
// which the puzzle search needs.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "core/SeedPuzzle.h"

#include <openssl/sha.h>

#include <cstring>

#include "core/ServiceConfig.h"

static_assert(sizeof(SHA_CTX) <= sizeof(Sha1Context::state), "Sha1Context too small");

void Sha1Reset(Sha1Context* ctx) { SHA1_Init(reinterpret_cast<SHA_CTX*>(ctx->state)); }

void Sha1Update(Sha1Context* ctx, const void* data, size_t length) {
  SHA1_Update(reinterpret_cast<SHA_CTX*>(ctx->state), data, length);
}

void Sha1Final(Sha1Context* ctx, unsigned char digest[20]) {
  SHA1_Final(digest, reinterpret_cast<SHA_CTX*>(ctx->state));
}

namespace {
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

bool Sha1FromHex(const char* text, unsigned char bytes[20]) {
  if (!text || strlen(text) != 40) return false;
  for (int i = 0; i < 20; i++) {
    // A digit that is not hexadecimal ends the byte's value there, as the
    // service's hexadecimal reader does.
    int hi = HexValue(text[2 * i]);
    int lo = hi < 0 ? -1 : HexValue(text[2 * i + 1]);
    bytes[i] = uint8_t(hi < 0 ? 0 : lo < 0 ? hi << 4 : (hi << 4) | lo);
  }
  return true;
}

size_t FormatSigned(int32_t v, char* out) {
  char tmp[12];
  size_t n = 0;
  uint32_t u = v < 0 ? uint32_t(0) - uint32_t(v) : uint32_t(v);
  do {
    tmp[n++] = char('0' + u % 10);
    u /= 10;
  } while (u);
  size_t len = 0;
  if (v < 0) out[len++] = '-';
  while (n) out[len++] = tmp[--n];
  return len;
}

SeedPuzzle::SeedPuzzle(const std::string& tmpl) { Build(tmpl); }

SeedPuzzle::SeedPuzzle() { Build(GetServiceConfig().puzzleTemplate); }

void SeedPuzzle::Build(const std::string& tmpl) {
  pieces_.clear();
  std::string piece;
  bool ok = true;
  for (size_t i = 0; i < tmpl.size(); i++) {
    if (tmpl[i] != '%') {
      piece += tmpl[i];
    } else if (i + 1 < tmpl.size() && tmpl[i + 1] == 'd') {
      pieces_.push_back(piece);
      piece.clear();
      i++;
    } else {
      ok = false;
    }
  }
  pieces_.push_back(piece);
  valid_ = ok && pieces_.size() == 4;
  if (!valid_) {
    // Only the three-number form is a puzzle text at all.
    static const std::string kDefault = ServiceConfig().puzzleTemplate;
    if (tmpl != kDefault) {
      Build(kDefault);
      valid_ = false;
    }
  }
}

std::string SeedPuzzle::Text(uint32_t candidate, uint32_t min, uint32_t max) const {
  if (pieces_.size() != 4) return "";
  char num[12];
  std::string out = pieces_[0];
  out.append(num, FormatSigned(int32_t(candidate), num));
  out += pieces_[1];
  out.append(num, FormatSigned(int32_t(min), num));
  out += pieces_[2];
  out.append(num, FormatSigned(int32_t(max), num));
  out += pieces_[3];
  return out;
}

SeedPuzzle::Result SeedPuzzle::Solve(uint32_t min, uint32_t max, const unsigned char hash[20],
                                     const std::atomic<bool>* cancel) const {
  Result r;
  if (min > max) {
    r.seed = min;
    return r;
  }
  if (pieces_.size() != 4) {
    r.seed = max + 1;
    return r;
  }
  // One buffer: the first piece, the candidate's digits, then the fixed tail
  // (min and max do not change during the search).
  std::string tail = pieces_[1];
  char num[12];
  tail.append(num, FormatSigned(int32_t(min), num));
  tail += pieces_[2];
  tail.append(num, FormatSigned(int32_t(max), num));
  tail += pieces_[3];
  std::vector<char> buf(pieces_[0].size() + 11 + tail.size());
  memcpy(buf.data(), pieces_[0].data(), pieces_[0].size());
  char* digits = buf.data() + pieces_[0].size();
  const char* tailData = tail.data();
  const size_t tailSize = tail.size();

  SHA_CTX ctx;
  unsigned char md[SHA_DIGEST_LENGTH];
  const uint64_t last = max;
  for (uint64_t c = min; c <= last; c++) {
    if (cancel && (c & 0xFFF) == 0 && cancel->load(std::memory_order_relaxed)) {
      r.cancelled = true;
      r.seed = uint32_t(c);
      return r;
    }
    size_t n = FormatSigned(int32_t(uint32_t(c)), digits);
    memcpy(digits + n, tailData, tailSize);
    SHA1_Init(&ctx);
    SHA1_Update(&ctx, buf.data(), size_t(digits - buf.data()) + n + tailSize);
    SHA1_Final(md, &ctx);
    if (memcmp(md, hash, SHA_DIGEST_LENGTH) == 0) {
      r.seed = uint32_t(c);
      r.found = true;
      return r;
    }
  }
  r.seed = uint32_t(last + 1);
  return r;
}
