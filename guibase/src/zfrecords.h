/* Records the library keeps for its objects (not part of the exported interface, but laid out
 * field by field like the exported ones: packed, 32-bit sizes checked by the -m32 build). */
#ifndef ZFRECORDS_H
#define ZFRECORDS_H

#include "zenfa.h"

#pragma pack(push, 1)

/* A window's or dialog's portable record (object slot 0): 110 bytes under 32-bit pointers.
 * The four sides are kept in the order left, right, top, bottom. */
typedef struct ZfWindowRecord {
  ZFAPPID app;
  uint16_t dialogId;   /* 0 for plain windows */
  ZFHWND parent;
  ZFHWND owner;
  ZFHMENU menu;
  ZFHICON icon;
  ZFHACCEL accel;
  ZFHGC gc;            /* set when a graphics context is made on the window */
  uint32_t style;
  uint16_t background;
  uint16_t pointer;
  char *title;         /* the library's copy, or NULL */
  int32_t x1, y1, x2, y2;
  uint16_t dialog;     /* 1 for dialogs */
  ZFEVENTPROC handler;
  uint16_t userDataSize;
  uint32_t maskA, maskB, maskC;
  uint16_t unitLeft, unitRight, unitTop, unitBottom;
  int32_t left, right, top, bottom;
  uint16_t focusId;
  uint16_t defaultButton;
  uint32_t modal;
} ZfWindowRecord;

/* The event-loop state, module data key 1 of the application (36 bytes under 32-bit
 * pointers), made zeroed by ZFUSERINITIALIZE. */
typedef struct ZfLoopState {
  uint32_t exit;
  uint16_t exitCode;
  uint32_t handlersOnly;
  uint16_t depth;
  ZFHWND window;
  uint16_t sourceKind;
  uint16_t sourceId;
  uint16_t type;       /* 0: no event is current */
  uint16_t reserved;
  int32_t value1;
  ZFPTRVAL value2;
  ZFRELEASEPROC release;
} ZfLoopState;

#pragma pack(pop)

#endif
