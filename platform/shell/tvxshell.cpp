// tvxshell: the desktop shell process of an emulation root. Programs start it through the
// object calls (tarvex/vwobj.h); it takes no arguments.
#include <unistd.h>

#include <cstdio>

#include "shell.hpp"
#include "tarvex/txproc.h"

TX_MAIN(argc, argv) {
  (void)argc;
  (void)argv;
  int rc = tvx::shell::runShell();
  // The shell has saved its objects and ended its programs. Threads of class libraries may
  // still run (a wait that the end cut short): the process ends with them, as a process
  // does, without tearing down the layer's state under them.
  std::fflush(nullptr);
  ::_exit(rc & 0xFFFF);
}
