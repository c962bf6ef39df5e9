// Dialog, menu and accelerator templates: the input (behind the first byte) is a template
// handed to VwCreateDlg, VwCreateMenu or VwCreateAccelTable, its length word set to the
// input's length as a caller's template has it. A dialog made is shown and painted, then
// destroyed; a table made is copied back. First byte: 0 dialog, 1 menu, 2 accelerators.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzzkit.hpp"
#include "tarvex/vistrel.h"

namespace {

HAB g_hab = 0;

void pump() {
  QMSG q;
  for (int guard = 0; guard < 1000 && VwPeekMsg(g_hab, &q, 0, 0, 0, PM_REMOVE); ++guard) VwDispatchMsg(g_hab, &q);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  ::setenv("TARVEX_DISPLAY", "null", 1);
  tvxfuzz::ensureRoot("screen.width = 640\nscreen.height = 480\n");
  g_hab = VwInitialize(0);
  tvxfuzz::check(VwCreateMsgQueue(g_hab, 0) != 0, "no message queue");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 3 || size > 0xFFFF + 1) return 0;
  std::vector<uint8_t> t(data + 1, data + size);
  switch (data[0] % 3) {
    case 0:
    case 1: {
      t[0] = static_cast<uint8_t>(t.size());
      t[1] = static_cast<uint8_t>(t.size() >> 8);
      HWND h = data[0] % 3 == 0 ? VwCreateDlg(HWND_DESKTOP, 0, nullptr, t.data(), nullptr)
                                : VwCreateMenu(HWND_OBJECT, t.data());
      if (h) {
        if (data[0] % 3 == 0) VwSetWindowPos(h, HWND_TOP, 0, 0, 0, 0, SWP_SHOW | SWP_ACTIVATE | SWP_ZORDER);
        pump();
        VwDestroyWindow(h);
        pump();
      }
      break;
    }
    default: {
      // The count word says how many entries follow; the input holds at most that many.
      const size_t room = t.size() >= 4 ? (t.size() - 4) / sizeof(ACCEL) : 0;
      std::vector<ACCEL> buf(room + 2);
      auto *tbl = reinterpret_cast<ACCELTABLE *>(buf.data());
      std::memcpy(buf.data(), t.data(), t.size() < buf.size() * sizeof(ACCEL) ? t.size() : buf.size() * sizeof(ACCEL));
      if (tbl->cAccel > room) tbl->cAccel = static_cast<USHORT>(room);
      HACCEL a = VwCreateAccelTable(g_hab, tbl);
      if (a) {
        std::vector<ACCEL> copy(room + 2);
        ULONG need = VwCopyAccelTable(a, nullptr, 0);
        ULONG got = VwCopyAccelTable(a, reinterpret_cast<ACCELTABLE *>(copy.data()), need);
        tvxfuzz::check(got == need, "an accelerator table does not copy whole");
        tvxfuzz::check(reinterpret_cast<ACCELTABLE *>(copy.data())->cAccel == tbl->cAccel, "the copy's count differs");
        VwDestroyAccelTable(a);
      }
      break;
    }
  }
  return 0;
}
