// Record layouts of dialog templates, menus, accelerators, control data and help tables
// under 32-bit pointers (compiled with -m32 -fsyntax-only).
#include <stddef.h>

#include "tarvex/vistrel.h"

// Checks at compile time that these structures keep fixed byte sizes and field offsets, so a
// change of packing or pointer width that moves them stops the build.
static_assert(sizeof(DLGTITEM) == 30, "dialog template items are 30 bytes");
static_assert(offsetof(DLGTITEM, flStyle) == 12 && offsetof(DLGTITEM, x) == 16 && offsetof(DLGTITEM, id) == 24 &&
                  offsetof(DLGTITEM, offCtlData) == 28,
              "dialog template item fields");
// Items start at byte 14 and take 30 bytes each, so the second starts at 44; padding to 4 bytes
// would shift it.
static_assert(offsetof(DLGTEMPLATE, offadlgti) == 6 && offsetof(DLGTEMPLATE, idFocus) == 8 &&
                  offsetof(DLGTEMPLATE, adlgti) == 14,
              "dialog template header");
// A table takes 4 bytes plus 6 per entry: two entries make 16.
static_assert(sizeof(ACCEL) == 6 && offsetof(ACCELTABLE, aaccel) == 4, "accelerator tables");
static_assert(sizeof(MENUITEM) == 16 && offsetof(MENUITEM, hwndSubMenu) == 8, "menu items");
static_assert(sizeof(FRAMECDATA) == 12 && offsetof(FRAMECDATA, flCreateFlags) == 4, "frame control data");
// SBCDATA's 14 bytes leave no room for tail padding to a multiple of 4.
static_assert(sizeof(ENTRYFDATA) == 8 && sizeof(SBCDATA) == 14 && sizeof(SPBCDATA) == 20, "control data");
static_assert(sizeof(RESPOINTER) == 12, "pointer resources");
static_assert(sizeof(HELPTABLE) == 12 && sizeof(HELPINIT) == 44, "help tables");
static_assert(sizeof(TXRESENTRY) == 12, "resource tables");
