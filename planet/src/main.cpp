// The fractal planet viewer: no arguments are read; the exit code is always 0.
#include "globe/globe.hpp"

TX_MAIN(argc, argv) {
  (void)argc;
  (void)argv;
  return GlobeMain();
}
