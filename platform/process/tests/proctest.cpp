/*
 * Runs the tests' child program synchronously and hands back its result codes; the capturing
 * variant wraps the plain one in a temporary redirection of descriptor 1.
 */
#include "proctest.hpp"

#include <fcntl.h>
#include <unistd.h>

#include "tvxtest.hpp"

namespace proctest {

std::string helper() { return tvxtest::buildPath("tests/tvx_proc_helper"); }

RESULTCODES runHelper(const std::vector<std::string> &args, APIRET *rcOut) {
  std::vector<std::string> all{helper()};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<const char *> argv;
  for (auto &a : all) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  // Both fields start as 0xDEAD, so a start that stores no result is not mistaken for exit code 0.
  RESULTCODES rc{0xDEAD, 0xDEAD};
  APIRET r = TxExecPgm(nullptr, 0, EXEC_SYNC, argv.data(), nullptr, &rc, all[0].c_str());
  if (rcOut) *rcOut = r;
  return rc;
}

RESULTCODES runHelperCapture(const std::vector<std::string> &args, std::string &out) {
  // The child inherits standard output: point it at a file for the run.
  char tmpl[] = "/tmp/tvxproc-outXXXXXX";
  int fd = ::mkstemp(tmpl);
  // Needed to restore standard output afterwards; the flush before the switch keeps earlier
  // buffered text out of the file.
  int saved = ::dup(1);
  ::fflush(stdout);
  ::dup2(fd, 1);
  RESULTCODES rc = runHelper(args);
  ::fflush(stdout);
  ::dup2(saved, 1);
  ::close(saved);
  out.clear();
  ::lseek(fd, 0, SEEK_SET);
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  ::close(fd);
  ::unlink(tmpl);
  return rc;
}

}  // namespace proctest
