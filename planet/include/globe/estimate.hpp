// The options dialog's estimate of the memory the worker needs: terrain tables for the
// depth plus one byte per pel and frame when the globe rotates.
#pragma once

#include "tvxdefs.h"

struct MemoryEstimate {
  ULONG currentBytes = 0;    // with the client window's size
  ULONG maximisedBytes = 0;  // with the screen's size
  ULONG currentKb() const { return currentBytes / 1024; }
  ULONG maximisedKb() const { return maximisedBytes / 1024; }
};

// The terrain tables of depth d (n = 2^d): per face (n + 2)(n + 1) / 2 vertices of 32 bytes
// and n + 1 row pointers of 4 bytes, plus 80 bytes of face pointers.
ULONG TerrainBytes(LONG depth);
// Frames (frameCount > 0 only when rotating) of the client and of the screen. Sums that
// would pass 4 GB stay at 0xFFFFFFFF.
MemoryEstimate EstimateMemory(LONG depth, LONG frameCount, LONG clientCx, LONG clientCy, LONG screenCx, LONG screenCy);
// "%ld Kb" of bytes / 1024 + 1 below 10,485,760 bytes, else "%ld Mb" of bytes / 1,048,576 + 1.
void FormatMemory(ULONG bytes, char *buffer, ULONG cb);

// Above this many kilobytes the options dialog warns before committing.
constexpr ULONG kMemoryWarningKb = 5120;
