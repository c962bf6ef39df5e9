// Capture command lines: the input is split at NUL bytes into arguments and applied to the
// settings, whose texts must stay terminated and numbers in range; then the settings kept
// in FOTOLUX.INI are saved, and loading them over factory settings must give them back.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "fotolux/settings.hpp"
#include "fuzzkit.hpp"
#include "tarvex/tx.h"

namespace {

// The fields FOTOLUX.INI keeps, as text: the scales as the file keeps them ("%f", six
// decimals), so a scale typed with more comes back rounded to those.
std::string kept(const fotolux::CaptureSettings &s) {
  char b[1024];
  std::snprintf(b, sizeof b, "%u %u %u %u %u %u %f %d %d %d %u %f %u %d %d %d %u [%s] [%s] %u", s.Sound, s.MousePtr,
                s.Partial, s.bSaveClip, s.bSaveBMP, s.bSavePSEG, s.dPsegScale, s.sDitherSize, s.sDitherMatrix,
                s.iPriority, s.bSavePS, s.dPSScale, s.bPSFit, s.iPSFormat, s.iPSRotate, s.iPSColor, s.bPSPaperA4,
                s.szOutPath, s.szOutName, s.bNbrFiles);
  return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  tvxfuzz::ensureRoot();
  std::vector<std::vector<char>> store(1, std::vector<char>{'f', 'o', 't', 'o', 'l', 'u', 'x', '\0'});
  store.emplace_back();
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      store.back().push_back('\0');
      store.emplace_back();
    } else {
      store.back().push_back(static_cast<char>(data[i]));
    }
  }
  store.back().push_back('\0');
  std::vector<char *> argv;
  for (auto &a : store) argv.push_back(a.data());

  fotolux::CaptureSettings s;
  fotolux::SetDefaults(s);
  fotolux::ParseCommandLine(s, static_cast<int>(argv.size()), argv.data());
  tvxfuzz::check(memchr(s.szOutPath, 0, sizeof s.szOutPath) && memchr(s.szOutName, 0, sizeof s.szOutName) &&
                     memchr(s.numberText, 0, sizeof s.numberText) && memchr(s.userCommand, 0, sizeof s.userCommand),
                 "a text without its end");
  tvxfuzz::check(
      std::isfinite(s.dPsegScale) && s.dPsegScale >= fotolux::kPsegScaleMin && s.dPsegScale <= fotolux::kPsegScaleMax,
      "page-segment scale out of range");
  tvxfuzz::check(s.fileNumber >= 0 && s.fileNumber <= 99, "file number out of range");

  TxDelete("C:\\FOTOLUX.INI");
  tvxfuzz::check(fotolux::SaveSettings(s, "C:\\FOTOLUX.INI"), "saving the settings failed");
  fotolux::CaptureSettings back;
  fotolux::SetDefaults(back);
  fotolux::LoadSettings(back, "C:\\FOTOLUX.INI");
  tvxfuzz::check(kept(back) == kept(s), "saved settings load back otherwise:\n" + kept(s) + "\n" + kept(back));
  return 0;
}
