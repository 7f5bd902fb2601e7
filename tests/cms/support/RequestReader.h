// Reads the binary requests the browser posts to the content server, field
// by field from the request format, without the engine's encoder: page,
// form and image-list requests after the common client header.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace cmstest {

struct ParsedRequest {
  enum Kind { kPage, kForm, kImageList };

  // Header.
  uint8_t type = 0;
  uint8_t reserved[4] = {};
  std::string address;  // UTF-8
  uint16_t constant = 0;
  std::string user;
  uint8_t device = 0;
  std::string platform;  // UTF-8
  uint16_t viewWidth = 0;  // as sent: the view width less 8
  uint16_t viewHeight = 0;
  uint32_t cacheSize = 0;
  uint8_t option = 0;
  uint8_t flags = 0;
  std::string session;
  uint8_t marker = 0;
  uint32_t longitude = 0;
  uint32_t latitude = 0;
  size_t headerLength = 0;

  // Tail.
  uint32_t cacheValue = 0;  // page and image list; 0 in a form request
  uint8_t byte1 = 0, byte2 = 0;
  uint16_t word = 0;  // the closing u16 of a page tail
  std::vector<std::pair<std::string, std::string>> pairs;  // form, UTF-8
  struct Image {
    uint16_t width = 0, height = 0;
    std::string name;  // UTF-8
  };
  std::vector<Image> images;
};

// Parses bytes as a request of kind; false with a reason in error when a
// field is missing or bytes are left over.
bool ReadRequest(const std::string& bytes, ParsedRequest::Kind kind, ParsedRequest& out,
                 std::string* error = nullptr);

}  // namespace cmstest
