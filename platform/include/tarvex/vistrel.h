/* The Vistrel window manager (and, as it grows, graphics) of the platform layer. */
#ifndef TARVEX_VISTREL_H
#define TARVEX_VISTREL_H

#include "tarvex/vd.h"
#include "tarvex/vg.h"
#include "tarvex/vw.h"
#include "tarvex/vwdlg.h"
#include "tarvex/vwfrm.h"
#include "tarvex/vwhelp.h"
#include "tarvex/vwobj.h"
#include "tarvex/vwres.h"
#include "tvxdefs.h"

#endif
