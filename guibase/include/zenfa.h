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
#define ZFERR_BADTYPE 0x0010u    /* a record header has the wrong type */
#define ZFERR_BADLENGTH 0x0020u  /* right type, wrong length */
#define ZFERR_NOMEMORY 0x1010u   /* an allocation failed */
#define ZFERR_QUEUEEMPTY 0x1012u /* the window's event queue is empty */
#define ZFERR_LISTEMPTY 0x1022u  /* the display list is empty */
#define ZFERR_BADSLOT 0x1030u    /* object data slot index above 2 */
#define ZFERR_NOMATCH 0x1032u    /* no object or element matches the type bits or tag */
#define ZFERR_BADMODE 0x1040u    /* unknown display-list positioning mode */
#define ZFERR_ENDOFLIST 0x1042u  /* no next object or element */
#define ZFERR_NOELEMENT 0x1050u  /* no current element, element not found, or no list */
#define ZFERR_NOOBJECT 0x1052u   /* object list empty, list index above 6, or no first element */
#define ZFERR_SUBLISTEXISTS 0x1060u
#define ZFERR_SLOTEMPTY 0x1062u /* the requested object data slot is empty */
#define ZFERR_NOSUBLIST 0x1072u
/* This library's own codes. */
#define ZFERR_BADHANDLE 0x1080u      /* a handle is stale, foreign or of another kind of object */
#define ZFERR_NOTINITIALIZED 0x1082u /* the window system is not started (ZFUSERINITIALIZE) */
#define ZFERR_TIMEOUT 0x1084u        /* the window-system thread did not run the call in 10 s */
#define ZFERR_BADUNIT 0x1086u        /* a conversion met a unit kind it does not know */
#define ZFERR_STARTFAILED 0x1088u    /* a semaphore, the thread or the object window could not be made */
#define ZFERR_NOFRAME 0x108Au        /* the window system could not make the window's frame */
#define ZFERR_NOTFOUND 0x108Cu       /* a resource, template or control that is not there */
#define ZFERR_OUTPUT 0x108Eu         /* a PostScript file or metafile could not be made, written or saved */
/* A negative count, points missing, or a copied argument block that would pass 65,535
 * bytes. */
#define ZFERR_BADCOUNT 0x1090u
#define ZFERR_NOPRIMITIVES 0x1092u /* a drawing call without the drawing primitives started */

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
#define ZFEV_CREATE 10  /* never queued: the handler is called directly */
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

/* ---- Event sources (ZFEVENT.sourceKind) ---- */
#define ZFSRC_WINDOW 1      /* the window system */
#define ZFSRC_MENU 2        /* a menu item (source id: its id) */
#define ZFSRC_CONTROL 3     /* a control or push button (source id: its id) */
#define ZFSRC_OTHER 0x8000u /* any other command source, accelerators included (source id 0) */

/* Values of ZFEV_CHAR other than character codes. */
#define ZFKEY_BACKTAB 0x100
#define ZFKEY_HOME 0x101
#define ZFKEY_END 0x102
#define ZFKEY_PAGEUP 0x103
#define ZFKEY_PAGEDOWN 0x104
#define ZFKEY_INSERT 0x105
#define ZFKEY_DELETE 0x106
#define ZFKEY_LEFT 0x107
#define ZFKEY_UP 0x108
#define ZFKEY_RIGHT 0x109
#define ZFKEY_DOWN 0x10A

/* ZFEV_CTLSCROLL value 1: the action (value 2 is the new position). */
#define ZFSCROLL_LINEFORWARD 1
#define ZFSCROLL_LINEBACK 2
#define ZFSCROLL_PAGEFORWARD 3
#define ZFSCROLL_PAGEBACK 4
#define ZFSCROLL_SLIDERMOVING 5
#define ZFSCROLL_SLIDERSET 6

/* ---- Items (ZFITEM.attribute) of menus and controls ---- */
#define ZFITEM_TEXT 1          /* menus and every control class */
#define ZFITEM_UNSIGNED 2      /* push button to static: the text as an unsigned number */
#define ZFITEM_SIGNED 3        /* push button to static: the text as a signed number */
#define ZFITEM_CHECKED 4       /* menus: checked; buttons: highlight or check state */
#define ZFITEM_ENABLED 5       /* menus and every control class */
#define ZFITEM_LBINSERT 100    /* list box: insert lines */
#define ZFITEM_LBDELETE 101    /* list box: delete items value low word .. high word */
#define ZFITEM_LBDELETEALL 102 /* list box: delete every item */
#define ZFITEM_LBITEMTEXT 103  /* list box: text of item value */
#define ZFITEM_LBSELECT 104    /* list box: the selection */
#define ZFITEM_SBRANGE 110     /* scroll bar: range, position and page size */
#define ZFITEM_SBPOSITION 111  /* scroll bar: position */
#define ZFITEM_DEFAULT 120     /* push button: the window's default button */
/* ZFITEM.flags */
#define ZFITEMF_NOQUERY 0x1u  /* skipped by the query calls */
#define ZFITEMF_NOSET 0x2u    /* skipped by the set calls */
#define ZFITEMF_SORTED 0x100u /* list box lines go in sorted */

