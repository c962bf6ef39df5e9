// Devices: TxOpen of "\DEV\NAME" reaches the registry; I/O control reaches the device as
// the caller gave it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tarvex/tx.h"
#include "tvxtest.hpp"

namespace {

// Drives registered devices through the ordinary file calls and checks what their callbacks
// received. Recorder is the context given at registration and also the instance that recOpen hands
// back, so close, write and I/O control all reach the same object. The callbacks leave counts,
// arguments and written bytes there, and the first test reads them between calls. The second test
// covers unknown names, a device whose callbacks are all null, and handles that belong to files.
struct Recorder {
  int opens = 0;
  int closes = 0;
  ULONG lastMode = 0;
  ULONG category = 0, function = 0, cbParamsMax = 0, cbDataMax = 0, cbParamsIn = 0, cbDataIn = 0;
  PVOID params = nullptr, data = nullptr;
  std::string written;
};

APIRET recOpen(PVOID ctx, ULONG mode, PVOID *inst) {
  auto *r = static_cast<Recorder *>(ctx);
  r->opens++;
  r->lastMode = mode;
  *inst = r;
  return NO_ERROR;
}
APIRET recClose(PVOID inst) {
  static_cast<Recorder *>(inst)->closes++;
  return NO_ERROR;
}
// Each read starts at the beginning of the text again, since no position is kept. The count leaves
// out the terminating zero: a 32-byte buffer gets 11 bytes, a 4-byte one gets "devi".
APIRET recRead(PVOID, PVOID buf, ULONG cb, PULONG actual) {
  const char text[] = "device data";
  ULONG n = cb < sizeof text - 1 ? cb : sizeof text - 1;
  std::memcpy(buf, text, n);
  *actual = n;
  return NO_ERROR;
}
APIRET recWrite(PVOID inst, const void *buf, ULONG cb, PULONG actual) {
  static_cast<Recorder *>(inst)->written.append(static_cast<const char *>(buf), cb);
  *actual = cb;
  return NO_ERROR;
}
APIRET recIoctl(PVOID inst, ULONG cat, ULONG fn, PVOID params, ULONG cbParamsMax, PULONG pcbParams, PVOID data,
                ULONG cbDataMax, PULONG pcbData) {
  auto *r = static_cast<Recorder *>(inst);
  r->category = cat;
  r->function = fn;
  r->params = params;
  r->data = data;
  r->cbParamsMax = cbParamsMax;
  r->cbDataMax = cbDataMax;
  // 0xFFFF stands for a missing length pointer, so it can be told apart from a length of zero that
  // was really passed.
  r->cbParamsIn = pcbParams ? *pcbParams : 0xFFFF;
  r->cbDataIn = pcbData ? *pcbData : 0xFFFF;
  // The arguments are recorded before this refusal, so a refused call overwrites what the previous
  // one left in the Recorder.
  if (cat != 0x80) return ERROR_INVALID_CATEGORY;
  ULONG *d = static_cast<ULONG *>(data);
  d[0] = 0;                                    // status
  d[1] = static_cast<ULONG *>(params)[0] + 1;  // address
  return 0xFF03;                               // counts as success for the caller
}

const TXDEVICEOPS kOps = {recOpen, recClose, recRead, recWrite, recIoctl};

TEST(Devices, OpenReachesTheRegisteredDeviceAndIoctlPassesEverythingOn) {
  tvxtest::EmulatedRoot root;
  Recorder rec;
  // The name is registered in upper case without a prefix and opened below as \DEV\testdev$, so
  // the lookup has to ignore case.
  ASSERT_EQ(TxRegisterDevice("TESTDEV$", &kOps, &rec), NO_ERROR);
  HFILE hf = 0;
  ULONG action = 0;
  ASSERT_EQ(TxOpen("\\DEV\\testdev$", &hf, &action, 0, 0, OPEN_ACTION_OPEN_IF_EXISTS | OPEN_ACTION_CREATE_IF_NEW,
                   OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYNONE | OPEN_FLAGS_NOINHERIT),
            NO_ERROR);
  EXPECT_EQ(rec.opens, 1);
  EXPECT_EQ(rec.lastMode, static_cast<ULONG>(OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYNONE | OPEN_FLAGS_NOINHERIT));
  ULONG params[3] = {0x70, 0, 0};
  ULONG data[2] = {99, 99};
  ULONG cbParams = 2, cbData = 6;  // the caller passes a count of ULONGs and 6
  EXPECT_EQ(TxDevIOCtl(hf, 0x80, 0x5B, params, 2, &cbParams, data, 6, &cbData), 0xFF03u);
  EXPECT_EQ(rec.category, 0x80u);
  EXPECT_EQ(rec.function, 0x5Bu);
  // The pointers themselves are compared, not the contents: the device must get the caller's own
  // buffers. That is also how data[1] becomes 0x71, which is params[0], 0x70, plus one.
  EXPECT_EQ(rec.params, params);
  EXPECT_EQ(rec.data, data);
  EXPECT_EQ(rec.cbParamsMax, 2u);
  EXPECT_EQ(rec.cbParamsIn, 2u);
  EXPECT_EQ(rec.cbDataMax, 6u);
  EXPECT_EQ(rec.cbDataIn, 6u);
  EXPECT_EQ(data[0], 0u);
  EXPECT_EQ(data[1], 0x71u);
  EXPECT_EQ(TxDevIOCtl(hf, 0x81, 0x5B, params, 2, &cbParams, data, 6, &cbData),
            static_cast<APIRET>(ERROR_INVALID_CATEGORY));
  // Reads and writes go to the device too.
  char buf[32] = {};
  ULONG n = 0;
  ASSERT_EQ(TxRead(hf, buf, sizeof buf, &n), NO_ERROR);
  EXPECT_EQ(std::string(buf, n), "device data");
  ASSERT_EQ(TxWrite(hf, "abc", 3, &n), NO_ERROR);
  EXPECT_EQ(rec.written, "abc");
  ASSERT_EQ(TxClose(hf), NO_ERROR);
  EXPECT_EQ(rec.closes, 1);
  // The closed handle is refused with a handle error, not with an answer from the device, which is
  // still registered at this point.
  EXPECT_EQ(TxDevIOCtl(hf, 0x80, 0x5B, params, 2, &cbParams, data, 6, &cbData),
            static_cast<APIRET>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(TxDeregisterDevice("\\DEV\\TESTDEV$"), NO_ERROR);
}

TEST(Devices, UnknownDevicesAndFileHandlesAreRefused) {
  tvxtest::EmulatedRoot root;
  HFILE hf = 0;
  ULONG action = 0;
  EXPECT_EQ(TxOpen("\\DEV\\NOSUCH$", &hf, &action, 0, 0, OPEN_ACTION_OPEN_IF_EXISTS, OPEN_ACCESS_READWRITE),
            ERROR_FILE_NOT_FOUND);
  Recorder rec;
  // With no callbacks at all, open and close still succeed; only the I/O control reports
  // ERROR_INVALID_FUNCTION.
  TXDEVICEOPS bare = {};
  ASSERT_EQ(TxRegisterDevice("\\DEV\\BARE", &bare, &rec), NO_ERROR);
  // Without prefix and case this is the same name as \DEV\BARE, so it counts as a duplicate.
  EXPECT_EQ(TxRegisterDevice("bare", &bare, &rec), ERROR_ALREADY_EXISTS);
  ASSERT_EQ(TxOpen("C:\\DEV\\BARE", &hf, &action, 0, 0, OPEN_ACTION_OPEN_IF_EXISTS, OPEN_ACCESS_READONLY), NO_ERROR);
  ULONG n = 0;
  EXPECT_EQ(TxDevIOCtl(hf, 0x80, 1, nullptr, 0, &n, nullptr, 0, &n), static_cast<APIRET>(ERROR_INVALID_FUNCTION));
  EXPECT_EQ(TxClose(hf), NO_ERROR);
  TxDeregisterDevice("BARE");
  // A file handle is not a device.
  root.write("C:\\F.TXT", "x");
  ASSERT_EQ(TxOpen("C:\\F.TXT", &hf, &action, 0, 0, OPEN_ACTION_OPEN_IF_EXISTS, OPEN_ACCESS_READONLY), NO_ERROR);
  EXPECT_EQ(TxDevIOCtl(hf, 0x80, 1, nullptr, 0, &n, nullptr, 0, &n), static_cast<APIRET>(ERROR_INVALID_HANDLE));
  TxClose(hf);
  // A directory called DEV on a drive stays a directory for other names.
  root.write("C:\\DEVICES\\A.TXT", "a");
  EXPECT_EQ(TxOpen("C:\\DEVICES\\A.TXT", &hf, &action, 0, 0, OPEN_ACTION_OPEN_IF_EXISTS, OPEN_ACCESS_READONLY),
            NO_ERROR);
  TxClose(hf);
}

}  // namespace
