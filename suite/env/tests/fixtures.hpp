// Shared test helpers: a fresh emulated machine per test, the suite's user-profile entries,
// suite INI values, variables, level files and a fresh process that answers GETINFO.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "milieu2.h"
#include "tarvex/tx.h"
#include "tarvex/vp.h"
#include "tvxtest.hpp"

namespace envtest {

// One GETINFO answer.
struct Answer {
  USHORT code;
  ULONG length;
  std::string text;
};
std::ostream &operator<<(std::ostream &os, const Answer &a);

// GETINFO with a buffer of size bytes (guarded against writes beyond it).
Answer get(const char *keyword, ULONG size = 256);
// GETINFO in a fresh process (the probe program).
Answer getInChild(const char *keyword, ULONG size = 256);
// SETINFO with a copy of value; the copy as the call left it goes to *after.
USHORT set(const char *keyword, const std::string &value, std::string *after = nullptr);

// Level file bytes: a 37-byte header with the signature at signatureAt and the record at
// offset 64, and a 123-byte record with the version bytes, CSD and modification level.
std::string levelFile(unsigned char version, unsigned char minorUnits, const std::string &csd, unsigned char modLevel,
                      size_t signatureAt = 2);

// The product mode's suite INI for tests that need one.
constexpr const char *kSuiteIni = "C:\\SUITE\\KELP.INI";

class EnvTest : public ::testing::Test {
 protected:
  EnvTest();
  ~EnvTest() override;

  tvxtest::EmulatedRoot root;

  // Writes the mode flag ("KLU"/"Environment") as decimal text.
  void setMode(LONG flag);
  // Writes the suite profile pointer as binary data (no NUL) for the product or internal
  // mode's application.
  void setPointer(const std::string &path, bool product = true);
  // Makes the pointer's directory and points at kSuiteIni (or another path).
  void useSuiteIni(const std::string &path = kSuiteIni, bool product = true);
  // Suite INI values as binary data (no NUL), as the library stores them.
  void iniPut(const std::string &app, const std::string &key, const std::string &bytes,
              const std::string &ini = kSuiteIni);
  // A suite INI value's bytes; "<none>" when absent.
  std::string iniGet(const std::string &app, const std::string &key, const std::string &ini = kSuiteIni);
  // A platform environment variable for this test (removed afterwards).
  void setVar(const std::string &name, const std::string &value);
  bool isDir(const std::string &path) const;
  bool isFile(const std::string &path) const;
  void setReadOnly(const std::string &path, bool on);
  ULONG attributes(const std::string &path) const;

 private:
  std::vector<std::string> vars_;
};

}  // namespace envtest
