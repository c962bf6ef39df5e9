// Files through handles and by name.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>

#include "tarvex/txfile.h"
#include "tvxcore.hpp"
#include "tvxfiles.hpp"
#include "tvxprocess.hpp"

namespace tvx {
namespace {

// Carries out the file API on host files. Calls by name turn the given path into a host path with
// resolvePath or resolveExisting, and calls by handle fetch a descriptor and its access rights
// from g_files through lookup(). TxOpen, TxClose, TxRead and TxWrite first hand device names and
// handles to the device functions. Share modes are held as locks on the host file itself, so they
// also work between processes. Delete, move and replace update the sidecar along with the file, to
// keep the layer's own data in step with the name.
struct OpenFile {
  int fd = -1;
  std::string host;
  bool canRead = false;
  bool canWrite = false;
};

std::mutex g_fileLock;
std::map<HFILE, OpenFile> g_files;
HFILE g_nextHandle = 0x100;

bool lookup(HFILE hf, OpenFile &out) {
  // Standard handles are not in g_files: their number is used directly as the host descriptor. The
  // empty host path marks them, so calls that need a path can refuse them.
  if (hf <= HF_STDERR) {
    out = OpenFile{static_cast<int>(hf), "", hf == HF_STDIN, hf != HF_STDIN};
    return true;
  }
  std::lock_guard<std::mutex> g(g_fileLock);
  auto it = g_files.find(hf);
  if (it == g_files.end()) return false;
  // The entry is copied out so that a slow read or write does not hold g_fileLock and stall the
  // other handles.
  out = it->second;
  return true;
}

// Byte offsets far beyond any real file, used as share-mode markers with OFD locks: an open
// holds read locks on the access it has and the access it denies; a new open tests for
// conflicting markers first.
constexpr off_t kShareBase = 0x7FFFFFFF00000000LL;
// The values are byte offsets from kShareBase, so kDenyWrite is the byte at kShareBase + 3.
// Processes that share files must agree on this numbering.
enum { kAccRead, kAccWrite, kDenyRead, kDenyWrite };

// Asks whether a write lock could be placed, without placing it. A write lock conflicts with the
// read locks of other opens but not with those of this same open. If the query itself fails, the
// marker counts as free.
bool markerHeld(int fd, int which) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = kShareBase + which;
  fl.l_len = 1;
  if (::fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
  return fl.l_type != F_UNLCK;
}

// A read lock lets several opens hold the same marker at once. It belongs to the open file
// description and goes away when that is closed, so no unlock call is needed.
void holdMarker(int fd, int which) {
  struct flock fl {};
  fl.l_type = F_RDLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = kShareBase + which;
  fl.l_len = 1;
  ::fcntl(fd, F_OFD_SETLK, &fl);
}

APIRET checkWritable(const Resolved &r) {
  if (hostAttributes(r.host) & FILE_READONLY) return ERROR_ACCESS_DENIED;
  return NO_ERROR;
}

}  // namespace

void toPacked(time_t t, FDATE &d, FTIME &tm) {
  struct tm lt {};
  localtime_r(&t, &lt);
  int year = lt.tm_year + 1900 - 1980;
  // The packed year covers 1980 to 2107 as 0 to 127; years outside are moved to the nearest end,
  // while month and day stay as they are.
  if (year < 0) year = 0;
  if (year > 127) year = 127;
  d.year = static_cast<USHORT>(year);
  d.month = static_cast<USHORT>(lt.tm_mon + 1);
  d.day = static_cast<USHORT>(lt.tm_mday);
  tm.hours = static_cast<USHORT>(lt.tm_hour);
  tm.minutes = static_cast<USHORT>(lt.tm_min);
  // Stored in steps of two seconds, so 59 becomes 29 and reads back as 58.
  tm.twosecs = static_cast<USHORT>(lt.tm_sec / 2);
}

time_t fromPacked(const FDATE &d, const FTIME &t) {
  struct tm lt {};
  // From a base of 1980 to the base of 1900 that struct tm uses: 2024 is stored as 44 and becomes
  // 124.
  lt.tm_year = d.year + 80;
  // A zero month or day is read as the first, since mktime would otherwise roll back into the
  // month or day before.
  lt.tm_mon = d.month ? d.month - 1 : 0;
  lt.tm_mday = d.day ? d.day : 1;
  lt.tm_hour = t.hours;
  lt.tm_min = t.minutes;
  lt.tm_sec = t.twosecs * 2;
  lt.tm_isdst = -1;
  return mktime(&lt);
}

void fillStatus(const struct stat &st, ULONG attrs, FILESTATUS3 &fs) {
  std::memset(&fs, 0, sizeof fs);
  toPacked(st.st_mtime, fs.fdateLastWrite, fs.ftimeLastWrite);
  toPacked(st.st_ctime, fs.fdateCreation, fs.ftimeCreation);
  toPacked(st.st_atime, fs.fdateLastAccess, fs.ftimeLastAccess);
  bool dir = S_ISDIR(st.st_mode);
  uint64_t size = dir ? 0 : static_cast<uint64_t>(st.st_size);
  // The field is 32 bits wide here, so larger files report 0xFFFFFFFF instead of a wrapped, small
  // size.
  fs.cbFile = size > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<ULONG>(size);
  // Rounds up to whole 4096-byte blocks: 5000 gives 8192, and 0 stays 0.
  uint64_t alloc = (size + 4095) / 4096 * 4096;
  fs.cbFileAlloc = alloc > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<ULONG>(alloc);
  fs.attrFile = attrs;
}

std::string handleHostPath(HFILE hf) {
  OpenFile f;
  return lookup(hf, f) ? f.host : std::string();
}

// Tests all conflicts before taking any marker, so a refusal leaves nothing held. Example: the
// first open writes and denies writing, so it holds kAccWrite and kDenyWrite; a second open for
// writing finds kDenyWrite and is refused. Share values other than the three deny modes deny
// nothing.
bool takeShareLocks(int fd, bool wantRead, bool wantWrite, ULONG shareMode) {
  ULONG share = shareMode & 0x70;
  bool denyRead = share == OPEN_SHARE_DENYREAD || share == OPEN_SHARE_DENYREADWRITE;
  bool denyWrite = share == OPEN_SHARE_DENYWRITE || share == OPEN_SHARE_DENYREADWRITE;
  if (wantRead && markerHeld(fd, kDenyRead)) return false;
  if (wantWrite && markerHeld(fd, kDenyWrite)) return false;
  if (denyRead && markerHeld(fd, kAccRead)) return false;
  if (denyWrite && markerHeld(fd, kAccWrite)) return false;
  if (wantRead) holdMarker(fd, kAccRead);
  if (wantWrite) holdMarker(fd, kAccWrite);
  if (denyRead) holdMarker(fd, kDenyRead);
  if (denyWrite) holdMarker(fd, kDenyWrite);
  return true;
}

}  // namespace tvx

