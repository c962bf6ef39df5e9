// Directory creation for the directory keywords: the directory and every missing parent.
#include <vector>

#include "milieu2_impl.hpp"

namespace milieu2 {
namespace {

bool isDirectory(const std::string &path) {
  FILESTATUS3 st{};
  return TxQueryPathInfo(path.c_str(), FIL_STANDARD, &st, sizeof st) == NO_ERROR && (st.attrFile & FILE_DIRECTORY) != 0;
}

}  // namespace

// Existence is asked of the file system instead of by changing into each prefix, so no
// current directory changes even for a moment (concurrent callers in one process are safe)
// and a relative path's prefixes all stay relative to the same directory.
USHORT makeDirectories(const std::string &path) {
  if (path.empty()) return KLU_OK;
  if (isDirectory(path)) return KLU_OK;

  std::vector<std::string> parts;
  size_t i = 0;
  while (i <= path.size()) {
    size_t j = path.find('\\', i);
    if (j == std::string::npos) j = path.size();
    if (j > i) parts.push_back(path.substr(i, j - i));
    i = j + 1;
  }
  if (parts.empty()) return KLU_NO_DIRECTORY;  // only backslashes: a root that is not there

  std::string prefix;
  const std::string &first = parts[0];
  if (first.size() == 2 && first[1] == ':')
    prefix = first + "\\";  // the drive's root
  else if (path.compare(0, 2, "\\\\") == 0)
    prefix = "\\\\" + first;  // a network server: entered as it is, never made
  else if (path[0] == '\\')
    prefix = "\\" + first;
  else
    prefix = first;

  for (size_t k = 0;; ++k) {
    if (!isDirectory(prefix)) {
      TxCreateDir(prefix.c_str());
      if (!isDirectory(prefix)) return KLU_NO_DIRECTORY;
    }
    if (k + 1 == parts.size()) break;
    if (prefix.back() != '\\') prefix += '\\';
    prefix += parts[k + 1];
  }
  return KLU_OK;
}

}  // namespace milieu2
