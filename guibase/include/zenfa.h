/* zenfa: the portable GUI base library.
 *
 * A client describes windows, dialogs and their placement with records; every record starts
 * with a ZFRECORDHEADER {type, length}, which the client presets (type ZFRT_..., length
 * sizeof the record) and the library checks before it reads or fills anything. Records are
 * packed. Under 32-bit pointers their lengths are the classic ones (ZFR_WINDOW 62 bytes, ...);
 * in a 64-bit process a record that carries pointers is wider, and its header length is its
 * sizeof. Fields that hold or may hold a pointer are pointer-sized; handles stay 32-bit.
 *
 * Every call leaves a status word as the calling application's last status (ZFGETLASTERROR);
 * results are 1 for success and 0 for failure, or the header status (ZFERR_BADTYPE,
 * ZFERR_BADLENGTH) where a call checks a record; creators return a handle, 0 on failure.
 *
 * Handles are 32-bit ids that the library looks up on every use: a handle that the library
 * did not return, one already destroyed, or one of another kind of object is refused with
 * the call's failure value and last status ZFERR_BADHANDLE. The ZFUSER and OSUSER calls
 * other than ZFUSERINITIALIZE and ZFUSERTERMINATE answer 0 (ZFERR_NOTINITIALIZED) outside
 * ZFUSERINITIALIZE .. ZFUSERTERMINATE.
 *
 * A process first registers (ZFINITIALIZE), then starts the window system
 * (ZFUSERINITIALIZE, counted); it ends in the opposite order. */
#ifndef ZENFA_H
#define ZENFA_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Handles and values ---- */
typedef uint32_t ZFHWND;   /* window or dialog */
typedef uint32_t ZFHCTL;   /* control */
typedef uint32_t ZFHMENU;  /* menu */
typedef uint32_t ZFHICON;  /* icon */
typedef uint32_t ZFHACCEL; /* accelerator table */
typedef uint32_t ZFHGC;    /* graphics context */
/* Application id: the process id; -1 stands for the calling process. */
typedef int32_t ZFAPPID;
/* A 32-bit value that may also carry a pointer (event value 2, call arguments). */
typedef intptr_t ZFPTRVAL;

/* ---- Status words ---- */
#define ZFERR_OK 0x0001u
#define ZFERR_BADTYPE 0x0010u      /* a record header has the wrong type */
#define ZFERR_BADLENGTH 0x0020u    /* right type, wrong length */
#define ZFERR_NOMEMORY 0x1010u     /* an allocation failed */
#define ZFERR_QUEUEEMPTY 0x1012u   /* the window's event queue is empty */
#define ZFERR_LISTEMPTY 0x1022u    /* the display list is empty */
#define ZFERR_BADSLOT 0x1030u      /* object data slot index above 2 */
#define ZFERR_NOMATCH 0x1032u      /* no object or element matches the type bits or tag */
#define ZFERR_BADMODE 0x1040u      /* unknown display-list positioning mode */
#define ZFERR_ENDOFLIST 0x1042u    /* no next object or element */
#define ZFERR_NOELEMENT 0x1050u    /* no current element, element not found, or no list */
#define ZFERR_NOOBJECT 0x1052u     /* object list empty, list index above 6, or no first element */
#define ZFERR_SUBLISTEXISTS 0x1060u
#define ZFERR_SLOTEMPTY 0x1062u    /* the requested object data slot is empty */
#define ZFERR_NOSUBLIST 0x1072u
/* This library's own codes. */
#define ZFERR_BADHANDLE 0x1080u      /* a handle is stale, foreign or of another kind of object */
#define ZFERR_NOTINITIALIZED 0x1082u /* the window system is not started (ZFUSERINITIALIZE) */
#define ZFERR_TIMEOUT 0x1084u        /* the window-system thread did not run the call in 10 s */
#define ZFERR_BADUNIT 0x1086u        /* a conversion met a unit kind it does not know */
#define ZFERR_STARTFAILED 0x1088u    /* a semaphore, the thread or the object window could not be made */