/* ---- Controls ---- */
/* ZFR_CONTROL.flags */
#define ZFCTLF_GROUP 0x1u /* starts a group */
#define ZFCTLF_TABSTOP 0x2u
#define ZFCTLF_DEFAULT 0x10000u  /* push button: the default button */
#define ZFCTLF_AUTO 0x20000u     /* check box, radio button: checks itself */
#define ZFCTLF_CENTER 0x10000u   /* entry field, static: centred text */
#define ZFCTLF_RIGHT 0x20000u    /* entry field, static: right-aligned text */
#define ZFCTLF_HIDDEN 0x40000u   /* entry field: the text is not shown */
#define ZFCTLF_SORTED 0x10000u   /* list box: items kept sorted ascending */
#define ZFCTLF_VERTICAL 0x10000u /* scroll bar: vertical */

/* Messages of a control module (ZFCTLPROC). 1 to 4 are notifications (flags bit 0 set). */
#define ZFCTL_WINDOWCREATED 1
#define ZFCTL_WINDOWDESTROYED 2
#define ZFCTL_MOVEBEGIN 3
#define ZFCTL_MOVEEND 4
#define ZFCTL_CREATE 5
#define ZFCTL_DESTROY 6
#define ZFCTL_MODIFY 7
#define ZFCTL_SETITEMS 8
#define ZFCTL_QUERYITEMS 9
#define ZFCTL_MOVE 10
/* Change mask of ZFCTL_MODIFY (ZFCTLCHANGE.mask); 0 recreates the platform control. */
#define ZFCTLCHG_SHOW 0x1u
#define ZFCTLCHG_HIDE 0x2u
#define ZFCTLCHG_ENABLE 0x4u
#define ZFCTLCHG_DISABLE 0x8u
#define ZFCTLCHG_FOCUS 0x10u
#define ZFCTLCHG_GEOMETRY 0x80000000u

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
  uint16_t type; /* ZFEV_ */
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
  ZFHWND parent; /* 0: top level on the desktop */
  ZFHWND owner;
  ZFHMENU menu;
  ZFHICON icon;
  ZFHACCEL accel;
  const char *title;      /* NULL: none; on query the library's copy (do not change or free it) */
  uint16_t background;    /* colour index */
  uint16_t pointer;       /* 0 none, 1 arrow, 2 wait */
  uint32_t style;         /* ZFWS_ */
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
  uint16_t focusId; /* control that gets the focus first */
  uint32_t style;   /* ZFWS_ */
  const char *title;
  uint32_t modal;        /* non-zero: the owner is disabled while the dialog is shown */
  uint32_t dialogCoords; /* non-zero: the dialog's portable units are dialog units */
  ZFHWND parent;
  ZFHWND owner;
  ZFEVENTPROC handler;
  uint16_t userDataSize;
  void *userData;
} ZFR_DIALOG;

/* ZFRT_MENU, ZFRT_ICON, ZFRT_ACCEL: 10 bytes under 32-bit pointers. Only menus use the
 * resource file (NULL: the program's own resources, then "<application name>.res" along
 * NLSPATH); icons and accelerator tables come from the program's own resources. */
typedef struct ZFR_MENU {
  ZFRECORDHEADER hdr;
  const char *resourceFile;
  uint16_t id;
} ZFR_MENU;
typedef struct ZFR_ICON {
  ZFRECORDHEADER hdr;
  const char *resourceFile; /* not read */
  uint16_t id;
} ZFR_ICON;
typedef struct ZFR_ACCEL {
  ZFRECORDHEADER hdr;
  const char *resourceFile; /* not read */
  uint16_t id;
} ZFR_ACCEL;

/* One item of the item calls (18 bytes under 32-bit pointers, no header). */
typedef struct ZFITEM {
  uint16_t id;        /* menu item id or control id */
  uint16_t attribute; /* ZFITEM_ */
  uint16_t flags;     /* ZFITEMF_ */
  uint16_t length;    /* size of the text buffer of a text query, NUL included */
  ZFPTRVAL value;     /* a text pointer, a buffer, or a state */
  ZFPTRVAL reserved;  /* class-specific: a second text pointer or buffer, or numbers */
  uint16_t result;    /* 1 applied, 0 not */
} ZFITEM;

/* ZFRT_CONTROL: 20 bytes under 32-bit pointers. */
typedef struct ZFR_CONTROL {
  ZFRECORDHEADER hdr;
  uint16_t classId;         /* ZFC_CTL_... or a registered module's class */
  uint16_t id;              /* control id */
  ZFHWND notify;            /* the window whose queue gets the control's events (its mask A) */
  const char *creationData; /* text, or list-box lines separated by line feeds; queried as NULL */
  uint32_t flags;           /* ZFCTLF_ */
} ZFR_CONTROL;

/* ZFRT_CTLREGISTER: 24 bytes under 32-bit pointers. */
typedef struct ZFR_CTLREGISTER {
  ZFRECORDHEADER hdr;
  uint16_t classCount;
  uint16_t moduleDataSize;
  const void *moduleData;   /* initial contents, or NULL */
  uint16_t controlDataSize; /* per control */
  const void *controlData;
  uint16_t windowDataSize; /* per window created after the registration */
  const void *windowData;
} ZFR_CTLREGISTER;

