/*
 * Pins down the sizes, colour layout and byte order of the Windows-style types and helpers, partly
 * at compile time, so that a host with other widths fails here first.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/Types.h"

// Widths the files and wire formats rely on, whatever the host.
static_assert(sizeof(DWORD) == 4 && sizeof(LONG) == 4 && sizeof(ULONG) == 4 && sizeof(UINT) == 4);
static_assert(sizeof(WORD) == 2 && sizeof(WCHAR) == 2 && sizeof(BYTE) == 1);
// These carry pointers inside messages, so they must be as wide as one.
static_assert(sizeof(WPARAM) == sizeof(void*) && sizeof(LPARAM) == sizeof(void*));
static_assert(sizeof(LRESULT) == sizeof(void*));

TEST(TypesTest, ColoursKeepWindowsByteOrderAndConvertToArgb) {
  constexpr COLORREF magenta = RGB(255, 0, 255);
  static_assert(magenta == 0x00FF00FF);
  constexpr COLORREF c = RGB(0x12, 0x34, 0x56);
  // Red sits in the lowest byte and blue in the third, the reverse of ARGB, so conversion swaps
  // the two.
  EXPECT_EQ(c, 0x00563412u);
  EXPECT_EQ(GetRValue(c), 0x12);
  EXPECT_EQ(GetGValue(c), 0x34);
  EXPECT_EQ(GetBValue(c), 0x56);
  EXPECT_EQ(ColorrefToArgb(c), 0xFF123456u);
  EXPECT_EQ(ArgbToColorref(0x80123456u), c) << "alpha is dropped";
  EXPECT_EQ(ArgbToColorref(ColorrefToArgb(magenta)), magenta);
}

TEST(TypesTest, WordsAndLittleEndianFields) {
  EXPECT_EQ(MAKELONG(0x1234, 0xABCD), 0xABCD1234u);
  // The mask fits the constant to a 32-bit WPARAM; on 64 bits the upper half must be ignored by
  // LOWORD and HIWORD.
  WPARAM w = WPARAM(0xFFFF0000ABCD1234ull & UINTPTR_MAX);
  EXPECT_EQ(LOWORD(w), 0x1234);
  EXPECT_EQ(HIWORD(w), 0xABCD);
  unsigned char buf[6] = {};
  PutLE32(buf, 0x11223344u);
  PutLE16(buf + 4, 0xA1B2);
  const unsigned char want[6] = {0x44, 0x33, 0x22, 0x11, 0xB2, 0xA1};
  EXPECT_EQ(0, memcmp(buf, want, 6));
  EXPECT_EQ(GetLE32(buf), 0x11223344u);
  EXPECT_EQ(GetLE16(buf + 4), 0xA1B2);
  const unsigned char high[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(GetLE32(high), 0xFFFFFFFFu);
}

TEST(TypesTest, BigEndianFields) {
  unsigned char buf[6] = {};
  PutBE32(buf, 0x11223344u);
  PutBE16(buf + 4, 0xA1B2);
  const unsigned char want[6] = {0x11, 0x22, 0x33, 0x44, 0xA1, 0xB2};
  EXPECT_EQ(0, memcmp(buf, want, 6));
  EXPECT_EQ(GetBE32(buf), 0x11223344u);
  // The odd last byte exposes a reversed read, which would give 0xFEFFFFFF.
  const unsigned char high[4] = {0xFF, 0xFF, 0xFF, 0xFE};
  EXPECT_EQ(GetBE32(high), 0xFFFFFFFEu);
}
