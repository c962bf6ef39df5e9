// Tables that every process of a root maps from one file under run/ (the named mutexes', the
// shared memory blocks'), and the file lock that serialises their changes between processes.
#pragma once

#include <cstddef>
#include <string>

namespace tvx {

// Holds an exclusive flock on the file for a scope; a negative descriptor holds nothing.
// Waits however long another process holds it; a signal does not end the wait.
class FileLock {
 public:
  explicit FileLock(int fd);
  ~FileLock();
  FileLock(const FileLock &) = delete;
  FileLock &operator=(const FileLock &) = delete;

 private:
  int fd_;
};

// Opens the table file at path (made when missing), grows it to at least size bytes under its
// lock, and maps its first size bytes shared. On success *fd is the open file, kept for the
// table's lock; nullptr on failure, with nothing left open. The caller fills a new table
// (all zeros) under FileLock.
void *mapTableFile(const std::string &path, size_t size, int *fd);

}  // namespace tvx
