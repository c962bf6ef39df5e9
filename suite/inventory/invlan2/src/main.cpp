// invlan2: network inventory launcher.
#include "inventory/invlan.h"
#include "tarvex/tx.h"

TX_MAIN(argc, argv) { return inv::lan::RunInvlan(argc, argv); }