/* ZFRT_CTLINFO (58 bytes under 32-bit pointers): built by the library for each call of a
 * control module. */
typedef struct ZFR_CTLINFO {
  ZFRECORDHEADER hdr;
  ZFHCTL control;
  uint16_t firstClassId; /* the module's first class id */
  uint16_t classId;
  uint16_t controlId;
  ZFHWND parent;
  ZFHWND notify;
  uint32_t maskA, maskB, maskC; /* of the notify window */
  uint32_t flags;
  const char *creationData; /* ZFCTL_CREATE only */
  void *systemData;         /* create, destroy, move: the position record (ZFCTLSYSDATA.fl onwards);
                               items: the ZFITEM; modify: the ZFCTLCHANGE */
  void *moduleData;
  void *windowData; /* the module's data for the parent window, or NULL */
  void *controlData;
} ZFR_CTLINFO;

/* Window-system data of a control-module call (values of the platform's window manager):
 * the window-system thread's anchor block, the frames of the parent and notify windows, and
 * the control's place in the parent's client area in pixels as a window-position record. */
typedef struct ZFCTLSYSDATA {
  uint32_t hab;
  uint32_t parentFrame;
  uint32_t notifyFrame;
  uint32_t fl;
  int32_t cy;
  int32_t cx;
  int32_t y;
  int32_t x;
  uint32_t insertBehind;
  uint32_t window; /* the parent's client window */
  uint32_t reserved1;
  uint32_t reserved2;
} ZFCTLSYSDATA;

/* ZFR_CTLINFO.systemData of ZFCTL_MODIFY. */
typedef struct ZFCTLCHANGE {
  uint16_t value;
  uint32_t mask; /* ZFCTLCHG_ */
} ZFCTLCHANGE;

/* One point of ZFUSERMAPPOINTS. */
typedef struct ZFXY {
  int32_t x;
  int32_t y;
} ZFXY;

/* ---- Graphics contexts and graphics extensions ---- */

/* Targets of a graphics context (ZFR_GCTARGET.kind). */
#define ZFGC_WINDOW 0     /* the client area of a window */
#define ZFGC_PRINTER 1    /* the default printer of the system profile: one page per GC */
#define ZFGC_METAFILE 2   /* a metafile of the window system, saved under the file name */
#define ZFGC_POSTSCRIPT 3 /* a PostScript file written by the library */
/* ZFR_GCTARGET.flags of PostScript targets. */
#define ZFPS_PORTRAIT 0x1u
#define ZFPS_LANDSCAPE 0x2u
#define ZFPS_EPS 0x4u

/* ZFRT_GC: 24 bytes. */
typedef struct ZFR_GC {
  ZFRECORDHEADER hdr;
  uint32_t displayList;   /* non-zero: operations are kept and drawn from there (window targets) */
  int32_t x1, y1, x2, y2; /* portable units spanning the drawing surface; PostScript: x2, y2
                             are the drawing's extent on the page */
} ZFR_GC;

/* ZFRT_GCTARGET: 16 bytes under 32-bit pointers. */
typedef struct ZFR_GCTARGET {
  ZFRECORDHEADER hdr;
  uint16_t kind;        /* ZFGC_ */
  ZFHWND window;        /* ZFGC_WINDOW */
  const char *fileName; /* ZFGC_METAFILE, ZFGC_POSTSCRIPT (platform path); on query the
                           library's copy */
  uint16_t flags;       /* ZFPS_ */
} ZFR_GCTARGET;

/* ZFRT_EXTREGISTER: 18 bytes under 32-bit pointers. */
typedef struct ZFR_EXTREGISTER {
  ZFRECORDHEADER hdr;
  uint16_t opcodeCount;
  uint16_t moduleDataSize;
  const void *moduleData; /* initial contents, or NULL */
  uint16_t gcDataSize;    /* per GC created after the registration; 0 for none */
  const void *gcData;     /* initial contents, or NULL (zeros) */
} ZFR_EXTREGISTER;

/* ZFRT_GCINFO (44 bytes under 32-bit pointers): built by the library for each call of an
 * extension. */
typedef struct ZFR_GCINFO {
  ZFRECORDHEADER hdr;
  ZFHGC gc;
  int32_t x1, y1, x2, y2; /* the coordinate rectangle of the GC's window, else the GC's own */
  uint32_t elementId;
  uint16_t firstOpcode; /* the extension's first opcode */
  uint16_t opcode;
  ZFPTRVAL args; /* the argument block, or the value itself (argument size 0) */
  void *moduleData;
  void *gcData; /* the extension's data for this GC, NULL when it keeps none */
} ZFR_GCINFO;

/* Window-system data of an extension call (44 bytes; values of the platform's graphics). */
typedef struct ZFGCSYSDATA {
  uint32_t hab;                         /* the window-system thread's anchor block */
  uint32_t window;                      /* the client window of the GC's window, 0 when it has none */
  uint32_t hps;                         /* the GC's presentation space (0 when it has none) */
  int32_t xLeft, yBottom, xRight, yTop; /* the area being repainted (pels), 0 outside a repaint */
  double xscale, yscale;                /* pels per portable unit */
} ZFGCSYSDATA;

