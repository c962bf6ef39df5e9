// ipready: waits for the TCP/IP stack; the exit code is the stack's state.
#include "startup/ipready.h"
#include "tarvex/tx.h"

TX_MAIN(argc, argv) { return startup::RunIpready(argc, argv); }
