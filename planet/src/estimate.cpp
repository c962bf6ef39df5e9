// The memory estimate of the options dialog.
#include "globe/estimate.hpp"

#include <cstdint>
#include <cstdio>

namespace {

// Adds the terrain's bytes to one byte per pel per frame, for the client area and for the screen,
// in 64 bits, and caps each sum at the largest ULONG.
constexpr uint64_t kKb = 1024, kMb = 1024 * 1024;
constexpr uint64_t kKbShownBelow = 10 * kMb;

ULONG Saturate(uint64_t bytes) { return bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<ULONG>(bytes); }

// A negative side would otherwise wrap to a huge unsigned factor.
uint64_t Pels(LONG cx, LONG cy) { return cx > 0 && cy > 0 ? static_cast<uint64_t>(cx) * static_cast<uint64_t>(cy) : 0; }

}  // namespace

ULONG TerrainBytes(LONG depth) {
  // The clamp keeps the shift defined; depth 5 gives n = 32 and 361760 bytes.
  uint64_t n = uint64_t{1} << (depth < 0 ? 0 : depth > 16 ? 16 : depth);
  return Saturate((n + 2) * (n + 1) * 320 + (n + 1) * 80 + 80);
}

MemoryEstimate EstimateMemory(LONG depth, LONG frameCount, LONG clientCx, LONG clientCy, LONG screenCx, LONG screenCy) {
  uint64_t base = TerrainBytes(depth), frames = frameCount > 0 ? static_cast<uint64_t>(frameCount) : 0;
  MemoryEstimate e;
  e.currentBytes = Saturate(base + Pels(clientCx, clientCy) * frames);
  e.maximisedBytes = Saturate(base + Pels(screenCx, screenCy) * frames);
  return e;
}

void FormatMemory(ULONG bytes, char *buffer, ULONG cb) {
  // Adding 1 rounds up, and exact multiples go one higher: 361760 bytes show as 354 Kb, 0 as 1 Kb.
  if (bytes < kKbShownBelow)
    std::snprintf(buffer, cb, "%ld Kb", static_cast<long>(bytes / kKb + 1));
  else
    std::snprintf(buffer, cb, "%ld Mb", static_cast<long>(bytes / kMb + 1));
}
