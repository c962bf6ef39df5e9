// Rectangles, regions and pel surfaces.
#include <algorithm>
#include <cstring>

#include "tvxsurface.hpp"

namespace tvx {

Rect Rect::intersect(const Rect &o) const {
  Rect r{std::max(xl, o.xl), std::max(yb, o.yb), std::min(xr, o.xr), std::min(yt, o.yt)};
  // Edges that cross or meet collapse to the default Rect, so every empty result compares equal:
  // {0,0,2,2} and {2,0,4,2} give xl = 2 and xr = 2, hence Rect{}.
  if (r.empty()) return Rect{};
  return r;
}

Rect Rect::unite(const Rect &o) const {
  // An empty side is passed over, so its coordinates cannot stretch the box. bounds() and
  // addDamage() rely on this when they accumulate from a default Rect.
  if (empty()) return o;
  if (o.empty()) return *this;
  return {std::min(xl, o.xl), std::min(yb, o.yb), std::max(xr, o.xr), std::max(yt, o.yt)};
}

namespace {

// Pieces of a that lie outside b (at most four, not overlapping).
void minus(const Rect &a, const Rect &b, std::vector<Rect> &out) {
  Rect i = a.intersect(b);
  if (i.empty()) {
    out.push_back(a);
    return;
  }
  // The strips below and above take a's full width, those left and right only the height of i, so
  // no corner lands in two pieces. {0,0,8,4} minus {2,1,5,3} gives {0,0,8,1}, {0,3,8,4}, {0,1,2,3}
  // and {5,1,8,3}.
  if (i.yb > a.yb) out.push_back({a.xl, a.yb, a.xr, i.yb});  // below
  if (i.yt < a.yt) out.push_back({a.xl, i.yt, a.xr, a.yt});  // above
  if (i.xl > a.xl) out.push_back({a.xl, i.yb, i.xl, i.yt});  // left
  if (i.xr < a.xr) out.push_back({i.xr, i.yb, a.xr, i.yt});  // right
}

}  // namespace

Rect Region::bounds() const {
  Rect b;
  for (const auto &r : rects_) b = b.unite(r);
  return b;
}

// Keeps the rectangles disjoint: r is cut down by each one already held and only the remainder is
// appended. Adding {2,1,7,4} to {0,0,4,3} appends {2,3,7,4} and {4,1,7,3}.
void Region::add(const Rect &r) {
  if (r.empty()) return;
  std::vector<Rect> pieces{r};
  for (const auto &e : rects_) {
    std::vector<Rect> next;
    for (const auto &p : pieces) minus(p, e, next);
    pieces.swap(next);
    if (pieces.empty()) return;
  }
  rects_.insert(rects_.end(), pieces.begin(), pieces.end());
}

// Pieces of disjoint rectangles are disjoint, so no further check is needed. Neighbours are not
// joined again, so one rectangle can become four.
void Region::subtract(const Rect &r) {
  if (r.empty() || rects_.empty()) return;
  std::vector<Rect> next;
  for (const auto &e : rects_) minus(e, r, next);
  rects_.swap(next);
}

void Region::intersect(const Rect &r) {
  std::vector<Rect> next;
  for (const auto &e : rects_) {
    Rect i = e.intersect(r);
    if (!i.empty()) next.push_back(i);
  }
  rects_.swap(next);
}

void Region::intersect(const Region &o) {
  // Collected apart because the loops still read rects_, on both sides when o is this region. Both
  // lists being disjoint, the pairwise intersections are too.
  std::vector<Rect> next;
  for (const auto &e : rects_)
    for (const auto &f : o.rects_) {
      Rect i = e.intersect(f);
      if (!i.empty()) next.push_back(i);
    }
  rects_.swap(next);
}

void Region::offset(int32_t dx, int32_t dy) {
  for (auto &r : rects_) r = r.offset(dx, dy);
}

bool Region::contains(int32_t x, int32_t y) const {
  for (const auto &r : rects_)
    if (r.contains(x, y)) return true;
  return false;
}

namespace {

// Pels in the process's heap.
class HeapStore : public PelStore {
 public:
  HeapStore(int32_t cx, int32_t cy, uint32_t fill) : pels_(static_cast<size_t>(cx) * static_cast<size_t>(cy), fill) {}
  uint32_t *pels() override { return pels_.data(); }

