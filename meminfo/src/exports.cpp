// The exports: a guarded call frame around opening the driver, mapping the kernel tables,
// the work and the release of every mapping; and the 16-bit entries.
#include <setjmp.h>

#include "speekint.hpp"

namespace syspeek {

namespace {

struct Guard {
  EXCEPTIONREGISTRATIONRECORD reg;
  sigjmp_buf jmp;
};

// An access violation while the tables are read leaves through the guard's saved context;
// every other exception is passed on.
ULONG guardHandler(PEXCEPTIONREPORTRECORD rep, PEXCEPTIONREGISTRATIONRECORD reg, PCONTEXTRECORD, PVOID) {
  if (rep->fHandlerFlags & (EH_UNWINDING | EH_NESTED_CALL)) return XCPT_CONTINUE_SEARCH;
  if (rep->ExceptionNum != XCPT_ACCESS_VIOLATION) return XCPT_CONTINUE_SEARCH;
  TxUnwindException(reg, nullptr, rep);
  siglongjmp(reinterpret_cast<Guard *>(reg)->jmp, 1);
}

enum class Call { General, Process };

// Open, map, work and release, inside the guard.
ULONG work(Call call, USHORT pid, void *record) {
  if (openDriver() != EP_OK) return EP_ERR_DRIVER;
  ULONG result;
  try {
    result = mapTables();
    if (result == EP_OK)
      result = call == Call::General ? generalInfo(static_cast<EP_GENERAL_INFO *>(record))
                                     : processInfo(pid, static_cast<EP_PROCESS_INFO *>(record));
  } catch (const Damaged &) {
    result = EP_ERR_ACCESS;
  }
  releaseTables();
  return result;
}

ULONG guarded(Call call, USHORT pid, void *record) {
  Guard guard{};
  guard.reg.ExceptionHandler = guardHandler;
  if (sigsetjmp(guard.jmp, 1)) {
    // Back from an access violation: nothing of the call may stay mapped.
    releaseTables();
    TxUnsetExceptionHandler(&guard.reg);
    return EP_ERR_ACCESS;
  }
  TxSetExceptionHandler(&guard.reg);
  const ULONG result = work(call, pid, record);
  TxUnsetExceptionHandler(&guard.reg);
  return result;
}

}  // namespace

}  // namespace syspeek

using syspeek::Call;

extern "C" {

ULONG APIENTRY EP_get_general_info(EP_GENERAL_INFO *pInfo) { return syspeek::guarded(Call::General, 0, pInfo); }

ULONG APIENTRY EP_get_process_info(USHORT usPid, EP_PROCESS_INFO *pInfo) {
  return syspeek::guarded(Call::Process, usPid, pInfo);
}

ULONG APIENTRY16 EP16_GET_GENERAL_INFO(PTR16 pInfo) {
  ULONG r = EP_get_general_info(static_cast<EP_GENERAL_INFO *>(TxFar16ToFlat(pInfo)));
  return MAKERESULT16(HIUSHORT(r), LOUSHORT(r));
}

ULONG APIENTRY16 EP16_GET_PROCESS_INFO(USHORT usPid, PTR16 pInfo) {
  ULONG r = EP_get_process_info(usPid, static_cast<EP_PROCESS_INFO *>(TxFar16ToFlat(pInfo)));
  return MAKERESULT16(HIUSHORT(r), LOUSHORT(r));
}

}  // extern "C"
