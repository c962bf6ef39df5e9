// Program catalogs: load; save what was read and load again. The groups, their programs and
// comments must come back as read, but for what the writer changes by design: group names,
// texts 1, 5 and 9 lose surrounding blanks, a blank text reads back empty, a group without
// comments gets the comment "*", the letters for platform clients are dropped for DOS
// clients, and the letter C follows text 9. Saving what was read back writes the same file.
// First byte: bit 0 is the platform flag.
#include <string>
#include <vector>

#include "datakit.h"
#include "dkfixtures.hpp"
#include "fuzzkit.hpp"

namespace {

using dktest::Catalog;

// Where LOADPROGINST and SAVEPROGINST put the catalogs of level SITE, by platform flag.
const char *const kDir[2] = {"C:\\IMG\\MDOS\\LOCAL\\SITE\\CATALOG\\", "C:\\IMG\\LOCAL\\SITE\\CATALOG\\"};

void load(Catalog &c, const char *name, USHORT flag) {
  char level[] = "SITE";
  c.rc = LOADPROGINST(c.groups.data(), &c.count, level, name, c.fullPath, "C:\\IMG", flag);
}
SHORT save(Catalog &c, const char *name, USHORT flag) {
  char level[] = "SITE";
  return SAVEPROGINST(c.groups.data(), c.count, level, name, "C:\\IMG", flag);
}

std::string strip(std::string s) {
  size_t b = s.find_first_not_of(' '), e = s.find_last_not_of(' ');
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}
std::string blankEmpty(const std::string &s) { return strip(s).empty() ? std::string() : s; }

// A program as it must read back after a save; `as read` gives it as it was read.
std::string program(const PRG_ENTRY &p, USHORT flag, bool asRead) {
  std::string t1 = p.text1, t5 = p.text5, t9 = p.text9;
  USHORT f1 = p.flag1, f2 = p.flag2, c = p.flagC;
  LONG ew = p.ewPair, dv = p.dvPair;
  if (asRead) {
    t1 = strip(t1);
    t5 = strip(t5);
    if (t5 == ".") t5.clear();
    t9 = strip(t9);
    if (t9 == ".") t9 = ". ";  // "." alone would read back as no text
    c = !t9.empty();
    if (!flag) f1 = f2 = 0, ew = dv = 0;
  }
  std::string out = t1 + "|" + p.text2 + "|" + p.text3 + "|" + t5 + "|" + p.text6 + "|" + p.text7 + "|" + p.text8 +
                    "|" + t9 + "|" + p.text14 + "|" + p.text15 + "|" + p.text16 + "|" + p.text17 + "|";
  for (USHORT f : {p.flagO, p.flagP, p.flagH, p.flagI, p.flagN, p.flagR, p.flagT, p.flagX, p.flagB, f1, f2, p.flagM,
                   p.flagY, p.nWord, p.star, c})
    out += std::to_string(f);
  for (LONG v : {p.a, p.b, p.c, p.d, p.code12, p.code10, p.puCode, p.iCode, ew, dv, p.fgPair, p.suPair})
    out += "," + std::to_string(v);
  return out;
}

std::string group(const GROUP_ENTRY &g, USHORT flag, bool asRead) {
  std::string out = asRead ? strip(g.name) : std::string(g.name);
  out += "|" + blankEmpty(g.text2) + "|" + blankEmpty(g.text3) + "|" + blankEmpty(g.text4) + "\n";
  for (USHORT i = 0; i < g.programCount; ++i) out += program(*g.programs[i], flag, asRead) + "\n";
  if (asRead && g.commentCount == 0) out += "#*\n";
  for (USHORT i = 0; i < g.commentCount; ++i) out += std::string("#") + g.comments[i] + "\n";
  return out;
}

std::string catalog(const Catalog &c, USHORT flag, bool asRead) {
  std::string out;
  for (ULONG i = 0; i < c.count; ++i) out += "[" + group(*c.groups[i], flag, asRead) + "]";
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  const USHORT flag = data[0] & 1;
  const std::string dir = kDir[flag];
  tvxfuzz::put(dir + "CATALOG.000", data + 1, size - 1);

  Catalog first;
  load(first, "CATALOG.000", flag);
  tvxfuzz::check(first.rc == DK_OK, "load failed");
  const std::string expected = catalog(first, flag, true);
  tvxfuzz::check(save(first, "CATALOG.001", flag) == DK_OK, "save failed");
  Catalog second;
  load(second, "CATALOG.001", flag);
  tvxfuzz::check(second.rc == DK_OK, "reload failed");
  const std::string got = catalog(second, flag, false);
  tvxfuzz::check(got == expected, "saving and loading changed the catalog:\n" + expected + "\n" + got);
  std::string file = tvxfuzz::get(dir + "CATALOG.001");
  tvxfuzz::check(save(second, "CATALOG.002", flag) == DK_OK, "second save failed");
  tvxfuzz::check(tvxfuzz::get(dir + "CATALOG.002") == file, "saving what was read back wrote another file");
  return 0;
}
