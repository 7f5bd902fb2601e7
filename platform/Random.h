// Secure random bytes (the operating system's generator), for keys, nonces
// and anything an outsider must not guess.
#pragma once

#include <cstddef>
#include <cstdint>

// Fills buf; returns false only when the system source failed.
bool SecureRandom(void* buf, size_t len);
uint32_t SecureRandom32();
// Uniform in [0, bound); bound > 0.
uint32_t SecureRandomBelow(uint32_t bound);
