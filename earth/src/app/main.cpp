/*
 * Hands the command line to Run and returns its result.
 */
#include "app.hpp"

TX_MAIN(argc, argv) { return terrion::app::Run(argc, argv); }
