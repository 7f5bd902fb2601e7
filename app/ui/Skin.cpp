#include "app/ui/Skin.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QImageReader>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <unordered_map>

#include "app/ui/UiText.h"
#include "platform/Path.h"

namespace {

std::string& AppFolderRef() {
  static std::string folder = AnsiPathFromNative(ProgramFolder());
  return folder;
}

std::string& SkinNameRef() {
  static std::string name = "Image";
  return name;
}

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

void SetAppFolder(const std::string& gbkFolder) {
  std::string f = gbkFolder;
  while (f.size() > 1 && (f.back() == '/' || f.back() == '\\')) f.pop_back();
  AppFolderRef() = f;
}

const std::string& GetAppFolder() { return AppFolderRef(); }

void SetSkinFolderName(const std::string& name) { SkinNameRef() = name; }

const std::string& GetSkinFolderName() { return SkinNameRef(); }

std::string ResolveProgramPath(const std::string& gbkPath) {
  namespace fs = std::filesystem;
  if (gbkPath.empty() || gbkPath.size() > kMaxSkinPath) return std::string();
  const fs::path path(NativePathFromAnsi(gbkPath));
  std::error_code ec;
  if (fs::exists(path, ec)) return path.string();
  // Walk the parts, matching each one without regard to case.
  fs::path cur = path.root_path();
  for (const fs::path& part : path.relative_path()) {
    if (part.empty() || part == ".") continue;
    fs::path candidate = cur.empty() ? part : cur / part;
    if (!fs::exists(candidate, ec)) {
      const fs::path dir = cur.empty() ? fs::path(".") : cur;
      bool found = false;
      for (const auto& entry : fs::directory_iterator(dir, ec)) {
        const fs::path name = entry.path().filename();
        if (SameIgnoringCase(name.string(), part.string())) {
          candidate = cur.empty() ? name : cur / name;
          found = true;
          break;
        }
      }
      if (!found) return std::string();
    }
    cur = candidate;
  }
  return fs::exists(cur, ec) ? cur.string() : std::string();
}

std::string SkinFilePath(const std::string& relative) {
  return GetAppFolder() + "\\" + GetSkinFolderName() + "\\" + relative;
}

namespace {

// The program's own pictures, decoded once: the windows load the same skin
// bitmaps many times over (every button state of every window). A file is
// known by its path, size and change time, so one replaced on disk is read
// again. Only files under the program folder's skin and faces are kept, so
// downloaded pictures (the photo cache) never grow it.
class DecodedBitmaps {
 public:
  static DecodedBitmaps& Instance() {
    static DecodedBitmaps* cache = new DecodedBitmaps;  // lives to the process's end
    return *cache;
  }

