// invscan2: software inventory of the local drives.
#include "inventory/invscan.h"
#include "tarvex/tx.h"

TX_MAIN(argc, argv) { return inv::RunInvscan(argc, argv); }
