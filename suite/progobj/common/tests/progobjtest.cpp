#include "progobjtest.hpp"

#include <algorithm>

#include "tarvex/vwobjtest.h"

namespace progobjtest {

PTR16 far16(const void *p) { return TxFlatToFar16(p); }

std::string objectInfo(HOBJECT h) {
  std::string buf(16384, '\0');
  ULONG need = 0;
  if (VwTestQueryObjectInfo(h, buf.data(), static_cast<ULONG>(buf.size()), &need) != NO_ERROR) return "";
  return buf.c_str();
}

std::string objectField(HOBJECT h, const std::string &key) {
  // The added newline lets the first line match like the others, and a key matches only at the
  // start of a line.
  std::string text = "\n" + objectInfo(h);
  size_t p = text.find("\n" + key + "=");
  if (p == std::string::npos) return "<none>";
  p += key.size() + 2;
  return text.substr(p, text.find('\n', p) - p);
}

Properties parseSetup(const std::string &setup) {
  Properties out;
  std::string pair;
  auto take = [&] {
    size_t eq = pair.find('=');
    if (eq != std::string::npos) out[pair.substr(0, eq)] = pair.substr(eq + 1);
    pair.clear();
  };
  for (size_t i = 0; i < setup.size(); ++i) {
    char c = setup[i];
    // A caret before any other character is kept as it is: "A=1^;2;B=x^y" gives A "1;2" and B
    // "x^y".
    if (c == '^' && i + 1 < setup.size() && (setup[i + 1] == ';' || setup[i + 1] == '^')) {
      pair.push_back(setup[++i]);
    } else if (c == ';') {
      take();
    } else {
      pair.push_back(c);
    }
  }
  take();
  return out;
}

Properties properties(HOBJECT h) { return parseSetup(objectField(h, "setup")); }

std::vector<HOBJECT> folderContents(HOBJECT folder) {
  std::vector<HOBJECT> h(512);
  ULONG n = 0;
  if (VwTestListFolder(folder, h.data(), static_cast<ULONG>(h.size()), &n) != NO_ERROR) return {};
  h.resize(std::min<size_t>(n, h.size()));
  return h;
}

std::string classInfo(const char *cls) {
  char buf[2048];
  ULONG need = 0;
  return VwTestQueryClassInfo(cls, buf, sizeof buf, &need) == NO_ERROR ? buf : "";
}

std::string shellLog() {
  ULONG need = 0;
  VwTestQueryShellLog(nullptr, 0, &need);
  // The shell runs on between the two calls, so the spare 4,096 bytes leave room for lines added
  // meanwhile.
  std::string buf(need + 4096, '\0');
  if (VwTestQueryShellLog(buf.data(), static_cast<ULONG>(buf.size()), &need) != NO_ERROR) return "";
  return buf.c_str();
}

// The search starts at 3, behind "C:\". Parents may exist already, so their results are ignored,
// but the directory itself must be new.
void makeFolder(const std::string &path, const std::string &longName) {
  // Each missing parent first.
  for (size_t p = path.find('\\', 3); p != std::string::npos; p = path.find('\\', p + 1))
    TxCreateDir(path.substr(0, p).c_str());
  ASSERT_EQ(TxCreateDir(path.c_str()), static_cast<APIRET>(NO_ERROR)) << path;
  std::string value = "\xFD\xFF";
  // The length goes low byte first, so 600 becomes 0x58 0x02; the text follows without a NUL.
  value.push_back(static_cast<char>(longName.size() & 0xFF));
  value.push_back(static_cast<char>(longName.size() >> 8));
  value += longName;
  ASSERT_EQ(TxSetPathEA(path.c_str(), ".LONGNAME", value.data(), static_cast<ULONG>(value.size())),
            static_cast<APIRET>(NO_ERROR));
}

std::vector<std::string> entries(const FOLDERLIST &list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.sCount && i < FOLDERLIST_MAX; ++i)
    out.push_back(std::string(list.aEntries[i].szText) + "|" + list.aEntries[i].szPath);
  return out;
}

int runClient(const std::vector<std::string> &args, std::string *out) {
  return tvxtest::runThroughLayer("tests/progobjclient", args, out);
}

DesktopTest::~DesktopTest() { EXPECT_EQ(VwTestStopShell(), static_cast<APIRET>(NO_ERROR)); }

}  // namespace progobjtest
