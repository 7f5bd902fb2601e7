// The contact-photo cache: the pictures downloaded into the folder PicCache
// and their index file index.dat. Not locked: its owner (the photo service)
// calls it under its own lock. Texts and paths are GBK.
//
// index.dat, little-endian: u32 count, then per entry u32 length, u32 kind,
// u32 state, u32 key length, the key bytes, u32 file-name length, the
// file-name bytes (no terminators). Keys of contact photos are
// "JID=<user>&DIM=<size>&nPickey=<version>" and are matched as contained
// text, so a search for version 2 also finds version 23.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum : int32_t {
  kPhotoNew = 10,
  kPhotoDone = 11,
  kPhotoLoading = 12,
  kPhotoFailed = 13,
};

enum : int32_t {
  kPhotoKindContact = 0,
  kPhotoKindNamed = 1,
};

struct PhotoCacheEntry {
  int32_t taskId = 0;  // not stored
  int32_t length = 0;
  int32_t kind = kPhotoKindContact;
  int32_t state = kPhotoNew;
  std::string key;
  std::string fileName;
};

class PhotoCache {
 public:
  // Longest key or file name index.dat may hold.
  static constexpr uint32_t kMaxText = 1023;

  // folder: the base folder; the cache is "<folder>/PicCache/", created.
  explicit PhotoCache(const std::string& folder);

  const std::string& Folder() const { return m_folder; }
  // "<cache folder><jid>_<size>.pic", or "" when the JID text holds anything
  // but letters, digits, '.', '_' and '-', or "..", or is empty.
  std::string PhotoFileName(const std::string& jid, int size) const;

  // Reads index.dat; 0 when it cannot be opened. Entries up to the first
  // damaged one are kept.
  int LoadIndex();
  // Writes index.dat (nothing for an empty list: answers 1); 0 on failure.
  int SaveIndex() const;
  // The entries of a file image, stopping at the first damaged entry (a
  // count, length or text that does not fit the bytes or exceeds kMaxText).
  static std::vector<PhotoCacheEntry> ParseIndex(const std::string& bytes, bool* damaged = nullptr);
  static std::string SerializeIndex(const std::vector<PhotoCacheEntry>& entries);

  int GetPicKey(const std::string& jid, int size) const;
  // The length of a finished photo; 0 while it is new, loading or failed;
  // -1 when the cache has no entry for it.
  int GetLength(const std::string& jid, int size, int version) const;
  int GetLengthByName(const std::string& name) const;
  int GetStateByName(const std::string& name) const;
  int GetState(int taskId) const;
  int SetFileName(int taskId, const std::string& name);
  int SetLength(int taskId, int length);
  // States 11 and 13 also write index.dat.
  int SetState(int taskId, int state);
  void AddPicture(int taskId, const std::string& jid, int size, int version);
  void AddByName(int taskId, const std::string& name);
  // Copies the finished photo into buffer; 1 on success.
  int Read(const std::string& jid, int size, char* buffer, int capacity) const;
  int ReadByName(const std::string& name, char* buffer, int capacity) const;

  const std::vector<PhotoCacheEntry>& Entries() const { return m_entries; }

  static std::string MakeKey(const std::string& jid, int size, int version);

 private:
  PhotoCacheEntry* ByTask(int taskId);
  const PhotoCacheEntry* ByTask(int taskId) const;
  // Deletes the entry's file when it lies directly inside the cache folder.
  void DeleteFileOf(const PhotoCacheEntry& entry) const;
  static int ReadFileInto(const PhotoCacheEntry& entry, char* buffer, int capacity);

  std::string m_folder;  // ends with '/'
  std::vector<PhotoCacheEntry> m_entries;
};
