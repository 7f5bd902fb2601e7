// The file store of content pages and images: one record file per address
// in <base>/<user>/cache, named by a hash of the address.
//
// Record file (little-endian, no padding): u32 expiry, u32 value, u16 width,
// u16 height, u32 length n, then n bytes of data.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "app/cms/engine/CMSHost.h"

// The 32-bit name hash of an address: bytes taken as signed values,
// h = h * 31 + byte, up to the end or the first '#' after the first byte.
uint32_t CMSCacheHash(const char* address);
// "<hash in upper-case hex>.dat".
std::string CMSCacheFileName(const char* address);

class CWinCache : public CCMSCache {
 public:
  // base: the folder under which each user's cache lives (empty or null:
  // the program's folder). user: the user part of the logged-in user's
  // Jabber ID, asked anew for every operation.
  explicit CWinCache(const char* base, std::function<std::string()> user = {});

  void SetLimit(uint32_t kb) { m_limit = kb * 1024u; }
  uint32_t Limit() const { return m_limit; }
  // The cache folder of the current user.
  std::string Folder() const;
  std::string FileOf(const char* address) const;
  // Deletes every file directly in the cache folder (sub-folders and names
  // beginning with '.' stay). 0, or the error number of the first file that
  // could not be removed. The host asks the user first.
  int Clear();

  int WritePage(const char* address, uint32_t secondsToLive, uint32_t value, const uint8_t* data,
                uint32_t length) override;
  int WriteImage(const char* address, uint16_t width, uint16_t height, const uint8_t* data,
                 uint32_t length) override;
  int ReadPage(const char* address, CCMSCacheRecord* record) override;
  int ReadImage(const char* address, uint16_t width, uint16_t height,
                CCMSCacheRecord* record) override;
  int Delete(const char* address) override;
  uint32_t Now() override;
  void FreeData(CCMSCacheRecord* record) override;

 private:
  int Write(const char* address, uint32_t expiry, uint32_t value, uint16_t width, uint16_t height,
            const uint8_t* data, uint32_t length);
  int Read(const char* address, CCMSCacheRecord* record);

  uint32_t m_limit = 20480;
  std::string m_base;
  std::function<std::string()> m_user;
};
