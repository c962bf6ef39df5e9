/* The Tarvex kernel services of the platform layer. */
#ifndef TARVEX_TX_H
#define TARVEX_TX_H

#include "tvxdefs.h"
#include "tarvex/txfile.h"
#include "tarvex/txsys.h"

#endif