/* ---- Record types ---- */
#define ZFRT_VERSION 1
#define ZFRT_APPLICATION 2
#define ZFRT_APPARGS 3
#define ZFRT_POINT 25
#define ZFRT_RECT 26
#define ZFRT_WINDOW 27
#define ZFRT_EVENTMASK 28
#define ZFRT_GEOMETRY 29
#define ZFRT_CONTROL 30
#define ZFRT_MENU 31
#define ZFRT_DIALOG 33
#define ZFRT_ICON 34
#define ZFRT_ACCEL 35
#define ZFRT_GC 36
#define ZFRT_GCTARGET 37
#define ZFRT_LINEATTR 75
#define ZFRT_FONT 76
#define ZFRT_RGB 77
#define ZFRT_EXTREGISTER 125
#define ZFRT_CTLREGISTER 126
#define ZFRT_GCINFO 127
#define ZFRT_CTLINFO 128

/* ---- Window styles (ZFWS_) ---- */
#define ZFWS_BORDER 0x0001u
#define ZFWS_DLGBORDER 0x0002u
#define ZFWS_SIZEBORDER 0x0004u
#define ZFWS_TITLEBAR 0x0008u /* also set whenever a title is given */
#define ZFWS_SYSMENU 0x0010u
#define ZFWS_MINBUTTON 0x0020u
#define ZFWS_MAXBUTTON 0x0040u
#define ZFWS_ALLMOTION 0x2000u /* motion events are not merged */
#define ZFWS_VISIBLE 0x8000u

/* ---- Event masks (ZFR_EVENTMASK) ---- */
#define ZFMASKA_COMMAND 0x01u
#define ZFMASKA_CHAR 0x02u
#define ZFMASKA_CTLPRESSED 0x04u
#define ZFMASKA_CTLCHANGED 0x08u
#define ZFMASKA_CTLSELECT 0x10u
#define ZFMASKA_CTLSCROLL 0x20u
#define ZFMASKB_CREATE 0x01u
#define ZFMASKB_DESTROY 0x02u
#define ZFMASKB_CLOSE 0x04u
#define ZFMASKB_PAINT 0x08u
#define ZFMASKB_FOCUS 0x10u
#define ZFMASKC_BUTTON1DOWN 0x01u
#define ZFMASKC_BUTTON1UP 0x02u
#define ZFMASKC_BUTTON2DOWN 0x04u
#define ZFMASKC_BUTTON2UP 0x08u
#define ZFMASKC_BUTTON1DOUBLECLICK 0x10u
#define ZFMASKC_MOTION 0x20u
#define ZFMASKC_BUTTON2DOUBLECLICK 0x40u

/* ---- Event types (ZFEV_) ---- */
#define ZFEV_COMMAND 1
#define ZFEV_CHAR 2
#define ZFEV_CTLPRESSED 3
#define ZFEV_CTLCHANGED 4
#define ZFEV_CTLSELECT 5
#define ZFEV_CTLSCROLL 6
#define ZFEV_CREATE 10 /* never queued: the handler is called directly */
#define ZFEV_DESTROY 11 /* never queued: the handler is called directly */
#define ZFEV_PAINT 12
#define ZFEV_CLOSE 13
#define ZFEV_FOCUS 14
#define ZFEV_BUTTON1DOWN 20
#define ZFEV_BUTTON1UP 21
#define ZFEV_BUTTON2DOWN 22
#define ZFEV_BUTTON2UP 23
#define ZFEV_BUTTON1DOUBLECLICK 24
#define ZFEV_MOTION 26
#define ZFEV_BUTTON2DOUBLECLICK 27

/* ---- Unit kinds of a geometry side (ZFUNIT_) ---- */
#define ZFUNIT_PIXEL 1
#define ZFUNIT_PORTABLE 2  /* the parent's portable units */
#define ZFUNIT_DIALOG 3    /* dialog units */
#define ZFUNIT_PERCENT 4   /* per cent of the parent's width or height */
#define ZFUNIT_ATTACH 5    /* on the parent's matching edge; the value is ignored */
#define ZFUNIT_UNCHANGED 6 /* modify and load calls: the side keeps its kind and value */
/* Added to kinds 1 to 4: the value is the distance from the opposite side (a width for the
 * right side, a height for the top side, a distance back for the left or bottom side). */
