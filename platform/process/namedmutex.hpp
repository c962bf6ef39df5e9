// Named mutex semaphores ("\SEM32\...") shared by every process of the emulation root.
// semaphores.cpp keeps the per-process semaphores and hands every named mutex call here;
// the handles given out here lie in a range of their own (isNamedMutexHandle).
//
// A table file $TARVEX_ROOT/run/sem/mutexes holds one slot per named mutex: its name, the
// processes that have it open, a robust process-shared pthread mutex and the owner's
// request count. Creating, opening and closing hold the table's file lock; requests and
// releases only touch the slot's pthread mutex. A slot goes when no live process has it
// open. The owner's thread or process ending while it holds the mutex hands it to the
// next request with ERROR_SEM_OWNER_DIED (the kernel's robust-futex list marks it).
#pragma once

#include <string>

#include "tarvex/txthread.h"

namespace tvx {

bool isNamedMutexHandle(ULONG h);
// name: "\SEM32\..." in upper case.
APIRET createNamedMutex(const std::string &name, bool owned, ULONG *ph);
// The process's handle of a named mutex (the same handle for every open in one process).
APIRET openNamedMutex(const std::string &name, ULONG *ph);
APIRET openNamedMutexHandle(ULONG h);
APIRET closeNamedMutex(ULONG h);
APIRET requestNamedMutex(ULONG h, ULONG msTimeout);
APIRET releaseNamedMutex(ULONG h);
APIRET queryNamedMutex(ULONG h, PPID ppid, PTID ptid, PULONG pulCount);
// Whether a named mutex of that name exists (any process).
bool namedMutexExists(const std::string &name);

}  // namespace tvx
