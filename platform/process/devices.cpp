// The registry of stand-in devices behind TxOpen("\DEV\NAME") and device I/O control.
#include <strings.h>

#include <cctype>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "tarvex/txdev.h"
#include "tarvex/txfile.h"
#include "tvxprocess.hpp"

namespace tvx {
namespace {

// Device handles lie in their own range, apart from file handles.
constexpr HFILE kFirstDeviceHandle = 0x40000000u;

// A registered name's callback table and the context given to its open callback. Both pointers are
// stored as given, so what they point to must outlive the registration, and the table must outlive
// the handles opened through it as well.
struct Device {
  const TXDEVICEOPS *ops;
  void *ctx;
};

// Carries its own table pointer, so a handle goes on working after its device's name has been
// deregistered.
struct OpenDevice {
  const TXDEVICEOPS *ops;
  void *instance;
};

// The registry is made on first use: stand-ins register their devices from static
// initialisers of other source files, whose order against this one is not fixed.
struct Registry {
  std::mutex lock;
  std::map<std::string, Device> devices;  // upper-case name without the prefix
  std::map<HFILE, OpenDevice> open;
  HFILE next = kFirstDeviceHandle;
};
Registry &registry() {
  static Registry *r = new Registry;  // never destroyed: devices may be used at exit
  return *r;
}

// Drops the prefix if it is there and upper-cases the rest, so "\DEV\abc" and "abc" both give
// "ABC". A drive letter is not removed here; openDevice skips it first.
std::string deviceKey(const char *name) {
  if (strncasecmp(name, TX_DEVICE_PREFIX, sizeof TX_DEVICE_PREFIX - 1) == 0) name += sizeof TX_DEVICE_PREFIX - 1;
  std::string k;
  for (; *name; ++name) k.push_back(static_cast<char>(toupper(static_cast<unsigned char>(*name))));
  return k;
}

// Copies the entry out under the lock, so the caller can run the device's callback with the lock
// released.
bool lookupOpen(HFILE hf, OpenDevice &out) {
  std::lock_guard<std::mutex> g(registry().lock);
  auto it = registry().open.find(hf);
  if (it == registry().open.end()) return false;
  out = it->second;
  return true;
}

}  // namespace

bool isDevicePath(const char *path) {
  if (!path) return false;
  // "\DEV\X" and "X:\DEV\X" both name a device, as on the platform.
  if (std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':') path += 2;
  // The last test wants at least one character after the prefix: "\DEV\" alone is no device path.
  return strncasecmp(path, TX_DEVICE_PREFIX, sizeof TX_DEVICE_PREFIX - 1) == 0 && path[sizeof TX_DEVICE_PREFIX - 1];
}

// The path must not be null; isDevicePath checks for that, this function does not.
APIRET openDevice(const char *path, ULONG openMode, HFILE *phf, ULONG *pulAction) {
  if (!phf) return ERROR_INVALID_PARAMETER;
  *phf = 0;
  if (std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':') path += 2;
  std::string key = deviceKey(path);
  Device d{};
  {
    // The lock ends with this block because the open callback may call back into the registry, and
    // the mutex is not recursive.
    std::lock_guard<std::mutex> g(registry().lock);
    auto it = registry().devices.find(key);
    if (it == registry().devices.end()) return ERROR_FILE_NOT_FOUND;
    d = it->second;
  }
  // A device without an open callback shares its registration context among all its handles; an
  // open callback may put a separate instance here.
  void *instance = d.ctx;
  if (d.ops->open) {
    APIRET rc = d.ops->open(d.ctx, openMode, &instance);
    // A refused open uses up no handle, and *phf stays 0.
    if (rc) return rc;
  }
  std::lock_guard<std::mutex> g(registry().lock);
  HFILE h;
  do {
    h = registry().next++;
    // When the counter wraps round to a small number it returns to 0x40000000, so device handles
    // stay in their range. The loop then passes over numbers still open.
    if (registry().next < kFirstDeviceHandle) registry().next = kFirstDeviceHandle;
  } while (registry().open.count(h));
  registry().open[h] = OpenDevice{d.ops, instance};
  *phf = h;
  if (pulAction) *pulAction = FILE_EXISTED;
  return NO_ERROR;
}

bool isDeviceHandle(HFILE hf) {
  std::lock_guard<std::mutex> g(registry().lock);
  return registry().open.count(hf) != 0;
}

APIRET closeDevice(HFILE hf) {
  OpenDevice d{};
  {
    std::lock_guard<std::mutex> g(registry().lock);
    auto it = registry().open.find(hf);
    if (it == registry().open.end()) return ERROR_INVALID_HANDLE;
    d = it->second;
    // Erased before the close callback runs: a second close of the handle gets
    // ERROR_INVALID_HANDLE, and the handle is gone even if the callback returns an error.
    registry().open.erase(it);
  }
  return d.ops->close ? d.ops->close(d.instance) : NO_ERROR;
}

APIRET readDevice(HFILE hf, void *buffer, ULONG cb, ULONG *pcbActual) {
  if (pcbActual) *pcbActual = 0;
  OpenDevice d{};
  if (!lookupOpen(hf, d)) return ERROR_INVALID_HANDLE;
  if (!d.ops->read) return ERROR_INVALID_FUNCTION;
  // The device gets a valid count pointer even when the caller passed null. The count is handed
  // back on errors too, so a partial transfer can be seen.
  ULONG actual = 0;
  APIRET rc = d.ops->read(d.instance, buffer, cb, &actual);
  if (pcbActual) *pcbActual = actual;
  return rc;
}

APIRET writeDevice(HFILE hf, const void *buffer, ULONG cb, ULONG *pcbActual) {
  if (pcbActual) *pcbActual = 0;
  OpenDevice d{};
  if (!lookupOpen(hf, d)) return ERROR_INVALID_HANDLE;
  if (!d.ops->write) return ERROR_INVALID_FUNCTION;
  ULONG actual = 0;
  APIRET rc = d.ops->write(d.instance, buffer, cb, &actual);
  if (pcbActual) *pcbActual = actual;
  return rc;
}

}  // namespace tvx

