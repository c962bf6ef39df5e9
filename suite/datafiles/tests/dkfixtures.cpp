#include "dkfixtures.hpp"

#include <cstring>

#include "tarvex/tx.h"
#include "tarvex/vp.h"

namespace dktest {

std::string crlf(const std::string &text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

void put(char *field, size_t width, const std::string &text) {
  ASSERT_LT(text.size(), width);
  std::memset(field, 0, width);
  std::memcpy(field, text.data(), text.size());
}

void DataTest::setMode(LONG flag) {
  ASSERT_TRUE(VpWriteProfileString(HINI_USERPROFILE, "KLU", "Environment", std::to_string(flag).c_str()));
}

bool DataTest::isDir(const std::string &path) const {
  FILESTATUS3 st{};
  return TxQueryPathInfo(path.c_str(), FIL_STANDARD, &st, sizeof st) == NO_ERROR && (st.attrFile & FILE_DIRECTORY);
}

void DataTest::setAttributes(const std::string &path, ULONG attrs) {
  FILESTATUS3 st{};
  st.attrFile = attrs;
  ASSERT_EQ(TxSetPathInfo(path.c_str(), FIL_STANDARD, &st, sizeof st), NO_ERROR) << path;
}

void DataTest::loadFixes(FixList &out, const std::string &level, const std::string &name, const char *base,
                         USHORT flag, std::string *levelAfter) {
  std::vector<char> lvl(level.begin(), level.end());
  lvl.push_back('\0');
  ASSERT_LT(name.size(), sizeof out.fileName);
  std::strcpy(out.fileName, name.c_str());
  out.rc = LOADFIXLIST(out.entries.data(), &out.count, &out.number, lvl.data(), out.fileName, out.setName, base,
                       flag);
  if (levelAfter) *levelAfter = lvl.data();
}

SHORT DataTest::saveFixes(std::vector<FIX_ENTRY *> entries, LONG number, const std::string &level,
                          const std::string &set, const std::string &name, const char *base, USHORT flag) {
  std::vector<char> lvl(level.begin(), level.end());
  lvl.push_back('\0');
  return SAVEFIXLIST(entries.data(), static_cast<ULONG>(entries.size()), number, lvl.data(), set.c_str(),
                     name.c_str(), base, flag);
}

void DataTest::loadCatalog(Catalog &out, const std::string &level, const std::string &name, const char *base,
                           USHORT flag) {
  std::vector<char> lvl(level.begin(), level.end());
  lvl.push_back('\0');
  out.rc = LOADPROGINST(out.groups.data(), &out.count, lvl.data(), name.c_str(), out.fullPath, base, flag);
}

SHORT DataTest::saveCatalog(std::vector<GROUP_ENTRY *> groups, const std::string &level, const std::string &name,
                            const char *base, USHORT flag) {
  std::vector<char> lvl(level.begin(), level.end());
  lvl.push_back('\0');
  return SAVEPROGINST(groups.data(), static_cast<ULONG>(groups.size()), lvl.data(), name.c_str(), base, flag);
}

}  // namespace dktest
