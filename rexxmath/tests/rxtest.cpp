#include "rxtest.hpp"

#include <locale.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>

namespace numfuncs_test {

bool switchToCommaLocale(const std::string &dir) {
  std::filesystem::create_directories(dir);
  const std::string cmd = "localedef -i de_DE -f UTF-8 '" + dir + "/de_DE.UTF-8' >/dev/null 2>&1";
  // localedef may report warnings with a non-zero status yet write the locale; what
  // counts is whether the locale can be used afterwards.
  (void)std::system(cmd.c_str());
  ::setenv("LOCPATH", dir.c_str(), 1);
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) return false;
  const lconv *lc = std::localeconv();
  return lc && std::strcmp(lc->decimal_point, ",") == 0;
}

}  // namespace numfuncs_test
