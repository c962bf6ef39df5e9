// Executable fingerprints: the input is a file the drive scan found; its fingerprint is
// made, and a fingerprint must match itself. First byte: the compare settings (/C:F /C:S
// /C:T) in bits 0-2.
#include <cstring>
#include <string>

#include "fixtures.hpp"
#include "fuzzkit.hpp"
#include "inventory/fingerprint.h"
#include "inventory/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  tvxfuzz::ensureRoot();
  inv::RunSettings &s = inv::Settings();
  s.compareName = data[0] & 1;
  s.compareSize = data[0] & 2;
  s.compareType = data[0] & 4;
  tvxfuzz::put("C:\\APP\\PROG.EXE", data + 1, size - 1);
  invtest::Stamp stamp;
  inv::FileStamp fs{invtest::packedDate(stamp), invtest::packedTime(stamp)};
  inv::ExeFingerprint fp;
  std::memset(&fp, 0xA5, sizeof fp);
  if (inv::MakeFingerprint("C:\\APP\\PROG.EXE", &fs, static_cast<ULONG>(size - 1), &fp) == 0) {
    tvxfuzz::check(strnlen(fp.name, sizeof fp.name) < sizeof fp.name, "name without its end");
    tvxfuzz::check(strnlen(fp.date, sizeof fp.date) < sizeof fp.date, "date without its end");
    tvxfuzz::check(fp.type >= inv::EXE_UNKNOWN && fp.type <= inv::EXE_TVX_32, "a type out of range");
    tvxfuzz::check(inv::CompareFingerprints(fp, fp) == 0, "a fingerprint does not match itself");
  }
  return 0;
}
