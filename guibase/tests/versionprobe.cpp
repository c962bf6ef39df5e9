// A client of zenfa that registers with the version given on its command line
// (major minor level), then ends its registration. Exit code 0 when both worked.
#include <cstdlib>

#include "zenfa.h"

int main(int argc, char **argv) {
  if (argc < 4) return 2;
  ZFR_VERSION version = {{ZFRT_VERSION, sizeof(ZFR_VERSION)},
                         static_cast<int16_t>(std::atoi(argv[1])),
                         static_cast<int16_t>(std::atoi(argv[2])),
                         static_cast<int16_t>(std::atoi(argv[3]))};
  ZFR_APPLICATION app = {{ZFRT_APPLICATION, sizeof(ZFR_APPLICATION)}, "probe", nullptr};
  ZFR_APPARGS args = {{ZFRT_APPARGS, sizeof(ZFR_APPARGS)}, static_cast<uint16_t>(argc), argv, {}};
  if (!ZFINITIALIZE(&version, &app, &args)) return 3;
  return ZFTERMINATE(-1) == 1 ? 0 : 4;
}