  bool Find(const std::string& native, const struct stat& st, QImage& out) {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = images_.find(native);
    if (it == images_.end() || it->second.size != st.st_size || it->second.mtime != st.st_mtim.tv_sec ||
        it->second.mtimeNs != st.st_mtim.tv_nsec)
      return false;
    out = it->second.image;
    return true;
  }
  void Keep(const std::string& native, const struct stat& st, const QImage& image) {
    std::lock_guard<std::mutex> lock(mu_);
    images_[native] = {image, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
  }

 private:
  struct Entry {
    QImage image;
    off_t size;
    time_t mtime;
    long mtimeNs;
  };
  std::mutex mu_;
  std::unordered_map<std::string, Entry> images_;
};

bool UnderFolder(const std::string& native, const std::string& gbkFolder) {
  if (gbkFolder.empty()) return false;
  std::string folder = NativePathFromAnsi(gbkFolder);
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  return !folder.empty() && native.size() > folder.size() && native.compare(0, folder.size(), folder) == 0 &&
         native[folder.size()] == '/';
}

// The skin and the faces, as resolved on disk: resolved once for a program
// folder and skin (every bitmap of every window asks).
bool IsProgramPicture(const std::string& native) {
  const std::string& app = GetAppFolder();
  if (app.empty()) return false;
  static std::mutex mu;
  static std::string key, skin, faces;
  std::string skinFolder, faceFolder;
  {
    std::lock_guard<std::mutex> lock(mu);
    const std::string now = app + '\n' + GetSkinFolderName();
    if (now != key || skin.empty() || faces.empty()) {  // a folder not there yet is looked for again
      key = now;
      skin = ResolveProgramPath(app + "\\" + GetSkinFolderName());
      faces = ResolveProgramPath(app + "\\Face");
    }
    skinFolder = skin;
    faceFolder = faces;
  }
  return UnderFolder(native, skinFolder) || UnderFolder(native, faceFolder);
}

// The fields of a Windows bitmap's file and info headers that the loader
// looks at: at least kBmpHeadBytes of the file.
constexpr size_t kBmpHeadBytes = 34;
struct BmpHead {
  uint32_t pixelsAt = 0, headerSize = 0, planes = 0, depth = 0, compression = 0;
  int32_t width = 0, height = 0;
};
bool ReadBmpHead(const unsigned char* h, size_t n, BmpHead& head) {
  if (n < kBmpHeadBytes || h[0] != 'B' || h[1] != 'M') return false;
  auto u16 = [&](int at) { return uint32_t(h[at]) | uint32_t(h[at + 1]) << 8; };
  auto u32 = [&](int at) { return u16(at) | u16(at + 2) << 16; };
  head.pixelsAt = u32(10);
  head.headerSize = u32(14);
  head.width = int32_t(u32(18));
  head.height = int32_t(u32(22));
  head.planes = u16(26);
  head.depth = u16(28);
  head.compression = u32(30);
  // BITMAPINFOHEADER and its later versions; the old core header is left
  // to the toolkit, as are sizes it would not take.
  return head.headerSize >= 40 && head.headerSize <= 124 && head.planes == 1 && head.width > 0 &&
         head.width <= 32767 && head.height != 0 && head.height != INT32_MIN && std::abs(head.height) <= 32767;
}

// The size a BMP file's header gives, read with one small read: the skin's
// lists take the size of every bitmap of every window at start-up and
// decode none of them until drawn. Invalid for anything but a plain
// Windows bitmap header of a picture the toolkit's reader takes (the caller
// then asks the toolkit, which says why it won't read it).
QSize BmpHeaderSize(const std::string& native) {
  const int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return QSize();
  unsigned char h[kBmpHeadBytes];
  const ssize_t n = ::pread(fd, h, sizeof h, 0);
  ::close(fd);
  BmpHead head;
  if (n != ssize_t(sizeof h) || !ReadBmpHead(h, sizeof h, head)) return QSize();
  switch (head.depth) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: return QSize();
  }
  return QSize(head.width, std::abs(head.height));
}

// The file of a bitmap path (GBK, a program path) on disk; empty, with a
// warning, for a path too long or a file not there.
std::string ResolveBitmapPath(const std::string& gbkPath) {
  if (gbkPath.size() > kMaxSkinPath) {
    qWarning("skin path too long (%zu bytes), not loaded", gbkPath.size());
    return std::string();
  }
  std::string native = ResolveProgramPath(gbkPath);
  if (native.empty()) qWarning("bitmap not found: %s", NativePathFromAnsi(gbkPath).c_str());
  return native;
}

// An open bitmap file's bytes in one read; empty when it cannot be read or
// is larger than kWholeReadLimit (the toolkit's reader then takes it from
// the disk).
constexpr off_t kWholeReadLimit = 16 << 20;
QByteArray ReadBitmapBytes(int fd, const struct stat& st) {
  QByteArray bytes;
  if (fd < 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 || st.st_size > kWholeReadLimit) return bytes;
  bytes.resize(qsizetype(st.st_size));
  qsizetype done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + done, size_t(bytes.size() - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  bytes.truncate(done);
  return bytes;
}

// A 24-bit uncompressed Windows bitmap, the kind every bitmap of the skin
// and the faces is, decoded here: at its first use the toolkit's reader
// reads the description of every image plug-in installed, which the login
// page's first paint would pay for. Null for anything else (another depth,
// compression, a header or pixel rows cut short), which the toolkit's reader
// then takes, so that it reads or refuses it as before.
QImage DecodeBmp24(const QByteArray& bytes) {
  const auto* d = reinterpret_cast<const unsigned char*>(bytes.constData());
  const uint64_t size = uint64_t(bytes.size());
  BmpHead head;
  if (!ReadBmpHead(d, size_t(size), head) || head.depth != 24 || head.compression != 0) return QImage();
  const int32_t width = head.width, height = head.height;
  const int rows = std::abs(height);
  const uint64_t stride = (uint64_t(width) * 3 + 3) & ~uint64_t(3);
  const uint64_t offset = head.pixelsAt;
  if (offset < 14 + head.headerSize || offset + stride * uint64_t(rows) > size) return QImage();
  QImage image(width, rows, QImage::Format_RGB32);
  if (image.isNull()) return QImage();
  for (int y = 0; y < rows; ++y) {
    // Rows run from the bottom up unless the height is negative.
    const unsigned char* src = d + offset + stride * uint64_t(height > 0 ? rows - 1 - y : y);
    auto* dst = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x, src += 3) dst[x] = qRgb(src[2], src[1], src[0]);
  }
  return image;
}

}  // namespace

QImage LoadBitmapFile(const std::string& gbkPath) {
  const std::string native = ResolveBitmapPath(gbkPath);
  if (native.empty()) return QImage();
  // One open file gives the key of the decoded copy and the bytes.
  const int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  const bool statted = fd >= 0 && ::fstat(fd, &st) == 0;
  const bool keep = statted && IsProgramPicture(native);
  QImage image;
  if (keep && DecodedBitmaps::Instance().Find(native, st, image)) {
    ::close(fd);
    return image;
  }
  image = statted ? DecodeBmp24(ReadBitmapBytes(fd, st)) : QImage();
  if (fd >= 0) ::close(fd);
  if (image.isNull()) {
    QImageReader reader(QString::fromUtf8(native.c_str()), "BMP");
    // The toolkit's own BMP reader; asking the image plug-ins whether they
    // take the file would load every one of them (and the SVG module) into
    // the program at its first bitmap.
    reader.setAutoDetectImageFormat(false);
    image = reader.read();
    if (image.isNull()) {
      qWarning("bitmap not readable: %s (%s)", native.c_str(), reader.errorString().toUtf8().constData());
      return QImage();
    }
  }
  image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                        : QImage::Format_RGB32);
  if (keep) DecodedBitmaps::Instance().Keep(native, st, image);
  return image;
}

