// The request encoder, checked byte by byte and through the independent
// request reader.
#include <gtest/gtest.h>

#include "app/cms/engine/CMSRequest.h"
#include "tests/cms/CmsTestUtil.h"

using namespace cmstest;

namespace {

// Measures with a null buffer first, then encodes into a buffer prefilled with fill, so bytes the
// encoder skips stay recognisable. A nonzero size replaces the measured one to test buffers that
// are too short; the encoder must report the same length either way.
std::string Encode(RecordingHost& host, const char* address, uint32_t cacheValue,
                   uint32_t size = 0, char fill = '\xAA') {
  CCMSRequestEncoder encoder;
  uint32_t n = encoder.EncodePage(&host, address, nullptr, 0, cacheValue);
  std::string out(size ? size : n, fill);
  uint32_t m = encoder.EncodePage(&host, address, reinterpret_cast<uint8_t*>(out.data()),
                                  static_cast<uint32_t>(out.size()), cacheValue);
  EXPECT_EQ(m, n);
  return out;
}

}  // namespace

TEST(CmsRequest, PageRequestLayout) {
  RecordingHost host;
  host.userName = "u";
  host.platformText = "p";
  host.sessionId = "s";
  host.longitude = 0x01020304;
  host.latitude = -2;
  CCMSRequestEncoder encoder;
  // One-letter texts keep the length countable by hand. The page request adds 8 bytes to these 39:
  // the cache value (4), two single bytes and a 16-bit word, 47 in all.
  EXPECT_EQ(encoder.WriteHeader(&host, "a", nullptr, 0), 39u);
  std::string bytes = Encode(host, "a", 0x0A0B0C0D);
  ASSERT_EQ(bytes.size(), 47u);
  // Type 0, four reserved bytes, the address length 1 as a little-endian word, "a", then 0x0105 as
  // 05 01. The explicit count of 10 is needed because of the NULs, and the literal is split
  // because "\x00a" would read as the one byte 0A.
  EXPECT_EQ(bytes.substr(0, 10), std::string("\x00\x00\x00\x00\x00\x01\x00" "a\x05\x01", 10));
  ParsedRequest r;
  std::string error;
  ASSERT_TRUE(ReadRequest(bytes, ParsedRequest::kPage, r, &error)) << error;
  EXPECT_EQ(r.type, 0);
  EXPECT_EQ(r.address, "a");
  EXPECT_EQ(r.constant, 0x0105);
  EXPECT_EQ(r.user, "u");
  EXPECT_EQ(r.device, 0);
  EXPECT_EQ(r.platform, "p");
  EXPECT_EQ(r.viewWidth, 240 - 8);
  EXPECT_EQ(r.viewHeight, 245);
  EXPECT_EQ(r.cacheSize, 0u);
  EXPECT_EQ(r.option, 3);
  EXPECT_EQ(r.flags, 7);
  EXPECT_EQ(r.session, "s");
  EXPECT_EQ(r.marker, 255);
  EXPECT_EQ(r.longitude, 0x01020304u);
  // The latitude -2 travels as its 32-bit two's complement.
  EXPECT_EQ(r.latitude, 0xFFFFFFFEu);
  EXPECT_EQ(r.headerLength, 39u);
  EXPECT_EQ(r.cacheValue, 0x0A0B0C0Du);
  EXPECT_EQ(r.byte1, 0);
  EXPECT_EQ(r.byte2, 0);
  EXPECT_EQ(r.word, 0);
}

TEST(CmsRequest, ReservedBytesAreZeroWhateverTheBufferHeld) {
  RecordingHost host;
  // The buffer arrives filled with AA, so zeros at 1 to 4 can only come from the encoder itself.
  std::string bytes = Encode(host, "http://x", 0);
  EXPECT_EQ(bytes.substr(1, 4), std::string(4, '\0'));
}

TEST(CmsRequest, ShortBufferGetsOnlyWholeFields) {
  RecordingHost host;
  host.userName = "u";
  host.platformText = "p";
  host.sessionId = "s";
  // Room for the type, the reserved bytes and part of the address field:
  // the address is not started, the full length is still reported.
  std::string bytes = Encode(host, "abc", 0, 8);
  // The type, the reserved bytes and the length word take 7 of the 8 bytes. The three bytes of
  // "abc" don't fit into the one left, so none is copied and the AA stays.
  EXPECT_EQ(bytes, std::string("\x00\x00\x00\x00\x00\x03\x00\xAA", 8));
  CCMSRequestEncoder encoder;
  // Two more address bytes than in the one-letter request: 47 + 2 = 49. A null buffer gives the
  // same length even when a capacity of 100 is passed with it.
  EXPECT_EQ(encoder.EncodePage(&host, "abc", reinterpret_cast<uint8_t*>(bytes.data()), 8, 0), 49u);
  EXPECT_EQ(encoder.EncodePage(&host, "abc", nullptr, 100, 0), 49u);
}

TEST(CmsRequest, AnsiTextsGoOutAsUtf8) {
  RecordingHost host;
  host.platformText = "平台";  // GBK, as the host holds it
  host.userName = reinterpret_cast<const char*>(u8"用户");  // sent as the host gives it
  // The plain literals here stand for ANSI bytes and rely on the compiler's execution character
  // set, while the u8 ones are UTF-8. The address and the platform text are converted; the user
  // name passes through unchanged.
  std::string bytes = Encode(host, "http://x/页?q=中", 0);
  ParsedRequest r;
  ASSERT_TRUE(ReadRequest(bytes, ParsedRequest::kPage, r));
  EXPECT_EQ(r.address, reinterpret_cast<const char*>(u8"http://x/页?q=中"));
  EXPECT_EQ(r.platform, reinterpret_cast<const char*>(u8"平台"));
  EXPECT_EQ(r.user, reinterpret_cast<const char*>(u8"用户"));
}

TEST(CmsRequest, ImageListAddsItsEntries) {
  Engine e;
  e.host.optionByte = 0;
  PageBuilder p;
  p.Begin("page").Image(0, 1, 10, 20, "a", "[a]").Image(0, 2, 30, 40, u8"图", "[b]").EndPage();
  e.Load(p);
  std::vector<CCMSImageItem*> images = {e.Image(0), e.Image(1)};
  RecordingHost& host = e.host;
  CCMSRequestEncoder encoder;
  uint32_t page = encoder.EncodePage(&host, "page", nullptr, 0, 0);
  // An image list is a page request with cache value 0, a 2 byte count, and for each image 6 fixed
  // bytes plus its name in UTF-8. Here that is 2 + 7 + 9 = 18 bytes more.
  uint32_t n = encoder.EncodeImageList(&host, "page", images, nullptr, 0);
  // Two names of one and three UTF-8 bytes.
  EXPECT_EQ(n, page + 2 + (6 + 1) + (6 + 3));
  std::string bytes(n, '\xAA');
  encoder.EncodeImageList(&host, "page", images, reinterpret_cast<uint8_t*>(bytes.data()), n);
  ParsedRequest r;
  ASSERT_TRUE(ReadRequest(bytes, ParsedRequest::kImageList, r));
  EXPECT_EQ(r.type, 3);
  EXPECT_EQ(r.cacheValue, 0u);
  ASSERT_EQ(r.images.size(), 2u);
  EXPECT_EQ(r.images[0].width, 10);
  EXPECT_EQ(r.images[0].height, 20);
  EXPECT_EQ(r.images[0].name, "a");
  EXPECT_EQ(r.images[1].name, reinterpret_cast<const char*>(u8"图"));
}
