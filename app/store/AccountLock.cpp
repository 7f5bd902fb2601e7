#include "app/store/AccountLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "app/store/StorePaths.h"

std::string AccountLock::PathFor(const std::string& user) { return UserFolderPath(user) + "/session.lock"; }

AccountLock::Result AccountLock::Take(const std::string& user, int* holderPid) {
  if (holderPid) *holderPid = 0;
  if (fd_ >= 0 && user == user_) return kTaken;
  Release();
  if (user.empty() || !IsSafeUserName(user.c_str())) return kNoLock;
  const bool folderThere = PathExists(UserFolderPath(user));
  if (!EnsureUserFolder(user)) return kNoLock;
  const std::string path = NativePath(PathFor(user));
  int fd = -1, rc = 0;
  // A program that gives up a login removes the file it locked: a lock
  // taken on a file no longer at the path is taken again on the new one.
  for (int attempt = 0; attempt < 8; ++attempt) {
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return kNoLock;
    do {
      rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    struct stat locked {}, named {};
    if (rc != 0 || (::fstat(fd, &locked) == 0 && ::stat(path.c_str(), &named) == 0 &&
                    locked.st_dev == named.st_dev && locked.st_ino == named.st_ino))
      break;
    ::close(fd);
    fd = -1;
  }
  if (fd < 0) return kNoLock;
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
  madeFolder_ = !folderThere;
  return kTaken;
}

void AccountLock::Abandon() {
  if (fd_ < 0) return;
  const std::string folder = UserFolderPath(user_);
  const bool madeFolder = madeFolder_;
  // Removed while still held, so that whoever locks it next finds it gone.
  ::unlink(NativePath(PathFor(user_)).c_str());
  Release();
  if (madeFolder) ::rmdir(NativePath(folder).c_str());
}

void AccountLock::Release() {
  if (fd_ < 0) return;
  // The file stays (another program may be opening it); its lock goes.
  ::flock(fd_, LOCK_UN);
  ::close(fd_);
  fd_ = -1;
  user_.clear();
  madeFolder_ = false;
}