#define ZFUNIT_FROMOPPOSITE 100

/* Colour of ZFUSERCLEARWINDOW that keeps the window's background colour. */
#define ZFCLR_KEEP 0xff02u

#pragma pack(push, 1)

typedef struct ZFRECORDHEADER {
  uint16_t type;
  uint16_t length; /* bytes, header included */
} ZFRECORDHEADER;

/* ZFRT_VERSION: 10 bytes. */
typedef struct ZFR_VERSION {
  ZFRECORDHEADER hdr;
  int16_t major;
  int16_t minor;
  int16_t level;
} ZFR_VERSION;

/* ZFRT_APPLICATION: 12 bytes under 32-bit pointers. */
typedef struct ZFR_APPLICATION {
  ZFRECORDHEADER hdr;
  const char *name;        /* NULL: "zf" */
  const char *description; /* NULL: "ZF Application" */
} ZFR_APPLICATION;

/* ZFRT_APPARGS: 16 bytes under 32-bit pointers. The vector is kept, not copied. */
typedef struct ZFR_APPARGS {
  ZFRECORDHEADER hdr;
  uint16_t argc;
  char **argv;
  uint8_t reserved[6];
} ZFR_APPARGS;

/* ZFRT_POINT: 12 bytes. */
typedef struct ZFR_POINT {
  ZFRECORDHEADER hdr;
  int32_t x;
  int32_t y;
} ZFR_POINT;

/* ZFRT_RECT: 20 bytes. */
typedef struct ZFR_RECT {
  ZFRECORDHEADER hdr;
  int32_t x1; /* left */
  int32_t y1; /* bottom */
  int32_t x2; /* right */
  int32_t y2; /* top */
} ZFR_RECT;

/* An event: what a handler gets and the event loop hands out (18 bytes under 32-bit
 * pointers, no header). */
typedef struct ZFEVENT {
  ZFHWND window;
  uint16_t sourceKind; /* 1 window system, 2 menu, 3 control, 0x8000 other command source */
  uint16_t sourceId;
  uint16_t type;       /* ZFEV_ */
  int32_t value1;
  ZFPTRVAL value2;
} ZFEVENT;

/* Event handler of a window or dialog: called with the event and the window's user-data
 * block; its result is ignored. */
typedef uint32_t (*ZFEVENTPROC)(ZFEVENT *event, void *userData);
/* Called once an event is done with (typically to free what value 2 points to). */
typedef void (*ZFRELEASEPROC)(uint32_t reserved, ZFEVENT *event);

/* ZFRT_WINDOW: 62 bytes under 32-bit pointers. */
typedef struct ZFR_WINDOW {
  ZFRECORDHEADER hdr;
  ZFHWND parent;    /* 0: top level on the desktop */
  ZFHWND owner;
  ZFHMENU menu;
  ZFHICON icon;
  ZFHACCEL accel;
  const char *title; /* NULL: none; on query the library's copy (do not change or free it) */
  uint16_t background; /* colour index */
  uint16_t pointer;    /* 0 none, 1 arrow, 2 wait */
  uint32_t style;      /* ZFWS_ */
  int32_t x1, y1, x2, y2; /* the portable units spanning the client area, x1/y1 lower left */
  ZFEVENTPROC handler;
  uint16_t userDataSize;
  void *userData; /* initial contents (may be NULL); on query the window's user-data block */
} ZFR_WINDOW;

/* ZFRT_EVENTMASK: 16 bytes. */
typedef struct ZFR_EVENTMASK {
  ZFRECORDHEADER hdr;
  uint32_t maskA; /* ZFMASKA_ */
  uint32_t maskB; /* ZFMASKB_ */
  uint32_t maskC; /* ZFMASKC_ */
} ZFR_EVENTMASK;

