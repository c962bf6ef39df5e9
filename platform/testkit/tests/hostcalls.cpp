// Scans sources for host headers and host calls (see hostcalls.hpp).
#include "hostcalls.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;

namespace hostcalls {
namespace {

// Headers that only a host program includes. The C and C++ standard headers stay open
// (strings, numbers, containers, FILE streams the layer opens) but for those that reach
// the host's threads, files or signals.
const char *const kHostHeaderPatterns[] = {
    R"(unistd\.h)",  R"(fcntl\.h)", R"(sys/.*)",       R"(pthread\.h)", R"(dirent\.h)", R"(dlfcn\.h)",
    R"(signal\.h)",  R"(csignal)",  R"(termios\.h)",   R"(poll\.h)",    R"(spawn\.h)",  R"(netdb\.h)",
    R"(netinet/.*)", R"(arpa/.*)",  R"(semaphore\.h)", R"(sched\.h)",   R"(pwd\.h)",    R"(wait\.h)",
    R"(syslog\.h)",  R"(thread)",   R"(filesystem)",   R"(fstream)",    R"(X11/.*)",    R"(linux/.*)",
};

// Functions that are host calls wherever they stand (bare, std:: or :: qualified).
const char *const kHostCalls[] = {
    "fopen",        "freopen",       "fdopen",        "popen",       "pclose",   "tmpfile",  "tmpnam",
    "mkstemp",      "getenv",        "secure_getenv", "setenv",      "unsetenv", "putenv",   "system",
    "gettimeofday", "clock_gettime", "localtime",     "localtime_r", "gmtime",   "gmtime_r", "usleep",
    "nanosleep",    "fork",          "vfork",         "execv",       "execve",   "execvp",   "execl",
    "execlp",       "dlopen",        "dlsym",         "isatty",      "getcwd",   "chdir",    "opendir",
    "readdir",      "unlink",        "rmdir",         "mkdir",       "getpid",   "kill",     "mmap",
};

// Names too common for methods of the system's own classes to catch bare: a host call
// only when written std::name( or ::name( (the host headers are refused anyway).
const char *const kQualifiedHostCalls[] = {
    "open", "close", "read",  "write",  "stat",  "lseek", "ioctl", "remove", "rename",
    "time", "clock", "sleep", "signal", "raise", "exit",  "_exit", "abort",
};

// Host facilities of the C++ library.
const char *const kHostTypes[] = {
    "std::thread",   "std::jthread", "std::this_thread", "std::filesystem", "std::ifstream",
    "std::ofstream", "std::fstream", "system_clock",     "steady_clock",    "high_resolution_clock",
};

std::string alternatives(const char *const *names, size_t n) {
  std::string alt;
  for (size_t i = 0; i < n; ++i) {
    if (i) alt += '|';
    alt += names[i];
  }
  return alt;
}

const std::regex &headerRegex() {
  static const std::regex re("^\\s*#\\s*include\\s*<(" +
                             alternatives(kHostHeaderPatterns, std::size(kHostHeaderPatterns)) + ")>");
  return re;
}

const std::regex &callRegex() {
  // Not after '.', '->' or a class's '::' (a method), nor after an identifier character.
  static const std::regex re("(^|[^\\w.>:]|std::|[^\\w]::)(" + alternatives(kHostCalls, std::size(kHostCalls)) +
                             ")\\s*\\(");
  return re;
}

const std::regex &qualifiedCallRegex() {
  static const std::regex re("(std::|(^|[^\\w])::)(" +
                             alternatives(kQualifiedHostCalls, std::size(kQualifiedHostCalls)) + ")\\s*\\(");
  return re;
}

const std::regex &typeRegex() {
  static const std::regex re("(^|[^\\w])(" + alternatives(kHostTypes, std::size(kHostTypes)) + ")\\b");
  return re;
}

// The text of each line with comments and the contents of string and character literals
// blanked out, so that neither counts.
std::vector<std::string> codeLines(const std::string &text) {
  std::vector<std::string> lines(1);
  bool block = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    char next = i + 1 < text.size() ? text[i + 1] : '\0';
    if (c == '\n') {
      lines.emplace_back();
      continue;
    }
    if (block) {
      if (c == '*' && next == '/') {
        block = false;
        ++i;
      }
      continue;
    }
    if (c == '/' && next == '*') {
      block = true;
      ++i;
      continue;
    }
    if (c == '/' && next == '/') {
      while (i + 1 < text.size() && text[i + 1] != '\n') ++i;
      continue;
    }
    if (c == 'R' && next == '"' &&
        (lines.back().empty() || !std::isalnum(static_cast<unsigned char>(lines.back().back())))) {
      // A raw string: R"delim( ... )delim".
      size_t open = text.find('(', i + 2);
      if (open == std::string::npos) break;
      std::string close = ")" + text.substr(i + 2, open - i - 2) + "\"";
      size_t end = text.find(close, open);
      if (end == std::string::npos) break;
      for (size_t k = i; k < end + close.size(); ++k)
        if (text[k] == '\n') lines.emplace_back();
      lines.back() += "\"\"";
      i = end + close.size() - 1;
      continue;
    }
    // An #include <...> line keeps its brackets; quotes open a literal.
    if (c == '"' || (c == '\'' && !(i > 0 && std::isxdigit(static_cast<unsigned char>(text[i - 1])) &&
                                    std::isxdigit(static_cast<unsigned char>(next))))) {
      lines.back() += c;
      for (++i; i < text.size() && text[i] != c && text[i] != '\n'; ++i)
        if (text[i] == '\\') ++i;
      lines.back() += c;
      if (i < text.size() && text[i] == '\n') lines.emplace_back();
      continue;
    }
    lines.back() += c;
  }
  return lines;
}

bool isSource(const fs::path &p) {
  static const char *const kExt[] = {".c", ".cc", ".cpp", ".cxx", ".h", ".hh", ".hpp", ".hxx", ".ipp"};
  std::string ext = p.extension().string();
  return std::find(std::begin(kExt), std::end(kExt), ext) != std::end(kExt);
}

}  // namespace

