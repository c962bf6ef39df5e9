// The standard window classes: registered when the layer loads and again whenever it is
// reinitialised for a new emulation root (the window manager forgets its classes then).
#include "ctl.hpp"
#include "tvxcore.hpp"

namespace tvx::ctl {

void registerClasses() {
  struct Def {
    const char *name;
    PFNWP proc;
    ULONG style;
  };
  static const Def defs[] = {
      {WC_FRAME, frameProc, CS_FRAME | CS_SIZEREDRAW | CS_CLIPCHILDREN | CS_CLIPSIBLINGS},
      {WC_TITLEBAR, titleBarProc, CS_SIZEREDRAW},
      {WC_MENU, menuProc, CS_SIZEREDRAW},
      {WC_BUTTON, buttonProc, CS_SIZEREDRAW},
      {WC_STATIC, staticProc, CS_SIZEREDRAW},
      {WC_ENTRYFIELD, entryProc, CS_SIZEREDRAW},
      {WC_LISTBOX, listProc, CS_SIZEREDRAW | CS_CLIPCHILDREN},
      {WC_COMBOBOX, comboProc, CS_SIZEREDRAW | CS_CLIPCHILDREN},
      {WC_SPINBUTTON, spinProc, CS_SIZEREDRAW},
      {WC_SCROLLBAR, scrollProc, CS_SIZEREDRAW},
      {kHelpClass, helpProc, 0},
  };
  for (const auto &d : defs) VwRegisterClass(0, d.name, d.proc, d.style, kWindowBytes);
  installAccelTranslator();
  installMessageBoxRunner();
}

namespace {

struct Registrar {
  Registrar() {
    registerClasses();
    // Runs after the window manager's own reset (registered before this one).
    onReinitialize(&registerClasses);
  }
} g_registrar;

}  // namespace

}  // namespace tvx::ctl
