/* Test interface of graphics: not for the system's own code. */
#ifndef TARVEX_VGTEST_H
#define TARVEX_VGTEST_H

#include "tvxdefs.h"

TVX_BEGIN_C

/* With fOn, blits and box fills of the process take only their general pel-by-pel paths
 * (no row copies, whole-row fills or per-blit colour tables), so a test can compare the
 * fast paths' pels with theirs. */
VOID APIENTRY VgTestGeneralPaths(BOOL fOn);

/* The points the calling thread's drawing has handed to the rasterisers since the last call
 * (the corners of the polygons filled, one for each line stepped), so that a test can see
 * what a drawing costs without timing it. */
ULONG APIENTRY VgTestRasterPoints(VOID);

TVX_END_C

#endif
