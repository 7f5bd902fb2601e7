/*
 * Turns the bytes of a picture file into full frames with a step count for each, and hands them
 * out as shared, read-only data. A load by name tries the cache first, then reads and decodes the
 * file and records the result under that name. The cache holds weak references only, so the
 * callers own the frames and the last one to let go frees them.
 */
#include "controls/picture/PictureFrames.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <map>

#include "controls/picture/GifDelays.h"

namespace picture {

namespace {

// By the name the controls were given: a hit costs one look-up and no file
// access, so hundreds of controls of one emoticon load at once.
std::map<QString, std::weak_ptr<const PictureFrames>>& Cache() {
  // Never deleted, so the map stays usable while other static objects are destroyed at exit.
  static auto* cache = new std::map<QString, std::weak_ptr<const PictureFrames>>;
  return *cache;
}

uint64_t g_decodes = 0;

}  // namespace

std::shared_ptr<const PictureFrames> DecodePictureFrames(const QByteArray& bytes) {
  ++g_decodes;
  if (bytes.isEmpty()) return nullptr;
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAutoTransform(false);
  auto out = std::make_shared<PictureFrames>();
  while (reader.canRead()) {
    QImage img = reader.read();
    if (img.isNull()) break;
    out->frames.push_back(img.convertToFormat(QImage::Format_ARGB32_Premultiplied));
  }
  if (out->frames.empty()) return nullptr;
  out->size = out->frames.front().size();
  std::vector<uint32_t> delays;
  ReadGifDelays(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()), &delays);
  // Frames without a delay entry keep 1, so each frame has a step of at least 1: delays 10 and 0
  // for three frames give 10, 1, 1.
  out->steps.resize(out->frames.size(), 1);
  for (size_t i = 0; i < out->steps.size() && i < delays.size(); ++i)
    out->steps[i] = delays[i] == 0 ? 1 : delays[i];
  return out;
}

std::shared_ptr<const PictureFrames> LoadPictureFrames(const QString& path) {
  if (path.isEmpty()) return nullptr;
  auto& cache = Cache();
  auto it = cache.find(path);
  if (it != cache.end()) {
    // A null lock means the last holder has let go; the file is then read again.
    if (auto shared = it->second.lock()) return shared;
  }
  if (!QFileInfo(path).isFile()) return nullptr;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return nullptr;
  auto frames = DecodePictureFrames(file.readAll());
  if (!frames) return nullptr;
  // Forget entries whose frames no control holds any more.
  for (auto e = cache.begin(); e != cache.end();) {
    if (e->second.expired()) e = cache.erase(e);
    else ++e;
  }
  cache[path] = frames;
  return frames;
}

uint64_t PictureDecodeCount() { return g_decodes; }

}  // namespace picture
