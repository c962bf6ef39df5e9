// The platform's thread id for the REXX tests, which cannot include the platform's types.
#include "tarvex/txthread.h"

unsigned long PlatformThreadId() { return TxQueryThreadId(); }
