/*
 * Hands the program's arguments to tvxcmd::main and returns its exit code.
 */
#include "tarvex/tx.h"
#include "tvxcmd.hpp"

TX_MAIN(argc, argv) { return tvxcmd::main(argc, argv); }
