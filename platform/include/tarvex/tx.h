/* The Tarvex kernel services of the platform layer. */
#ifndef TARVEX_TX_H
#define TARVEX_TX_H

#include "tarvex/tx16.h"
#include "tarvex/txcon.h"
#include "tarvex/txdev.h"
#include "tarvex/txfile.h"
#include "tarvex/txmem.h"
#include "tarvex/txmodule.h"
#include "tarvex/txmsg.h"
#include "tarvex/txproc.h"
#include "tarvex/txqueue.h"
#include "tarvex/txres.h"
#include "tarvex/txsys.h"
#include "tarvex/txthread.h"
#include "tarvex/txxcpt.h"
#include "tvxdefs.h"

#endif
