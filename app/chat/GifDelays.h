// The frame delays of a GIF file, read from its graphic control extensions
// as they are stored (hundredths of a second, 0 kept as 0). Qt's reader
// replaces a 0 delay with the previous frame's, so the emoticon animation
// reads them here and takes only the pixels from Qt.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

struct GifDelayInfo {
  bool ok = false;              // a GIF header was found
  bool hasDelays = false;       // at least one frame has a graphic control extension
  std::vector<uint32_t> delays;  // one per image, 0 for an image without one
};

// Parses the block structure only; a truncated file gives the frames read so
// far. Never reads past the end of the data.
GifDelayInfo ReadGifDelays(std::string_view data);
