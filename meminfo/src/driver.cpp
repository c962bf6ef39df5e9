// The memory-mapping driver "\DEV\MEMPEEK$": open once per process, map, query, unmap.
#include "speekint.hpp"

namespace syspeek {

namespace {

constexpr ULONG kCategory = 0x80;
constexpr ULONG kMap = 0x5A;
constexpr ULONG kUnmap = 0x58;
constexpr ULONG kDataLength = 6;  // the driver's length for {status, address}

}  // namespace

ULONG openDriver() {
  // The handle is kept for the life of the process, as releaseTables leaves driver and open alone.
  // After a failed open, open stays false and the next call tries again.
  if (g.open) return EP_OK;
  HFILE hf = 0;
  ULONG action = 0;
  APIRET rc = TxOpen("\\DEV\\MEMPEEK$", &hf, &action, 0, 0, OPEN_ACTION_OPEN_IF_EXISTS | OPEN_ACTION_CREATE_IF_NEW,
                     OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYNONE | OPEN_FLAGS_NOINHERIT);
  if (rc != NO_ERROR) return EP_ERR_DRIVER;
  g.driver = hf;
  g.open = true;
  return EP_OK;
}

ULONG driverRequest(ULONG function, ULONG *params, ULONG count, ULONG *address) {
  ULONG block[2] = {0, 0};  // status, address
  ULONG cbParams = count, cbData = kDataLength;
  APIRET rc = TxDevIOCtl(g.driver, kCategory, function, params, count, &cbParams, block, kDataLength, &cbData);
  if (address) *address = block[1];
  // Return codes 0xFF02 to 0xFF04 pass whatever the status word holds, so EP_OK alone does not
  // prove that an address came back; mapKernel tests for 0 itself. On failure a nonzero status
  // becomes the result.
  if ((rc == NO_ERROR && block[0] == 0) || (rc >= 0xFF02 && rc <= 0xFF04)) return EP_OK;
  return block[0] ? block[0] : EP_ERR_MAP;
}

ULONG mapKernel(ULONG ka, ULONG cb, Map &m) {
  unmapKernel(m);
  ULONG params[3] = {0, ka, cb};
  ULONG address = 0;
  if (ULONG r = driverRequest(kMap, params, 3, &address)) return r;
  if (address == 0) return EP_ERR_MAP;
  // Filled in only after success, so a failed mapping leaves m empty and its reads throw Damaged.
  m.address = address;
  m.ka = ka;
  m.cb = cb;
  return EP_OK;
}

void unmapKernel(Map &m) {
  if (m.address) {
    ULONG params[1] = {m.address};
    driverRequest(kUnmap, params, 1, nullptr);
  }
  // Cleared even when the request fails, so a second release of the same map does nothing.
  m = Map{};
}

ULONG committedSize(const Map &m, ULONG cb, ULONG *size) {
  *size = 0;
  ULONG n = cb, flags = 0;
  APIRET rc = TxQueryMem(reinterpret_cast<const void *>(static_cast<uintptr_t>(m.address)), &n, &flags);
  if (rc != NO_ERROR) return rc;
  if ((flags & PAG_COMMIT) && !(flags & PAG_FREE)) *size = n;
  return EP_OK;
}

}  // namespace syspeek
