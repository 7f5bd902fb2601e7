/*
 * Keeps page and image records as files, one per address, in a folder worked out anew for each
 * operation, so a change of user switches the cache at once. Pages and images go through the same
 * Write and Read and so share one layout and one set of names. A successful read hands over a
 * malloc'ed buffer, which goes back through FreeData. Read does not look at the expiry it returns.
 */
#include "app/cms/engine/CMSPageCache.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/Path.h"

// For "ab" the steps are 97, then 97 * 31 + 98 = 3105, and "ab#x" stops at the '#' with the same
// result. The int8_t cast keeps bytes above 127 negative even where plain char is unsigned;
// without it the file names would differ between platforms.
uint32_t CMSCacheHash(const char* address) {
  if (!address || !*address) return 0;
  uint32_t h = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(address[0])));
  for (const char* p = address + 1; *p && *p != '#'; ++p)
    h = h * 31u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(*p)));
  return h;
}

std::string CMSCacheFileName(const char* address) {
  char name[16];
  std::snprintf(name, sizeof name, "%X.dat", CMSCacheHash(address));
  return name;
}

CWinCache::CWinCache(const char* base, std::function<std::string()> user)
    : m_base(base ? base : ""), m_user(std::move(user)) {
  CreateDirectories(Folder());
}

std::string CWinCache::Folder() const {
  // With base "/d" and user "ann" the result is "/d/ann/cache"; with an empty user it is
  // "/d/cache".
  std::string folder = m_base.empty() ? ProgramFolder() : m_base;
  std::string user = m_user ? m_user() : std::string();
  if (!user.empty()) folder += "/" + user;
  folder += "/cache";
  return folder;
}

std::string CWinCache::FileOf(const char* address) const {
  return Folder() + "/" + CMSCacheFileName(address);
}

uint32_t CWinCache::Now() { return static_cast<uint32_t>(static_cast<uint64_t>(std::time(nullptr))); }

void CWinCache::FreeData(CCMSCacheRecord* record) {
  if (!record) return;
  std::free(record->data);
  record->data = nullptr;
  record->length = 0;
}

int CWinCache::Write(const char* address, uint32_t expiry, uint32_t value, uint16_t width,
                     uint16_t height, const uint8_t* data, uint32_t length) {
  if (!address) return 0;
  if (!data) length = 0;
  // The folder follows the logged-in user, so it may not exist yet.
  const std::string folder = Folder();
  if (!DirectoryExists(folder)) CreateDirectories(folder);
  const std::string path = folder + "/" + CMSCacheFileName(address);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  unsigned char header[16];
  PutLE32(header, expiry);
  PutLE32(header + 4, value);
  PutLE16(header + 8, width);
  PutLE16(header + 10, height);
  PutLE32(header + 12, length);
  bool ok = std::fwrite(header, 1, sizeof header, f) == sizeof header;
  if (ok && length) ok = std::fwrite(data, 1, length, f) == length;
  // Buffered bytes may reach the disk only in fclose, so a full disk can first show here; a failed
  // file is then removed rather than left half written.
  if (std::fclose(f) != 0) ok = false;
  if (!ok) {
    std::remove(path.c_str());
    return 0;
  }
  return 1;
}

int CWinCache::WritePage(const char* address, uint32_t secondsToLive, uint32_t value,
                         const uint8_t* data, uint32_t length) {
  return Write(address, Now() + secondsToLive, value, 0, 0, data, length);
}

int CWinCache::WriteImage(const char* address, uint16_t width, uint16_t height,
                          const uint8_t* data, uint32_t length) {
  return Write(address, 0, 0, width, height, data, length);
}

// A file shorter than its header, or than the length its header claims, is
// damaged and reads as not stored; nothing beyond the file is allocated.
int CWinCache::Read(const char* address, CCMSCacheRecord* record) {
  if (!address || !record) return 0;
  FILE* f = std::fopen(FileOf(address).c_str(), "rb");
  if (!f) return 0;
  struct stat st;
  // At least 16 bytes here keeps the subtraction below from wrapping: a 20-byte file allows a
  // length of up to 4.
  if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 16) {
    std::fclose(f);
    return 0;
  }
  unsigned char header[16];
  if (std::fread(header, 1, sizeof header, f) != sizeof header) {
    std::fclose(f);
    return 0;
  }
  const uint32_t length = GetLE32(header + 12);
  if (static_cast<uint64_t>(length) > static_cast<uint64_t>(st.st_size) - 16) {
    std::fclose(f);
    return 0;
  }
  uint8_t* data = nullptr;
  if (length) {
    data = static_cast<uint8_t*>(std::malloc(length));
    if (!data || std::fread(data, 1, length, f) != length) {
      std::free(data);
      std::fclose(f);
      return 0;
    }
  }
  std::fclose(f);
  // The record is filled only once everything has been read, so a failure leaves it as ReadPage or
  // ReadImage set it up.
  record->expiry = GetLE32(header);
  record->value = GetLE32(header + 4);
  record->width = GetLE16(header + 8);
  record->height = GetLE16(header + 10);
  record->length = length;
  record->data = data;
  return 1;
}

int CWinCache::ReadPage(const char* address, CCMSCacheRecord* record) {
  if (!record) return 0;
  *record = CCMSCacheRecord{};
  return Read(address, record);
}

int CWinCache::ReadImage(const char* address, uint16_t width, uint16_t height,
                         CCMSCacheRecord* record) {
  if (!record) return 0;
  *record = CCMSCacheRecord{};
  // These values remain only when the read fails; a successful one replaces them with the stored
  // size. They play no part in finding the record.
  record->width = width;
  record->height = height;
  return Read(address, record);
}

int CWinCache::Delete(const char* address) {
  if (!address) return 0;
  return ::unlink(FileOf(address).c_str()) == 0 ? 1 : 0;
}

int CWinCache::Clear() {
  const std::string folder = Folder();
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return errno == ENOENT ? 0 : errno;
  int result = 0;
  while (dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    const std::string path = folder + "/" + entry->d_name;
    struct stat st;
    // lstat looks at the link itself, so a link to a folder is deleted as an entry instead of
    // being skipped as a folder.
    if (::lstat(path.c_str(), &st) != 0) {
      result = errno;
      break;
    }
    if (S_ISDIR(st.st_mode)) continue;
    // chmod follows links and would change the target's mode, so links go straight to unlink.
    if (!S_ISLNK(st.st_mode) && ::chmod(path.c_str(), S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH) != 0) {
      result = errno;
      break;
    }
    if (::unlink(path.c_str()) != 0) {
      result = errno;
      break;
    }
  }
  ::closedir(dir);
  return result;
}
