// Request blocks: parameter and data item lists with a creation stamp.
#include "inventory/sdb.h"

#include <cstdlib>
#include <cstring>

#include "inventory/codes.h"
#include "tarvex/txsys.h"

namespace inv {
namespace {

// Builds, searches and frees request blocks, each holding one list of parameters and one of data
// items. Both lists share the helpers here, which receive the list's ends by reference and append
// at the tail, so items keep the order they were added in. An item is linked only after its
// allocations have succeeded, so a failure leaves the list as it was. New items are zero-filled
// and the caller sets their code.
int addItem(SdbBlock *block, USHORT size, SdbItem **out, SdbItem *&first, SdbItem *&last) {
  if (out) *out = nullptr;
  if (!block) return RC_BAD_PARAMETER;
  auto *item = static_cast<SdbItem *>(std::calloc(1, sizeof(SdbItem)));
  if (!item) return RC_NO_MEMORY;
  item->size = size;
  if (size) {
    // One zero byte more than the stated size, so text is terminated: QRDDDB has size 6 and gets 7
    // bytes.
    item->data = std::calloc(static_cast<size_t>(size) + 1, 1);
    if (!item->data) {
      std::free(item);
      return RC_NO_MEMORY;
    }
    item->ownsData = 1;
  }
  if (last)
    last->next = item;
  else
    first = item;
  last = item;
  if (out) *out = item;
  return RC_OK;
}

int findItem(int mode, SdbItem *first, USHORT code, SdbItem **item, ULONG *count) {
  if (mode == SDB_FIND_COUNT) {
    // Counting zero items still stores the 0, but returns RC_NOT_FOUND.
    if (!count) return RC_BAD_PARAMETER;
    ULONG n = 0;
    for (SdbItem *i = first; i; i = i->next)
      if (i->code == code) ++n;
    *count = n;
    return n ? RC_OK : RC_NOT_FOUND;
  }
  if (!item) return RC_BAD_PARAMETER;
  SdbItem *from = first;
  // Continues behind the item passed in, or starts at the head when that is null.
  if (mode != SDB_FIND_FIRST && *item) from = (*item)->next;
  for (SdbItem *i = from; i; i = i->next) {
    if (i->code == code) {
      *item = i;
      return RC_OK;
    }
  }
  *item = nullptr;
  return RC_NOT_FOUND;
}

void freeList(SdbItem *i) {
  while (i) {
    SdbItem *next = i->next;
    if (i->ownsData) std::free(i->data);
    std::free(i);
    i = next;
  }
}

}  // namespace

int SdbNewBlock(SdbBlock **out) {
  if (!out) return RC_BAD_PARAMETER;
  *out = nullptr;
  auto *b = static_cast<SdbBlock *>(std::calloc(1, sizeof(SdbBlock)));
  if (!b) return RC_NO_MEMORY;
  DATETIME dt{};
  if (TxGetDateTime(&dt) == NO_ERROR) {
    b->stamp[0] = 0;
    b->stamp[1] = dt.year;
    b->stamp[2] = dt.month;
    b->stamp[3] = dt.day;
    b->stamp[4] = dt.hours;
    b->stamp[5] = dt.minutes;
    b->stamp[6] = dt.seconds;
    // Hundredths become thousandths: 37 gives 370.
    b->stamp[7] = static_cast<USHORT>(dt.hundredths * 10);
  }
  *out = b;
  return RC_OK;
}

int SdbAddParam(SdbBlock *block, USHORT size, SdbItem **out) {
  // Tested before the call, because passing the list's ends by reference already needs a valid
  // block.
  if (!block) {
    if (out) *out = nullptr;
    return RC_BAD_PARAMETER;
  }
  return addItem(block, size, out, block->firstParam, block->lastParam);
}

int SdbAddData(SdbBlock *block, USHORT size, SdbItem **out) {
  if (!block) {
    if (out) *out = nullptr;
    return RC_BAD_PARAMETER;
  }
  return addItem(block, size, out, block->firstData, block->lastData);
}

int SdbFindParam(int mode, const SdbBlock *block, USHORT code, SdbItem **item, ULONG *count) {
  if (!block) {
    if (item) *item = nullptr;
    return RC_NOT_FOUND;
  }
  return findItem(mode, block->firstParam, code, item, count);
}

int SdbFindData(int mode, const SdbBlock *block, USHORT code, SdbItem **item, ULONG *count) {
  if (!block) {
    if (item) *item = nullptr;
    return RC_NOT_FOUND;
  }
  return findItem(mode, block->firstData, code, item, count);
}

int SdbFreeBlock(SdbBlock **block) {
  if (!block || !*block) return RC_BAD_PARAMETER;
  freeList((*block)->firstParam);
  freeList((*block)->firstData);
  std::free(*block);
  *block = nullptr;
  return RC_OK;
}

int SdbAddTextParam(SdbBlock *block, USHORT code, const char *text) {
  size_t len = text ? std::strlen(text) : 0;
  // The size field has 16 bits; a length of 65536 would be cut to 0.
  if (len > 0xFFFF) return RC_BAD_PARAMETER;
  SdbItem *item = nullptr;
  int rc = SdbAddParam(block, static_cast<USHORT>(len), &item);
  if (rc) return rc;
  item->code = code;
  if (len) std::memcpy(item->data, text, len);
  return RC_OK;
}

}  // namespace inv
