/*
 * Fills buffers from the kernel's getrandom, looping over short reads; the integer helpers draw
 * through it.
 */
#include "platform/Random.h"

#include <sys/random.h>

#include <cerrno>

bool SecureRandom(void* buf, size_t len) {
  auto* p = static_cast<unsigned char*>(buf);
  while (len > 0) {
    ssize_t n = getrandom(p, len, 0);
    if (n < 0) {
      // Interrupted by a signal before any bytes arrived: retry.
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    len -= size_t(n);
  }
  return true;
}

uint32_t SecureRandom32() {
  uint32_t v = 0;
  SecureRandom(&v, sizeof v);
  return v;
}

uint32_t SecureRandomBelow(uint32_t bound) {
  if (bound <= 1) return 0;
  // Rejection sampling keeps the result uniform.
  const uint32_t limit = uint32_t(-bound) % bound;
  for (;;) {
    uint32_t v = SecureRandom32();
    // For bound 10, limit is 6: draws 0 to 5 are repeated, leaving 4294967290 values, a multiple
    // of 10.
    if (v >= limit) return v % bound;
  }
}
