// invscan2: software inventory of the local drives.
#include "inventory/invscan.h"

int main(int argc, char **argv) { return inv::RunInvscan(argc, argv); }
