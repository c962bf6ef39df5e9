/* Tarvex kernel: named queues ("\QUEUES\..."), owned by the process that creates them,
 * written by any process. An element is a request word, a length, an address and a
 * priority; the address normally names a giveable block (txmem.h) given to the owner. */
#ifndef TARVEX_TXQUEUE_H
#define TARVEX_TXQUEUE_H

#include "tarvex/txthread.h"
#include "tvxdefs.h"

TVX_BEGIN_C

#define TX_QUEUES_PREFIX "\\QUEUES\\"

/* Order of reading. */
#define QUE_FIFO 0u
#define QUE_LIFO 1u
#define QUE_PRIORITY 2u /* highest priority first, FIFO within a priority */
#define QUE_NOCONVERT_ADDRESS 0u
#define QUE_CONVERT_ADDRESS 4u /* accepted; addresses are never converted */

#ifndef ERROR_QUE_PROC_NOT_OWNED
#define ERROR_QUE_PROC_NOT_OWNED 330
#endif
#ifndef ERROR_QUE_INVALID_PRIORITY
#define ERROR_QUE_INVALID_PRIORITY 336
#endif
#ifndef ERROR_QUE_ELEMENT_NOT_EXIST
#define ERROR_QUE_ELEMENT_NOT_EXIST 341
#endif

/* At most this many elements wait in a queue; a write to a full queue gives
 * ERROR_QUE_NO_MEMORY. */
#define TX_QUEUE_CAPACITY 4096u

typedef struct _REQUESTDATA {
  PID pid;      /* process that wrote the element */
  ULONG ulData; /* request word */
} REQUESTDATA, *PREQUESTDATA;

/* Creates a queue owned by the calling process. ERROR_QUE_DUPLICATE when a live process
 * owns a queue of that name; ERROR_INVALID_NAME for a name without the \QUEUES\ prefix. */
APIRET TxCreateQueue(HQUEUE *phq, ULONG order, PCSZ name);
/* Opens a queue by name and gives its owner's process id. ERROR_QUE_NAME_NOT_EXIST when no
 * live process owns such a queue. */
APIRET TxOpenQueue(PPID ppidOwner, HQUEUE *phq, PCSZ name);
/* Adds an element (priority 0..15, used by QUE_PRIORITY queues). The address is passed as
 * it is; ERROR_QUE_NO_MEMORY when the queue is full, ERROR_QUE_INVALID_HANDLE for a bad
 * handle or a queue whose owner has gone. */
APIRET TxWriteQueue(HQUEUE hq, ULONG request, ULONG cbData, PVOID pbData, ULONG priority);
/* Owner only (ERROR_QUE_PROC_NOT_OWNED otherwise): takes the next element (element 0) and
 * gives writer and request word, length, address and priority (pPriority may be NULL).
 * wait: DCWW_WAIT waits until an element arrives, DCWW_NOWAIT answers ERROR_QUE_EMPTY.
 * hev is ignored. A giveable block given to the owner at the element's address is mapped
 * before the call returns, so the owner can read it at once and free it with TxFreeMem. */
APIRET TxReadQueue(HQUEUE hq, PREQUESTDATA pRequest, PULONG pcbData, PVOID *ppbuf, ULONG element, ULONG wait,
                   PBYTE pPriority, HEV hev);
/* The same with a real-time time-out in milliseconds (ERROR_TIMEOUT). */
APIRET TxReadQueueTimeout(HQUEUE hq, PREQUESTDATA pRequest, PULONG pcbData, PVOID *ppbuf, PBYTE pPriority,
                          ULONG msTimeout);
/* Number of elements waiting. */
APIRET TxQueryQueue(HQUEUE hq, PULONG pcElements);
/* Owner only: drops every element. */
APIRET TxPurgeQueue(HQUEUE hq);
/* Closes the handle; the owner's close ends the queue. */
APIRET TxCloseQueue(HQUEUE hq);

TVX_END_C

#endif
