// Shared helpers of the kernel's file families.
#pragma once

#include <sys/stat.h>

#include <string>

#include "tarvex/txfile.h"

namespace tvx {

void toPacked(time_t t, FDATE &d, FTIME &tm);
time_t fromPacked(const FDATE &d, const FTIME &t);
void fillStatus(const struct stat &st, ULONG attrs, FILESTATUS3 &fs);
// Host path of an open handle ("" for a bad handle).
std::string handleHostPath(HFILE hf);
// Sharing check for a new open of an already opened file description (OFD locks).
bool takeShareLocks(int fd, bool wantRead, bool wantWrite, ULONG shareMode);

}  // namespace tvx
