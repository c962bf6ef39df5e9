// Opening the driver: a failed open gives 3 and is tried again at the next call; the
// first open that works lasts for the process. A program of its own, so that no earlier
// call in the process has opened the driver already.
#include "speektest.hpp"
#include "tvxmemdrv.h"

namespace speektest {
namespace {

TEST(DriverOpen, FailsWithThreeUntilTheDriverCanBeOpened) {
  Machine m;
  ASSERT_EQ(driverOpens(), 0u) << "this program must not have opened the driver before";
  // No image: the machine has no driver.
  EXPECT_EQ(generalInfo(2).rc, EP_ERR_DRIVER);
  EXPECT_EQ(processInfo(0x11).rc, EP_ERR_DRIVER);

  StandardKernel k;
  m.install(k.b);
  m.root().conf("memdrv.open.rc = 110\n");
  EXPECT_EQ(generalInfo(2).rc, EP_ERR_DRIVER);
  EXPECT_EQ(EP16_GET_PROCESS_INFO(0x11, 0), EP_ERR_DRIVER);
  expectReleased();
  EXPECT_EQ(driverOpens(), 0u);

  m.root().conf("memdrv.open.rc = 0\n");
  EXPECT_EQ(processInfo(0x11).rc, EP_OK);
  EXPECT_EQ(driverOpens(), 1u);
  // Once open, the driver stays open even when it could not be opened again.
  m.root().conf("memdrv.open.rc = 110\n");
  EXPECT_EQ(generalInfo(3).rc, EP_OK);
  EXPECT_EQ(driverOpens(), 1u);
}

}  // namespace
}  // namespace speektest
