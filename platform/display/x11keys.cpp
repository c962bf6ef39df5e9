// X key symbols and modifiers to the layer's keys (x11keys.hpp).
#include "x11keys.hpp"

#include <X11/X.h>
#include <X11/keysym.h>

#include "tarvex/vw.h"
#include "tvxcp850.hpp"

namespace tvx {

namespace {

// The X key symbols that have a virtual key (F1 to F12 aside).
struct SymKey {
  unsigned long sym;
  USHORT vk;
};
constexpr SymKey kVirtualKeys[] = {
    {XK_BackSpace, VK_BACKSPACE},
    {XK_Tab, VK_TAB},
    {XK_ISO_Left_Tab, VK_BACKTAB},
    {XK_Return, VK_NEWLINE},
    {XK_KP_Enter, VK_ENTER},
    {XK_Shift_L, VK_SHIFT},
    {XK_Shift_R, VK_SHIFT},
    {XK_Control_L, VK_CTRL},
    {XK_Control_R, VK_CTRL},
    {XK_Alt_L, VK_ALT},
    {XK_Meta_L, VK_ALT},
    {XK_Alt_R, VK_ALTGRAF},
    {XK_ISO_Level3_Shift, VK_ALTGRAF},
    {XK_Mode_switch, VK_ALTGRAF},
    {XK_Pause, VK_PAUSE},
    {XK_Break, VK_BREAK},
    {XK_Caps_Lock, VK_CAPSLOCK},
    {XK_Escape, VK_ESC},
    {XK_space, VK_SPACE},
    {XK_Prior, VK_PAGEUP},
    {XK_KP_Prior, VK_PAGEUP},
    {XK_Next, VK_PAGEDOWN},
    {XK_KP_Next, VK_PAGEDOWN},
    {XK_End, VK_END},
    {XK_KP_End, VK_END},
    {XK_Home, VK_HOME},
    {XK_KP_Home, VK_HOME},
    {XK_Left, VK_LEFT},
    {XK_KP_Left, VK_LEFT},
    {XK_Up, VK_UP},
    {XK_KP_Up, VK_UP},
    {XK_Right, VK_RIGHT},
    {XK_KP_Right, VK_RIGHT},
    {XK_Down, VK_DOWN},
    {XK_KP_Down, VK_DOWN},
    {XK_Print, VK_PRINTSCRN},
    {XK_Sys_Req, VK_SYSRQ},
    {XK_Insert, VK_INSERT},
    {XK_KP_Insert, VK_INSERT},
    {XK_Delete, VK_DELETE},
    {XK_KP_Delete, VK_DELETE},
    {XK_Scroll_Lock, VK_SCRLLOCK},
    {XK_Num_Lock, VK_NUMLOCK},
};

// The virtual key of an X key symbol (0: none).
USHORT virtualKey(unsigned long ks) {
  if (ks >= XK_F1 && ks <= XK_F12) return static_cast<USHORT>(VK_F1 + (ks - XK_F1));
  for (const SymKey &k : kVirtualKeys)
    if (k.sym == ks) return k.vk;
  return 0;
}

// A Latin-1 character in code page 850 (0: none there).
USHORT cp850Of(unsigned char c) {
  if (c < 0x80) return c;
  for (int i = 0; i < 128; ++i)
    if (kCp850High[i] == c) return static_cast<USHORT>(0x80 + i);
  return 0;
}

// The virtual keys that keep the character they type.
bool typesItsCharacter(USHORT vk) {
  return vk == VK_SPACE || vk == VK_NEWLINE || vk == VK_ENTER || vk == VK_TAB || vk == VK_BACKSPACE || vk == VK_ESC;
}

}  // namespace

std::optional<KeyStroke> translateXKey(unsigned long keysym, unsigned state, std::string_view text, bool release) {
  KeyStroke k;
  k.vk = virtualKey(keysym);
  if (text.size() == 1 && !(state & ControlMask)) k.ch = cp850Of(static_cast<unsigned char>(text[0]));
  if (keysym == XK_Return || keysym == XK_KP_Enter) k.ch = 13;
  if (k.vk && !typesItsCharacter(k.vk)) k.ch = 0;
  if (k.ch && k.ch < 0x20 && !k.vk) k.ch = 0;
  if (!k.vk && !k.ch) {
    // A letter with Ctrl: the letter itself.
    if ((keysym >= XK_a && keysym <= XK_z) || (keysym >= XK_A && keysym <= XK_Z))
      k.ch = static_cast<USHORT>(keysym);
    else
      return std::nullopt;
  }
  k.fs = static_cast<USHORT>((k.vk ? KC_VIRTUALKEY : 0) | (k.ch ? KC_CHAR : 0));
  if (state & ShiftMask) k.fs |= KC_SHIFT;
  if (state & ControlMask) k.fs |= KC_CTRL;
  if (state & Mod1Mask) k.fs |= KC_ALT;
  if (release) k.fs |= KC_KEYUP | KC_PREVDOWN;
  return k;
}

}  // namespace tvx
