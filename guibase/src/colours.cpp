// Colour tables, shared by every GC of the process: slot 0 holds the screen's colours (the
// RGB of colour indexes 0, 1, 2 ... as the window system reports them), slots 1 to 10 the
// tables a client creates, each with an id from a counter that starts again at 1 once the
// last client table is gone. Entries are kept as 0xRRGGBB; ZFR_RGB components are 16-bit.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "zfint.hpp"

namespace zf::colours {

namespace {

constexpr int kSlots = 11;
constexpr int kScreenEntries = 256;

struct Table {
  uint32_t id = 0;
  bool used = false;
  std::vector<uint32_t> entries;  // 0xRRGGBB
};

struct Registry {
  Table slots[kSlots];
  uint32_t nextId = 1;
  int clientTables = 0;
  bool screenRead = false;
  uint32_t installed = 0;  // the table installed last (0: the screen's)
  bool paletteKept = false;
  HPAL palette = 0;  // the palette selected before the first installation
};

Registry &reg() {
  static Registry *r = new Registry;
  return *r;
}

// The screen's colours, read once: indexes from 0 until the window system refuses one.
void readScreen() {
  Registry &r = reg();
  if (r.screenRead) return;
  r.screenRead = true;
  Table &t = r.slots[0];
  t.used = true;
  t.id = 0;
  t.entries.clear();
  SIZEL size{1, 1};
  const HPS hps = VgCreatePS(ws().threadHab, 0, &size, PU_PELS | GPIT_MICRO);
  if (!hps) return;
  for (LONG i = 0; i < kScreenEntries; ++i) {
    const LONG rgb = VgQueryRGBColor(hps, 0, i);
    if (rgb == VG_ALTERROR) break;
    t.entries.push_back(static_cast<uint32_t>(rgb) & 0xFFFFFF);
  }
  VgDestroyPS(hps);
}

// The table of an id; an id not found is the screen's.
const Table &lookup(uint32_t id) {
  Registry &r = reg();
  for (int i = 1; i < kSlots; ++i)
    if (r.slots[i].used && r.slots[i].id == id) return r.slots[i];
  readScreen();
  return r.slots[0];
}

uint32_t packed(const ZFR_RGB &e) { return to8(e.red) << 16 | to8(e.green) << 8 | to8(e.blue); }

// The nearest entry: the first exact match, else the first of the smallest distance.
uint16_t nearest(const Table &t, uint32_t rgb) {
  const int32_t r = rgb >> 16 & 0xFF, g = rgb >> 8 & 0xFF, b = rgb & 0xFF;
  uint32_t best = 0;
  int64_t bestDistance = std::numeric_limits<int64_t>::max();
  for (size_t i = 0; i < t.entries.size(); ++i) {
    const uint32_t e = t.entries[i];
    const int64_t dr = r - static_cast<int32_t>(e >> 16 & 0xFF), dg = g - static_cast<int32_t>(e >> 8 & 0xFF),
                  db = b - static_cast<int32_t>(e & 0xFF);
    const int64_t d = dr * dr + dg * dg + db * db;
    if (d < bestDistance) {
      bestDistance = d;
      best = static_cast<uint32_t>(i);
      if (d == 0) break;
    }
  }
  return static_cast<uint16_t>(best);
}

uint32_t create(const ZFR_RGB *entries, int32_t count) {
  Registry &r = reg();
  if (count < 0 || (count > 0 && !entries)) return 0;
  for (int i = 1; i < kSlots; ++i) {
    Table &t = r.slots[i];
    if (t.used) continue;
    std::vector<uint32_t> values;
    try {
      values.reserve(static_cast<size_t>(count));
    } catch (const std::exception &) {
      return 0;
    }
    for (int32_t k = 0; k < count; ++k) values.push_back(packed(entries[k]));
    t.entries = std::move(values);
    t.used = true;
    t.id = r.nextId++;
    ++r.clientTables;
    return t.id;
  }
  return 0;
}

void destroy(uint32_t id) {
  Registry &r = reg();
  if (id == 0) return;
  for (int i = 1; i < kSlots; ++i) {
    Table &t = r.slots[i];
    if (!t.used || t.id != id) continue;
    t = Table{};
    if (--r.clientTables == 0) r.nextId = 1;
    return;
  }
}

int32_t query(uint32_t id, ZFR_RGB *out) {
  const Table &t = lookup(id);
  if (!out) return static_cast<int32_t>(t.entries.size());
  for (size_t i = 0; i < t.entries.size(); ++i) {
    ZFR_RGB &e = out[i];
    e.red = to16(t.entries[i] >> 16 & 0xFF);
    e.green = to16(t.entries[i] >> 8 & 0xFF);
    e.blue = to16(t.entries[i] & 0xFF);
  }
  return static_cast<int32_t>(t.entries.size());
}

// A client table becomes the colours of the presentation space from index 0, with no
// palette selected (the palette selected before the first installation is kept); the
// screen's table restores the standard colours and that palette.
void install(uint32_t id, HPS hps) {
  Registry &r = reg();
  const Table &t = lookup(id);
  const uint32_t effective = &t == &r.slots[0] ? 0 : t.id;
  if (effective == r.installed) return;
  if (effective == 0) {
    r.installed = 0;
    if (!hps) return;
    VgCreateLogColorTable(hps, 0, LCOLF_DEFAULT, 0, 0, nullptr);
    if (r.paletteKept) VgSelectPalette(hps, r.palette);
    return;
  }
  r.installed = effective;
  if (!hps) return;
  // The window system's table holds 256 colours.
  std::vector<LONG> values(t.entries.begin(), t.entries.begin() + std::min<size_t>(t.entries.size(), kScreenEntries));
  VgCreateLogColorTable(hps, LCOL_RESET, LCOLF_CONSECRGB, 0, static_cast<LONG>(values.size()),
                        values.empty() ? nullptr : values.data());
  const HPAL before = VgSelectPalette(hps, 0);
  if (!r.paletteKept && before != PAL_ERROR) {
    r.palette = before;
    r.paletteKept = true;
  }
}

}  // namespace

uint32_t to8(uint32_t v) { return static_cast<uint32_t>(v / 257.0 + 0.5); }

uint32_t to16(uint32_t v) { return static_cast<uint32_t>(v * 257.0 + 0.5); }

void colourToRgb(uint32_t table, int32_t colour, uint32_t &red, uint32_t &green, uint32_t &blue) {
  const Table &t = lookup(table);
  // A colour outside the table counts as entry 0, as a negative one does.
  const size_t index = colour < 0 || static_cast<size_t>(colour) >= t.entries.size() ? 0 : static_cast<size_t>(colour);
  const uint32_t e = index < t.entries.size() ? t.entries[index] : 0;
  red = to16(e >> 16 & 0xFF);
  green = to16(e >> 8 & 0xFF);
  blue = to16(e & 0xFF);
}

void operate(uint16_t k, void *block, HPS hps) {
  if (!block) return;
  auto *b = static_cast<ZFOPCOLOR *>(block);  // the copied form shares the head
  switch (k) {
    case ZFOP_MAPRGBTOCOLOR: {
      const uint32_t rgb = to8(b->red) << 16 | to8(b->green) << 8 | to8(b->blue);
      b->colour = nearest(lookup(b->table), rgb);
      break;
    }
    case ZFOP_MAPCOLORTORGB: {
      uint32_t red = 0, green = 0, blue = 0;
      colourToRgb(b->table, static_cast<int16_t>(b->colour), red, green, blue);
      b->red = red;
      b->green = green;
      b->blue = blue;
      break;
    }
    case ZFOP_CREATECOLORTABLECOPY: {
      auto *c = static_cast<ZFOPCOLORCOPY *>(block);
      c->table = create(reinterpret_cast<const ZFR_RGB *>(c + 1), c->count);
      break;
    }
    case ZFOP_CREATECOLORTABLE: b->table = create(b->entries, b->count); break;
    case ZFOP_DESTROYCOLORTABLE: destroy(b->table); break;
    case ZFOP_QUERYCOLORTABLE: b->count = query(b->table, b->entries); break;
    case ZFOP_INSTALLCOLORTABLE: install(b->table, hps); break;
    default: break;
  }
}

void reset() {
  Registry &r = reg();
  for (int i = 1; i < kSlots; ++i) r.slots[i] = Table{};
  r.nextId = 1;
  r.clientTables = 0;
  r.installed = 0;
  r.paletteKept = false;
  r.palette = 0;
}

}  // namespace zf::colours
