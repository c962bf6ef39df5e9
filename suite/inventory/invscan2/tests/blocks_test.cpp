// Request blocks and the service's request dispatch.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fixtures.hpp"
#include "inventory/codes.h"
#include "inventory/fingerprint.h"
#include "inventory/sdb.h"
#include "inventory/service.h"
#include "inventory/settings.h"

using namespace inv;

namespace {

// Builds blocks through the Sdb calls to check their zeroed start, item order, searches and
// freeing, then sends blocks to SdbCall to check which functions it accepts and what SDB_GETEXECS
// answers. This helper takes exactly the item's size in bytes, so comparing its result also checks
// that the size leaves out the terminator. The last test reads a real dictionary into the
// process-wide list and has to release it itself.
std::string text(const SdbItem *item) { return std::string(static_cast<const char *>(item->data), item->size); }

TEST(RequestBlocks, NewBlockIsZeroedAndStampedFromThePlatformClock) {
  tvxtest::EmulatedRoot root("", "2001-02-03T04:05:06");
  SdbBlock *b = nullptr;
  ASSERT_EQ(SdbNewBlock(&b), RC_OK);
  EXPECT_EQ(b->type, 0);
  EXPECT_EQ(b->firstParam, nullptr);
  EXPECT_EQ(b->firstData, nullptr);
  // Year to second sit in words 1 to 6; the first and last words stay 0.
  const USHORT expected[8] = {0, 2001, 2, 3, 4, 5, 6, 0};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(b->stamp[i], expected[i]) << "stamp word " << i;
  EXPECT_EQ(SdbFreeBlock(&b), RC_OK);
  EXPECT_EQ(b, nullptr);
}

TEST(RequestBlocks, ItemsAppendInOrderWithZeroedTerminatedData) {
  tvxtest::EmulatedRoot root;
  SdbBlock *b = nullptr;
  ASSERT_EQ(SdbNewBlock(&b), RC_OK);
  ASSERT_EQ(SdbAddTextParam(b, SDB_PARAM_DBNAME, "QRDDDB"), RC_OK);
  ASSERT_EQ(SdbAddTextParam(b, SDB_PARAM_DBKIND, "DATABASE"), RC_OK);
  SdbItem *empty = nullptr;
  ASSERT_EQ(SdbAddParam(b, 0, &empty), RC_OK);
  SdbItem *data = nullptr;
  ASSERT_EQ(SdbAddData(b, 5, &data), RC_OK);

  ASSERT_NE(b->firstParam, nullptr);
  EXPECT_EQ(text(b->firstParam), "QRDDDB");
  // The size is 6, so index 6 is one past the counted text: the terminator is there but not
  // counted.
  EXPECT_EQ(static_cast<const char *>(b->firstParam->data)[6], '\0');
  EXPECT_EQ(b->firstParam->ownsData, 1);
  EXPECT_EQ(text(b->firstParam->next), "DATABASE");
  EXPECT_EQ(b->firstParam->next->next, empty);
  // An item of size 0 gets no storage, so it has nothing to own.
  EXPECT_EQ(empty->data, nullptr);
  EXPECT_EQ(empty->ownsData, 0);
  EXPECT_EQ(b->firstData, data);
  // Five bytes were asked for; the sixth is the terminator.
  const char zeros[6] = {};
  EXPECT_EQ(std::memcmp(data->data, zeros, 6), 0);
  EXPECT_EQ(SdbFreeBlock(&b), RC_OK);
}

TEST(RequestBlocks, FindModesWalkCountAndReportMissing) {
  tvxtest::EmulatedRoot root;
  SdbBlock *b = nullptr;
  ASSERT_EQ(SdbNewBlock(&b), RC_OK);
  SdbItem *items[4];
  // Code 7 is at 0, 2 and 3, so a walk over it has to skip item 1.
  const USHORT codes[4] = {7, 9, 7, 7};
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(SdbAddData(b, 0, &items[i]), RC_OK);
    items[i]->code = codes[i];
  }

  // Starting from the last item shows that a first search ignores the position passed in.
  SdbItem *it = items[3];
  EXPECT_EQ(SdbFindData(SDB_FIND_FIRST, b, 7, &it, nullptr), RC_OK);
  EXPECT_EQ(it, items[0]);
  EXPECT_EQ(SdbFindData(SDB_FIND_NEXT, b, 7, &it, nullptr), RC_OK);
  EXPECT_EQ(it, items[2]);
  EXPECT_EQ(SdbFindData(SDB_FIND_NEXT, b, 7, &it, nullptr), RC_OK);
  EXPECT_EQ(it, items[3]);
  EXPECT_EQ(SdbFindData(SDB_FIND_NEXT, b, 7, &it, nullptr), RC_NOT_FOUND);
  // The cleared pointer matters to the next search, which starts over because of it.
  EXPECT_EQ(it, nullptr);
  // Next from no item starts at the beginning.
  EXPECT_EQ(SdbFindData(SDB_FIND_NEXT, b, 9, &it, nullptr), RC_OK);
  EXPECT_EQ(it, items[1]);