QSize BitmapFileSize(const std::string& gbkPath) {
  const std::string native = ResolveBitmapPath(gbkPath);
  if (native.empty()) return QSize();
  struct stat st {};
  QImage image;
  if (::stat(native.c_str(), &st) == 0 && IsProgramPicture(native) && DecodedBitmaps::Instance().Find(native, st, image))
    return image.size();
  if (const QSize size = BmpHeaderSize(native); size.isValid()) return size;
  QImageReader reader(QString::fromUtf8(native.c_str()), "BMP");
  reader.setAutoDetectImageFormat(false);
  const QSize size = reader.size();
  if (!size.isValid() || size.isEmpty()) {
    qWarning("bitmap not readable: %s (%s)", native.c_str(), reader.errorString().toUtf8().constData());
    return QSize();
  }
  return size;
}

QImage LoadSkinBitmap(const std::string& name, int underSkin) {
  const std::string path = underSkin ? SkinFilePath(name) : GetAppFolder() + "\\" + name;
  return LoadBitmapFile(path);
}

COLORREF ParseColor(const char* text) {
  if (!text || std::strlen(text) < 5) return 0xFFFFFF;
  char buf[32];
  buf[0] = ',';
  std::strncpy(buf + 1, text, 30);
  buf[31] = 0;
  const size_t len = std::strlen(buf);
  int comp[3] = {0, 0, 0};
  int found = 0;
  for (size_t i = 0; i + 1 < len && found < 3; ++i) {
    const bool here = buf[i] >= '0' && buf[i] <= '9';
    const bool next = buf[i + 1] >= '0' && buf[i + 1] <= '9';
    if (!here && next) comp[found++] = std::atoi(buf + i + 1);
  }
  return RGB(uint8_t(comp[0] & 0xFF), uint8_t(comp[1] & 0xFF), uint8_t(comp[2] & 0xFF));
}
