// The low-level SHA-1 calls: one fixed state, no allocation per digest,
// which the puzzle search needs.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "core/SeedPuzzle.h"

#include <openssl/sha.h>

#include <climits>
#include <cstring>

#include "core/ServiceConfig.h"
#include "core/Text.h"
#include "platform/Types.h"

static_assert(sizeof(SHA_CTX) <= sizeof(Sha1Context::state), "Sha1Context too small");

void Sha1Reset(Sha1Context* ctx) { SHA1_Init(reinterpret_cast<SHA_CTX*>(ctx->state)); }

void Sha1Update(Sha1Context* ctx, const void* data, size_t length) {
  SHA1_Update(reinterpret_cast<SHA_CTX*>(ctx->state), data, length);
}

void Sha1Final(Sha1Context* ctx, unsigned char digest[20]) {
  SHA1_Final(digest, reinterpret_cast<SHA_CTX*>(ctx->state));
}

bool Sha1FromHex(const char* text, unsigned char bytes[20]) {
  if (!text || strlen(text) != 40) return false;
  for (int i = 0; i < 20; i++) {
    // A digit that is not hexadecimal ends the byte's value there, as the
    // service's hexadecimal reader does.
    int hi = HexDigitValue(text[2 * i]);
    int lo = hi < 0 ? -1 : HexDigitValue(text[2 * i + 1]);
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

namespace {

// What follows the candidate in the puzzle text: the literal parts with min
// and max between them.
std::string TextAfterCandidate(const std::vector<std::string>& parts, uint32_t min, uint32_t max) {
  char num[12];
  std::string out = parts[1];
  out.append(num, FormatSigned(int32_t(min), num));
  out += parts[2];
  out.append(num, FormatSigned(int32_t(max), num));
  out += parts[3];
  return out;
}

}  // namespace

SeedPuzzle::SeedPuzzle(const std::string& tmpl) { Build(tmpl); }

SeedPuzzle::SeedPuzzle() { Build(GetServiceConfig().puzzleTemplate); }

void SeedPuzzle::Build(const std::string& tmpl) {
  parts_.clear();
  std::string part;
  bool ok = true;
  for (size_t i = 0; i < tmpl.size(); i++) {
    if (tmpl[i] != '%') {
      part += tmpl[i];
    } else if (i + 1 < tmpl.size() && tmpl[i + 1] == 'd') {
      parts_.push_back(part);
      part.clear();
      i++;
    } else {
      ok = false;
    }
  }
  parts_.push_back(part);
  valid_ = ok && parts_.size() == 4;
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
  if (parts_.size() != 4) return "";
  char num[12];
  std::string out = parts_[0];
  out.append(num, FormatSigned(int32_t(candidate), num));
  return out + TextAfterCandidate(parts_, min, max);
}

SeedPuzzle::Result SeedPuzzle::Solve(uint32_t min, uint32_t max, const unsigned char hash[20],
                                     const std::atomic<bool>* cancel) const {
  Result r;
  if (min > max) {
    r.seed = min;
    return r;
  }
  if (parts_.size() != 4) {
    r.seed = max + 1;
    return r;
  }
  // One buffer holds the padded message: the first part, the candidate's
  // digits, the fixed tail (min and max do not change during the search),
  // then SHA-1's padding. A candidate usually changes one digit only, so the
  // padding stays and each candidate costs the compression of its block(s)
  // and nothing else.
  const std::string tail = TextAfterCandidate(parts_, min, max);
  const size_t longest = parts_[0].size() + 11 + tail.size();
  std::vector<unsigned char> buf((longest + 9 + 63) / 64 * 64 + 64, 0);
  memcpy(buf.data(), parts_[0].data(), parts_[0].size());
  char* digits = reinterpret_cast<char*>(buf.data()) + parts_[0].size();
  const char* tailData = tail.data();
  const size_t tailSize = tail.size();
  size_t blocks = 0;
  auto pad = [&](size_t length) {
    blocks = (length + 9 + 63) / 64;
    memset(buf.data() + length, 0, blocks * 64 - length);
    buf[length] = 0x80;
    const uint64_t bits = uint64_t(length) * 8;
    for (int i = 0; i < 8; i++) buf[blocks * 64 - 1 - size_t(i)] = uint8_t(bits >> (8 * i));
  };
  uint32_t want[5];
  for (int i = 0; i < 5; i++) want[i] = GetBE32(hash + 4 * i);
  SHA_CTX start;
  SHA1_Init(&start);

  const uint64_t last = max;
  int32_t value = int32_t(min);
  size_t n = FormatSigned(value, digits);
  memcpy(digits + n, tailData, tailSize);
  size_t length = parts_[0].size() + n + tailSize;
  pad(length);
  SHA_CTX ctx = start;
  for (uint64_t c = min;;) {
    ctx.h0 = start.h0;
    ctx.h1 = start.h1;
    ctx.h2 = start.h2;
    ctx.h3 = start.h3;
    ctx.h4 = start.h4;
    for (size_t b = 0; b < blocks; b++) SHA1_Transform(&ctx, buf.data() + 64 * b);
    if (ctx.h0 == want[0] && ctx.h1 == want[1] && ctx.h2 == want[2] && ctx.h3 == want[3] &&
        ctx.h4 == want[4]) {
      r.seed = uint32_t(c);
      r.found = true;
      return r;
    }
    if (++c > last) break;
    if (cancel && (c & 0xFFF) == 0 && cancel->load(std::memory_order_relaxed)) {
      r.cancelled = true;
      r.seed = uint32_t(c);
      return r;
    }
    // The next candidate: most of the time only its last digit moves (up
    // for a positive number, down for a negative one); otherwise it is
    // written again, and the tail and padding move when its length changed.
    const int32_t next = int32_t(uint32_t(c));
    char& digit = digits[n - 1];
    if (next > 0 && value > 0 && digit != '9') {
      digit++;
    } else if (next < 0 && digit != '0' && next != INT32_MIN) {
      digit--;
    } else {
      const size_t m = FormatSigned(next, digits);
      if (m != n) {
        memcpy(digits + m, tailData, tailSize);
        length = length - n + m;
        n = m;
        pad(length);
      }
    }
    value = next;
  }
  r.seed = uint32_t(last + 1);
  return r;
}
