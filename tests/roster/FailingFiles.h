// Write-failure injection for the files the libraries write themselves
// (roster.db is a plain file, not a database): while a FailingFiles lives,
// the writes and the flushes to disk (fsync) of regular files under its
// folder can be told to fail with an error number — ENOSPC for a full
// disk, EIO for an I/O error — after an optional number of bytes that
// still go through (a write cut short). Other files, pipes and sockets are
// never touched. The test program's write and fsync are replaced for this
// (the roster tests export them, so the libraries' calls reach them). One
// at a time; any thread.
#pragma once

#include <cstddef>
#include <string>

class FailingFiles {
 public:
  explicit FailingFiles(const std::string& folder);
  ~FailingFiles();
  FailingFiles(const FailingFiles&) = delete;
  FailingFiles& operator=(const FailingFiles&) = delete;

  // Writes fail with error once `after` more bytes went through; 0 heals.
  void FailWrites(int error, size_t after = 0);
  // fsync fails with error; 0 heals.
  void FailSync(int error);
  void Heal() {
    FailWrites(0);
    FailSync(0);
  }
  // Writes refused so far.
  int Refused() const;
};