using namespace tvx;

extern "C" {

APIRET TxRegisterDevice(PCSZ name, const TXDEVICEOPS *ops, PVOID ctx) {
  if (!name || !ops) return ERROR_INVALID_PARAMETER;
  std::string key = deviceKey(name);
  // The prefix alone leaves an empty key and is refused, as is a name with a further backslash,
  // such as "\DEV\A\B".
  if (key.empty() || key.find('\\') != std::string::npos) return ERROR_INVALID_NAME;
  std::lock_guard<std::mutex> g(registry().lock);
  // The first registration of a name stands until it is deregistered; a second one does not
  // replace it.
  if (registry().devices.count(key)) return ERROR_ALREADY_EXISTS;
  registry().devices[key] = Device{ops, ctx};
  return NO_ERROR;
}

APIRET TxDeregisterDevice(PCSZ name) {
  if (!name) return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> g(registry().lock);
  return registry().devices.erase(deviceKey(name)) ? NO_ERROR : ERROR_FILE_NOT_FOUND;
}

APIRET TxDevIOCtl(HFILE hf, ULONG category, ULONG function, PVOID pParams, ULONG cbParamsMax, PULONG pcbParams,
                  PVOID pData, ULONG cbDataMax, PULONG pcbData) {
  OpenDevice d{};
  if (!lookupOpen(hf, d)) return ERROR_INVALID_HANDLE;
  if (!d.ops->ioctl) return ERROR_INVALID_FUNCTION;
  // Buffers, limits and length pointers go through unchecked, nulls included, so the ioctl
  // callback has to validate them.
  return d.ops->ioctl(d.instance, category, function, pParams, cbParamsMax, pcbParams, pData, cbDataMax, pcbData);
}

}  // extern "C"