/* ZFRT_GEOMETRY: 28 bytes. Sides in the order left, bottom, right, top. */
typedef struct ZFR_GEOMETRY {
  ZFRECORDHEADER hdr;
  uint16_t unitLeft, unitBottom, unitRight, unitTop; /* ZFUNIT_ */
  int32_t left, bottom, right, top;
} ZFR_GEOMETRY;

/* ZFRT_DIALOG: 46 bytes under 32-bit pointers. */
typedef struct ZFR_DIALOG {
  ZFRECORDHEADER hdr;
  const char *resourceFile; /* NULL: the resources bound to the program */
  uint16_t dialogId;
  uint16_t focusId;  /* control that gets the focus first */
  uint32_t style;    /* ZFWS_ */
  const char *title;
  uint32_t modal;    /* non-zero: the owner is disabled while the dialog is shown */
  uint32_t dialogCoords; /* non-zero: the dialog's portable units are dialog units */
  ZFHWND parent;
  ZFHWND owner;
  ZFEVENTPROC handler;
  uint16_t userDataSize;
  void *userData;
} ZFR_DIALOG;

/* One point of ZFUSERMAPPOINTS. */
typedef struct ZFXY {
  int32_t x;
  int32_t y;
} ZFXY;

#pragma pack(pop)

/* ---- Version and application registry (no ZFUSERINITIALIZE needed) ---- */

/* Fills major 1, minor 1, level 2; 1, or the header status (nothing filled). */
uint16_t ZFVERSION(ZFR_VERSION *version);
/* 1 when the calling process is registered. */
uint16_t ZFINITIALIZED(void);
/* Registers the calling process: its application id (the process id), or 0 on a bad header,
 * when it is registered already or memory runs out. A client version above 1.1-2 (or a
 * major below 0) is not compatible: three lines go to the standard error stream and the
 * process ends with exit code -1. */
ZFAPPID ZFINITIALIZE(ZFR_VERSION *version, ZFR_APPLICATION *application, ZFR_APPARGS *args);
/* 1 when the registration was removed; 0 while module data remains. */
uint16_t ZFTERMINATE(ZFAPPID app);
/* The caller's process id when app is -1 or that id, else 0. */
ZFAPPID ZFRESOLVEAPPID(ZFAPPID app);
/* Pointers to the library's copies of name and description; 0 without a registration, or
 * the header status. */
uint16_t ZFQUERYAPPLICATION(ZFAPPID app, ZFR_APPLICATION *application);
uint16_t ZFQUERYAPPARGS(ZFAPPID app, uint16_t *argc, char ***argv);
/* Always 0: no command is ever held. */
uint16_t ZFQUERYAPPCOMMAND(void);
uint16_t ZFSETLASTERROR(ZFAPPID app, uint16_t status, uint32_t reserved);
/* The application's last status, 0 without a registration. */
uint16_t ZFGETLASTERROR(ZFAPPID app);
/* The key's block of size bytes (made and filled from initial when new; the existing block
 * when the key has that size already), or NULL (another size, no memory, not registered). */
void *ZFCREATEMODULEDATA(ZFAPPID app, uint16_t key, uint16_t size, const void *initial);
void *ZFQUERYMODULEDATA(ZFAPPID app, uint16_t key);
uint16_t ZFDESTROYMODULEDATA(ZFAPPID app, uint16_t key);

/* ---- Start and end of the window system ---- */

/* Flags of ZFUSERINITIALIZE. */
#define ZFINIT_PRIMITIVES 0x1u /* start the drawing primitives */
#define ZFINIT_CONTROLS 0x2u   /* start the built-in controls */

/* Counted: the first call starts the window-system thread (or lets the client's thread run
 * it, see OSUSERGXTHREADADDR) and sets up the calling thread's connection to the window
 * system; 1, or the failing step's result with everything undone. */
uint16_t ZFUSERINITIALIZE(ZFAPPID app, uint32_t flags);
/* The call that ends the last reference stops the thread and returns once it has left its
 * loop; always 1. Objects that the client did not destroy are not freed. */
uint16_t ZFUSERTERMINATE(ZFAPPID app);

