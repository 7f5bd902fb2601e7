// Write-failure injection for the stores: while a FailingDisk lives, every
// SQLite file opened afterwards goes through a shim over the system's VFS
// that can be told to fail its writes (a full disk, an I/O error) or its
// opens for writing (a folder that cannot be written). Files already open
// keep the shim until they close. One at a time; any thread.
#pragma once

#include <sqlite3.h>

class FailingDisk {
 public:
  FailingDisk();
  ~FailingDisk();
  FailingDisk(const FailingDisk&) = delete;
  FailingDisk& operator=(const FailingDisk&) = delete;

  // Every write answers rc (SQLITE_FULL, SQLITE_IOERR_WRITE, ...); 0 heals.
  void FailWrites(int rc);
  // The next n writes go through, every one after them answers rc: a disk
  // that fills up (or starts failing) in the middle of a save.
  void FailWritesAfter(int n, int rc);
  // The next n writes go through, the one after them answers rc, and the
  // disk works again: a passing I/O error in the middle of a save.
  void FailOneWriteAfter(int n, int rc);
  // Opening a file for writing answers SQLITE_CANTOPEN (and writes fail as
  // SQLITE_READONLY); false heals.
  void ReadOnly(bool on);
  void Heal() {
    FailWrites(0);
    ReadOnly(false);
  }
  // Only files opened afterwards whose name contains part fail (empty: all).
  void OnlyFilesNamed(const char* part);
};
