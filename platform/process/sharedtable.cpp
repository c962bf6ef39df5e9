#include "sharedtable.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tvx {

FileLock::FileLock(int fd) : fd_(fd) {
  while (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {}
}

FileLock::~FileLock() {
  if (fd_ >= 0) ::flock(fd_, LOCK_UN);
}

void *mapTableFile(const std::string &path, size_t size, int *fd) {
  int f = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (f < 0) return nullptr;
  {
    // Two processes that make the file at once: one grows it, the other finds it grown.
    FileLock lock(f);
    struct stat sb {};
    if (::fstat(f, &sb) != 0 ||
        (static_cast<size_t>(sb.st_size) < size && ::ftruncate(f, static_cast<off_t>(size)) != 0)) {
      ::close(f);
      return nullptr;
    }
  }
  void *p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, f, 0);
  if (p == MAP_FAILED) {
    ::close(f);
    return nullptr;
  }
  *fd = f;
  return p;
}

}  // namespace tvx
