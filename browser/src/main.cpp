// The source browser dovur: up to 16 program sources, each in its own document window.
#include "app.hpp"
#include "tarvex/tx.h"

TX_MAIN(argc, argv) { return dovur::run(argc, argv); }
