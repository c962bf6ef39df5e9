/* Tarvex kernel: devices. TxOpen("\DEV\NAME") opens a device of the layer's registry of
 * stand-in devices (names without case); the handle works with TxRead, TxWrite, TxClose
 * and TxDevIOCtl. Families of the layer and tests add stand-in devices with
 * TxRegisterDevice. */
#ifndef TARVEX_TXDEV_H
#define TARVEX_TXDEV_H

#include "tvxdefs.h"

TVX_BEGIN_C

#define TX_DEVICE_PREFIX "\\DEV\\"

#ifndef ERROR_BAD_UNIT
#define ERROR_BAD_UNIT 20
#endif

/* A stand-in device. Every member may be NULL: a missing open accepts every open with
 * instance = ctx; a missing read, write or ioctl answers ERROR_INVALID_FUNCTION. */
typedef struct _TXDEVICEOPS {
  /* A new open (openMode as TxOpen's); *ppInstance is what the other calls get. */
  APIRET (*open)(PVOID ctx, ULONG openMode, PVOID *ppInstance);
  APIRET (*close)(PVOID instance);
  APIRET (*read)(PVOID instance, PVOID buffer, ULONG cb, PULONG pcbActual);
  APIRET (*write)(PVOID instance, const void *buffer, ULONG cb, PULONG pcbActual);
  /* Device I/O control, passed on exactly as the caller gave it (see TxDevIOCtl). */
  /* clang-format off */
  APIRET (*ioctl)(PVOID instance, ULONG category, ULONG function, PVOID pParams,
                  ULONG cbParamsMax, PULONG pcbParams, PVOID pData, ULONG cbDataMax,
                  PULONG pcbData);
  /* clang-format on */
} TXDEVICEOPS;

/* Adds a device under "\DEV\<name>" (name given with or without the prefix). The ops
 * record must stay valid until TxDeregisterDevice. ERROR_ALREADY_EXISTS when the name is
 * taken. */
APIRET TxRegisterDevice(PCSZ name, const TXDEVICEOPS *ops, PVOID ctx);
/* Removes a device; handles still open keep working until closed. */
APIRET TxDeregisterDevice(PCSZ name);

/* Device I/O control on a device handle: category, function, a parameter block
 * (pParams, its size cbParamsMax, in/out length *pcbParams) and a data block (likewise).
 * The blocks and lengths go to the device unchanged; the device's answer is the result.
 * ERROR_INVALID_HANDLE for a handle that is not a device's. */
APIRET TxDevIOCtl(HFILE hf, ULONG category, ULONG function, PVOID pParams, ULONG cbParamsMax, PULONG pcbParams,
                  PVOID pData, ULONG cbDataMax, PULONG pcbData);

TVX_END_C

#endif
