// Fix lists: load; save what was read and load again, which must give the same set name,
// number and fixes (the command stripped of blanks, as the writer does in the caller's
// record; for DOS clients every scope written as USER). First byte: bit 0 is the platform
// flag.
#include <cstring>
#include <string>
#include <vector>

#include "datakit.h"
#include "dkfixtures.hpp"
#include "fuzzkit.hpp"

namespace {

using dktest::FixList;

// Where LOADFIXLIST and SAVEFIXLIST put the fix lists of level SITE, by platform flag.
const char *const kDir[2] = {"C:\\IMG\\MDOS\\LOCAL\\SITE\\MAINT\\", "C:\\IMG\\LOCAL\\SITE\\MAINT\\"};

void load(FixList &l, const char *name, USHORT flag) {
  char level[] = "SITE";
  std::strcpy(l.fileName, name);
  l.rc = LOADFIXLIST(l.entries.data(), &l.count, &l.number, level, l.fileName, l.setName, "C:\\IMG", flag);
}

std::string date(const FIX_DATE &d) {
  if (!d.present) return "-";
  return std::to_string(d.year) + "/" + std::to_string(d.month) + "/" + std::to_string(d.day) + "/" +
         std::to_string(d.hour) + "/" + std::to_string(d.minute);
}

std::string fix(const FIX_ENTRY &e, USHORT flag) {
  LONG scope = flag ? e.scope : FIX_SCOPE_USER;
  return std::to_string(e.number) + "|" + std::to_string(e.status) + "|" + e.name + "|" + std::to_string(e.defer) +
         std::to_string(e.bypass) + std::to_string(e.active) + "|" + e.item + "|" + e.command + "|" +
         std::to_string(scope) + "|" + date(e.date1) + "|" + date(e.date2) + "|" + e.description + "|" + e.longText;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  const USHORT flag = data[0] & 1;
  tvxfuzz::put(std::string(kDir[flag]) + "FIXLIST.000", data + 1, size - 1);

  FixList first;
  load(first, "FIXLIST.000", flag);
  tvxfuzz::check(first.rc == DK_OK || first.rc == DK_MALFORMED, "load failed");
  char level[] = "SITE";
  SHORT saved = SAVEFIXLIST(first.entries.data(), first.count, first.number, level, first.setName, "FIXLIST.001",
                            "C:\\IMG", flag);
  tvxfuzz::check(saved == DK_OK, "save failed");
  FixList second;
  load(second, "FIXLIST.001", flag);
  tvxfuzz::check(second.rc == DK_OK, "a saved fix list reads with a malformed entry");
  tvxfuzz::check(std::string(second.setName) == first.setName,
                 std::string("set name changed: '") + first.setName + "' to '" + second.setName + "'");
  tvxfuzz::check(second.number == first.number, "number changed");
  tvxfuzz::check(second.count == first.count, "count changed");
  for (ULONG i = 0; i < first.count; ++i) {
    const std::string was = fix(*first.entries[i], flag), is = fix(*second.entries[i], 1);
    tvxfuzz::check(is == was, "fix " + std::to_string(i) + " changed:\n" + was + "\n" + is);
  }
  return 0;
}
