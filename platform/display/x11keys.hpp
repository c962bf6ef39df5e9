// X key events as the layer's keys: an X key event's key symbol, modifier state and the
// Latin-1 text XLookupString gave it become WM_CHAR's flags, character (code page 850) and
// virtual key. No Xlib call: the X11 driver looks the event up, this decides.
#pragma once

#include <optional>
#include <string_view>

#include "tvxdefs.h"

namespace tvx {

struct KeyStroke {
  USHORT fs = 0;  // KC_* flags
  USHORT ch = 0;  // the character, code page 850 (0: none)
  USHORT vk = 0;  // the virtual key (0: none)
  bool operator==(const KeyStroke &) const = default;
};

// keysym: the event's key symbol (X's KeySym); state: its modifier mask (ShiftMask,
// ControlMask, Mod1Mask count); text: what XLookupString wrote. A release carries
// KC_KEYUP | KC_PREVDOWN. Nothing for a key the layer has no key for (a lone dead key, a
// symbol with neither a virtual key nor a character).
std::optional<KeyStroke> translateXKey(unsigned long keysym, unsigned state, std::string_view text, bool release);

}  // namespace tvx
