// KLUSEARCHPATH: a file along the current directory, a path list (or an environment
// variable's list) and the LOCAL level tree under REMOTE, resumable behind a previous hit.
#include <cstring>
#include <string_view>
#include <vector>

#include "milieu2_impl.hpp"

namespace milieu2 {
namespace {

constexpr size_t kListMax = 4095;      // characters of the search list (4,096-byte buffer)
constexpr size_t kTreeMax = 1023;      // characters of the level tree (1,024-byte buffer)
constexpr size_t kCurDirBuffer = 511;  // the current directory
constexpr size_t kVariableMax = 255;   // characters of a variable's name
constexpr size_t kCandidateMax = 254;  // characters of one candidate (255-byte buffer)

const char *const kLevels[] = {"SERVER", "DOMAIN", "COUPLET", "SITE", "COMPLEX", "REGION"};

bool isRoot(std::string_view dir) { return dir.size() == 3 && dir[1] == ':' && dir[2] == '\\'; }

// A directory as it is compared: upper case, without a trailing backslash unless a root's.
std::string comparable(std::string dir) {
  upper(dir);
  if (dir.size() > 1 && dir.back() == '\\' && !isRoot(dir)) dir.pop_back();
  return dir;
}

// Directories in search order, each once, upper-cased. The text they make ("A;B;...;")
// stays within a capacity: the list is cut at the first whole directory that does not fit.
class DirList {
 public:
  explicit DirList(size_t capacity) : capacity_(capacity) {}

  void addAll(std::string_view text) {
    while (!text.empty()) {
      const size_t semi = text.find(';');
      add(text.substr(0, semi));
      text = semi == std::string_view::npos ? std::string_view() : text.substr(semi + 1);
    }
  }
  void addAll(const DirList &other) {
    for (const auto &d : other.dirs_) add(d);
  }
  void add(std::string_view piece) {
    if (piece.empty() || full_) return;
    std::string dir(piece);
    upper(dir);
    const std::string key = comparable(dir);
    for (const auto &d : dirs_)
      if (comparable(d) == key) return;
    if (chars_ + dir.size() + 1 > capacity_) {
      full_ = true;
      return;
    }
    chars_ += dir.size() + 1;
    dirs_.push_back(std::move(dir));
  }
  const std::vector<std::string> &dirs() const { return dirs_; }

 private:
  size_t capacity_;
  size_t chars_ = 0;
  bool full_ = false;
  std::vector<std::string> dirs_;
};

// The directory of a previous hit: as many trailing components removed as the file name
// has (1 plus its backslashes after the first character); a drive root keeps its backslash.
std::string previousDirectory(const std::string &previous, const char *file) {
  size_t count = 1;
  for (const char *p = file + 1; *p; ++p)
    if (*p == '\\') ++count;
  std::string dir = previous;
  for (size_t i = 0; i < count; ++i) {
    const size_t slash = dir.rfind('\\');
    if (slash == std::string::npos) break;
    dir.erase(slash + 1);
    if (!isRoot(dir)) dir.pop_back();
  }
  return comparable(dir);
}

bool currentDirectory(std::string &out) {
  ULONG drive = 0, map = 0;
  if (TxQueryCurrentDisk(&drive, &map) != NO_ERROR || drive < 1 || drive > 26) return false;
  char dir[kCurDirBuffer];
  ULONG cb = sizeof dir - 3;
  if (TxQueryCurrentDir(0, dir, &cb) != NO_ERROR) return false;
  out = std::string(1, static_cast<char>('A' + drive - 1)) + ":\\" + dir;
  return true;
}

// The level tree under REMOTE; false when REMOTE cannot be determined.
bool levelTree(DirList &tree) {
  char remote[CCHMAXPATHCOMP];
  ULONG len = sizeof remote;
  if (GETINFO("REMOTE", remote, &len) != KLU_OK) return false;
  std::string base(remote, len);
  if (base.empty() || base.back() != '\\') base += '\\';
  for (const char *level : kLevels) tree.add(base + "LOCAL\\" + level);
  return true;
}

// Whether a candidate names at least one normal file (not hidden, system or a directory).
bool namesFile(const std::string &candidate) {
  HDIR hdir = HDIR_CREATE;
  FILEFINDBUF3 entry{};
  ULONG count = 1;
  if (TxFindFirst(candidate.c_str(), &hdir, FILE_READONLY | FILE_ARCHIVED, &entry, sizeof entry, &count,
                  FIL_STANDARD) != NO_ERROR)
    return false;
  TxFindClose(hdir);
  return count >= 1;
}

}  // namespace
}  // namespace milieu2

using namespace milieu2;

extern "C" USHORT KLUSEARCHPATH(USHORT flags, const char *path, const char *file, const char *previous, char *result,
                                ULONG size) {
  if (result && size) result[0] = '\0';
  // A file name or previous hit that no candidate buffer could hold finds nothing.
  if (!file || !*file || std::strlen(file) > kCandidateMax) return KLU_SEARCH_NOT_FOUND;
  const bool resume = previous && *previous;
  if (resume && std::strlen(previous) > kCandidateMax) return KLU_SEARCH_NOT_FOUND;
  const std::string previousDir = resume ? previousDirectory(previous, file) : std::string();

  USHORT code = KLU_SEARCH_FOUND;
  DirList list(kListMax);
  if (flags & KLU_SEARCH_CUR_DIRECTORY) {
    std::string cur;
    if (currentDirectory(cur)) list.add(cur);
  }

  const bool withTree = (flags & (KLU_SEARCH_INCLUDE_LOCAL | KLU_SEARCH_LOCAL_ONLY | KLU_SEARCH_LOCAL_FIRST)) != 0;
  DirList tree(kTreeMax);
  if (withTree) {
    if (!levelTree(tree)) code = KLU_SEARCH_NO_REMOTE;
    if (flags & KLU_SEARCH_LOCAL_FIRST) list.addAll(tree);
  }

  if (code == KLU_SEARCH_FOUND && !(flags & KLU_SEARCH_LOCAL_ONLY)) {
    if (flags & KLU_SEARCH_ENVIRONMENT) {
      std::string name(path ? path : "");
      if (name.size() > kVariableMax) name.resize(kVariableMax);
      upper(name);
      PCSZ value = nullptr;
      if (!name.empty() && TxScanEnv(name.c_str(), &value) == NO_ERROR && value)
        list.addAll(value);
      else
        code = KLU_SEARCH_NO_VARIABLE;
    } else if (path) {
      list.addAll(path);
    }
  }

  if (code == KLU_SEARCH_FOUND && withTree && !(flags & KLU_SEARCH_LOCAL_FIRST)) list.addAll(tree);

  const auto &dirs = list.dirs();
  size_t start = 0;
  if (resume) {
    for (size_t i = 0; i < dirs.size(); ++i)
      if (comparable(dirs[i]) == previousDir) {
        start = i + 1;
        break;
      }
  }

  const bool fileFromRoot = file[0] == '\\';
  for (size_t i = start; i < dirs.size(); ++i) {
    std::string candidate = dirs[i];
    if (candidate.back() != '\\' && !fileFromRoot) candidate += '\\';
    candidate += file;
    if (candidate.size() > kCandidateMax) continue;
    upper(candidate);
    if (!namesFile(candidate)) continue;

    lower(candidate);
    if (result && size) {
      const size_t n = std::min<size_t>(candidate.size(), size - 1);
      std::memcpy(result, candidate.data(), n);
      result[n] = '\0';
    }
    return candidate.size() >= size ? KLU_SEARCH_CUT : code;
  }
  return KLU_SEARCH_NOT_FOUND;
}
