#include "app/store/AccountLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "app/store/StorePaths.h"

std::string AccountLock::PathFor(const std::string& user) { return UserFolderPath(user) + "/session.lock"; }

AccountLock::Result AccountLock::Take(const std::string& user, int* holderPid) {
  if (holderPid) *holderPid = 0;
  if (fd_ >= 0 && user == user_) return kTaken;
  Release();
  if (user.empty() || !IsSafeUserName(user.c_str()) || !EnsureUserFolder(user)) return kNoLock;
  const std::string path = NativePath(PathFor(user));
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return kNoLock;
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    const bool held = errno == EWOULDBLOCK;
    if (held && holderPid) {
      char buf[32] = {0};
      const ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
      if (n > 0) *holderPid = std::atoi(buf);
    }
    ::close(fd);
    return held ? kHeld : kNoLock;
  }
  // The holder's process id, for the program that is refused.
  const std::string pid = std::to_string(int(::getpid())) + "\n";
  if (::ftruncate(fd, 0) == 0) {
    [[maybe_unused]] const ssize_t n = ::pwrite(fd, pid.data(), pid.size(), 0);
  }
  fd_ = fd;
  user_ = user;
  return kTaken;
}

void AccountLock::Release() {
  if (fd_ < 0) return;
  // The file stays (another program may be opening it); its lock goes.
  ::flock(fd_, LOCK_UN);
  ::close(fd_);
  fd_ = -1;
  user_.clear();
}
