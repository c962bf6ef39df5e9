// Test kit of syspeek: a machine with a kernel image for the driver stand-in, calls of the
// exports that check nothing stays mapped or registered afterwards, and the records read
// back field by field.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "syspeek.h"
#include "tarvex/tx.h"
#include "tvxmemimage.hpp"
#include "tvxtest.hpp"

namespace speektest {

using memimg::KernelBuilder;
using memimg::KernelImage;

// A fresh emulated machine (version 20.40 unless conf says otherwise) whose driver serves
// the image given to install().
class Machine {
 public:
  explicit Machine(const std::string &conf = "") : root_(conf) {}
  void install(const KernelImage &img) const;
  void install(const KernelBuilder &b) const { install(b.build()); }
  const tvxtest::EmulatedRoot &root() const { return root_; }

 private:
  tvxtest::EmulatedRoot root_;
};

struct ProcessEntry {
  USHORT pid = 0, next = 0;
  std::array<ULONG, 3> priv{}, shared{};
  std::string name;               // up to the first NUL of the 10-byte field
  std::array<uint8_t, 4> tail{};  // the 4 bytes after it
};

struct General {
  ULONG rc = 0;
  ULONG mapped = 0, memorySize = 0, flaggedFrames = 0;
  std::array<ULONG, 11> p{};  // P1 to P10 at p[1] .. p[10]
  std::array<ULONG, 3> s{}, z{};
  std::array<ULONG, 7> t{};  // T1 to T6 at t[1] .. t[6]
  ULONG bitmapBits = 0, bitmapOnes = 0, bitmapHigh = 0;
  ULONG entries = 0;
  std::vector<ProcessEntry> procs;  // the entries written (at most the room)
};

struct ObjectEntry {
  ULONG base = 0;
  USHORT flags = 0;
  BYTE kind = 0, reserved = 0;
  ULONG firstWord = 0;
  std::array<ULONG, 3> sums{};
  std::string owner;
};

struct Process {
  ULONG rc = 0;
  std::array<ULONG, 4> u{};  // U1 to U3 at u[1] .. u[3]
  USHORT nPrivate = 0, nShared = 0;
  std::vector<ObjectEntry> objects;  // private then shared, as counted
};

// Byte that fills the caller's record before a call, so unwritten fields show.
constexpr uint8_t kFill = 0xCD;

// The calls, through the 32-bit exports or the 16-bit entries. After each: nothing of
// the driver is mapped and the thread's exception chain is empty again.
General generalInfo(ULONG room, bool via16 = false);
Process processInfo(USHORT pid, bool via16 = false);
void expectReleased();

// Opens of the driver so far in this process.
ULONG driverOpens();

// A kernel used by many tests: three processes (the shell "PMSHELL", a program with a
// 12-character module name, and a VDM), named objects, a shared object and pages.
struct StandardKernel {
  explicit StandardKernel(ULONG stride = 1828);
  KernelBuilder b;
  USHORT modShell, modLong, modOutside;
  int shell, longName, vdm;
};

}  // namespace speektest
