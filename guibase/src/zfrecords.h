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
  uint16_t dialogId; /* 0 for plain windows */
  ZFHWND parent;
  ZFHWND owner;
  ZFHMENU menu;
  ZFHICON icon;
  ZFHACCEL accel;
  ZFHGC gc; /* set when a graphics context is made on the window */
  uint32_t style;
  uint16_t background;
  uint16_t pointer;
  char *title; /* the library's copy, or NULL */
  int32_t x1, y1, x2, y2;
  uint16_t dialog; /* 1 for dialogs */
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
  uint16_t type; /* 0: no event is current */
  uint16_t reserved;
  int32_t value1;
  ZFPTRVAL value2;
  ZFRELEASEPROC release;
} ZfLoopState;

/* A menu's portable record (4 bytes): its id and the item count of the template it was
 * loaded from (0 otherwise). */
typedef struct ZfMenuRecord {
  uint16_t id;
  uint16_t count;
} ZfMenuRecord;

/* A menu item's portable record (13 bytes under 32-bit pointers). */
typedef struct ZfMenuItemRecord {
  uint16_t one;  /* always 1 */
  uint16_t kind; /* 1 text item, 2 separator */
  uint16_t id;
  char *text;        /* the library's copy, or NULL */
  char mnemonic;     /* the character after the first "~", or 0 */
  uint16_t subCount; /* item count of its submenu's template, 0 when none */
} ZfMenuItemRecord;

/* An icon's or accelerator table's portable record: the resource id. */
typedef struct ZfResRecord {
  uint16_t id;
} ZfResRecord;

/* A control's portable record (44 bytes under 32-bit pointers). Sides in the order left,
 * right, top, bottom, as in the window record. */
typedef struct ZfControlRecord {
  uint16_t classId;
  uint16_t id;
  ZFHWND parent;
  ZFHWND notify;
  uint32_t flags;
  const char *creationData; /* only while the control is made, then NULL */
  uint16_t unitLeft, unitRight, unitTop, unitBottom;
  int32_t left, right, top, bottom;
} ZfControlRecord;

/* A registered control module's portable record (22 bytes under 32-bit pointers). */
typedef struct ZfCtlModuleRecord {
  ZFCTLPROC callback;
  uint16_t first;
  uint16_t last;
  uint16_t moduleDataSize;
  uint16_t controlDataSize;
  void *controlTemplate; /* the library's copy of the initial contents, or NULL */
  uint16_t windowDataSize;
  void *windowTemplate;
} ZfCtlModuleRecord;

/* The built-in control module's data per control (30 bytes under 32-bit pointers; the
 * previous window procedure takes a whole pointer). */
typedef struct ZfBuiltinControl {
  uint32_t window; /* the platform control window */
  ZFHWND notify;
  ZFHWND parent;
  uint32_t flags;
  uint16_t classIndex; /* 0 push button .. 6 scroll bar */
  uint32_t maskA;      /* of the notify window, when the control was made */
  int32_t pageSize;    /* scroll bars: 10 at creation */
  void *previous;      /* the control window's previous window procedure */
} ZfBuiltinControl;

/* The built-in control module's data per window (8 bytes, then the previous procedure of
 * the client window, which the notification handler hands the other messages). */
typedef struct ZfBuiltinWindow {
  uint32_t installed;     /* the notification handler is on the client window */
  uint32_t defaultButton; /* the window's current default push button (its control window) */
  void *previous;
} ZfBuiltinWindow;

/* A graphics context's portable record (36 bytes under 32-bit pointers). */
typedef struct ZfGcRecord {
  uint32_t displayList;
  uint16_t kind;  /* ZFGC_ */
  uint16_t flags; /* the target's flags as given */
  ZFHWND window;  /* 0 unless a window target */
  char *fileName; /* the library's copy, or NULL */
  int32_t x1, y1, x2, y2;
  uint16_t gcFlags; /* kGcSuspended, kGcPainting */
  uint16_t suspensions;
} ZfGcRecord;

/* A registered graphics extension's portable record (16 bytes under 32-bit pointers). */
typedef struct ZfExtRecord {
  ZFEXTPROC callback;
  uint16_t first;
  uint16_t last;
  uint16_t moduleDataSize;
  uint16_t gcDataSize;
  void *gcTemplate; /* the library's copy of the initial contents, or NULL */
} ZfExtRecord;

#pragma pack(pop)

#endif