using namespace tvx;

extern "C" {

APIRET TxOpen(PCSZ name, HFILE *phf, PULONG pulAction, ULONG cbInitial, ULONG attribute, ULONG openFlags,
              ULONG openMode) {
  if (!phf) return ERROR_INVALID_PARAMETER;
  *phf = 0;
  if (isDevicePath(name)) return openDevice(name, openMode, phf, pulAction);
  Resolved r;
  APIRET rc = resolvePath(name, r);
  if (rc) return rc;
  ULONG access = openMode & 0x7;
  if (access > OPEN_ACCESS_READWRITE) return ERROR_INVALID_ACCESS;
  bool wantRead = access != OPEN_ACCESS_WRITEONLY;
  bool wantWrite = access != OPEN_ACCESS_READONLY;
  ULONG action = 0;
  int flags = O_CLOEXEC | (access == OPEN_ACCESS_READONLY    ? O_RDONLY
                           : access == OPEN_ACCESS_WRITEONLY ? O_WRONLY
                                                             : O_RDWR);
  bool truncate = false;
  bool created = false;
  if (r.exists) {
    struct stat st {};
    // The mode from resolvePath saves a stat call; a link, or a mode of 0, still needs one to
    // learn what the name leads to.
    bool dir = r.mode && !S_ISLNK(r.mode) ? S_ISDIR(r.mode) : ::stat(r.host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    if (dir) return ERROR_ACCESS_DENIED;
    // The low four bits of openFlags say what to do with an existing file, the next four what to
    // do with a missing one.
    switch (openFlags & 0x0F) {
      case OPEN_ACTION_OPEN_IF_EXISTS: action = FILE_EXISTED; break;
      case OPEN_ACTION_REPLACE_IF_EXISTS:
        if (!wantWrite) return ERROR_ACCESS_DENIED;
        // Only noted here and not passed as O_TRUNC: the file must keep its contents if the share
        // check below refuses the open.
        truncate = true;
        action = FILE_TRUNCATED;
        break;
      default: return ERROR_OPEN_FAILED;
    }
    if (wantWrite && checkWritable(r)) return ERROR_ACCESS_DENIED;
  } else {
    if ((openFlags & 0xF0) != OPEN_ACTION_CREATE_IF_NEW) return ERROR_FILE_NOT_FOUND;
    // O_EXCL makes the open fail if someone else created the name after it was resolved, instead
    // of taking over that file.
    flags |= O_CREAT | O_EXCL;
    // Setting the initial size needs a writable descriptor, even when the caller asked for read
    // access. canWrite still follows the request, so TxWrite refuses.
    if (!wantWrite) flags = (flags & ~O_ACCMODE) | O_RDWR;
    created = true;
    action = FILE_CREATED;
  }
  // Write-only opens still open the host file for reading too: the share markers are
  // read locks, which need read access. The layer enforces the asked access itself.
  int fd = -1;
  if ((flags & O_ACCMODE) == O_WRONLY) fd = ::open(r.host.c_str(), (flags & ~O_ACCMODE) | O_RDWR, 0666);
  // Serves the other access modes, and is the second try for a write-only open when the host
  // refuses reading.
  if (fd < 0) fd = ::open(r.host.c_str(), flags, 0666);
  if (fd < 0) return errnoToApi(errno);
  if (!takeShareLocks(fd, wantRead, wantWrite, openMode)) {
    ::close(fd);
    // Removes just a file that this call made; one that existed before stays.
    if (created) ::unlink(r.host.c_str());
    return ERROR_SHARING_VIOLATION;
  }
  if (truncate || created) {
    if (::ftruncate(fd, static_cast<off_t>(cbInitial)) != 0) {
      // Saved first, because close may overwrite errno.
      int e = errno;
      ::close(fd);
      return errnoToApi(e);
    }
    // A replaced file keeps the attributes it had and gains the requested ones; a created file
    // gets the requested ones alone. The directory bit is masked out in both cases.
    if (truncate) setHostAttributes(r.host, (hostAttributes(r.host) & ~FILE_DIRECTORY) | (attribute & ~FILE_DIRECTORY));
    if (created) setHostAttributes(r.host, attribute & ~FILE_DIRECTORY);
  }
  OpenFile f;
  f.fd = fd;
  f.host = r.host;
  f.canRead = wantRead;
  f.canWrite = wantWrite;
  std::lock_guard<std::mutex> g(g_fileLock);
  HFILE h;
  do {
    h = g_nextHandle++;
    // After the counter wraps around, it starts again at 0x100, clear of the standard handles. The
    // loop then skips numbers that are still open.
    if (g_nextHandle < 0x100) g_nextHandle = 0x100;
  } while (g_files.count(h));
  g_files[h] = f;
  *phf = h;
  if (pulAction) *pulAction = action;
  return NO_ERROR;
}

APIRET TxClose(HFILE hf) {
  if (hf <= HF_STDERR) return NO_ERROR;
  if (isDeviceHandle(hf)) return closeDevice(hf);
  int fd;
  {
    std::lock_guard<std::mutex> g(g_fileLock);
    auto it = g_files.find(hf);
    if (it == g_files.end()) return ERROR_INVALID_HANDLE;
    fd = it->second.fd;
    // The entry goes before the descriptor is closed, so a second TxClose finds no handle and
    // cannot close a descriptor number the host has since given out again. Closing also drops the
    // share markers.
    g_files.erase(it);
  }
  ::close(fd);
  return NO_ERROR;
}

APIRET TxRead(HFILE hf, PVOID buffer, ULONG cb, PULONG pcbActual) {
  if (pcbActual) *pcbActual = 0;
  if (isDeviceHandle(hf)) return readDevice(hf, buffer, cb, pcbActual);
  OpenFile f;
  if (!lookup(hf, f)) return ERROR_INVALID_HANDLE;
  if (!f.canRead) return ERROR_ACCESS_DENIED;
  if (!buffer && cb) return ERROR_INVALID_PARAMETER;
  // A host read may return less than asked, so the loop goes on until the buffer is full or the
  // file ends. At the end of the file the result is NO_ERROR with a count of 0.
  size_t done = 0;
  while (done < cb) {
    ssize_t n = ::read(f.fd, static_cast<char *>(buffer) + done, cb - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // An error after some data still reports the bytes already placed in the buffer.
      if (pcbActual) *pcbActual = static_cast<ULONG>(done);
      return errnoToApi(errno);
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
    // Standard input returns after one read, so a typed line reaches the caller without waiting
    // for the buffer to fill.
    if (hf == HF_STDIN) break;
  }
  if (pcbActual) *pcbActual = static_cast<ULONG>(done);
  return NO_ERROR;
}

APIRET TxWrite(HFILE hf, const void *buffer, ULONG cb, PULONG pcbActual) {
  if (pcbActual) *pcbActual = 0;
  if (isDeviceHandle(hf)) return writeDevice(hf, buffer, cb, pcbActual);
  OpenFile f;
  if (!lookup(hf, f)) return ERROR_INVALID_HANDLE;
  if (!f.canWrite) return ERROR_ACCESS_DENIED;
  if (!buffer && cb) return ERROR_INVALID_PARAMETER;
  size_t done = 0;
  // A host write may take just part of the data; the loop sends the rest from where it stopped.
  while (done < cb) {
    ssize_t n = ::write(f.fd, static_cast<const char *>(buffer) + done, cb - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (pcbActual) *pcbActual = static_cast<ULONG>(done);
      return errnoToApi(errno);
    }
    done += static_cast<size_t>(n);
  }
  if (pcbActual) *pcbActual = static_cast<ULONG>(done);
  return NO_ERROR;
}

APIRET TxSetFilePtr(HFILE hf, LONG offset, ULONG origin, PULONG pulNew) {
  OpenFile f;
  if (!lookup(hf, f)) return ERROR_INVALID_HANDLE;
  int whence = origin == FILE_BEGIN ? SEEK_SET : origin == FILE_CURRENT ? SEEK_CUR : origin == FILE_END ? SEEK_END : -1;
  if (whence < 0) return ERROR_INVALID_FUNCTION;
  off_t target = offset;
  if (whence == SEEK_SET) {
    // From the start no base is asked: one call, the position unchanged on a refusal.
    if (offset < 0) return ERROR_NEGATIVE_SEEK;
  } else {
    off_t cur = ::lseek(f.fd, 0, SEEK_CUR);
    off_t base = whence == SEEK_CUR ? cur : ::lseek(f.fd, 0, SEEK_END);
    // Finding the end has already moved the position, so a refusal must put it back. With a size
    // of 100, FILE_END and -120 give -20: the position returns to cur and the call fails.
    if (base + offset < 0) {
      ::lseek(f.fd, cur, SEEK_SET);
      return ERROR_NEGATIVE_SEEK;
    }
    target += base;
  }
  off_t pos = ::lseek(f.fd, target, SEEK_SET);
  if (pos < 0) return ERROR_SEEK;
  if (pulNew) *pulNew = static_cast<ULONG>(pos);
  return NO_ERROR;
}

APIRET TxSetFileSize(HFILE hf, ULONG cb) {
  OpenFile f;
  if (!lookup(hf, f)) return ERROR_INVALID_HANDLE;
  if (!f.canWrite) return ERROR_ACCESS_DENIED;
  // Growing the file fills the new part with zeros, and the file position does not move either
  // way.
  return ::ftruncate(f.fd, static_cast<off_t>(cb)) == 0 ? NO_ERROR : errnoToApi(errno);
}

APIRET TxResetBuffer(HFILE hf) {
  OpenFile f;
  if (!lookup(hf, f)) return ERROR_INVALID_HANDLE;
  ::fsync(f.fd);
  return NO_ERROR;
}

APIRET TxQueryFileInfo(HFILE hf, ULONG level, PVOID info, ULONG cb) {
  if (level != FIL_STANDARD) return ERROR_INVALID_LEVEL;
  if (!info || cb < sizeof(FILESTATUS3)) return ERROR_BUFFER_OVERFLOW;
  OpenFile f;
  if (!lookup(hf, f)) return ERROR_INVALID_HANDLE;
  struct stat st {};
  if (::fstat(f.fd, &st) != 0) return errnoToApi(errno);
  fillStatus(st, f.host.empty() ? 0 : hostAttributes(f.host), *static_cast<FILESTATUS3 *>(info));
  return NO_ERROR;
}

static APIRET setInfo(const std::string &host, const FILESTATUS3 &fs) {
  const FDATE &d = fs.fdateLastWrite;
  const FTIME &t = fs.ftimeLastWrite;
  // A date and time that are all zero mean that the last-write time stays as it is.
  if (d.day || d.month || d.year || t.hours || t.minutes || t.twosecs) {
    struct timespec times[2];
    // UTIME_OMIT leaves the access time alone; tv_sec is then ignored.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = fromPacked(d, t);
    times[1].tv_nsec = 0;
    if (::utimensat(AT_FDCWD, host.c_str(), times, 0) != 0) return errnoToApi(errno);
  }
  // Runs whether or not a time was given, so a caller that wants to change just the time must pass
  // the current attributes in attrFile.
  if (!setHostAttributes(host, fs.attrFile)) return ERROR_ACCESS_DENIED;
  return NO_ERROR;
}

APIRET TxSetFileInfo(HFILE hf, ULONG level, const void *info, ULONG cb) {
  if (level != FIL_STANDARD) return ERROR_INVALID_LEVEL;
  if (!info || cb < sizeof(FILESTATUS3)) return ERROR_INVALID_PARAMETER;
  OpenFile f;
  if (!lookup(hf, f) || f.host.empty()) return ERROR_INVALID_HANDLE;
  return setInfo(f.host, *static_cast<const FILESTATUS3 *>(info));
}

APIRET TxQueryPathInfo(PCSZ path, ULONG level, PVOID info, ULONG cb) {
  if (level != FIL_STANDARD) return ERROR_INVALID_LEVEL;
  if (!info || cb < sizeof(FILESTATUS3)) return ERROR_BUFFER_OVERFLOW;
  Resolved r;
  APIRET rc = resolveExisting(path, r);
  if (rc) return rc;
  struct stat st {};
  if (::stat(r.host.c_str(), &st) != 0) return errnoToApi(errno);
  fillStatus(st, hostAttributes(r.host), *static_cast<FILESTATUS3 *>(info));
  return NO_ERROR;
}

APIRET TxSetPathInfo(PCSZ path, ULONG level, const void *info, ULONG cb) {
  if (level != FIL_STANDARD) return ERROR_INVALID_LEVEL;
  if (!info || cb < sizeof(FILESTATUS3)) return ERROR_INVALID_PARAMETER;
  Resolved r;
  APIRET rc = resolveExisting(path, r);
  if (rc) return rc;
  return setInfo(r.host, *static_cast<const FILESTATUS3 *>(info));
}

APIRET TxDelete(PCSZ path) {
  Resolved r;
  APIRET rc = resolveExisting(path, r);
  if (rc) return rc;
  ULONG a = hostAttributes(r.host);
  // The layer has to check this itself: the host's unlink goes by the rights on the parent
  // directory, not by the file's read-only state.
  if (a & (FILE_DIRECTORY | FILE_READONLY)) return ERROR_ACCESS_DENIED;
  if (::unlink(r.host.c_str()) != 0) return errnoToApi(errno);
  // Comes after the unlink, so a delete that fails leaves the file's side data in place.
  dropSidecar(r.host);
  return NO_ERROR;
}

APIRET TxMove(PCSZ oldPath, PCSZ newPath) {
  Resolved a, b;
  APIRET rc = resolveExisting(oldPath, a);
  if (rc) return rc;
  rc = resolvePath(newPath, b);
  if (rc) return rc;
  if (a.drive != b.drive) return ERROR_NOT_SAME_DEVICE;
  // Only a change of case may name the same entry again.
  if (b.exists && a.host != b.host) return ERROR_ACCESS_DENIED;
  std::string target = b.host;
  if (b.exists) {  // same entry, new case: the name as given
    auto slash = b.host.rfind('/');
    std::string given = newPath;
    auto bs = given.find_last_of("\\/:");
    // b.host carries the spelling found on disk, so renaming to it would change nothing. For
    // readme.txt renamed to C:\README.TXT, the directory part of b.host is kept and README.TXT is
    // appended.
    target = b.host.substr(0, slash + 1) + (bs == std::string::npos ? given : given.substr(bs + 1));
  }
  if (::rename(a.host.c_str(), target.c_str()) != 0) return errnoToApi(errno);
  moveSidecar(a.host, target);
  return NO_ERROR;
}

APIRET TxReplaceFile(PCSZ source, PCSZ target) {
  Resolved a, b;
  APIRET rc = resolveExisting(source, a);
  if (rc) return rc;
  rc = resolvePath(target, b);
  if (rc) return rc;
  if (a.drive != b.drive) return ERROR_NOT_SAME_DEVICE;
  if (hostAttributes(a.host) & FILE_DIRECTORY) return ERROR_ACCESS_DENIED;
  if (b.exists) {
    ULONG ta = hostAttributes(b.host);
    if (ta & (FILE_DIRECTORY | FILE_READONLY)) return ERROR_ACCESS_DENIED;
    // Must come before dropSidecar, which would otherwise discard the side data of the very file
    // that is to be kept.
    if (a.host == b.host) return NO_ERROR;
    dropSidecar(b.host);
  }
  // rename puts the source in place of the target in one step, so the target name does not go
  // missing in between.
  if (::rename(a.host.c_str(), b.host.c_str()) != 0) return errnoToApi(errno);
  moveSidecar(a.host, b.host);
  return NO_ERROR;
}

APIRET TxCopy(PCSZ source, PCSZ target, ULONG options) {
  Resolved s, t;
  APIRET rc = resolveExisting(source, s);
  if (rc) return rc;
  rc = resolvePath(target, t);
  if (rc) return rc;
  if (hostAttributes(s.host) & FILE_DIRECTORY) return ERROR_ACCESS_DENIED;
  if (t.exists) {
    if (!(options & DCPY_EXISTING)) return ERROR_ACCESS_DENIED;
    ULONG ta = hostAttributes(t.host);
    if (ta & (FILE_DIRECTORY | FILE_READONLY)) return ERROR_ACCESS_DENIED;
    // Opening the target with O_TRUNC would empty the source before a byte was read.
    if (t.host == s.host) return ERROR_SHARING_VIOLATION;
  }
  int in = ::open(s.host.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return errnoToApi(errno);
  int out = ::open(t.host.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (out < 0) {
    int e = errno;
    ::close(in);
    return errnoToApi(e);
  }
  char buf[65536];
  APIRET result = NO_ERROR;
  for (;;) {
    ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      result = errnoToApi(errno);
      break;
    }
    if (n == 0) break;
    ssize_t off = 0;
    while (off < n) {
      ssize_t w = ::write(out, buf + off, static_cast<size_t>(n - off));
      if (w < 0) {
        if (errno == EINTR) continue;
        result = errnoToApi(errno);
        break;
      }
      off += w;
    }
    // The break in the write loop leaves just that loop; this one ends the copy.
    if (result) break;
  }
  struct stat st {};
  ::fstat(in, &st);
  ::close(in);
  // Some hosts report a failed write as late as close, so its result counts as part of the copy.
  if (::close(out) != 0 && !result) result = errnoToApi(errno);
  // A failed copy leaves no partial target. This also removes a target that existed before, whose
  // contents O_TRUNC had already discarded.
  if (result) {
    ::unlink(t.host.c_str());
    return result;
  }
  // Set after the last write, which would move the time again. The source's write time is carried
  // over, and the access time is left alone.
  struct timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
  ::utimensat(AT_FDCWD, t.host.c_str(), times, 0);
  setHostAttributes(t.host, hostAttributes(s.host));
  return NO_ERROR;
}

APIRET TxCreateDir(PCSZ path) {
  Resolved r;
  APIRET rc = resolvePath(path, r);
  if (rc) return rc;
  if (r.exists) return ERROR_ACCESS_DENIED;
  if (::mkdir(r.host.c_str(), 0777) != 0) return errnoToApi(errno);
  return NO_ERROR;
}

APIRET TxDeleteDir(PCSZ path) {
  Resolved r;
  APIRET rc = resolveExisting(path, r);
  // Directory calls report a missing name as a missing path; a name that turns out to be a file
  // gets the same code below.
  if (rc) return rc == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : rc;
  if (!(hostAttributes(r.host) & FILE_DIRECTORY)) return ERROR_PATH_NOT_FOUND;
  if (hostAttributes(r.host) & FILE_READONLY) return ERROR_ACCESS_DENIED;
  // The layer's own sidecar goes with the directory when it is all that is left.
  std::string side = r.host + "/.tvxmeta";
  ::rmdir(side.c_str());
  // rmdir removes empty directories only, here and for .tvxmeta above, so anything left inside
  // turns into an error code and stays.
  if (::rmdir(r.host.c_str()) != 0) return errnoToApi(errno);
  return NO_ERROR;
}

APIRET TxSetPathEA(PCSZ path, PCSZ eaName, const void *value, ULONG cbValue) {
  if (!eaName || !*eaName || (cbValue && !value)) return ERROR_INVALID_PARAMETER;
  Resolved r;
  APIRET rc = resolveExisting(path, r);
  if (rc) return rc;
  // A length of zero removes the attribute, which is why value may be null in that case.
  if (cbValue == 0) return hostRemoveEA(r.host, eaName) ? NO_ERROR : ERROR_ACCESS_DENIED;
  // The length is passed along, so a value may contain zero bytes.
  return hostSetEA(r.host, eaName, std::string(static_cast<const char *>(value), cbValue)) ? NO_ERROR
                                                                                           : ERROR_ACCESS_DENIED;
}

APIRET TxSetFileEA(HFILE hf, PCSZ eaName, const void *value, ULONG cbValue) {
  if (!eaName || !*eaName || (cbValue && !value)) return ERROR_INVALID_PARAMETER;
  std::string host = handleHostPath(hf);
  // An empty path covers both a handle that is not open and the standard handles, which have no
  // name to attach an attribute to.
  if (host.empty()) return ERROR_INVALID_HANDLE;
  if (cbValue == 0) return hostRemoveEA(host, eaName) ? NO_ERROR : ERROR_ACCESS_DENIED;
  return hostSetEA(host, eaName, std::string(static_cast<const char *>(value), cbValue)) ? NO_ERROR
                                                                                         : ERROR_ACCESS_DENIED;
}

APIRET TxQueryPathEA(PCSZ path, PCSZ eaName, PVOID buffer, PULONG pcb) {
  if (!eaName || !pcb) return ERROR_INVALID_PARAMETER;
  Resolved r;
  APIRET rc = resolveExisting(path, r);
  if (rc) return rc;
  auto v = hostGetEA(r.host, eaName);
  // A missing attribute is not an error: the caller gets NO_ERROR and a length of 0.
  if (!v) {
    *pcb = 0;
    return NO_ERROR;
  }
  // On entry pcb holds the buffer size, on return the value's size. A 10-byte value with room for
  // 4 sets it to 10 and copies nothing, so a caller can pass a null buffer first to learn the
  // size.
  if (!buffer || *pcb < v->size()) {
    *pcb = static_cast<ULONG>(v->size());
    return ERROR_BUFFER_OVERFLOW;
  }
  std::memcpy(buffer, v->data(), v->size());
  *pcb = static_cast<ULONG>(v->size());
  return NO_ERROR;
}

}  // extern "C"
