// tvxshell: the desktop shell process of an emulation root. Programs start it through the
// object calls (tarvex/vwobj.h); it takes no arguments.
#include "shell.hpp"
#include "tarvex/txproc.h"

TX_MAIN(argc, argv) {
  (void)argc;
  (void)argv;
  return tvx::shell::runShell();
}
