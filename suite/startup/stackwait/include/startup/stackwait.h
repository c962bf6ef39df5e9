// TCP/IP stack detection and wait: finds out whether the platform's TCP/IP stack runs, which
// version it is, and optionally waits until the machine's own address resolves. The stack is
// known only from outside: its named shared memory, and its socket libraries (TCP32DLL and
// SO32DLL, else the 16-bit TCPIPDLL) loaded by name and called through looked-up entries.
//
// Used by the ipready tool on its main thread and by the OBLAUNCH class, quietly, on a worker
// thread inside the shell. The routines keep per-process state (the loaded libraries, the
// version text); a process-wide lock lets one caller at a time through, so a second caller
// waits for the first. Repeated calls hold no more than one call does: each call first lets
// go of the libraries an earlier call kept, and the stack's shared memory is held once.
#pragma once

#include <cstddef>
#include <cstdio>

#include "tvxdefs.h"

namespace startup {

// The result of the routines (and the exit code of ipready).
using StackState = LONG;
enum : LONG {
  kStackNotLoaded = 2,  // no "\SHAREMEM\INETXXX" within the wait
  kStackV12Ring0 = 3,   // version 1.2.x, ring 0
  kStackV11Ring3 = 4,   // version 1.1, ring 3 ("\SHAREMEM\MAILBOX" exists)
  kStackV2Ring0 = 5,    // version 2.x, ring 0
  kStackUnknown = 6,    // a ring-0 stack of unknown version
  kStackNoSockets = 7,  // socket start-up failed, or no socket and version within the wait
  kStackNoRoute = 8,    // the own address did not resolve within the wait
  kStackNoLibrary = 9,  // no socket library could be loaded
  kStackVrax = 10,      // the VRAX multiprotocol transport's ring-0 stack
};

// The caller's version buffer: up to 7 characters of the stack's version text and a NUL.
constexpr size_t kVersionTextSize = 8;

// Waits for the stack and classifies its version. *seconds is the budget (at most 65,535)
// and is counted down by one for every second waited, so the caller sees what is left.
// version (kVersionTextSize bytes) receives the kept version text (empty when none).
// States 2, 4, 6, 7 and 9 are reported here (unless quiet) and release the libraries;
// 3, 5 and 10 are returned without a report and with the libraries still loaded.
StackState QueryStackVersion(USHORT *seconds, BOOL quiet, char *version);

// QueryStackVersion, then for states 3 and 5 the wait for the own address on the seconds
// left; reports and returns 3, 5 or 8. Other states are returned unchanged and without a
// further report (state 10 keeps the libraries loaded until the next call).
StackState WaitForRoute(USHORT seconds, BOOL quiet);

// Prints the state's text (nothing when quiet or for a state without text), then releases
// whichever socket libraries are loaded.
void ReportStackState(BOOL quiet, StackState state);

// Binds TCP32DLL and SO32DLL: true only when both load and all seven entries are found;
// on failure nothing stays loaded. Libraries kept before are released first.
BOOL LoadSockets32();
// Binds TCPIPDLL: true only when it loads and all seven entries are found; on failure
// nothing stays loaded. Libraries kept before are released first.
BOOL LoadSockets16();

// Where the texts go: standard output unless set (null sets it back). Returns the previous
// stream (null for standard output).
FILE *SetStackReportStream(FILE *out);

}  // namespace startup
