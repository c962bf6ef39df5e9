// Menus, icons and accelerator tables: menus are objects of list 2 whose items are child
// objects (submenu items below their item), built from a menu template or made empty; a
// frame shows a menu as a menu bar made from those objects. Icons and accelerator tables
// (lists 3 and 4) hold the pointer or table loaded from the program's resources. Menu items
// are set and queried in the menu bars of the windows that show the menu.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "zfint.hpp"

namespace zf {

namespace {

ZfMenuItemRecord *itemRecord(Node *item) {
  return item ? static_cast<ZfMenuItemRecord *>(item->slot[kSlotRecord]) : nullptr;
}

// Frees a menu's items with their text copies, depth first.
void discardItems(Node *parent) {
  while (Node *item = parent ? parent->firstChild : nullptr) {
    discardItems(item);
    if (ZfMenuItemRecord *rec = itemRecord(item)) std::free(rec->text);
    store::destroyNode(item);
  }
}

void discardMenu(Node *menu) {
  discardItems(menu->childRoot);
  store::destroyNode(menu);
}

// An item object (with its system record) under parent, and its submenu's items below it.
bool addItems(Node *menu, Node *parent, const std::vector<res::MenuItem> &items) {
  for (const res::MenuItem &it : items) {
    Node *n = parent ? store::createNode(kMenuList, parent, 0, Kind::MenuItem)
                     : store::createInChildRoot(kMenuList, menu, nullptr, 0);
    ZfMenuItemRecord rec{};
    rec.one = 1;
    rec.kind = it.separator ? 2 : 1;
    rec.id = it.id;
    rec.mnemonic = it.mnemonic;
    rec.subCount = it.subCount;
    if (!it.separator && !(rec.text = copyText(it.text.c_str()))) {
      if (n) store::destroyNode(n);
      return false;
    }
    void *block = n ? store::allocSlot(n, kSlotRecord, sizeof rec) : nullptr;
    void *sys = block ? store::allocSlot(n, kSlotSystem, sizeof(MenuItemSys)) : nullptr;
    if (!sys) {
      std::free(rec.text);
      if (n) store::destroyNode(n);
      return false;
    }
    std::memcpy(block, &rec, sizeof rec);
    new (sys) MenuItemSys{};
    if (!addItems(menu, n, it.items)) return false;
  }
  return true;
}

// A menu object with its record and system record (lock held); null when memory runs out.
Node *makeMenu(uint16_t id, uint16_t count) {
  Node *n = store::createNode(kMenuList, nullptr, 0, Kind::Menu);
  const ZfMenuRecord rec{id, count};
  void *block = n ? store::allocSlot(n, kSlotRecord, sizeof rec) : nullptr;
  void *sys = block ? store::allocSlot(n, kSlotSystem, sizeof(MenuSys)) : nullptr;
  if (!sys) {
    if (n) store::destroyNode(n);
    setStatus(ZFERR_NOMEMORY);
    return nullptr;
  }
  std::memcpy(block, &rec, sizeof rec);
  new (sys) MenuSys{};
  return n;
}

// Inserts the items below parent into a menu window; an item with items of its own gets a
// pull-down (under the object window, owned by owner).
void insertItems(HWND menuWindow, Node *parent, HWND owner) {
  for (Node *item = parent ? parent->firstChild : nullptr; item; item = item->next) {
    const ZfMenuItemRecord *rec = itemRecord(item);
    if (!rec) continue;
    HWND sub = 0;
    if (item->firstChild) {
      sub = VwCreateWindow(HWND_OBJECT, WC_MENU, nullptr, 0, 0, 0, 0, 0, owner, HWND_BOTTOM, rec->id, nullptr, nullptr);
      if (auto *sys = static_cast<MenuItemSys *>(item->slot[kSlotSystem])) sys->submenu = sub;
    }
    MENUITEM mi{};
    mi.iPosition = MIT_END;
    mi.afStyle = static_cast<USHORT>((rec->kind == 2 ? MIS_SEPARATOR : MIS_TEXT) | (sub ? MIS_SUBMENU : 0));
    mi.id = rec->id;
    mi.hwndSubMenu = sub;
    VwSendMsg(menuWindow, MM_INSERTITEM, MPFROMP(&mi), MPFROMP(rec->text ? rec->text : ""));
    if (sub) insertItems(sub, item, owner);
  }
}

// A resource object (icon or accelerator table) holding the loaded handle, 0 when none.
template <typename Load>
uint32_t loadResource(int list, Kind kind, uint16_t id, Load load) {
  ApiLock lock;
  if (!lock) return 0;
  Node *n = store::createNode(list, nullptr, 0, kind);
  void *block = n ? store::allocSlot(n, kSlotRecord, sizeof(ZfResRecord)) : nullptr;
  void *sys = block ? store::allocSlot(n, kSlotSystem, sizeof(uint32_t)) : nullptr;
  if (!sys) {
    if (n) store::destroyNode(n);
    setStatus(ZFERR_NOMEMORY);
    return 0;
  }
  const ZfResRecord rec{id};
  std::memcpy(block, &rec, sizeof rec);
  // A failed load leaves the object without its handle.
  const uint32_t handle = load(id);
  std::memcpy(sys, &handle, sizeof handle);
  setStatus(ZFERR_OK);
  return n->handle;
}

template <typename Destroy>
uint16_t destroyResource(uint32_t handle, Kind kind, Destroy destroy) {
  ApiLock lock;
  Node *n = lock ? store::lookup(handle, kind) : nullptr;
  if (!n) return 0;
  uint32_t loaded = 0;
  std::memcpy(&loaded, n->slot[kSlotSystem], sizeof loaded);
  const bool ok = !loaded || destroy(loaded);
  store::destroyNode(n);
  return ok ? ZFERR_OK : 0;
}

template <typename R>
uint16_t queryResource(uint32_t handle, Kind kind, R *out, uint16_t type) {
  const uint16_t r = check(out, type);
  if (r != ZFERR_OK) return r;
  ApiLock lock;
  Node *n = lock ? store::lookup(handle, kind) : nullptr;
  if (!n) return 0;
  if (kind == Kind::Menu) {
    out->id = static_cast<const ZfMenuRecord *>(n->slot[kSlotRecord])->id;
  } else {
    out->id = static_cast<const ZfResRecord *>(n->slot[kSlotRecord])->id;
  }
  return 1;
}

// Menu items in the menu bars of the top-level windows that show the menu, on the
// window-system thread; the routine works on its own copies.
struct MenuItemCall {
  std::vector<ZFITEM> items;
  std::vector<std::string> texts;  // set: the texts to set; query: the texts found
  bool visited = false;            // a window shows the menu
};

void menuItemsIn(HWND bar, MenuItemCall &call, bool set) {
  for (size_t i = 0; i < call.items.size(); ++i) {
    ZFITEM &it = call.items[i];
    if (it.flags & (set ? ZFITEMF_NOSET : ZFITEMF_NOQUERY)) continue;
    switch (it.attribute) {
      case ZFITEM_TEXT:
        if (set) {
          VwSetMenuItemText(bar, it.id, call.texts[i].c_str());
        } else {
          const LONG n = LONGFROMMR(VwSendMsg(bar, MM_QUERYITEMTEXTLENGTH, MPFROM2SHORT(it.id, TRUE), nullptr));
          std::string text(static_cast<size_t>(n > 0 ? n : 0) + 1, '\0');
          VwSendMsg(bar, MM_QUERYITEMTEXT, MPFROM2SHORT(it.id, text.size()), MPFROMP(text.data()));
          call.texts[i] = text.c_str();
        }
        break;
      case ZFITEM_CHECKED:
        if (set) {
          VwCheckMenuItem(bar, it.id, it.value ? TRUE : FALSE);
        } else {
          it.value = VwIsMenuItemChecked(bar, it.id) ? 1 : 0;
        }
        break;
      case ZFITEM_ENABLED:
        if (set) {
          VwEnableMenuItem(bar, it.id, it.value ? TRUE : FALSE);
        } else {
          it.value = VwIsMenuItemEnabled(bar, it.id) ? 1 : 0;
        }
        break;
      default: it.result = 0; continue;
    }
    it.result = 1;
  }
}

uint16_t menuItems(ZFHMENU menu, uint16_t count, ZFITEM *items, bool set) {
  ApiLock lock;
  if (!lock || !store::lookup(menu, Kind::Menu)) return 0;
  if (count && !items) return 0;
  auto call = std::make_shared<MenuItemCall>();
  try {
    call->items.assign(items, items + count);
    call->texts.resize(count);
    for (uint16_t i = 0; set && i < count; ++i)
      if (items[i].attribute == ZFITEM_TEXT && items[i].value)
        call->texts[i] = reinterpret_cast<const char *>(items[i].value);
  } catch (const std::bad_alloc &) {
    setStatus(ZFERR_NOMEMORY);
    return 0;
  }
  const uint16_t ran = callSync([menu, call, set]() -> uint16_t {
    RoutineLock routine;
    if (!routine) return 0;
    // Top-level windows only, in creation order: a query answers from the last of them.
    for (Node *w = store::root(kWindowList)->firstChild; w; w = w->next) {
      const ZfWindowRecord *rec = windowRecord(w);
      const WindowSys *sys = windowSys(w);
      const HWND bar = rec && rec->menu == menu && sys && sys->frame ? VwWindowFromID(sys->frame, FID_MENU) : 0;
      if (!bar) continue;
      menuItemsIn(bar, *call, set);
      call->visited = true;
    }
    return 1;
  });
  if (ran != 1) return 0;
  for (uint16_t i = 0; call->visited && i < count; ++i) {
    ZFITEM &out = items[i];
    const ZFITEM &in = call->items[i];
    out.result = in.result;
    if (set || (out.flags & ZFITEMF_NOQUERY) || in.result != 1) continue;
    if (out.attribute != ZFITEM_TEXT) {
      out.value = in.value;
    } else if (char *buffer = reinterpret_cast<char *>(out.value); buffer && out.length) {
      // At most length bytes, the NUL included.
      const size_t n = std::min<size_t>(call->texts[i].size(), out.length - 1u);
      std::memcpy(buffer, call->texts[i].data(), n);
      buffer[n] = 0;
    }
  }
  return 1;
}

}  // namespace

HWND buildMenuBar(Node *menu, HWND frame) {
  const HWND bar = VwCreateWindow(frame, WC_MENU, nullptr, WS_VISIBLE | MS_ACTIONBAR, 0, 0, 0, 0, frame, HWND_BOTTOM,
                                  FID_MENU, nullptr, nullptr);
  if (!bar) return 0;
  if (auto *sys = static_cast<MenuSys *>(menu->slot[kSlotSystem])) sys->window = bar;
  insertItems(bar, menu->childRoot, frame);
  return bar;
}

}  // namespace zf

