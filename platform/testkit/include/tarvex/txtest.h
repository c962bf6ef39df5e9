/* Test hooks of the platform layer: not for the system's own code. */
#ifndef TARVEX_TXTEST_H
#define TARVEX_TXTEST_H

#include "tvxdefs.h"

TVX_BEGIN_C

/* Forgets everything the layer read from the environment and tarvex.conf (root, drives,
 * clock, current directories) so the next call starts afresh: a test sets TARVEX_ROOT and
 * TARVEX_CLOCK, then calls this. Open handles stay open. */
void TxTestReinitialize(void);

/* The number of threads waiting on an event semaphore of the process right now, so a test
 * can tell that a thread has reached its wait. */
APIRET TxTestQueryEventSemWaiters(HEV hev, PULONG pulWaiters);

TVX_END_C

#endif
