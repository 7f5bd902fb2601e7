/*
 * Keeps a list of pictures, each with a key, file name, length and state, and mirrors it in
 * index.dat inside the PicCache folder. A transfer starts with AddPicture or AddByName, is then
 * updated through its task id, and becomes readable once SetState records kPhotoDone. File name
 * and length should be set before that call, since it also saves the index. ParseIndex and
 * SerializeIndex must agree on the byte layout.
 */
#include "app/session/PhotoCache.h"

#include <cstdio>
#include <cstring>

#include "app/store/StorePaths.h"
#include "platform/Path.h"

namespace {

// Lowest byte first, whatever the machine's own order: 258 is written as 2, 1, 0, 0. Reader::U32
// reverses this.
void PutU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Reads from a byte image with bounds checks.
class Reader {
 public:
  explicit Reader(const std::string& bytes) : b_(bytes) {}
  bool U32(uint32_t& v) {
    // pos_ never passes the end, so the unsigned subtraction cannot wrap; testing pos_ + n instead
    // could overflow.
    if (b_.size() - pos_ < 4) return false;
    v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(static_cast<uint8_t>(b_[pos_ + i])) << (8 * i);
    pos_ += 4;
    return true;
  }
  bool Text(uint32_t n, std::string& out) {
    if (n > PhotoCache::kMaxText || b_.size() - pos_ < n) return false;
    out.assign(b_, pos_, n);
    pos_ += n;
    return true;
  }
  size_t Left() const { return b_.size() - pos_; }

 private:
  // Held by reference: the byte string must outlive the Reader.
  const std::string& b_;
  size_t pos_ = 0;
};

bool SafeFileChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' ||
         c == '_' || c == '-';
}

}  // namespace

PhotoCache::PhotoCache(const std::string& folder) {
  std::string base = folder;
  if (base.empty()) base = ProgramFolder();
  while (base.size() > 1 && (base.back() == '/' || base.back() == '\\')) base.pop_back();
  // m_folder always ends in a slash; DeleteFileOf relies on that for its prefix test, and
  // PhotoFileName appends to it directly.
  m_folder = base + "/PicCache/";
  CreateDirectories(NativePath(m_folder.substr(0, m_folder.size() - 1)));
}

std::string PhotoCache::MakeKey(const std::string& jid, int size, int version) {
  // For example "JID=j1&DIM=40&nPickey=7". The version has to stay last, because GetPicKey reads
  // the number after the final '='.
  return "JID=" + jid + "&DIM=" + std::to_string(size) + "&nPickey=" + std::to_string(version);
}

// Returns an empty string for a JID that is empty, contains ".." or has a character outside the
// accepted set, such as '@' or '/'. The version is not part of the name, so a newer picture of the
// same size gets the same path.
std::string PhotoCache::PhotoFileName(const std::string& jid, int size) const {
  if (jid.empty() || jid.find("..") != std::string::npos) return {};
  for (char c : jid)
    if (!SafeFileChar(c)) return {};
  return m_folder + jid + "_" + std::to_string(size) + ".pic";
}

std::vector<PhotoCacheEntry> PhotoCache::ParseIndex(const std::string& bytes, bool* damaged) {
  std::vector<PhotoCacheEntry> out;
  Reader r(bytes);
  uint32_t count = 0;
  bool bad = !r.U32(count);
  // Every entry takes at least 20 bytes: a count beyond that is damage.
  if (!bad && count > r.Left() / 20) bad = true;
  for (uint32_t i = 0; !bad && i < count; ++i) {
    PhotoCacheEntry e;
    uint32_t length, kind, state, n;
    // The reads must run in file order, and n is reused for both text sizes. The first failure
    // ends the parse, but the entries read before it are still returned.
    if (!r.U32(length) || !r.U32(kind) || !r.U32(state) || !r.U32(n) || !r.Text(n, e.key) ||
        !r.U32(n) || !r.Text(n, e.fileName)) {
      bad = true;
      break;
    }
    e.length = static_cast<int32_t>(length);
    e.kind = static_cast<int32_t>(kind);
    e.state = static_cast<int32_t>(state);
    out.push_back(std::move(e));
  }
  if (damaged) *damaged = bad;
  return out;
}

