// Product dictionaries: read; when the dictionary is taken, have every entry written back
// (as the new dictionary of a run that found nothing), read that and write it again, which
// must give the same text.
#include <cstdio>
#include <string>

#include "fixtures.hpp"
#include "fuzzkit.hpp"
#include "inventory/codes.h"
#include "inventory/sdb.h"
#include "inventory/service.h"
#include "inventory/settings.h"

namespace {

// Reads a dictionary text; on success the entries written back, else "" with false.
bool readAndWrite(const std::string &text, std::string *written) {
  inv::Settings().dict = invtest::readText(text);
  if (inv::ReadDictionary() != inv::RC_OK) return false;
  invtest::MemoryStream report, out;
  inv::Settings().report = report.file();
  inv::Settings().newDict = out.file();
  inv::SdbBlock *b = nullptr;
  inv::SdbNewBlock(&b);
  inv::SdbAddTextParam(b, inv::SDB_PARAM_FUNCTION, "SDB_ADDINSTALLPROD");
  int rc = inv::SdbCall(nullptr, b, nullptr);
  inv::SdbFreeBlock(&b);
  inv::Settings().report = nullptr;
  inv::Settings().newDict = nullptr;
  tvxfuzz::check(rc == inv::RC_OK, "writing the dictionary back failed");
  *written = out.text();
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  tvxfuzz::ensureRoot();
  static FILE *quiet = inv::TheConsole().out = std::fopen("/dev/null", "w");  // the refusals' messages
  (void)quiet;
  inv::ResetSettings();
  std::string first, second;
  if (readAndWrite(std::string(reinterpret_cast<const char *>(data), size), &first)) {
    tvxfuzz::check(readAndWrite(first, &second), "a written dictionary is refused:\n" + first);
    tvxfuzz::check(second == first,
                   "writing what was read back gives another dictionary:\n" + first + "----\n" + second);
  }
  inv::ReleaseDictionary();
  return 0;
}
