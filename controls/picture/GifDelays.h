// The frame delays of a GIF file, read from its graphic-control extensions.
// Qt's reader reports a frame without a delay (or with 0) as the previous
// frame's delay; the picture control counts such a frame as one step, so it
// reads the delays itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace picture {

// One delay per image of the stream, in hundredths of a second: the delay of
// the graphic-control extension before the image, 0 for an image without
// one. A stream that ends early gives the images that were complete. False
// (and no delays) when the bytes are no GIF.
bool ReadGifDelays(const uint8_t* data, size_t size, std::vector<uint32_t>* delays);

}  // namespace picture