using namespace zf;

extern "C" {

ZFHMENU ZFUSERCREATEMENU(ZFR_MENU *menu) {
  if (check(menu, ZFRT_MENU) != ZFERR_OK) return 0;
  ApiLock lock;
  Node *n = lock ? makeMenu(menu->id, 0) : nullptr;
  return n ? n->handle : 0;
}

ZFHMENU ZFUSERLOADMENU(ZFR_MENU *menu) {
  if (check(menu, ZFRT_MENU) != ZFERR_OK) return 0;
  ApiLock lock;
  if (!lock) return 0;
  std::vector<uint8_t> bytes;
  res::Menu parsed;
  if (!res::find(menu->resourceFile, RT_MENU, menu->id, bytes) || !res::parseMenu(bytes, parsed)) {
    setStatus(ZFERR_NOTFOUND);
    return 0;
  }
  Node *n = makeMenu(menu->id, parsed.count);
  if (!n) return 0;
  if (!addItems(n, nullptr, parsed.items)) {
    discardMenu(n);
    setStatus(ZFERR_NOMEMORY);
    return 0;
  }
  setStatus(ZFERR_OK);
  return n->handle;
}

uint16_t ZFUSERDESTROYMENU(ZFHMENU menu) {
  ApiLock lock;
  Node *n = lock ? store::lookup(menu, Kind::Menu) : nullptr;
  if (!n) return 0;
  discardMenu(n);
  return ZFERR_OK;
}

uint16_t ZFUSERQUERYMENU(ZFHMENU menu, ZFR_MENU *out) { return queryResource(menu, Kind::Menu, out, ZFRT_MENU); }

ZFHICON ZFUSERCREATEICON(void) { return 0; }

ZFHICON ZFUSERLOADICON(ZFR_ICON *icon) {
  if (check(icon, ZFRT_ICON) != ZFERR_OK) return 0;
  return loadResource(kIconList, Kind::Icon, icon->id, [](uint16_t id) { return VwLoadPointer(HWND_DESKTOP, 0, id); });
}

uint16_t ZFUSERDESTROYICON(ZFHICON icon) {
  return destroyResource(icon, Kind::Icon, [](uint32_t p) { return VwDestroyPointer(p) != FALSE; });
}

uint16_t ZFUSERQUERYICON(ZFHICON icon, ZFR_ICON *out) { return queryResource(icon, Kind::Icon, out, ZFRT_ICON); }

ZFHACCEL ZFUSERCREATEACCEL(void) { return 0; }

ZFHACCEL ZFUSERLOADACCEL(ZFR_ACCEL *accel) {
  if (check(accel, ZFRT_ACCEL) != ZFERR_OK) return 0;
  return loadResource(kAccelList, Kind::Accel, accel->id,
                      [](uint16_t id) { return VwLoadAccelTable(ws().threadHab, 0, id); });
}

uint16_t ZFUSERDESTROYACCEL(ZFHACCEL accel) {
  return destroyResource(accel, Kind::Accel, [](uint32_t a) { return VwDestroyAccelTable(a) != FALSE; });
}

uint16_t ZFUSERQUERYACCEL(ZFHACCEL accel, ZFR_ACCEL *out) { return queryResource(accel, Kind::Accel, out, ZFRT_ACCEL); }

uint16_t ZFUSERSETMENUITEMS(ZFHMENU menu, uint16_t count, ZFITEM *items) { return menuItems(menu, count, items, true); }

uint16_t ZFUSERQUERYMENUITEMS(ZFHMENU menu, uint16_t count, ZFITEM *items) {
  return menuItems(menu, count, items, false);
}

}  // extern "C"
