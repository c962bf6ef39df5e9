// The screen: its configured size and bit count and the standard and system colours.
#include <cstdlib>

#include "tarvex/vw.h"
#include "tvxcore.hpp"
#include "tvxdisplay.hpp"

namespace tvx {

ScreenInfo screenInfo() {
  ScreenInfo si;
  display().hostScreen(si);
  long cx = confInt("screen.width", si.cx), cy = confInt("screen.height", si.cy);
  long bits = confInt("screen.bitcount", si.bitCount);
  if (cx >= 16 && cx <= 8192) si.cx = static_cast<int32_t>(cx);
  if (cy >= 16 && cy <= 8192) si.cy = static_cast<int32_t>(cy);
  switch (bits) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32: si.bitCount = static_cast<int>(bits); break;
    default: break;
  }
  return si;
}

bool standardColor(LONG index, uint32_t &rgb) {
  // CLR_DEFAULT .. CLR_PALEGRAY: the default colour table.
  static const uint32_t kStandard[] = {
      0x000000,                                                              // -3 default (foreground)
      0xFFFFFF,                                                              // -2 white
      0x000000,                                                              // -1 black
      0xFFFFFF,                                                              // 0 background (window background)
      0x0000FF, 0xFF0000, 0xFF00FF, 0x00FF00, 0x00FFFF, 0xFFFF00,            // blue red pink green cyan yellow
      0x000000,                                                              // 7 neutral
      0x808080, 0x000080, 0x800000, 0x800080, 0x008000, 0x008080, 0x808000,  // 8..14
      0xCCCCCC,                                                              // 15 pale gray
  };
  if (index >= CLR_DEFAULT && index <= CLR_PALEGRAY) {
    rgb = kStandard[index - CLR_DEFAULT];
    return true;
  }
  // System colours SYSCLR_SHADOWHILITEBGND (-50) .. SYSCLR_HELPHILITE (-10).
  static const uint32_t kSystem[] = {
      0xCCCCCC,  // -50 shadow hilite background
      0x000000,  // -49 shadow hilite foreground
      0x808080,  // -48 shadow text
      0xFFFFFF,  // -47 entry field
      0x808080,  // -46 menu disabled text
      0xFFFFFF,  // -45 menu hilite
      0x000080,  // -44 menu hilite background
      0xFFFFFF,  // -43 page background
      0xCCCCCC,  // -42 field background
      0xFFFFFF,  // -41 button light
      0xCCCCCC,  // -40 button middle
      0x808080,  // -39 button dark
      0x000000,  // -38 button default
      0x000080,  // -37 title bottom
      0x808080,  // -36 shadow
      0xFFFFFF,  // -35 icon text
      0xCCCCCC,  // -34 dialog background
      0xFFFFFF,  // -33 hilite foreground
      0x000080,  // -32 hilite background
      0xCCCCCC,  // -31 inactive title text background
      0x000080,  // -30 active title text background
      0x808080,  // -29 inactive title text
      0xFFFFFF,  // -28 active title text
      0x000000,  // -27 output text
      0x000000,  // -26 window static text
      0xCCCCCC,  // -25 scroll bar
      0x204060,  // -24 background (the desktop)
      0x000080,  // -23 active title
      0xCCCCCC,  // -22 inactive title
      0xCCCCCC,  // -21 menu
      0xFFFFFF,  // -20 window
      0x000000,  // -19 window frame
      0x000000,  // -18 menu text
      0x000000,  // -17 window text
      0xFFFFFF,  // -16 title text
      0xCCCCCC,  // -15 active border
      0xCCCCCC,  // -14 inactive border
      0xCCCCCC,  // -13 application workspace
      0xFFFFCC,  // -12 help background
      0x000000,  // -11 help text
      0x0000FF,  // -10 help hilite
  };
  if (index >= SYSCLR_SHADOWHILITEBGND && index <= SYSCLR_HELPHILITE) {
    rgb = kSystem[index - SYSCLR_SHADOWHILITEBGND];
    return true;
  }
  return false;
}

std::shared_ptr<Surface> screenSurface() { return display().screen(); }

}  // namespace tvx
