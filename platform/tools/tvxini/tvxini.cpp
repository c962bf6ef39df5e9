// tvxini: lists, reads, writes and deletes entries of a profile through the profile calls,
// so it sees and changes files exactly as programs do (locking included).
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "iniformat.hpp"
#include "tarvex/tx.h"
#include "tarvex/vp.h"

namespace {

const char kUsage[] =
    "usage: tvxini [-u | -s | -b | -f FILE] COMMAND [ARGUMENTS]\n"
    "profile: -u user profile (default), -s system profile, -b both (user, then system),\n"
    "         -f FILE a private profile (platform path)\n"
    "commands:\n"
    "  list [APP]               application names, or the key names of APP\n"
    "  get APP KEY              a value as text (up to its first NUL)\n"
    "  getdata APP KEY          a value's bytes in hex\n"
    "  size APP KEY             a value's size in bytes (a string's counts its NUL)\n"
    "  set APP KEY TEXT         write a string\n"
    "  setdata APP KEY HEX      write binary data given as hex digits\n"
    "  delete APP [KEY]         delete a key, or a whole application\n"
    "  dump                     every entry: strings quoted, binary data in hex\n"
    "exit: 0 done, 1 entry missing or write refused, 2 usage, 3 profile cannot be opened or damaged\n";

// Returns the exit code for wrong usage, so a caller can print the help and leave in one
// statement.
int usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

// A value, or a name list for a null app or key.
bool query(HINI h, const char *app, const char *key, std::string &out) {
  ULONG size = 0;
  // The size is asked for first so that the buffer fits. A missing entry already fails here, and
  // out is left as it was.
  if (!VpQueryProfileSize(h, app, key, &size)) return false;
  out.assign(size, '\0');
  ULONG cb = size;
  if (!VpQueryProfileData(h, app, key, out.data(), &cb)) return false;
  // cb now holds the number of bytes actually returned, which may be fewer than the size
  // announced.
  out.resize(cb);
  return true;
}

// A name list is a run of names that each end in a NUL, with one more NUL after the last. The
// bytes "A", NUL, "BC", NUL, NUL give the names "A" and "BC".
std::vector<std::string> splitNames(const std::string &list) {
  std::vector<std::string> names;
  size_t pos = 0;
  while (pos < list.size() && list[pos] != '\0') {
    size_t end = list.find('\0', pos);
    names.push_back(list.substr(pos, end - pos));
    pos = end + 1;
  }
  return names;
}

// Blanks, tabs, colons and commas may stand anywhere between digits, so "0D:0A" and "0d0a" both
// give two bytes. Any other character, or an odd number of digits, is refused and leaves out
// unchanged.
bool parseHex(const char *text, std::string &out) {
  std::string digits;
  for (const char *p = text; *p; ++p) {
    if (*p == ' ' || *p == '\t' || *p == ':' || *p == ',') continue;
    if (!std::isxdigit(static_cast<unsigned char>(*p))) return false;
    digits += *p;
  }
  if (digits.size() % 2) return false;
  out.clear();
  // The digits were checked above, so stoi cannot throw here.
  for (size_t i = 0; i < digits.size(); i += 2) out += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
  return true;
}

void print(const std::string &s) {
  // Written by length, so a NUL inside a name or value does not cut the output short.
  std::fwrite(s.data(), 1, s.size(), stdout);
  std::fputc('\n', stdout);
}

int run(HINI h, int argc, char **argv) {
  std::string cmd = argv[0];
  // argv[0] is the command itself, so argc counts it too. A missing app or key stays null, which
  // the profile calls take as a request for the list of names or, when deleting, for the whole
  // application.
  const char *app = argc > 1 ? argv[1] : nullptr;
  const char *key = argc > 2 ? argv[2] : nullptr;
  std::string bytes;
  if (cmd == "list" && argc <= 2) {
    if (!query(h, app, nullptr, bytes)) return 1;
    for (auto &n : splitNames(bytes)) print(n);
    return 0;
  }
  if ((cmd == "get" || cmd == "getdata" || cmd == "size") && argc == 3) {
    if (!query(h, app, key, bytes)) return 1;
    // Without a NUL in the value, find returns npos and the whole value is printed.
    if (cmd == "get")
      print(bytes.substr(0, bytes.find('\0')));
    else if (cmd == "getdata")
      print(tvx::profile::hexBytes(bytes));
    else
      std::printf("%zu\n", bytes.size());
    return 0;
  }
  if (cmd == "set" && argc == 4) return VpWriteProfileString(h, app, key, argv[3]) ? 0 : 1;
  if (cmd == "setdata" && argc == 4) {
    // Bad hex digits count as wrong usage, and nothing is written.
    if (!parseHex(argv[3], bytes)) return usage();
    return VpWriteProfileData(h, app, key, bytes.data(), static_cast<ULONG>(bytes.size())) ? 0 : 1;
  }
  // Null data means delete. With only APP given the key is null as well, and the whole application
  // goes.
  if (cmd == "delete" && (argc == 2 || argc == 3)) return VpWriteProfileData(h, app, key, nullptr, 0) ? 0 : 1;
  if (cmd == "dump" && argc == 1) {
    std::string apps;
    if (!query(h, nullptr, nullptr, apps)) return 0;  // empty profile
    for (auto &a : splitNames(apps)) {
      std::string keys;
      // An application or key that can no longer be read after its name was listed is passed over,
      // and the dump goes on.
      if (!query(h, a.c_str(), nullptr, keys)) continue;
      print("[" + a + "]");
      for (auto &k : splitNames(keys)) {
        if (!query(h, a.c_str(), k.c_str(), bytes)) continue;
        // A string value ends in a NUL, which is taken off before quoting; other values are shown
        // as hex so that no byte is lost.
        print(k + " = " +
              (tvx::profile::isStringValue(bytes) ? tvx::profile::quote(bytes.substr(0, bytes.size() - 1))
                                                  : "hex:" + tvx::profile::hexBytes(bytes)));
      }
    }
    return 0;
  }
  return usage();
}

// True when the user or system profile's file exists but is no profile: the calls would
// then only answer "missing", which would hide the damage from the person asking.
bool damaged(const char *name) {
  // Drives count from 1, so the starting value 3 means C: and stays in force if the query does not
  // change it.
  ULONG boot = 3;
  TxQuerySysInfo(QSV_BOOT_DRIVE, QSV_BOOT_DRIVE, &boot, sizeof boot);
  std::string path = std::string(1, static_cast<char>('A' + boot - 1)) + ":\\TVX\\" + name;
  FILESTATUS3 fs{};
  // A profile that does not exist yet is not damaged, and the command may go on.
  if (TxQueryPathInfo(path.c_str(), FIL_STANDARD, &fs, sizeof fs) != NO_ERROR) return false;
  // The file is opened only to learn whether it is accepted as a profile, then closed again at
  // once.
  HINI h = VpOpenProfile(0, path.c_str());
  if (h) VpCloseProfile(h);
  if (!h) std::fprintf(stderr, "tvxini: %s is damaged or not a profile\n", path.c_str());
  return !h;
}

}  // namespace

