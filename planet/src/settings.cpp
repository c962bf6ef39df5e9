// The settings record: its profile entry (read, checked against the options dialog's
// ranges, and written) and the hand-over of new settings between the two threads.
#include <cctype>
#include <cstdio>
#include <string_view>

#include "globe/globe.hpp"
#include "tarvex/vp.h"

namespace {

constexpr int kValues = 15;

// A value as the entry holds it: blanks, an optional sign, digits; what follows the digits
// is ignored. False when there are no digits.
bool ParseValue(std::string_view token, LONG &out) {
  size_t i = 0;
  while (i < token.size() && std::isspace(static_cast<unsigned char>(token[i]))) ++i;
  bool negative = false;
  if (i < token.size() && (token[i] == '+' || token[i] == '-')) negative = token[i++] == '-';
  if (i >= token.size() || !std::isdigit(static_cast<unsigned char>(token[i]))) return false;
  long long v = 0;
  for (; i < token.size() && std::isdigit(static_cast<unsigned char>(token[i])); ++i)
    if (v < 10'000'000'000LL) v = v * 10 + (token[i] - '0');
  if (negative) v = -v;
  // Far outside every range: the value is simply refused later.
  out = v > 0x7FFFFFFF ? 0x7FFFFFFF : v < -0x7FFFFFFF ? -0x7FFFFFFF : static_cast<LONG>(v);
  return true;
}

template <typename Field>
void TakeInRange(const bool *have, const LONG *values, int i, SettingRange range, Field &field) {
  if (have[i] && values[i] >= range.lower && values[i] <= range.upper) field = static_cast<Field>(values[i]);
}

}  // namespace

void ParseGlobeOptions(const char *text, GlobeSettings &s, GlobeFrameRect &frame) {
  bool have[kValues] = {};
  LONG values[kValues] = {};
  std::string_view rest = text ? text : "";
  // Every "|" ends a value, so a value keeps its place even when one before it is empty.
  for (int i = 0; i < kValues && !rest.empty(); ++i) {
    size_t bar = rest.find('|');
    have[i] = ParseValue(rest.substr(0, bar), values[i]);
    rest = bar == std::string_view::npos ? std::string_view() : rest.substr(bar + 1);
  }
  TakeInRange(have, values, 0, kDepthRange, s.recursionDepth);
  TakeInRange(have, values, 1, kModeRange, s.generateMode);
  TakeInRange(have, values, 2, kGenerateSecondsRange, s.generateSeconds);
  TakeInRange(have, values, 3, kSwitchRange, s.rotate);
  TakeInRange(have, values, 4, kFrameCountRange, s.frameCount);
  TakeInRange(have, values, 5, kRotationSecondsRange, s.rotationSeconds);
  TakeInRange(have, values, 6, kSwitchRange, s.offscreenOnly);
  TakeInRange(have, values, 7, kSwitchRange, s.northInset);
  TakeInRange(have, values, 8, kInsetSizeRange, s.northSize);
  TakeInRange(have, values, 9, kSwitchRange, s.southInset);
  TakeInRange(have, values, 10, kInsetSizeRange, s.southSize);
  s.msPerFrame = MsPerFrame(s.rotationSeconds, s.frameCount);
  if (have[11] && have[12] && have[13] && have[14] && values[13] > 0 && values[14] > 0)
    frame = GlobeFrameRect{values[11], values[12], values[13], values[14]};
}

void FormatGlobeOptions(const GlobeSettings &s, const GlobeFrameRect &frame, char *buffer, ULONG cb) {
  std::snprintf(buffer, cb, "%d|%d|%d|%d|%d|%d|%d|%d|%d|%d|%d|%d|%d|%d|%d", s.recursionDepth, s.generateMode,
                s.generateSeconds, static_cast<int>(s.rotate), s.frameCount, s.rotationSeconds,
                static_cast<int>(s.offscreenOnly), static_cast<int>(s.northInset), s.northSize,
                static_cast<int>(s.southInset), s.southSize, static_cast<int>(frame.x), static_cast<int>(frame.y),
                static_cast<int>(frame.cx), static_cast<int>(frame.cy));
}

void ReadGlobeOptions(GlobeOptions &options, GlobeFrameRect &frame) {
  char buffer[kProfileBufferSize] = {};
  if (VpQueryProfileString(HINI_USERPROFILE, kProfileApp, kProfileKey, nullptr, buffer, sizeof buffer) == 0) return;
  ParseGlobeOptions(buffer, options.settings, frame);
}

BOOL WriteGlobeOptions(const GlobeOptions &options, const GlobeFrameRect &frame) {
  char buffer[kProfileBufferSize];
  FormatGlobeOptions(options.settings, frame, buffer, sizeof buffer);
  return VpWriteProfileString(HINI_USERPROFILE, kProfileApp, kProfileKey, buffer);
}

void CommitGlobeSettings(GlobeOptions &options, const GlobeSettings &settings) {
  TxRequestMutexSem(options.hmtxCommit, SEM_INDEFINITE_WAIT);
  options.pauseRequest = TRUE;
  options.optionsChanged = TRUE;
  options.interruptRequest = TRUE;
  options.settings = settings;
  options.settings.msPerFrame = MsPerFrame(settings.rotationSeconds, settings.frameCount);
  options.pauseRequest = FALSE;
  TxReleaseMutexSem(options.hmtxCommit);
  WakeGlobeWorker(options);
}

GlobeSettings TakeGlobeSettings(GlobeOptions &options) {
  for (;;) {
    // Reset before the look, so that the end of a pause after it still wakes the wait.
    ULONG posts = 0;
    if (options.hevRequest) TxResetEventSem(options.hevRequest, &posts);
    TxRequestMutexSem(options.hmtxCommit, SEM_INDEFINITE_WAIT);
    if (!options.pauseRequest) {
      options.interruptRequest = FALSE;
      options.optionsChanged = FALSE;
      GlobeSettings taken = options.settings;
      TxReleaseMutexSem(options.hmtxCommit);
      return taken;
    }
    TxReleaseMutexSem(options.hmtxCommit);
    if (!options.hevRequest || TxWaitEventSem(options.hevRequest, SEM_INDEFINITE_WAIT) != NO_ERROR) TxSleep(1);
  }
}

void WakeGlobeWorker(GlobeOptions &options) {
  if (options.hevRequest) TxPostEventSem(options.hevRequest);
}

void AwaitGlobeRequest(GlobeOptions &options, ULONG ms) {
  const ULONG begin = TxMsCount();
  for (;;) {
    // Reset before the look: a request raised after it leaves the semaphore posted.
    ULONG posts = 0;
    if (options.hevRequest) TxResetEventSem(options.hevRequest, &posts);
    if (options.interruptRequest) return;
    const ULONG passed = TxMsCount() - begin;
    if (ms != SEM_INDEFINITE_WAIT && passed >= ms) return;
    ++options.requestWaits;
    const APIRET rc = options.hevRequest
                          ? TxWaitEventSem(options.hevRequest, ms == SEM_INDEFINITE_WAIT ? ms : ms - passed)
                          : ERROR_INVALID_HANDLE;
    if (rc == ERROR_TIMEOUT) return;
    // Without its semaphore the worker looks again every millisecond.
    if (rc != NO_ERROR) TxSleep(1);
  }
}
