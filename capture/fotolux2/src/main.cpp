// The capture program fotolux2.
#include "app.hpp"
#include "tarvex/txproc.h"

TX_MAIN(argc, argv) { return fotolux::Run(argc, argv); }