/* Messages of a graphics extension (ZFEXTPROC). 1 to 6 are notifications (flags bit 0 set)
 * and go to every extension that keeps data for the GC; 7 and 8 go to the opcode's owner. */
#define ZFEXT_GCCREATED 1
#define ZFEXT_GCDESTROYED 2
#define ZFEXT_RESET 3 /* a full repaint of the GC's window begins (display list not empty) */
#define ZFEXT_BEGIN 4 /* a batch of drawing, or ZFUSERSETGCPAINTING on */
#define ZFEXT_END 5
#define ZFEXT_FLUSH 6
#define ZFEXT_DRAW 7   /* execute the operation now */
#define ZFEXT_REDRAW 8 /* execute a kept operation again in a repaint */

/* ---- Drawing primitives ---- */

/* Opcode of a primitive: the primitives' first opcode (1 when nothing registered before
 * them) plus its ZFOP_ code. */
#define ZFOP_SETLINEATTR 0
#define ZFOP_SETCOLOR 1
#define ZFOP_SETMIX 2
#define ZFOP_SETMARKER 3
#define ZFOP_MOVE 4
#define ZFOP_MARKER 5
#define ZFOP_LINE 6
#define ZFOP_POLYLINECOPY 7
#define ZFOP_POLYLINE 8
#define ZFOP_POLYMARKERCOPY 9
#define ZFOP_POLYMARKER 10
#define ZFOP_BOX 11
#define ZFOP_INITFONTS 12
#define ZFOP_LOADFONT 13
#define ZFOP_DRAWSTRINGCOPY 14
#define ZFOP_DRAWSTRING 15
#define ZFOP_UNLOADFONT 16
#define ZFOP_FREEFONTS 17
#define ZFOP_QUERYTEXTRECT 18
#define ZFOP_DRAWPIXEL 19
#define ZFOP_MAPRGBTOCOLOR 20
#define ZFOP_MAPCOLORTORGB 21
#define ZFOP_CREATECOLORTABLECOPY 22
#define ZFOP_CREATECOLORTABLE 23
#define ZFOP_DESTROYCOLORTABLE 24
#define ZFOP_QUERYCOLORTABLE 25
#define ZFOP_INSTALLCOLORTABLE 26
#define ZFOP_POLYGON 27
#define ZFOP_POLYGONCOPY 28
#define ZFOP_SETFILLSTYLE 29
#define ZFOP_ARC 30
#define ZFOP_SPLINE 31
#define ZFOP_COUNT 32

/* Colours: 16-bit colour indexes, or entries of the installed colour table. */
#define ZFCLR_WHITE 0 /* also -2: the background */
#define ZFCLR_BLUE 1
#define ZFCLR_RED 2
#define ZFCLR_PINK 3
#define ZFCLR_GREEN 4
#define ZFCLR_CYAN 5
#define ZFCLR_YELLOW 6
#define ZFCLR_BLACK 7      /* also -1 */
#define ZFCLR_NONE 0xff01u /* ZFUSERBOX: this part is not drawn */
/* ZFCLR_KEEP (0xff02): the current colour stays. A mix of 255 keeps the current mix. */
#define ZFMIX_KEEP 255

/* ZFRT_LINEATTR: 12 bytes. Types 0 and 7 solid, 1 dot, 2 short dash, 3 dash-dot, 4 double
 * dot, 5 long dash, 6 dash-double-dot, 8 invisible, 9 alternate; joins 1 and 4 mitre, 2 bevel,
 * 3 round; ends 1 and 2 flat, 3 round, 4 square; width -1 keeps the width, 0 the normal one,
 * else pels. Other values keep the attribute. */
typedef struct ZFR_LINEATTR {
  ZFRECORDHEADER hdr;
  int16_t type;
  int16_t join;
  int16_t end;
  int16_t width;
} ZFR_LINEATTR;

/* Marker kinds: 0 and 1 cross, 2 plus, 3 diamond, 4 square, 5 six-point star, 6 eight-point
 * star, 7 solid diamond, 8 solid square, 9 dot, 10 small circle, 11 blank. Fill styles: 0
 * none, 1 solid, 2 horizontal lines, 3 vertical lines, 4 left diagonal (top left to bottom
 * right), 5 right diagonal (bottom left to top right). */

/* ZFRT_FONT: 8 bytes. Faces 0 to 13 (another face counts as 0): "System Proportional",
 * "Symbol Set", "Courier", "Courier Bold", "Courier Italic", "Courier Bold Italic",
 * "Helvetica", "Helvetica Bold", "Helvetica Italic", "Helvetica Bold Italic", "Times New
 * Roman", "Times New Roman Bold", "Times New Roman Italic", "Times New Roman Bold Italic". */
typedef struct ZFR_FONT {
  ZFRECORDHEADER hdr;
  uint16_t face;
  uint16_t size; /* points */
} ZFR_FONT;

/* ZFRT_RGB: 20 bytes; components 0 to 65535. Arrays of them are colour-table entries (only
 * the first entry's header is checked). */
