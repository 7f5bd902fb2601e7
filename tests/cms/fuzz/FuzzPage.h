// The fuzz entry of the content-page engine: decodes a page whole and in
// chunks (the two must agree), lays it out, moves the focus, activates,
// animates and draws it, and reads back the form requests it encodes.
#pragma once

#include <cstddef>
#include <cstdint>

// Input: byte 0 picks the view size, byte 1 the chunk size of the split
// decode (0: no split), byte 2 the number n of script bytes that follow
// (at most 32); the rest is the page stream.
int CMSFuzzPage(const uint8_t* data, size_t size);
