// Shared memory internals used by the queue and the stand-ins.
#pragma once

#include <cstdint>
#include <string>

#include "tvxdefs.h"

namespace tvx {

// Maps a block given to the calling process at its address (the reader of a queue
// element calls this for the element's address). ERROR_INVALID_ADDRESS when no block
// starts there or it was not given to this process.
APIRET mapGivenBlock(const void *pb);

// A stand-in that makes named blocks on demand ("\SHAREMEM\..." in upper case): when
// TxGetNamedSharedMem finds no such block it asks the provider, which answers true and the
// size when the block should exist now; the layer then makes it, zero-filled.
using SharedMemProvider = bool (*)(const std::string &upperName, uint32_t *cb);
void setSharedMemProvider(SharedMemProvider fn);

// What processes of the root that died left under run/: shared memory blocks no live
// process holds, block files no table entry names, files of queues whose owner ended and
// half-made queue files. Run as a program starts (and by the calls that make blocks and
// queues); a root whose run/ holds no table or queue directory is left untouched.
void reclaimSharedMemFiles();
void reclaimQueueFiles();

}  // namespace tvx