std::string PhotoCache::SerializeIndex(const std::vector<PhotoCacheEntry>& entries) {
  std::string out;
  // Entries are filtered before the count is written, so that it matches the records that follow.
  // An oversized text would be refused by Reader::Text, and every entry after it would be lost on
  // loading.
  std::vector<const PhotoCacheEntry*> kept;
  for (const auto& e : entries)
    if (e.key.size() <= kMaxText && e.fileName.size() <= kMaxText) kept.push_back(&e);
  PutU32(out, static_cast<uint32_t>(kept.size()));
  for (const PhotoCacheEntry* e : kept) {
    PutU32(out, static_cast<uint32_t>(e->length));
    PutU32(out, static_cast<uint32_t>(e->kind));
    PutU32(out, static_cast<uint32_t>(e->state));
    PutU32(out, static_cast<uint32_t>(e->key.size()));
    out += e->key;
    PutU32(out, static_cast<uint32_t>(e->fileName.size()));
    out += e->fileName;
  }
  return out;
}

// Appends to the entries already held, so a second call would duplicate them. Returns 0 when the
// file can't be read, but 1 even if damage cut the list short.
int PhotoCache::LoadIndex() {
  std::string bytes;
  if (!ReadWholeFile(NativePath(m_folder + "index.dat"), &bytes)) return 0;
  for (PhotoCacheEntry& e : ParseIndex(bytes)) m_entries.push_back(std::move(e));
  return 1;
}

int PhotoCache::SaveIndex() const {
  // An empty list counts as success and writes nothing, so an index already on disk stays as it
  // is.
  if (m_entries.empty()) return 1;
  return WriteFileAtomic(NativePath(m_folder + "index.dat"), SerializeIndex(m_entries), 0600) ? 1
                                                                                              : 0;
}

int PhotoCache::GetPicKey(const std::string& jid, int size) const {
  // The closing '&' keeps size 4 from matching an entry of size 40.
  const std::string part = "JID=" + jid + "&DIM=" + std::to_string(size) + "&";
  for (const auto& e : m_entries) {
    if (e.key.find(part) == std::string::npos) continue;
    const size_t eq = e.key.rfind('=');
    return eq == std::string::npos ? 0 : std::atoi(e.key.c_str() + eq + 1);
  }
  return -1;
}

// Returns -1 for an unknown picture and 0 for one that is known but not complete. GetLengthByName,
// in contrast, returns the stored length in any state.
int PhotoCache::GetLength(const std::string& jid, int size, int version) const {
  const std::string key = MakeKey(jid, size, version);
  for (const auto& e : m_entries) {
    if (e.key.find(key) == std::string::npos) continue;
    // The transfer announces the length when it names the file, before the
    // bytes are there: a photo has a length to read once it is complete.
    return e.state == kPhotoDone ? e.length : 0;
  }
  return -1;
}

int PhotoCache::GetLengthByName(const std::string& name) const {
  for (const auto& e : m_entries)
    if (e.key == name) return e.length;
  return -1;
}

int PhotoCache::GetStateByName(const std::string& name) const {
  for (const auto& e : m_entries)
    if (e.key == name) return e.state;
  // An unknown name looks the same as a new one here, whereas GetState answers -1 for an unknown
  // task.
  return kPhotoNew;
}

// Task ids are not written to the index, so only entries added in this run can be found by one.
// The pointer may dangle after the next Add call, which can reallocate the vector.
PhotoCacheEntry* PhotoCache::ByTask(int taskId) {
  if (taskId == 0) return nullptr;
  for (auto& e : m_entries)
    if (e.taskId == taskId) return &e;
  return nullptr;
}

const PhotoCacheEntry* PhotoCache::ByTask(int taskId) const {
  return const_cast<PhotoCache*>(this)->ByTask(taskId);
}

int PhotoCache::GetState(int taskId) const {
  const PhotoCacheEntry* e = ByTask(taskId);
  return e ? e->state : -1;
}