bool allowed(const std::string &relPath) {
  if (relPath.rfind("platform/", 0) == 0 || relPath.rfind("fuzz/", 0) == 0) return true;
  std::string p = "/" + relPath;
  return p.find("/tests/") != std::string::npos || p.find("/bench/") != std::string::npos;
}

std::vector<Finding> scanText(const std::string &relPath, const std::string &text) {
  std::vector<Finding> found;
  auto lines = codeLines(text);
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string &l = lines[i];
    const int lineNo = static_cast<int>(i + 1);
    std::smatch m;
    if (std::regex_search(l, m, headerRegex())) found.push_back({relPath, lineNo, "<" + m[1].str() + ">"});
    for (auto it = std::sregex_iterator(l.begin(), l.end(), callRegex()); it != std::sregex_iterator(); ++it)
      found.push_back({relPath, lineNo, (*it)[2].str()});
    for (auto it = std::sregex_iterator(l.begin(), l.end(), qualifiedCallRegex()); it != std::sregex_iterator(); ++it)
      found.push_back({relPath, lineNo, ((*it)[1].str().rfind("std", 0) == 0 ? "std::" : "::") + (*it)[3].str()});
    for (auto it = std::sregex_iterator(l.begin(), l.end(), typeRegex()); it != std::sregex_iterator(); ++it)
      found.push_back({relPath, lineNo, (*it)[2].str()});
  }
  return found;
}

std::vector<Finding> scanTree(const std::string &top) {
  std::vector<Finding> found;
  std::vector<std::string> files;
  fs::recursive_directory_iterator it(top, fs::directory_options::skip_permission_denied), end;
  for (; it != end; ++it) {
    const fs::path &p = it->path();
    if (it->is_directory()) {
      std::string name = p.filename().string();
      if ((!name.empty() && name[0] == '.') || fs::exists(p / "CMakeCache.txt")) it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file() || !isSource(p)) continue;
    std::string rel = fs::relative(p, top).generic_string();
    if (!allowed(rel)) files.push_back(rel);
  }
  std::sort(files.begin(), files.end());
  for (const auto &rel : files) {
    std::ifstream in(fs::path(top) / rel, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    auto f = scanText(rel, ss.str());
    found.insert(found.end(), f.begin(), f.end());
  }
  return found;
}

}  // namespace hostcalls