typedef struct ZFR_RGB {
  ZFRECORDHEADER hdr;
  uint32_t red;
  uint32_t green;
  uint32_t blue;
  uint32_t reserved;
} ZFR_RGB;

/* Argument blocks of the primitives (what an extension of a client that handles the same
 * codes, or a direct ZFUSERGRAPHICSOPERATION, finds or gives). Forms marked "copied" carry
 * their data inline and are used on GCs with a display list. */
typedef struct ZFOPLINEATTR {
  int16_t type, join, end, width;
} ZFOPLINEATTR; /* 8 bytes */
typedef struct ZFOPPOINT {
  int32_t x, y;
} ZFOPPOINT; /* move, marker, pixel: 8 bytes */
typedef struct ZFOPLINE {
  int32_t hasFrom; /* 1: from (x1, y1), else from the current position */
  int32_t x1, y1, x2, y2;
} ZFOPLINE; /* 20 bytes */
typedef struct ZFOPPOLY {
  int32_t start; /* 1: start at the first point, 0: at the current position */
  int32_t count;
  const ZFXY *points;
} ZFOPPOLY; /* polyline, polymarker, polygon: 12 bytes under 32-bit pointers */
typedef struct ZFOPPOLYCOPY {
  int32_t start;
  int32_t count; /* count ZFXY follow: 8 + 8 x count bytes */
} ZFOPPOLYCOPY;
typedef struct ZFOPBOX {
  uint16_t type; /* the rectangle record's type word, not used */
  int32_t x1, y1, x2, y2;
  uint16_t outline, fill; /* colours; ZFCLR_NONE: that part is not drawn */
} ZFOPBOX;                /* 22 bytes */
typedef struct ZFOPFONT {
  uint16_t face, size;
} ZFOPFONT; /* 4 bytes */
typedef struct ZFOPSTRING {
  int32_t x, y; /* the position after the text on return */
  uint8_t reserved[8];
  uint16_t angle; /* degrees */
  const char *text;
} ZFOPSTRING; /* 22 bytes under 32-bit pointers */
typedef struct ZFOPSTRINGCOPY {
  int32_t x, y;
  uint8_t reserved[8];
  uint16_t angle; /* the text with its NUL follows: 19 + length bytes */
} ZFOPSTRINGCOPY;
typedef struct ZFOPTEXTRECT {
  int32_t x1, y1, x2, y2; /* out: the text box relative to the start */
  uint16_t angle;
  const char *text;
} ZFOPTEXTRECT; /* 22 bytes under 32-bit pointers */
typedef struct ZFOPCOLOR {
  uint32_t table; /* table id; a create stores the new id */
  uint16_t colour;
  uint32_t red, green, blue; /* 0 to 65535 */
  int32_t count;             /* entries; a query stores the count */
  ZFR_RGB *entries;
} ZFOPCOLOR; /* 26 bytes under 32-bit pointers */
typedef struct ZFOPCOLORCOPY {
  uint32_t table;
  uint16_t colour;
  uint32_t red, green, blue;
  int32_t count; /* count ZFR_RGB follow: 22 + 20 x count bytes */
} ZFOPCOLORCOPY;
typedef struct ZFOPARC {
  int32_t x, y, radius;
  double start, end; /* degrees */
} ZFOPARC;           /* 28 bytes */
typedef struct ZFOPSPLINE {
  int32_t x[4], y[4];
} ZFOPSPLINE; /* 32 bytes */

/* ---- System access (no record headers) ---- */
typedef struct ZFOSINFO {
  uint32_t hab;   /* of the thread that ran ZFUSERINITIALIZE */
  uint32_t wsHab; /* of the window-system thread */
  uint32_t hmq;
  uint32_t wsHmq;
  uint32_t wsTid;
} ZFOSINFO; /* 20 bytes */
typedef struct ZFOSWINDOWINFO {
  uint32_t frame, client, menu;
  double xscale, yscale; /* pels per portable unit */
} ZFOSWINDOWINFO;        /* 28 bytes */
typedef struct ZFOSMENUINFO {
  uint32_t menu; /* the frame menu window */
} ZFOSMENUINFO;  /* 4 bytes */
typedef struct ZFOSGCINFO {
  uint32_t hdc, hps;
  double xscale, yscale;
} ZFOSGCINFO; /* 24 bytes */

#pragma pack(pop)

/* A graphics extension: called with the library lock held, on the window-system thread
 * for the drawing of a display list, else on the calling thread; its result is not read. */
typedef uint32_t (*ZFEXTPROC)(uint16_t message, uint16_t flags, ZFR_GCINFO *info, ZFGCSYSDATA *sys);

/* A control module: called with the library lock held, on the window-system thread for
 * control work and on the calling thread for notifications; its result is not read. */
typedef uint32_t (*ZFCTLPROC)(uint16_t message, uint16_t flags, ZFR_CTLINFO *info, ZFCTLSYSDATA *sys);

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

/* A dialog from a dialog template (ZFR_DIALOG.resourceFile, dialogId) with one control per
 * item of the template: the template's place in dialog units, each side of geometry (may be
 * NULL) whose kind is not ZFUNIT_UNCHANGED instead. A focus id of 0 takes the template's
 * focus control. 0 when the template cannot be found or read. */
