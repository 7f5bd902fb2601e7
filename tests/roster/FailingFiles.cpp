/*
 * Puts its own write and fsync in front of the next definitions that dlsym finds, and passes calls
 * on to them until a live FailingFiles has set an error. The object's methods fill the shared
 * globals. The two replacements look at atomics first without the lock, then take g_mu and read
 * the error again before they test the descriptor, so unarmed calls stay cheap.
 */
#include "tests/roster/FailingFiles.h"

#include <dlfcn.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

std::mutex g_mu;            // guards g_folder, g_budget
std::string g_folder;       // "" while no FailingFiles lives
size_t g_budget = 0;        // bytes that still go through before writes fail
std::atomic<bool> g_armed{false};
std::atomic<int> g_writeError{0};
std::atomic<int> g_syncError{0};
std::atomic<int> g_refused{0};

// A regular file under the folder.
bool Watched(int fd, const std::string& folder) {
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  char link[64], path[PATH_MAX];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = ::readlink(link, path, sizeof path - 1);
  if (n <= 0) return false;
  path[n] = '\0';
  // The added slash keeps siblings out: for folder /tmp/a, /tmp/a/f matches and /tmp/ab/f does
  // not.
  return std::string(path).rfind(folder + "/", 0) == 0;
}

template <typename F>
F Next(const char* name) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" ssize_t write(int fd, const void* buf, size_t n) {
  using Fn = ssize_t (*)(int, const void*, size_t);
  static const Fn real = Next<Fn>("write");
  if (g_armed.load() && g_writeError.load() != 0) {
    std::lock_guard<std::mutex> lock(g_mu);
    if (const int error = g_writeError.load(); error != 0 && Watched(fd, g_folder)) {
      if (g_budget == 0) {
        ++g_refused;
        errno = error;
        return -1;
      }
      // With a budget of 10, a write of 25 sends 10 bytes and returns 10; the caller's next write,
      // for the other 15, gets -1.
      const size_t part = n < g_budget ? n : g_budget;
      const ssize_t done = real(fd, buf, part);
      if (done > 0) g_budget -= size_t(done);
      return done;
    }
  }
  return real(fd, buf, n);
}

extern "C" int fsync(int fd) {
  using Fn = int (*)(int);
  static const Fn real = Next<Fn>("fsync");
  if (g_armed.load()) {
    std::lock_guard<std::mutex> lock(g_mu);
    if (const int error = g_syncError.load(); error != 0 && Watched(fd, g_folder)) {
      ++g_refused;
      errno = error;
      return -1;
    }
  }
  return real(fd);
}

FailingFiles::FailingFiles(const std::string& folder) {
  char resolved[PATH_MAX];
  std::lock_guard<std::mutex> lock(g_mu);
  // The links in /proc show resolved paths, so a folder reached through a symlink has to be
  // resolved too, or nothing would match.
  g_folder = ::realpath(folder.c_str(), resolved) ? resolved : folder;
  g_refused = 0;
  g_armed = true;
}

FailingFiles::~FailingFiles() {
  std::lock_guard<std::mutex> lock(g_mu);
  g_armed = false;
  g_writeError = 0;
  g_syncError = 0;
  g_folder.clear();
}

void FailingFiles::FailWrites(int error, size_t after) {
  std::lock_guard<std::mutex> lock(g_mu);
  g_budget = after;
  g_writeError = error;
}

void FailingFiles::FailSync(int error) { g_syncError = error; }

int FailingFiles::Refused() const { return g_refused.load(); }