  ULONG count = 0;
  EXPECT_EQ(SdbFindData(SDB_FIND_COUNT, b, 7, nullptr, &count), RC_OK);
  EXPECT_EQ(count, 3u);
  // A count without a place to put it is refused.
  EXPECT_EQ(SdbFindData(SDB_FIND_COUNT, b, 7, nullptr, nullptr), RC_BAD_PARAMETER);
  // Parameters and data are separate lists; code 7 was added to the data alone.
  EXPECT_EQ(SdbFindParam(SDB_FIND_FIRST, b, 7, &it, nullptr), RC_NOT_FOUND);
  // A missing block counts as nothing found, not as a bad parameter, and the item is still
  // cleared.
  EXPECT_EQ(SdbFindData(SDB_FIND_FIRST, nullptr, 7, &it, nullptr), RC_NOT_FOUND);
  EXPECT_EQ(it, nullptr);
  EXPECT_EQ(SdbFreeBlock(&b), RC_OK);
}

TEST(RequestBlocks, FreeingRefusesAMissingBlock) {
  SdbBlock *none = nullptr;
  // A pointer to a null block and a null pointer are both refused, so freeing twice through the
  // same variable gives an error code.
  EXPECT_EQ(SdbFreeBlock(&none), RC_BAD_PARAMETER);
  EXPECT_EQ(SdbFreeBlock(nullptr), RC_BAD_PARAMETER);
  EXPECT_EQ(SdbAddData(nullptr, 4, nullptr), RC_BAD_PARAMETER);
}

TEST(ServiceDispatch, StampsTheRequestTypeAndRefusesUnknownFunctions) {
  tvxtest::EmulatedRoot root;
  invtest::CapturedConsole console;
  struct Case {
    const char *function;  // nullptr: no function parameter
    // The last case differs from a known function in letter case alone, so it shows that names are
    // compared exactly.
    int expected;
  } cases[] = {{"SDB_DELETEALL", RC_BAD_PARAMETER}, {nullptr, RC_BAD_PARAMETER}, {"sdb_getexecs", RC_BAD_PARAMETER}};
  for (const Case &c : cases) {
    SdbBlock *b = nullptr;
    ASSERT_EQ(SdbNewBlock(&b), RC_OK);
    ASSERT_EQ(SdbAddTextParam(b, SDB_PARAM_DBNAME, "QRDDDB"), RC_OK);
    if (c.function) {
      ASSERT_EQ(SdbAddTextParam(b, SDB_PARAM_FUNCTION, c.function), RC_OK);
    }
    // A non-null value that is never followed; it proves that SdbCall clears the response even
    // when it refuses the request.
    SdbBlock *resp = reinterpret_cast<SdbBlock *>(1);
    EXPECT_EQ(SdbCall(nullptr, b, &resp), c.expected) << (c.function ? c.function : "(none)");
    // The type is stamped before the function is looked up, so a refused request carries it too.
    EXPECT_EQ(b->type, SDB_REQUEST_TYPE);
    EXPECT_EQ(resp, nullptr);
    SdbFreeBlock(&b);
  }
  EXPECT_EQ(SdbCall(nullptr, nullptr, nullptr), RC_BAD_PARAMETER);
}

TEST(ServiceDispatch, GetExecsAnswersOneRecordPerEntryInDictionaryOrder) {
  tvxtest::EmulatedRoot root;
  invtest::CapturedConsole console;
  // The first entry has neither size nor key, the second has both.
  Settings().dict = invtest::readText(
      "Acme|Editor|1.0|EDIT.EXE| |DOS_16| |\n"
      "Acme|Calc|2.1|calc.com|1234|COM|0002000000040000000C|\n");
  SdbBlock *b = nullptr;
  ASSERT_EQ(SdbNewBlock(&b), RC_OK);
  ASSERT_EQ(SdbAddTextParam(b, SDB_PARAM_FUNCTION, "SDB_GETEXECS"), RC_OK);
  SdbBlock *resp = nullptr;
  ASSERT_EQ(SdbCall(nullptr, b, &resp), RC_OK);
  // The response does not depend on the request, which can go first.
  SdbFreeBlock(&b);
  ASSERT_NE(resp, nullptr);
  EXPECT_EQ(resp->type, 0);
  EXPECT_EQ(resp->firstParam, nullptr);

  ULONG n = 0;
  EXPECT_EQ(SdbFindData(SDB_FIND_COUNT, resp, SDB_DATA_EXERECORD, nullptr, &n), RC_OK);
  ASSERT_EQ(n, 2u);
  const auto *first = static_cast<const ExeFingerprint *>(resp->firstData->data);
  const auto *second = static_cast<const ExeFingerprint *>(resp->firstData->next->data);
  EXPECT_EQ(resp->firstData->size, sizeof(ExeFingerprint));
  // The unary plus hands the macro a value instead of a reference to the field.
  EXPECT_EQ(+first->size, 0u);
  EXPECT_EQ(first->hasKey, 0);
  // A blank key field keeps one blank although hasKey is 0.
  EXPECT_STREQ(first->key, " ");
  EXPECT_EQ(+first->type, 2);
  EXPECT_STREQ(first->name, "EDIT.EXE");
  EXPECT_STREQ(first->entry, "0");
  // Compared by length, since the fill of '0' characters has no terminator.
  EXPECT_EQ(std::string(first->date, 15), std::string(15, '0'));
  EXPECT_EQ(+second->size, 1234u);
  EXPECT_EQ(second->hasKey, 1);
  EXPECT_STREQ(second->key, "0002000000040000000C");
  EXPECT_EQ(+second->type, 1);
  EXPECT_STREQ(second->name, "calc.com");
  EXPECT_STREQ(second->entry, "1");
  EXPECT_EQ(DictionarySize(), 2u);  // kept for the report request
  SdbFreeBlock(&resp);
  ReleaseDictionary();
}

}  // namespace
