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

/* Turns the layer's change notices for host files off (FALSE) or on again: while off, every
 * cached file (profiles, tarvex.conf) is checked by its status at each use. */
void TxTestUseChangeNotices(BOOL on);

TVX_END_C

#endif
