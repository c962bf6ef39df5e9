// runitems: opens desktop objects through the shell's OBLAUNCH server object.
#include "startup/runitems.h"
#include "tarvex/tx.h"

TX_MAIN(argc, argv) { return startup::RunItems(argc, argv); }