ZFHWND ZFUSERLOADDIALOG(ZFR_DIALOG *dialog, ZFR_GEOMETRY *geometry, ZFR_EVENTMASK *masks);

/* ---- Events and the main loop ---- */

/* Takes events until ZFUSEREXIT: those of windows with handlers go to their handlers, the
 * others are dropped. Returns the exit code. */
uint16_t ZFUSERMAIN(void);
/* Ends ZFUSERMAIN (and the running ZFUSERNEXTEVENT when a handler calls it). */
uint16_t ZFUSEREXIT(uint16_t code);
/* Serves the queued events without waiting; handlersOnly non-zero leaves the events of
 * windows without handlers queued, 0 drops them. */
uint16_t ZFUSERPROCESSEVENTS(uint32_t handlersOnly);
/* Runs the handlers of the queued events, then takes one event for the caller: of window
 * (even when it has a handler), or of the first window without a handler. 1 when event
 * holds one; it stays the current event until the next call. With wait, blocks until an
 * event for the caller turns up or a handler calls ZFUSEREXIT. */
uint16_t ZFUSERNEXTEVENT(ZFHWND window, ZFEVENT *event, uint32_t wait);
/* Queues an event for the window (any thread; wakes a waiting loop). 1, or 0 for a handle
 * that is not a live window or no memory. */
uint16_t ZFUSERPOSTEVENT(ZFHWND window, uint16_t type, int32_t value1, ZFPTRVAL value2, uint16_t sourceKind,
                         uint16_t sourceId);
/* The same with a release callback, called once when the event is done with. */
uint16_t ZFUSERCTLPOSTEVENT(ZFHWND window, uint16_t type, int32_t value1, ZFPTRVAL value2, uint16_t sourceKind,
                            uint16_t sourceId, ZFRELEASEPROC release);
uint16_t ZFUSERGRABPOINTER(ZFHWND window);
uint16_t ZFUSERRELEASEPOINTER(ZFHWND window);
/* Moves the pointer to the point (the window's portable units). */
uint16_t ZFUSERMOVEPOINTER(ZFHWND window, ZFR_POINT *point);

/* ---- Menus, icons, accelerator tables and items ---- */

/* An empty menu with the record's id. */
ZFHMENU ZFUSERCREATEMENU(ZFR_MENU *menu);
/* A menu from a menu template; 0 when it cannot be found or read (a resource file that no
 * entry of the search opens is reported on the standard error stream). */
ZFHMENU ZFUSERLOADMENU(ZFR_MENU *menu);
uint16_t ZFUSERDESTROYMENU(ZFHMENU menu);
/* Stores the menu's id. */
uint16_t ZFUSERQUERYMENU(ZFHMENU menu, ZFR_MENU *out);
/* Always 0. */
ZFHICON ZFUSERCREATEICON(void);
/* An icon from the program's pointer resource id; a failed load still gives a handle. */
ZFHICON ZFUSERLOADICON(ZFR_ICON *icon);
uint16_t ZFUSERDESTROYICON(ZFHICON icon);
uint16_t ZFUSERQUERYICON(ZFHICON icon, ZFR_ICON *out);
/* Always 0. */
ZFHACCEL ZFUSERCREATEACCEL(void);
/* An accelerator table from the program's resources; a failed load still gives a handle. */
ZFHACCEL ZFUSERLOADACCEL(ZFR_ACCEL *accel);
uint16_t ZFUSERDESTROYACCEL(ZFHACCEL accel);
uint16_t ZFUSERQUERYACCEL(ZFHACCEL accel, ZFR_ACCEL *out);
/* Menu items in the menu bars of the top-level windows that show the menu (a query answers
 * from the last of them); with none the results stay as they are. A text query writes at
 * most length bytes, NUL included. */
uint16_t ZFUSERSETMENUITEMS(ZFHMENU menu, uint16_t count, ZFITEM *items);
uint16_t ZFUSERQUERYMENUITEMS(ZFHMENU menu, uint16_t count, ZFITEM *items);
/* Items of the window's controls, by control id (result 0 for an id of no control). */
uint16_t ZFUSERSETCTLITEMS(ZFHWND window, uint16_t count, ZFITEM *items);
uint16_t ZFUSERQUERYCTLITEMS(ZFHWND window, uint16_t count, ZFITEM *items);

/* ---- Controls and control modules ---- */

/* Class ids of the built-in controls: 0 until ZFUSERCTLINITIALIZE (ZFUSERINITIALIZE with
 * ZFINIT_CONTROLS) has registered the built-in module. */
extern uint16_t ZFC_CTL_PUSHBUTTON;
extern uint16_t ZFC_CTL_CHECKBOX;
extern uint16_t ZFC_CTL_RADIOBUTTON;
extern uint16_t ZFC_CTL_ENTRYFIELD;
extern uint16_t ZFC_CTL_STATIC;
extern uint16_t ZFC_CTL_LISTBOX;
extern uint16_t ZFC_CTL_SCROLLBAR;