int main(int argc, char **argv) {
  int i = 1;
  HINI h = HINI_USERPROFILE;
  bool opened = false;
  if (i < argc && (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0 ||
                   std::strcmp(argv[i], "-?") == 0 || std::strcmp(argv[i], "/?") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // At most one profile option is taken, and it has to come before the command.
  if (i < argc && argv[i][0] == '-') {
    std::string opt = argv[i++];
    if (opt == "-u")
      h = HINI_USERPROFILE;
    else if (opt == "-s")
      h = HINI_SYSTEMPROFILE;
    else if (opt == "-b")
      h = HINI_PROFILE;
    else if (opt == "-f" && i < argc) {
      // -f without a file name does not get here but ends in the usage message. i moves past the
      // name, which is why the error text uses argv[i - 1].
      h = VpOpenProfile(0, argv[i++]);
      if (!h) {
        std::fprintf(stderr, "tvxini: cannot open profile %s\n", argv[i - 1]);
        return 3;
      }
      // Only a handle opened here is closed at the end; the predefined ones are not.
      opened = true;
    } else {
      return usage();
    }
  }
  if (i >= argc) return usage();
  // With -b both files are tested, the user profile first. A private profile has already been
  // tested by opening it.
  if ((h == HINI_USERPROFILE || h == HINI_PROFILE) && damaged("TVX.INI")) return 3;
  if ((h == HINI_SYSTEMPROFILE || h == HINI_PROFILE) && damaged("TVXSYS.INI")) return 3;
  // The arguments are shifted so that run sees the command as its argv[0].
  int rc = run(h, argc - i, argv + i);
  if (opened) VpCloseProfile(h);
  return rc;
}
