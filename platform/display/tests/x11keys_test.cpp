// X key events as the layer's keys: key symbol, modifier state and the text X looked up
// become WM_CHAR's flags, character (code page 850) and virtual key, or nothing.
// gtest before the X headers: their None macro would clash with gtest's own None.
#include <gtest/gtest.h>

#include <X11/X.h>
#include <X11/keysym.h>

#include <optional>
#include <ostream>
#include <string>

#include "tarvex/vw.h"
#include "x11keys.hpp"

namespace tvx {
// Keys in failure messages.
void PrintTo(const KeyStroke &k, std::ostream *os) {
  *os << "{fs 0x" << std::hex << k.fs << ", ch 0x" << k.ch << ", vk 0x" << k.vk << std::dec << "}";
}
}  // namespace tvx

namespace {

using tvx::KeyStroke;

// A release carries both bits of kUp, so a row with release set expects them together: letting go
// of the letter a wants kChar | kUp, and F12 wants kVirtual | kUp.
constexpr USHORT kChar = KC_CHAR, kVirtual = KC_VIRTUALKEY, kUp = KC_KEYUP | KC_PREVDOWN;

// Each row is one call of translateXKey and its whole expected result, so a stray flag fails a row
// as surely as a wrong character. The inputs are plain values and no display is opened; a new key
// needs only a new row.
TEST(XKeys, TranslateToFlagsCharacterAndVirtualKey) {
  struct Case {
    const char *what;
    // A key symbol, not a keycode, with Shift already applied: Shift and the letter key come as
    // XK_A. With Ctrl the letter has to come from here, since the text is then a control code:
    // XK_c with "\x03" wants 'c'.
    unsigned long sym;
    // X reports the modifiers as they were just before the event. Pressing Shift therefore comes
    // with 0 and wants no KC_SHIFT, while its release still has ShiftMask and wants it.
    unsigned state;
    // Bytes in Latin-1, so 0xE9 has to turn into 0x82. A lone NUL is built with std::string(1,
    // '\0'), because the literal "\0" would convert to an empty string and test another case.
    std::string text;  // what XLookupString gave
    bool release;
    // Flags, character and virtual key, in that order. nullopt means the event yields no key at
    // all, unlike a stroke whose character is 0, such as F1.
    std::optional<KeyStroke> want;
  } cases[] = {
      {"a letter", XK_a, 0, "a", false, KeyStroke{kChar, 'a', 0}},
      {"its release", XK_a, 0, "a", true, KeyStroke{kChar | kUp, 'a', 0}},
      {"with Shift", XK_A, ShiftMask, "A", false, KeyStroke{kChar | KC_SHIFT, 'A', 0}},
      {"Caps Lock is no modifier", XK_A, LockMask, "A", false, KeyStroke{kChar, 'A', 0}},
      {"with Alt", XK_x, Mod1Mask, "x", false, KeyStroke{kChar | KC_ALT, 'x', 0}},
      {"with Ctrl: the letter, not the control code", XK_c, ControlMask, "\x03", false,
       KeyStroke{kChar | KC_CTRL, 'c', 0}},
      {"with Ctrl and Shift", XK_C, ControlMask | ShiftMask, "\x03", false,
       KeyStroke{kChar | KC_CTRL | KC_SHIFT, 'C', 0}},
      {"a digit with Ctrl gives nothing", XK_1, ControlMask, "1", false, std::nullopt},
      {"a Latin-1 letter in code page 850", XK_eacute, 0, "\xE9", false, KeyStroke{kChar, 0x82, 0}},
      {"Latin-1 capital", XK_Udiaeresis, ShiftMask, "\xDC", false, KeyStroke{kChar | KC_SHIFT, 0x9A, 0}},
      {"Return types a carriage return", XK_Return, 0, "\r", false, KeyStroke{kVirtual | kChar, 13, VK_NEWLINE}},
      {"keypad Enter too", XK_KP_Enter, 0, "\r", false, KeyStroke{kVirtual | kChar, 13, VK_ENTER}},
      {"keypad Enter with Ctrl too", XK_KP_Enter, ControlMask, "\r", false,
       KeyStroke{kVirtual | kChar | KC_CTRL, 13, VK_ENTER}},
      {"Return with Ctrl still does", XK_Return, ControlMask, "\r", false,
       KeyStroke{kVirtual | kChar | KC_CTRL, 13, VK_NEWLINE}},
      {"Escape", XK_Escape, 0, "\x1B", false, KeyStroke{kVirtual | kChar, 0x1B, VK_ESC}},
      {"Tab", XK_Tab, 0, "\t", false, KeyStroke{kVirtual | kChar, 9, VK_TAB}},
      {"Shift+Tab", XK_ISO_Left_Tab, ShiftMask, "\t", false, KeyStroke{kVirtual | KC_SHIFT, 0, VK_BACKTAB}},
      {"Backspace", XK_BackSpace, 0, "\b", false, KeyStroke{kVirtual | kChar, 8, VK_BACKSPACE}},
      {"Space", XK_space, 0, " ", false, KeyStroke{kVirtual | kChar, ' ', VK_SPACE}},
      {"Delete drops its character", XK_Delete, 0, "\x7F", false, KeyStroke{kVirtual, 0, VK_DELETE}},
      {"keypad Delete", XK_KP_Delete, 0, "", false, KeyStroke{kVirtual, 0, VK_DELETE}},
      {"F1", XK_F1, 0, "", false, KeyStroke{kVirtual, 0, VK_F1}},
      {"F12 released", XK_F12, 0, "", true, KeyStroke{kVirtual | kUp, 0, VK_F12}},
      {"an arrow", XK_Left, 0, "", false, KeyStroke{kVirtual, 0, VK_LEFT}},
      {"a keypad arrow", XK_KP_Up, 0, "", false, KeyStroke{kVirtual, 0, VK_UP}},
      {"Page Down", XK_Next, 0, "", false, KeyStroke{kVirtual, 0, VK_PAGEDOWN}},
      {"Print Screen", XK_Print, 0, "", false, KeyStroke{kVirtual, 0, VK_PRINTSCRN}},
      {"a Shift key", XK_Shift_L, 0, "", false, KeyStroke{kVirtual, 0, VK_SHIFT}},
      {"its release, Shift still held", XK_Shift_R, ShiftMask, "", true,
       KeyStroke{kVirtual | KC_SHIFT | kUp, 0, VK_SHIFT}},
      {"the right Alt is AltGr", XK_ISO_Level3_Shift, 0, "", false, KeyStroke{kVirtual, 0, VK_ALTGRAF}},
      {"also where it is the right Alt key", XK_Alt_R, 0, "", false, KeyStroke{kVirtual, 0, VK_ALTGRAF}},
      {"a control code from a key that is no letter", XK_2, 0, std::string(1, '\0'), false, std::nullopt},
      {"a dead key", XK_dead_acute, 0, "", false, std::nullopt},
      {"a symbol the layer has no key for", XK_Hyper_L, 0, "", false, std::nullopt},
  };
  for (const Case &c : cases) {
    // All rows fail at the same source line, so this label is what tells them apart.
    SCOPED_TRACE(c.what);
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch. Two empty optionals
    // compare equal, an empty and a filled one do not.
    EXPECT_EQ(tvx::translateXKey(c.sym, c.state, c.text, c.release), c.want);
  }
}

}  // namespace