/* A control of the parent window, placed by the geometry in the parent's client area. */
ZFHCTL ZFUSERCREATECONTROL(ZFHWND parent, ZFR_CONTROL *control, ZFR_GEOMETRY *geometry);
/* A control is named by its handle or, with a 0 handle, by its id among the window's
 * controls. 0 when there is no such control. */
uint16_t ZFUSERDESTROYCONTROL(ZFHWND window, ZFHCTL control, uint16_t id);
uint16_t ZFUSERQUERYCONTROL(ZFHWND window, ZFHCTL control, uint16_t id, ZFR_CONTROL *attributes,
                            ZFR_GEOMETRY *geometry);
/* The attributes are checked, not applied; a geometry replaces the control's sides (a side
 * of kind ZFUNIT_UNCHANGED keeps its own). */
uint16_t ZFUSERMODIFYCONTROL(ZFHWND window, ZFHCTL control, uint16_t id, ZFR_CONTROL *attributes,
                             ZFR_GEOMETRY *geometry);
/* Registers a control module: the first of its classCount class ids, or the header status
 * (0 when the class ids would pass 65535). */
uint16_t ZFUSERCTLREGISTER(ZFCTLPROC callback, ZFR_CTLREGISTER *registration);
uint16_t ZFUSERCTLDEREGISTER(ZFCTLPROC callback);
void *ZFUSERCTLGETDATA(ZFHCTL control);
void *ZFUSERCTLGETCTLDATA(ZFHCTL control);
void *ZFUSERCTLGETWINDATA(ZFHCTL control, ZFHWND window);
/* The built-in controls: 1, or 0 when already (or not) registered. */
uint16_t ZFUSERCTLINITIALIZE(ZFAPPID app);
uint16_t ZFUSERCTLTERMINATE(ZFAPPID app);

/* ---- Graphics contexts ---- */

/* A GC on its target: 0 on a bad header or a bad window handle. A target the system cannot
 * open (no default printer, a PostScript file that cannot be created) still gives a GC whose
 * drawing has no visible effect; a PostScript file that cannot be created or written leaves
 * the last status ZFERR_OUTPUT. One PostScript file is open per process: a second
 * PostScript GC writes into the open one. */
ZFHGC ZFUSERCREATEGC(ZFR_GC *attributes, ZFR_GCTARGET *target);
/* 1 once the GC is destroyed; 0 (the GC destroyed all the same, last status ZFERR_OUTPUT)
 * when its PostScript file could not be written or closed or its metafile not saved. */
uint16_t ZFUSERDESTROYGC(ZFHGC gc);
uint16_t ZFUSERQUERYGC(ZFHGC gc, ZFR_GC *attributes, ZFR_GCTARGET *target);
/* Applies only the coordinate rectangle (not to PostScript GCs); both records are checked. */
uint16_t ZFUSERMODIFYGC(ZFHGC gc, ZFR_GC *attributes, ZFR_GCTARGET *target);
/* Mode 1 resumes, anything else suspends (counted): while suspended, operations on a display
 * list are only kept; the last resume draws them. */
uint16_t ZFUSERSETGCREFRESH(ZFHGC gc, uint32_t mode);
uint16_t ZFUSERSETGCPAINTING(ZFHGC gc, uint32_t on);
uint16_t ZFUSERFLUSHGC(ZFHGC gc);
/* An extension owning opcodeCount opcodes: its first opcode, or the header status (0 when
 * the opcodes would pass 65535). */
uint16_t ZFUSEREXTREGISTER(ZFEXTPROC callback, ZFR_EXTREGISTER *registration);
uint16_t ZFUSEREXTDEREGISTER(ZFEXTPROC callback);
void *ZFUSEREXTGETMODDATA(ZFEXTPROC callback);
void *ZFUSEREXTGETGCDATA(ZFEXTPROC callback, ZFHGC gc);
/* One drawing operation: the argument block of size bytes is copied when kept in a display
 * list (size 0: args is the value itself). An opcode that no extension owns is ignored. */
uint16_t ZFUSERGRAPHICSOPERATION(ZFHGC gc, uint32_t elementId, uint16_t opcode, ZFPTRVAL args, uint16_t size);

/* ---- Drawing primitives (started by ZFUSERINITIALIZE with ZFINIT_PRIMITIVES) ----
 * Each returns 1, or the header status of its record; 0 (ZFERR_NOPRIMITIVES) without the
 * primitives. On a GC with a display list the results of queries mean nothing: the text
 * rectangle and colour-table queries are not kept there (the text rectangle stays as it was,
 * the count is 0). Coordinates are the GC's portable units. */
uint16_t ZFUSERPRMINITIALIZE(ZFAPPID app);
uint16_t ZFUSERPRMTERMINATE(ZFAPPID app);
uint16_t ZFUSERSETLINEATTR(ZFHGC gc, ZFR_LINEATTR *attributes);
uint16_t ZFUSERSETCOLOR(ZFHGC gc, uint16_t colour, uint16_t background);
uint16_t ZFUSERSETMIX(ZFHGC gc, uint16_t mix, uint16_t backgroundMix);
uint16_t ZFUSERSETMARKER(ZFHGC gc, uint16_t kind);
uint16_t ZFUSERMOVE(ZFHGC gc, ZFR_POINT *point);
/* From the current position when from is NULL. */
uint16_t ZFUSERLINE(ZFHGC gc, ZFR_POINT *from, ZFR_POINT *to);
/* start 1: from the first point, 0: from the current position. A negative count is refused
 * (0, ZFERR_BADCOUNT); on a display list a long polyline or polymarker is kept as several
 * operations that draw the same. */
