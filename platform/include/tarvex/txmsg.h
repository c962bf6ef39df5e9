/* Tarvex kernel: numbered messages from binary message files.
 *
 * A message file (made from a text source by the tool tvxmkmsg) starts with a byte of any
 * value, the signature "TXBANK", a zero byte and the three-character component prefix; the
 * messages follow in the layer's own layout (tvxmkmsg's README section). Each message has a
 * number, a type letter and its text. Messages of type E (error) and W (warning) are
 * returned with the reference lead "PFXnnnn: " (prefix, number in four digits, colon,
 * blank); I (information), H (help) and P (prompt) messages without it. Every line of a text
 * ends with CR LF, except that a message written with a closing %0 has no final line end. */
#ifndef TARVEX_TXMSG_H
#define TARVEX_TXMSG_H

#include "tvxdefs.h"

TVX_BEGIN_C

/* Results of the message calls besides NO_ERROR, ERROR_FILE_NOT_FOUND (no such file),
 * ERROR_INVALID_PARAMETER and ERROR_FILENAME_EXCED_RANGE. */
#define ERROR_MSG_TOO_LONG 316     /* the message did not fit: the buffer holds its start */
#define ERROR_MSG_NOT_FOUND 317    /* the file has no message of that number */
#define ERROR_MSG_FILE_ACCESS 318  /* the file cannot be opened or read */
#define ERROR_MSG_FILE_FORMAT 319  /* the file is not a message file, or it is damaged */
#define ERROR_MSG_INSERT_COUNT 320 /* more than 9 inserts */

#define TXMSG_MAX_INSERTS 9

/* Retrieves message number msgNumber of the file fileName into buffer (cbBuffer bytes; no
 * NUL is added) and its length into *pcbMsg, with %1 to %9 replaced by the inserts
 * (table[0] for %1; a null entry or a number beyond cInserts leaves the %n as it stands).
 * A name without drive or directory is looked for in the current directory, then in each
 * directory of the DPATH variable. A message longer than the buffer gives
 * ERROR_MSG_TOO_LONG with the buffer filled and *pcbMsg = cbBuffer. On other failures
 * *pcbMsg is 0 and the buffer is untouched. */
APIRET TxGetMessage(PCHAR *table, ULONG cInserts, PCHAR buffer, ULONG cbBuffer, ULONG msgNumber, PCSZ fileName,
                    PULONG pcbMsg);

TVX_END_C

#endif
