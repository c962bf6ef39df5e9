// Dialogs from dialog templates: the dialog placed where the template says (or where the
// caller's geometry says), and one built-in control per item directly below the dialog's
// own item. Items of other classes, and classes given by name, are left out.
#include <iterator>

#include "zfint.hpp"

namespace zf {

namespace {

constexpr uint16_t kClassButton = 3, kClassStatic = 5, kClassEntry = 6, kClassList = 7, kClassScroll = 8;
constexpr uint32_t kStyleGroup = 0x10000, kStyleTabStop = 0x20000;

// The built-in class of a template item and its class flags; false when it has none.
bool classOf(const res::DialogItem &item, uint16_t &classId, uint32_t &flags) {
  const uint32_t style = uint32_t(item.styleHigh) << 16 | item.styleLow;
  flags = 0;
  switch (item.classNumber) {
    case kClassButton: {
      static constexpr struct {
        uint16_t *word;
        uint32_t flags;
      } kButtons[] = {{&ZFC_CTL_PUSHBUTTON, 0},
                      {&ZFC_CTL_CHECKBOX, 0},
                      {&ZFC_CTL_CHECKBOX, ZFCTLF_AUTO},
                      {&ZFC_CTL_RADIOBUTTON, 0},
                      {&ZFC_CTL_RADIOBUTTON, ZFCTLF_AUTO}};
      const unsigned kind = style & 0xFF;
      if (kind >= std::size(kButtons)) return false;
      classId = *kButtons[kind].word;
      flags = kButtons[kind].flags | ((style & BS_DEFAULT) ? ZFCTLF_DEFAULT : 0);
      return true;
    }
    case kClassStatic:
      if ((style & 0x7F) != SS_TEXT) return false;
      classId = ZFC_CTL_STATIC;
      flags = ((style & DT_CENTER) ? ZFCTLF_CENTER : 0) | ((style & DT_RIGHT) ? ZFCTLF_RIGHT : 0);
      return true;
    case kClassEntry:
      classId = ZFC_CTL_ENTRYFIELD;
      flags = (style & ES_UNREADABLE) ? ZFCTLF_HIDDEN : 0;
      return true;
    case kClassList: classId = ZFC_CTL_LISTBOX; return true;
    case kClassScroll:
      classId = ZFC_CTL_SCROLLBAR;
      flags = (style & SBS_VERT) ? ZFCTLF_VERTICAL : 0;
      return true;
    default: return false;
  }
}

ZFR_GEOMETRY itemGeometry(const res::DialogItem &item, uint16_t kind) {
  ZFR_GEOMETRY g{};
  g.hdr.type = ZFRT_GEOMETRY;
  g.hdr.length = sizeof g;
  g.unitLeft = g.unitBottom = g.unitRight = g.unitTop = kind;
  g.left = item.x;
  g.bottom = item.y;
  g.right = item.x + item.cx;
  g.top = item.y + item.cy;
  return g;
}

void makeControl(ZFHWND dialog, const res::DialogItem &item, bool dialogCoords) {
  uint16_t classId = 0;
  uint32_t flags = 0;
  if (!classOf(item, classId, flags)) return;
  const uint32_t style = uint32_t(item.styleHigh) << 16 | item.styleLow;
  ZFR_CONTROL c{};
  c.hdr.type = ZFRT_CONTROL;
  c.hdr.length = sizeof c;
  c.classId = classId;
  c.id = item.id;
  c.notify = dialog;
  c.creationData = item.hasText ? item.text.c_str() : nullptr;
  c.flags = flags | ((style & kStyleGroup) ? ZFCTLF_GROUP : 0) | ((style & kStyleTabStop) ? ZFCTLF_TABSTOP : 0);
  ZFR_GEOMETRY g = itemGeometry(item, dialogCoords ? ZFUNIT_PORTABLE : ZFUNIT_DIALOG);
  ZFUSERCREATECONTROL(dialog, &c, &g);
}

}  // namespace

}  // namespace zf

using namespace zf;

extern "C" {

ZFHWND ZFUSERLOADDIALOG(ZFR_DIALOG *dialog, ZFR_GEOMETRY *geometry, ZFR_EVENTMASK *masks) {
  if (check(dialog, ZFRT_DIALOG) != ZFERR_OK || (geometry && check(geometry, ZFRT_GEOMETRY) != ZFERR_OK) ||
      check(masks, ZFRT_EVENTMASK) != ZFERR_OK)
    return 0;
  res::Dialog tpl;
  {
    ApiLock lock;
    if (!lock) return 0;
    std::vector<uint8_t> bytes;
    if (!res::find(dialog->resourceFile, RT_DIALOG, dialog->dialogId, bytes) || !res::parseDialog(bytes, tpl)) {
      setStatus(ZFERR_NOTFOUND);
      return 0;
    }
  }
  // The template's place in dialog units; each side the caller gives instead.
  ZFR_GEOMETRY g = itemGeometry(tpl.root, ZFUNIT_DIALOG);
  if (geometry) {
    SideSet sides;
    geometryToSides(g, sides, false);
    geometryToSides(*geometry, sides, true);
    sidesToGeometry(sides, g);
  }
  const uint16_t callerFocus = dialog->focusId;
  const uint32_t callerStyle = dialog->style;
  // The template's word at offset 8 names the control that gets the focus first.
  if (!callerFocus) dialog->focusId = tpl.focus;
  dialog->style &= ~ZFWS_VISIBLE;
  const ZFHWND h = ZFUSERCREATEDIALOG(dialog, &g, masks);
  if (h) {
    for (const res::DialogItem &item : tpl.root.children) makeControl(h, item, dialog->dialogCoords != 0);
    if (callerStyle & ZFWS_VISIBLE) ZFUSERSHOWWINDOW(h, 1);
  }
  dialog->focusId = callerFocus;
  dialog->style = callerStyle;
  return h;
}

}  // extern "C"