uint16_t ZFUSERPOLYLINE(ZFHGC gc, int32_t start, int32_t count, const ZFXY *points);
uint16_t ZFUSERMARKER(ZFHGC gc, ZFR_POINT *point);
uint16_t ZFUSERPOLYMARKER(ZFHGC gc, int32_t start, int32_t count, const ZFXY *points);
uint16_t ZFUSERBOX(ZFHGC gc, ZFR_RECT *rect, uint16_t outline, uint16_t fill);
uint16_t ZFUSERINITFONTS(ZFHGC gc);
uint16_t ZFUSERLOADFONT(ZFHGC gc, ZFR_FONT *font);
/* The text at the point (header not checked) at angle degrees; a GC that draws at once
 * stores the position after the text in the point. On a display list the text may hold at
 * most 65,516 characters (else 0, ZFERR_BADCOUNT). */
uint16_t ZFUSERDRAWSTRING(ZFHGC gc, ZFR_POINT *point, uint16_t angle, const char *text);
uint16_t ZFUSERUNLOADFONT(ZFHGC gc);
uint16_t ZFUSERFREEFONTS(ZFHGC gc);
/* The text's box relative to its start (rect's header preset). */
uint16_t ZFUSERQUERYTEXTRECT(ZFHGC gc, uint16_t angle, const char *text, ZFR_RECT *rect);
uint16_t ZFUSERDRAWPIXEL(ZFHGC gc, ZFR_POINT *point);
/* Colour tables are shared by every GC of the process; table 0 (or an id not found) is the
 * screen's. */
uint16_t ZFUSERMAPRGBTOCOLOR(ZFHGC gc, uint32_t table, ZFR_RGB *rgb);
uint16_t ZFUSERMAPCOLORTORGB(ZFHGC gc, uint32_t table, uint16_t colour, ZFR_RGB *rgb);
/* The new table's id, 0 when ten tables exist. On a display list at most 3,275 entries. */
uint32_t ZFUSERCREATECOLORTABLE(ZFHGC gc, ZFR_RGB *entries, int32_t count);
uint16_t ZFUSERDESTROYCOLORTABLE(ZFHGC gc, uint32_t table);
/* The entry count; entries must have room for the whole table. */
uint32_t ZFUSERQUERYCOLORTABLE(ZFHGC gc, uint32_t table, ZFR_RGB *entries);
/* The table's entries become the colours from index 0; table 0 restores the standard ones. */
uint16_t ZFUSERINSTALLCOLORTABLE(ZFHGC gc, uint32_t table);
uint16_t ZFUSERPOLYGON(ZFHGC gc, int32_t count, const ZFXY *points);
uint16_t ZFUSERSETFILLSTYLE(ZFHGC gc, uint16_t style);
/* A circle (start <= 0 and end >= 360: filled and outlined) or an arc, degrees. */
uint16_t ZFUSERARC(ZFHGC gc, ZFR_POINT *centre, int32_t radius, double start, double end);
/* A cubic Bezier spline from points[0] through the control points 1, 2 to points[3]. */
uint16_t ZFUSERSPLINE(ZFHGC gc, const ZFXY *points);

/* ---- System access and conversions ---- */

uint16_t ZFUSEROSINFO(ZFOSINFO *out);
uint16_t ZFUSEROSWINDOWINFO(ZFHWND window, ZFOSWINDOWINFO *out);
/* 0 (out unchanged) when no top-level window uses the menu. */
uint16_t ZFUSEROSMENUINFO(ZFHMENU menu, ZFOSMENUINFO *out);
uint16_t ZFUSEROSGCINFO(ZFHGC gc, ZFOSGCINFO *out);
/* The window system's colour number of a portable colour (sign-extended). */
int32_t OSUSEREXTZFTOGXCOLOR(uint32_t colour);
/* Portable units of the window (when not 0) or else of the GC to pels and back, truncated
 * toward zero; with neither (or a handle that is not live) the value stays. The point forms
 * convert in place and return the point. */
ZFR_POINT *OSUSEREXTZFTOGXPOINT(ZFHWND window, ZFHGC gc, ZFR_POINT *point);
int32_t OSUSEREXTZFTOGXVALUEX(ZFHWND window, ZFHGC gc, int32_t value);
int32_t OSUSEREXTZFTOGXVALUEY(ZFHWND window, ZFHGC gc, int32_t value);
ZFR_POINT *OSUSEREXTGXTOZFPOINT(ZFHWND window, ZFHGC gc, ZFR_POINT *point);
int32_t OSUSEREXTGXTOZFVALUEX(ZFHWND window, ZFHGC gc, int32_t value);
int32_t OSUSEREXTGXTOZFVALUEY(ZFHWND window, ZFHGC gc, int32_t value);

#ifdef __cplusplus
}
#endif

#endif
