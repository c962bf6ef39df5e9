// Internal services of the process family (threads, shared memory, devices) that other
// families of the layer use. Not part of the public interface.
#pragma once

#include <cstdint>
#include <string>

#include "tvxdefs.h"

namespace tvx {

// ---- Threads ----

// A number that names the calling thread for the life of the process (never reused, unlike
// thread ids). 0 is never given out.
uint64_t threadSerial();
// Whether the thread with this serial still runs.
bool threadAlive(uint64_t serial);
// Registers a function called on a thread (with its serial) as that thread ends.
void onThreadEnd(void (*fn)(uint64_t serial));
// The tib_pexchain field of the calling thread's information block (NULL when the thread
// cannot be registered).
void **exceptionChainSlot();

// ---- Console ----

// Makes the program's standard output and error, where they are terminals, convert the
// system's text (code page 850) to the locale's character set; files and pipes keep the
// bytes. Called once as a program starts (TX_MAIN).
void attachConsoleStreams();

// Converts code page 850 text to the character set named by codeset (as nl_langinfo gives
// it, "UTF-8", "ANSI_X3.4-1968", ...). Characters the set lacks become '?'.
std::string consoleText(const char *bytes, size_t n, const std::string &codeset);

// ---- Devices: the hooks of TxOpen, TxClose, TxRead and TxWrite ----

// Whether a platform path names a device ("\DEV\NAME", without case).
bool isDevicePath(const char *path);
// Opens a device; *phf receives a device handle.
APIRET openDevice(const char *path, ULONG openMode, HFILE *phf, ULONG *pulAction);
// Whether a handle is a device handle.
bool isDeviceHandle(HFILE hf);
APIRET closeDevice(HFILE hf);
APIRET readDevice(HFILE hf, void *buffer, ULONG cb, ULONG *pcbActual);
APIRET writeDevice(HFILE hf, const void *buffer, ULONG cb, ULONG *pcbActual);

// ---- Memory ----

// Stand-in drivers that map memory into the process register the range here so that
// TxQueryMem answers its committed length (flags PAG_*). Unregister before unmapping.
void registerMemRange(const void *base, uint32_t cb, uint32_t flags);
void unregisterMemRange(const void *base);

}  // namespace tvx
