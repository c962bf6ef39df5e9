// The capture program under the X11 driver on an Xvfb of the test's own: PrintScreen over a
// window of a foreign X client writes a BMP holding that window's colour.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "poll.hpp"
#include "tarvex/tx.h"
#include "tarvex/vistrel.h"
#include "tarvex/vwtest.h"
#include "tvxbytes.hpp"
#include "tvxtest.hpp"
// Last: the X headers define names (None, Bool, ...) that others use.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

TEST(X11Capture, PrintScreenOverAForeignWindow) {
  std::string error;
  const std::string display = tvxtest::startXvfb(&error);  // before the layer picks its driver
  ASSERT_FALSE(display.empty()) << error;
  tvxtest::EmulatedRoot root;
  // A help library, so start-up shows no box (under X11 boxes wait for a person).
  root.write("C:\\FOTOLUX.HLP", "");
  root.write("C:\\TVX\\FOTOLUX.HLP", "");
  HAB hab = VwInitialize(0);
  HMQ hmq = VwCreateMsgQueue(hab, 0);

  Display *x = XOpenDisplay(display.c_str());
  ASSERT_NE(x, nullptr);
  int pid = tvxtest::startProgram("bin/fotolux2", {"/NOLOGO", "/NOSOUND", "/NOMOUSE", "/PATH=C:\\"});
  ASSERT_GT(pid, 0);
  HWND main = 0;
  ASSERT_TRUE(eventually([&] { return VwTestFindWindow(pid, nullptr, "Fotolux  (24 bit RGB)", &main) == NO_ERROR; }));
  VwTestWaitIdle(pid, 10000);

  // A foreign client's green window at X (400, 300) .. (600, 400).
  XSetWindowAttributes a{};
  a.background_pixel = 0x00FF00;
  Window w = XCreateWindow(x, DefaultRootWindow(x), 400, 300, 200, 100, 0, CopyFromParent, InputOutput, CopyFromParent,
                           CWBackPixel, &a);
  XMapRaised(x, w);
  XSync(x, False);
  ::usleep(200000);  // the server maps and paints it

  XTestFakeKeyEvent(x, XKeysymToKeycode(x, XK_Print), True, CurrentTime);
  XTestFakeKeyEvent(x, XKeysymToKeycode(x, XK_Print), False, CurrentTime);
  XSync(x, False);
  ASSERT_TRUE(eventually(
      [&] { return root.exists("C:\\GXGRAB00.BMP") && root.read("C:\\GXGRAB00.BMP").size() == 26u + 768u * 3072u; }));
  VwTestWaitIdle(pid, 10000);
  std::string bmp = root.read("C:\\GXGRAB00.BMP");
  ASSERT_EQ(tvx::le16(bmp.data() + 18), 1024u);
  // The window's centre, X (500, 350), is row 767 - 350 from the bottom.
  const unsigned char *p = reinterpret_cast<const unsigned char *>(bmp.data()) + 26 + (767 - 350) * 3072 + 500 * 3;
  EXPECT_EQ((p[2] << 16) | (p[1] << 8) | p[0], 0x00FF00);

  VwPostMsg(main, WM_CLOSE, nullptr, nullptr);
  EXPECT_EQ(tvxtest::waitProgram(pid, 20), 0);
  XDestroyWindow(x, w);
  XCloseDisplay(x);
  VwDestroyMsgQueue(hmq);
  VwTerminate(hab);
}

}  // namespace
