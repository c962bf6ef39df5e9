// A command processor for the launcher's tests: records each call (the current drive and
// directory, then every argument exactly as received, separated by the unit separator
// 0x1F) as one line of $TARVEX_ROOT/commands.log, then hands the same arguments to the
// build's processor tvxcmd and ends with its result.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tarvex/tx.h"

TX_MAIN(argc, argv) {
  ULONG drive = 0, map = 0;
  TxQueryCurrentDisk(&drive, &map);
  char dir[CCHMAXPATH] = "";
  ULONG cb = sizeof dir;
  TxQueryCurrentDir(0, dir, &cb);
  std::string line = std::string(1, static_cast<char>('A' + drive - 1)) + ":\\" + dir;
  for (int i = 1; i < argc; ++i) {
    line += '\x1f';
    line += argv[i];
  }
  line += '\n';
  const char *root = std::getenv("TARVEX_ROOT");
  if (FILE *f = std::fopen((std::string(root ? root : ".") + "/commands.log").c_str(), "a")) {
    std::fputs(line.c_str(), f);
    std::fclose(f);
  }

  std::vector<const char *> args{"tvxcmd"};
  for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
  args.push_back(nullptr);
  // The build's own processor (TVX_BUILD_DIR), so no program of that name elsewhere stands in.
  const char *build = std::getenv("TVX_BUILD_DIR");
  const std::string processor = build && *build ? std::string(build) + "/bin/tvxcmd" : std::string("tvxcmd");
  std::fflush(stdout);
  RESULTCODES res{};
  if (TxExecPgm(nullptr, 0, EXEC_SYNC, args.data(), nullptr, &res, processor.c_str()) != NO_ERROR) return 0xFFFF;
  return res.codeTerminate == TC_EXIT ? static_cast<int>(res.codeResult) : 0xFFFF;
}
