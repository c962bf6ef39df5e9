/* Tarvex kernel: the text-mode keyboard and screen, and beeps. Beeps are recorded (for
 * tests: TxQueryBeeps, and a line "BEEP <hz> <ms>" in $TARVEX_ROOT/run/console.log), take
 * their duration on the layer's clock and, on a terminal, ring its bell. */
#ifndef TARVEX_TXCON_H
#define TARVEX_TXCON_H

#include "tvxdefs.h"

TVX_BEGIN_C

/* Waits for one key without echo: raw mode on a terminal; on a pipe or file one byte. The
 * end of input counts as a key (*pch = 0). *pch receives the character (pch may be NULL).
 * Always NO_ERROR. */
APIRET TxWaitKey(PUCHAR pch);
/* Clears the text screen (blank cells, attribute 7) and puts the cursor at row 0, column 0.
 * On a terminal this is done with its control sequences; elsewhere nothing is written. It
 * is recorded as "CLS" in run/console.log. */
APIRET TxClearScreen(void);
/* Sounds a beep of frequency hz (37..32767) for ms milliseconds.
 * ERROR_INVALID_FREQUENCY for a frequency out of range. */
#ifndef ERROR_INVALID_FREQUENCY
#define ERROR_INVALID_FREQUENCY 395
#endif
APIRET TxBeep(ULONG hz, ULONG ms);

/* Test hook: the beeps of this process, oldest first: the newest 1000 (older ones are not
 * kept). Copies up to max entries and returns how many there are. */
typedef struct _TXBEEP {
  ULONG hz;
  ULONG ms;
} TXBEEP;
ULONG TxQueryBeeps(TXBEEP *buffer, ULONG max);
void TxClearBeeps(void);

TVX_END_C

#endif
