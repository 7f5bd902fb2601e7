// The decoded frames of a picture file, shared by every picture control that
// shows the same file: a transcript holds many copies of one emoticon, and
// each file is decoded once while any control holds it.
//
// Threads: the UI thread (the cache has no lock).
#pragma once

#include <QImage>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace picture {

struct PictureFrames {
  std::vector<QImage> frames;  // composed frames, premultiplied ARGB
  // Repaint calls each frame stays: its GIF delay in hundredths of a second,
  // 1 for a delay of 0 or a frame without one.
  std::vector<uint32_t> steps;
  QSize size;
};

// The frames of the file, from the cache while another control holds the
// frames of that name (a file changed on disk is read again once no control
// holds it any more); null when the file is missing, empty or
// cannot be decoded.
std::shared_ptr<const PictureFrames> LoadPictureFrames(const QString& path);

// Frames of a file already read into memory (no cache).
std::shared_ptr<const PictureFrames> DecodePictureFrames(const QByteArray& bytes);

// Files decoded since the process started (tests, benchmarks).
uint64_t PictureDecodeCount();

}  // namespace picture
