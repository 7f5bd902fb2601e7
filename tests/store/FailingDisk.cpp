/*
 * Registers a default SQLite VFS that wraps the system's and can refuse writes on command. Open
 * places a shim in front of each real file and fixes there whether that file may fail; Write and
 * Truncate then ask WriteError before they forward, and the other file calls go through to the
 * real file, except memory mapping, which is turned off. The switches are globals shared by every
 * open file, which is why only one FailingDisk can live at a time.
 */
#include "tests/store/FailingDisk.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

namespace {

sqlite3_vfs* g_real = nullptr;
sqlite3_vfs g_vfs;
// 0 lets writes through.
std::atomic<int> g_writeError{0};
// Writes still allowed before g_pendingError takes effect; negative: none.
std::atomic<int> g_writesLeft{-1};
std::atomic<int> g_pendingError{0};
std::atomic<bool> g_failOnce{false};
std::atomic<bool> g_readOnly{false};
std::mutex g_filterMu;
std::string g_filter;  // only files whose name contains it fail (empty: all)

// SQLite hands back a pointer to base, which is cast to the whole struct, so base must stay the
// first member. The real file's own structure lies directly behind this one in the same
// allocation.
struct ShimFile {
  sqlite3_file base;
  sqlite3_file* real;
  bool fails;
};

sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<ShimFile*>(f)->real; }

int WriteError() {
  if (g_readOnly) return SQLITE_READONLY;
  // With FailWritesAfter(2, rc) the counter reads 2, then 1, and both writes pass; the third finds
  // 0 and gets rc. Truncations of failing files use up the count too.
  if (g_writesLeft.load() >= 0 && g_writesLeft.fetch_sub(1) <= 0) {
    g_writesLeft = -1;
    // Returns without setting g_writeError, so the next write passes again.
    if (g_failOnce) return g_pendingError.load();
    g_writeError = g_pendingError.load();
  }
  return g_writeError.load();
}

int Close(sqlite3_file* f) { return Real(f)->pMethods->xClose(Real(f)); }
int Read(sqlite3_file* f, void* p, int n, sqlite3_int64 off) { return Real(f)->pMethods->xRead(Real(f), p, n, off); }
bool Fails(sqlite3_file* f) { return reinterpret_cast<ShimFile*>(f)->fails; }
int Write(sqlite3_file* f, const void* p, int n, sqlite3_int64 off) {
  if (const int rc = Fails(f) ? WriteError() : 0) return rc;
  return Real(f)->pMethods->xWrite(Real(f), p, n, off);
}
int Truncate(sqlite3_file* f, sqlite3_int64 size) {
  // A truncation does not report a full disk; that code becomes a truncate error, other codes pass
  // unchanged.
  if (const int rc = Fails(f) ? WriteError() : 0) return rc == SQLITE_FULL ? SQLITE_IOERR_TRUNCATE : rc;
  return Real(f)->pMethods->xTruncate(Real(f), size);
}
int Sync(sqlite3_file* f, int flags) { return Real(f)->pMethods->xSync(Real(f), flags); }
int FileSize(sqlite3_file* f, sqlite3_int64* size) { return Real(f)->pMethods->xFileSize(Real(f), size); }
int Lock(sqlite3_file* f, int l) { return Real(f)->pMethods->xLock(Real(f), l); }
int Unlock(sqlite3_file* f, int l) { return Real(f)->pMethods->xUnlock(Real(f), l); }
int CheckReserved(sqlite3_file* f, int* out) { return Real(f)->pMethods->xCheckReservedLock(Real(f), out); }
int FileControl(sqlite3_file* f, int op, void* arg) { return Real(f)->pMethods->xFileControl(Real(f), op, arg); }
int SectorSize(sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); }
int DeviceCharacteristics(sqlite3_file* f) { return Real(f)->pMethods->xDeviceCharacteristics(Real(f)); }
int ShmMap(sqlite3_file* f, int page, int size, int extend, void volatile** p) {
  return Real(f)->pMethods->xShmMap(Real(f), page, size, extend, p);
}
int ShmLock(sqlite3_file* f, int offset, int n, int flags) {
  return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags);
}
void ShmBarrier(sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); }
int ShmUnmap(sqlite3_file* f, int del) { return Real(f)->pMethods->xShmUnmap(Real(f), del); }
// No memory-mapped reads, so every page goes through Read.
int Fetch(sqlite3_file*, sqlite3_int64, int, void** p) {
  *p = nullptr;
  return SQLITE_OK;
}
int Unfetch(sqlite3_file*, sqlite3_int64, void*) { return SQLITE_OK; }