int PhotoCache::SetFileName(int taskId, const std::string& name) {
  PhotoCacheEntry* e = ByTask(taskId);
  if (!e) return 0;
  e->fileName = name;
  return 1;
}

int PhotoCache::SetLength(int taskId, int length) {
  PhotoCacheEntry* e = ByTask(taskId);
  if (!e) return 0;
  e->length = length;
  return 1;
}

int PhotoCache::SetState(int taskId, int state) {
  PhotoCacheEntry* e = ByTask(taskId);
  if (!e) return 0;
  e->state = state;
  // Only the two final states trigger a save, though it writes all entries. The return value tells
  // that the task was found, not that the save worked.
  if (state == kPhotoDone || state == kPhotoFailed) SaveIndex();
  return 1;
}

// Deletes only a name that starts with m_folder and has no further '/' after it. File names come
// from SetFileName or from the index, so they can point elsewhere; an empty one stops at the
// length test.
void PhotoCache::DeleteFileOf(const PhotoCacheEntry& entry) const {
  const std::string& f = entry.fileName;
  if (f.size() <= m_folder.size() || f.compare(0, m_folder.size(), m_folder) != 0) return;
  const std::string base = f.substr(m_folder.size());
  if (base.find('/') != std::string::npos || base == "." || base == "..") return;
  std::remove(NativePath(f).c_str());
}

void PhotoCache::AddPicture(int taskId, const std::string& jid, int size, int version) {
  const std::string part = "JID=" + jid + "&DIM=" + std::to_string(size) + "&";
  for (auto& e : m_entries) {
    if (e.key.find(part) == std::string::npos) continue;
    // The file must go before the reset, which clears its name. The reset also drops the old
    // length and state, and the new task id means that late updates under the old one no longer
    // find this entry.
    DeleteFileOf(e);
    e = PhotoCacheEntry();
    e.taskId = taskId;
    e.key = MakeKey(jid, size, version);
    return;
  }
  PhotoCacheEntry e;
  e.taskId = taskId;
  e.key = MakeKey(jid, size, version);
  m_entries.push_back(std::move(e));
}

void PhotoCache::AddByName(int taskId, const std::string& name) {
  for (auto& e : m_entries) {
    if (e.key != name) continue;
    DeleteFileOf(e);
    e = PhotoCacheEntry();
    e.taskId = taskId;
    e.kind = kPhotoKindNamed;
    e.key = name;
    return;
  }
  PhotoCacheEntry e;
  e.taskId = taskId;
  e.kind = kPhotoKindNamed;
  e.key = name;
  m_entries.push_back(std::move(e));
}

int PhotoCache::ReadFileInto(const PhotoCacheEntry& e, char* buffer, int capacity) {
  // Needs room for the whole picture: a length of 500 with a capacity of 400 gives 0 and leaves
  // the buffer untouched.
  if (e.state != kPhotoDone || e.length <= 0 || capacity < e.length || !buffer) return 0;
  FILE* f = std::fopen(NativePath(e.fileName).c_str(), "rb");
  if (!f) return 0;
  const size_t n = std::fread(buffer, 1, static_cast<size_t>(e.length), f);
  std::fclose(f);
  // A file shorter than the recorded length gives 0, yet the buffer then already holds the bytes
  // that were read.
  return n == static_cast<size_t>(e.length) ? 1 : 0;
}

int PhotoCache::Read(const std::string& jid, int size, char* buffer, int capacity) const {
  const std::string part = "JID=" + jid + "&DIM=" + std::to_string(size);
  // The first match decides: if it is not complete the result is 0, and no later entry is tried.
  for (const auto& e : m_entries)
    if (e.key.find(part) != std::string::npos) return ReadFileInto(e, buffer, capacity);
  return 0;
}

int PhotoCache::ReadByName(const std::string& name, char* buffer, int capacity) const {
  for (const auto& e : m_entries)
    if (e.key == name) return ReadFileInto(e, buffer, capacity);
  return 0;
}