/* The window-system thread's routine. Called before ZFUSERINITIALIZE, it makes the client
 * run the thread: the client starts a thread of its own on the routine (the argument is not
 * read); the routine waits until ZFUSERINITIALIZE has started, runs the window system's
 * loop until the last ZFUSERTERMINATE and then returns. Each start needs a new call. */
typedef void (*ZFTHREADROUTINE)(void *unused);
ZFTHREADROUTINE OSUSERGXTHREADADDR(void);

/* Runs fn(arg) on the window-system thread, without the library lock, and waits for it:
 * the low 16 bits of its result. */
typedef uint32_t (*ZFGXFUNCTION)(ZFPTRVAL arg);
uint16_t OSUSERGXCALLFUNCTION(ZFGXFUNCTION fn, ZFPTRVAL arg);

/* ---- Windows and dialogs ---- */

/* A top-level window (attributes.parent 0) or a child window. Title given: ZFWS_TITLEBAR is
 * set. With mask B ZFMASKB_CREATE the handler gets ZFEV_CREATE before the call returns. */
ZFHWND ZFUSERCREATEWINDOW(ZFR_WINDOW *attributes, ZFR_GEOMETRY *geometry, ZFR_EVENTMASK *masks);
/* ZFEV_DESTROY first (mask B ZFMASKB_DESTROY); child windows stay. 1, or the failure. */
uint16_t ZFUSERDESTROYWINDOW(ZFHWND window);
/* Any of the three outputs may be NULL; each given one has its header preset. */
uint16_t ZFUSERQUERYWINDOW(ZFHWND window, ZFR_WINDOW *attributes, ZFR_GEOMETRY *geometry, ZFR_EVENTMASK *masks);
/* Applies background colour, pointer, coordinate rectangle and title of the attributes
 * (nothing else of them), each geometry side whose kind is not ZFUNIT_UNCHANGED, and the
 * masks. */
uint16_t ZFUSERMODIFYWINDOW(ZFHWND window, ZFR_WINDOW *attributes, ZFR_GEOMETRY *geometry, ZFR_EVENTMASK *masks);
/* A dialog is kept 10 pixels inside its parent; with ZFWS_VISIBLE it is shown before its
 * handler gets ZFEV_CREATE. */
ZFHWND ZFUSERCREATEDIALOG(ZFR_DIALOG *dialog, ZFR_GEOMETRY *geometry, ZFR_EVENTMASK *masks);
uint16_t ZFUSERDESTROYDIALOG(ZFHWND dialog);
uint16_t ZFUSERQUERYDIALOG(ZFHWND dialog, ZFR_DIALOG *out, ZFR_GEOMETRY *geometry, ZFR_EVENTMASK *masks);
/* Empties the window's retained drawing and fills it with colour (ZFCLR_KEEP: its own). */
uint16_t ZFUSERCLEARWINDOW(ZFHWND window, uint16_t colour);
uint16_t ZFUSERSHOWWINDOW(ZFHWND window, uint32_t show);
uint16_t ZFUSERENABLEWINDOW(ZFHWND window, uint32_t enable);
uint16_t ZFUSERPAINTWINDOW(ZFHWND window);
/* The window's user-data block, NULL when it has none. */
void *ZFUSERQUERYWINDOWPTR(ZFHWND window);

/* ---- Conversions between unit kinds, relative to a window's client area (0: the
 * desktop) ---- */

/* Converts each side of from into the kind preset for that side in to. 0 when a kind is
 * not known (to unchanged, last status ZFERR_BADUNIT), or the header status. */
uint16_t ZFUSERMAPATTACHMENT(ZFHWND window, ZFR_GEOMETRY *from, ZFR_GEOMETRY *to);
/* Converts count points in place (attached sides, kind 5, give the far edge). 0 when a kind
 * is not known (the points unchanged). */
uint16_t ZFUSERMAPPOINTS(ZFHWND window, uint16_t fromKind, uint16_t toKind, uint16_t count, ZFXY *points);

#ifdef __cplusplus
}
#endif

#endif