const sqlite3_io_methods kMethods = {3,        Close,         Read,        Write,         Truncate,  Sync,
                                     FileSize, Lock,          Unlock,      CheckReserved, FileControl,
                                     SectorSize, DeviceCharacteristics, ShmMap, ShmLock, ShmBarrier,
                                     ShmUnmap, Fetch,         Unfetch};

int Open(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags) {
  auto* shim = reinterpret_cast<ShimFile*>(f);
  // SQLite closes a file whose open failed only if pMethods is set, so it stays null until the
  // real file has its methods.
  shim->base.pMethods = nullptr;
  shim->real = reinterpret_cast<sqlite3_file*>(shim + 1);
  {
    std::lock_guard<std::mutex> lock(g_filterMu);
    // Temporary files can come without a name; they fail only when there is no filter.
    shim->fails = g_filter.empty() || (name && std::strstr(name, g_filter.c_str()));
  }
  // Only the main database is refused here; a journal or log still opens, and its writes then fail
  // with SQLITE_READONLY.
  if (shim->fails && g_readOnly && (flags & (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) && (flags & SQLITE_OPEN_MAIN_DB))
    return SQLITE_CANTOPEN;
  const int rc = g_real->xOpen(g_real, name, shim->real, flags, outFlags);
  if (shim->real->pMethods) shim->base.pMethods = &kMethods;
  return rc;
}

}  // namespace

FailingDisk::FailingDisk() {
  g_real = sqlite3_vfs_find(nullptr);
  // The copy keeps the system's own delete, access and time functions; only the open is replaced.
  std::memcpy(&g_vfs, g_real, sizeof g_vfs);
  g_vfs.zName = "failing-disk";
  // SQLite allocates this many bytes per file: the shim plus the real file behind it.
  g_vfs.szOsFile = int(sizeof(ShimFile)) + g_real->szOsFile;
  g_vfs.xOpen = Open;
  g_vfs.pNext = nullptr;
  sqlite3_vfs_register(&g_vfs, 1);
}

FailingDisk::~FailingDisk() {
  // The switches outlive the object, so they are reset for the next one.
  Heal();
  OnlyFilesNamed(nullptr);
  sqlite3_vfs_unregister(&g_vfs);
  g_vfs.zName = nullptr;
}

void FailingDisk::FailWrites(int rc) {
  // Cancels a countdown still running, which would otherwise replace rc later.
  g_writesLeft = -1;
  g_writeError = rc;
}

void FailingDisk::FailWritesAfter(int n, int rc) {
  g_writeError = 0;
  g_failOnce = false;
  g_pendingError = rc;
  // Set last, so a write on another thread cannot start the countdown before its error is in
  // place.
  g_writesLeft = n;
}

void FailingDisk::FailOneWriteAfter(int n, int rc) {
  FailWritesAfter(n, rc);
  // Must follow the call, which clears the flag.
  g_failOnce = true;
}
void FailingDisk::ReadOnly(bool on) { g_readOnly = on; }

void FailingDisk::OnlyFilesNamed(const char* part) {
  std::lock_guard<std::mutex> lock(g_filterMu);
  g_filter = part ? part : "";
}
