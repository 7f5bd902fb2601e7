// One login per account among the programs that share a data folder: the
// program that logs an account in holds "<data>/<user>/session.lock" with an
// exclusive flock for as long as the session lasts, and writes its process
// id into it, so that another program refused the account can tell which
// program holds it. The lock goes with the program (a program that dies
// leaves a file that nobody holds). UI thread only.
#pragma once

#include <string>

class AccountLock {
 public:
  enum Result {
    kTaken,   // this program holds the account's lock now
    kHeld,    // another program holds it
    kNoLock,  // the lock file cannot be had (no folder, a read-only disk)
  };

  AccountLock() = default;
  AccountLock(const AccountLock&) = delete;
  AccountLock& operator=(const AccountLock&) = delete;
  ~AccountLock() { Release(); }

  // Takes the lock of user; a lock held here for another user goes first,
  // and the one already held for this user stays. On kHeld, holderPid is
  // the holder's process id (0 when it wrote none).
  Result Take(const std::string& user, int* holderPid = nullptr);
  void Release();
  // The login the lock was taken for did not happen: releases it and
  // removes what Take made for it, the lock file, and the user's folder
  // when Take made that and it is still empty.
  void Abandon();
  // The user whose lock is held here, empty when none.
  const std::string& User() const { return user_; }

  static std::string PathFor(const std::string& user);

 private:
  int fd_ = -1;
  std::string user_;
  bool madeFolder_ = false;  // Take made the user's folder
};
