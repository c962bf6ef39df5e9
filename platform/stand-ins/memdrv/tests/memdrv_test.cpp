// The memory driver stand-in: opening, the three requests as callers must make them,
// mappings of committed and uncommitted kernel pages, scripted answers, and the image
// builder's layouts.
#include <gtest/gtest.h>

#include <setjmp.h>

#include <cstring>
#include <string>

#include "tarvex/tx.h"
#include "tvxmemdrv.h"
#include "tvxmemimage.hpp"
#include "tvxtest.hpp"

namespace {

// Drives the memory driver through the platform's open, IOCtl and close calls and compares its
// answers with a small kernel image that each driver test builds and saves first. A request goes
// through request(), which packs both blocks and hands back the return code with the two answer
// words. A mapped address is then read directly, or through readable() where a fault is possible.
// The mapping count comes from the driver's statistics, so a test that maps also unmaps before it
// ends. The last two tests leave the driver out and follow the image builder's own pointers and
// offsets.
constexpr ULONG kOpenFlags = OPEN_ACTION_OPEN_IF_EXISTS | OPEN_ACTION_CREATE_IF_NEW;
constexpr ULONG kOpenMode = OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYNONE | OPEN_FLAGS_NOINHERIT;

// The return code and the two data words are kept apart because a script can pair a non-zero code
// with a usable address, or NO_ERROR with address 0.
struct Answer {
  APIRET rc;
  ULONG status;
  ULONG address;
};

// A request as the driver's callers make it: lengths in ULONGs and 6 for the data block.
Answer request(HFILE hf, ULONG function, std::initializer_list<ULONG> params) {
  // Room for a map request, the longest with three words; callers must pass no more than that. A
  // query sends two and an unmap one.
  ULONG p[3] = {};
  ULONG n = 0;
  for (ULONG v : params) p[n++] = v;
  // Fillers that differ from the answers expected below, so a word the driver left unwritten
  // cannot pass for 0.
  ULONG block[2] = {0xAAAAAAAA, 0xBBBBBBBB};
  // A map therefore sends 3, not 12, and a data length of 6 although the block has 8 bytes.
  // MalformedRequestsAreRefused shows that 12 and 8 are turned down.
  ULONG cbParams = n, cbData = 6;
  APIRET rc = TxDevIOCtl(hf, TVXMEMDRV_CATEGORY, function, p, n, &cbParams, block, 6, &cbData);
  return {rc, block[0], block[1]};
}

// Tests that map read this before and after, so that the difference shows what their own requests
// did.
ULONG mappings() {
  TVXMEMDRVSTATS s{};
  TxMemDrvQueryStats(&s);
  return s.cMappings;
}

// Uses EXPECT because a fatal ASSERT cannot be used in a function that returns a value. After a
// failed open the test goes on with whatever handle is in hf.
HFILE openDriver() {
  HFILE hf = 0;
  ULONG action = 0;
  EXPECT_EQ(TxOpen(TVXMEMDRV_DEVICE, &hf, &action, 0, 0, kOpenFlags, kOpenMode), NO_ERROR);
  return hf;
}

// Two committed pages with a pattern at 0x80001000, then a hole, then one more page.
memimg::KernelImage smallImage() {
  memimg::KernelImage img;
  img.setAnchor(0x80001234);
  img.commit(0x80001000, 0x2000);
  img.put32(0x80001000, 0x11223344);
  img.put32(0x80002FFC, 0x55667788);
  img.put32(0x80004000, 0x99AABBCC);
  return img;
}

// The registration record must stay the first member: guardHandler receives a pointer to it and
// casts that back to Guard to reach the jump buffer.
struct Guard {
  EXCEPTIONREGISTRATIONRECORD reg;
  sigjmp_buf jmp;
};

ULONG guardHandler(PEXCEPTIONREPORTRECORD rep, PEXCEPTIONREGISTRATIONRECORD reg, PCONTEXTRECORD, PVOID) {
  // Passes on calls made during an unwind or a nested exception, so that the jump below is taken
  // only for the original fault.
  if (rep->fHandlerFlags & (EH_UNWINDING | EH_NESTED_CALL)) return XCPT_CONTINUE_SEARCH;
  if (rep->ExceptionNum != XCPT_ACCESS_VIOLATION) return XCPT_CONTINUE_SEARCH;
  // Handlers registered after this one are unwound before the jump leaves their frames. The jump
  // then makes sigsetjmp in readable() return 1, so an access violation never returns from here.
  TxUnwindException(reg, nullptr, rep);
  siglongjmp(reinterpret_cast<Guard *>(reg)->jmp, 1);
}

// Whether a byte can be read (an access violation in a guarded frame says no).
bool readable(ULONG address) {
  Guard g{};
  g.reg.ExceptionHandler = guardHandler;
  // The first pass returns 0 and goes on to the read; a fault comes back here with 1. The saved
  // signal mask is restored by the jump. The record is still registered at that point and must be
  // removed before its stack frame goes away.
  if (sigsetjmp(g.jmp, 1)) {
    TxUnsetExceptionHandler(&g.reg);
    return false;
  }
  TxSetExceptionHandler(&g.reg);
  // Volatile keeps the compiler from dropping a read whose value is not used.
  volatile unsigned char c = *reinterpret_cast<volatile unsigned char *>(static_cast<uintptr_t>(address));
  (void)c;
  TxUnsetExceptionHandler(&g.reg);
  return true;
}

// Reads without a guard, so use it only where the page is committed.
ULONG peek32(ULONG address) {
  ULONG v;
  std::memcpy(&v, reinterpret_cast<const void *>(static_cast<uintptr_t>(address)), 4);
  return v;
}

// The same open call is tried without an image, with one, and with a configured result, which
// shows that each open looks at the current state of the emulated root.
TEST(MemDrvOpen, NeedsAnImageAndHonoursTheConfiguredRefusal) {
  tvxtest::EmulatedRoot root;
  HFILE hf = 0;
  ULONG action = 0;
  EXPECT_EQ(TxOpen(TVXMEMDRV_DEVICE, &hf, &action, 0, 0, kOpenFlags, kOpenMode), ERROR_FILE_NOT_FOUND)
      << "no image: the machine has no driver";
  ASSERT_TRUE(smallImage().save(root.dir() + "/memdrv.img"));
  TVXMEMDRVSTATS before{}, after{};
  TxMemDrvQueryStats(&before);
  ASSERT_EQ(TxOpen("\\dev\\mempeek$", &hf, &action, 0, 0, kOpenFlags, kOpenMode), NO_ERROR);
  TxMemDrvQueryStats(&after);
  EXPECT_EQ(after.cOpens, before.cOpens + 1);
  EXPECT_EQ(after.ulLastOpenMode, kOpenMode);
  EXPECT_EQ(TxClose(hf), NO_ERROR);

  // The image is still in place, so the 110 can only come from this key.
  root.conf("memdrv.open.rc = 110");
  EXPECT_EQ(TxOpen(TVXMEMDRV_DEVICE, &hf, &action, 0, 0, kOpenFlags, kOpenMode), 110u);
}

TEST(MemDrvOpen, TheImageMayLieAtAConfiguredPlatformPath) {
  // The setting is given in platform form, while save() needs the host's path; root.host()
  // translates between them.
  tvxtest::EmulatedRoot root("memdrv.image = C:\\KERNEL.IMG\n");
  ASSERT_TRUE(smallImage().save(root.host("C:\\KERNEL.IMG")));
  HFILE hf = openDriver();
  Answer a = request(hf, TVXMEMDRV_QUERY, {0x70, 0});
  EXPECT_EQ(a.rc, NO_ERROR);
  EXPECT_EQ(a.address, 0x80001234u);
  TxClose(hf);
}

TEST(MemDrvRequests, QueryAnswersTheAnchorInBothWords) {
  tvxtest::EmulatedRoot root;
  ASSERT_TRUE(smallImage().save(root.dir() + "/memdrv.img"));
  HFILE hf = openDriver();
  Answer a = request(hf, TVXMEMDRV_QUERY, {0x70, 0});
  EXPECT_EQ(a.rc, NO_ERROR);
  EXPECT_EQ(a.status, 0u) << "the status word is written too";
  EXPECT_EQ(a.address, 0x80001234u);
  TxClose(hf);
}

// Each row of the table differs from a valid map request in one value, so the expected code
// belongs to that value alone.
TEST(MemDrvRequests, MalformedRequestsAreRefused) {
  tvxtest::EmulatedRoot root;
  ASSERT_TRUE(smallImage().save(root.dir() + "/memdrv.img"));
  HFILE hf = openDriver();
  ULONG params[3] = {0, 0x80001000, 4096};
  ULONG block[2];
  struct Case {
    const char *what;
    ULONG category, function, cbParams, cbData;
    APIRET rc;
  } cases[] = {
      {"another category", 0x81, TVXMEMDRV_MAP, 3, 6, ERROR_INVALID_FUNCTION},
      {"an unknown function", 0x80, 0x59, 3, 6, ERROR_INVALID_FUNCTION},
      {"parameter length in bytes", 0x80, TVXMEMDRV_MAP, 12, 6, ERROR_INVALID_PARAMETER},
      {"too few parameters", 0x80, TVXMEMDRV_MAP, 2, 6, ERROR_INVALID_PARAMETER},
      {"data length 8", 0x80, TVXMEMDRV_MAP, 3, 8, ERROR_INVALID_PARAMETER},
  };
  for (const auto &c : cases) {
    // Fresh copies for each call, since the lengths are passed by pointer and the driver may
    // change them.
    ULONG cbParams = c.cbParams, cbData = c.cbData;
    EXPECT_EQ(TxDevIOCtl(hf, c.category, c.function, params, 12, &cbParams, block, 8, &cbData), c.rc) << c.what;
  }
  EXPECT_EQ(request(hf, TVXMEMDRV_QUERY, {0x71, 0}).rc, ERROR_INVALID_PARAMETER) << "query needs 0x70";
  // The first word of a map must be 0, followed by address and size. Here the values have moved up
  // one place, so the address stands first and the size is 0.
  EXPECT_EQ(request(hf, TVXMEMDRV_MAP, {0x80001000, 4096, 0}).rc, ERROR_INVALID_PARAMETER);
  EXPECT_EQ(request(hf, TVXMEMDRV_MAP, {0, 0x80001000, 0}).rc, ERROR_INVALID_PARAMETER) << "size 0";
  // An absolute count: a mapping still open from before this test would fail it too.
  EXPECT_EQ(mappings(), 0u);
  TxClose(hf);
}

TEST(MemDrvMapping, CommittedPagesReadAsTheImageAndTheRestFaults) {
  tvxtest::EmulatedRoot root;
  ASSERT_TRUE(smallImage().save(root.dir() + "/memdrv.img"));
  HFILE hf = openDriver();
  ULONG before = mappings();
  // From the middle of the first page over the hole to the last page.
  Answer a = request(hf, TVXMEMDRV_MAP, {0, 0x80001800, 0x3000});
  ASSERT_EQ(a.rc, NO_ERROR);
  ASSERT_NE(a.address, 0u);
  EXPECT_EQ(a.address & 0xFFF, 0x800u) << "the address keeps the offset within the page";
  EXPECT_EQ(mappings(), before + 1);
  // Start of the first mapped page, standing for 0x80001000. Offset 0x1FFC is thus 0x80002FFC,
  // 0x2000 is the hole at 0x80003000, and 0x3000 is the page at 0x80004000.
  const ULONG base = a.address - 0x800;
  EXPECT_EQ(peek32(base), 0x11223344u);
  EXPECT_EQ(peek32(base + 0x1FFC), 0x55667788u);
  EXPECT_TRUE(readable(base + 0x1FFF));
  EXPECT_FALSE(readable(base + 0x2000)) << "an uncommitted page is inaccessible";
  EXPECT_EQ(peek32(base + 0x3000), 0x99AABBCCu) << "a committed page after the hole";

  // The platform's memory query answers the committed length from the address.
  ULONG cb = 0x3000, flags = 0;
  ASSERT_EQ(TxQueryMem(reinterpret_cast<void *>(static_cast<uintptr_t>(a.address)), &cb, &flags), NO_ERROR);
  // The run ends at the hole: 0x80003000 - 0x80001800 = 0x1800. The committed page behind the hole
  // does not count.
  EXPECT_EQ(cb, 0x1800u);
  EXPECT_TRUE(flags & PAG_COMMIT);
  cb = 0x100;
  ASSERT_EQ(TxQueryMem(reinterpret_cast<void *>(static_cast<uintptr_t>(a.address)), &cb, &flags), NO_ERROR);
  EXPECT_EQ(cb, 0x100u) << "never more than asked";

  // Unmap takes the address exactly as map returned it, with the 0x800 offset. A second unmap
  // finds nothing there.
  EXPECT_EQ(request(hf, TVXMEMDRV_UNMAP, {a.address}).rc, NO_ERROR);
  EXPECT_EQ(mappings(), before);
  EXPECT_EQ(request(hf, TVXMEMDRV_UNMAP, {a.address}).rc, ERROR_INVALID_ADDRESS);
  TxClose(hf);
}

TEST(MemDrvMapping, AnUncommittedStartCommitsNothing) {
  tvxtest::EmulatedRoot root;
  ASSERT_TRUE(smallImage().save(root.dir() + "/memdrv.img"));
  HFILE hf = openDriver();
  // The range starts in the hole and ends after the page at 0x80004000. The map still succeeds, so
  // a caller learns only from the memory query or a fault that the start is not accessible.
  Answer a = request(hf, TVXMEMDRV_MAP, {0, 0x80003000, 0x2000});
  ASSERT_EQ(a.rc, NO_ERROR);
  ULONG cb = 0x2000, flags = 0;
  ASSERT_EQ(TxQueryMem(reinterpret_cast<void *>(static_cast<uintptr_t>(a.address)), &cb, &flags), NO_ERROR);
  EXPECT_FALSE(flags & PAG_COMMIT);
  EXPECT_FALSE(readable(a.address));
  EXPECT_TRUE(readable(a.address + 0x1000));
  EXPECT_EQ(request(hf, TVXMEMDRV_UNMAP, {a.address}).rc, NO_ERROR);
  TxClose(hf);
}

TEST(MemDrvMapping, AnOpenHandleServesTheImageAsItIsNow) {
  tvxtest::EmulatedRoot root;
  const std::string path = root.dir() + "/memdrv.img";
  ASSERT_TRUE(smallImage().save(path));
  HFILE hf = openDriver();
  memimg::KernelImage other = smallImage();
  other.setAnchor(0x90000000);
  ASSERT_TRUE(other.save(path));
  EXPECT_EQ(request(hf, TVXMEMDRV_QUERY, {0x70, 0}).address, 0x90000000u);
  // With the image gone the open handle stays valid but requests fail, and both words are set to 0
  // over the fillers.
  ASSERT_EQ(std::remove(path.c_str()), 0);
  Answer a = request(hf, TVXMEMDRV_QUERY, {0x70, 0});
  EXPECT_EQ(a.rc, ERROR_NOT_READY);
  EXPECT_EQ(a.status, 0u);
  EXPECT_EQ(a.address, 0u);
  TxClose(hf);
}

TEST(MemDrvScripts, RulesAnswerInsteadOfTheDriver) {
  tvxtest::EmulatedRoot root;
  memimg::KernelImage img = smallImage();
  // The last argument makes the driver really map the range besides giving the scripted code, so
  // this mapping has to be undone at the end.
  img.answer(TVXMEMDRV_MAP, 0x80001000, 0xFF03, 0, true);         // done, with a warning code
  img.answer(TVXMEMDRV_MAP, 0x80004000, 31, 0x1234, false);       // refused with a status
  img.answer(TVXMEMDRV_MAP, TVXMEMDRV_ANY_ADDRESS, 0, 0, false);  // "done" without an address
  ASSERT_TRUE(img.save(root.dir() + "/memdrv.img"));
  HFILE hf = openDriver();
  ULONG before = mappings();
  Answer a = request(hf, TVXMEMDRV_MAP, {0, 0x80001000, 0x1000});
  EXPECT_EQ(a.rc, 0xFF03u);
  ASSERT_NE(a.address, 0u);
  EXPECT_EQ(peek32(a.address), 0x11223344u);
  EXPECT_EQ(mappings(), before + 1);
  Answer b = request(hf, TVXMEMDRV_MAP, {0, 0x80004000, 0x1000});
  EXPECT_EQ(b.rc, 31u);
  EXPECT_EQ(b.status, 0x1234u);
  EXPECT_EQ(b.address, 0u);
  // This page is committed in the image and matches neither specific address, so the missing
  // address comes from the catch-all rule and not from a hole.
  Answer c = request(hf, TVXMEMDRV_MAP, {0, 0x80002000, 0x1000});
  EXPECT_EQ(c.rc, NO_ERROR);
  EXPECT_EQ(c.address, 0u);
  EXPECT_EQ(mappings(), before + 1) << "refused maps leave nothing mapped";
  EXPECT_EQ(request(hf, TVXMEMDRV_UNMAP, {a.address}).rc, NO_ERROR);
  TxClose(hf);
}

TEST(MemImageLayouts, StridesGiveTheKernelsRecordLayout) {
  struct Case {
    // The process id offset lies 86 bytes before the end of the stride in each row, for example
    // 1828 - 1742 and 2092 - 2006.
    ULONG stride, entrySize, pidOffset;
  } cases[] = {{1828, 10, 1742}, {1836, 12, 1750}, {2084, 10, 1998}, {2092, 12, 2006}};
  for (const auto &c : cases) {
    memimg::Layout l = memimg::layoutForStride(c.stride);
    EXPECT_EQ(l.vpEntrySize, c.entrySize) << c.stride;
    EXPECT_EQ(l.pidOffset, c.pidOffset) << c.stride;
  }
}

TEST(MemImageLayouts, BuiltTablesAreReachableFromTheAnchor) {
  memimg::KernelBuilder b(2092);
  USHORT mod = b.addModule("PMSHELL");
  int p = b.addProcess(0x1234, mod, 7);
  memimg::KernelImage img = b.build();
  using KB = memimg::KernelBuilder;
  // The word at anchor + 0x0C is an offset from the anchor. The place it gives holds a pointer to
  // a second pointer, whose low 12 bits are masked off to get the arena's page.
  ULONG a = img.anchor() + img.get16(img.anchor() + 0x0C);
  ULONG arena = img.get32(img.get32(a)) & ~0xFFFu;
  EXPECT_EQ(arena, KB::kArena);
  EXPECT_EQ(img.get32(arena + 0x20 + 4) & ~0xFFFu, KB::kObjects) << "the first arena record is the object table's";
  ULONG ta = b.taskArea(p);
  // 2006 is the offset that belongs to the stride 2092 chosen above; another stride needs another
  // value here.
  EXPECT_EQ(img.get16(ta + 2006 + 0x20), 0x1234);
  EXPECT_EQ(img.get16(ta + 2006 + 0x22), 7);
  EXPECT_EQ(img.get32(ta + 0x48), b.arenaRecord(b.processArenaRecord(p)));
  // The module word leads to the module's name in the heap.
  ULONG modRec = img.get32(b.objectRecord(img.get16(ta + 2006)));
  ULONG name = img.get32(modRec + 20);
  // The name is stored with its length in front: 7 for PMSHELL, then the letters. It is unrelated
  // to the 7 passed to addProcess.
  EXPECT_EQ(img.get8(name), 7);
  EXPECT_EQ(img.get8(name + 1), 'P');
  // The system chain comes back to its head.
  USHORT head = b.systemArenaRecord(), n = img.get16(b.arenaRecord(head) + 8);
  // Counts the records other than the head: with eight of them, the eighth step lands on the head
  // again. The limit of 100 ends the walk if the chain never closes.
  int steps = 0;
  while (n != head && steps < 100) n = img.get16(b.arenaRecord(n) + 8), ++steps;
  EXPECT_EQ(n, head);
  EXPECT_EQ(steps, 8) << "the kernel's eight table objects";
}

}  // namespace
