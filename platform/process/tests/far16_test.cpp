// 16:16 far pointers of the 16-bit entry convention.
#include <gtest/gtest.h>

#include <vector>

#include "tarvex/tx.h"

namespace {

// Checks conversion between flat addresses and 16:16 pointers, then a call that passes such a
// pointer. Nearby addresses share a selector and differ in offset, while one 149990 bytes further
// on needs another selector.
TEST(Far16, RoundTripsAndNull) {
  std::vector<char> block(200000);
  PTR16 a = TxFlatToFar16(&block[10]);
  PTR16 b = TxFlatToFar16(&block[1000]);
  PTR16 c = TxFlatToFar16(&block[150000]);
  EXPECT_EQ(TxFar16ToFlat(a), &block[10]);
  EXPECT_EQ(TxFar16ToFlat(b), &block[1000]);
  EXPECT_EQ(TxFar16ToFlat(c), &block[150000]);
  EXPECT_EQ(SELECTOROF(a), SELECTOROF(b)) << "within 64 KB of an alias: same selector";
  EXPECT_NE(SELECTOROF(a), SELECTOROF(c));
  EXPECT_EQ(OFFSETOF(b) - OFFSETOF(a), 990);
  EXPECT_EQ(TxFlatToFar16(nullptr), 0u);
  EXPECT_EQ(TxFar16ToFlat(0), nullptr);
  EXPECT_EQ(TxFar16ToFlat(MAKEP16(0, 0x1234)), nullptr) << "selector 0 is null";
  EXPECT_EQ(TxFar16ToFlat(MAKEP16(0xFFF7, 0)), nullptr) << "a selector never handed out";
}

// A "16-bit" entry as a library exports it, and its caller.
extern "C" ULONG APIENTRY16 SUM16(USHORT count, PTR16 values) {
  const USHORT *v = static_cast<const USHORT *>(TxFar16ToFlat(values));
  // No real sum can equal this failure value: 65535 values of 0xFFFF add up to 0xFFFE0001, below
  // 0xFFFFFFFF.
  if (!v) return MAKERESULT16(0xFFFF, 0xFFFF);
  ULONG sum = 0;
  for (USHORT i = 0; i < count; ++i) sum += v[i];
  return sum;
}

TEST(Far16, EntryAndCallerMeetThroughTheConvention) {
  USHORT values[] = {0xFFFF, 0xFFFF, 2};
  typedef ULONG (*Entry16)(USHORT, PTR16);
  Entry16 fn = SUM16;
  // 0xFFFF + 0xFFFF + 2 is 0x20000, so the high half is 2 and the low half 0.
  ULONG r = fn(3, TxFlatToFar16(values));
  EXPECT_EQ(HIUSHORT(r), 2u);
  EXPECT_EQ(LOUSHORT(r), 0u);
  EXPECT_EQ(fn(1, 0), 0xFFFFFFFFu);
}

}  // namespace