 private:
  std::vector<uint32_t> pels_;
};

// Falls back to the heap when there is no allocator or it returns null, since adopt() dereferences
// the result unchecked.
std::unique_ptr<PelStore> makeStore(const PelAllocator &alloc, int32_t cx, int32_t cy, uint32_t fill) {
  std::unique_ptr<PelStore> st;
  if (alloc) st = alloc(cx, cy, fill);
  if (!st) st = std::make_unique<HeapStore>(cx, cy, fill);
  return st;
}

}  // namespace

Surface::Surface(int32_t cx, int32_t cy, int bitCount, uint32_t fill) : Surface(cx, cy, bitCount, fill, nullptr) {}

Surface::Surface(int32_t cx, int32_t cy, int bitCount, uint32_t fill, PelAllocator alloc)
    : cx_(std::max<int32_t>(cx, 0)), cy_(std::max<int32_t>(cy, 0)), bits_(bitCount), alloc_(std::move(alloc)) {
  // Reads the member alloc_, as the parameter has been moved from; resize() uses it again later.
  adopt(makeStore(alloc_, cx_, cy_, fill & 0xFFFFFFu));
}

// Replacing store_ destroys the previous store and its pels, so whatever is still wanted from it
// must be copied first. A shared counter, if the store has one, takes over the surface's current
// generation.
void Surface::adopt(std::unique_ptr<PelStore> store) {
  store_ = std::move(store);
  pels_ = store_->pels();
  shared_ = store_->sharedGeneration();
  if (shared_) shared_->store(gen_.load(std::memory_order_acquire), std::memory_order_release);
}

uint32_t Surface::pel(int32_t x, int32_t y) const {
  if (x < 0 || y < 0 || x >= cx_ || y >= cy_) return 0;
  return row(y)[x];
}

void addDamage(std::vector<Rect> &damage, Rect r, size_t max) {
  if (r.empty()) return;
  // A place changed again and again costs nothing more.
  for (bool merged = true; merged;) {
    merged = false;
    // Each merge starts the scan again, because the grown r may now overlap entries already
    // passed. It ends since every merge removes an entry, and the r finally pushed overlaps none
    // of the rest.
    for (size_t i = 0; i < damage.size(); ++i) {
      Rect common = damage[i].intersect(r);
      if (common == r) return;  // already counted
      if (common.empty()) continue;
      r = r.unite(damage[i]);
      damage.erase(damage.begin() + static_cast<std::ptrdiff_t>(i));
      merged = true;
      break;
    }
  }
  damage.push_back(r);
  if (damage.size() > max) {
    Rect all;
    for (const Rect &d : damage) all = all.unite(d);
    damage.assign(1, all);
  }
}

void Surface::touch(const Rect &changed) {
  // fetch_add returns the old value, hence the + 1. The pels must be written before this call: the
  // release store publishes them to whoever acquires the new generation.
  uint64_t g = gen_.fetch_add(1, std::memory_order_acq_rel) + 1;
  if (shared_) shared_->store(g, std::memory_order_release);
  // Noted before the list grows, so the notice marks only the step from no damage to some. It runs
  // inside the caller's drawing call, under any lock held there.
  bool first = damage_.empty();
  addDamage(damage_, changed.intersect(bounds()), kMaxDamage);
  if (first && !damage_.empty() && notice_) notice_();
}

std::vector<Rect> Surface::takeDamage() {
  std::vector<Rect> out;
  out.swap(damage_);
  return out;
}

void Surface::setPel(int32_t x, int32_t y, uint32_t rgb) {
  if (x < 0 || y < 0 || x >= cx_ || y >= cy_) return;
  row(y)[x] = rgb & 0xFFFFFFu;
  touch(Rect{x, y, x + 1, y + 1});
}

void Surface::fill(const Rect &r0, uint32_t rgb) {
  Rect r = r0.intersect(bounds());
  if (r.empty()) return;
  for (int32_t y = r.yb; y < r.yt; ++y) std::fill(row(y) + r.xl, row(y) + r.xr, rgb & 0xFFFFFFu);
  touch(r);
}

void Surface::fill(const Region &clip, const Rect &r, uint32_t rgb) {
  for (const auto &c : clip.rects()) fill(c.intersect(r), rgb);
}

void Surface::copyFrom(const Surface &src, const Rect &srcRect0, int32_t x, int32_t y, const Region *clip) {
  Rect srcRect = srcRect0.intersect(src.bounds());
  if (srcRect.empty()) return;
  // Destination of the (clipped) source rectangle.
  int32_t ox = x + (srcRect.xl - srcRect0.xl), oy = y + (srcRect.yb - srcRect0.yb);
  Rect dst = Rect{ox, oy, ox + srcRect.width(), oy + srcRect.height()}.intersect(bounds());
  if (dst.empty()) return;
  Region area(dst);
  if (clip) area.intersect(*clip);
  if (area.empty()) return;
  // Taken from ox and oy, not from the clipped dst, so cutting the destination keeps pels aligned.
  // With ox = -1 and srcRect.xl = 0, sdx is 1 and destination column 0 reads source column 1.
  int32_t sdx = srcRect.xl - ox, sdy = srcRect.yb - oy;  // source = destination + (sdx, sdy)
  // Through a copy of the source rows, so a surface may copy onto itself.
  Rect need = area.bounds().offset(sdx, sdy);
  std::vector<uint32_t> tmp(static_cast<size_t>(need.width()) * static_cast<size_t>(need.height()));
  for (int32_t yy = need.yb; yy < need.yt; ++yy)
    std::memcpy(&tmp[static_cast<size_t>(yy - need.yb) * static_cast<size_t>(need.width())], src.row(yy) + need.xl,
                static_cast<size_t>(need.width()) * sizeof(uint32_t));
  for (const auto &r : area.rects())
    for (int32_t yy = r.yb; yy < r.yt; ++yy) {
      const uint32_t *s = &tmp[static_cast<size_t>(yy + sdy - need.yb) * static_cast<size_t>(need.width()) +
                               static_cast<size_t>(r.xl + sdx - need.xl)];
      std::memcpy(row(yy) + r.xl, s, static_cast<size_t>(r.width()) * sizeof(uint32_t));
    }
  touch(area.bounds());
}

void Surface::resize(int32_t cx, int32_t cy, uint32_t fill) {
  cx = std::max<int32_t>(cx, 0);
  cy = std::max<int32_t>(cy, 0);
  if (cx == cx_ && cy == cy_) return;
  std::unique_ptr<PelStore> n = makeStore(alloc_, cx, cy, fill & 0xFFFFFFu);
  uint32_t *np = n->pels();
  int32_t w = std::min(cx, cx_), h = std::min(cy, cy_);
  // Row 0 is the bottom one, so the picture keeps its lower left corner and the fill shows only in
  // area gained above or to the right. This must precede adopt(), which frees the old rows.
  for (int32_t y = 0; y < h; ++y)
    std::memcpy(np + static_cast<size_t>(y) * static_cast<size_t>(cx), row(y),
                static_cast<size_t>(w) * sizeof(uint32_t));
  cx_ = cx;
  cy_ = cy;
  adopt(std::move(n));
  // Old damage refers to the old size. With the list empty, touch() can call the notice again even
  // if earlier damage was not taken.
  damage_.clear();
  touch();
}

}  // namespace tvx
